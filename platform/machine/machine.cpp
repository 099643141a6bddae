// The machine profile and the Windows folders of the machine.
//
// The profile is kept where a person finds it, as an INI file inside the
// machine (C:\Windows\system32\config\machine.ini, section [Machine]), and is
// read and written through the profile functions like any other INI file
// (registered by platform/profile, upper_rooms.h).
#include <sys/stat.h>

#include <algorithm>

#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/upper_rooms.h"
#include "platform/text/text.h"

extern char** environ;

namespace tz::machine {
namespace {

constexpr char16_t kSection[] = u"Machine";

bool Exists(const std::string& host) {
    struct stat st;
    return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

// The value of a key, "" when the file or the key is missing.
std::u16string ReadValueOf(const std::u16string& file, const char16_t* section, const char16_t* key) {
    std::vector<WCHAR> buf(64);
    for (;;) {
        const DWORD n =
            upper::GetIniString(section, key, u"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
        if (n + 1 < buf.size()) return std::u16string(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

std::u16string ReadValue(const std::u16string& file, const char16_t* key) { return ReadValueOf(file, kSection, key); }

// The value as written, quoted when the reader would otherwise drop blanks or
// quotes at its ends.
std::u16string Quoted(const std::u16string& value) {
    if (value.empty()) return value;
    const auto edge = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'"'; };
    if (edge(value.front()) || edge(value.back())) return u"\"" + value + u"\"";
    return value;
}

bool IsX86(const std::string& architecture) {
    return architecture.size() == 3 && (architecture[0] == 'x' || architecture[0] == 'X') &&
           architecture.substr(1) == "86";
}

bool IsIa64(const std::string& architecture) { return tz::text::SameAsciiNoCase(architecture, std::string("ia64")); }

// Only the architecture key: the folder queries ask for it on every call.
std::string ArchitectureKey() { return tz::text::Utf16ToUtf8(ReadValue(ProfileFile(), u"Architecture")); }
bool IsX86Machine() { return IsX86(ArchitectureKey()); }

constexpr char16_t kDrivesSection[] = u"Drives";

}  // namespace

// The profile's strings are UTF-8 on the host side.
Profile ReadProfile() {
    Profile profile;
    const std::u16string file = ProfileFile();
    const auto take = [&](const char16_t* key, std::string& field) {
        const std::u16string value = ReadValue(file, key);
        if (!value.empty()) field = tz::text::Utf16ToUtf8(value);
    };
    take(u"OSVersion", profile.osVersion);
    take(u"Architecture", profile.architecture);
    take(u"ComputerName", profile.computerName);
    take(u"UserName", profile.userName);
    // Callers compare against "x86", "x64" and "ia64"; anything else is the default x64.
    profile.architecture = IsX86(profile.architecture) ? "x86" : IsIa64(profile.architecture) ? "ia64" : "x64";
    return profile;
}

bool WriteProfile(const Profile& profile) {
    const std::u16string file = ProfileFile();
    const std::u16string values[][2] = {
        {u"OSVersion", tz::text::Utf8ToUtf16(profile.osVersion)},
        {u"Architecture", tz::text::Utf8ToUtf16(profile.architecture)},
        {u"ComputerName", tz::text::Utf8ToUtf16(profile.computerName)},
        {u"UserName", tz::text::Utf8ToUtf16(profile.userName)},
    };
    // A new file is written in code page 936 unless a value needs Unicode;
    // the profile functions keep a file that starts with a byte-order mark in
    // UTF-16.
    const std::string host = HostPath(file);
    if (host.empty()) return false;
    if (!Exists(host)) {
        bool narrowIsEnough = true;
        for (const auto& kv : values)
            if (tz::text::Cp936ToUtf16(tz::text::Utf16ToCp936(kv[1])) != kv[1]) narrowIsEnough = false;
        if (!narrowIsEnough && !WriteFileAtomic(host, std::string("\xFF\xFE", 2))) return false;
    }
    for (const auto& kv : values) {
        for (char16_t c : kv[1])
            if (c == u'\r' || c == u'\n') return false;  // one line per key
        if (!upper::WriteIniString(kSection, kv[0].c_str(), Quoted(kv[1]).c_str(), file.c_str()))
            return false;
    }
    return true;
}

std::u16string ProfileFile() { return SystemDirectory() + u"\\config\\machine.ini"; }

std::u16string WindowsDirectory() { return u"C:\\Windows"; }

std::u16string SystemDirectory() { return u"C:\\Windows\\system32"; }

std::u16string ProgramFilesX86() { return IsX86Machine() ? u"C:\\Program Files" : u"C:\\Program Files (x86)"; }

std::u16string ProgramFolder() { return ProgramFilesX86() + u"\\KESTRO\\TZ9050LB"; }

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> all = settings;
    all.push_back("TZ9050LB_MACHINE=" + Root());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // What this process's creator told it about itself is not the child's.
        if (entry.rfind("TZ9050LB_PROCESS_", 0) == 0) continue;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(all.begin(), all.end(), [&](const std::string& s) { return s.rfind(name, 0) == 0; }))
            env.push_back(entry);
    }
    env.insert(env.end(), all.begin(), all.end());
    return env;
}

std::u16string DefaultEnvironment() {
    const std::string architecture = ArchitectureKey();
    return IsX86(architecture) ? u"Windows NT x86" : IsIa64(architecture) ? u"Windows IA64" : u"Windows x64";
}

std::u16string DriverDirectory(const std::u16string& environment) {
    const std::u16string base = SystemDirectory() + u"\\spool\\drivers\\";
    if (tz::text::SameAsciiNoCase(environment, u"Windows x64")) return base + u"x64";
    if (tz::text::SameAsciiNoCase(environment, u"Windows NT x86")) return base + u"W32X86";
    if (tz::text::SameAsciiNoCase(environment, u"Windows IA64")) return base + u"IA64";
    return u"";
}

bool MountDrive(char16_t letter, const std::string& hostFolder) {
    const char16_t drive = tz::text::FoldAscii(letter);
    if (drive < u'A' || drive > u'Z' || drive == u'C') return false;
    const std::u16string key(1, drive);
    if (hostFolder.empty())
        return upper::WriteIniString(kDrivesSection, key.c_str(), nullptr, ProfileFile().c_str()) != FALSE;
    struct stat st;
    if (hostFolder[0] != '/' || ::stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::string folder = hostFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!MakeParentDirs(HostPath(ProfileFile()))) return false;
    const std::u16string value = tz::text::Utf8ToUtf16(folder);
    if (!upper::WriteIniString(kDrivesSection, key.c_str(), Quoted(value).c_str(), ProfileFile().c_str()))
        return false;
    // A code page 936 file cannot keep every folder's name: such a mount is
    // not made.
    if (ReadValueOf(ProfileFile(), kDrivesSection, key.c_str()) == value) return true;
    upper::WriteIniString(kDrivesSection, key.c_str(), nullptr, ProfileFile().c_str());
    return false;
}

std::vector<MountedDrive> MountedDrives() {
    // Asked on the way of file calls, which keep their own last error.
    const DWORD lastError = GetLastError();
    std::vector<MountedDrive> drives;
    const std::u16string file = ProfileFile();
    std::vector<WCHAR> keys(256);
    for (;;) {
        const DWORD n = upper::GetIniString(kDrivesSection, nullptr, u"", keys.data(),
                                            static_cast<DWORD>(keys.size()), file.c_str());
        if (n + 2 < keys.size()) break;
        keys.resize(keys.size() * 2);
    }
    for (const WCHAR* key = keys.data(); *key != 0; key += tz::text::WideLength(key) + 1) {
        const std::u16string name = key;
        if (name.size() != 1) continue;
        const char16_t letter = tz::text::FoldAscii(name[0]);
        if (letter < u'A' || letter > u'Z' || letter == u'C') continue;
        const std::string folder = tz::text::Utf16ToUtf8(ReadValueOf(file, kDrivesSection, key));
        if (!folder.empty() && folder[0] == '/') drives.push_back(MountedDrive{letter, folder});
    }
    SetLastError(lastError);
    return drives;
}

}  // namespace tz::machine
