// The process token's privileges and the restart request.
//
// The token of this process holds the privileges of an administrator (all
// of the table in tokens.cpp but the ones only the system holds), each
// disabled until AdjustTokenPrivileges enables it; the state belongs to the
// process, so every token handle of it sees the same. ExitWindowsEx never
// ends anything on this computer: it records the request in the machine,
// <root>/exit_windows.txt, one block of "Name=value" lines a request with a
// blank line after it:
//
//   Flags=0x00000006        the uFlags given (hexadecimal)
//   Reason=0x00010000       the dwReason given (hexadecimal)
//   Program=C:\x\Setup.exe  the Windows path of the requesting program's
//                           image (its host path when it was not started
//                           on the machine)
//   ProcessId=4711
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
constexpr DWORD TOKEN_DUPLICATE = 0x0002;
constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD TOKEN_ADJUST_GROUPS = 0x0040;
constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x0080;
constexpr DWORD TOKEN_ADJUST_SESSIONID = 0x0100;
constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;

constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;

#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
using PLUID = LUID*;
struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;

// A handle to the token of a process: GetCurrentProcess() or a handle of
// this process's own id; another process's token is not kept here
// (ERROR_ACCESS_DENIED); another handle: ERROR_INVALID_HANDLE. Fault
// injection name: "OpenProcessToken".
TZ_EXPORT BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle);
// The LUID of a privilege's name (without regard to case); lpSystemName
// must be null or empty (this machine). An unknown name:
// ERROR_NO_SUCH_PRIVILEGE.
TZ_EXPORT BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid);
TZ_EXPORT BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid);
// Enables or disables the privileges of NewState (SE_PRIVILEGE_ENABLED on or
// off), or all of them with DisableAllPrivileges. Needs
// TOKEN_ADJUST_PRIVILEGES, and TOKEN_QUERY when PreviousState is given
// (ERROR_ACCESS_DENIED). PreviousState receives the earlier state of the
// privileges that changed (BufferLength bytes; ERROR_INSUFFICIENT_BUFFER
// with *ReturnLength the size needed, and nothing changes). Success sets
// the last error: 0, or ERROR_NOT_ALL_ASSIGNED when the token does not hold
// one of them (those it holds are adjusted). Fault injection name:
// "AdjustTokenPrivileges".
TZ_EXPORT BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                     DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);

constexpr UINT EWX_LOGOFF = 0x00000000;
constexpr UINT EWX_SHUTDOWN = 0x00000001;
constexpr UINT EWX_REBOOT = 0x00000002;
constexpr UINT EWX_FORCE = 0x00000004;
constexpr UINT EWX_POWEROFF = 0x00000008;
constexpr UINT EWX_FORCEIFHUNG = 0x00000010;
constexpr DWORD SHTDN_REASON_MAJOR_HARDWARE = 0x00010000;

// Records the request (above) and answers TRUE. Shutting down, restarting
// and powering off need SeShutdownPrivilege enabled in the process token
// (ERROR_PRIVILEGE_NOT_HELD, nothing recorded); logging off does not. Fault
// injection name: "ExitWindowsEx".
TZ_EXPORT BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);

namespace tz::process {

struct ExitWindowsRequest {
    UINT flags = 0;
    DWORD reason = 0;
    std::u16string program;
    DWORD processId = 0;
};
// The requests recorded in the machine, the first first.
TZ_EXPORT std::vector<ExitWindowsRequest> ExitWindowsRequests();

}  // namespace tz::process
