// The file-system redirection of WOW64 and the folders of the processor.
#include "platform/process/wow64.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/upper_rooms.h"
#include "platform/process/image.h"
#include "platform/process/process_internal.h"
#include "platform/text/text.h"

namespace tz::process {
namespace {

// Off only between a disabling call and its revert.
thread_local bool t_redirectionOff = false;

// What *OldValue holds: the state before the disabling call.
PVOID const kWasOn = nullptr;
// Only this value and kWasOn are accepted by the revert call; any other pointer is refused with
// ERROR_INVALID_PARAMETER.
PVOID const kWasOff = reinterpret_cast<PVOID>(static_cast<uintptr_t>(1));

bool Same(const std::u16string& a, const char16_t* b) { return tz::text::SameAsciiNoCase(a, std::u16string(b)); }

// The folders below system32 that stay the native ones.
bool Exempt(const std::vector<std::u16string>& parts) {
    // parts[0] and parts[1] are Windows and System32, so the folder to test is parts[2]. A path of
    // two parts is system32 itself, and it is redirected.
    if (parts.size() < 3) return false;
    const std::u16string& below = parts[2];
    if (Same(below, u"catroot") || Same(below, u"catroot2") || Same(below, u"logfiles") || Same(below, u"spool"))
        return true;
    // drivers by itself is redirected; only drivers\etc and what lies below it stays native.
    return parts.size() >= 4 && Same(below, u"drivers") && Same(parts[3], u"etc");
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

template <typename Char>
UINT CopyFolder(const std::basic_string<Char>& folder, Char* buffer, UINT size) {
    // On a 32-bit machine nothing is copied, whatever the buffer.
    if (!Is64BitMachine()) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    const auto needed = static_cast<UINT>(folder.size() + 1);
    // A null or short buffer gets the size needed, terminator included, and the copy answers one
    // less. For the 19-character C:\Windows\SysWOW64, a buffer of 19 gets 20 and a buffer of 20
    // gets 19.
    if (buffer == nullptr || size < needed) return needed;
    std::memcpy(buffer, folder.c_str(), needed * sizeof(Char));
    return needed - 1;
}

// The folder counts as made only when a directory stands at the host path afterwards. A path that
// does not map to a host path fails.
bool MakeFolder(const std::u16string& windowsPath) {
    const std::string host = tz::machine::HostPath(windowsPath);
    struct stat st;
    // MakeParentDirs makes the parents of the last component: "dir/" makes dir.
    return !host.empty() && tz::machine::MakeParentDirs(host + "/") && ::stat(host.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

}  // namespace

std::u16string SystemWow64Directory() { return tz::machine::WindowsDirectory() + u"\\SysWOW64"; }

bool RedirectionOn() { return !t_redirectionOff; }

std::u16string RedirectedPath(const std::u16string& windowsPath) {
    // Only a 32-bit image whose thread has redirection on is redirected; every other caller gets
    // the path unchanged.
    if (t_redirectionOff || ImageBits() != 32) return windowsPath;
    std::u16string path = windowsPath;
    for (auto& c : path)
        if (c == u'/') c = u'\\';
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return windowsPath;  // UNC
    size_t pos = 0;
    if (path.size() >= 2 && path[1] == u':') {
        // Only drive C is redirected. A path without a drive letter is compared as it stands, so
        // both "\Windows\System32\x" and "Windows\System32\x" qualify.
        if (tz::text::FoldAscii(path[0]) != u'C') return windowsPath;
        pos = 2;
    }
    // The path as the machine maps it: "." and ".." taken away.
    std::vector<std::u16string> parts;
    // The `<=` lets the part after the last backslash be read. A trailing backslash gives an empty
    // part, which is skipped. For example, "c:/windows/./system32/drivers/x.sys" becomes Windows,
    // system32, drivers, x.sys.
    while (pos <= path.size()) {
        size_t end = path.find(u'\\', pos);
        if (end == std::u16string::npos) end = path.size();
        std::u16string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (parts.empty()) return windowsPath;  // leaves the drive: maps to nothing anyway
            parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    if (parts.size() < 2 || !Same(parts[0], u"Windows") || !Same(parts[1], u"System32") || Exempt(parts))
        return windowsPath;
    if (!Is64BitMachine()) return windowsPath;
    std::u16string redirected = SystemWow64Directory();
    // The result is rebuilt from the cleaned parts, so "." and ".." and doubled separators do not
    // reach it; the parts below system32 keep the caller's case.
    for (size_t i = 2; i < parts.size(); ++i) redirected += u"\\" + parts[i];
    return redirected;
}

bool ProvisionFolders() {
    // Each folder is tried even after an earlier one failed, because the call comes before `&& ok`
    // and so is never short-circuited.
    bool ok = MakeFolder(u"C:\\Program Files");
    if (Is64BitMachine()) {
        ok = MakeFolder(u"C:\\Program Files (x86)") && ok;
        ok = MakeFolder(SystemWow64Directory()) && ok;
    }
    const std::u16string drivers = tz::machine::DriverDirectory(tz::machine::DefaultEnvironment());
    // The "3" folder is made only when the environment names a driver folder; without one it is
    // skipped and does not count as a failure.
    if (!drivers.empty()) ok = MakeFolder(drivers + u"\\3") && ok;
    return ok;
}

namespace detail {
// Puts the calling thread's redirection back on.
void RestoreRedirection() { t_redirectionOff = false; }
}  // namespace detail

namespace {

// The file calls of the ground floor reach their paths through the
// redirection (tz::machine::FileHostPath).
[[maybe_unused]] const bool g_registered = tz::machine::upper::RegisterPathRedirection(RedirectedPath);

}  // namespace
}  // namespace tz::process

BOOL Wow64DisableWow64FsRedirection(PVOID* OldValue) {
    using namespace tz::process;
    // On a 32-bit machine neither call touches the thread's switch.
    if (!Is64BitMachine()) return Fail(ERROR_INVALID_FUNCTION);
    if (OldValue == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *OldValue = t_redirectionOff ? kWasOff : kWasOn;
    t_redirectionOff = true;
    return TRUE;
}

BOOL Wow64RevertWow64FsRedirection(PVOID OldValue) {
    using namespace tz::process;
    if (!Is64BitMachine()) return Fail(ERROR_INVALID_FUNCTION);
    // The switch becomes whatever the matching disabling call found, not simply on.
    if (OldValue != kWasOn && OldValue != kWasOff) return Fail(ERROR_INVALID_PARAMETER);
    t_redirectionOff = OldValue == kWasOff;
    return TRUE;
}

UINT GetSystemWow64DirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return tz::process::CopyFolder(tz::process::SystemWow64Directory(), lpBuffer, uSize);
}

UINT GetSystemWow64DirectoryA(LPSTR lpBuffer, UINT uSize) {
    // The narrow form counts code page 936 bytes, so its answers can differ from the wide form's
    // for a folder with non-ASCII characters.
    return tz::process::CopyFolder(tz::text::Utf16ToCp936(tz::process::SystemWow64Directory()), lpBuffer, uSize);
}
