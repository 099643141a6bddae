// The device-set calls of SetupAPI over the machine's device tree
// (platform/devices/device_tree.h), A and W forms.
//
// Two kinds of set:
//   - interface sets (DIGCF_DEVICEINTERFACE with the USB printing interface
//     class; any other class gives an empty set): the present printing
//     interfaces, each device with one interface and its device path;
//   - device sets over the tree: the present devices (DIGCF_PRESENT), else
//     also those that only have their Enum keys; of every class
//     (DIGCF_ALLCLASSES), else of the class given. DIGCF_PROFILE (the
//     current hardware profile) changes nothing on this machine.
// Making a set brings the tree's keys up to date. A device's properties are
// read from its Enum key when asked for.
//
// Records: the record in memory is this build's structure; its cbSize must
// be this build's size or, for a 32-bit program (platform/process/image.h),
// the size the record has in a 32-bit program on Windows:
//   SP_DEVINFO_DATA 28, SP_DEVICE_INTERFACE_DATA 28,
//   SP_DEVICE_INTERFACE_DETAIL_DATA 5 (A) / 6 (W),
//   SP_DEVINSTALL_PARAMS 296 / 556,
//   SP_DRVINFO_DATA 780 / 1548 (first form), 796 / 1564 (second form),
//   SP_DRVINFO_DETAIL_DATA 797 / 1570;
// anything else fails with ERROR_INVALID_USER_BUFFER. The sizes a buffer
// needs are this build's.
//
// Successful calls leave ERROR_SUCCESS as the last error; failures return
// FALSE (or INVALID_HANDLE_VALUE) with the error.
#pragma once

#include "platform/base/base.h"
#include "platform/base/windef.h"
#include "platform/machine/files.h"
#include "platform/registry/registry.h"

using HDEVINFO = void*;
using HSPFILEQ = void*;
using DEVINST = DWORD;

// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}
TZ_EXPORT extern const GUID GUID_DEVINTERFACE_USBPRINT;

constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;
constexpr DWORD SPDRP_HARDWAREID = 0x00000001;
constexpr DWORD SPDRP_COMPATIBLEIDS = 0x00000002;
constexpr DWORD SPDRP_SERVICE = 0x00000004;
constexpr DWORD SPDRP_CLASS = 0x00000007;
constexpr DWORD SPDRP_CLASSGUID = 0x00000008;
constexpr DWORD SPDRP_DRIVER = 0x00000009;
constexpr DWORD SPDRP_CONFIGFLAGS = 0x0000000A;
constexpr DWORD SPDRP_MFG = 0x0000000B;
constexpr DWORD SPDRP_FRIENDLYNAME = 0x0000000C;
constexpr DWORD SPDRP_MAXIMUM_PROPERTY = 0x00000025;

constexpr DWORD LINE_LEN = 256;
constexpr DWORD MAX_CLASS_NAME_LEN = 32;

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

// Install parameters of a set (no device) or of one of its devices.
constexpr DWORD DI_NEEDRESTART = 0x00000080;
constexpr DWORD DI_NEEDREBOOT = 0x00000100;
constexpr DWORD DI_ENUMSINGLEINF = 0x00010000;
constexpr DWORD DI_FLAGSEX_ALLOWEXCLUDEDDRVS = 0x00000800;
struct SP_DEVINSTALL_PARAMS_A {
    DWORD cbSize;
    DWORD Flags;
    DWORD FlagsEx;
    HWND hwndParent;
    void* InstallMsgHandler;
    PVOID InstallMsgHandlerContext;
    HSPFILEQ FileQueue;
    ULONG_PTR ClassInstallReserved;
    DWORD Reserved;
    CHAR DriverPath[MAX_PATH];
};
struct SP_DEVINSTALL_PARAMS_W {
    DWORD cbSize;
    DWORD Flags;
    DWORD FlagsEx;
    HWND hwndParent;
    void* InstallMsgHandler;
    PVOID InstallMsgHandlerContext;
    HSPFILEQ FileQueue;
    ULONG_PTR ClassInstallReserved;
    DWORD Reserved;
    WCHAR DriverPath[MAX_PATH];
};

