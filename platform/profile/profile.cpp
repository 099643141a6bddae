// The INI profile functions. One parser and writer works on UTF-16 lines; the
// narrow functions convert their arguments and answers through code page 936.
#include "platform/profile/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/machine/upper_rooms.h"
#include "platform/profile/ini_file.h"
#include "platform/text/text.h"

namespace {

using Text = std::u16string;
using MaybeText = std::optional<Text>;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

Text Trim(const Text& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

using tz::text::SameAsciiNoCase;

// One line of the file: its text as read (written back unchanged unless the
// line itself changes) and what it is.
struct Line {
    enum Kind { kOther, kSection, kKey };
    Text text;
    Kind kind = kOther;
    Text name;   // section or key name, trimmed
    Text value;  // key value, trimmed, one pair of quotes removed
};

Line ParseLine(Text text) {
    Line line;
    line.text = std::move(text);
    const Text t = Trim(line.text);
    if (t.empty() || t[0] == u';') return line;  // blank or comment
    if (t[0] == u'[') {
        const size_t close = t.find(u']');
        line.kind = Line::kSection;
        line.name = Trim(t.substr(1, close == Text::npos ? Text::npos : close - 1));
        return line;
    }
    const size_t eq = t.find(u'=');
    if (eq == Text::npos) return line;
    line.kind = Line::kKey;
    line.name = Trim(t.substr(0, eq));
    Text value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    line.value = std::move(value);
    return line;
}

Line KeyLine(const Text& name, const Text& value) { return ParseLine(name + u"=" + value); }

struct IniFile {
    bool utf16 = false;  // UTF-16 LE with a byte-order mark, else code page 936
    std::vector<Line> lines;

    // Index of the first section of that name, or lines.size().
    size_t FindSection(const Text& name) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::kSection && SameAsciiNoCase(lines[i].name, name)) return i;
        return lines.size();
    }
    // End of the section whose header is at `header`: the next header or the end.
    size_t SectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
        return i;
    }
    size_t FindKey(size_t header, const Text& key) const {
        const size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i)
            if (lines[i].kind == Line::kKey && SameAsciiNoCase(lines[i].name, key)) return i;
        return end;
    }
};

void Decode(const std::string& bytes, IniFile& file) {
    Text text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        file.utf16 = true;
        text.reserve((bytes.size() - 2) / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    } else {
        text = tz::text::Cp936ToUtf16(bytes);
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u'\n', pos);
        if (end == Text::npos) end = text.size();
        Text line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        file.lines.push_back(ParseLine(std::move(line)));
        pos = end + 1;
    }
}

std::string Encode(const IniFile& file) {
    Text text;
    for (const Line& line : file.lines) text += line.text + u"\r\n";
    if (!file.utf16) return tz::text::Utf16ToCp936(text);
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The host file of a profile name: a bare name lives in the Windows folder, a
// null name is WIN.INI. "" when the name cannot be mapped.
std::string HostFileOf(const MaybeText& name) {
    const Text given = name ? *name : Text(u"win.ini");
    if (given.find_first_of(u"\\/:") == Text::npos)
        return tz::machine::HostPath(tz::machine::WindowsDirectory() + u"\\" + given);
    return tz::machine::HostPath(given);
}

enum class Load { kRead, kMissing, kUnreadable };

// Files read lately, decoded, as long as they stay the same file: every
// write replaces a file by a new one (a new inode), so a file of the same
// inode, size and modification time holds what was decoded.
struct CachedFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    IniFile file;
    // Settled: unchanged for long enough that any reader may trust it. Else
    // it is trusted only by a holder of the file's lock that finds the lock's
    // count at `generation` (ini_file.h).
    bool settled = false;
    unsigned long long generation = 0;
};
std::mutex g_cacheLock;
std::unordered_map<std::string, CachedFile>& Cache() {
    static auto* cache = new std::unordered_map<std::string, CachedFile>();  // lives to the end of the process
    return *cache;
}
bool Same(const CachedFile& c, const struct stat& st) {
    return c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
           c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec;
}

void Remember(const std::string& host, const struct stat& st, const IniFile& file, bool settled,
              unsigned long long generation) {
    std::lock_guard<std::mutex> hold(g_cacheLock);
    if (Cache().size() > 64) Cache().clear();
    Cache()[host] = CachedFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, file, settled, generation};
}

