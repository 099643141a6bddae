// The uninstallation of one print driver: its printers with their jobs, the
// driver and the language monitor, the running status monitor and its stale
// tray icon, the log-on Run value, the device's keys (USB build), the port
// and its settings (network build), the shortcuts and the installed files.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/process/processes.h"
#include "platform/process/toolhelp.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/user/toolbar.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/device_keys.h"
#include "setup/engine/driver.h"
#include "setup/engine/os_classify.h"

namespace setup {
namespace {

// RemoveDriverAndMonitor deletes the build's PrinterState value from this machine-wide key.
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The printer's factory network address, the port deleted when the
// installation's PrintPortInUse is missing.
constexpr char kFactoryAddress[] = "192.168.1.100";

// A port name that is an IPv4 address in dotted decimal.
bool IsIpv4PortName(const std::string& name) {
    int parts = 0;
    size_t i = 0;
    while (i <= name.size()) {
        size_t end = name.find('.', i);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(i, end - i);
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
        if (std::stoi(part) > 255) return false;
        ++parts;
        i = end + 1;
    }
    return parts == 4;
}

// Deletes every printer whose driver is `driver`, each after its jobs.
int DeletePrintersOf(CPrintDriver& installer, const char* driver) {
    // The first call only measures the size. needed stays 0 when no printer is listed, which means
    // there is nothing to delete and the result is 0.
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersA(PRINTER_ENUM_NAME, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0) return 0;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_NAME, nullptr, 2, buffer.data(), needed, &needed, &count))
        return static_cast<int>(GetLastError());
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        // A printer with no driver name is skipped, and the name must match exactly. The first
        // printer that cannot be opened, deleted or closed stops the walk with its Win32 error,
        // and the printers after it stay.
        if (printers[i].pDriverName == nullptr || std::strcmp(printers[i].pDriverName, driver) != 0) continue;
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        if (!OpenPrinterA(printers[i].pPrinterName, &printer, &defaults)) return static_cast<int>(GetLastError());
        installer.CancelPrinterJobs(printer);
        if (!DeletePrinter(printer)) {
            const DWORD error = GetLastError();
            ClosePrinter(printer);
            return static_cast<int>(error);
        }
        if (!ClosePrinter(printer)) return static_cast<int>(GetLastError());
    }
    return 0;
}

// A driver or monitor that is not there any more has nothing left to remove.
bool AlreadyGone(DWORD error) { return error == ERROR_UNKNOWN_PRINTER_DRIVER || error == ERROR_UNKNOWN_PRINT_MONITOR; }

}  // namespace

// Each step runs only when the one before it returned 0, and the spooler is restarted between
// deleting the printers and removing the driver. The USB build shows 66 after RemoveLocal; the
// network build shows it before RemoveNet, and DeleteNetPrinters has already shown it. Progress
// reaches 100 even when the driver removal or the file deletion fails.
int CPrintDriver::RunUninstall(int build) {
    const bool usb = build == kUsbBuild;
    PrepareNames(build);
    ShowStep(usb ? Ansi("正在卸载本地打印机设备...") : Ansi("正在卸载网络打印机设备..."));
    int result = usb ? DeleteLocalPrinters() : DeleteNetPrinters();
    if (result == 0) {
        ShowProgress(33);
        if (!usb) WaitPumping(500);
        ShowStep(Ansi("正在重新启动打印服务..."));
        StopServiceAndWait("Spooler");
        WaitPumping(3000);
        StartServiceAndWait("Spooler");
        if (!usb) ShowProgress(66);
        ShowStep(usb ? Ansi("正在删除本地打印驱动...") : Ansi("正在删除网络打印驱动..."));
        result = usb ? RemoveLocal() : RemoveNet();
        if (usb) ShowProgress(66);
        if (result == 0) {
            ShowStep(usb ? Ansi("正在删除本地打印相关文件...") : Ansi("正在删除网络打印相关文件..."));
            result = DeleteInstalledFiles(build);
        }
        ShowProgress(100);
    }
    // This network-only part runs only when every step above returned 0. A failed GetDirectories
    // returns GetLastError after the shown lines are cleared.
    if (!usb && result == 0) {
        char sourceBase[MAX_PATH] = {};
        char driverDirectory[MAX_PATH] = {};
        if (GetDirectories(sourceBase, driverDirectory) != 0) {
            const DWORD error = GetLastError();
            ClearLines();
            return static_cast<int>(error);
        }
        WritePrivateProfileStringA("Fax", "NetFax", "", (std::string(driverDirectory) + "\\OEMF.ini").c_str());
        char port[33] = {};
        GetProfileStringA("DRVSTM_TZ9050LB_NET", "PrintPortInUse", "\x01", port, sizeof port);
        portName = std::strcmp(port, "\x01") == 0 ? kFactoryAddress : port;
        // Only a port of the Local Port monitor named by an address is ours
        // to delete, whatever the setting holds.
        if (IsIpv4PortName(portName))
            result = DeleteIpPort();
        else
            WriteProfileStringA("DRVSTM_TZ9050LB_NET", "PrintPortInUse", "");
    }
    // ClearLines runs on every path out of RunUninstall.
    ClearLines();
    return result;
}

