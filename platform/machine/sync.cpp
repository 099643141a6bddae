// Named mutexes over flock on a lock file per name, below the machine root.
// Each handle has a descriptor of its own, so two handles (of one process or
// of two) exclude each other; the kernel drops the lock with the descriptor
// or the process.
#include "platform/machine/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/machine/beneath.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::sync {
namespace {

constexpr DWORD kPollMilliseconds = 5;

struct Mutex {
    int fd = -1;
    std::mutex lock;         // guards owner and depth
    std::thread::id owner;   // the owning thread; empty when free
    unsigned depth = 0;      // waits not yet released by the owner
    ~Mutex() {
        if (fd >= 0) ::close(fd);
    }
};

std::mutex g_lock;
std::map<const void*, std::shared_ptr<Mutex>>& Live() {
    static auto* live = new std::map<const void*, std::shared_ptr<Mutex>>();  // lives to the end of the process
    return *live;
}

std::shared_ptr<Mutex> Find(HANDLE h) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Live().find(h);
    return it == Live().end() ? nullptr : it->second;
}

// The lock file of a name: letters and digits kept, every other unit as %XXXX.
std::string LockFileOf(const std::u16string& name) {
    std::string file = "locks/mutex-";
    static const char kHex[] = "0123456789ABCDEF";
    for (char16_t c : name) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_') {
            file += static_cast<char>(c);
        } else {
            file += '%';
            for (int shift = 12; shift >= 0; shift -= 4) file += kHex[(c >> shift) & 0xF];
        }
    }
    return tz::machine::StatePath(file + ".lock");
}

}  // namespace

bool CloseMutexHandle(HANDLE handle) {
    std::shared_ptr<Mutex> m;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Live().find(handle);
        if (it == Live().end()) return false;
        m = std::move(it->second);
        Live().erase(it);
    }
    return true;  // the descriptor, and an owned lock with it, goes with the last reference
}

}  // namespace tz::sync

HANDLE CreateMutexW(void* /*lpMutexAttributes*/, BOOL bInitialOwner, LPCWSTR lpName) {
    if (lpName == nullptr || *lpName == 0 || bInitialOwner) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = tz::sync::LockFileOf(lpName);
    if (path.empty() || path.size() > 4000 || !tz::machine::MakeParentDirs(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    auto m = std::make_shared<tz::sync::Mutex>();
    m->fd = tz::machine::beneath::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (m->fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(tz::sync::g_lock);
    tz::sync::Live().emplace(m.get(), m);
    SetLastError(ERROR_SUCCESS);
    return m.get();
}

bool tz::sync::IsMutex(HANDLE handle) { return tz::sync::Find(handle) != nullptr; }

DWORD tz::sync::WaitForMutex(HANDLE hHandle, DWORD dwMilliseconds) {
    const auto m = tz::sync::Find(hHandle);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> hold(m->lock);
        if (m->depth > 0 && m->owner == self) {
            ++m->depth;
            return WAIT_OBJECT_0;
        }
    }
    const DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m->lock);
            if (m->depth == 0 && ::flock(m->fd, LOCK_EX | LOCK_NB) == 0) {
                m->owner = self;
                m->depth = 1;
                return WAIT_OBJECT_0;
            }
            if (m->depth == 0 && errno != EWOULDBLOCK && errno != EINTR) {
                SetLastError(ERROR_ACCESS_DENIED);
                return WAIT_FAILED;
            }
        }
        const DWORD waited = GetTickCount() - start;
        if (dwMilliseconds != INFINITE && waited >= dwMilliseconds) return WAIT_TIMEOUT;
        const DWORD left = dwMilliseconds == INFINITE ? tz::sync::kPollMilliseconds : dwMilliseconds - waited;
        Sleep(left < tz::sync::kPollMilliseconds ? left : tz::sync::kPollMilliseconds);
    }
}

BOOL ReleaseMutex(HANDLE hMutex) {
    const auto m = tz::sync::Find(hMutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(m->lock);
    if (m->depth == 0 || m->owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--m->depth == 0) {
        m->owner = std::thread::id();
        ::flock(m->fd, LOCK_UN);
    }
    return TRUE;
}
