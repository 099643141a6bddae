// Files of the machine: the Windows file calls over the machine root, with
// the Windows open dispositions, sharing and error codes.
#pragma once

#include "platform/base/base.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
// Opens a link itself instead of what it points to: a write then replaces
// the link and can never reach the link's target.
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// CreateFileW/A: the dispositions as on Windows (CREATE_ALWAYS and
// OPEN_ALWAYS answer ERROR_ALREADY_EXISTS as last error when the file was
// there); a file opened without a share mode cannot be opened again, by this
// or another process, until it is closed (ERROR_SHARING_VIOLATION). Missing
// folders give ERROR_PATH_NOT_FOUND, a missing file ERROR_FILE_NOT_FOUND.
// Failure: INVALID_HANDLE_VALUE. Fault injection name: "CreateFile".
// A USB printer's device path ("\\?\usb#...") and its pipes open the device
// instead (platform/devices/device_files.h), and ReadFile, WriteFile and
// CloseHandle then work on it; CloseHandle also closes events, mutexes and
// the handles of processes, threads, snapshots and tokens
// (platform/process). The file calls reach their paths as the program sees
// them (tz::machine::FileHostPath: WOW64 redirection applies).
TZ_EXPORT HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                             DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
TZ_EXPORT HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                             DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Fault injection names: "ReadFile", "WriteFile".
TZ_EXPORT BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                        void* lpOverlapped);
TZ_EXPORT BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                         void* lpOverlapped);
TZ_EXPORT DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
// Moves the handle's file position: the distance (with its high half when
// lpDistanceToMoveHigh is given, which then receives the new position's high
// half) from the start, the current position or the end. Returns the new
// position's low half; INVALID_SET_FILE_POINTER with the last error on
// failure (ERROR_NEGATIVE_SEEK before the start of the file).
TZ_EXPORT DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
TZ_EXPORT BOOL CloseHandle(HANDLE hObject);
TZ_EXPORT BOOL DeleteFileW(LPCWSTR lpFileName);
TZ_EXPORT BOOL DeleteFileA(LPCSTR lpFileName);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
// Renames a file within its volume; with MOVEFILE_REPLACE_EXISTING an
// existing target is replaced in one step (readers see the old file or the
// new one, never a mix), else ERROR_ALREADY_EXISTS. A target or source open
// without FILE_SHARE_DELETE, here or in another process, gives
// ERROR_SHARING_VIOLATION. Fault injection name: "MoveFileEx".
TZ_EXPORT BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
// File attributes: read-only is the file's write permission (owner, group
// and others alike); hidden and system are not kept on this machine, so a
// file never has them. A missing file gives INVALID_FILE_ATTRIBUTES or FALSE
// with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND.
TZ_EXPORT DWORD GetFileAttributesW(LPCWSTR lpFileName);
TZ_EXPORT BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
TZ_EXPORT BOOL CreateDirectoryW(LPCWSTR lpPathName, void* lpSecurityAttributes);

// The Windows folder ("C:\Windows"); the count of characters written, or
// the size needed (terminator included) when uSize is too small.
TZ_EXPORT UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
TZ_EXPORT UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
// The system folder ("C:\Windows\system32"), by the same rules.
TZ_EXPORT UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
TZ_EXPORT UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);

namespace tz::files {
// Handles from CreateFile not yet closed in this process.
TZ_EXPORT int OpenFileCount();
}  // namespace tz::files