// No profile or store of this machine comes near this size; a larger file is
// not one (or it is a device that never ends).
constexpr size_t kMaxFileBytes = 64u << 20;

// `held` is the file's lock when the caller holds it.
Load LoadFile(const std::string& host, IniFile& file, const tz::profile::FileLock* held = nullptr) {
    if (host.empty()) return Load::kMissing;
    struct stat st;
    if (tz::machine::beneath::Stat(host, st, true) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Load::kMissing : Load::kUnreadable;
    if (!S_ISREG(st.st_mode)) return Load::kUnreadable;
    {
        std::lock_guard<std::mutex> hold(g_cacheLock);
        auto it = Cache().find(host);
        if (it != Cache().end() && Same(it->second, st) &&
            (it->second.settled || (held != nullptr && it->second.generation == held->generation()))) {
            file = it->second.file;
            return Load::kRead;
        }
    }
    std::string bytes;
    if (!tz::machine::ReadWholeFile(host, bytes, kMaxFileBytes)) return Load::kUnreadable;
    Decode(bytes, file);
    // Kept only when the file is the same before and after the read, and
    // settled: file times are coarse, so a file replaced within the last
    // seconds may be replaced again by one of the same inode number, size
    // and time stamp, which the cache would take for this one.
    // A holder of the lock knows that no other holder changes the file
    // meanwhile; the count its own hold leaves tells a later holder of this
    // process that none did since.
    const CachedFile seen{st.st_dev, st.st_ino, st.st_size, st.st_mtim, {}};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = now.tv_sec - st.st_mtim.tv_sec >= 2;
    struct stat after;
    if ((settled || held != nullptr) && tz::machine::beneath::Stat(host, after, true) == 0 && Same(seen, after))
        Remember(host, after, file, settled, held != nullptr ? held->generation() + 1 : 0);
    return Load::kRead;
}

// What a read answers: one value, or a list of names.
struct Answer {
    bool found = false;  // a single value that the file holds (not the default)
    bool isList = false;
    Text value;
    std::vector<Text> names;
};

Answer Query(const MaybeText& section, const MaybeText& key, const MaybeText& fallback, const MaybeText& fileName) {
    IniFile file;
    if (LoadFile(HostFileOf(fileName), file) != Load::kRead) SetLastError(ERROR_FILE_NOT_FOUND);
    Answer answer;
    if (!section) {
        answer.isList = true;
        for (const Line& line : file.lines)
            if (line.kind == Line::kSection) answer.names.push_back(line.name);
        return answer;
    }
    const size_t header = file.FindSection(Trim(*section));
    if (!key) {
        answer.isList = true;
        if (header == file.lines.size()) return answer;
        const size_t end = file.SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i)
            if (file.lines[i].kind == Line::kKey) answer.names.push_back(file.lines[i].name);
        return answer;
    }
    if (header != file.lines.size()) {
        const size_t at = file.FindKey(header, Trim(*key));
        if (at != file.SectionEnd(header)) {
            answer.found = true;
            answer.value = file.lines[at].value;
            return answer;
        }
    }
    answer.value = fallback ? *fallback : Text();
    while (!answer.value.empty() && answer.value.back() == u' ') answer.value.pop_back();
    return answer;
}

