/*
 * Installs the USB print driver on the printer's device through Plug and Play, from
 * TZ9050LB_PrinterINF.INF in the current directory. The INF's class is read and the present
 * devices are listed. ReadLastDriverNode then supplies the driver node whose hardware id drives
 * the update. The first listed device whose first hardware id equals kPrinterHardwareId triggers
 * one forced update and ends the walk. No matching device, or a node whose detail cannot be read,
 * still gives 0, and the device list is destroyed on every path once it exists.
 */
#include "platform/base/format_message.h"
#include "platform/machine/files.h"
#include "platform/process/current_directory.h"
#include "platform/process/system_info.h"
#include "setup/engine/pnp_steps.h"
#include "setup/quendra/instavo_dlg.h"

namespace setup::quendra {
namespace {

constexpr char kPrinterHardwareId[] = "usb\\vid_5b7e&pid_1201&rev_0001";

DWORD Failed(DWORD error) {
    char message[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, message, sizeof message, nullptr);
    return error;
}

}  // namespace

int InstallPrinterPnpDriver() {
    char directory[MAX_PATH] = {};
    if (GetCurrentDirectoryA(MAX_PATH, directory) == 0) return static_cast<int>(GetLastError());
    // The same INF on every 64-bit system.
    const std::string infPath = std::string(directory) + "\\TZ9050LB_PrinterINF.INF";

    GUID classGuid{};
    char className[MAX_PATH] = {};
    DWORD required = 0;
    if (!SetupDiGetINFClassA(infPath.c_str(), &classGuid, className, MAX_PATH, &required))
        return static_cast<int>(GetLastError());
    // With DIGCF_ALLCLASSES the class GUID is ignored and present devices of every class in the
    // current profile are listed, so the hardware-id test below alone picks the device.
    HDEVINFO devices =
        SetupDiGetClassDevsA(&classGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
    if (devices == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    DriverNodeDetail node;
    DWORD error = 0;
    switch (ReadLastDriverNode(devices, infPath, k64BitRecords, node, error)) {
        case NodeScan::Read: break;
        case NodeScan::DetailFailed:
            // Nothing is installed without the node's detail.
            SetupDiDestroyDeviceInfoList(devices);
            return 0;
        default:
            SetupDiDestroyDeviceInfoList(devices);
            return static_cast<int>(error);
    }

    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        if (FirstHardwareId(devices, device) != kPrinterHardwareId) continue;
        char description[1024] = {};
        SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_DEVICEDESC, nullptr,
                                          reinterpret_cast<PBYTE>(description), sizeof description, nullptr);
        // One update covers every present device with the node's id.
        BOOL reboot = FALSE;
        // INSTALLFLAG_FORCE installs the node's driver even when it is not better than the
        // device's current one.
        if (!UpdateDriverForPlugAndPlayDevicesA(nullptr, node.Detail().HardwareID, infPath.c_str(), INSTALLFLAG_FORCE,
                                                &reboot)) {
            error = GetLastError();
            SetupDiDestroyDeviceInfoList(devices);
            return static_cast<int>(Failed(error));
        }
        break;
    }
    SetupDiDestroyDeviceInfoList(devices);
    return 0;
}

}  // namespace setup::quendra
