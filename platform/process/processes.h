// Processes of the machine: starting a program of the machine, its handles,
// waiting for it, its exit code, opening and ending a running one.
//
// A program of the machine is a Windows path (tz::machine::FileHostPath, so
// WOW64 redirection applies) to a program file of the host; the file's image
// (platform/process/image.h) gives its bitness. Windows has no execute
// permission, so a program file copied into the machine is made executable
// for the host when it is started. The started program gets the creator's
// environment (tz::machine::ChildEnvironment) without the user-interface
// script (TZ9050LB_UI_ACTIONS, TZ9050LB_UI_SCREENSHOT, TZ9050LB_UI_DUMP,
// TZ9050LB_UI_ECHO: a program started by another is not driven by its
// creator's script), the machine's standard streams, not its creator's (no
// input; output and errors appended to <root>/processes/output.log), a
// session of its own (no terminal of its creator's), no signal blocked and
// SIGHUP, SIGINT, SIGQUIT and SIGTERM at their default, the folder of the
// platform library on LD_LIBRARY_PATH (the system's own libraries: the
// program file finds nothing beside itself), and its Windows
// command line, image path and current directory. Its host arguments are
// its command line split by the C runtime's rules without the program's
// token. Every started process is entered in the machine's process table
// (process_table.h), where its exit code is recorded when it ends.
//
// Process ids are the host's. The thread of PROCESS_INFORMATION stands for
// the program's first thread: its id is the process id, and its handle is
// signalled when the process ends.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/base/access_masks.h"

constexpr DWORD STILL_ACTIVE = 259;

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_VM_OPERATION = 0x0008;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_VM_WRITE = 0x0020;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;
constexpr DWORD THREAD_ALL_ACCESS = 0x001FFFFF;

constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD DEBUG_ONLY_THIS_PROCESS = 0x00000002;
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program of the machine. The program is lpApplicationName when
// given (a full path, or one relative to the current directory; nothing is
// appended to it), else the first token of lpCommandLine by the Windows
// rules: up to the closing quote of a quoted token; for an unquoted one,
// each prefix that ends before a blank, shortest first, until one is a file
// ("C:\My Dir\x.exe a" tries "C:\My.exe", then "C:\My Dir\x.exe"); ".exe" is
// appended to a name without extension; a bare name is looked for in the
// creator's own folder, the current directory, the system folder and the
// Windows folder. The command line is lpCommandLine, else lpApplicationName.
// The current directory is lpCurrentDirectory (ERROR_DIRECTORY when it is
// no folder) or the creator's. Security attributes, handle inheritance (no
// handle here is inheritable), STARTUPINFO's fields and the console, window
// and priority flags have no effect; an environment block, CREATE_SUSPENDED
// and the debug flags are not supported (ERROR_NOT_SUPPORTED).
// Failure: FALSE with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED (a folder), or ERROR_BAD_EXE_FORMAT for a file that is
// no program (or a 64-bit program on a 32-bit machine). Fault injection
// name: "CreateProcess".
TZ_EXPORT BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, void* lpProcessAttributes,
                              void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                              LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                              LPPROCESS_INFORMATION lpProcessInformation);
TZ_EXPORT BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void* lpProcessAttributes,
                              void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                              LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                              LPPROCESS_INFORMATION lpProcessInformation);

// The exit code of a process, STILL_ACTIVE while it runs. Needs
// PROCESS_QUERY_INFORMATION or PROCESS_QUERY_LIMITED_INFORMATION
// (ERROR_ACCESS_DENIED); a thread handle or another handle:
// ERROR_INVALID_HANDLE. A process that ended by a host signal that no
// TerminateProcess sent answers 0xC0000005 for a memory fault, 3 for an
// abort, else 1.
TZ_EXPORT BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// A handle to a running process of the machine (one in the process table),
// to this process or to the machine's shell (shell_process.h), with the
// access asked for; NULL with ERROR_INVALID_PARAMETER for an id of no such
// process. bInheritHandle has no effect.
TZ_EXPORT HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Ends a process: uExitCode becomes its exit code, and the call returns once
// the process has gone. Needs PROCESS_TERMINATE (ERROR_ACCESS_DENIED); a
// process that has ended already, and the machine's shell, which the
// machine keeps: ERROR_ACCESS_DENIED. Fault injection name:
// "TerminateProcess".
TZ_EXPORT BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// The pseudo handle of this process ((HANDLE)-1).
TZ_EXPORT HANDLE GetCurrentProcess();
TZ_EXPORT DWORD GetCurrentProcessId();
// The process's whole command line: the one its creator gave, else the
// host arguments joined by the Windows quoting rules.
TZ_EXPORT LPWSTR GetCommandLineW();
TZ_EXPORT LPSTR GetCommandLineA();

namespace tz::process {

// WaitForSingleObject's part for process and thread handles
// (platform/machine/events.h, which reaches it through the ground floor's
// table, upper_rooms.h): WAIT_OBJECT_0 once the process has ended,
// WAIT_TIMEOUT when it runs on after dwMilliseconds (INFINITE: without
// limit). A timed wait on the virtual clock does not wait: it moves the
// clock by the timeout. A process handle without SYNCHRONIZE: WAIT_FAILED
// with ERROR_ACCESS_DENIED. A handle to this process itself times out, and
// refuses INFINITE (WAIT_FAILED, ERROR_INVALID_PARAMETER), which could
// never end; so does a handle to the machine's shell, which never ends.
TZ_EXPORT bool IsProcessHandle(HANDLE handle);
TZ_EXPORT DWORD WaitForProcess(HANDLE handle, DWORD dwMilliseconds);
// CloseHandle's part for the room's handles (processes, threads,
// snapshots, tokens), reached the same way; false when the handle is none
// of them.
TZ_EXPORT bool CloseProcessHandle(HANDLE handle);

// Whether this process was started by another program of the machine.
TZ_EXPORT bool StartedOnMachine();
// The command line after the program's token, as the C runtime hands it to
// WinMain: the token ends at the first blank outside quotes, and the blanks
// after it are skipped (code page 936).
TZ_EXPORT std::string CommandLineTail();

// For a command of the machine that starts a program itself: what the
// program is told, the environment to start it with (`settings`,
// "NAME=value", are put in last, so they may give back a user-interface
// script), and its entry in the process table once it is started.
struct ProgramStart {
    std::u16string image;             // Windows path of the program
    std::u16string commandLine;       // its whole Windows command line
    std::u16string currentDirectory;  // empty: the creator's
};
TZ_EXPORT std::vector<std::string> ProgramEnvironment(const ProgramStart& start,
                                                      const std::vector<std::string>& settings = {});
// Enters a process that this process started; its exit is recorded by the
// process itself, or by RecordExitStatus after the caller has reaped it.
TZ_EXPORT bool EnterProcess(int pid, const ProgramStart& start);
TZ_EXPORT void RecordExitStatus(int pid, int waitStatus);

// The running processes of the machine.
struct RunningProcess {
    DWORD id;
    DWORD parentId;
    std::u16string image;  // Windows path
    int bits;
    DWORD threads;
};
TZ_EXPORT std::vector<RunningProcess> RunningProcesses();
// Ends every running process of the machine but this one, as
// TerminateProcess does; answers how many were ended.
TZ_EXPORT int EndMachineProcesses(UINT exitCode);

}  // namespace tz::process

// The calls on another process's memory (the machine's shell's).
#include "platform/process/shell_process.h"
