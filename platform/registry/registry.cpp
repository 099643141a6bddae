/*
 * Implements the registry calls over two INI files, one for each hive. Each key is a section named
 * by its escaped path, and each value is a line whose key is "type:name". Each call that touches
 * keys or values reads the whole hive file again through ReadIniFile. Each change takes the hive
 * file's FileLock, reloads, edits the sections in memory and writes the whole file back through
 * Save. Handles are numbers in a process-wide map to a hive and a path, and each use checks them
 * against the file. The A calls convert names and text between code page 936 and UTF-16 around the
 * same logic; HiveView at the end reuses the parsing and file format for batch reads and edits.
 */
#include "platform/registry/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <algorithm>

#include "platform/machine/machine.h"
#include "platform/profile/ini_file.h"
#include "platform/registry/hive_edit.h"
#include "platform/registry/key_lists.h"
#include "platform/text/text.h"

namespace {

using tz::profile::IniRead;
using tz::profile::IniSection;

// Load returns the first code for a hive file that cannot be read, and Save returns the second for
// one that cannot be written.
constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;

// Only these two roots have a file; any other predefined root is unknown to KeyOf and fails with
// ERROR_INVALID_HANDLE.
enum class Hive { kLocalMachine, kCurrentUser };

// The Windows-form path of the hive's file. FileLock is also taken under this name, so every
// writer of one hive serializes on it.
std::u16string HiveFile(Hive hive) {
    return hive == Hive::kLocalMachine ? u"C:\\Windows\\system32\\config\\HKLM.ini"
                                       : u"C:\\Windows\\system32\\config\\HKCU.ini";
}

// A handle stands for a hive and a path, not a stored object. A key deleted and created again
// under the same path is therefore found again through an older handle.
struct OpenKey {
    Hive hive;
    std::u16string path;  // below the hive, components joined by "\"
};

// gKeysMutex guards both the map and the counter. Ids start at 0x1000 and only grow.
std::mutex gKeysMutex;
std::map<uintptr_t, OpenKey> gKeys;
uintptr_t gNextKey = 0x1000;

using tz::text::SameAsciiNoCase;

// `path` lies below `key`.
bool Below(const std::u16string& path, const std::u16string& key) {
    // Example: "Software\Run" is below "software", because case is ignored and the "\" must sit
    // right at the key's length. "SoftwareX" and "Software\" are not below it, since the size test
    // asks for at least one character after the separator.
    return path.size() > key.size() + 1 && path[key.size()] == u'\\' &&
           SameAsciiNoCase(path.substr(0, key.size()), key);
}

// The key a handle stands for; nothing for a handle that is not open.
std::optional<OpenKey> KeyOf(HKEY key) {
    // The two hive roots are answered without the map, so they need no opening.
    if (key == HKEY_LOCAL_MACHINE) return OpenKey{Hive::kLocalMachine, {}};
    if (key == HKEY_CURRENT_USER) return OpenKey{Hive::kCurrentUser, {}};
    const std::lock_guard<std::mutex> lock(gKeysMutex);
    const auto it = gKeys.find(reinterpret_cast<uintptr_t>(key));
    if (it == gKeys.end()) return std::nullopt;
    // A copy of the entry is returned, so it stays usable after the lock is released or the handle
    // closed.
    return it->second;
}

HKEY NewHandle(const OpenKey& key) {
    const std::lock_guard<std::mutex> lock(gKeysMutex);
    const uintptr_t id = gNextKey++;
    gKeys.emplace(id, key);
    return reinterpret_cast<HKEY>(id);
}

// Joins a sub-key path to a key's path; false for an empty component.
bool JoinPath(const std::u16string& base, const char16_t* sub, std::u16string& out) {
    // Example: base "Software" with sub "A\B" gives "Software\A\B". Sub "A\\B", "\A" or "A\" has
    // an empty component and fails. A null or empty sub leaves the base path.
    out = base;
    if (sub == nullptr || *sub == 0) return true;
    const std::u16string rest(sub);
    size_t start = 0;
    // After the last component, start goes one past the end. A trailing "\" therefore makes one
    // more, empty pass, which is refused.
    while (start <= rest.size()) {
        size_t end = rest.find(u'\\', start);
        if (end == std::u16string::npos) end = rest.size();
        if (end == start) return false;
        if (!out.empty()) out += u'\\';
        out += rest.substr(start, end - start);
        start = end + 1;
    }
    return true;
}

// Names and texts in the file: "%%" for "%", "%XX" for what a line cannot hold.
std::u16string Escape(const std::u16string& text, bool name) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Blanks only at a name's ends are escaped, together with "=", "[", "]" and "@", so the
        // line's own syntax cannot take them. Example: a value named "@" becomes "%40" and is not
        // read back as the default value; "a=b" becomes "a%3Db", and "50%" becomes "50%%" in names
        // and texts alike.
        const bool edgeBlank = name && c == u' ' && (i == 0 || i + 1 == text.size());
        if (c == u'%') {
            out += u"%%";
        } else if (c < 0x20 || edgeBlank || (name && (c == u'=' || c == u'[' || c == u']' || c == u'@'))) {
            // Every escaped character is below 0x100, so two upper-case hex digits hold it.
            static const char16_t kHex[] = u"0123456789ABCDEF";
            out += u'%';
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reverses Escape: "%%" is checked first, then "%" with two hex digits. Any other "%" stays as it
// is, so "%zz" reads back as "%zz".
std::u16string Unescape(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'%') {
            out += u'%';
            ++i;
        } else if (text[i] == u'%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char16_t>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The same fields as HiveValue, used inside this file: the name ("" for the default value), the
// registry type and the raw bytes.
struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Writes each byte as two lower-case hex digits, with the pairs joined by blanks: {0x01, 0xAB}
// gives "01 ab", and no data gives "".
std::u16string HexBytes(const std::vector<BYTE>& data) {
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i) out += u' ';
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0xF];
    }
    return out;
}

