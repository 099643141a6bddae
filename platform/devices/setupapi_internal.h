// What the parts of the device-set calls share (setupapi.cpp: sets, their
// devices, properties and interfaces; driver_info.cpp: install parameters,
// driver lists and INF classes). Not part of the platform's interface.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/inf.h"
#include "platform/devices/setupapi.h"

namespace tz::devices::internal {

struct InstallParams {
    DWORD flags = 0;
    DWORD flagsEx = 0;
    HWND hwndParent = nullptr;
    void* messageHandler = nullptr;
    PVOID messageContext = nullptr;
    HSPFILEQ fileQueue = nullptr;
    ULONG_PTR classInstallReserved = 0;
    std::u16string driverPath;
};

// A driver node of a list, with what its INF says about it.
struct DriverEntry {
    InfDriverNode node;
    std::u16string infPath;  // the INF's full Windows path
    std::u16string provider;
    ULONGLONG infDate = 0;  // FILETIME of the INF's last change
    ULONGLONG driverDate = 0;
    ULONGLONG driverVersion = 0;
};

struct DriverList {
    bool built = false;
    std::vector<DriverEntry> entries;
};

struct Member {
    std::u16string instanceId;
    DWORD devInst = 0;
    GUID classGuid{};
    bool removed = false;
    std::string devicePath;  // of the printing interface, in an interface set
    InstallParams params;
    DriverList classDrivers;
    DriverList compatibleDrivers;
};

struct DeviceSet {
    std::mutex lock;
    bool interfaces = false;
    bool hasClass = false;
    GUID classGuid{};
    std::vector<Member> members;
    InstallParams params;
    DriverList classDrivers;
};

std::shared_ptr<DeviceSet> FindSet(HDEVINFO handle);
// The member a device-information record names (by DevInst), checking the
// record's size; null when it names none.
Member* MemberOf(DeviceSet& set, const SP_DEVINFO_DATA* data);

// Whether cbSize is one the caller's record may have: this build's size,
// or for a 32-bit program the size of its record on Windows.
bool RecordSize(DWORD cbSize, size_t nativeSize, DWORD windows32Size);

BOOL Fail(DWORD error);
BOOL Succeed();

}  // namespace tz::devices::internal
