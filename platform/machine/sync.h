// Named mutexes of the machine: CreateMutexW, WaitForSingleObject and
// ReleaseMutex with the Windows rules that the system relies on. A mutex of
// one name is one across all processes of the machine root (a lock file
// below the root); it is owned by the thread that waited for it, which may
// wait again and must release as often. The mutex goes free when its owner
// releases it, closes its handle or ends. CloseHandle closes its handles.
#pragma once

#include "platform/base/base.h"
#include "platform/machine/events.h"

// Named mutexes only (a null or empty name: ERROR_INVALID_PARAMETER), never
// owned at creation (bInitialOwner must be FALSE: ERROR_INVALID_PARAMETER).
// Failure: null.
TZ_EXPORT HANDLE CreateMutexW(void* lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
TZ_EXPORT BOOL ReleaseMutex(HANDLE hMutex);

namespace tz::sync {
// WaitForSingleObject's part for mutex handles (events.h): waits up to
// dwMilliseconds (on the machine's clock; INFINITE allowed) for the mutex:
// WAIT_OBJECT_0 once owned, WAIT_TIMEOUT, or WAIT_FAILED with the last error.
bool IsMutex(HANDLE handle);
DWORD WaitForMutex(HANDLE hHandle, DWORD dwMilliseconds);
// CloseHandle's part for mutex handles: false when `handle` is none.
bool CloseMutexHandle(HANDLE handle);
}  // namespace tz::sync
