/*
 * Runs a WinExec command line. SplitCommandLine breaks the line into arguments, and
 * IsRegisteredBrowser checks the program path against the registry's App Paths. A registered
 * browser gets xdg-open spawned on its first argument; any other program gets the unchanged line
 * through StartProgram and CreateProcessA. Spawned openers go into a static list under a mutex and
 * are reaped without blocking on later browser calls. Both paths answer 33 on success.
 */
#include "platform/process/win_exec.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

#include "platform/machine/files.h"
#include "platform/process/processes.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

// Passed to posix_spawnp, so the opener inherits this process's environment.
extern char** environ;

namespace tz::process {

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    skipBlanks();
    // A line of blanks only gives no arguments, which WinExec answers with ERROR_BAD_FORMAT.
    if (i >= line.size()) return args;
    // The program: up to the closing quote, else to the first blank.
    std::string program;
    if (line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        // The program name takes no escapes: backslashes stay as they are, and an unclosed quote
        // takes the rest of the line.
        program = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') program += line[i++];
    }
    args.push_back(program);
    for (;;) {
        skipBlanks();
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            // Counts a run of backslashes; what they give depends on whether a quote follows the
            // run.
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') ++slashes, ++i;
            if (i < line.size() && line[i] == '"') {
                // Before a quote, 2n backslashes give n and the quote toggles quoting; 2n+1 give n
                // and a literal quote. For example, a\\\"b (three backslashes) gives a\"b.
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // Backslashes not followed by a quote are kept as they are.
                arg.append(slashes, '\\');
                // Rechecked because the backslash run moved i, which may now be past the end or at
                // an unquoted blank; that blank is left for skipBlanks.
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

namespace {

// The program is a browser of App Paths: its key exists and names its folder.
bool IsRegisteredBrowser(const std::string& program) {
    const size_t slash = program.rfind('\\');
    // A program path without a backslash has no folder to compare, so it is never taken for a
    // browser.
    if (slash == std::string::npos) return false;
    const std::string folder = program.substr(0, slash);
    const std::string name = program.substr(slash + 1);
    if (name.empty() || name.find('/') != std::string::npos) return false;
    HKEY key = nullptr;
    const std::string path = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char value[261] = {};
    // One byte is held back, so value stays terminated even when the stored string fills the
    // buffer without its own terminator.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const bool read = RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                          ERROR_SUCCESS &&
                      (type == REG_SZ || type == REG_EXPAND_SZ);
    RegCloseKey(key);
    if (!read) return false;
    std::string registered(value);
    // A trailing ";" and then a trailing backslash are dropped once each, so a Path of
    // "C:\Browser\;" matches the program folder "C:\Browser".
    if (!registered.empty() && registered.back() == ';') registered.pop_back();
    if (!registered.empty() && registered.back() == '\\') registered.pop_back();
    return tz::text::SameAsciiNoCase(registered, folder);
}

// A program of the machine, as CreateProcess starts it from the line.
UINT StartProgram(const char* line) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string commandLine = line;
    // CreateProcessA takes a writable command-line buffer (LPSTR), so a copy is passed instead of
    // the caller's constant string.
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        // Only not-found errors keep their code and a bad executable becomes ERROR_BAD_FORMAT;
        // every other failure answers 0.
        switch (const DWORD error = GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND: return error;
            case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
            default: return 0;
        }
    }
    // The program is not awaited, and both handles are closed at once.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 33;
}

}  // namespace
}  // namespace tz::process

UINT WinExec(LPCSTR lpCmdLine, UINT) {
    const std::vector<std::string> args = tz::process::SplitCommandLine(lpCmdLine ? lpCmdLine : "");
    if (args.empty() || args[0].empty()) return ERROR_BAD_FORMAT;
    // Other programs get the caller's line, not the split arguments, so CreateProcessA applies its
    // own parsing to it.
    if (!tz::process::IsRegisteredBrowser(args[0])) return tz::process::StartProgram(lpCmdLine);
    // Openers started earlier that have ended are reaped here, only ours.
    static std::mutex startedMutex;
    static std::vector<pid_t> started;
    const std::lock_guard<std::mutex> lock(startedMutex);
    // waitpid with WNOHANG answers 0 while the child still runs; any other answer (reaped, or an
    // error) drops the pid from the list.
    std::erase_if(started, [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; });
    std::string opener = "xdg-open";
    std::vector<char*> argv{opener.data()};
    // Only the first argument after the program is passed; any later ones are dropped. Without
    // one, xdg-open runs with no argument.
    std::string address = args.size() > 1 ? args[1] : std::string();
    if (args.size() > 1) argv.push_back(address.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Any spawn failure answers ERROR_FILE_NOT_FOUND and leaves the list of started openers
    // unchanged.
    if (::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return ERROR_FILE_NOT_FOUND;
    started.push_back(pid);
    return 33;
}
