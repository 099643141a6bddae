// Processes of the machine, through the probe program started in it: what
// the started program sees, its exit code, the program search, waits,
// snapshots, ending a process, WinExec, and the unattended message loop.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/process/win_exec.h"
#include "platform/process/current_directory.h"
#include "platform/process/system_info.h"
#include "platform/process/toolhelp.h"
#include "platform/user/user.h"
#include "tests/platform/probe_fixture.h"
#include "tests/support/processes.h"

namespace fs = std::filesystem;
using tz::machine::HostPath;

namespace {

// An environment variable set for one test and put back after it.
class ScopedVariable {
public:
    // Copies the variable's old value, if it has one, before setenv or unsetenv runs, because the
    // pointer getenv answers may not outlive a change to that variable. A null value unsets the
    // variable for the test's span instead of setting it to an empty string.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Puts back exactly what was there: a variable that had no value is unset again, not left set
    // to an empty string.
    ~ScopedVariable() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    // Copying is deleted so that only one destructor restores the variable; a second one could
    // undo a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    // Empty when the variable was unset, which keeps "unset" apart from "set to the empty string".
    std::optional<std::string> old_;
};

// The entry file of a process in the machine's process table.
std::string EntryText(const std::string& root, DWORD pid) {
    for (const auto& e : fs::directory_iterator(root + "/processes")) {
        const std::string name = e.path().filename().string();
        // A starts-with test: rfind from position 0 matches only at the front. The dash keeps pid
        // 12 from matching a file named "123-…".
        if (name.rfind(std::to_string(pid) + "-", 0) != 0) continue;
        std::string bytes;
        tz::machine::ReadWholeFile(e.path().string(), bytes);
        return bytes;
    }
    return "<none>";
}

// Lists every process of one toolhelp snapshot through the wide First/Next calls, copying each
// record, and expects the walk to stop only because the list ran out.
std::vector<PROCESSENTRY32W> Snapshot() {
    std::vector<PROCESSENTRY32W> entries;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    // The record size must be that of the wide record; a smaller size is refused with
    // ERROR_BAD_LENGTH, as the narrow check below shows.
    entry.dwSize = sizeof entry;
    // The same record is refilled on each step, so push_back takes a copy of each state.
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        entries.push_back(entry);
    // Distinguishes a list that ran out from a walk that stopped on some other error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(CloseHandle(snapshot));
    return entries;
}

// Each test gets a C:\out folder for the probe's reports, and the clock is put back to the real
// one afterwards so a test that switched to the virtual clock cannot leak it into the next.
class ProcessesTest : public tz::test::ProbeTest {
protected:
    void SetUp() override {
        ProbeTest::SetUp();
        // The probe writes with CREATE_ALWAYS, which makes files but not folders, so the report
        // folder must exist before any probe starts.
        fs::create_directories(HostPath(u"C:\\out"));
    }
    void TearDown() override {
        tz::clock::UseReal();
        ProbeTest::TearDown();
    }
};

// The program sees the command line, directory, bitness and system its
// creator gave it, and none of its creator's user-interface script.
TEST_F(ProcessesTest, StartedProgramSeesWhatItsCreatorGave) {
    // Set in the creator only; the report's UiActions line must come back empty, showing the
    // started program does not inherit this variable.
    const ScopedVariable script("TZ9050LB_UI_ACTIONS", "/tmp/creator-actions.txt");
    // The two blanks and the quotes survive verbatim in CommandLine and AfxCmdLine, while the
    // argument split merges the blanks and drops the quotes, giving "report|C:\out\r.txt|two
    // words|exit|300".
    const std::string line =
        "\"C:\\Program Files (x86)\\Probe\\probe.exe\" report C:\\out\\r.txt  \"two words\" exit 300";
    PROCESS_INFORMATION info{};
    // A current directory is given, so the report must show C:\Windows rather than the creator's
    // directory.
    ASSERT_TRUE(Start(line, info, nullptr, "C:\\Windows")) << GetLastError();
    EXPECT_EQ(info.dwThreadId, info.dwProcessId);
    const DWORD pid = info.dwProcessId;
    // 300 does not fit in a byte; a truncated code would come back as 300 mod 256 = 44.
    EXPECT_EQ(Finish(info), 300u) << "the whole exit code, not its low byte";

    auto report = Report(u"C:\\out\\r.txt");
    EXPECT_EQ(report["CommandLine"], line);
    // The text after the program's own token, with the separating blank removed and the quotes
    // kept.
    EXPECT_EQ(report["AfxCmdLine"], "report C:\\out\\r.txt  \"two words\" exit 300");
    EXPECT_EQ(report["Arguments"], "report|C:\\out\\r.txt|two words|exit|300");
    EXPECT_EQ(report["CurrentDirectory"], "C:\\Windows");
    EXPECT_EQ(report["ImageBits"], "32");
    // A 32-bit program on the x64 machine: WOW64 is on, GetSystemInfo answers 0 (x86), and
    // GetNativeSystemInfo answers 9 (AMD64).
    EXPECT_EQ(report["IsWow64Process"], "1");
    EXPECT_EQ(report["SystemArchitecture"], "0");
    EXPECT_EQ(report["NativeArchitecture"], "9");
    // The test expects GetVersionExA to answer 6.2.9200 on this 10.0.19045 machine, not the
    // provisioned version.
    EXPECT_EQ(report["Version"], "6.2.9200");
    EXPECT_EQ(report["ProgramFiles"], "C:\\Program Files (x86)");
    EXPECT_EQ(report["UiActions"], "");
    // Read from /proc/self/exe, so it is the host file behind the Windows path.
    EXPECT_EQ(report["ImagePath"], HostPath(u"C:\\Program Files (x86)\\Probe\\probe.exe"));
    EXPECT_EQ(report["ProcessId"], std::to_string(pid));

    // Each key is searched with a line end on both sides, so it must be a whole line of the entry,
    // and not its first line.
    const std::string entry = EntryText(root(), pid);
    EXPECT_NE(entry.find("\nImage=C:\\Program Files (x86)\\Probe\\probe.exe\n"), std::string::npos) << entry;
    // The machine's parent id is the test process's own host pid.
    EXPECT_NE(entry.find("\nParentId=" + std::to_string(::getpid()) + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nBits=32\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nCommandLine=" + line + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExitCode=300\n"), std::string::npos) << entry;
}

// The same program on other machines, and a 64-bit one.
TEST_F(ProcessesTest, WhatTheProgramSeesOnEachMachine) {
    // told is the version the program is expected to be told; system and native are the two
    // processor-architecture numbers.
    struct Case {
        const char* version;
        const char* architecture;
        int bits;
        const char* system;
        const char* native;
        const char* told;
        const char* wow64;
        const char* programFiles;
    };
    // Traced: a 32-bit program on x86 sees 0/0 and no WOW64; on x64 or ia64 it sees 0 against
    // native 9 or 6, with WOW64 on and the (x86) folder; a 64-bit program on x64 sees 9/9 and no
    // WOW64.
    const Case cases[] = {
        {"5.1.2600", "x86", 32, "0", "0", "5.1.2600", "0", "C:\\Program Files"},
        {"5.2.3790", "x64", 32, "0", "9", "5.2.3790", "1", "C:\\Program Files (x86)"},
        {"6.1.7601", "x64", 64, "9", "9", "6.1.7601", "0", "C:\\Program Files"},
        {"5.2.3790", "ia64", 32, "0", "6", "5.2.3790", "1", "C:\\Program Files (x86)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.architecture + " " + std::to_string(c.bits));
        // Each case provisions a fresh machine and installs the matching probe. The same report
        // path is reused, since CREATE_ALWAYS overwrites it.
        UseMachine(c.version, c.architecture);
        InstallProbe("C:\\Probe\\p.exe", c.bits);
        PROCESS_INFORMATION info{};
        // No directory is given, so the new process takes the creator's current directory,
        // expected to be C:\.
        ASSERT_TRUE(Start("C:\\Probe\\p.exe report C:\\out\\m.txt", info));
        EXPECT_EQ(Finish(info), 0u);
        auto report = Report(u"C:\\out\\m.txt");
        EXPECT_EQ(report["ImageBits"], std::to_string(c.bits));
        EXPECT_EQ(report["SystemArchitecture"], c.system);
        EXPECT_EQ(report["NativeArchitecture"], c.native);
        EXPECT_EQ(report["Version"], c.told);
        EXPECT_EQ(report["IsWow64Process"], c.wow64);
        EXPECT_EQ(report["ProgramFiles"], c.programFiles);
        EXPECT_EQ(report["CurrentDirectory"], "C:\\") << "the creator's";
    }
    // A 64-bit program does not run on a 32-bit machine.
    UseMachine("10.0.19045", "x86");
    // A 64-bit image on the x86 machine is refused at start with ERROR_BAD_EXE_FORMAT.
    InstallProbe("C:\\Probe\\p.exe", 64);
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(Start("C:\\Probe\\p.exe", info));
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

TEST_F(ProcessesTest, ExitCodes) {
    struct Case {
        const char* code;
        DWORD expected;
    };
    // The code is parsed with atoi and kept whole: 256 stays 256 rather than becoming 0, and -1
    // comes back as the DWORD 0xFFFFFFFF.
    const Case cases[] = {{"0", 0}, {"7", 7}, {"256", 256}, {"-1", 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(Start(std::string(kProbe) + " exit " + c.code, info));
        EXPECT_EQ(Finish(info), c.expected);
    }
}

// The 32-bit program's files in the system folder land in SysWOW64 until
// it turns the redirection off (through the function it looks up by name);
// a 64-bit program's do not.
TEST_F(ProcessesTest, RedirectionOfTheProgramsFileCalls) {
    // Writes before.txt, turns redirection off, then writes after.txt through a lower-case,
    // forward-slash spelling of the same folder. The exit code of 0 also shows that the nowow64
    // lookup succeeded for both bitnesses, since a failed lookup sets 90.
    for (int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        InstallProbe("C:\\Probe\\p.exe", bits);
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(Start("C:\\Probe\\p.exe write C:\\Windows\\System32\\before.txt a nowow64 write "
                          "c:/windows/system32/after.txt b",
                          info));
        EXPECT_EQ(Finish(info), 0u);
        // Only the 32-bit program's System32 write is sent to SysWOW64; the 64-bit program's lands
        // where it names.
        EXPECT_EQ(fs::exists(HostPath(u"C:\\Windows\\SysWOW64\\before.txt")), bits == 32);
        EXPECT_EQ(fs::exists(HostPath(u"C:\\Windows\\System32\\before.txt")), bits == 64);
        // With redirection off, both programs write straight into System32.
        EXPECT_TRUE(fs::exists(HostPath(u"C:\\Windows\\System32\\after.txt")));
        EXPECT_FALSE(fs::exists(HostPath(u"C:\\Windows\\SysWOW64\\after.txt")));
        // Removes the files so that the next bitness's checks start from nothing.
        fs::remove(HostPath(u"C:\\Windows\\SysWOW64\\before.txt"));
        fs::remove(HostPath(u"C:\\Windows\\System32\\before.txt"));
        fs::remove(HostPath(u"C:\\Windows\\System32\\after.txt"));
    }
}

// A snapshot lists the running processes of the machine; one ended through
// a handle of OpenProcess, as the uninstallation ends the status monitor,
// is gone from the next.
TEST_F(ProcessesTest, SnapshotOpenAndTerminate) {
    // Each probe waits for a file that is never written, so it keeps running until it is ended, or
    // until the probe's own 60 s limit.
    PROCESS_INFORMATION first{};
    PROCESS_INFORMATION second{};
    ASSERT_TRUE(Start(std::string(kProbe) + " wait C:\\never", first));
    ASSERT_TRUE(Start(std::string(kProbe) + " wait C:\\never", second));
    const auto listed = Snapshot();
    // Only the machine's processes are listed, so exactly the two probes are listed.
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& entry : listed) {
        EXPECT_EQ(std::u16string(entry.szExeFile), u"probe.exe");
        EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(::getpid()));
        EXPECT_GE(entry.cntThreads, 1u);
    }
    // The snapshot's order is not fixed, so either order is accepted.
    EXPECT_TRUE((listed[0].th32ProcessID == first.dwProcessId && listed[1].th32ProcessID == second.dwProcessId) ||
                (listed[0].th32ProcessID == second.dwProcessId && listed[1].th32ProcessID == first.dwProcessId));

    // The narrow records, and their size check.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 narrow{};
    // One byte short of the narrow record, which is refused with ERROR_BAD_LENGTH.
    narrow.dwSize = sizeof narrow - 1;
    EXPECT_FALSE(Process32First(snapshot, &narrow));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    narrow.dwSize = sizeof narrow;
    ASSERT_TRUE(Process32First(snapshot, &narrow));
    EXPECT_STREQ(narrow.szExeFile, "probe.exe");
    EXPECT_TRUE(Process32Next(snapshot, &narrow));
    // Two processes, so the third step finds none.
    EXPECT_FALSE(Process32Next(snapshot, &narrow));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(CloseHandle(snapshot));
    // A closed snapshot handle is rejected as invalid.
    EXPECT_FALSE(Process32First(snapshot, &narrow));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Thread snapshots are refused with INVALID_HANDLE_VALUE.
    EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0), INVALID_HANDLE_VALUE);

