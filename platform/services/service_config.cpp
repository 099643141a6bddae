/*
 * Reads and writes a service's settings as values under
 * HKLM\SYSTEM\CurrentControlSet\Services\<name> through the registry calls. ReadConfig starts from
 * the defaults and replaces one only when its value exists with the expected type, so a missing
 * key or a wrongly typed value leaves the default. WriteConfig creates the key when needed, writes
 * only the fields the change carries, and answers the first failing write while still attempting
 * the rest. Text values are stored as UTF-16 with their terminators, and the dependency list as
 * REG_MULTI_SZ.
 */
#include "platform/services/service_config.h"

#include <cstring>

#include "platform/registry/registry.h"

namespace tz::services::internal {
namespace {

// The path is relative to HKEY_LOCAL_MACHINE, with the name appended as given.
std::u16string KeyPath(const std::u16string& name) { return u"SYSTEM\\CurrentControlSet\\Services\\" + name; }

// The value counts only when the read succeeds, its type is REG_DWORD and exactly 4 bytes came
// back; otherwise out keeps what it held, which in ReadConfig is the default.
bool ReadDword(HKEY key, const char16_t* value, DWORD& out) {
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return false;
    out = data;
    return true;
}

// The UTF-16 units of a text value, terminators included.
bool ReadText(HKEY key, const char16_t* value, DWORD wantedType, std::u16string& out) {
    // The first query passes no buffer so that it only learns the type and size in bytes.
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != wantedType)
        return false;
    // size / 2 drops an odd trailing byte; for example, 11 bytes give 5 units.
    std::u16string text(size / 2, u'\0');
    // A value of size 0 skips the second read and answers an empty text.
    if (size != 0 && RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
                         ERROR_SUCCESS)
        return false;
    // The second read reports the bytes it actually wrote, so the text is cut to that count.
    text.resize(size / 2);
    out = std::move(text);
    return true;
}

DWORD SetDword(HKEY key, const char16_t* value, DWORD data) {
    // Always 4 bytes: the DWORD as it lies in memory.
    return static_cast<DWORD>(RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4));
}

// `units` are the value's UTF-16 units with their terminators.
DWORD SetText(HKEY key, const char16_t* value, DWORD type, const std::u16string& units) {
    // The byte count is the unit count times 2, terminators included, since callers pass them in
    // units.
    return static_cast<DWORD>(RegSetValueExW(key, value, 0, type, reinterpret_cast<const BYTE*>(units.data()),
                                             static_cast<DWORD>(units.size() * 2)));
}

// Appends one NUL; for REG_MULTI_SZ it is applied to each entry and then to the whole list, so
// {"A","B"} becomes "A\0B\0\0".
std::u16string Terminated(const std::u16string& text) { return text + u'\0'; }

}  // namespace

ServiceConfig ReadConfig(const std::u16string& name) {
    ServiceConfig config;
    // The display name starts as the service name, so a missing key or an empty DisplayName still
    // answers a usable name.
    config.displayName = name;
    HKEY key = nullptr;
    // A key that cannot be opened answers all defaults and reports no error.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return config;
    ReadDword(key, u"Type", config.type);
    ReadDword(key, u"Start", config.startType);
    ReadDword(key, u"ErrorControl", config.errorControl);
    std::u16string text;
    if (ReadText(key, u"DisplayName", REG_SZ, text)) {
        // Cuts at the first NUL, dropping the terminator and anything stored after it.
        text.resize(std::u16string(text.c_str()).size());
        if (!text.empty()) config.displayName = text;
    }
    // Splits at each NUL; "A\0B\0\0" gives A and B, and an empty entry stops the reading, so
    // nothing after it is taken.
    if (ReadText(key, u"DependOnService", REG_MULTI_SZ, text)) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(u'\0', start);
            if (end == std::u16string::npos) end = text.size();
            if (end == start) break;  // the list's end
            config.dependencies.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    RegCloseKey(key);
    return config;
}

DWORD WriteConfig(const std::u16string& name, const ConfigChange& change) {
    HKEY key = nullptr;
    // The key is created if missing; on failure the registry's status is answered and nothing is
    // written.
    if (const LSTATUS e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, nullptr,
                                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return static_cast<DWORD>(e);
    DWORD e = ERROR_SUCCESS;
    // Only the first error is kept; later writes still run, so a failure partway leaves earlier
    // values written and later ones attempted.
    const auto step = [&e](DWORD result) {
        if (e == ERROR_SUCCESS) e = result;
    };
    if (change.type) step(SetDword(key, u"Type", *change.type));
    if (change.startType) step(SetDword(key, u"Start", *change.startType));
    if (change.errorControl) step(SetDword(key, u"ErrorControl", *change.errorControl));
    if (change.imagePath) step(SetText(key, u"ImagePath", REG_EXPAND_SZ, Terminated(*change.imagePath)));
    if (change.group) step(SetText(key, u"Group", REG_SZ, Terminated(*change.group)));
    if (change.dependencies) {
        // An empty list removes the value, and a value that was already absent counts as success.
        if (change.dependencies->empty()) {
            const LSTATUS d = RegDeleteValueW(key, u"DependOnService");
            step(d == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(d));
        } else {
            std::u16string list;
            for (const auto& d : *change.dependencies) list += Terminated(d);
            step(SetText(key, u"DependOnService", REG_MULTI_SZ, Terminated(list)));
        }
    }
    if (change.objectName) step(SetText(key, u"ObjectName", REG_SZ, Terminated(*change.objectName)));
    if (change.displayName) step(SetText(key, u"DisplayName", REG_SZ, Terminated(*change.displayName)));
    // The key is closed after every write, whatever their results.
    RegCloseKey(key);
    return e;
}

}  // namespace tz::services::internal
