// The installer objects of the setup wizard's installation engine.
//
// `CDriver` is the abstract installer: the page-4 lines and progress bar it
// writes to, the waits that keep the wizard's window alive, the service
// control of the print spooler, and eleven operations in slot order.
// `CPrintDriver` installs and removes one print driver (the USB build,
// "local" in the wizard's texts, or the network build); `CScanDriver`
// (scan_driver.h) the companion driver of the printer's interface 0.
//
// Every step answers 0, a Win32 error code, or one of the engine's own
// result codes below; page 4 shows them in decimal. Texts are narrow
// strings in code page 936. Everything runs on the wizard's one thread.
#pragma once

#include <string>

#include "platform/base/base.h"
#include "platform/base/windef.h"
#include "platform/services/services.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"

namespace setup {

// Result codes of the engine besides 0 and the Win32 error codes.
constexpr int kSystemNotAdmitted = 0xFFFF;  // 65535: the running Windows is not admitted
constexpr int kUsbPortNotFound = 0xEEEE;    // 61166: the printer's USB port was not found
constexpr int kPnpWithoutPrinter = 255;     // the Plug-and-Play path ended without a printer
constexpr int kLogFolderNotChosen = 0xE000; // 57344: the print-log folder dialog ended without OK
constexpr int kStepNotRun = -1;             // page 4's mark for a step that did not run

// Set by page 4 when both print drivers are installed in one run: the
// network installation then leaves the USB printer the default printer.
extern bool InstallBoth;

// Where the print-log folder comes from: the wizard's folder dialog and the
// folder it kept (the application's `printLogFolder`).
class LogFolderChooser {
public:
    virtual ~LogFolderChooser() = default;
    // Runs the folder dialog (network flag 0 or 1): 0 with the folder kept,
    // 57344 when the dialog ended otherwise than with OK. Cancelling it
    // ends the wizard.
    virtual int AskLogFolder(int network) = 0;
    // The folder kept last, at most 259 characters.
    virtual std::string PrintLogFolder() const = 0;
};

// The build argument of the steps.
constexpr int kUsbBuild = 0;
constexpr int kNetworkBuild = 1;

// Waits `milliseconds` on the machine's clock, dispatching the thread's
// messages meanwhile, so the wizard's window repaints and its timers and
// the user's input are handled as they come; between them it sleeps until
// the next message, the next timer or its end. The installer's and the
// pages' wait.
void PumpMessagesFor(DWORD milliseconds);

class CDriver {
public:
    CDriver();
    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    // Slots 0 to 10, in this order.
    virtual int InstallLocal() = 0;
    virtual int RemoveLocal() = 0;
    virtual int InstallByPnp() = 0;
    virtual int DeleteLocalPrinters() = 0;
    virtual int InstallNet() = 0;
    virtual int RemoveNet() = 0;
    virtual int AddNetPrinter() = 0;
    virtual int DeleteNetPrinters() = 0;
    virtual int CopyDriverFiles(int build) = 0;
    virtual int PrepareNames(int build) = 0;
    // Two buffers of MAX_PATH characters: the source base, and the driver
    // directory (print driver) or the Windows folder (companion).
    virtual int GetDirectories(char* sourceBase, char* second) = 0;

    virtual ~CDriver();

    // Page 4's controls; the installer writes to them and never owns them.
    void AttachStepLine(HWND line) { stepLine = line; }
    void AttachDetailLines(HWND line2, HWND line3) {
        detailLine1 = line2;
        detailLine2 = line3;
    }
    void AttachProgressBar(HWND bar) { progressBar = bar; }

    // Waits `milliseconds`, dispatching the thread's messages meanwhile, so
    // the wizard's window repaints and its timers run. Answers 1.
    int WaitPumping(DWORD milliseconds);

    // The service set to automatic start and started, waiting while it is
    // start-pending; nothing is reported.
    void StartServiceAndWait(const char* serviceName);
    // The service stopped (its active dependents first), waiting at most
    // about 30 s from the call; nothing is reported.
    void StopServiceAndWait(const char* serviceName);
    // Stops the service's active dependents within 30 s in all; false when
    // one could not be stopped in time.
    bool StopDependentServices(SC_HANDLE manager, SC_HANDLE service);

protected:
    // The page-4 lines; a line or bar that is not attached is left alone,
    // and the thread's last error is never changed by writing to them.
    void ShowStep(const char* text);
    void ShowDetails(const char* line2, const char* line3);
    void ClearLines();
    void ShowProgress(int position);

    HWND stepLine = nullptr;
    HWND detailLine1 = nullptr;
    HWND detailLine2 = nullptr;
    HWND progressBar = nullptr;
    std::string vendorId;
    std::string productId;
};

// The shared parts of the spooler's DRIVER_INFO_3 as the installer fills it:
// the strings it points to live in the installer object.
struct DriverInfoStrings {
    std::string name;
    std::string environment;
    std::string driverPath;
    std::string dataFile;
    std::string configFile;
    std::string helpFile;
    std::string dependentFiles;  // bare names, each ended by a zero byte, then one more
    std::string monitorName;
};

class CPrintDriver : public CDriver {
public:
    CPrintDriver();
    ~CPrintDriver() override;