// Driver nodes.
constexpr DWORD SPDIT_NODRIVER = 0;
constexpr DWORD SPDIT_CLASSDRIVER = 1;
constexpr DWORD SPDIT_COMPATDRIVER = 2;
struct SP_DRVINFO_DATA_V1_A {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    CHAR Description[LINE_LEN];
    CHAR MfgName[LINE_LEN];
    CHAR ProviderName[LINE_LEN];
};
struct SP_DRVINFO_DATA_V1_W {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    WCHAR Description[LINE_LEN];
    WCHAR MfgName[LINE_LEN];
    WCHAR ProviderName[LINE_LEN];
};
// The second form adds the date and version of the INF's DriverVer.
struct SP_DRVINFO_DATA_V2_A {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    CHAR Description[LINE_LEN];
    CHAR MfgName[LINE_LEN];
    CHAR ProviderName[LINE_LEN];
    FILETIME DriverDate;
    ULONGLONG DriverVersion;
};
struct SP_DRVINFO_DATA_V2_W {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    WCHAR Description[LINE_LEN];
    WCHAR MfgName[LINE_LEN];
    WCHAR ProviderName[LINE_LEN];
    FILETIME DriverDate;
    ULONGLONG DriverVersion;
};
using SP_DRVINFO_DATA_A = SP_DRVINFO_DATA_V2_A;
using SP_DRVINFO_DATA_W = SP_DRVINFO_DATA_V2_W;
struct SP_DRVINFO_DETAIL_DATA_A {
    DWORD cbSize;
    FILETIME InfDate;
    DWORD CompatIDsOffset;
    DWORD CompatIDsLength;
    ULONG_PTR Reserved;
    CHAR SectionName[LINE_LEN];
    CHAR InfFileName[MAX_PATH];
    CHAR DrvDescription[LINE_LEN];
    CHAR HardwareID[1];
};
struct SP_DRVINFO_DETAIL_DATA_W {
    DWORD cbSize;
    FILETIME InfDate;
    DWORD CompatIDsOffset;
    DWORD CompatIDsLength;
    ULONG_PTR Reserved;
    WCHAR SectionName[LINE_LEN];
    WCHAR InfFileName[MAX_PATH];
    WCHAR DrvDescription[LINE_LEN];
    WCHAR HardwareID[1];
};

// The setup class of an INF, from its [Version] Class and ClassGuid (one
// of them may be missing for a class this machine knows: Printer, Image,
// USB). ClassNameSize and RequiredSize count characters with the
// terminator; a small buffer: ERROR_INSUFFICIENT_BUFFER, with the GUID and
// RequiredSize set. A name without a folder is looked up in C:\Windows\inf.
// Errors: ERROR_FILE_NOT_FOUND (no such INF), ERROR_WRONG_INF_STYLE (no
// known Signature), ERROR_INVALID_CLASS (no class), and the INF's reading
// errors (platform/devices/inf.h).
TZ_EXPORT BOOL SetupDiGetINFClassA(PCSTR InfName, GUID* ClassGuid, PSTR ClassName, DWORD ClassNameSize,
                                   PDWORD RequiredSize);
TZ_EXPORT BOOL SetupDiGetINFClassW(PCWSTR InfName, GUID* ClassGuid, PWSTR ClassName, DWORD ClassNameSize,
                                   PDWORD RequiredSize);

// Interface sets: the enumerator and the window must be null. Device sets:
// ClassGuid is required without DIGCF_ALLCLASSES; an Enumerator ("USB",
// "USBPRINT") keeps the devices of that enumerator. Failure:
// INVALID_HANDLE_VALUE with the last error.
TZ_EXPORT HDEVINFO SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, void* hwndParent, DWORD Flags);
TZ_EXPORT HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, void* hwndParent, DWORD Flags);
// Device MemberIndex of the set (ClassGuid: the device's setup class, none
// for a device without one; DevInst: its handle for the configuration
// manager, platform/devices/cfgmgr.h); past the last one FALSE with
// ERROR_NO_MORE_ITEMS.
TZ_EXPORT BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, SP_DEVINFO_DATA* DeviceInfoData);
// SPDRP_HARDWAREID and SPDRP_COMPATIBLEIDS as REG_MULTI_SZ (each id with its
// terminator, then one more); SPDRP_DEVICEDESC, SPDRP_SERVICE, SPDRP_CLASS,
// SPDRP_CLASSGUID, SPDRP_DRIVER, SPDRP_MFG, SPDRP_FRIENDLYNAME as REG_SZ;
// SPDRP_CONFIGFLAGS as REG_DWORD. A small buffer: FALSE,
// ERROR_INSUFFICIENT_BUFFER and the size needed in RequiredSize (bytes).
// A property the device does not have: ERROR_INVALID_DATA; no such
// property: ERROR_INVALID_REG_PROPERTY; a device removed (or whose keys are
// gone): ERROR_NO_SUCH_DEVINST.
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
// that of the detail structure (ERROR_INVALID_USER_BUFFER).
TZ_EXPORT BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                                SP_DEVICE_INTERFACE_DETAIL_DATA_A* DeviceInterfaceDetailData,
                                                DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                                SP_DEVINFO_DATA* DeviceInfoData);
