// A fresh machine root (provision.h): what the machine's own folders and
// files need, then what each room keeps of a fresh machine.
#include "platform/provision/provision.h"

#include <sys/stat.h>

#include <string>

#include "platform/process/wow64.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/shell/known_folders.h"
#include "platform/spooler/spooler.h"

namespace tz::provision {

namespace machine = tz::machine;

namespace {

// The spooler keeps its forms here (see spooler.cpp).
std::u16string FormsFile() { return machine::SystemDirectory() + u"\\spool\\forms.ini"; }

bool Exists(const std::string& host) {
    struct stat st;
    return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

bool MakeDirs(const std::u16string& windowsPath) {
    const std::string host = machine::HostPath(windowsPath);
    if (host.empty()) return false;
    // MakeParentDirs makes the parents of the last component: "dir/" makes dir.
    if (!machine::MakeParentDirs(host + "/")) return false;
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The system's web browser in App Paths, as Windows registers it: its folder
// followed by ";".
bool RegisterBrowser() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    LSTATUS status = ERROR_SUCCESS;
    if (disposition == REG_CREATED_NEW_KEY) {
        static const char16_t kPath[] = u"C:\\Program Files\\Internet Explorer;";
        status = RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(kPath), sizeof kPath);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The key of the programs that start at every log-on, which every Windows
// has (empty until a program registers itself there).
bool MakeRunKey() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

bool ProvisionMachine(const machine::Profile& profile) {
    if (machine::Root().empty()) return false;
    bool ok = true;
    if (!Exists(machine::HostPath(machine::ProfileFile()))) ok = machine::WriteProfile(profile) && ok;

    const std::u16string folders[] = {
        machine::WindowsDirectory(),
        machine::WindowsDirectory() + u"\\Temp",
        machine::SystemDirectory(),
        machine::DriverDirectory(u"Windows x64") + u"\\3",
        machine::DriverDirectory(u"Windows NT x86") + u"\\3",
        machine::ProgramFolder(),
    };
    for (const auto& folder : folders) ok = MakeDirs(folder) && ok;

    const std::string winIni = machine::HostPath(machine::WindowsDirectory() + u"\\win.ini");
    if (!Exists(winIni)) ok = machine::WriteFileAtomic(winIni, "") && ok;

    ok = tz::process::ProvisionFolders() && ok;
    if (!Exists(machine::HostPath(FormsFile()))) ok = tz::spooler::SetForms(tz::spooler::BuiltinForms()) && ok;
    ok = RegisterBrowser() && ok;
    ok = MakeRunKey() && ok;
    ok = tz::shell::ProvisionUserFolders() && ok;
    ok = tz::services::ProvisionServices() && ok;
    return ok;
}

}  // namespace tz::provision