// Blanks may stand anywhere between pairs. An odd digit count or a non-hex character fails the
// whole line, so "01 a" fails.
bool ParseHexBytes(const std::u16string& text, std::vector<BYTE>& data) {
    data.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) return false;
        data.push_back(static_cast<BYTE>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
        i += 2;
    }
    return true;
}

// The data of a text type as UTF-16 without its last terminator, when they
// have the type's form: whole characters ending in one terminator (a REG_SZ
// or REG_EXPAND_SZ holds no other).
bool TextOf(const Value& v, std::u16string& text) {
    // Example: REG_SZ bytes of u"hi\0" (6 bytes) give "hi". Five bytes, u"hi" without its
    // terminator, or u"h\0i\0" as a REG_SZ all fail here. ValueLine then stores such data in its
    // hex form, so the exact bytes survive.
    if (v.data.size() < 2 || v.data.size() % 2) return false;
    text.resize(v.data.size() / 2);
    std::memcpy(text.data(), v.data.data(), v.data.size());
    if (text.back() != 0) return false;
    text.pop_back();
    // A REG_MULTI_SZ keeps its inner terminators in the text, and Escape turns each one into
    // "%00".
    return v.type == REG_MULTI_SZ || text.find(u'\0') == std::u16string::npos;
}

// Gives the line's key and its text. Example: a REG_DWORD named "Count" holding 7 gives
// ("dword:Count", "7"). A REG_DWORD of 3 bytes falls through to "hex(<type number>):Count" with
// its bytes.
std::pair<std::u16string, std::u16string> ValueLine(const Value& v) {
    const std::u16string name = v.name.empty() ? u"@" : Escape(v.name, true);
    std::u16string text;
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ) && TextOf(v, text)) {
        const char16_t* tag = v.type == REG_SZ ? u"sz:" : v.type == REG_EXPAND_SZ ? u"expand_sz:" : u"multi_sz:";
        return {tag + name, Escape(text, false)};
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d = 0;
        std::memcpy(&d, v.data.data(), 4);
        return {u"dword:" + name, tz::text::Cp936ToUtf16(std::to_string(d))};
    }
    if (v.type == REG_BINARY) return {u"binary:" + name, HexBytes(v.data)};
    // Any type without its own tag is kept as its number and raw bytes, so it is read back with
    // the same type and data.
    return {u"hex(" + tz::text::Cp936ToUtf16(std::to_string(v.type)) + u"):" + name, HexBytes(v.data)};
}

// A line of the file as a value; false for a line that is not one.
bool ParseValue(const std::u16string& key, const std::u16string& text, Value& v) {
    // Only the first ":" splits tag from name, so a name holding ":" is kept whole. A line with no
    // ":" at all, such as the security line, is not a value.
    const size_t colon = key.find(u':');
    if (colon == std::u16string::npos) return false;
    const std::u16string tag = key.substr(0, colon);
    const std::u16string name = key.substr(colon + 1);
    v.name = name == u"@" ? std::u16string() : Unescape(name);
    // Text types are stored as UTF-16 with one terminator added back, the one TextOf removed when
    // the line was written.
    const auto setText = [&](DWORD type) {
        v.type = type;
        std::u16string t = Unescape(text);
        t.push_back(0);
        v.data.resize(t.size() * 2);
        std::memcpy(v.data.data(), t.data(), v.data.size());
        return true;
    };
    if (tag == u"sz") return setText(REG_SZ);
    if (tag == u"expand_sz") return setText(REG_EXPAND_SZ);
    if (tag == u"multi_sz") return setText(REG_MULTI_SZ);
    if (tag == u"dword") {
        const std::string digits = tz::text::Utf16ToCp936(text);
        char* end = nullptr;
        const unsigned long d = std::strtoul(digits.c_str(), &end, 10);
        // Empty text or characters after the digits fail the line. The number strtoul reads is cut
        // to 32 bits.
        if (digits.empty() || *end != 0) return false;
        const DWORD value = static_cast<DWORD>(d);
        v.type = REG_DWORD;
        v.data.resize(4);
        std::memcpy(v.data.data(), &value, 4);
        return true;
    }
    if (tag == u"binary") {
        v.type = REG_BINARY;
        return ParseHexBytes(text, v.data);
    }
    // "hex(N)" needs at least one character between the parentheses, and N must parse completely
    // as a decimal number.
    if (tag.size() > 5 && tag.compare(0, 4, u"hex(") == 0 && tag.back() == u')') {
        const std::string number = tz::text::Utf16ToCp936(tag.substr(4, tag.size() - 5));
        char* end = nullptr;
        v.type = static_cast<DWORD>(std::strtoul(number.c_str(), &end, 10));
        return *end == 0 && ParseHexBytes(text, v.data);
    }
    return false;
}

// One hive as read from its file; keys are sections by their escaped path.
struct HiveFileState {
    Hive hive;
    std::vector<IniSection> sections;

