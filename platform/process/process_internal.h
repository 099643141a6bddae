// What the files of the process room share among themselves.
#pragma once

#include <string>

#include "platform/base/base.h"

namespace tz::process::detail {

// What a creator tells a program it starts on the machine (UTF-8): its
// Windows command line, its image's Windows path, its current directory.
constexpr char kCommandLineVariable[] = "TZ9050LB_PROCESS_COMMAND_LINE";
constexpr char kImageVariable[] = "TZ9050LB_PROCESS_IMAGE";
constexpr char kDirectoryVariable[] = "TZ9050LB_PROCESS_DIRECTORY";

// Keeps the thread's last error across the profile reads that a call makes
// on its way (they set it when the profile's file is missing).
class KeepLastError {
public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    DWORD error_;
};

// The test hook's parts (image.h): each puts its own state back.
void RestoreRedirection();
void RestoreCurrentDirectory();
void RestoreTokenPrivileges();

// The bitness of the process of a process handle, or of this process for
// GetCurrentProcess(); false for a handle that is no process handle.
bool BitsOfProcess(HANDLE process, int& bits);
// Whether a handle stands for this process: GetCurrentProcess(), or a
// process handle of this process's own id.
bool IsThisProcess(HANDLE process);
// Whether a process handle (not a thread's) is one on the machine's shell
// (shell_process.h), and its access; false for a handle that is no process
// handle.
bool ProcessHandleAccess(HANDLE process, bool& shell, DWORD& access);

// The Windows image path of this process: the one its creator gave, else
// "" (a program not started on the machine).
std::u16string OwnImagePath();

// CloseHandle's parts for snapshots and tokens; false when the handle is
// not of that kind.
bool CloseSnapshot(HANDLE handle);
bool CloseToken(HANDLE handle);

}  // namespace tz::process::detail
