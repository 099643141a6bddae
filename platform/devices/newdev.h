// The driver update of Plug and Play: UpdateDriverForPlugAndPlayDevices over
// the machine's device tree (platform/devices/device_tree.h), A and W forms.
//
// The driver of the INF's best node for each present device that has
// HardwareId among its hardware or compatible ids (without regard to case)
// is installed on it, as Windows does:
//   - the INF goes into the driver store (platform/devices/driver_store.h);
//   - the device's driver key Control\Class\{class}\NNNN is written (the
//     device's own when it is of the INF's class already, else a new one;
//     InfPath "oem<n>.inf", InfSection, InfSectionExt, ProviderName,
//     DriverDesc, MatchingDeviceId, DriverDate, DriverDateData,
//     DriverVersion), and its Enum key takes the driver (Driver, Class,
//     ClassGUID, DeviceDesc, Mfg, Service, ConfigFlags 0: no problem);
//   - then the class installer of the INF's class runs for it
//     (platform/devices/class_installer.h); when it fails the device is left
//     with a failed installation (problem 28) and the call fails with its
//     error.
// The best node of a device is the one matched by its earliest id (hardware
// ids before compatible ids), a node's hardware id before its compatible
// ids, the first in the INF's order on a tie. Without INSTALLFLAG_FORCE a
// device keeps a working driver that is the same one (the same INF in the
// store and section) or matched by an earlier id, or as early an id with a
// DriverVer not older; when every device keeps its driver the call fails
// with ERROR_NO_MORE_ITEMS.
//
// Errors: a fault armed for "UpdateDriverForPlugAndPlayDevices";
// ERROR_IN_WOW64 for a 32-bit program on a 64-bit machine
// (platform/process/image.h); ERROR_INVALID_PARAMETER without an id or a
// path, ERROR_INVALID_FLAGS for other flags; ERROR_FILE_NOT_FOUND without
// the INF and the INF's errors (setupapi.h, SetupDiGetINFClass);
// ERROR_NO_SUCH_DEVINST when no present device has the id;
// ERROR_NO_COMPAT_DRIVERS when the INF has no node for any of them.
// *bRebootRequired (may be null) is FALSE: nothing here needs a restart.
#pragma once

#include "platform/base/base.h"
#include "platform/base/windef.h"

constexpr DWORD INSTALLFLAG_FORCE = 0x00000001;
constexpr DWORD INSTALLFLAG_READONLY = 0x00000002;
constexpr DWORD INSTALLFLAG_NONINTERACTIVE = 0x00000004;

TZ_EXPORT BOOL UpdateDriverForPlugAndPlayDevicesA(HWND hwndParent, LPCSTR HardwareId, LPCSTR FullInfPath,
                                                  DWORD InstallFlags, BOOL* bRebootRequired);
TZ_EXPORT BOOL UpdateDriverForPlugAndPlayDevicesW(HWND hwndParent, LPCWSTR HardwareId, LPCWSTR FullInfPath,
                                                  DWORD InstallFlags, BOOL* bRebootRequired);