// Applies one write to the lines; false when nothing changes.
bool Modify(IniFile& file, const Text& section, const MaybeText& key, const MaybeText& value) {
    if (!key) {  // delete every section of that name
        bool changed = false;
        for (size_t header = file.FindSection(section); header != file.lines.size();
             header = file.FindSection(section)) {
            file.lines.erase(file.lines.begin() + static_cast<ptrdiff_t>(header),
                             file.lines.begin() + static_cast<ptrdiff_t>(file.SectionEnd(header)));
            changed = true;
        }
        return changed;
    }
    const size_t header = file.FindSection(section);
    if (!value) {  // delete the key (every line of it in the section)
        if (header == file.lines.size()) return false;
        bool changed = false;
        for (size_t at = file.FindKey(header, *key); at != file.SectionEnd(header); at = file.FindKey(header, *key)) {
            file.lines.erase(file.lines.begin() + static_cast<ptrdiff_t>(at));
            changed = true;
        }
        return changed;
    }
    if (header == file.lines.size()) {  // a new section at the end
        if (!file.lines.empty() && !Trim(file.lines.back().text).empty()) file.lines.push_back(ParseLine(Text()));
        file.lines.push_back(ParseLine(u"[" + section + u"]"));
        file.lines.push_back(KeyLine(*key, *value));
        return true;
    }
    const size_t end = file.SectionEnd(header);
    const size_t at = file.FindKey(header, *key);
    if (at != end) {  // replace in place, keeping the file's spelling of the name
        Line line = KeyLine(file.lines[at].name, *value);
        if (line.text == file.lines[at].text) return false;
        file.lines[at] = std::move(line);
        return true;
    }
    size_t insert = header + 1;  // after the section's last key line
    for (size_t i = header + 1; i < end; ++i)
        if (file.lines[i].kind == Line::kKey) insert = i + 1;
    file.lines.insert(file.lines.begin() + static_cast<ptrdiff_t>(insert), KeyLine(*key, *value));
    return true;
}

std::mutex g_writeLock;  // one read-modify-write at a time in this process

// A rewrite keeps a file that only the machine's user may read so, as a
// file keeps its protection on Windows when the profile writes it.
unsigned ModeToKeep(const std::string& host) {
    struct stat st;
    if (tz::machine::beneath::Stat(host, st, true) == 0 && (st.st_mode & 077) == 0)
        return tz::machine::kPrivateFileMode;
    return tz::machine::kSharedFileMode;
}

