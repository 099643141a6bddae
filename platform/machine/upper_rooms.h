// What the ground floor of the stand-in reaches in the rooms above it.
//
// platform/machine stands on platform/base and platform/text alone. A few of
// its Windows calls must reach what an upper room keeps: CreateFile, ReadFile,
// WriteFile and CloseHandle the USB printers' device paths and handles
// (platform/devices), CloseHandle and WaitForSingleObject the handles of
// processes, threads, snapshots and tokens (platform/process), the file calls
// the WOW64 redirection of the calling thread (platform/process), CreateFile
// the right to add a file to a folder (platform/security), and the machine
// profile the INI functions it is kept with (platform/profile). Each of those
// rooms registers its calls here once, while libtzplatform is loaded: a
// registrar at namespace scope in the room's own source that sets nothing but
// these pointers (it reads no other static). The table is built on its first
// use, so it is there whichever registrar runs first. A slot that nobody
// filled answers as a machine without such a room would: no device path, no
// process handle, no redirection, every new file allowed, no profile value.
#pragma once

#include <string>

#include "platform/base/base.h"

namespace tz::machine::upper {

// The device paths and their handles (platform/devices/device_files.h).
struct DeviceFileCalls {
    bool (*isDevicePath)(const std::u16string& path);
    // CreateFile on a device path: the handle, or INVALID_HANDLE_VALUE with
    // the last error.
    HANDLE (*open)(const std::u16string& path, DWORD access, DWORD disposition, DWORD flagsAndAttributes);
    // False when the handle is no device's; else true, with ReadFile's or
    // WriteFile's answer in `result`.
    bool (*read)(HANDLE handle, void* buffer, DWORD size, LPDWORD read, void* overlapped, BOOL& result);
    bool (*write)(HANDLE handle, const void* buffer, DWORD size, LPDWORD written, void* overlapped, BOOL& result);
    // False when the handle is no device's.
    bool (*close)(HANDLE handle);
};

// The handles of processes, threads, snapshots and tokens
// (platform/process/processes.h).
struct ProcessHandleCalls {
    // False when the handle is none of them.
    bool (*close)(HANDLE handle);
    // Whether WaitForSingleObject on the handle is a wait for a process or
    // thread, and that wait.
    bool (*waitable)(HANDLE handle);
    DWORD (*wait)(HANDLE handle, DWORD milliseconds);
};

// The Windows path that a file call of the calling thread reaches
// (platform/process/wow64.h).
using PathRedirection = std::u16string (*)(const std::u16string& windowsPath);

// Whether a file may be added to the host folder: 0, or the Win32 error
// (platform/security/access_list.h).
using AddFileCheck = DWORD (*)(const std::string& hostFolder);

// The INI functions the machine profile is read and written with
// (platform/profile/profile.h).
struct IniCalls {
    DWORD (*getString)(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer, DWORD size, LPCWSTR file);
    BOOL (*writeString)(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
};

// Each answers true, so that a registrar can be the initialiser of a
// constant: [[maybe_unused]] const bool g_registered = Register...(...);
bool RegisterDeviceFiles(const DeviceFileCalls& calls);
bool RegisterProcessHandles(const ProcessHandleCalls& calls);
bool RegisterPathRedirection(PathRedirection redirect);
bool RegisterAddFileCheck(AddFileCheck check);
bool RegisterIniCalls(const IniCalls& calls);

// The registered calls, as the ground floor's Windows calls use them.
bool IsDevicePath(const std::u16string& path);
HANDLE OpenDevice(const std::u16string& path, DWORD access, DWORD disposition, DWORD flagsAndAttributes);
bool ReadDevice(HANDLE handle, void* buffer, DWORD size, LPDWORD read, void* overlapped, BOOL& result);
bool WriteDevice(HANDLE handle, const void* buffer, DWORD size, LPDWORD written, void* overlapped, BOOL& result);
bool CloseDevice(HANDLE handle);
bool CloseProcessHandle(HANDLE handle);
bool IsProcessHandle(HANDLE handle);
DWORD WaitForProcess(HANDLE handle, DWORD milliseconds);
std::u16string RedirectedPath(const std::u16string& windowsPath);
DWORD AddFileAccess(const std::string& hostFolder);
// GetPrivateProfileStringW and WritePrivateProfileStringW.
DWORD GetIniString(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer, DWORD size, LPCWSTR file);
BOOL WriteIniString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);

}  // namespace tz::machine::upper
