// The installation sequence of one print driver (its common head and the
// USB build's branch: language monitor, driver, USB port, Plug-and-Play
// update or a plain printer, and the settings the other programs read), and
// the presence tests of the wizard's pages.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/devices/setupapi.h"
#include "platform/machine/files.h"
#include "platform/process/win_exec.h"
#include "platform/process/current_directory.h"
#include "platform/process/processes.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/user/message_box.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"
#include "setup/engine/os_classify.h"
#include "setup/engine/pnp_steps.h"
#include "setup/engine/program_folder.h"
#include "setup/engine/scan_driver.h"

namespace setup {

bool InstallBoth = false;

namespace {

// The device-interface class key whose subkeys FindUsbPort scans; a subkey counts only when its
// upper-cased name contains the printer's vendor and product ids.
constexpr char kUsbPrintInterfaces[] =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
// WriteRunValue stores the monitor program under this key of HKEY_LOCAL_MACHINE, so it starts at
// each user's logon.
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Compared exactly and case-sensitively with the first hardware id of each device in InstallByPnp
// and IsPrinterDevicePresent, unlike the upper-cased substring test of FindUsbPort.
constexpr char kPrinterHardwareId[] = "usb\\vid_5b7e&pid_1201&rev_0001";

// The cast to unsigned char keeps bytes above 127 (ANSI text) out of the negative range that
// std::toupper does not accept.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "%s\%s" of a folder and a file, "%s%s" when the folder is a drive root.
std::string InFolder(const std::string& folder, const char* file) {
    // A size of 3 is taken as a drive root such as "C:\", which already ends in a backslash: "C:\"
    // gives "C:\x.mdb", "C:\Logs" gives "C:\Logs\x.mdb", and an empty folder gives "\x.mdb".
    return folder.size() == 3 ? folder + file : folder + "\\" + file;
}

}  // namespace

// The spooler is restarted before anything else, then the system is classified and admitted. In
// the USB build each step runs only if the previous one returned 0, and any nonzero result of the
// Plug-and-Play update falls back to a plain printer on the port found. The result is 0 or the
// first error code.
int CPrintDriver::RunInstall(int build) {
    ShowStep(Ansi("正在重新启动打印服务..."));
    StopServiceAndWait("Spooler");
    WaitPumping(3000);
    StartServiceAndWait("Spooler");
    ClassifyOs();
    // Returned before any file is touched; the step line still shows the restart text.
    if (CheckOsVersion() != 0) return kSystemNotAdmitted;

    int result = 0;
    if (build == kUsbBuild) {
        result = InstallLocal();
        if (result == 0) result = FindUsbPort();
        if (result == 0) {
            result = InstallByPnp();
            // The fallback also covers kPnpWithoutPrinter, so a failed update still ends with a
            // printer on portName.
            if (result != 0) result = AddLocalPrinter();
        }
    } else {
        // The network build asks for its own print-log folder first.
        if (logFolder == nullptr || logFolder->AskLogFolder(1) != 0) return kLogFolderNotChosen;
        result = InstallNet();
        if (result == 0) result = AddNetPrinter();
        if (result == 0) {
            char sourceBase[MAX_PATH] = {};
            char driverDirectory[MAX_PATH] = {};
            // After a successful network install the two directories are read once more; if that
            // fails, the thread's last error becomes the result.
            if (GetDirectories(sourceBase, driverDirectory) != 0) {
                const DWORD error = GetLastError();
                ClearLines();
                return static_cast<int>(error);
            }
        }
    }
    ClearLines();
    return result;
}

// Needs PrepareNames first: languageMonitorFile, osCode and driverInfo come from it. The monitor
// gets up to three attempts, and one already installed counts as added. Only then is the driver
// added, also up to three times. The result is 0 or the last error.
int CPrintDriver::InstallMonitorAndDriver(const char* monitorName) {
    MONITOR_INFO_2A monitor{};
    monitor.pName = const_cast<LPSTR>(monitorName);
    monitor.pEnvironment = const_cast<LPSTR>(EnvironmentOf(osCode));
    monitor.pDLLName = languageMonitorFile.data();
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor))) {
            error = ERROR_SUCCESS;
            break;
        }
        error = GetLastError();
        if (error == ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
            error = ERROR_SUCCESS;
            break;
        }
        // Shown after every failed attempt, including the third, and blocks until the user presses
        // OK.
        MessageBoxA(nullptr, Ansi("正在添加monitor!"), Ansi("提示!"), MB_OK);
    }
    if (error != ERROR_SUCCESS) return static_cast<int>(error);

    for (int attempt = 0; attempt < 3; ++attempt) {
        // driverInfo's strings point into driverStrings, so they are valid only until the next
        // PrepareNames rebuilds them.
        if (AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&driverInfo))) return 0;
        error = GetLastError();
        MessageBoxA(nullptr, Ansi("正在添加打印驱动!"), Ansi("提示!"), MB_OK);
    }
    return static_cast<int>(error);
}

