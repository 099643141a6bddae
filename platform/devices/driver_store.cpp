/*
 * Keeps INFs in the Windows inf folder as oem<n>.inf, each with a PNF beside it. Stored INFs are
 * known only by the number in their file name, and a new INF is compared byte for byte with each
 * of them, so storing the same content twice reuses the first name. StoreInf holds a file lock on
 * the folder while it looks for a match, picks the lowest free number and writes the INF and then
 * its PNF. The other functions read the folder without taking that lock. StoredInfOrigin reads
 * back the original path that a PNF recorded.
 */
#include "platform/devices/driver_store.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/ini_file.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace tz::devices {
namespace {

std::u16string StoreFolder() { return tz::machine::WindowsDirectory() + u"\\inf"; }

std::u16string StoredPath(const std::u16string& name) { return StoreFolder() + u"\\" + name; }

// "oem<n>.inf" (any case) and its n.
bool IsStoredInfName(const std::string& name, unsigned& n) {
    // A name shorter than eight characters cannot hold "oem", a digit and ".inf". One to five
    // digits are accepted, so n stays below 100000. Leading zeros are read through: "OEM007.INF"
    // gives 7.
    if (name.size() < 8 || !tz::text::SameAsciiNoCase(name.substr(0, 3), std::string("oem")) ||
        !tz::text::SameAsciiNoCase(name.substr(name.size() - 4), std::string(".inf")))
        return false;
    const std::string digits = name.substr(3, name.size() - 7);
    if (digits.empty() || digits.size() > 5) return false;
    n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

std::u16string NameOf(unsigned n) { return u"oem" + tz::text::Cp936ToUtf16(std::to_string(n)) + u".inf"; }

// The stored INFs by number.
std::vector<unsigned> StoredNumbers() {
    std::vector<unsigned> numbers;
    const std::string host = tz::machine::HostPath(StoreFolder());
    DIR* dir = host.empty() ? nullptr : ::opendir(host.c_str());
    if (dir == nullptr) return numbers;
    while (const dirent* e = ::readdir(dir)) {
        unsigned n = 0;
        if (IsStoredInfName(e->d_name, n)) numbers.push_back(n);
    }
    ::closedir(dir);
    return numbers;
}

std::u16string FileName(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string FindStoredInf(const std::string& bytes) {
    for (unsigned n : StoredNumbers()) {
        std::string stored;
        // A stored file that cannot be read is passed over. The first equal file in directory
        // order is the one returned.
        if (tz::machine::ReadWholeFile(tz::machine::HostPath(StoredPath(NameOf(n))), stored, bytes.size() + 1) &&
            stored == bytes)
            return NameOf(n);
    }
    return u"";
}

DWORD StoreInf(const std::u16string& infPath, const std::string& bytes, const std::u16string& className,
               std::u16string& storedName) {
    const tz::profile::FileLock lock(StoreFolder());
    storedName = FindStoredInf(bytes);
    if (storedName.empty()) {
        const std::vector<unsigned> numbers = StoredNumbers();
        unsigned n = 0;
        while (std::find(numbers.begin(), numbers.end(), n) != numbers.end()) ++n;
        storedName = NameOf(n);
        const std::string host = tz::machine::HostPath(StoredPath(storedName));
        // A failed write gives ERROR_DISK_FULL only when errno is ENOSPC, and ERROR_ACCESS_DENIED
        // in every other case.
        if (host.empty() || !tz::machine::MakeParentDirs(host) || !tz::machine::WriteFileAtomic(host, bytes))
            return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    }
    // The PNF is rewritten even when the INF was already stored, so OriginalInfPath holds the path
    // it was last stored from.
    const std::u16string pnf = StoredPath(storedName.substr(0, storedName.size() - 4) + u".pnf");
    std::vector<tz::profile::IniSection> sections{{u"PNF",
                                                   {{u"Format", u"TZ PNF 1"},
                                                    {u"OriginalInfName", FileName(infPath)},
                                                    {u"OriginalInfPath", infPath},
                                                    {u"InfSize", tz::text::Cp936ToUtf16(std::to_string(bytes.size()))},
                                                    {u"Class", className}}}};
    return tz::profile::WriteIniFile(pnf, sections) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool StoredInfOrigin(const std::u16string& storedName, std::u16string& originalPath) {
    // storedName is taken to end in a four-character extension, so "oem3.inf" gives "oem3.pnf".
    const std::u16string pnf = StoredPath(storedName.substr(0, storedName.size() - 4) + u".pnf");
    std::vector<tz::profile::IniSection> sections;
    if (tz::profile::ReadIniFile(pnf, sections) != tz::profile::IniRead::kRead) return false;
    for (const auto& s : sections)
        if (tz::text::SameAsciiNoCase(s.name, std::u16string(u"PNF"))) {
            originalPath = s.Value(u"OriginalInfPath");
            // An empty OriginalInfPath counts as no origin.
            return !originalPath.empty();
        }
    return false;
}

std::vector<std::u16string> StoredInfs() {
    std::vector<unsigned> numbers = StoredNumbers();
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::u16string> names;
    for (unsigned n : numbers) names.push_back(NameOf(n));
    return names;
}

std::u16string StoredInfPath(const std::u16string& storedName) { return StoredPath(storedName); }

bool IsStoredInfPath(const std::u16string& path, std::u16string& storedName) {
    const size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string::npos) return false;
    unsigned n = 0;
    // The folder must equal the store folder, ignoring ASCII case, and the name is rebuilt from
    // its number: "...\inf\OEM05.inf" gives "oem5.inf".
    if (!tz::text::SameAsciiNoCase(path.substr(0, slash), StoreFolder()) ||
        !IsStoredInfName(tz::text::Utf16ToCp936(path.substr(slash + 1)), n))
        return false;
    storedName = NameOf(n);
    return true;
}

}  // namespace tz::devices
