// The shell's known folders and the user's Programs folder.
#include "platform/shell/known_folders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/com/runtime.h"
#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace {

constexpr char16_t kShellFolders[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The major number of "major.minor.build".
int MajorVersion(const std::string& version) { return std::atoi(version.c_str()); }

// The folder's Windows path; empty for an id this machine does not know.
std::u16string KnownFolder(REFKNOWNFOLDERID id) {
    // Ids are matched by GUID equality; any other id gives an empty path, which
    // SHGetKnownFolderPath turns into E_INVALIDARG.
    if (id == FOLDERID_Windows) return tz::machine::WindowsDirectory();
    if (id == FOLDERID_System) return tz::machine::SystemDirectory();
    if (id == FOLDERID_ProgramFilesX86) return tz::machine::ProgramFilesX86();
    // A 32-bit program on a 64-bit machine is given the 32-bit folder.
    if (id == FOLDERID_ProgramFiles)
        return tz::process::IsWow64() ? tz::machine::ProgramFilesX86() : std::u16string(u"C:\\Program Files");
    if (id == FOLDERID_Programs) return tz::shell::ProgramsFolder();
    return u"";
}

// Takes a host path, not a Windows one; an empty path answers false without calling stat.
bool IsFolder(const std::string& host) {
    struct stat st;
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder and its parents; true when it is a folder then.
bool MakeFolder(const std::u16string& folder) {
    // An empty host path means the Windows path has no place on the host, so nothing is made and
    // the answer is false.
    const std::string host = tz::machine::HostPath(folder);
    // MakeParentDirs makes the parents of the last component: "dir/" makes dir.
    return !host.empty() && tz::machine::MakeParentDirs(host + "/") && IsFolder(host);
}

}  // namespace

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE, PWSTR* ppszPath) {
    if (ppszPath == nullptr) return E_INVALIDARG;
    *ppszPath = nullptr;
    // The injected fault is taken before the id is looked up, so it wins even over an unknown id.
    if (const DWORD error = tz::fault::Take("SHGetKnownFolderPath")) return HRESULT_FROM_WIN32(error);
    const std::u16string folder = KnownFolder(rfid);
    if (folder.empty()) return E_INVALIDARG;
    // The create flag is tested first: with both flags the folder is still made, and a failure
    // answers ERROR_ACCESS_DENIED.
    if (dwFlags & KF_FLAG_CREATE) {
        if (!MakeFolder(folder)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    } else if (!(dwFlags & KF_FLAG_DONT_VERIFY) && !IsFolder(tz::machine::FileHostPath(folder))) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // The terminator is copied too: "C:\Windows" has 10 characters and takes 22 bytes.
    const size_t bytes = (folder.size() + 1) * sizeof(char16_t);
    auto* path = static_cast<PWSTR>(CoTaskMemAlloc(bytes));
    if (path == nullptr) return E_OUTOFMEMORY;
    std::memcpy(path, folder.c_str(), bytes);
    *ppszPath = path;
    return S_OK;
}

namespace tz::shell {

std::u16string ProgramsFolder() {
    const tz::machine::Profile profile = tz::machine::ReadProfile();
    const std::u16string user = tz::text::Utf8ToUtf16(profile.userName);
    // atoi reads up to the first dot: "5.1.2600" gives 5 and the older layout; an unreadable
    // version gives 0 and the older layout as well.
    if (MajorVersion(profile.osVersion) < 6)
        return u"C:\\Documents and Settings\\" + user + u"\\「开始」菜单\\程序";
    return u"C:\\Users\\" + user + u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
}

bool ProvisionUserFolders() {
    const std::u16string programs = ProgramsFolder();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LSTATUS status = ERROR_SUCCESS;
    // Only a missing value is written; any other query result leaves status at ERROR_SUCCESS and
    // the existing value untouched.
    if (RegQueryValueExW(key, u"Programs", nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND)
        status = RegSetValueExW(key, u"Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(programs.c_str()),
                                static_cast<DWORD>((programs.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    bool ok = status == ERROR_SUCCESS;
    // MakeFolder comes before "&& ok" so every folder is still attempted after an earlier failure.
    ok = MakeFolder(programs) && ok;
    ok = MakeFolder(u"C:\\Program Files") && ok;
    ok = MakeFolder(tz::machine::ProgramFilesX86()) && ok;
    return ok;
}

}  // namespace tz::shell