int CPrintDriver::InstallLocal() {
    ShowProgress(0);
    ShowStep(Ansi("正在准备安装本地打印驱动..."));
    // The result of PrepareNames is not checked; unreadable directories leave the names as they
    // were cleared or set before the failure.
    PrepareNames(kUsbBuild);
    // The companion driver's INF, stored moments before by the companion's
    // installation, stays: its function's driver names it, and Plug and
    // Play installs the companion of a printer plugged in later from it.
    DeleteInstalledFiles(kUsbBuild, CompanionDriverInf());
    // A file that could not be copied (a full disk) ends the installation
    // with its own error, before the spooler is asked for what is missing.
    if (const int error = CopyDriverFiles(kUsbBuild)) return error;
    ShowProgress(70);
    // The names and driverInfo are rebuilt after the copy, just before they go to the spooler.
    PrepareNames(kUsbBuild);
    ShowStep(Ansi("正在安装本地打印驱动..."));
    ShowDetails("", "");
    // The same monitor name that PrepareNames writes into driverStrings.monitorName for the USB
    // build, so the driver and the monitor agree.
    return InstallMonitorAndDriver("TZ9050LB Language Monitor");
}

// Finds the printer's USB port number in the registry and stores it as portName, e.g. port number
// 1 becomes "USB001". An interface whose Control key already existed ends the search at once. The
// first one whose key this step created is kept only as a fallback. Without either,
// kUsbPortNotFound is returned.
int CPrintDriver::FindUsbPort() {
    WaitPumping(500);
    // An interface that the system keeps linked (its Control key exists, so
    // it is active) is preferred to one this step marks linked itself, which
    // may be a stale interface of a socket the printer no longer uses.
    bool found = false;
    bool foundMarked = false;
    DWORD portNumber = 0;
    DWORD markedPortNumber = 0;
    HKEY classes = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsbPrintInterfaces, 0, KEY_READ, &classes) == ERROR_SUCCESS) {
        char name[MAX_PATH];
        // The !found test ends the scan at the first interface the system itself keeps linked;
        // marked ones do not end it.
        for (DWORD index = 0; !found && RegEnumKeyA(classes, index, name, MAX_PATH) == ERROR_SUCCESS; ++index) {
            if (Upper(name).find("VID_5B7E&PID_1201") == std::string::npos) continue;
            const std::string interfaceKey = std::string(kUsbPrintInterfaces) + "\\" + name;
            const std::string control = interfaceKey + "\\#\\Control";
            bool marked = false;
            HKEY key = nullptr;
            // A missing Control key is created with Linked = 1 only when osCode is above 9; for
            // lower codes an interface without the key is skipped below.
            if (osCode > 9) {
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, control.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
                    RegCloseKey(key);
                } else if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, control.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key,
                                           nullptr) == ERROR_SUCCESS) {
                    const DWORD one = 1;
                    RegSetValueExA(key, "Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
                    RegCloseKey(key);
                    marked = true;
                }
            }
            // Opened again whether it existed, was just created or was never touched; a key that
            // cannot be opened skips this interface.
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, control.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            bool linked = false;
            // The loop ends at the first value named LINKED in any case whose first four data
            // bytes read as 1; the value's type is not checked, and the zero-filled buffer makes
            // shorter data read with zero high bytes.
            for (DWORD value = 0; !linked; ++value) {
                char valueName[256] = {};
                BYTE data[256] = {};
                DWORD nameSize = sizeof valueName;
                DWORD dataSize = sizeof data;
                DWORD type = 0;
                if (RegEnumValueA(key, value, valueName, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                    break;
                DWORD number = 0;
                std::memcpy(&number, data, sizeof number);
                linked = Upper(valueName) == "LINKED" && number == 1;
            }
            RegCloseKey(key);
            if (!linked) continue;
            const std::string parameters = interfaceKey + "\\#\\Device Parameters";
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parameters.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            for (DWORD value = 0;; ++value) {
                char valueName[256] = {};
                BYTE data[256] = {};
                DWORD nameSize = sizeof valueName;
                DWORD dataSize = sizeof data;
                DWORD type = 0;
                if (RegEnumValueA(key, value, valueName, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                    break;
                // Only a REG_DWORD named PORT NUMBER in any case is used, and the break below
                // leaves after the first one.
                if (Upper(valueName) != "PORT NUMBER" || type != REG_DWORD) continue;
                DWORD number = 0;
                std::memcpy(&number, data, sizeof number);
                // Among marked interfaces the first one wins; an unmarked one sets found, which
                // also ends the outer scan.
                if (marked && !foundMarked) {
                    foundMarked = true;
                    markedPortNumber = number;
                } else if (!marked) {
                    found = true;
                    portNumber = number;
                }
                break;
            }
            RegCloseKey(key);
        }
        RegCloseKey(classes);
    }
    if (!found && foundMarked) {
        found = true;
        portNumber = markedPortNumber;
    }
    if (!found) return kUsbPortNotFound;
    char port[16];
    // The 16-byte buffer holds "USB", the up to ten digits of a DWORD and the terminator; %03u
    // pads to three digits, so 12 gives "USB012" and 1234 gives "USB1234".
    std::snprintf(port, sizeof port, "USB%03u", static_cast<unsigned>(portNumber));
    portName = port;
    WaitPumping(500);
    return 0;
}

// The XP64 INF is chosen for os code 13. With DIGCF_ALLCLASSES the list holds present devices of
// every class, not only the INF's. Only the first device whose first hardware id matches is
// updated, forced, to the driver node's hardware id from the INF. Whatever the update did, the
// step reports kPnpWithoutPrinter unless a printer with driver TZ9050LB exists afterwards.
int CPrintDriver::InstallByPnp() {
    ShowProgress(80);
    const char* infName = osCode == 13 ? "TZ9050LB_PrinterINF_XP64.INF" : "TZ9050LB_PrinterINF.INF";
    WriteProfileStringA("R7Setup", "AUTOSELECT", "1");
    char sourceBase[MAX_PATH] = {};
    char driverDirectory[MAX_PATH] = {};
    if (GetDirectories(sourceBase, driverDirectory) != 0) return kPnpWithoutPrinter;
    infPath = std::string(sourceBase) + "\\" + infName;

    GUID classGuid{};
    char className[MAX_PATH] = {};
    DWORD required = 0;
    if (!SetupDiGetINFClassA(infPath.c_str(), &classGuid, className, MAX_PATH, &required)) return kPnpWithoutPrinter;
    HDEVINFO devices =
        SetupDiGetClassDevsA(&classGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
    if (devices == INVALID_HANDLE_VALUE) return kPnpWithoutPrinter;
    DriverNodeDetail node;
    DWORD error = 0;
    // An unreadable driver node ends the step as if no printer came of it, so RunInstall adds a
    // plain printer instead.
    if (ReadLastDriverNode(devices, infPath, k32BitRecords, node, error) != NodeScan::Read) {
        SetupDiDestroyDeviceInfoList(devices);
        return kPnpWithoutPrinter;
    }
    Sleep(100);

    // No matching device leaves nothing to report.
    int result = 0;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        if (FirstHardwareId(devices, device) != kPrinterHardwareId) continue;
        // The INF is checked just before the update; its error is returned as is, and RunInstall
        // still falls back on it.
        if (GetFileAttributesA(infPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
            error = GetLastError();
            SetupDiDestroyDeviceInfoList(devices);
            return static_cast<int>(error);
        }
        BOOL reboot = FALSE;
        if (!UpdateDriverForPlugAndPlayDevicesA(nullptr, node.Detail().HardwareID, infPath.c_str(), INSTALLFLAG_FORCE,
                                                &reboot)) {
            error = GetLastError();
            if (error == ERROR_IN_WOW64) {
                // A 32-bit program may not update a driver on 64-bit
                // Windows: the 64-bit installer does it.
                result = 0;
                // pnpInstallerPath is set by PrepareNames only for the USB build, as Quendra.exe
                // in the os subfolder of the source; a nonzero start error is returned at once.
                if (const DWORD startError = StartAndWait(pnpInstallerPath)) {
                    SetupDiDestroyDeviceInfoList(devices);
                    return static_cast<int>(startError);
                }
            } else {
                result = static_cast<int>(error);
            }
        }
        break;
    }
    SetupDiDestroyDeviceInfoList(devices);
    // An update error reaches the caller only when the printer exists; the settings are written
    // before it is returned.
    if (IsLocalPrinterInstalled() == 0) return kPnpWithoutPrinter;
    if (const int error = WriteLocalSettings(true)) return error;
    return result;
}

// The strings are local copies because PRINTER_INFO_2A takes non-const pointers; portName comes
// from FindUsbPort, the rest from PrepareNames. A printer that exists already counts as added.
int CPrintDriver::AddPrinterWithRetries() {
    PRINTER_INFO_2A printer{};
    std::string name = printerName;
    std::string port = portName;
    std::string driver = driverName;
    std::string comment = driverName;
    std::string processor = "winprint";
    printer.pPrinterName = name.data();
    printer.pPortName = port.data();
    printer.pDriverName = driver.data();
    printer.pComment = comment.data();
    printer.pPrintProcessor = processor.data();
    DWORD error = ERROR_SUCCESS;
    HANDLE handle = nullptr;
    for (int attempt = 0; attempt < 3; ++attempt) {
        handle = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
        if (handle != nullptr) {
            error = ERROR_SUCCESS;
            break;
        }
        error = GetLastError();
        if (error == ERROR_PRINTER_ALREADY_EXISTS) {
            error = ERROR_SUCCESS;
            break;
        }
        MessageBoxA(nullptr, Ansi("正在添加打印机设备!"), Ansi("提示!"), MB_OK);
    }
    if (handle != nullptr) ClosePrinter(handle);
    return static_cast<int>(error);
}

// PrepareNames does not touch portName, so the port found by FindUsbPort survives the rebuild.
int CPrintDriver::AddLocalPrinter() {
    ShowProgress(80);
    WriteProfileStringA("R7Setup", "AUTOSELECT", "1");
    PrepareNames(kUsbBuild);
    if (const int error = AddPrinterWithRetries()) return error;
    return WriteLocalSettings(false);
}

// target is set before the copy, in the chosen print-log folder (empty when logFolder is null);
// the source is the database in the build's folder under the current directory.
int CPrintDriver::CopyPrintLogDatabase(const char* buildFolder, const char* databaseFile, std::string& target) {
    const std::string folder = logFolder != nullptr ? logFolder->PrintLogFolder() : std::string();
    target = InFolder(folder, databaseFile);
    char sourceBase[MAX_PATH] = {};
    if (GetCurrentDirectoryA(MAX_PATH, sourceBase) == 0) return static_cast<int>(GetLastError());
    // A drive root loses its backslash as in GetDirectories: "D:\" becomes "D:", so the source
    // reads "D:\pc\..." and not "D:\\pc\...".
    if (std::strlen(sourceBase) == 3) sourceBase[2] = '\0';
    const std::string source = std::string(sourceBase) + "\\" + buildFolder + "\\" + databaseFile;
    // An existing database keeps its records. One that cannot be put in
    // place fails the step: the print log would name a database that is not
    // there, and every job's record would be lost.
    if (!CopyFileA(source.c_str(), target.c_str(), TRUE)) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS) return static_cast<int>(error);
    }
    // Applied to an existing database too; results of both calls are not checked.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    GrantUsersModifyAccess(target.c_str());
    return 0;
}

