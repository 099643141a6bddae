// Event objects and the waits on them: CreateEventW, SetEvent, ResetEvent,
// WaitForSingleObject, with the OVERLAPPED block that overlapped reads
// signal through an event. Every wait on an event is bounded by its timeout;
// INFINITE is refused, so no caller can hang on a printer that stopped
// answering. A wait on a process may be without limit (platform/process/
// processes.h).
#pragma once

#include <functional>

#include "platform/base/base.h"

struct OVERLAPPED {
    ULONG_PTR Internal;      // the operation's status (0 when it succeeded)
    ULONG_PTR InternalHigh;  // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;

// Security attributes and a name are not supported (null only).
TZ_EXPORT HANDLE CreateEventW(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
TZ_EXPORT BOOL SetEvent(HANDLE hEvent);
TZ_EXPORT BOOL ResetEvent(HANDLE hEvent);
// A mutex of mutex.h and a process or thread of platform/process/processes.h
// are waited for by their own rules. For an event:
// WAIT_OBJECT_0 when the event is or becomes signalled within the timeout
// (an auto-reset event is then reset), WAIT_TIMEOUT when not, WAIT_FAILED
// with ERROR_INVALID_HANDLE for a handle that is no event and
// ERROR_INVALID_PARAMETER for INFINITE. On the virtual clock a timed-out wait
// moves the clock by the timeout.
TZ_EXPORT DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// The outcome of an overlapped operation: still pending, FALSE with
// ERROR_IO_INCOMPLETE (bWait must be FALSE: every wait here is bounded, so
// the caller waits for the event first); else the bytes transferred, and
// TRUE, or FALSE with the operation's error.
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
TZ_EXPORT BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                   BOOL bWait);

namespace tz::events {
// An overlapped operation that completes into the event: the wait calls
// `complete` with the milliseconds it may still wait, and the operation
// answers true once it has completed (the wait then signals the event).
// One operation an event; attaching replaces the previous one.
using Completion = std::function<bool(DWORD milliseconds)>;
TZ_EXPORT bool AttachPending(HANDLE event, Completion complete);
TZ_EXPORT void DetachPending(HANDLE event);
// Closes an event handle; false when the handle is no event (CloseHandle
// then tries the other kinds of handle).
bool Close(HANDLE handle);
TZ_EXPORT int OpenEventCount();
}  // namespace tz::events
