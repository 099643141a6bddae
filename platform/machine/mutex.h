// Named mutexes of the machine, shared by every process of one machine root,
// and the waits on them.
#pragma once

#include "platform/base/base.h"
#include "platform/machine/events.h"

constexpr DWORD WAIT_ABANDONED = 0x00000080;

// CreateMutexW: opens the mutex of that name, creating it when no handle of
// any process of the machine holds it open. Answers the handle with last
// error ERROR_ALREADY_EXISTS when the mutex existed (bInitialOwner is then
// ignored) and ERROR_SUCCESS when it was created; a new mutex is owned by the
// caller when bInitialOwner is TRUE. The mutex lives while any handle to it is
// open. A null or empty name gives a mutex of this handle alone. Failure:
// null and the last error. Fault injection name: "CreateMutex".
TZ_EXPORT HANDLE CreateMutexW(void* lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
// The same with the name in code page 936: one mutex with the W form's of
// the same name.
TZ_EXPORT HANDLE CreateMutexA(void* lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// OpenMutexW: a handle to the named mutex while a handle of any process of
// the machine holds it open; never makes one. Null with
// ERROR_FILE_NOT_FOUND when no such mutex exists, ERROR_INVALID_PARAMETER
// for a null or empty name. The access asked for is granted (the machine's
// mutexes have no security of their own); the handle is not inherited.
TZ_EXPORT HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);

// WaitForSingleObject (events.h) on a mutex handle: takes ownership, waiting at most
// dwMilliseconds (INFINITE: without limit) on the machine's clock.
// WAIT_OBJECT_0 when taken; WAIT_ABANDONED when taken from an owner that
// ended without releasing it; WAIT_TIMEOUT when the time ran out; WAIT_FAILED
// with ERROR_INVALID_HANDLE for a handle that is not a mutex. Ownership is
// counted: a handle that owns the mutex takes it again at once.
// Gives up one count of ownership; FALSE with ERROR_NOT_OWNER when the
// handle does not own the mutex.
TZ_EXPORT BOOL ReleaseMutex(HANDLE hMutex);

namespace tz::mutex {
// WaitForSingleObject's part for mutex handles, by the rules above.
bool IsMutex(HANDLE h);
DWORD Wait(HANDLE hHandle, DWORD dwMilliseconds);
// Closes a mutex handle (CloseHandle passes mutex handles here): ownership
// still held is given up as abandoned. False when h is not a mutex handle.
TZ_EXPORT bool Close(HANDLE h);
}  // namespace tz::mutex
