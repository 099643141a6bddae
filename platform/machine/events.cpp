/*
 * Events live in a map from handle to shared state, and each key is the address of that state, so
 * a handle is the Event's own pointer. Find takes a shared_ptr copy under the global lock, and
 * each call then works under the event's own lock. A Close that erases the entry meanwhile leaves
 * that copy alive until the call returns. WaitForSingleObject first hands mutex and process
 * handles to their own modules. For an event, it runs any attached Completion itself, which turns
 * a finished overlapped operation into a signal. On the virtual clock an event wait never blocks;
 * a timeout moves the clock instead.
 */
#include "platform/machine/events.h"
#include "platform/machine/mutex.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/machine/clock.h"
#include "platform/machine/upper_rooms.h"

namespace tz::events {
namespace {

// With manualReset the event stays signalled after a wait until ResetEvent; without it a
// successful wait clears the signal. pending is the overlapped operation that the next wait polls,
// empty when there is none.
struct Event {
    bool manualReset = true;
    bool signalled = false;
    Completion pending;
    // lock covers signalled and pending; SetEvent notifies changed to wake the waiters.
    std::mutex lock;
    std::condition_variable changed;
};

// Covers only the map. An event's state is covered by its own lock, so a long wait on one event
// does not hold up lookups of others.
std::mutex g_lock;
std::map<const void*, std::shared_ptr<Event>>& Live() {
    static std::map<const void*, std::shared_ptr<Event>> live;
    return live;
}

// Null for any handle not in the map: one already closed, or another kind of handle.
std::shared_ptr<Event> Find(HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Live().find(h);
    return it == Live().end() ? nullptr : it->second;
}

}  // namespace

bool AttachPending(HANDLE event, Completion complete) {
    const auto e = Find(event);
    if (!e) return false;
    std::lock_guard<std::mutex> hold(e->lock);
    e->pending = std::move(complete);
    return true;
}

void DetachPending(HANDLE event) {
    if (const auto e = Find(event)) {
        std::lock_guard<std::mutex> hold(e->lock);
        e->pending = nullptr;
    }
}

// Erasing drops the map's owner; a thread still inside a call on this event keeps its own copy.
bool Close(HANDLE handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    return Live().erase(handle) != 0;
}

int OpenEventCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int>(Live().size());
}

}  // namespace tz::events

HANDLE CreateEventW(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    if (lpEventAttributes != nullptr || lpName != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto event = std::make_shared<tz::events::Event>();
    event->manualReset = bManualReset != FALSE;
    event->signalled = bInitialState != FALSE;
    std::lock_guard<std::mutex> hold(tz::events::g_lock);
    // Key and returned handle are the same address, so Find locates the event from the handle the
    // caller holds.
    tz::events::Live()[event.get()] = event;
    return event.get();
}

BOOL SetEvent(HANDLE hEvent) {
    const auto e = tz::events::Find(hEvent);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(e->lock);
    e->signalled = true;
    // Every waiter wakes, but for an auto-reset event only the first to take the lock finds it
    // signalled, because that wait clears it; the others go on waiting.
    e->changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
    const auto e = tz::events::Find(hEvent);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(e->lock);
    e->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (tz::mutex::IsMutex(hHandle)) return tz::mutex::Wait(hHandle, dwMilliseconds);
    if (tz::machine::upper::IsProcessHandle(hHandle))
        return tz::machine::upper::WaitForProcess(hHandle, dwMilliseconds);
    const auto e = tz::events::Find(hHandle);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (dwMilliseconds == INFINITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> hold(e->lock);
    // The completion is copied because AttachPending or DetachPending may replace e->pending while
    // the lock is released.
    if (!e->signalled && e->pending) {
        // The operation waits on its own descriptor; the event's lock is not
        // held meanwhile, so SetEvent from another thread still gets through.
        tz::events::Completion complete = e->pending;
        hold.unlock();
        const bool done = complete(dwMilliseconds);
        hold.lock();
        if (done) {
            e->pending = nullptr;
            e->signalled = true;
        }
    } else if (!e->signalled) {
        // On the virtual clock the wait only checks the flag (0 ms), so a test never blocks; the
        // clock is moved below instead.
        e->changed.wait_for(hold, std::chrono::milliseconds(tz::clock::IsVirtual() ? 0 : dwMilliseconds),
                            [&] { return e->signalled; });
    }
    if (!e->signalled) {
        hold.unlock();
        // Example: a timed-out 500 ms wait on the virtual clock moves its tick count and local
        // time forward by 500 ms.
        if (tz::clock::IsVirtual()) tz::clock::Advance(dwMilliseconds);
        return WAIT_TIMEOUT;
    }
    // The wait consumes the signal, so the next wait blocks until another SetEvent.
    if (!e->manualReset) e->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL GetOverlappedResult(HANDLE /*hFile*/, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                         BOOL bWait) {
    if (lpOverlapped == nullptr || lpNumberOfBytesTransferred == nullptr || bWait) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    // The byte count is stored before the status is checked, so a caller also sees it for a
    // pending or failed operation.
    if (lpOverlapped->Internal == ERROR_IO_PENDING) {
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    if (lpOverlapped->Internal != 0) {
        SetLastError(static_cast<DWORD>(lpOverlapped->Internal));
        return FALSE;
    }
    return TRUE;
}