void CPrintDriver::WritePrintLogPath(const std::string& database) {
    WritePrivateProfileStringA("FAX", "PrintLog", database.c_str(), InProgramFolder(settingsFile).c_str());
}

// CreateDirectoryA makes one level at a time, so the parent comes first; an already existing
// folder is not an error here.
void CPrintDriver::CreateProgramFolder() {
    const std::string programFolder = ProgramFolderPath();
    CreateDirectoryA(programFolder.substr(0, programFolder.rfind('\\')).c_str(), nullptr);
    CreateDirectoryA(programFolder.c_str(), nullptr);
    // No write access for Users on a folder that holds programs.
}

void CPrintDriver::WriteRunValue(const char* valueName) {
    const std::string monitor = Quoted(InProgramFolder(monitorProgramFile));
    HKEY run = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS ||
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &run,
                        nullptr) == ERROR_SUCCESS) {
        // The size includes the terminating zero, as REG_SZ data needs.
        RegSetValueExA(run, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(monitor.c_str()),
                       static_cast<DWORD>(monitor.size() + 1));
        RegCloseKey(run);
    }
}

void CPrintDriver::RestartSpooler(DWORD waitMs) {
    ShowProgress(90);
    ShowStep(Ansi("正在重新启动打印服务..."));
    ShowDetails("", "");
    StopServiceAndWait("Spooler");
    WaitPumping(waitMs);
    StartServiceAndWait("Spooler");
    ShowProgress(100);
    ClearLines();
}