    // Slots 0 to 10.
    int InstallLocal() override;
    int RemoveLocal() override;
    int InstallByPnp() override;
    int DeleteLocalPrinters() override;
    int InstallNet() override;
    int RemoveNet() override;
    int AddNetPrinter() override;
    int DeleteNetPrinters() override;
    int CopyDriverFiles(int build) override;
    int PrepareNames(int build) override;
    int GetDirectories(char* sourceBase, char* driverDirectory) override;
    // Slots 11 to 13.
    virtual int AddLocalPrinter();
    virtual int SetKeyAcl(HKEY key);
    virtual bool SetKeyAclRecursive(const char* path);

    // The wizard's print-log folder; none attached: an empty folder.
    void AttachLogFolder(LogFolderChooser* chooser) { logFolder = chooser; }

    // The running Windows's OS code (os_classify.h) into `osCode`.
    void ClassifyOs();
    // 0 when the system is admitted, 65535 when not, or the Win32 error of
    // the version query. `osCode` is not changed.
    int CheckOsVersion();

    // Copying and removal of the file set, and access grants. A copy
    // answers 0, or the error of a file of the package that could not be
    // copied (ERROR_DISK_FULL on a full disk); a file the package does not
    // hold is passed over.
    int CopyWithProgress(const char* sourceBase, const char* folder, const char* file, const char* target,
                         int position);
    // `keptInf` ("oem3.inf"), when given, is an INF of the driver store that
    // stays, whatever it names.
    int DeleteInstalledFiles(int build, const std::string& keptInf = "");
    void RemoveFile(const char* path);
    void GrantUsersModifyAccess(const char* path);

    // The Start-menu group's shortcuts.
    HRESULT CreateShellLink(const char* target, const char* linkFile, const char* description);
    void CreateToolShortcuts();
    void RemoveToolShortcuts();
    void CreateMonitorShortcut(int build);
    void RemoveMonitorShortcut(int build);

    // The whole installation and uninstallation of one build, and the
    // presence tests of the wizard's pages.
    int RunInstall(int build);
    int RunUninstall(int build);
    int FindUsbPort();
    int IsLocalPrinterInstalled();
    int IsNetPrinterInstalled();
    // Whether Windows still has the build's driver, printer or not: the
    // spooler's printer driver, or an INF of the model in the driver store,
    // from which Plug and Play makes the printer again. A removal that met
    // the driver in use leaves them so, without the printer.
    bool IsDriverStillInstalled(int build);
    bool IsPrinterDevicePresent();
    int CancelPrinterJobs(HANDLE printer);

    // The network printer's port: its name from the address bytes, and the
    // port added to or deleted from the Local Port monitor.
    int SetIpPortName(BYTE a, BYTE b, BYTE c, BYTE d);
    int AddIpPort();
    int DeleteIpPort();

    // What the steps read and the tests look at.
    BYTE OsCode() const { return osCode; }
    const std::string& PortName() const { return portName; }
    const std::string& OsFolder() const { return osFolder; }
    const std::string& PnpInstallerPath() const { return pnpInstallerPath; }
    const std::string& FingerprintManagerFile() const { return fingerprintManagerFile; }
    // The DRIVER_INFO_3 that AddPrinterDriver is given, pointing into this
    // object's strings.
    const DRIVER_INFO_3A& DriverInfo() const { return driverInfo; }

protected:
    std::string printerName;
    std::string driverName;
    std::string renderPluginFile;
    std::string uiPluginFile;
    std::string gpdFile;
    std::string driverIniFile;
    std::string resourceDllFile;
    std::string languageMonitorFile;
    std::string vendorLibraryFile;
    std::string monitorProgramFile;
    std::string unidrvFile;
    std::string unidrvUiFile;
    std::string unidrvHelpFile;
    std::string stdNamesFile;
    std::string driverDataFile;
    std::string settingsFile;
    std::string fingerprintManagerFile;
    std::string osFolder;
    std::string netFolder;
    std::string pcFolder;
    std::string companionFolder;
    BYTE osCode = 0;
    std::string portName;
    DriverInfoStrings driverStrings;
    DRIVER_INFO_3A driverInfo{};
    std::string pnpInstallerPath;
    std::string infPath;

    LogFolderChooser* logFolder = nullptr;

private:
    int InstallMonitorAndDriver(const char* monitorName);
    int AddPrinterWithRetries();
    int CopyPrintLogDatabase(const char* buildFolder, const char* databaseFile, std::string& target);
    void WritePrintLogPath(const std::string& database);
    void CreateProgramFolder();
    void WriteRunValue(const char* valueName);
    int WriteLocalSettings(bool pnpOrder);
    void RestartSpooler(DWORD waitMs);
    bool RemoveDriverAndMonitor(int build, int& error);
    void RemoveStaleTrayIcon(const char* tipText, const char* programName);
    // Whether the driver store holds an INF of the build's model, one that
    // DeleteInstalledFiles removes.
    bool HasStoredModelInf(int build);
    void DeleteDeviceKeys(int& error);
};

}  // namespace setup
