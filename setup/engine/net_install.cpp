// The network build's installation: the Local Port monitor's port named by
// the printer's address, the language monitor and driver of the network
// build, the printer on that port and its settings.
#include <cstdio>
#include <string>

#include "platform/process/win_exec.h"
#include "platform/profile/profile.h"
#include "platform/user/user.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"
#include "setup/engine/program_folder.h"

namespace setup {
namespace {

// The port name as the Local Port monitor takes it: UTF-16, one unit a
// character (the name holds digits and dots only), with its terminator.
std::u16string WidePortName(const std::string& port) { return std::u16string(port.begin(), port.end()); }

// The Local Port monitor's command on a port; 0 or the Win32 error of the
// monitor handle or, when `callCounts`, of the call. The monitor's own status
// is not looked at, so a port that exists already counts as added.
DWORD LocalPortCommand(const char16_t* command, const std::string& port, bool callCounts) {
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE monitor = nullptr;
    char name[] = ",XcvMonitor Local Port";
    if (!OpenPrinterA(name, &monitor, &defaults)) return GetLastError();
    const std::u16string wide = WidePortName(port);
    DWORD needed = 0;
    DWORD status = 0;
    DWORD error = ERROR_SUCCESS;
    if (!XcvDataW(monitor, command, reinterpret_cast<PBYTE>(const_cast<char16_t*>(wide.c_str())),
                  static_cast<DWORD>((wide.size() + 1) * 2), nullptr, 0, &needed, &status) &&
        callCounts)
        error = GetLastError();
    ClosePrinter(monitor);
    return error;
}

}  // namespace

int CPrintDriver::SetIpPortName(BYTE a, BYTE b, BYTE c, BYTE d) {
    char port[16];
    std::snprintf(port, sizeof port, "%d.%d.%d.%d", a, b, c, d);
    portName = port;
    return 0;
}

int CPrintDriver::AddIpPort() {
    ShowStep(Ansi("网络打印驱动安装中,正在添加网络端口..."));
    if (const DWORD error = LocalPortCommand(u"AddPort", portName, true)) return static_cast<int>(error);
    // Recorded at once, so that the roll-back of a failure in a later step
    // deletes the port this run added.
    WriteProfileStringA("DRVSTM_TZ9050LB_NET", "PrintPortInUse", portName.c_str());
    ShowStep(Ansi("网络打印驱动安装中,添加网络端口成功!"));
    return 0;
}

int CPrintDriver::DeleteIpPort() {
    if (const DWORD error = LocalPortCommand(u"DeletePort", portName, false)) return static_cast<int>(error);
    WriteProfileStringA("DRVSTM_TZ9050LB_NET", "PrintPortInUse", "");
    return 0;
}

int CPrintDriver::InstallNet() {
    PrepareNames(kNetworkBuild);
    ShowProgress(5);
    DeleteInstalledFiles(kNetworkBuild);
    if (const int error = CopyDriverFiles(kNetworkBuild)) return error;
    ShowStep(Ansi("正在安装网络打印驱动..."));
    ShowDetails("", "");
    WaitPumping(500);
    PrepareNames(kNetworkBuild);
    ShowProgress(80);
    WaitPumping(500);
    return InstallMonitorAndDriver("TZ9050LB_NET MONITOR Language Monitor");
}

int CPrintDriver::AddNetPrinter() {
    char sourceBase[MAX_PATH] = {};
    char driverDirectory[MAX_PATH] = {};
    // The closing check of RunInstall reports the error.
    if (GetDirectories(sourceBase, driverDirectory) != 0) return 0;
    ShowProgress(80);
    if (const int error = AddPrinterWithRetries()) return error;

    std::string database;
    if (const int error = CopyPrintLogDatabase(netFolder.c_str(), "TZ9050LB_NET_PLg.MDB", database)) return error;
    CreateProgramFolder();
    WritePrintLogPath(database);
    WriteRunValue("TZ9050LB_NETPrinterState");
    WinExec(Quoted(InProgramFolder(monitorProgramFile)).c_str(), SW_SHOWNORMAL);
    WriteProfileStringA("TZ9050LB_NETSetup", "STM", "1");
    WriteProfileStringA("TZ9050LB_NETSetup", "Driver", "0");
    WriteProfileStringA("DRVSTM_TZ9050LB_NET", "StmInUse", "0");
    WriteProfileStringA("DRVSTM_TZ9050LB_NET", "Connect", "1");
    WriteProfileStringA("DRVSTM_TZ9050LB_NET", "PgmCode", "0");
    WriteProfileStringA("DRVSTM_TZ9050LB_NET", "PrintPortInUse", portName.c_str());
    if (InstallBoth)
        InstallBoth = false;  // the USB printer, installed first, stays the default
    else
        SetDefaultPrinterA(printerName.c_str());
    RestartSpooler(5000);
    CreateMonitorShortcut(kNetworkBuild);
    if (IsLocalPrinterInstalled() == 0) CreateToolShortcuts();
    return 0;
}

}  // namespace setup
