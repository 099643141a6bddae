/*
 * Removes a device's keys under HKLM, calling the given ACL setter on each tree before it is
 * deleted. DeleteEnumKeyWithDriverKeys reads each instance's Driver value and accepts it only in
 * the shape IsDriverKeyName checks. It then deletes that Control\Class key and finally the Enum
 * key. DeleteMatchingSubkeys deletes the children of a parent whose upper-cased names contain a
 * fragment.
 */
#include "setup/engine/device_keys.h"

#include <cctype>

#include "platform/registry/registry.h"

namespace setup {
namespace {

// Ends in a backslash so that a checked Driver value is appended as it is, for example giving
// ...\Class\{GUID}\0001.
constexpr char kClassKeys[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The data of the instance's value named exactly "Driver", "" when none.
std::string DriverValue(HKEY instance) {
    for (DWORD index = 0;; ++index) {
        char name[256] = {};
        char data[256] = {};
        DWORD nameSize = sizeof name;
        // One byte is held back, so the zeroed buffer always ends the data with a zero byte.
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        // Any failure ends the search with an empty result, including a name or data too long for
        // its 256-byte buffer.
        if (RegEnumValueA(instance, index, name, &nameSize, nullptr, &type, reinterpret_cast<LPBYTE>(data),
                          &dataSize) != ERROR_SUCCESS)
            return "";
        if (std::string(name) == "Driver") return data;
    }
}

}  // namespace

bool IsDriverKeyName(const std::string& value) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\NNNN
    if (value.size() != 38 + 1 + 4 || value[0] != '{' || value[37] != '}' || value[38] != '\\') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? value[i] != '-' : !IsHex(value[i])) return false;
    }
    for (size_t i = 39; i < value.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(value[i]))) return false;
    return true;
}

bool DeleteEnumKeyWithDriverKeys(const std::string& enumKey, const KeyAclSetter& setKeyAclRecursive, int& error) {
    setKeyAclRecursive(enumKey.c_str());
    HKEY device = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, enumKey.c_str(), 0, WRITE_DAC | KEY_READ, &device) != ERROR_SUCCESS)
        return false;
    char instanceName[MAX_PATH];
    // Nothing under the Enum key is deleted inside this loop, so counting the index up visits each
    // instance once.
    for (DWORD index = 0; RegEnumKeyA(device, index, instanceName, MAX_PATH) == ERROR_SUCCESS; ++index) {
        HKEY instance = nullptr;
        const LSTATUS opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, (enumKey + "\\" + instanceName).c_str(), 0,
                                             KEY_READ, &instance);
        if (opened != ERROR_SUCCESS) {
            error = static_cast<int>(opened);
            continue;
        }
        const std::string driver = DriverValue(instance);
        RegCloseKey(instance);
        if (!IsDriverKeyName(driver)) continue;
        const std::string classKey = kClassKeys + driver;
        setKeyAclRecursive(classKey.c_str());
        error = static_cast<int>(SHDeleteKeyA(HKEY_LOCAL_MACHINE, classKey.c_str()));
    }
    error = 0;
    RegCloseKey(device);
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, enumKey.c_str());
    return true;
}

bool DeleteMatchingSubkeys(const std::string& parent, const char* fragment, const KeyAclSetter& setKeyAclRecursive) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    char name[MAX_PATH];
    for (DWORD index = 0; RegEnumKeyA(key, index, name, MAX_PATH) == ERROR_SUCCESS;) {
        // Only the name is upper-cased, so the fragment must already be upper case to match.
        if (Upper(name).find(fragment) == std::string::npos) {
            ++index;
            continue;
        }
        const std::string path = parent + "\\" + name;
        setKeyAclRecursive(path.c_str());
        // A deletion renumbers the remaining subkeys, so the walk starts again at 0: after index 2
        // is deleted, the former index 3 becomes 2.
        if (SHDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS)
            index = 0;
        else
            ++index;
    }
    RegCloseKey(key);
    return true;
}

}  // namespace setup
