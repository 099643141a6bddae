// The shell's start of a program or a document.
#include "platform/process/shell_execute.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/process/win_exec.h"
#include "platform/process/current_directory.h"
#include "platform/process/processes.h"
#include "platform/text/text.h"

// Passed to posix_spawnp so the opener gets this process's host environment.
extern char** environ;

namespace tz::process {
namespace {

// ShellExecute reports its result in the HINSTANCE value itself: values above 32 mean success,
// which is why 42 marks it below. The Win32 error is set as last error alongside.
HINSTANCE Answer(int code, DWORD error) {
    SetLastError(error);
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
}

std::u16string Extension(const std::u16string& path) {
    const size_t slash = path.find_last_of(u'\\');
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return u"";
    return path.substr(dot);
}

// Hands a document or folder to the desktop's opener, not awaited; the
// openers started earlier that have ended are reaped here, only ours.
bool Open(const std::string& host) {
    static std::mutex startedLock;
    static std::vector<pid_t> started;
    const std::lock_guard<std::mutex> hold(startedLock);
    // waitpid with WNOHANG answers 0 while an opener still runs, and nonzero once it is reaped or
    // on error, so only living openers stay listed. Only pids in this list are waited for, never
    // other children of the process.
    std::erase_if(started, [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; });
    std::string opener = "xdg-open";
    std::string argument = host;
    // argv needs writable char*, so it points into these local copies.
    char* argv[] = {opener.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    started.push_back(pid);
    return true;
}

HINSTANCE Execute(const std::u16string* verb, const std::u16string& file, const std::u16string* parameters,
                  const std::u16string* directory) {
    // A null or empty verb counts as "open"; any other verb has no association.
    if (verb != nullptr && !verb->empty() && !tz::text::SameAsciiNoCase(*verb, std::u16string(u"open")))
        return Answer(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    if (file.empty()) return Answer(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    std::u16string base = CurrentDirectory();
    if (directory != nullptr && !directory->empty()) base = FullPath(*directory);
    const bool relative = !(file.size() >= 2 && file[1] == u':') && file[0] != u'\\' && file[0] != u'/';
    const std::u16string target = FullPath(relative ? base + u"\\" + file : file);

    const std::string host = tz::machine::FileHostPath(target);
    struct stat st;
    // A missing target is file-not-found when its host folder exists. Otherwise it is
    // path-not-found, as is a path with no host mapping (empty host).
    if (host.empty() || ::stat(host.c_str(), &st) != 0) {
        const size_t slash = host.find_last_of('/');
        const bool folderThere =
            !host.empty() && slash != std::string::npos && ::stat(host.substr(0, slash).c_str(), &st) == 0;
        return folderThere ? Answer(SE_ERR_FNF, ERROR_FILE_NOT_FOUND) : Answer(SE_ERR_PNF, ERROR_PATH_NOT_FOUND);
    }
    if (!S_ISDIR(st.st_mode) && tz::text::SameAsciiNoCase(Extension(target), std::u16string(u".exe"))) {
        // Quoting keeps a target with blanks as one token for the program's command line.
        std::u16string line = u"\"" + target + u"\"";
        if (parameters != nullptr && !parameters->empty()) line += u" " + *parameters;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        const std::u16string folder = directory != nullptr && !directory->empty() ? base : CurrentDirectory();
        if (!CreateProcessW(target.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                            &startup, &info)) {
            const DWORD error = GetLastError();
            // Maps CreateProcess errors to ShellExecute codes; any error not listed becomes
            // SE_ERR_ACCESSDENIED.
            switch (error) {
                case ERROR_FILE_NOT_FOUND: return Answer(SE_ERR_FNF, error);
                case ERROR_PATH_NOT_FOUND:
                case ERROR_DIRECTORY: return Answer(SE_ERR_PNF, error);
                case ERROR_BAD_EXE_FORMAT: return Answer(ERROR_BAD_FORMAT, error);
                case ERROR_NOT_ENOUGH_MEMORY: return Answer(SE_ERR_OOM, error);
                default: return Answer(SE_ERR_ACCESSDENIED, error);
            }
        }
        // The started program is not awaited, so neither handle is kept.
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return Answer(42, ERROR_SUCCESS);
    }
    // Files without an extension get no association. Folders go on to the opener.
    if (!S_ISDIR(st.st_mode) && Extension(target).size() < 2) return Answer(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    // Open fails only when spawning xdg-open fails, not when xdg-open later finds no handler.
    if (!Open(host)) return Answer(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    return Answer(42, ERROR_SUCCESS);
}

}  // namespace
}  // namespace tz::process

HINSTANCE ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory, INT) {
    // Null arguments stay null pointers for Execute, which treats them like empty strings.
    const std::u16string verb = lpOperation ? lpOperation : u"";
    const std::u16string parameters = lpParameters ? lpParameters : u"";
    const std::u16string directory = lpDirectory ? lpDirectory : u"";
    return tz::process::Execute(lpOperation ? &verb : nullptr, lpFile ? lpFile : u"",
                                lpParameters ? &parameters : nullptr, lpDirectory ? &directory : nullptr);
}

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory, INT) {
    using tz::text::Cp936ToUtf16;
    // The A form converts each string from code page 936, then follows the same path as the W
    // form.
    const std::u16string verb = lpOperation ? Cp936ToUtf16(lpOperation) : u"";
    const std::u16string parameters = lpParameters ? Cp936ToUtf16(lpParameters) : u"";
    const std::u16string directory = lpDirectory ? Cp936ToUtf16(lpDirectory) : u"";
    return tz::process::Execute(lpOperation ? &verb : nullptr, lpFile ? Cp936ToUtf16(lpFile) : u"",
                                lpParameters ? &parameters : nullptr, lpDirectory ? &directory : nullptr);
}