    // Ended through its creator's handle.
    EXPECT_TRUE(TerminateProcess(first.hProcess, 42));
    // Finish also closes both handles, so first must not be used after this.
    EXPECT_EQ(Finish(first), 42u);
    ASSERT_EQ(Snapshot().size(), 1u);

    // Ended through a handle of OpenProcess, which cannot be waited for.
    HANDLE opened = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, second.dwProcessId);
    ASSERT_NE(opened, nullptr);
    // The handle lacks SYNCHRONIZE, so a wait fails with access denied instead of timing out.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Makes a TerminateProcess call fail with this error. The next call succeeds, so the armed
    // failure is spent by a single call.
    tz::fault::Arm("TerminateProcess", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(TerminateProcess(opened, 5));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Snapshot().size(), 1u) << "the failed call ended nothing";
    EXPECT_TRUE(TerminateProcess(opened, 5));
    // The process leaves the snapshot as soon as TerminateProcess returns.
    EXPECT_TRUE(Snapshot().empty());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, 5u);
    // Ending an already ended process fails with access denied.
    EXPECT_FALSE(TerminateProcess(opened, 6)) << "it has ended";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(opened));
    // The creator's handle sees the code given through the other handle.
    EXPECT_EQ(Finish(second), 5u);

    // An ended process and a host process are both unknown to OpenProcess, and both are answered
    // with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, second.dwProcessId), nullptr) << "an ended process";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(::getppid())), nullptr)
        << "a process of the host, not of the machine";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The rights a handle was opened with decide what it may do.