// strcmp is exact and case-sensitive, so the network build's TZ9050LB_NET printers are left alone
// here.
int CPrintDriver::DeleteLocalPrinters() { return DeletePrintersOf(*this, "TZ9050LB"); }

int CPrintDriver::DeleteNetPrinters() {
    ShowProgress(66);
    WaitPumping(500);
    return DeletePrintersOf(*this, "TZ9050LB_NET");
}

int CPrintDriver::CancelPrinterJobs(HANDLE printer) {
    DWORD needed = 0;
    DWORD count = 0;
    // With no buffer, the call can only succeed when the queue has no job. Any failure other than
    // ERROR_INSUFFICIENT_BUFFER is returned as it is. The range of 0 to 0xFFFFFFFF jobs covers the
    // whole queue.
    if (EnumJobsA(printer, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &count)) return 0;  // no job
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return static_cast<int>(GetLastError());
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, needed);
    if (memory == nullptr) return static_cast<int>(GetLastError());
    auto* jobs = static_cast<JOB_INFO_1A*>(memory);
    int result = 0;
    if (!EnumJobsA(printer, 0, 0xFFFFFFFF, 1, reinterpret_cast<LPBYTE>(jobs), needed, &needed, &count)) {
        result = static_cast<int>(GetLastError());
    } else {
        for (DWORD i = 0; i < count; ++i) {
            // The first job that cannot be cancelled stops the loop with its error. The memory is
            // freed on both paths.
            if (!SetJobA(printer, jobs[i].JobId, 0, nullptr, JOB_CONTROL_CANCEL)) {
                result = static_cast<int>(GetLastError());
                break;
            }
        }
    }
    GlobalFree(memory);
    return result;
}

bool CPrintDriver::RemoveDriverAndMonitor(int build, int& error) {
    const bool usb = build == kUsbBuild;
    const char* environment = EnvironmentOf(osCode);
    // The first failure is the result: a later step's success must not hide
    // that the driver or the monitor stayed.
    error = 0;
    // The Version-3 key is deleted after any failed DeletePrinterDriverA, even one reporting the
    // driver already gone. SetKeyAclRecursive runs on the key before the delete. An already-gone
    // driver still leaves error at 0.
    if (!DeletePrinterDriverA(nullptr, const_cast<LPSTR>(environment), driverName.data())) {
        const DWORD failed = GetLastError();
        if (!AlreadyGone(failed)) error = static_cast<int>(failed);
        // Both builds' drivers are in the machine's own environment.
        const std::string key = std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") +
                                (Is64BitCode(osCode) ? "Windows x64" : "Windows NT x86") + "\\Drivers\\Version-3\\" +
                                driverName;
        SetKeyAclRecursive(key.c_str());
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    }
    // The spooler is restarted between deleting the driver and deleting the monitor. A monitor
    // failure is kept only when no driver error came first.
    WaitPumping(3000);
    StopServiceAndWait("Spooler");
    WaitPumping(3000);
    StartServiceAndWait("Spooler");
    if (!DeleteMonitorA(nullptr, const_cast<LPSTR>(environment), driverStrings.monitorName.data())) {
        const DWORD failed = GetLastError();
        if (error == 0 && !AlreadyGone(failed)) error = static_cast<int>(failed);
    }

    // The running status monitor of this build; when it cannot be ended,
    // nothing more is removed.
    const char* program = usb ? "TZ9050LB_PSM.EXE" : "TZ9050LB_NET_PSM.EXE";
    // Only the first process whose name contains the program is ended. The test is a
    // case-sensitive substring match, and TZ9050LB_PSM.EXE is not a substring of
    // TZ9050LB_NET_PSM.EXE, so neither build ends the other's monitor. A failed end returns false
    // with its error before the tray icon or the Run value is touched.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            if (std::strstr(entry.szExeFile, program) == nullptr) continue;
            HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, entry.th32ProcessID);
            const BOOL ended = TerminateProcess(process, 0);
            const DWORD failed = GetLastError();
            if (process != nullptr) CloseHandle(process);
            if (!ended) {
                CloseHandle(snapshot);
                error = static_cast<int>(failed);
                return false;
            }
            break;
        }
        CloseHandle(snapshot);
    }
    // This runs whether or not a status monitor process was found.
    RemoveStaleTrayIcon(usb ? Ansi("TZ9050LB状态监视") : Ansi("TZ9050LB_NET状态监视"), program);

    HKEY run = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        RegDeleteValueA(run, usb ? "TZ9050LBPrinterState" : "TZ9050LB_NETPrinterState");
        RegCloseKey(run);
    }
    return true;
}

