#include "platform/devices/setupapi.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/usb_devices.h"
#include "platform/text/text.h"

const GUID GUID_DEVINTERFACE_USBPRINT = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

namespace tz::devices {
namespace {

// A device set: the devices present when it was made.
struct DeviceSet {
    std::vector<UsbPrinter> devices;
};

std::mutex g_lock;
std::map<const void*, std::shared_ptr<DeviceSet>>& Sets() {
    static std::map<const void*, std::shared_ptr<DeviceSet>> sets;
    return sets;
}

std::shared_ptr<DeviceSet> FindSet(HDEVINFO h) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = Sets().find(h);
    return it == Sets().end() ? nullptr : it->second;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

HDEVINFO MakeSet(const GUID* classGuid, bool enumeratorGiven, void* window, DWORD flags) {
    if (enumeratorGiven || window != nullptr || classGuid == nullptr || !(flags & DIGCF_DEVICEINTERFACE) ||
        (flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceSet>();
    if (*classGuid == GUID_DEVINTERFACE_USBPRINT) set->devices = PresentUsbPrinters();
    std::lock_guard<std::mutex> hold(g_lock);
    Sets()[set.get()] = set;
    return set.get();
}

// The device that a device-information block names (DevInst is its index
// in the set, plus one so that 0 is never a device).
const UsbPrinter* DeviceOf(const DeviceSet& set, const SP_DEVINFO_DATA* data) {
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) return nullptr;
    if (data->DevInst == 0 || data->DevInst > set.devices.size()) return nullptr;
    return &set.devices[data->DevInst - 1];
}

void FillDeviceData(SP_DEVINFO_DATA* data, DWORD index) {
    data->ClassGuid = GUID_DEVINTERFACE_USBPRINT;
    data->DevInst = index + 1;
    data->Reserved = 0;
}

// REG_MULTI_SZ of the ids in the character type of the call.
template <typename Char>
BOOL AnswerMultiString(const std::basic_string<Char>& multi, PDWORD type, PBYTE buffer, DWORD size, PDWORD required) {
    const DWORD bytes = static_cast<DWORD>(multi.size() * sizeof(Char));
    if (required != nullptr) *required = bytes;
    if (type != nullptr) *type = REG_MULTI_SZ;
    if (buffer == nullptr || size < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, multi.data(), bytes);
    return TRUE;
}

template <typename Char>
BOOL HardwareIds(HDEVINFO h, SP_DEVINFO_DATA* data, DWORD property, PDWORD type, PBYTE buffer, DWORD size,
                 PDWORD required, std::basic_string<Char> (*convert)(const std::string&)) {
    const auto set = FindSet(h);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    const UsbPrinter* device = DeviceOf(*set, data);
    if (device == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (property != SPDRP_HARDWAREID) return Fail(ERROR_INVALID_DATA);
    std::basic_string<Char> multi;
    for (const std::string& id : device->hardwareIds) {
        multi += convert(id);
        multi.push_back(Char{0});
    }
    multi.push_back(Char{0});
    return AnswerMultiString(multi, type, buffer, size, required);
}

std::string Narrow(const std::string& s) { return s; }
std::u16string Wide(const std::string& s) { return tz::text::Cp936ToUtf16(s); }

}  // namespace

int OpenDeviceSetCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int>(Sets().size());
}

}  // namespace tz::devices

using tz::devices::Fail;

HDEVINFO SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, void* hwndParent, DWORD Flags) {
    return tz::devices::MakeSet(ClassGuid, Enumerator != nullptr, hwndParent, Flags);
}

HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, void* hwndParent, DWORD Flags) {
    return tz::devices::MakeSet(ClassGuid, Enumerator != nullptr, hwndParent, Flags);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, SP_DEVINFO_DATA* DeviceInfoData) {
    const auto set = tz::devices::FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (MemberIndex >= set->devices.size()) return Fail(ERROR_NO_MORE_ITEMS);
    tz::devices::FillDeviceData(DeviceInfoData, MemberIndex);
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize) {
    return tz::devices::HardwareIds<char>(DeviceInfoSet, DeviceInfoData, Property, PropertyRegDataType, PropertyBuffer,
                                          PropertyBufferSize, RequiredSize, tz::devices::Narrow);
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize) {
    return tz::devices::HardwareIds<char16_t>(DeviceInfoSet, DeviceInfoData, Property, PropertyRegDataType,
                                              PropertyBuffer, PropertyBufferSize, RequiredSize, tz::devices::Wide);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData) {
    const auto set = tz::devices::FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr ||
        DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD device = MemberIndex;
    if (DeviceInfoData != nullptr) {
        if (tz::devices::DeviceOf(*set, DeviceInfoData) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        if (MemberIndex > 0) return Fail(ERROR_NO_MORE_ITEMS);  // one interface a device
        device = DeviceInfoData->DevInst - 1;
    }
    if (!(*InterfaceClassGuid == GUID_DEVINTERFACE_USBPRINT) || device >= set->devices.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    DeviceInterfaceData->InterfaceClassGuid = GUID_DEVINTERFACE_USBPRINT;
    DeviceInterfaceData->Flags = SPINT_ACTIVE;
    DeviceInterfaceData->Reserved = device + 1;
    return TRUE;
}

namespace tz::devices {
namespace {

template <typename Detail, typename Char>
BOOL InterfaceDetail(HDEVINFO h, SP_DEVICE_INTERFACE_DATA* iface, Detail* detail, DWORD size, PDWORD required,
             SP_DEVINFO_DATA* deviceData, std::basic_string<Char> (*convert)(const std::string&)) {
    const auto set = FindSet(h);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (iface == nullptr || iface->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || iface->Reserved == 0 ||
        iface->Reserved > set->devices.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const DWORD index = static_cast<DWORD>(iface->Reserved - 1);
    const std::basic_string<Char> path = convert(set->devices[index].devicePath);
    const DWORD needed = static_cast<DWORD>(offsetof(Detail, DevicePath) + (path.size() + 1) * sizeof(Char));
    if (required != nullptr) *required = needed;
    if (detail == nullptr) {
        if (size != 0) return Fail(ERROR_INVALID_USER_BUFFER);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (detail->cbSize != sizeof(Detail)) return Fail(ERROR_INVALID_USER_BUFFER);
    if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(Char));
    if (deviceData != nullptr) {
        if (deviceData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
        FillDeviceData(deviceData, index);
    }
    return TRUE;
}

}  // namespace
}  // namespace tz::devices

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_A* DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      SP_DEVINFO_DATA* DeviceInfoData) {
    return tz::devices::InterfaceDetail<SP_DEVICE_INTERFACE_DETAIL_DATA_A, char>(
        DeviceInfoSet, DeviceInterfaceData, DeviceInterfaceDetailData, DeviceInterfaceDetailDataSize, RequiredSize,
        DeviceInfoData, tz::devices::Narrow);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      SP_DEVINFO_DATA* DeviceInfoData) {
    return tz::devices::InterfaceDetail<SP_DEVICE_INTERFACE_DETAIL_DATA_W, char16_t>(
        DeviceInfoSet, DeviceInterfaceData, DeviceInterfaceDetailData, DeviceInterfaceDetailDataSize, RequiredSize,
        DeviceInfoData, tz::devices::Wide);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    std::lock_guard<std::mutex> hold(tz::devices::g_lock);
    if (tz::devices::Sets().erase(DeviceInfoSet) == 0) return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