BOOL Write(const MaybeText& section, const MaybeText& key, const MaybeText& value, const MaybeText& fileName) {
    if (!section) {
        // All three null asks to flush the cache, which this profile does not
        // keep; Windows answers FALSE to it as well.
        if (key || value) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (const DWORD error = tz::fault::Take("WritePrivateProfileString")) {
        SetLastError(error);
        return FALSE;
    }
    // A line of the file holds one name or one key and its value: a line
    // break inside any of them would start lines of its own.
    const auto breaksLine = [](const MaybeText& t) { return t && t->find_first_of(u"\r\n") != Text::npos; };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string host = HostFileOf(fileName);
    if (host.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(g_writeLock);
    const tz::profile::FileLock across(fileName ? *fileName : Text(u"win.ini"));
    if (!across.held()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    IniFile file;
    if (LoadFile(host, file, &across) == Load::kUnreadable) {  // never overwrite what could not be read
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    MaybeText trimmedKey;
    if (key) trimmedKey = Trim(*key);
    if (!Modify(file, Trim(*section), trimmedKey, value)) return TRUE;
    if (!tz::machine::MakeParentDirs(host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!tz::machine::WriteFileAtomic(host, Encode(file), ModeToKeep(host))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // What this write left is what the next holder of the lock reads, as
    // long as the count is the one this hold leaves behind.
    struct stat written;
    if (tz::machine::beneath::Stat(host, written, true) == 0)
        Remember(host, written, file, false, across.generation() + 1);
    return TRUE;
}

// The two kinds of caller: wide strings as they are, narrow ones in code
// page 936.
template <typename Char>
struct Api;

template <>
struct Api<WCHAR> {
    using String = std::u16string;
    static MaybeText In(const WCHAR* s) { return s ? MaybeText(Text(s)) : std::nullopt; }
    static String Out(const Text& s) { return s; }
};

template <>
struct Api<char> {
    using String = std::string;
    static MaybeText In(const char* s) { return s ? MaybeText(tz::text::Cp936ToUtf16(s)) : std::nullopt; }
    static String Out(const Text& s) { return tz::text::Utf16ToCp936(s); }
};

// A single value: nSize-1 units at most, always terminated.
template <typename Char>
DWORD CopyValue(const std::basic_string<Char>& value, Char* buffer, DWORD size) {
    const size_t n = value.size() < size ? value.size() : size - 1;
    value.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// A list: each name terminated, then one more zero. When it does not fit, the
// last name is cut and the buffer ends with two zeros.
template <typename Char>
DWORD CopyList(const std::vector<Text>& names, Char* buffer, DWORD size) {
    std::basic_string<Char> all;
    for (const Text& name : names) {
        all += Api<Char>::Out(name);
        all += Char(0);
    }
    if (all.size() + 1 <= size) {
        all.copy(buffer, all.size());
        buffer[all.size()] = 0;
        if (all.empty() && size >= 2) buffer[1] = 0;
        return static_cast<DWORD>(all.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    all.copy(buffer, size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

template <typename Char>
DWORD GetString(const Char* section, const Char* key, const Char* fallback, Char* buffer, DWORD size,
                const MaybeText& fileName) {
    if (buffer == nullptr || size == 0) return 0;
    const Answer answer = Query(Api<Char>::In(section), Api<Char>::In(key), Api<Char>::In(fallback), fileName);
    if (answer.isList) return CopyList(answer.names, buffer, size);
    return CopyValue(Api<Char>::Out(answer.value), buffer, size);
}

// The value's leading number: blanks, an optional sign, decimal digits or
// "0x" and hexadecimal digits; wraps like the unsigned result.
UINT ParseInt(const Text& value, INT fallback) {
    size_t i = 0;
    while (i < value.size() && IsBlank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
    auto hexDigit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    UINT result = 0;
    if (i + 2 < value.size() && value[i] == u'0' && (value[i + 1] == u'x' || value[i + 1] == u'X') &&
        hexDigit(value[i + 2]) >= 0) {
        for (i += 2; i < value.size() && hexDigit(value[i]) >= 0; ++i)
            result = result * 16u + static_cast<UINT>(hexDigit(value[i]));
    } else {
        if (i >= value.size() || value[i] < u'0' || value[i] > u'9') return static_cast<UINT>(fallback);
        for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
            result = result * 10u + static_cast<UINT>(value[i] - u'0');
    }
    return negative ? 0u - result : result;
}

template <typename Char>
UINT GetInt(const Char* section, const Char* key, INT fallback, const MaybeText& fileName) {
    // A null section or key has no single value to read.
    if (section == nullptr || key == nullptr) return static_cast<UINT>(fallback);
    const Answer answer = Query(Api<Char>::In(section), Api<Char>::In(key), std::nullopt, fileName);
    // A missing or empty value gives the default; text without a leading
    // number reads as 0, as on Windows.
    if (!answer.found || answer.value.empty()) return static_cast<UINT>(fallback);
    return ParseInt(answer.value, 0);
}

MaybeText WinIni() { return Text(u"win.ini"); }

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
    return GetString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, Api<WCHAR>::In(lpFileName));
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    return GetString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, Api<char>::In(lpFileName));
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
    return GetInt(lpAppName, lpKeyName, nDefault, Api<WCHAR>::In(lpFileName));
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    return GetInt(lpAppName, lpKeyName, nDefault, Api<char>::In(lpFileName));
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
    return GetString<WCHAR>(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, Api<WCHAR>::In(lpFileName));
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
    return GetString<char>(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, Api<char>::In(lpFileName));
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
    return Write(Api<WCHAR>::In(lpAppName), Api<WCHAR>::In(lpKeyName), Api<WCHAR>::In(lpString),
                 Api<WCHAR>::In(lpFileName));
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    return Write(Api<char>::In(lpAppName), Api<char>::In(lpKeyName), Api<char>::In(lpString),
                 Api<char>::In(lpFileName));
}

DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                        DWORD nSize) {
    return GetString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, WinIni());
}

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                        DWORD nSize) {
    return GetString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, WinIni());
}

UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
    return GetInt(lpAppName, lpKeyName, nDefault, WinIni());
}

BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
    return Write(Api<WCHAR>::In(lpAppName), Api<WCHAR>::In(lpKeyName), Api<WCHAR>::In(lpString), WinIni());
}

BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
    return Write(Api<char>::In(lpAppName), Api<char>::In(lpKeyName), Api<char>::In(lpString), WinIni());
}

namespace {

// The machine profile of the ground floor is kept with these.
[[maybe_unused]] const bool g_registered =
    tz::machine::upper::RegisterIniCalls({GetPrivateProfileStringW, WritePrivateProfileStringW});

}  // namespace

// ---- whole files for the stores -----------------------------------------------

namespace tz::profile {

std::u16string IniSection::Value(const std::u16string& key) const {
    for (const auto& kv : values)
        if (SameAsciiNoCase(kv.first, key)) return kv.second;
    return {};
}

UINT IniSection::IntValue(const std::u16string& key, INT fallback) const {
    for (const auto& kv : values)
        if (SameAsciiNoCase(kv.first, key))
            return kv.second.empty() ? static_cast<UINT>(fallback) : ParseInt(kv.second, 0);
    return static_cast<UINT>(fallback);
}

IniRead ReadIniFile(const std::u16string& windowsPath, std::vector<IniSection>& sections) {
    sections.clear();
    IniFile file;
    switch (LoadFile(HostFileOf(windowsPath), file)) {
        case Load::kMissing: return IniRead::kMissing;
        case Load::kUnreadable: return IniRead::kUnreadable;
        case Load::kRead: break;
    }
    // Of sections of one name only the first is read; keys likewise.
    const auto folded = [](const Text& name) {
        Text f = name;
        for (auto& c : f) c = tz::text::FoldAscii(c);
        return f;
    };
    std::unordered_set<Text> seen;
    IniSection* current = nullptr;
    for (const Line& line : file.lines) {
        if (line.kind == Line::kSection) {
            current = nullptr;
            if (seen.insert(folded(line.name)).second) {
                sections.push_back(IniSection{line.name, {}});
                current = &sections.back();
            }
        } else if (line.kind == Line::kKey && current != nullptr) {
            bool known = false;
            for (const auto& kv : current->values) known = known || SameAsciiNoCase(kv.first, line.name);
            if (!known) current->values.emplace_back(line.name, line.value);
        }
    }
    return IniRead::kRead;
}

bool WriteIniFile(const std::u16string& windowsPath, const std::vector<IniSection>& sections) {
    const std::string host = HostFileOf(windowsPath);
    if (host.empty()) return false;
    const auto narrowIsEnough = [](const Text& t) { return tz::text::Cp936ToUtf16(tz::text::Utf16ToCp936(t)) == t; };
    IniFile file;
    for (const IniSection& section : sections) {
        file.utf16 = file.utf16 || !narrowIsEnough(section.name);
        if (!file.lines.empty()) file.lines.push_back(ParseLine(Text()));
        file.lines.push_back(ParseLine(u"[" + section.name + u"]"));
        for (const auto& kv : section.values) {
            file.utf16 = file.utf16 || !narrowIsEnough(kv.first) || !narrowIsEnough(kv.second);
            file.lines.push_back(KeyLine(kv.first, kv.second));
        }
    }
    return tz::machine::WriteFileAtomic(host, Encode(file));
}

namespace {

// The lock file of a host file: its path below the root, spelt into one name.
std::string LockFileOf(const std::string& host) {
    const std::string root = tz::machine::Root();
    std::string relative = host.compare(0, root.size(), root) == 0 ? host.substr(root.size()) : host;
    std::string name;
    for (char c : relative) {
        if (c == '/') name += "%2F";
        else if (c == '%') name += "%25";
        else name += c;
    }
    // Names too long for the folder go by their hash: a shared lock file only
    // orders more writes than it must.
    if (name.size() > 200) name = std::to_string(std::hash<std::string>{}(relative));
    return tz::machine::StatePath("locks/" + name + ".lock");
}

// The lock file of a Windows path; "" for a path outside the machine.
std::string LockFileOfWindowsPath(const std::u16string& windowsPath) {
    const std::string host = HostFileOf(windowsPath);
    return host.empty() ? std::string() : LockFileOf(host);
}

}  // namespace

FileLock::FileLock(const std::u16string& windowsPath) : lock_(LockFileOfWindowsPath(windowsPath)) {
    if (!held()) return;
    char text[24] = {};
    const ssize_t n = ::pread(lock_.descriptor(), text, sizeof text - 1, 0);
    if (n > 0) generation_ = std::strtoull(text, nullptr, 10);
}

FileLock::~FileLock() {
    if (!held()) return;
    // The count only grows, so the new text is never shorter than the old.
    const std::string text = std::to_string(generation_ + 1) + "\n";
    (void)!::pwrite(lock_.descriptor(), text.data(), text.size(), 0);
}

}  // namespace tz::profile