int CPrintDriver::RemoveLocal() {
    int error = 0;
    if (!RemoveDriverAndMonitor(kUsbBuild, error)) return error;
    const KeyAclSetter setAcl = [this](const char* path) { return SetKeyAclRecursive(path); };
    int keysError = 0;
    // Failures while deleting the device's enum key with its driver keys, and its
    // VID_5B7E&PID_1201 subkeys under the DeviceClasses key, land in keysError or are not
    // reported, so they never change the result. SetKeyAclRecursive is applied through setAcl.
    DeleteEnumKeyWithDriverKeys("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_5B7E&PID_1201", setAcl, keysError);
    DeleteMatchingSubkeys("SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
                          "VID_5B7E&PID_1201", setAcl);
    RemoveMonitorShortcut(kUsbBuild);
    // Both builds share the tool links, so these links go only when no network printer is
    // installed; RemoveNet does the same for the local printer.
    if (IsNetPrinterInstalled() == 0) RemoveToolShortcuts();
    return error;
}

int CPrintDriver::RemoveNet() {
    int error = 0;
    if (!RemoveDriverAndMonitor(kNetworkBuild, error)) return error;
    RemoveMonitorShortcut(kNetworkBuild);
    if (IsLocalPrinterInstalled() == 0) RemoveToolShortcuts();
    return error;
}

void CPrintDriver::RemoveStaleTrayIcon(const char* tipText, const char* programName) {
    // The lookup walks Shell_TrayWnd, then TrayNotifyWnd and SysPager, down to the ToolbarWindow32
    // of the notification area. A missing window, or a toolbar process that cannot be opened, ends
    // the call with nothing done.
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    HWND notify = tray != nullptr ? FindWindowExA(tray, nullptr, "TrayNotifyWnd", nullptr) : nullptr;
    HWND pager = notify != nullptr ? FindWindowExA(notify, nullptr, "SysPager", nullptr) : nullptr;
    HWND toolbar = pager != nullptr ? FindWindowExA(pager, nullptr, "ToolbarWindow32", nullptr) : nullptr;
    if (toolbar == nullptr) return;
    DWORD processId = 0;
    GetWindowThreadProcessId(toolbar, &processId);
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
    if (process == nullptr) return;
    SendMessageW(toolbar, WM_PAINT, 0, 0);
    InvalidateRect(toolbar, nullptr, FALSE);
    const int count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    // TB_GETBUTTON writes into the toolbar owner's address space. A 1024-byte block is therefore
    // committed there, read back with ReadProcessMemory, and freed after the loop.
    LPVOID remote = VirtualAllocEx(process, nullptr, 1024, MEM_COMMIT, PAGE_READWRITE);
    if (remote != nullptr) {
        const std::u16string tip = tz::text::Cp936ToUtf16(tipText);
        const std::u16string program = tz::text::Cp936ToUtf16(programName);
        // From the last button down, so that a deleted button never makes
        // the walk skip the one behind it.
        for (int i = count - 1; i >= 0; --i) {
            SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote));
            BYTE button[20] = {};
            SIZE_T read = 0;
            ReadProcessMemory(process, remote, button, sizeof button, &read);
            // The 32-bit value at byte 16 of the button is taken as the address of its text; -1
            // means there is no text to read.
            int32_t textAddress = 0;
            std::memcpy(&textAddress, button + 16, sizeof textAddress);
            char16_t text[256] = {};
            if (textAddress != -1)
                ReadProcessMemory(process,
                                  reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(static_cast<uint32_t>(textAddress))),
                                  text, 255, &read);
            text[255] = 0;
            std::u16string second;
            // On osCode 8, 11 and 13, a second candidate joins all the non-zero units of the text
            // that was read. The button then also matches when that candidate contains the program
            // name. On any other osCode, only an exact tip match counts.
            if (osCode == 8 || osCode == 11 || osCode == 13)
                for (char16_t unit : text)
                    if (unit != 0) second += unit;
            if (std::u16string(text) == tip || (!second.empty() && second.find(program) != std::u16string::npos))
                SendMessageW(toolbar, TB_DELETEBUTTON, static_cast<WPARAM>(i), 0);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
}

}  // namespace setup
