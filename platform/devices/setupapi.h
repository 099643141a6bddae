// The device-set calls of SetupAPI over the machine's USB printer devices
// (platform/devices/usb_devices.h): a device set of the present devices
// that expose the USB printing interface, each device with one interface,
// its hardware ids and its device path.
#pragma once

#include "platform/base/base.h"
#include "platform/registry/registry.h"  // REG_MULTI_SZ

using HDEVINFO = void*;

// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}
TZ_EXPORT extern const GUID GUID_DEVINTERFACE_USBPRINT;

constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;
constexpr DWORD SPDRP_HARDWAREID = 0x00000001;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
constexpr DWORD ERROR_INVALID_DATA = 13;

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    CHAR DevicePath[1];
};
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
};
constexpr DWORD SPINT_ACTIVE = 0x00000001;

// Only interface sets: DIGCF_DEVICEINTERFACE with the USB printing class
// (any other class gives an empty set); DIGCF_PRESENT or not, only present
// devices are known. Enumerator and window must be null. Failure:
// INVALID_HANDLE_VALUE with the last error.
TZ_EXPORT HDEVINFO SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, void* hwndParent, DWORD Flags);
TZ_EXPORT HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, void* hwndParent, DWORD Flags);
// Device MemberIndex of the set; past the last one FALSE with
// ERROR_NO_MORE_ITEMS. cbSize must be sizeof(SP_DEVINFO_DATA).
TZ_EXPORT BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, SP_DEVINFO_DATA* DeviceInfoData);
// SPDRP_HARDWAREID: the ids as REG_MULTI_SZ (each id with its terminator,
// then one more). A small buffer: FALSE, ERROR_INSUFFICIENT_BUFFER and the
// size needed in RequiredSize (bytes). Other properties: ERROR_INVALID_DATA.
TZ_EXPORT BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                                 DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                                 DWORD PropertyBufferSize, PDWORD RequiredSize);
TZ_EXPORT BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                                 DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                                 DWORD PropertyBufferSize, PDWORD RequiredSize);
// Interface MemberIndex of the class: of the given device (each device
// has one), or of the whole set when DeviceInfoData is null.
TZ_EXPORT BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                           const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                           SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData);
// The two-call protocol: without a buffer (or a small one) FALSE with
// ERROR_INSUFFICIENT_BUFFER and the size needed; the detail's cbSize must be
// sizeof the detail structure (ERROR_INVALID_USER_BUFFER).
TZ_EXPORT BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                                SP_DEVICE_INTERFACE_DETAIL_DATA_A* DeviceInterfaceDetailData,
                                                DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                                SP_DEVINFO_DATA* DeviceInfoData);
TZ_EXPORT BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                                SP_DEVICE_INTERFACE_DETAIL_DATA_W* DeviceInterfaceDetailData,
                                                DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                                SP_DEVINFO_DATA* DeviceInfoData);
TZ_EXPORT BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

namespace tz::devices {
// Device sets not yet destroyed in this process.
TZ_EXPORT int OpenDeviceSetCount();
}  // namespace tz::devices