TZ_EXPORT BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                                SP_DEVICE_INTERFACE_DETAIL_DATA_W* DeviceInterfaceDetailData,
                                                DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                                SP_DEVINFO_DATA* DeviceInfoData);

// The install parameters of the set (DeviceInfoData null) or of one of its
// devices; each starts with everything zero. Set keeps Flags, FlagsEx,
// hwndParent, the message handler and its context, FileQueue and
// DriverPath.
TZ_EXPORT BOOL SetupDiGetDeviceInstallParamsA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                              SP_DEVINSTALL_PARAMS_A* DeviceInstallParams);
TZ_EXPORT BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                              SP_DEVINSTALL_PARAMS_W* DeviceInstallParams);
TZ_EXPORT BOOL SetupDiSetDeviceInstallParamsA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                              SP_DEVINSTALL_PARAMS_A* DeviceInstallParams);
TZ_EXPORT BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                              SP_DEVINSTALL_PARAMS_W* DeviceInstallParams);

// The driver list of the set (DeviceInfoData null; SPDIT_CLASSDRIVER only)
// or of a device (SPDIT_CLASSDRIVER, or SPDIT_COMPATDRIVER: the nodes whose
// ids match the device's hardware or compatible ids, without regard to
// case), from the INFs the install parameters name: with DI_ENUMSINGLEINF
// the one INF of DriverPath (ERROR_FILE_NOT_FOUND when it is missing),
// else the INFs in the folder DriverPath, else those of C:\Windows\inf; of
// the set's or the device's class when it has one, for the machine's
// platform (inf.h). Nodes in the INFs' order. A list built already stays.
TZ_EXPORT BOOL SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD DriverType);
// Node MemberIndex of the list; past the last one (or without a list)
// FALSE with ERROR_NO_MORE_ITEMS. Texts longer than their field are cut.
TZ_EXPORT BOOL SetupDiEnumDriverInfoA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD DriverType,
                                      DWORD MemberIndex, SP_DRVINFO_DATA_A* DriverInfoData);
TZ_EXPORT BOOL SetupDiEnumDriverInfoW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD DriverType,
                                      DWORD MemberIndex, SP_DRVINFO_DATA_W* DriverInfoData);
// The node's detail: InfDate (the INF's time), SectionName (the model
// line's install section), InfFileName (the INF's full path), DrvDescription,
// and HardwareID: the node's hardware id, then its compatible ids
// (CompatIDsOffset and CompatIDsLength in characters; 0 length without
// them), each ended by a zero, the list by one more. Without a buffer, or
// with a small one, FALSE with ERROR_INSUFFICIENT_BUFFER and the size
// needed in RequiredSize (a buffer that holds the fixed part gets it).
// Fault injection name: "SetupDiGetDriverInfoDetail".
TZ_EXPORT BOOL SetupDiGetDriverInfoDetailA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                           SP_DRVINFO_DATA_A* DriverInfoData,
                                           SP_DRVINFO_DETAIL_DATA_A* DriverInfoDetailData,
                                           DWORD DriverInfoDetailDataSize, PDWORD RequiredSize);
TZ_EXPORT BOOL SetupDiGetDriverInfoDetailW(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                           SP_DRVINFO_DATA_W* DriverInfoData,
                                           SP_DRVINFO_DETAIL_DATA_W* DriverInfoDetailData,
                                           DWORD DriverInfoDetailDataSize, PDWORD RequiredSize);
TZ_EXPORT BOOL SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                            DWORD DriverType);

// Removes the device from the machine: its Enum key, its driver key and its
// interfaces' keys. A device still present comes back at the next
// enumeration as a new device (without the driver that was installed; a
// node with a built-in driver gets that again). The set's member stays,
// removed (its properties: ERROR_NO_SUCH_DEVINST).
TZ_EXPORT BOOL SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData);
TZ_EXPORT BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

// The driver update comes with the device-set calls.
#include "platform/devices/newdev.h"

namespace tz::devices {
// Device sets not yet destroyed in this process.
TZ_EXPORT int OpenDeviceSetCount();
}  // namespace tz::devices
