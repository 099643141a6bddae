/*
 * Installs and removes the companion driver of the USB device whose interface 0 has the id
 * kInterfaceZeroId. PrepareNames builds the INF and installer paths from the current directory,
 * rebuilds the `devices` set and reads the INF's last driver node into `node`.
 * IsCompanionDevicePresent, InstallLocal and RemoveLocal call it first and test `devices` rather
 * than its result. ReleaseDevices frees the set and marks it INVALID_HANDLE_VALUE, so repeated
 * releases are harmless.
 */
#include "setup/engine/scan_driver.h"

#include <cctype>
#include <cstring>

#include "platform/base/format_message.h"
#include "platform/devices/cfgmgr.h"
#include "platform/machine/files.h"
#include "platform/process/current_directory.h"
#include "platform/process/processes.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/access_grants.h"
#include "setup/engine/device_keys.h"
#include "setup/engine/os_classify.h"
#include "setup/engine/pnp_steps.h"
#include "setup/engine/program_folder.h"

namespace setup {
namespace {

// These are compared with FirstHardwareId's lower-cased result, so they have to stay lower case.
constexpr char kInterfaceZeroId[] = "usb\\vid_5b7e&pid_1201&rev_0001&mi_00";
constexpr char kWholeDeviceId[] = "usb\\vid_5b7e&pid_1201&rev_0001";
constexpr char kEnumUsb[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";

}  // namespace

std::string CompanionDriverInf() {
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return "";
    std::string inf;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Checking `inf.empty()` ends the walk at the first interface-0 device whose driver key holds
    // an InfPath. The result stays empty if no device does or if the set cannot be built.
    for (DWORD index = 0; inf.empty() && SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        if (FirstHardwareId(set, device) != kInterfaceZeroId) continue;
        char driver[MAX_PATH] = {};
        if (!SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_DRIVER, nullptr, reinterpret_cast<BYTE*>(driver),
                                               sizeof driver - 1, nullptr))
            continue;
        HKEY key = nullptr;
        // The SPDRP_DRIVER value is appended under Control\Class to reach the device's driver key.
        const std::string driverKey = std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, driverKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
        char path[MAX_PATH] = {};
        // One byte is kept back so the zero-filled buffer stays terminated.
        DWORD size = sizeof path - 1;
        if (RegQueryValueExA(key, "InfPath", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS)
            inf = path;
        RegCloseKey(key);
    }
    SetupDiDestroyDeviceInfoList(set);
    return inf;
}

CScanDriver::CScanDriver() = default;

CScanDriver::~CScanDriver() { ReleaseDevices(); }

void CScanDriver::ReleaseDevices() {
    if (devices != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(devices);
    devices = INVALID_HANDLE_VALUE;
}

int CScanDriver::SetKeyAcl(HKEY key) { return SetKeyAclOn(key); }

bool CScanDriver::SetKeyAclRecursive(const char* path) { return SetKeyAclTree(path); }

int CScanDriver::GetDirectories(char* sourceBase, char* windowsFolder) {
    if (GetCurrentDirectoryA(MAX_PATH, sourceBase) == 0) return static_cast<int>(GetLastError());
    // A drive root such as "C:\" (3 characters) is cut to "C:", so appending
    // "\TZ9050LB_ScanINF.INF" gives "C:\TZ9050LB_ScanINF.INF" with a single backslash.
    if (std::strlen(sourceBase) == 3) sourceBase[2] = '\0';
    if (GetWindowsDirectoryA(windowsFolder, MAX_PATH) == 0) return static_cast<int>(GetLastError());
    return 0;
}

// Returns 1 only when the node was read and 0 on every failure.
int CScanDriver::PrepareNames(int) {
    char sourceBase[MAX_PATH] = {};
    char windowsFolder[MAX_PATH] = {};
    // This returns before ReleaseDevices, so a set from an earlier call stays in place.
    if (GetDirectories(sourceBase, windowsFolder) != 0) return 0;
    vendorId = "vid_5b7e";
    productId = "pid_1201";
    infPath = std::string(sourceBase) + "\\TZ9050LB_ScanINF.INF";
    // This 64-bit installer is run instead when the update call reports ERROR_IN_WOW64.
    companionInstallerPath = std::string(sourceBase) + "\\pc\\amd64\\Instavo.exe";

    ReleaseDevices();
    DWORD required = 0;
    // A failure here leaves `devices` at INVALID_HANDLE_VALUE, which the callers test.
    if (!SetupDiGetINFClassA(infPath.c_str(), &classGuid, className, MAX_PATH, &required)) {
        char message[512] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, message, sizeof message, nullptr);
        return 0;
    }
    // The class is given, but the all-classes flag makes the set hold every
    // present device.
    devices = SetupDiGetClassDevsA(&classGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
    if (devices == INVALID_HANDLE_VALUE) return 0;
    DWORD error = 0;
    // These are the record sizes of a 32-bit program.
    return ReadLastDriverNode(devices, infPath, k32BitRecords, node, error) == NodeScan::Read ? 1 : 0;
}

bool CScanDriver::IsCompanionDevicePresent() {
    PrepareNames(0);
    WaitPumping(500);
    if (devices == INVALID_HANDLE_VALUE) return false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index)
        if (FirstHardwareId(devices, device) == kInterfaceZeroId) return true;
    return false;
}

int CScanDriver::InstallLocal() {
    ShowStep(Ansi("正在安装打印配套软件..."));
    ShowDetails("", "");
    ShowProgress(60);
    WaitPumping(500);
    PrepareNames(0);
    ShowProgress(80);
    WaitPumping(500);
    // kUsbPortNotFound covers both a missing set and a set with no matching device.
    if (devices == INVALID_HANDLE_VALUE) return kUsbPortNotFound;
    int result = 0;
    bool matched = false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        if (FirstHardwareId(devices, device) != kInterfaceZeroId) continue;
        matched = true;
        ULONG status = 0;
        ULONG problem = 0;
        // A device without a problem has its driver.
        if (CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) == CR_SUCCESS && problem == 0) return result;
        if (GetFileAttributesA(infPath.c_str()) == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
        BOOL reboot = FALSE;
        // This installs the hardware id of the INF's last node, and INSTALLFLAG_FORCE installs it
        // even when the current driver ranks as good or better. The reboot flag is not read.
        if (!UpdateDriverForPlugAndPlayDevicesA(nullptr, node.Detail().HardwareID, infPath.c_str(), INSTALLFLAG_FORCE,
                                                &reboot)) {
            const DWORD error = GetLastError();
            // A 32-bit process on 64-bit Windows gets ERROR_IN_WOW64. The companion installer then
            // runs, and the result is 0 unless it cannot be started.
            if (error == ERROR_IN_WOW64) {
                // The outside 64-bit installer of the companion driver.
                result = 0;
                if (const DWORD startError = StartAndWait(companionInstallerPath)) return static_cast<int>(startError);
            } else {
                result = static_cast<int>(error);
            }
        }
        // Only the first matching device is handled.
        ReleaseDevices();
        break;
    }
    return matched ? result : kUsbPortNotFound;
}

int CScanDriver::RemoveLocal() {
    ShowStep(Ansi("正在卸载打印配套软件..."));
    ShowProgress(5);
    WaitPumping(500);
    int result = 0;
    PrepareNames(0);
    if (devices != INVALID_HANDLE_VALUE) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
            // Removal looks for the whole device's id, not the interface-0 id.
            if (FirstHardwareId(devices, device) != kWholeDeviceId) continue;
            SetupDiRemoveDevice(devices, &device);
            result = static_cast<int>(GetLastError());
            break;
        }
        ReleaseDevices();
    }
    const KeyAclSetter setAcl = [this](const char* path) { return SetKeyAclRecursive(path); };
    if (DeleteEnumKeyWithDriverKeys(std::string(kEnumUsb) + "VID_5B7E&PID_1201&MI_00", setAcl, result)) result = 0;
    DeleteMatchingSubkeys("SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}",
                          "VID_5B7E&PID_1201&MI_00", setAcl);
    result = 0;
    // Without the USB print queue the whole device's instances go too.
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE printer = nullptr;
    char usbPrinter[] = "TZ9050LB";
    // The handle is opened only to test whether the USB print queue exists, and it is closed at
    // once.
    if (OpenPrinterA(usbPrinter, &printer, &defaults)) {
        ClosePrinter(printer);
    } else {
        DeleteEnumKeyWithDriverKeys(std::string(kEnumUsb) + "VID_5B7E&PID_1201", setAcl, result);
    }
    // Registry key names are not case-sensitive, so this names the same key as the earlier
    // "VID_5B7E&PID_1201" path. SHDeleteKeyA removes the key together with its subkeys.
    const std::string wholeDevice = std::string(kEnumUsb) + "Vid_5b7e&Pid_1201";
    SetKeyAclRecursive(wholeDevice.c_str());
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, wholeDevice.c_str());
    const char printerNode[] = "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\KESTRO_TZ9050LB";
    // The ACL is set on the whole tree before the delete is tried.
    SetKeyAclRecursive(printerNode);
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, printerNode);
    return result;
}

int CScanDriver::RunCompanionInstall(int) {
    if (CheckOsVersion() != 0) return kSystemNotAdmitted;
    if (const int result = InstallLocal()) return result;
    ShowProgress(100);
    WaitPumping(500);
    char sourceBase[MAX_PATH] = {};
    char windowsFolder[MAX_PATH] = {};
    // This result becomes the return value, so it is 0 unless the directory queries fail.
    const int result = GetDirectories(sourceBase, windowsFolder);
    ClearLines();
    return result;
}

int CScanDriver::RunCompanionUninstall(int) {
    // The result of RemoveLocal is not kept, so the uninstall reports only GetDirectories' result.
    RemoveLocal();
    ShowProgress(100);
    WaitPumping(500);
    char sourceBase[MAX_PATH] = {};
    char windowsFolder[MAX_PATH] = {};
    const int result = GetDirectories(sourceBase, windowsFolder);
    ClearLines();
    return result;
}

}  // namespace setup
