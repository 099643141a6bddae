// The calls that the rooms above the machine register (upper_rooms.h).
#include "platform/machine/upper_rooms.h"

#include "platform/machine/events.h"

namespace tz::machine::upper {
namespace {

// One slot per room whose calls the ground floor may use; the braces and nulls leave every pointer
// null, and each forwarding call below treats a null pointer as the room being absent.
struct Table {
    DeviceFileCalls devices{};
    ProcessHandleCalls processes{};
    PathRedirection redirect = nullptr;
    AddFileCheck addFile = nullptr;
    IniCalls profile{};
};

// Made on first use, so that a registrar of any translation unit finds it.
Table& Registered() {
    // A function-local static is built on its first call, so a registrar running during static
    // initialisation of another translation unit gets a finished table whatever the initialisation
    // order.
    static Table table;
    return table;
}

}  // namespace

// Each registration replaces the whole set of calls, including any member that the caller left
// null, so a later registrar of the same room wins.
bool RegisterDeviceFiles(const DeviceFileCalls& calls) {
    Registered().devices = calls;
    return true;
}

bool RegisterProcessHandles(const ProcessHandleCalls& calls) {
    Registered().processes = calls;
    return true;
}

bool RegisterPathRedirection(PathRedirection redirect) {
    Registered().redirect = redirect;
    return true;
}

bool RegisterAddFileCheck(AddFileCheck check) {
    Registered().addFile = check;
    return true;
}

bool RegisterIniCalls(const IniCalls& calls) {
    Registered().profile = calls;
    return true;
}

bool IsDevicePath(const std::u16string& path) {
    const auto& devices = Registered().devices;
    // A null check is short-circuited first, so without a devices room no path is a device path.
    return devices.isDevicePath != nullptr && devices.isDevicePath(path);
}

HANDLE OpenDevice(const std::u16string& path, DWORD access, DWORD disposition, DWORD flagsAndAttributes) {
    const auto& devices = Registered().devices;
    // Without a devices room the open fails as a missing file would.
    if (devices.open == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return devices.open(path, access, disposition, flagsAndAttributes);
}

bool ReadDevice(HANDLE handle, void* buffer, DWORD size, LPDWORD read, void* overlapped, BOOL& result) {
    const auto& devices = Registered().devices;
    // False means the handle is not a device's, so the caller can go on to other kinds of handle;
    // `result` is only set by the registered call.
    return devices.read != nullptr && devices.read(handle, buffer, size, read, overlapped, result);
}

bool WriteDevice(HANDLE handle, const void* buffer, DWORD size, LPDWORD written, void* overlapped, BOOL& result) {
    const auto& devices = Registered().devices;
    return devices.write != nullptr && devices.write(handle, buffer, size, written, overlapped, result);
}

bool CloseDevice(HANDLE handle) {
    const auto& devices = Registered().devices;
    return devices.close != nullptr && devices.close(handle);
}

bool CloseProcessHandle(HANDLE handle) {
    const auto& processes = Registered().processes;
    return processes.close != nullptr && processes.close(handle);
}

bool IsProcessHandle(HANDLE handle) {
    const auto& processes = Registered().processes;
    // The handle is only claimed when both calls are there, so WaitForProcess never gets a handle
    // it cannot wait for.
    return processes.waitable != nullptr && processes.wait != nullptr && processes.waitable(handle);
}

DWORD WaitForProcess(HANDLE handle, DWORD milliseconds) {
    const auto& processes = Registered().processes;
    if (processes.wait == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return processes.wait(handle, milliseconds);
}

std::u16string RedirectedPath(const std::u16string& windowsPath) {
    const PathRedirection redirect = Registered().redirect;
    // With nothing registered the path is used as given.
    return redirect != nullptr ? redirect(windowsPath) : windowsPath;
}

DWORD AddFileAccess(const std::string& hostFolder) {
    const AddFileCheck check = Registered().addFile;
    // ERROR_SUCCESS with nothing registered, so every new file is allowed.
    return check != nullptr ? check(hostFolder) : ERROR_SUCCESS;
}

DWORD GetIniString(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer, DWORD size, LPCWSTR file) {
    const auto& profile = Registered().profile;
    if (profile.getString != nullptr) return profile.getString(section, key, fallback, buffer, size, file);
    // No value: the fallback, as much of it as the buffer takes.
    if (buffer == nullptr || size == 0) return 0;
    DWORD n = 0;
    // Copies at most size - 1 characters and stops early at the fallback's end; a null fallback
    // gives an empty string. Example: fallback "abc" with size 3 writes "ab", then the terminator
    // at index 2, and answers 2.
    for (; fallback != nullptr && fallback[n] != 0 && n + 1 < size; ++n) buffer[n] = fallback[n];
    buffer[n] = 0;
    return n;
}

BOOL WriteIniString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
    const auto& profile = Registered().profile;
    if (profile.writeString != nullptr) return profile.writeString(section, key, value, file);
    // Without a profile room no value can be written.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

}  // namespace tz::machine::upper
