// Files of the machine: the Windows file calls over the machine root, with
// the Windows open dispositions, sharing and error codes.
#pragma once

#include "platform/base/base.h"
#include "platform/base/access_masks.h"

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
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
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
// A new file takes the hidden, system and read-only attributes of
// dwFlagsAndAttributes; CREATE_ALWAYS and TRUNCATE_EXISTING over a file that
// is hidden or system fail with ERROR_ACCESS_DENIED unless those attributes
// are asked for too, and else leave the file with the attributes asked for.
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
// Deletes a file (a link itself); what the machine kept with it (attributes,
// access list) goes with it. Fault injection name: "DeleteFile".
TZ_EXPORT BOOL DeleteFileW(LPCWSTR lpFileName);
TZ_EXPORT BOOL DeleteFileA(LPCSTR lpFileName);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
// Renames a file within its volume; with MOVEFILE_REPLACE_EXISTING an
// existing target is replaced in one step (readers see the old file or the
// new one, never a mix), else ERROR_ALREADY_EXISTS. A target or source open
// without FILE_SHARE_DELETE, here or in another process, gives
// ERROR_SHARING_VIOLATION. The file keeps its attributes and access list
// under the new name; a replaced target's go. Fault injection name:
// "MoveFileEx".
TZ_EXPORT BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
// File attributes: read-only is the file's write permission (owner, group
// and others alike); hidden and system are kept by the machine with the file
// or folder (platform/machine/object_store.h): they stay with it while it is
// written and renamed, and a file put in its place (deleted and made again,
// or replaced by MoveFileEx) starts without them. FILE_ATTRIBUTE_NORMAL
// alone clears all three; the other attributes (archive, ...) are not kept.
// A missing file gives INVALID_FILE_ATTRIBUTES or FALSE with
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND. Fault injection name:
// "SetFileAttributes".
TZ_EXPORT DWORD GetFileAttributesW(LPCWSTR lpFileName);
TZ_EXPORT DWORD GetFileAttributesA(LPCSTR lpFileName);
TZ_EXPORT BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
TZ_EXPORT BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
// A new folder (ERROR_ALREADY_EXISTS when the name is taken, ERROR_PATH_NOT_FOUND
// when its parent is missing). lpSecurityAttributes is not read: the folder
// inherits its access list from its parent (platform/security/security.h).
// Fault injection name: "CreateDirectory".
TZ_EXPORT BOOL CreateDirectoryW(LPCWSTR lpPathName, void* lpSecurityAttributes);
TZ_EXPORT BOOL CreateDirectoryA(LPCSTR lpPathName, void* lpSecurityAttributes);
// Removes an empty folder: ERROR_DIR_NOT_EMPTY while it holds anything,
// ERROR_DIRECTORY for a file, ERROR_ACCESS_DENIED for a read-only folder or
// a drive's root; a missing folder ERROR_FILE_NOT_FOUND (its parent missing:
// ERROR_PATH_NOT_FOUND). What the machine kept with the folder goes with it.
// Fault injection name: "RemoveDirectory".
TZ_EXPORT BOOL RemoveDirectoryW(LPCWSTR lpPathName);
TZ_EXPORT BOOL RemoveDirectoryA(LPCSTR lpPathName);

// Copies a file's data, its read-only, hidden and system attributes and its
// last write time to a new or an existing file (bFailIfExists: an existing
// target is ERROR_FILE_EXISTS). A target that is a hidden or read-only file
// is ERROR_ACCESS_DENIED, one open without sharing (here or in another
// process) ERROR_SHARING_VIOLATION, and so is a source open without read
// sharing; a missing source ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND. An
// existing target keeps its access list, a new one inherits its folder's.
// A copy that fails once the target is open leaves no target behind.
// Fault injection name: "CopyFile".
TZ_EXPORT BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
TZ_EXPORT BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// A point in time: 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// FindFirstFileW/A: the entries of one folder whose names match the last
// component of lpFileName, without regard to ASCII case, by the Windows
// wildcard rules ("*" any run, "?" one character (none at the end of the
// name or before its dot), "*.*" every name, "*." the names without a dot), in the order of
// their upper-cased names; a folder's pattern also lists "." and ".." first,
// except at the root of a drive. The volumes of this machine keep no short
// (8.3) names, as volumes with short-name creation turned off: names match
// by their long form and cAlternateFileName is empty. A name without
// wildcards finds that one entry. A folder that is missing (or a file) is
// ERROR_PATH_NOT_FOUND, no match and a name ending in "\" ERROR_FILE_NOT_FOUND.
// The entries are those of the moment of the call. FindNextFileW/A hand out
// the next one, ERROR_NO_MORE_FILES after the last; FindClose ends the search
// (ERROR_INVALID_HANDLE for anything else). Fault injection names:
// "FindFirstFile", "FindNextFile".
TZ_EXPORT HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
TZ_EXPORT HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
TZ_EXPORT BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
TZ_EXPORT BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
TZ_EXPORT BOOL FindClose(HANDLE hFindFile);

// The Windows folder ("C:\Windows"); the count of characters written, or
// the size needed (terminator included) when uSize is too small; 0 on
// failure. Fault injection name: "GetWindowsDirectory".
TZ_EXPORT UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
TZ_EXPORT UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
// The system folder ("C:\Windows\system32"), by the same rules.
TZ_EXPORT UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
TZ_EXPORT UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);

namespace tz::files {
// Handles from CreateFile not yet closed in this process.
TZ_EXPORT int OpenFileCount();
// Searches of FindFirstFile not yet closed in this process.
TZ_EXPORT int OpenFindCount();
}  // namespace tz::files