    // The path is escaped first, and stored section names are compared without regard to ASCII
    // case, so "software\run" finds "[Software\Run]".
    IniSection* Find(const std::u16string& path) {
        const std::u16string escaped = Escape(path, true);
        for (IniSection& s : sections)
            if (SameAsciiNoCase(s.name, escaped)) return &s;
        return nullptr;
    }
};

// A missing file counts as an empty hive, so a fresh machine shows no keys rather than an error.
// Only an unreadable file fails.
DWORD Load(Hive hive, HiveFileState& state) {
    state.hive = hive;
    switch (tz::profile::ReadIniFile(HiveFile(hive), state.sections)) {
        case IniRead::kRead:
        case IniRead::kMissing: return ERROR_SUCCESS;
        case IniRead::kUnreadable: break;
    }
    return ERROR_REGISTRY_CORRUPT;
}

// Texts are written in quotes, which keep their blanks; reading drops them.
DWORD Save(const HiveFileState& state) {
    // The quotes go onto a copy, so they never reach the state a caller keeps using. Example: the
    // text " a " is written as "\" a \"" and read back as " a ".
    std::vector<IniSection> sections = state.sections;
    for (IniSection& s : sections)
        for (auto& [key, value] : s.values)
            if (key.compare(0, 3, u"sz:") == 0 || key.compare(0, 10, u"expand_sz:") == 0 ||
                key.compare(0, 9, u"multi_sz:") == 0)
                value = u"\"" + value + u"\"";
    return tz::profile::WriteIniFile(HiveFile(state.hive), sections) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

// The key of an open handle must still be there (a hive always is).
DWORD CheckExists(HiveFileState& state, const OpenKey& key) {
    // Returns ERROR_KEY_DELETED when the handle's key has been removed from the file since the
    // handle was opened.
    return key.path.empty() || state.Find(key.path) != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// A null name is the default value's name "".
std::u16string NameOf(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

// Lines that do not parse are skipped, and names compare without regard to ASCII case. index
// reports the line's position, so callers can replace or erase it in place.
bool FindValue(IniSection& section, const std::u16string& name, Value& out, size_t* index = nullptr) {
    for (size_t i = 0; i < section.values.size(); ++i) {
        Value v;
        if (ParseValue(section.values[i].first, section.values[i].second, v) && SameAsciiNoCase(v.name, name)) {
            out = std::move(v);
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

// The value of a key for reading: the data as stored.
LSTATUS ReadValue(HKEY hKey, const std::u16string& name, Value& value) {
    // The hive root holds no values, so every name there gives ERROR_FILE_NOT_FOUND. A handle
    // whose key was deleted gives ERROR_KEY_DELETED first.
    const std::optional<OpenKey> key = KeyOf(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    HiveFileState state;
    if (DWORD e = Load(key->hive, state)) return static_cast<LSTATUS>(e);
    if (DWORD e = CheckExists(state, *key)) return static_cast<LSTATUS>(e);
    IniSection* section = key->path.empty() ? nullptr : state.Find(key->path);
    if (section == nullptr || !FindValue(*section, name, value)) return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

// The two-call protocol over data already in the caller's form.
LSTATUS HandOut(DWORD type, const std::vector<BYTE>& data, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    // The type is set whenever it is asked for, and without a size pointer nothing else is given.
    // Example: 10 bytes of data into *lpcbData 8 copy nothing, return ERROR_MORE_DATA and set
    // *lpcbData to 10.
    if (lpType) *lpType = type;
    if (lpcbData == nullptr) return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(data.size());
    if (lpData == nullptr) {
        *lpcbData = size;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    const std::optional<OpenKey> base = KeyOf(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    OpenKey key{base->hive, {}};
    if (!JoinPath(base->path, lpSubKey, key.path)) return ERROR_BAD_PATHNAME;
    HiveFileState state;
    if (DWORD e = Load(key.hive, state)) return static_cast<LSTATUS>(e);
    // The base handle's own key is checked before the target, so a deleted parent reports
    // ERROR_KEY_DELETED rather than ERROR_FILE_NOT_FOUND. Options and access mask are ignored.
    if (DWORD e = CheckExists(state, *base)) return static_cast<LSTATUS>(e);
    // An empty path means the hive itself opened again, which needs no section.
    if (!key.path.empty() && state.Find(key.path) == nullptr) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(key);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    // A null sub-key is passed on as null.
    if (lpSubKey == nullptr) return RegOpenKeyExW(hKey, nullptr, ulOptions, samDesired, phkResult);
    const std::u16string sub = tz::text::Cp936ToUtf16(lpSubKey);
    return RegOpenKeyExW(hKey, sub.c_str(), ulOptions, samDesired, phkResult);
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, void*, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    const std::optional<OpenKey> base = KeyOf(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    OpenKey key{base->hive, {}};
    if (!JoinPath(base->path, lpSubKey, key.path)) return ERROR_BAD_PATHNAME;

    // The lock is taken before the load, so no other writer of this hive can land between the load
    // and the save.
    const tz::profile::FileLock lock(HiveFile(key.hive));
    HiveFileState state;
    if (DWORD e = Load(key.hive, state)) return static_cast<LSTATUS>(e);
    if (DWORD e = CheckExists(state, *base)) return static_cast<LSTATUS>(e);
    bool created = false;
    // Walks every prefix of the path: "A\B\C" checks "A", then "A\B", then "A\B\C", and appends a
    // section for each missing one, so parents always come before their children. Each search
    // starts one past the separator found last.
    for (size_t end = 0; !key.path.empty() && end != std::u16string::npos;) {
        end = key.path.find(u'\\', end + 1);
        const std::u16string prefix = key.path.substr(0, end);
        if (state.Find(prefix) == nullptr) {
            state.sections.push_back(IniSection{Escape(prefix, true), {}});
            created = true;
        }
    }
    // Nothing is written when every level already existed; the disposition then says
    // REG_OPENED_EXISTING_KEY.
    if (created)
        if (DWORD e = Save(state)) return static_cast<LSTATUS>(e);
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(key);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
    // The hive roots were never in the map, so closing them succeeds and does nothing. A second
    // close of the same handle gives ERROR_INVALID_HANDLE.
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    const std::lock_guard<std::mutex> lock(gKeysMutex);
    return gKeys.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    Value value;
    if (LSTATUS e = ReadValue(hKey, NameOf(lpValueName), value)) return e;
    return HandOut(value.type, value.data, lpType, lpData, lpcbData);
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    Value value;
    const std::u16string name = lpValueName ? tz::text::Cp936ToUtf16(lpValueName) : std::u16string();
    if (LSTATUS e = ReadValue(hKey, name, value)) return e;
    // The text data, terminator character included, goes through Utf16ToCp936, so the byte count
    // handed out is the narrow one. An odd last byte is left out.
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
        std::u16string wide(value.data.size() / 2, u'\0');
        std::memcpy(wide.data(), value.data.data(), wide.size() * 2);
        const std::string narrow = tz::text::Utf16ToCp936(wide);
        value.data.assign(narrow.begin(), narrow.end());
    }
    return HandOut(value.type, value.data, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    const std::optional<OpenKey> key = KeyOf(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // Values belong to keys below a hive; the hive itself refuses them.
    if (key->path.empty()) return ERROR_ACCESS_DENIED;
    Value value;
    value.name = NameOf(lpValueName);
    value.type = dwType;
    if (cbData) value.data.assign(lpData, lpData + cbData);

    const tz::profile::FileLock lock(HiveFile(key->hive));
    HiveFileState state;
    if (DWORD e = Load(key->hive, state)) return static_cast<LSTATUS>(e);
    IniSection* section = state.Find(key->path);
    // A section that is gone since the handle was opened means the key was deleted.
    if (section == nullptr) return ERROR_KEY_DELETED;
    Value old;
    size_t index = 0;
    // A value of the same name in any case is replaced in its own line, keeping its place in
    // enumeration order and taking the new spelling; a new value is appended. The file is written
    // even when the data did not change.
    if (FindValue(*section, value.name, old, &index))
        section->values[index] = ValueLine(value);
    else
        section->values.push_back(ValueLine(value));
    return static_cast<LSTATUS>(Save(state));
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    const std::optional<OpenKey> key = KeyOf(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    const tz::profile::FileLock lock(HiveFile(key->hive));
    HiveFileState state;
    if (DWORD e = Load(key->hive, state)) return static_cast<LSTATUS>(e);
    if (DWORD e = CheckExists(state, *key)) return static_cast<LSTATUS>(e);
    IniSection* section = key->path.empty() ? nullptr : state.Find(key->path);
    Value old;
    size_t index = 0;
    if (section == nullptr || !FindValue(*section, NameOf(lpValueName), old, &index)) return ERROR_FILE_NOT_FOUND;
    section->values.erase(section->values.begin() + static_cast<std::ptrdiff_t>(index));
    return static_cast<LSTATUS>(Save(state));
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    const std::optional<OpenKey> base = KeyOf(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    std::u16string path;
    if (!JoinPath(base->path, lpSubKey, path)) return ERROR_BAD_PATHNAME;
    // The hive itself cannot be deleted.
    if (path.empty()) return ERROR_ACCESS_DENIED;

    const tz::profile::FileLock lock(HiveFile(base->hive));
    HiveFileState state;
    if (DWORD e = Load(base->hive, state)) return static_cast<LSTATUS>(e);
    if (DWORD e = CheckExists(state, *base)) return static_cast<LSTATUS>(e);
    const std::u16string escaped = Escape(path, true);
    size_t found = state.sections.size();
    // Only a key without subkeys may go; any section below it gives ERROR_ACCESS_DENIED, while
    // DeleteTree removes whole trees. Escaped names are compared here, which still works because
    // "\" is never escaped.
    for (size_t i = 0; i < state.sections.size(); ++i) {
        if (SameAsciiNoCase(state.sections[i].name, escaped)) found = i;
        else if (Below(state.sections[i].name, escaped)) return ERROR_ACCESS_DENIED;
    }
    if (found == state.sections.size()) return ERROR_FILE_NOT_FOUND;
    state.sections.erase(state.sections.begin() + static_cast<std::ptrdiff_t>(found));
    return static_cast<LSTATUS>(Save(state));
}

namespace {

// This line holds a key's access list. It has no ":", so ParseValue refuses it and enumerations
// never show it.
constexpr char16_t kSecurityLine[] = u"security";

// The open key's hive, read, with the key checked to be there.
LSTATUS LoadKey(HKEY hKey, OpenKey& key, HiveFileState& state) {
    const std::optional<OpenKey> found = KeyOf(hKey);
    if (!found) return ERROR_INVALID_HANDLE;
    key = *found;
    if (DWORD e = Load(key.hive, state)) return static_cast<LSTATUS>(e);
    return static_cast<LSTATUS>(CheckExists(state, key));
}

// The names of a key's subkeys, in the order of their names without regard
// to ASCII case.
std::vector<std::u16string> SubkeyNames(const HiveFileState& state, const std::u16string& path) {
    // A direct child is a section whose unescaped name lies below path with no further "\" after
    // it. For the hive, every top-level section counts.
    std::vector<std::u16string> names;
    for (const IniSection& section : state.sections) {
        const std::u16string full = Unescape(section.name);
        size_t start = 0;
        if (!path.empty()) {
            if (!Below(full, path)) continue;
            start = path.size() + 1;
        }
        if (full.find(u'\\', start) != std::u16string::npos) continue;
        names.push_back(full.substr(start));
    }
    const auto folded = [](const std::u16string& s) {
        std::u16string f = s;
        for (auto& c : f) c = tz::text::FoldAscii(c);
        return f;
    };
    // Names are ordered by their ASCII-folded form, and ties are broken by raw code units: "b",
    // "a", "A" gives "A", "a", "b".
    std::sort(names.begin(), names.end(), [&](const std::u16string& a, const std::u16string& b) {
        const std::u16string fa = folded(a);
        const std::u16string fb = folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    return names;
}

// A key's values in the order of their creation.
std::vector<Value> ValuesOf(HiveFileState& state, const std::u16string& path) {
    // The hive root has no section and so no values. Unparsable lines are left out, so indexes
    // count values only.
    std::vector<Value> values;
    IniSection* section = path.empty() ? nullptr : state.Find(path);
    if (section == nullptr) return values;
    for (const auto& [key, text] : section->values) {
        Value v;
        if (ParseValue(key, text, v)) values.push_back(std::move(v));
    }
    return values;
}

// A value's data as the A calls hand them out: text types in code page 936.
std::vector<BYTE> NarrowData(const Value& value) {
    // Non-text data is returned unchanged. Text is narrowed the same way RegQueryValueExA narrows
    // it, an odd last byte dropped.
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_MULTI_SZ) return value.data;
    std::u16string wide(value.data.size() / 2, u'\0');
    std::memcpy(wide.data(), value.data.data(), wide.size() * 2);
    const std::string narrow = tz::text::Utf16ToCp936(wide);
    return std::vector<BYTE>(narrow.begin(), narrow.end());
}

// Every key reports the modification time of its hive's file, and a missing file gives zero.
// Example: tv_sec 1 with tv_nsec 0 gives 116444736010000000.
FILETIME HiveTime(Hive hive) {
    struct stat st;
    if (::stat(tz::machine::HostPath(HiveFile(hive)).c_str(), &st) != 0) return FILETIME{0, 0};
    constexpr int64_t kUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100-ns intervals from 1601
    const auto t = static_cast<uint64_t>(kUnixEpoch + st.st_mtim.tv_sec * 10000000LL + st.st_mtim.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// A name into a caller's buffer of *count characters: the count becomes the
// name's length without its terminator; a buffer too small ERROR_MORE_DATA.
template <typename Char>
LSTATUS HandOutName(const std::basic_string<Char>& name, Char* buffer, LPDWORD count) {
    // The count is in characters and must leave room for the terminator: "Run" needs 4. With 3 the
    // result is ERROR_MORE_DATA and the count stays 3. With 4 the name and terminator are copied
    // and the count becomes 3.
    if (buffer == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
    if (*count < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(Char));
    *count = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Keys carry no class: whenever the caller asks, it gets an empty string and a length of 0.
template <typename Char>
void HandOutEmptyClass(Char* lpClass, LPDWORD lpcchClass) {
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = 0;
    if (lpcchClass != nullptr) *lpcchClass = 0;
}

// The list is built and sorted from the file on each call, so a key added or removed between calls
// shifts the indexes of the keys after it.
LSTATUS SubkeyName(HKEY hKey, DWORD index, std::u16string& name, PFILETIME lastWrite) {
    OpenKey key;
    HiveFileState state;
    if (LSTATUS e = LoadKey(hKey, key, state)) return e;
    const std::vector<std::u16string> names = SubkeyNames(state, key.path);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    name = names[index];
    if (lastWrite != nullptr) *lastWrite = HiveTime(key.hive);
    return ERROR_SUCCESS;
}

// The index counts parsed values in file order, which is the order of their creation.
LSTATUS ValueAt(HKEY hKey, DWORD index, Value& value) {
    OpenKey key;
    HiveFileState state;
    if (LSTATUS e = LoadKey(hKey, key, state)) return e;
    std::vector<Value> values = ValuesOf(state, key.path);
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    value = std::move(values[index]);
    return ERROR_SUCCESS;
}

std::u16string WideOf(LPCSTR narrow) { return narrow ? tz::text::Cp936ToUtf16(narrow) : std::u16string(); }

LSTATUS DeleteTree(HKEY hKey, const std::u16string& sub) {
    // A nonzero code from tz::fault::Take for "SHDeleteKey" is returned before any other check.
    if (const DWORD fault = tz::fault::Take("SHDeleteKey")) return static_cast<LSTATUS>(fault);
    const std::optional<OpenKey> base = KeyOf(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    std::u16string path;
    if (!JoinPath(base->path, sub.c_str(), path)) return ERROR_BAD_PATHNAME;
    if (path.empty()) return ERROR_ACCESS_DENIED;

    const tz::profile::FileLock lock(HiveFile(base->hive));
    HiveFileState state;
    if (DWORD e = Load(base->hive, state)) return static_cast<LSTATUS>(e);
    if (DWORD e = CheckExists(state, *base)) return static_cast<LSTATUS>(e);
    // Unlike RegDeleteKeyW, subkeys go too: every section equal to or below the path, compared by
    // unescaped names, is erased.
    if (state.Find(path) == nullptr) return ERROR_FILE_NOT_FOUND;
    std::erase_if(state.sections, [&](const IniSection& s) {
        const std::u16string full = Unescape(s.name);
        return SameAsciiNoCase(full, path) || Below(full, path);
    });
    return static_cast<LSTATUS>(Save(state));
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR, DWORD dwOptions, REGSAM samDesired,
                        void* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition) {
    // A null sub-key stays null for the W call, which then keeps the base path.
    const std::u16string sub = WideOf(lpSubKey);
    return RegCreateKeyExW(hKey, lpSubKey ? sub.c_str() : nullptr, Reserved, nullptr, dwOptions, samDesired,
                           lpSecurityAttributes, phkResult, lpdwDisposition);
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
    if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    const std::u16string name = WideOf(lpValueName);
    // Non-text data passes through unchanged. Text bytes, all cbData of them terminators included,
    // become UTF-16, and the size is counted again in UTF-16 bytes.
    if (dwType != REG_SZ && dwType != REG_EXPAND_SZ && dwType != REG_MULTI_SZ)
        return RegSetValueExW(hKey, name.c_str(), Reserved, dwType, lpData, cbData);
    const std::u16string wide =
        tz::text::Cp936ToUtf16(std::string(reinterpret_cast<const char*>(lpData), cbData));
    return RegSetValueExW(hKey, name.c_str(), Reserved, dwType, reinterpret_cast<const BYTE*>(wide.data()),
                          static_cast<DWORD>(wide.size() * 2));
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    const std::u16string name = WideOf(lpValueName);
    // A null name becomes "" and so names the default value.
    return RegDeleteValueW(hKey, name.c_str());
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    const std::u16string sub = WideOf(lpSubKey);
    return RegDeleteKeyW(hKey, lpSubKey ? sub.c_str() : nullptr);
}

LSTATUS SHDeleteKeyW(HKEY hkey, LPCWSTR pszSubKey) { return DeleteTree(hkey, NameOf(pszSubKey)); }

LSTATUS SHDeleteKeyA(HKEY hkey, LPCSTR pszSubKey) { return DeleteTree(hkey, WideOf(pszSubKey)); }

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
    std::u16string name;
    // The index is checked before the buffer size, so running past the last key gives
    // ERROR_NO_MORE_ITEMS even into a small buffer.
    if (LSTATUS e = SubkeyName(hKey, dwIndex, name, lpftLastWriteTime)) return e;
    if (LSTATUS e = HandOutName(name, lpName, lpcchName)) return e;
    HandOutEmptyClass(lpClass, lpcchClass);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
    std::u16string name;
    if (LSTATUS e = SubkeyName(hKey, dwIndex, name, lpftLastWriteTime)) return e;
    if (LSTATUS e = HandOutName(tz::text::Utf16ToCp936(name), lpName, lpcchName)) return e;
    HandOutEmptyClass(lpClass, lpcchClass);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
    // The length goes in by the address of a local copy, so the caller never learns the name's
    // length. A buffer too small still gives ERROR_MORE_DATA.
    return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    Value value;
    if (LSTATUS e = ValueAt(hKey, dwIndex, value)) return e;
    // The name is handed out before the data, so a short name buffer returns before any data is
    // written.
    if (LSTATUS e = HandOutName(value.name, lpValueName, lpcchValueName)) return e;
    return HandOut(value.type, value.data, lpType, lpData, lpcbData);
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    Value value;
    if (LSTATUS e = ValueAt(hKey, dwIndex, value)) return e;
    // Both the name and the text data are given in code page 936, and the lengths handed out count
    // narrow bytes.
    if (LSTATUS e = HandOutName(tz::text::Utf16ToCp936(value.name), lpValueName, lpcchValueName)) return e;
    return HandOut(value.type, NarrowData(value), lpType, lpData, lpcbData);
}

namespace {

template <typename Char>
LSTATUS QueryInfo(HKEY hKey, Char* lpClass, LPDWORD lpcchClass, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                  LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                  LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
    OpenKey key;
    HiveFileState state;
    if (LSTATUS e = LoadKey(hKey, key, state)) return e;
    const std::vector<std::u16string> subkeys = SubkeyNames(state, key.path);
    const std::vector<Value> values = ValuesOf(state, key.path);
    // Name lengths are counted in UTF-16 characters and data sizes in stored bytes, for the A call
    // as well.
    size_t longestSubkey = 0, longestName = 0, largestData = 0;
    for (const auto& name : subkeys) longestSubkey = std::max(longestSubkey, name.size());
    for (const Value& v : values) {
        longestName = std::max(longestName, v.name.size());
        largestData = std::max(largestData, v.data.size());
    }
    HandOutEmptyClass(lpClass, lpcchClass);
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(longestSubkey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(longestName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(largestData);
    if (lpcbSecurityDescriptor) {
        DWORD size = 0;
        // The security size comes from RegGetKeySecurity called with no buffer.
        // ERROR_INSUFFICIENT_BUFFER carries that size, a success there is reported as
        // ERROR_INVALID_FUNCTION, and any other error is returned as it is.
        const LSTATUS e = RegGetKeySecurity(
            hKey, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, &size);
        if (e != ERROR_INSUFFICIENT_BUFFER) return e == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : e;
        *lpcbSecurityDescriptor = size;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = HiveTime(key.hive);
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
    return QueryInfo(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                     lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
    return QueryInfo(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                     lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

namespace tz::registry {

// Example: the path "Software\Foo" gives "", then the text of Software's security line, then
// Foo's; each text is converted from UTF-16 to UTF-8.
LSTATUS KeyListChain(HKEY hKey, const std::u16string& subKey, std::vector<std::string>& chain) {
    chain.clear();
    const std::optional<OpenKey> base = KeyOf(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    std::u16string path;
    if (!JoinPath(base->path, subKey.c_str(), path)) return ERROR_BAD_PATHNAME;
    HiveFileState state;
    if (DWORD e = Load(base->hive, state)) return static_cast<LSTATUS>(e);
    if (DWORD e = CheckExists(state, *base)) return static_cast<LSTATUS>(e);
    if (!path.empty() && state.Find(path) == nullptr) return ERROR_FILE_NOT_FOUND;
    chain.push_back("");
    // The same prefix walk as RegCreateKeyExW, with one entry for each level of the path.
    for (size_t end = 0; !path.empty() && end != std::u16string::npos;) {
        end = path.find(u'\\', end + 1);
        const IniSection* section = state.Find(path.substr(0, end));
        chain.push_back(section ? tz::text::Utf16ToUtf8(section->Value(kSecurityLine)) : std::string());
    }
    return ERROR_SUCCESS;
}

LSTATUS ChangeKeyList(HKEY hKey, const std::u16string& subKey,
                      const std::function<LSTATUS(const std::vector<std::string>& chain, std::string& own)>& make) {
    const std::optional<OpenKey> base = KeyOf(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    std::u16string path;
    if (!JoinPath(base->path, subKey.c_str(), path)) return ERROR_BAD_PATHNAME;
    // The lock covers both the chain read and the write, so `make` sees the list it replaces.
    const tz::profile::FileLock lock(HiveFile(base->hive));
    std::vector<std::string> chain;
    if (LSTATUS e = KeyListChain(hKey, subKey, chain)) return e;
    // The hive check follows the chain, so a bad handle or a missing key answers its own error
    // first.
    if (path.empty()) return ERROR_ACCESS_DENIED;
    std::string own = chain.back();
    // An error from `make` returns before the hive is loaded for writing, so nothing is written.
    if (LSTATUS e = make(chain, own)) return e;
    HiveFileState state;
    // The hive is read again because KeyListChain kept its own copy; the lock is still held.
    if (DWORD e = Load(base->hive, state)) return static_cast<LSTATUS>(e);
    IniSection* section = state.Find(path);
    if (section == nullptr) return ERROR_KEY_DELETED;
    auto& lines = section->values;
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [](const auto& line) { return SameAsciiNoCase(line.first, kSecurityLine); });
    const std::u16string text = tz::text::Utf8ToUtf16(own);
    if (own.empty()) {
        // Dropping a line that is not there writes nothing.
        if (at == lines.end()) return ERROR_SUCCESS;
        lines.erase(at);
    } else if (at != lines.end()) {
        at->second = text;
    } else {
        lines.emplace_back(kSecurityLine, text);
    }
    return static_cast<LSTATUS>(Save(state));
}

}  // namespace tz::registry

// ---- A hive taken as a whole (hive_edit.h) ----


namespace tz::registry {

// The parsed hive, plus whether any edit has changed it since it was loaded.
struct HiveView::State {
    HiveFileState hive;
    bool changed = false;
};

// The data include one terminator, so Sz("", u"ab") holds 6 bytes.
HiveValue HiveValue::Sz(const std::u16string& name, const std::u16string& text) {
    HiveValue v{name, REG_SZ, {}};
    v.data.resize((text.size() + 1) * 2);
    std::memcpy(v.data.data(), text.c_str(), v.data.size());
    return v;
}

// Each string ends with a terminator and one more ends the list: {"a", "b"} gives a\0b\0\0 in 10
// bytes, and no strings give 2 bytes.
HiveValue HiveValue::MultiSz(const std::u16string& name, const std::vector<std::u16string>& strings) {
    std::u16string all;
    for (const std::u16string& s : strings) all += s + u'\0';
    all += u'\0';
    HiveValue v{name, REG_MULTI_SZ, {}};
    v.data.resize(all.size() * 2);
    std::memcpy(v.data.data(), all.data(), v.data.size());
    return v;
}

HiveValue HiveValue::Dword(const std::u16string& name, DWORD value) {
    HiveValue v{name, REG_DWORD, std::vector<BYTE>(4)};
    std::memcpy(v.data.data(), &value, 4);
    return v;
}

// Stops at the first terminator, or takes all the data when there is none; an odd last byte is
// ignored.
std::u16string HiveValue::Text() const {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return u"";
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    const size_t end = text.find(u'\0');
    return end == std::u16string::npos ? text : text.substr(0, end);
}

// An empty string marks the end of the list, so an empty string in the middle ends the result
// there.
std::vector<std::u16string> HiveValue::Strings() const {
    std::vector<std::u16string> strings;
    if (type != REG_MULTI_SZ) return strings;
    std::u16string all(data.size() / 2, u'\0');
    std::memcpy(all.data(), data.data(), all.size() * 2);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(u'\0', start);
        if (end == std::u16string::npos) end = all.size();
        if (end == start) break;
        strings.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

bool HiveValue::AsDword(DWORD& value) const {
    if (type != REG_DWORD || data.size() != 4) return false;
    std::memcpy(&value, data.data(), 4);
    return true;
}

// Names match without regard to ASCII case, as the registry calls match them.
bool HiveValue::operator==(const HiveValue& other) const {
    return SameAsciiNoCase(name, other.name) && type == other.type && data == other.data;
}

HiveView::HiveView() : state_(std::make_unique<State>()) {}
HiveView::~HiveView() = default;

// An empty path is the hive itself, which always exists.
bool HiveView::HasKey(const std::u16string& path) const { return path.empty() || state_->hive.Find(path) != nullptr; }

std::vector<std::u16string> HiveView::SubKeys(const std::u16string& path) const {
    return SubkeyNames(state_->hive, path);
}

bool HiveView::Value(const std::u16string& path, const std::u16string& name, HiveValue& value) const {
    // The same rules as ReadValue: the hive root holds no values.
    IniSection* section = path.empty() ? nullptr : state_->hive.Find(path);
    ::Value v;
    if (section == nullptr || !FindValue(*section, name, v)) return false;
    value = HiveValue{v.name, v.type, v.data};
    return true;
}

std::u16string HiveView::Text(const std::u16string& path, const std::u16string& name) const {
    HiveValue v;
    return Value(path, name, v) ? v.Text() : std::u16string();
}

// As in RegCreateKeyExW, each missing prefix gets a section, and only an added section marks the
// view changed.
void HiveView::CreateKey(const std::u16string& path) {
    for (size_t end = 0; !path.empty() && end != std::u16string::npos;) {
        end = path.find(u'\\', end + 1);
        const std::u16string prefix = path.substr(0, end);
        if (state_->hive.Find(prefix) == nullptr) {
            state_->hive.sections.push_back(IniSection{Escape(prefix, true), {}});
            state_->changed = true;
        }
    }
}

void HiveView::SetValue(const std::u16string& path, const HiveValue& value) {
    // The hive root holds no values, so a value set there is ignored.
    if (path.empty()) return;
    CreateKey(path);
    IniSection* section = state_->hive.Find(path);
    ::Value v{value.name, value.type, value.data};
    ::Value old;
    size_t index = 0;
    if (FindValue(*section, value.name, old, &index)) {
        // Equal type and bytes leave the view untouched, so a pass that sets every value as it
        // already is writes nothing.
        if (old.type == v.type && old.data == v.data) return;
        v.name = old.name;  // the spelling of its creation stays
        section->values[index] = ValueLine(v);
    } else {
        section->values.push_back(ValueLine(v));
    }
    state_->changed = true;
}

void HiveView::DeleteValue(const std::u16string& path, const std::u16string& name) {
    IniSection* section = path.empty() ? nullptr : state_->hive.Find(path);
    ::Value old;
    size_t index = 0;
    if (section == nullptr || !FindValue(*section, name, old, &index)) return;
    section->values.erase(section->values.begin() + static_cast<std::ptrdiff_t>(index));
    state_->changed = true;
}

void HiveView::DeleteTree(const std::u16string& path) {
    if (path.empty()) return;
    // Removes the key and every section below it, compared by unescaped names; a missing key
    // changes nothing.
    const size_t removed = std::erase_if(state_->hive.sections, [&](const IniSection& s) {
        const std::u16string full = Unescape(s.name);
        return SameAsciiNoCase(full, path) || Below(full, path);
    });
    if (removed != 0) state_->changed = true;
}

bool HiveView::Changed() const { return state_->changed; }

namespace {

// Only the two hive roots are accepted, not handles from RegOpenKeyEx.
bool HiveOf(HKEY key, Hive& hive) {
    if (key == HKEY_LOCAL_MACHINE) hive = Hive::kLocalMachine;
    else if (key == HKEY_CURRENT_USER) hive = Hive::kCurrentUser;
    else return false;
    return true;
}

}  // namespace

// No lock is taken, so the view is a snapshot that later writes by others do not change. The
// changed flag is reset for the new read.
LSTATUS ReadHive(HKEY hive, HiveView& view) {
    Hive which;
    if (!HiveOf(hive, which)) return ERROR_INVALID_HANDLE;
    view.state().changed = false;
    return static_cast<LSTATUS>(Load(which, view.state().hive));
}

LSTATUS EditHive(HKEY hive, const std::function<void(HiveView&)>& edit) {
    Hive which;
    if (!HiveOf(hive, which)) return ERROR_INVALID_HANDLE;
    // The lock spans the read, the edit and the write, so a registry write made in between by
    // another caller cannot be overwritten and lost.
    const tz::profile::FileLock lock(HiveFile(which));
    HiveView view;
    if (DWORD e = Load(which, view.state().hive)) return static_cast<LSTATUS>(e);
    edit(view);
    // The file is saved only when an edit changed the view.
    if (!view.Changed()) return ERROR_SUCCESS;
    return static_cast<LSTATUS>(Save(view.state().hive));
}

}  // namespace tz::registry