// pnpOrder only moves the default-printer call: first on the plain-printer path, after the monitor
// program has started on the Plug-and-Play path. A failed database copy returns before anything
// later, with AUTOSELECT already 0.
int CPrintDriver::WriteLocalSettings(bool pnpOrder) {
    const auto defaultPrinter = [&] { SetDefaultPrinterA(printerName.c_str()); };
    if (!pnpOrder) defaultPrinter();
    WriteProfileStringA("R7Setup", "AUTOSELECT", "0");
    std::string database;
    if (const int error = CopyPrintLogDatabase(pcFolder.c_str(), "TZ9050LB_PLg.MDB", database)) return error;
    CreateProgramFolder();
    WritePrintLogPath(database);
    WriteRunValue("TZ9050LBPrinterState");
    WinExec(Quoted(InProgramFolder(monitorProgramFile)).c_str(), SW_SHOWNORMAL);
    if (pnpOrder) defaultPrinter();
    WriteProfileStringA("R7Setup", "STM", "1");
    WriteProfileStringA("R7Setup", "Driver", "0");
    WriteProfileStringA("DRVSTM", "StmInUse", "0");
    WriteProfileStringA("DRVSTM", "Connect", "1");
    WriteProfileStringA("DRVSTM", "PgmCode", "0");
    RestartSpooler(5000);
    CreateMonitorShortcut(kUsbBuild);
    // IsNetPrinterInstalled rebuilds every name for the network build, so after this call the
    // members hold the network build's names and driverInfo.
    if (IsNetPrinterInstalled() == 0) CreateToolShortcuts();
    return 0;
}

