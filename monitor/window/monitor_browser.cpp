/*
 * Builds a command line for a web browser found through the App Paths registry keys and starts it
 * on the order-page address, but only once IsWebAddress has accepted that address.
 */
#include "monitor/window/monitor_browser.h"

#include <cstring>

#include "platform/machine/machine.h"
#include "platform/process/win_exec.h"
#include "platform/registry/registry.h"
#include "platform/user/user.h"

namespace tz::monitor {

namespace {

constexpr char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr size_t kPathRoom = 260;

// HKLM App Paths\<program> "Path", at most 260 bytes; empty when missing.
std::string AppPath(const char* program) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAppPaths) + program).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    // The read size is one byte less than value's room, so a value filling all 260 bytes still
    // leaves a terminating zero; strnlen bounded by size drops any terminator the value carried.
    char value[kPathRoom + 1] = {};
    DWORD size = kPathRoom;
    const LSTATUS read = RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::string(value, strnlen(value, size)) : std::string();
}

// Only text is lower-cased, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(const std::string& address) {
    size_t start = 0;
    if (StartsWithNoCase(address, "http://")) start = 7;
    else if (StartsWithNoCase(address, "https://")) start = 8;
    else return false;
    if (address.size() <= start || address.size() > 259 || address[start] == '/') return false;
    static const char kUrlCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$&'()*+,;=%";
    return address.find_first_not_of(kUrlCharacters) == std::string::npos;
}

std::string BrowserCommandLine(const std::string& address) {
    std::string program = AppPath("IEXPLORE.EXE");
    if (!program.empty()) {
        // The Path value named for IEXPLORE.EXE loses its last character before the program name
        // is appended; the Netscape value is used as read.
        program.pop_back();
        program += "\\Iexplore.exe";
    } else if (!(program = AppPath("Netscape.exe")).empty()) {
        program += "\\Netscape.exe";
    } else {
        program = "C:\\Program Files\\Internet Explorer\\Iexplore.exe";
    }
    return "\"" + program + "\" " + address;
}

bool StartBrowser(const std::string& address) {
    if (!IsWebAddress(address)) {
        OutputDebugStringA("PSM:  StartBrowser: the order page address is not an http or https address; "
                           "no browser started\r\n");
        return false;
    }
    // WinExec answers 31 or less when it fails.
    return WinExec(BrowserCommandLine(address).c_str(), SW_SHOW) > 31;
}

}  // namespace tz::monitor
