// The vendor setup library TZ9050LB_VND (network build TZ9050LB_NET_VND):
// SetupUsbPnp completes an installation of the printer that Windows made by
// itself through Plug and Play: the print-log folder and database, the
// database's path for the print log recorder, the status monitor's log-on
// start and its start now, the default printer and the monitor's flags.
// When the setup wizard drives the installation itself, it says so in
// WIN.INI and SetupUsbPnp stands back.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/afx/afxwin.h"
#include "platform/com/runtime.h"
#include "platform/machine/files.h"
#include "platform/process/win_exec.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/shell/known_folders.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "setup/common/ansi_text.h"
#include "setup/common/get_path.h"
#include "setup/engine/access_grants.h"

namespace {

#if defined(TZ9050LB_NET)
constexpr char kSetupSection[] = "TZ9050LB_NETSetup";
constexpr char kDatabaseFile[] = "TZ9050LB_NET_PLg.MDB";
constexpr char kSettingsFile[] = "TZ9050LB_NET_SMD.DAT";
constexpr char kMonitorProgram[] = "TZ9050LB_NET_PSM.EXE";
constexpr char kRunValue[] = "TZ9050LB_NETPrinterState";
constexpr char kMonitorSection[] = "DRVSTM_TZ9050LB_NET";
constexpr char kDriverName[] = "TZ9050LB_NET";
#else
constexpr char kSetupSection[] = "R7Setup";
constexpr char kDatabaseFile[] = "TZ9050LB_PLg.MDB";
constexpr char kSettingsFile[] = "TZ9050LB_SMD.DAT";
constexpr char kMonitorProgram[] = "TZ9050LB_PSM.EXE";
constexpr char kRunValue[] = "TZ9050LBPrinterState";
constexpr char kMonitorSection[] = "DRVSTM";
constexpr char kDriverName[] = "TZ9050LB";
#endif
// The queue name that the USB build's Plug-and-Play installation gives.
const char* const kPnpQueueName = setup::Ansi("KESTRO红黑激光打印机");

HINSTANCE LibraryModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryModule), &info) == 0) return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

// The library's application object: its initialisation is the framework's.
class CR7SETVNDApp : public CWinApp {
public:
    CR7SETVNDApp() : CWinApp(nullptr, LibraryModule()) {}
};

CR7SETVNDApp theApp;

// The dialog's template under the library's own module, once.
HINSTANCE RegisteredModule() {
    static const HINSTANCE module = [] {
        HINSTANCE m = LibraryModule();
        RegisterDialogTemplate(m, setup::GetPathTemplate(setup::kVendorGetPath));
        return m;
    }();
    return module;
}

std::string ProgramFilesX86() {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, 0, nullptr, &folder)))
        path = tz::text::Utf16ToCp936(folder);
    CoTaskMemFree(folder);
    return path;
}

// The queue this installation added for this build: the Plug-and-Play
// queue name when a printer of the build's driver has it, else the printer
// of that driver added last (the spooler lists printers in the order they
// were added; Plug and Play has just added this one).
std::string InstalledQueue() {
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersA(PRINTER_ENUM_NAME, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0) return "";
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_NAME, nullptr, 2, buffer.data(), needed, &needed, &count)) return "";
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    std::string found;
    for (DWORD i = 0; i < count; ++i) {
        if (printers[i].pDriverName == nullptr || std::strcmp(printers[i].pDriverName, kDriverName) != 0) continue;
        if (std::strcmp(printers[i].pPrinterName, kPnpQueueName) == 0) return kPnpQueueName;
        found = printers[i].pPrinterName;
    }
    return found;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SetupUsbPnp() {
    char autoSelect[260] = {};
    GetProfileStringA(kSetupSection, "AUTOSELECT", "0", autoSelect, sizeof autoSelect);
    if (std::strcmp(autoSelect, "1") == 0) return;

    const std::string programFiles = ProgramFilesX86();
    const std::string programFolder = programFiles + "\\KESTRO\\TZ9050LB";
    const std::string templatePath = programFiles + "\\KESTRO\\TZ9050LB\\" + kDatabaseFile;

    setup::CGetPath dialog(RegisteredModule(), setup::kVendorGetPath);
    std::string database;
    if (dialog.DoModal() == IDOK) {
        const std::string folder = dialog.folderPath;
        database = folder.size() == 3 ? folder + kDatabaseFile : folder + "\\" + kDatabaseFile;
        // An existing database in that folder stays as it is. A folder that
        // cannot take the database (the user may not write it, a full disk)
        // leaves the print log in the program folder, as a cancelled dialog
        // does, so that no job's row is lost to a database that is not there.
        if (!CopyFileA(templatePath.c_str(), database.c_str(), TRUE) && GetLastError() != ERROR_FILE_EXISTS)
            database = templatePath;
    } else {
        database = templatePath;
    }
    SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    setup::GrantUsersModifyAccessOn(database.c_str());

    const std::string settings = programFolder + "\\" + kSettingsFile;
    setup::GrantUsersModifyAccessOn(settings.c_str());
    WritePrivateProfileStringA("FAX", "PrintLog", database.c_str(), settings.c_str());

    const std::string monitor = "\"" + programFolder + "\\" + kMonitorProgram + "\"";
    HKEY run = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_SET_VALUE,
                      &run) == ERROR_SUCCESS) {
        RegSetValueExA(run, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(monitor.c_str()),
                       static_cast<DWORD>(monitor.size() + 1));
        RegCloseKey(run);
    }
    WinExec(monitor.c_str(), SW_SHOWNORMAL);
    // The queue this installation added for the build, whatever its name.
    const std::string queue = InstalledQueue();
    SetDefaultPrinterA(queue.empty() ? kPnpQueueName : queue.c_str());
    WriteProfileStringA(kMonitorSection, "StmInUse", "0");
    WriteProfileStringA(kMonitorSection, "Connect", "1");
    WriteProfileStringA(kMonitorSection, "PgmCode", "0");
}

extern "C" __attribute__((visibility("default"))) BOOL DllEntryPoint() { return TRUE; }