TEST_F(ProcessesTest, AccessOfOpenedHandles) {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(std::string(kProbe) + " wait C:\\never", info));
    // Query and SYNCHRONIZE rights: this handle can read the exit code and be waited on, but
    // cannot end the process.
    HANDLE query = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, info.dwProcessId);
    ASSERT_NE(query, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(query, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_FALSE(TerminateProcess(query, 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Terminate rights alone do not allow reading the exit code.
    HANDLE terminate = OpenProcess(PROCESS_TERMINATE, FALSE, info.dwProcessId);
    EXPECT_FALSE(GetExitCodeProcess(terminate, &code));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A thread handle passed where a process handle is wanted counts as invalid.
    EXPECT_FALSE(GetExitCodeProcess(info.hThread, &code)) << "a thread handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(TerminateProcess(terminate, 3));
    // This handle carries SYNCHRONIZE, so it can be waited on, unlike the terminate-only handle
    // opened in the snapshot test.
    EXPECT_EQ(WaitForSingleObject(query, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0) << "the thread ends with the process";
    EXPECT_TRUE(CloseHandle(query));
    EXPECT_TRUE(CloseHandle(terminate));
    EXPECT_EQ(Finish(info), 3u);

    // The test's own process can be opened, and reads as still running; a second close of the same
    // handle fails.
    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(GetExitCodeProcess(self, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(CloseHandle(self));
    EXPECT_FALSE(CloseHandle(self));
}

// A timed wait on the virtual clock costs no real time; INFINITE waits for
// the end on the real one.
TEST_F(ProcessesTest, WaitsWithATimeoutAndWithout) {
    // The virtual tick count starts at 1000, as the 31000 answered after a 30000 ms wait shows.
    tz::clock::UseVirtual({{2026, 3, 0, 2, 9, 0, 0, 0}, 1000});
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(std::string(kProbe) + " wait C:\\out\\go exit 8", info));
    // A timed-out wait moves the virtual clock forward by the whole timeout, 1000 + 30000 = 31000,
    // without sleeping.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 31000u);
    // A thread handle's timed wait moves it as well: 31000 + 500 = 31500.
    EXPECT_EQ(WaitForSingleObject(info.hThread, 500), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 31500u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Creating the file releases the probe's wait, and it goes on to "exit 8".
    WriteMachineFile(u"C:\\out\\go", "");
    // INFINITE waits on the real clock for the actual end.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    // The earlier result: no time was added after the process ended.
    EXPECT_EQ(GetTickCount(), 31500u) << "an ended process is waited for at once";
    EXPECT_EQ(Finish(info), 8u);
}

// The program of an unquoted command line with blanks: the shortest prefix
// before a blank that is a file, ".exe" appended to a name without one.
TEST_F(ProcessesTest, ProgramOfACommandLineWithBlanks) {
    // runs is the host image expected to run; arguments is the argument list the probe sees,
    // joined with "|".
    struct Case {
        const char* what;
        bool shadow;  // C:\My.exe is there too
        const char* application;
        std::string line;
        const char16_t* runs;
        const char* arguments;
    };
    // With no C:\My.exe, the first prefix fails and "C:\My Dir\probe.exe" runs; with it present,
    // C:\My.exe wins. The argument list still starts at "Dir\probe.exe" either way, because the
    // split ignores which file was found. Quotes, a bare name found in the current directory, or
    // an application name all bypass the shadow.
    const Case cases[] = {
        {"the path with blanks", false, nullptr, "C:\\My Dir\\probe.exe report C:\\out\\b.txt",
         u"C:\\My Dir\\probe.exe", "Dir\\probe.exe|report|C:\\out\\b.txt"},
        {"a shorter prefix first", true, nullptr, "C:\\My Dir\\probe.exe report C:\\out\\b.txt", u"C:\\My.exe",
         "Dir\\probe.exe|report|C:\\out\\b.txt"},
        {".exe appended", false, nullptr, "C:\\My Dir\\probe report C:\\out\\b.txt", u"C:\\My Dir\\probe.exe",
         "Dir\\probe|report|C:\\out\\b.txt"},
        {"quoted", true, nullptr, "\"C:\\My Dir\\probe\" report C:\\out\\b.txt", u"C:\\My Dir\\probe.exe",
         "report|C:\\out\\b.txt"},
        {"a bare name from the current directory", true, nullptr, "probe report C:\\out\\b.txt",
         u"C:\\My Dir\\probe.exe", "report|C:\\out\\b.txt"},
        {"the application name", true, "C:\\My Dir\\probe.exe", "whatever report C:\\out\\b.txt",
         u"C:\\My Dir\\probe.exe", "report|C:\\out\\b.txt"},
    };
    // Installed once. The current directory lets the bare name be found, and started programs
    // inherit it as "C:\My Dir".
    InstallProbe("C:\\My Dir\\probe.exe");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\My Dir"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before every case so that only the shadow cases have C:\My.exe; removing a
        // missing file is not an error.
        fs::remove(HostPath(u"C:\\My.exe"));
        if (c.shadow) InstallProbe("C:\\My.exe");
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(Start(c.line, info, c.application)) << GetLastError();
        EXPECT_EQ(Finish(info), 0u);
        auto report = Report(u"C:\\out\\b.txt");
        EXPECT_EQ(report["ImagePath"], HostPath(c.runs));
        EXPECT_EQ(report["Arguments"], c.arguments);
        EXPECT_EQ(report["CommandLine"], c.line);
        EXPECT_EQ(report["CurrentDirectory"], "C:\\My Dir");
        // Removed so that a case whose probe wrote nothing cannot pass on the previous report.
        fs::remove(HostPath(u"C:\\out\\b.txt"));
    }
}

TEST_F(ProcessesTest, ProgramsThatCannotStart) {
    std::string module;
    // A real module file, copied into System32 so that it can be rejected as not a program.
    ASSERT_TRUE(tz::machine::ReadWholeFile(std::string(TZ_BIN_DIR) + "/TZ9050LB_DRV.DLL", module));
    WriteMachineFile(u"C:\\Windows\\System32\\TZ9050LB_DRV.DLL", module);
    struct Case {
        const char* what;
        const char* application;
        std::string line;
        const char* directory;
        DWORD error;
    };
    // One error per kind of failure: a missing folder gives path not found, a missing file gives
    // file not found, a folder gives access denied, a text or a module gives a bad format, an
    // application name gets no ".exe" appended, and a missing directory gives ERROR_DIRECTORY.
    const Case cases[] = {
        {"a missing folder", nullptr, "C:\\Missing\\x.exe", nullptr, ERROR_PATH_NOT_FOUND},
        {"a missing file", nullptr, "C:\\Windows\\x.exe a b", nullptr, ERROR_FILE_NOT_FOUND},
        {"a bare name found nowhere", nullptr, "nothere", nullptr, ERROR_FILE_NOT_FOUND},
        {"a folder", "C:\\Windows", "", nullptr, ERROR_ACCESS_DENIED},
        {"a text", nullptr, "C:\\Windows\\win.ini", nullptr, ERROR_BAD_EXE_FORMAT},
        {"a module", nullptr, "C:\\Windows\\System32\\TZ9050LB_DRV.DLL", nullptr, ERROR_BAD_EXE_FORMAT},
        {"no extension appended to the application name", "C:\\Program Files (x86)\\Probe\\probe", "", nullptr,
         ERROR_FILE_NOT_FOUND},
        {"a missing current directory", nullptr, kProbe, "C:\\Missing", ERROR_DIRECTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PROCESS_INFORMATION info{};
        // Cleared so that an error left over from an earlier call cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(Start(c.line, info, c.application, c.directory));
        EXPECT_EQ(GetLastError(), c.error);
        // Start zeroes the record first, so a failure leaves no handle behind.
        EXPECT_EQ(info.hProcess, nullptr);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string line = kProbe;
    // The literal's own terminator follows the written "\0", ending the block with two nulls.
    // Passing a custom environment, like CREATE_SUSPENDED below, is refused with
    // ERROR_NOT_SUPPORTED.
    char environment[] = "A=B\0";
    EXPECT_FALSE(
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, environment, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The armed failure must leave no process behind, as the empty snapshot checks.
    tz::fault::Arm("CreateProcess", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(Start(kProbe, info));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(Snapshot().empty()) << "nothing started";
}

// WinExec starts a program of the machine without waiting for it; the
// program's token ends at the first blank for the command line it is
// handed, as the C runtime cuts it.
TEST_F(ProcessesTest, WinExecStartsAProgramOfTheMachine) {
    // Success is a value above 31; WinExec does not wait for the program to end.
    EXPECT_EQ(WinExec("C:\\Program Files (x86)\\Probe\\probe.exe report C:\\out\\w.txt", SW_SHOWNORMAL), 33u);
    // ProcessId is the last line the report builds, so once it appears the whole report has been
    // read, not a file just created and still empty.
    ASSERT_TRUE(tz::test::Eventually([&] { return Report(u"C:\\out\\w.txt").count("ProcessId") == 1; }));
    auto report = Report(u"C:\\out\\w.txt");
    EXPECT_EQ(report["CommandLine"], "C:\\Program Files (x86)\\Probe\\probe.exe report C:\\out\\w.txt");
    // The program's token was cut at the first blank, "C:\Program", so the probe's own command
    // line starts at "Files".
    EXPECT_EQ(report["AfxCmdLine"], "Files (x86)\\Probe\\probe.exe report C:\\out\\w.txt");
    struct Case {
        const char* line;
        UINT answer;
    };
    // Failures answer numbers below 32: path and file not found, and ERROR_BAD_FORMAT for a text
    // file or an empty line.
    const Case cases[] = {
        {"C:\\Missing\\x.exe", ERROR_PATH_NOT_FOUND},
        {"C:\\Windows\\nothing.exe", ERROR_FILE_NOT_FOUND},
        {"C:\\Windows\\win.ini", ERROR_BAD_FORMAT},
        {"", ERROR_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(WinExec(c.line, SW_SHOWNORMAL), c.answer);
    }
}

// Started by another without a display, a program's message loop goes on
// (its timers run) until it is ended; started otherwise, it ends at once.
TEST_F(ProcessesTest, UnattendedProgramRunsUntilEnded) {
    // All three display variables are removed for the test and restored afterwards, so the started
    // probe runs without a display.
    const ScopedVariable display("DISPLAY", nullptr);
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    const ScopedVariable platform("QT_QPA_PLATFORM", nullptr);
    PROCESS_INFORMATION info{};
    // The loop rewrites the tick count every 50 ms; reaching 3 proves that the message loop keeps
    // running.
    ASSERT_TRUE(Start(std::string(kProbe) + " loop C:\\out\\ticks.txt", info));
    const auto ticks = [&] {
        std::string bytes;
        tz::machine::ReadWholeFile(HostPath(u"C:\\out\\ticks.txt"), bytes);
        return std::atoi(bytes.c_str());
    };
    ASSERT_TRUE(tz::test::Eventually([&] { return ticks() >= 3; }));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Ended from outside, since the loop would otherwise run for up to 60 s.
    EXPECT_TRUE(TerminateProcess(info.hProcess, 5));
    EXPECT_EQ(Finish(info), 5u);

    // Run directly on the host rather than started through CreateProcess, so the loop ends at its
    // first wait and the probe goes on to "exit 4".
    const auto run = tz::test::RunProcess(
        {std::string(TZ_BIN_DIR) + "/tz_process_probe", "loop", "C:\\out\\direct.txt", "exit", "4"}, root(), "");
    EXPECT_EQ(run.status, 4);
    std::string direct;
    tz::machine::ReadWholeFile(HostPath(u"C:\\out\\direct.txt"), direct);
    // An empty or missing file reads as 0 through atoi, which still passes.
    EXPECT_LT(std::atoi(direct.c_str()), 3) << "the loop ended at its first wait";
}

// A started program writes to the machine's program output, never to its
// creator's: a command whose output is a pipe has that pipe end once the
// command is done, whatever it started that runs on (tz9050lb setup | grep
// while the status monitors the installation started run).
TEST_F(ProcessesTest, AStartedProgramWritesToTheMachineNotToItsCreator) {
    // The pipe stands in for the test's standard output while Start runs, so a probe that
    // inherited the creator's output would hold its write end.
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    // Flushed first, so that text already buffered goes to the real output and not into the pipe.
    std::fflush(stdout);
    // Saved so that the test's own output can be put back right after Start.
    const int ownOutput = ::dup(1);
    ::dup2(ends[1], 1);
    ::close(ends[1]);
    PROCESS_INFORMATION info{};
    // The probe writes "hello" and then keeps running in its wait, so it would still hold any
    // inherited write end.
    const BOOL started = Start(std::string(kProbe) + " say hello wait C:\\out\\go", info);
    ::dup2(ownOutput, 1);
    ::close(ownOutput);
    // Checked after the real output is restored, so a failure cannot leave the test writing into
    // the pipe.
    ASSERT_TRUE(started) << GetLastError();
    pollfd reading{ends[0], POLLIN, 0};
    // With no writer left, poll reports the pipe ready at once; a probe holding the write end
    // would keep it quiet until the time limit.
    EXPECT_EQ(::poll(&reading, 1, 10000), 1);
    char byte = 0;
    // 0 means end of file: every write end is closed and nothing was written.
    EXPECT_EQ(::read(ends[0], &byte, 1), 0) << "nobody else writes into the creator's output";
    ::close(ends[0]);
    WriteMachineFile(u"C:\\out\\go", "");
    EXPECT_EQ(Finish(info), 0u);
    std::string said;
    // The probe's "say" text goes to the machine's program output log.
    EXPECT_TRUE(tz::machine::ReadWholeFile(root() + "/processes/output.log", said));
    EXPECT_EQ(said, "hello\n");
}

// A creator that blocks or ignores the signals that end a program (the
// printer command takes them on a thread of its own) does not make its
// programs deaf to them; they run in a session of their own.
TEST_F(ProcessesTest, AStartedProgramEndsOnTheSignalsItsCreatorBlocks) {
    // SIGTERM and SIGINT are blocked, and SIGINT is ignored, only while the probes start, since a
    // blocked mask and an ignored disposition would otherwise carry over into a started program.
    sigset_t ending, own;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    // own keeps the previous mask so that it can be restored.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &ending, &own), 0);
    struct sigaction ignore {}, ownInterrupt {};
    ignore.sa_handler = SIG_IGN;
    // ownInterrupt keeps the previous SIGINT action so that it can be restored.
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &ownInterrupt), 0);
    PROCESS_INFORMATION terminated{}, interrupted{};
    const BOOL startedFirst = Start(std::string(kProbe) + " wait C:\\never", terminated);
    const BOOL startedSecond = Start(std::string(kProbe) + " wait C:\\never", interrupted);
    ::sigaction(SIGINT, &ownInterrupt, nullptr);
    pthread_sigmask(SIG_SETMASK, &own, nullptr);
    // Asserted only after the mask and action are restored, so a failure does not leave the test
    // process deaf to the signals.
    ASSERT_TRUE(startedFirst && startedSecond) << GetLastError();
    // Nor do the signals of its creator's terminal reach them.
    EXPECT_NE(::getsid(static_cast<pid_t>(terminated.dwProcessId)), ::getsid(0));
    ::kill(static_cast<pid_t>(terminated.dwProcessId), SIGTERM);
    ::kill(static_cast<pid_t>(interrupted.dwProcessId), SIGINT);
    // Each probe gets 10 s to end. On a timeout it is ended by hand, because Finish waits without
    // limit.
    for (PROCESS_INFORMATION* info : {&terminated, &interrupted}) {
        const DWORD waited = WaitForSingleObject(info->hProcess, 10000);
        EXPECT_EQ(waited, WAIT_OBJECT_0);
        if (waited != WAIT_OBJECT_0) TerminateProcess(info->hProcess, 0);
        Finish(*info);
    }
}

TEST_F(ProcessesTest, EndMachineProcessesEndsEveryOne) {
    PROCESS_INFORMATION a{};
    PROCESS_INFORMATION b{};
    ASSERT_TRUE(Start(std::string(kProbe) + " wait C:\\never", a));
    ASSERT_TRUE(Start(std::string(kProbe) + " wait C:\\never", b));
    // Answers how many were ended, here 2, and gives each one the exit code 9.
    EXPECT_EQ(tz::process::EndMachineProcesses(9), 2);
    EXPECT_TRUE(tz::process::RunningProcesses().empty());
    EXPECT_EQ(Finish(a), 9u);
    EXPECT_EQ(Finish(b), 9u);
}

TEST_F(ProcessesTest, Wow64OfAStartedProcess) {
    InstallProbe("C:\\Probe\\p64.exe", 64);
    PROCESS_INFORMATION p32{};
    PROCESS_INFORMATION p64{};
    ASSERT_TRUE(Start(std::string(kProbe) + " wait C:\\never", p32));
    ASSERT_TRUE(Start("C:\\Probe\\p64.exe wait C:\\never", p64));
    // Starts at 2, so a call that left it unchanged could not pass for TRUE or FALSE.
    BOOL wow64 = 2;
    EXPECT_TRUE(IsWow64Process(p32.hProcess, &wow64));
    EXPECT_EQ(wow64, TRUE);
    EXPECT_TRUE(IsWow64Process(p64.hProcess, &wow64));
    EXPECT_EQ(wow64, FALSE);
    // A thread handle is rejected as invalid.
    EXPECT_FALSE(IsWow64Process(p32.hThread, &wow64));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The machine's own list records each process's bitness.
    const auto running = tz::process::RunningProcesses();
    ASSERT_EQ(running.size(), 2u);
    for (const auto& p : running) EXPECT_EQ(p.bits, p.id == p32.dwProcessId ? 32 : 64);
    // Both probes wait for a file that never comes, so they are ended before Finish waits.
    EXPECT_TRUE(TerminateProcess(p32.hProcess, 0));
    EXPECT_TRUE(TerminateProcess(p64.hProcess, 0));
    Finish(p32);
    Finish(p64);
}

// A command that starts a program itself: the environment it gives it,
// the entry it makes, and the exit it records after reaping it.
TEST_F(ProcessesTest, ACommandsOwnStartIsEnteredToo) {
    // The image, the command line and the directory a command gives the program it starts itself.
    const tz::process::ProgramStart start{u"C:\\Program Files (x86)\\Probe\\probe.exe",
                                          u"probe.exe report C:\\out\\own.txt exit 6", u"C:\\out"};
    const auto spawn = [&](std::vector<std::string> args) {
        // The probe's report shows that this environment carries the command line, the current
        // directory and the extra "TZ9050LB_UI_ACTIONS" value into the program.
        std::vector<std::string> env = tz::process::ProgramEnvironment(start, {"TZ9050LB_UI_ACTIONS=given.txt"});
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = HostPath(start.image);
        // The installed probe is a plain file without execute permission, so it is made executable
        // before posix_spawn runs it.
        fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
        std::vector<char*> argv{program.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // Spawned straight on the host, then entered into the machine's process table by
        // EnterProcess.
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        EXPECT_TRUE(tz::process::EnterProcess(pid, start));
        return pid;
    };
    int status = 0;
    const pid_t own = spawn({"report", "C:\\out\\own.txt", "exit", "6"});
    // Reaped by the test itself, whose wait status RecordExitStatus turns into the entry's
    // ExitCode.
    ASSERT_EQ(::waitpid(own, &status, 0), own);
    tz::process::RecordExitStatus(own, status);
    auto report = Report(u"C:\\out\\own.txt");
    EXPECT_EQ(report["CommandLine"], "probe.exe report C:\\out\\own.txt exit 6");
    EXPECT_EQ(report["AfxCmdLine"], "report C:\\out\\own.txt exit 6");
    EXPECT_EQ(report["CurrentDirectory"], "C:\\out");
    EXPECT_EQ(report["UiActions"], "given.txt") << "the command's own settings come through";
    EXPECT_NE(EntryText(root(), static_cast<DWORD>(own)).find("\nExitCode=6\n"), std::string::npos);

    // Killed from outside the machine's calls: the reaper's record stands.
    const pid_t killed = spawn({"wait", "C:\\never"});
    // Waits until the spawned probe is listed as running, so that the kill comes after its entry
    // exists.
    ASSERT_TRUE(tz::test::Eventually([&] { return tz::process::RunningProcesses().size() == 1; }));
    ::kill(killed, SIGKILL);
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    // Once reaped, the process is no longer listed as running.
    EXPECT_TRUE(tz::process::RunningProcesses().empty());
    tz::process::RecordExitStatus(killed, status);
    // A SIGKILL is recorded as ExitCode=1, and the entry written from the reaper's status is what
    // the test reads.
    EXPECT_NE(EntryText(root(), static_cast<DWORD>(killed)).find("\nExitCode=1\n"), std::string::npos);
}

}  // namespace