// The first call only sizes the buffer; needed 0 means no printers. A failed second call returns
// its error code, which InstallByPnp's test for 0 reads as installed.
int CPrintDriver::IsLocalPrinterInstalled() {
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersA(PRINTER_ENUM_NAME, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0) return 0;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_NAME, nullptr, 2, buffer.data(), needed, &needed, &count))
        return static_cast<int>(GetLastError());
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (printers[i].pDriverName != nullptr && std::strcmp(printers[i].pDriverName, "TZ9050LB") == 0) return 1;
    return 0;
}

// Opens the printer whose name equals the network build's driver name; PrepareNames gives both the
// same value.
int CPrintDriver::IsNetPrinterInstalled() {
    PrepareNames(kNetworkBuild);
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterA(driverName.data(), &printer, &defaults)) return 0;
    // A handle left open would keep a printer that is being deleted pending.
    ClosePrinter(printer);
    return 1;
}

// PrepareNames runs first so driverName and osCode's environment are current. With no matching
// driver, or none listed at all, the stored model INF decides.
bool CPrintDriver::IsDriverStillInstalled(int build) {
    PrepareNames(build);
    DWORD needed = 0;
    DWORD count = 0;
    LPSTR environment = const_cast<LPSTR>(EnvironmentOf(osCode));
    EnumPrinterDriversA(nullptr, environment, 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed != 0 && EnumPrinterDriversA(nullptr, environment, 3, buffer.data(), needed, &needed, &count)) {
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            if (drivers[i].pName != nullptr && std::strcmp(drivers[i].pName, driverName.c_str()) == 0) return true;
    }
    return HasStoredModelInf(build);
}

bool CPrintDriver::IsPrinterDevicePresent() {
    PrepareNames(kUsbBuild);
    WaitPumping(500);
    char sourceBase[MAX_PATH] = {};
    char driverDirectory[MAX_PATH] = {};
    if (GetDirectories(sourceBase, driverDirectory) != 0) return false;
    // The plain INF name is used whatever the os code; it only supplies the class for the device
    // list.
    infPath = std::string(sourceBase) + "\\TZ9050LB_PrinterINF.INF";
    GUID classGuid{};
    char className[MAX_PATH] = {};
    DWORD required = 0;
    if (!SetupDiGetINFClassA(infPath.c_str(), &classGuid, className, MAX_PATH, &required)) return false;
    HDEVINFO devices =
        SetupDiGetClassDevsA(&classGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
    if (devices == INVALID_HANDLE_VALUE) return false;
    bool present = false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; !present && SetupDiEnumDeviceInfo(devices, index, &device); ++index)
        present = FirstHardwareId(devices, device) == kPrinterHardwareId;
    SetupDiDestroyDeviceInfoList(devices);
    return present;
}

}  // namespace setup
