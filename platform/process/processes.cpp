// Processes of the machine.
//
// A process handle stands for one host process, known by its id and start
// time, through a pidfd: the pidfd becomes readable when the process ends,
// whoever its parent is, and signals sent through it never reach a process
// that reused the id. The processes this process started are its children:
// they are reaped here, when a call looks at them, and their exit recorded
// in the machine's process table unless the process recorded it itself (at
// its exit, see RecordOwnExit) or TerminateProcess did.
#include "platform/process/processes.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/machine/beneath.h"
#include "platform/machine/clock.h"
#include "platform/machine/events.h"
#include "platform/machine/machine.h"
#include "platform/machine/upper_rooms.h"
#include "platform/process/current_directory.h"
#include "platform/process/image.h"
#include "platform/process/process_internal.h"
#include "platform/process/process_table.h"
#include "platform/process/shell_process.h"
#include "platform/process/win_exec.h"
#include "platform/text/text.h"

namespace tz::process {
namespace {

constexpr uint32_t kHandleMagic = 0x434F5250;  // "PROC"
// Where the programs started on the machine write (below the root).
constexpr char kProgramOutput[] = "processes/output.log";
// TerminateProcess waits this long for the ended process to go.
constexpr int kTerminateWaitMs = 10000;

// One host process as this process knows it.
struct Tracked {
    pid_t pid = 0;
    uint64_t start = 0;
    int bits = 64;
    bool child = false;  // started here: reaped here
    int pidfd = -1;
    std::mutex reapLock;
    bool reaped = false;
    bool statusKnown = false;
    int waitStatus = 0;

    Tracked() = default;
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() {
        if (pidfd >= 0) ::close(pidfd);
    }
};

struct Handle {
    uint32_t magic = kHandleMagic;
    bool thread = false;
    bool self = false;   // this process
    bool shell = false;  // the machine's shell (shell_process.h), no host process
    DWORD access = 0;
    std::shared_ptr<Tracked> process;
};

std::mutex g_lock;
std::map<const void*, std::unique_ptr<Handle>>& Handles() {
    static std::map<const void*, std::unique_ptr<Handle>> handles;
    return handles;
}
// Children not reaped yet, with or without handles.
std::vector<std::shared_ptr<Tracked>>& Children() {
    static std::vector<std::shared_ptr<Tracked>> children;
    return children;
}

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// A host wait status as a Windows exit code, for an end nobody recorded.
DWORD CodeOfStatus(int status) {
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGSEGV || signal == SIGBUS) return 0xC0000005;  // an access violation
        if (signal == SIGABRT) return 3;
    }
    return 1;
}

void Reap(Tracked& t) {
    if (!t.child) return;
    std::lock_guard<std::mutex> hold(t.reapLock);
    if (t.reaped) return;
    int status = 0;
    const pid_t r = ::waitpid(t.pid, &status, WNOHANG);
    if (r == t.pid) {
        t.reaped = true;
        t.statusKnown = true;
        t.waitStatus = status;
        table::RecordExit(t.pid, t.start, CodeOfStatus(status));
    } else if (r < 0 && errno == ECHILD) {
        t.reaped = true;  // reaped by someone else
    }
}

// Whether the process has ended (without waiting); a child that has is reaped.
bool Ended(Tracked& t) {
    bool ended;
    {
        std::lock_guard<std::mutex> hold(t.reapLock);
        ended = t.reaped;
    }
    if (!ended) {
        if (t.pidfd >= 0) {
            pollfd p{t.pidfd, POLLIN, 0};
            ended = ::poll(&p, 1, 0) > 0;
        } else {
            ended = !table::Running(t.pid, t.start);
        }
    }
    if (ended) Reap(t);
    return ended;
}

// Waits at most `ms` (-1: without limit) for the end; true when it came.
bool AwaitEnd(Tracked& t, int ms) {
    if (Ended(t)) return true;
    if (t.pidfd >= 0) {
        pollfd p{t.pidfd, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, ms);
        } while (r < 0 && errno == EINTR);
    } else {
        // Without a pidfd the process is looked at every 10 ms.
        for (int waited = 0; (ms < 0 || waited < ms) && table::Running(t.pid, t.start); waited += 10)
            ::usleep(10000);
    }
    return Ended(t);
}

DWORD ExitCodeOf(Tracked& t) {
    if (const auto entry = table::Find(t.pid, t.start); entry && entry->exitCode) return *entry->exitCode;
    std::lock_guard<std::mutex> hold(t.reapLock);
    return t.statusKnown ? CodeOfStatus(t.waitStatus) : 1;
}

// Reaps the children that have ended, as any call on processes does.
void ReapChildren() {
    std::vector<std::shared_ptr<Tracked>> children;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        children = Children();
    }
    for (const auto& child : children) Ended(*child);
    std::lock_guard<std::mutex> hold(g_lock);
    std::erase_if(Children(), [](const std::shared_ptr<Tracked>& c) {
        std::lock_guard<std::mutex> reap(c->reapLock);
        return c->reaped;
    });
}

Handle* FindLocked(HANDLE h) {
    const auto it = Handles().find(h);
    return it != Handles().end() && it->second->magic == kHandleMagic ? it->second.get() : nullptr;
}

HANDLE NewHandle(std::shared_ptr<Tracked> process, DWORD access, bool thread, bool self, bool shell = false) {
    auto handle = std::make_unique<Handle>();
    handle->thread = thread;
    handle->self = self;
    handle->shell = shell;
    handle->access = access == MAXIMUM_ALLOWED ? PROCESS_ALL_ACCESS : access;
    handle->process = std::move(process);
    HANDLE key = handle.get();
    std::lock_guard<std::mutex> hold(g_lock);
    Handles()[key] = std::move(handle);
    return key;
}

// The handle's parts, copied out under the lock.
struct Found {
    bool ok = false;
    bool thread = false;
    bool self = false;
    bool shell = false;
    DWORD access = 0;
    std::shared_ptr<Tracked> process;
};
Found Lookup(HANDLE h) {
    Found f;
    if (h == kCurrentProcess) {
        f.ok = true;
        f.self = true;
        f.access = PROCESS_ALL_ACCESS;
        return f;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (Handle* handle = FindLocked(h)) {
        f.ok = true;
        f.thread = handle->thread;
        f.self = handle->self;
        f.shell = handle->shell;
        f.access = handle->access;
        f.process = handle->process;
    }
    return f;
}

uint64_t OwnStartTime() {
    static const uint64_t start = [] {
        uint64_t s = 0;
        table::StartTimeOf(::getpid(), s);
        return s;
    }();
    return start;
}

// ---- the command line -------------------------------------------------------

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// One argument as the Windows rules quote it.
std::string Quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t slashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') out.append(slashes * 2 + 1, '\\');
        else out.append(slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

std::u16string BuildCommandLine() {
    if (const char* line = Variable(detail::kCommandLineVariable)) return tz::text::Utf8ToUtf16(line);
    const std::string bytes = table::ReadProcFile("/proc/self/cmdline");
    std::string line;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find('\0', pos);
        const std::string arg = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty()) line += ' ';
        line += Quoted(arg);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return tz::text::Utf8ToUtf16(line);
}

struct CommandLines {
    std::u16string wide;
    std::string narrow;
};
CommandLines& OwnCommandLine() {
    static CommandLines lines = [] {
        CommandLines l;
        l.wide = BuildCommandLine();
        l.narrow = tz::text::Utf16ToCp936(l.wide);
        return l;
    }();
    return lines;
}

// ---- the program of a CreateProcess -----------------------------------------

// The folder of the platform library, for the started program's LD_LIBRARY_PATH.
std::string LibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) return "";
    char resolved[PATH_MAX];
    const std::string path = ::realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool HasExtension(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    const size_t dot = path.rfind(u'.');
    return dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
}

bool IsBareName(const std::u16string& name) { return name.find_first_of(u"\\/:") == std::u16string::npos; }

std::u16string FolderOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? u"" : path.substr(0, slash);
}

// 0 when the Windows path is a file; else the error of the path.
DWORD Probe(const std::u16string& windowsPath, std::string& host) {
    host = tz::machine::FileHostPath(windowsPath);
    if (host.empty()) return ERROR_PATH_NOT_FOUND;
    struct stat st;
    // The program is read and run, never written: a link to a program
    // outside the machine is followed as the host follows it.
    if (::stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : 0;
    if (errno != ENOENT) return ERROR_PATH_NOT_FOUND;
    const size_t slash = host.find_last_of('/');
    return slash != std::string::npos && ::stat(host.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode)
               ? ERROR_FILE_NOT_FOUND
               : ERROR_PATH_NOT_FOUND;
}

// Looks a program name up: a bare name in the folders of the search, else
// the path made full. 0 and its full path and host path, or the error.
DWORD Locate(const std::u16string& name, std::u16string& full, std::string& host) {
    if (name.empty()) return ERROR_PATH_NOT_FOUND;
    if (!IsBareName(name)) {
        full = FullPath(name);
        return Probe(full, host);
    }
    std::vector<std::u16string> folders;
    if (const std::u16string own = detail::OwnImagePath(); !own.empty()) folders.push_back(FolderOf(own));
    folders.push_back(CurrentDirectory());
    folders.push_back(tz::machine::SystemDirectory());
    folders.push_back(tz::machine::WindowsDirectory());
    for (const auto& folder : folders) {
        const std::u16string candidate = FullPath(folder + u"\\" + name);
        if (Probe(candidate, host) == 0) {
            full = candidate;
            return 0;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// The program of a command line without an application name.
DWORD ProgramOfCommandLine(const std::u16string& line, std::u16string& full, std::string& host) {
    size_t i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) return ERROR_PATH_NOT_FOUND;
    const auto withExtension = [](std::u16string name) { return HasExtension(name) ? name : name + u".exe"; };
    if (line[i] == u'"') {
        const size_t close = line.find(u'"', i + 1);
        const std::u16string name = line.substr(i + 1, close == std::u16string::npos ? std::u16string::npos
                                                                                    : close - i - 1);
        return Locate(withExtension(name), full, host);
    }
    // Each prefix that ends before a blank, then the whole line.
    DWORD error = ERROR_FILE_NOT_FOUND;
    for (size_t end = i; end <= line.size(); ++end) {
        if (end < line.size() && line[end] != u' ' && line[end] != u'\t') continue;
        std::u16string name = line.substr(i, end - i);
        while (!name.empty() && (name.back() == u' ' || name.back() == u'\t')) name.pop_back();
        if (name.empty()) continue;
        error = Locate(withExtension(name), full, host);
        if (error == 0) return 0;
    }
    return error;
}

// A program file of the machine runs on the host: it gets the execute
// permission where it may be read.
bool MakeExecutable(const std::string& host) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return false;
    const mode_t want = st.st_mode | ((st.st_mode & 0444) >> 2);
    if ((st.st_mode & 07777) == (want & 07777)) return true;
    const int fd = tz::machine::beneath::Open(host, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, want & 07777) == 0;
    ::close(fd);
    return ok;
}

DWORD SpawnError(int error) {
    switch (error) {
        case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOMEM:
        case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_ACCESS_DENIED;
    }
}

bool IsUiScript(const std::string& entry) {
    for (const char* name :
         {"TZ9050LB_UI_ACTIONS=", "TZ9050LB_UI_SCREENSHOT=", "TZ9050LB_UI_DUMP=", "TZ9050LB_UI_ECHO="})
        if (entry.rfind(name, 0) == 0) return true;
    return false;
}

// The standard streams of a started program are the machine's, never its
// creator's: no input, and its output and errors appended to the machine's
// program output. So a command whose output is a pipe is done when it is,
// whatever it started on the machine. -1 when that file cannot be opened:
// the output then goes nowhere.
int OpenProgramOutput() {
    const std::string path = tz::machine::StatePath(kProgramOutput);
    if (path.empty() || !tz::machine::MakeParentDirs(path)) return -1;
    return tz::machine::beneath::Open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
}

std::shared_ptr<Tracked> Start(const std::u16string& image, const std::string& host, int bits,
                               const std::u16string& commandLine, const std::u16string& directory, DWORD& error) {
    const ProgramStart start{image, commandLine, directory};
    std::vector<std::string> env = ProgramEnvironment(start);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The host arguments: the command line as the C runtime splits it,
    // without the program's token.
    std::vector<std::string> args = tz::process::SplitCommandLine(tz::text::Utf16ToUtf8(commandLine));
    if (!args.empty()) args.erase(args.begin());
    std::string program = host;
    std::vector<char*> argv{program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const int output = OpenProgramOutput();
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&streams, output, 1);
        posix_spawn_file_actions_adddup2(&streams, output, 2);
    } else {
        posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&streams, 1, 2);
    }
    // A new program starts with no signal blocked and the signals that end
    // a program at their default, whatever its creator blocks or ignores
    // (tz9050lb printer run blocks SIGTERM and SIGINT for a thread of its
    // own): so it can be ended as any other. It runs in a session of its
    // own, as a program of the machine belongs to no console of its
    // creator's: a Ctrl-C or hang-up of the command's terminal ends the
    // command, not the status monitors that the installation started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&ending, signal);
    posix_spawnattr_setsigdefault(&attributes, &ending);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, host.c_str(), &streams, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&streams);
    if (output >= 0) ::close(output);
    if (rc != 0) {
        error = SpawnError(rc);
        return nullptr;
    }
    auto tracked = std::make_shared<Tracked>();
    tracked->pid = pid;
    tracked->child = true;
    tracked->bits = bits;
    table::StartTimeOf(pid, tracked->start);  // not reaped yet: its record stays readable
    tracked->pidfd = PidfdOpen(pid);
    table::Entry entry;
    entry.id = static_cast<DWORD>(pid);
    entry.startTime = tracked->start;
    entry.boot = table::BootId();
    entry.parentId = static_cast<DWORD>(::getpid());
    entry.image = image;
    entry.bits = bits;
    entry.commandLine = commandLine;
    table::Enter(entry);
    std::lock_guard<std::mutex> hold(g_lock);
    Children().push_back(tracked);
    return tracked;
}

BOOL Create(const std::u16string* application, const std::u16string* commandLine, DWORD flags, LPVOID environment,
            const std::u16string* currentDirectory, bool haveStartupInfo, LPPROCESS_INFORMATION info) {
    if (const DWORD error = tz::fault::Take("CreateProcess")) return Fail(error);
    if (info == nullptr || !haveStartupInfo || (application == nullptr && commandLine == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    if (environment != nullptr || (flags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) != 0)
        return Fail(ERROR_NOT_SUPPORTED);
    ReapChildren();

    std::u16string image;
    std::string host;
    const DWORD located = application != nullptr ? (image = FullPath(*application), Probe(image, host))
                                                 : ProgramOfCommandLine(*commandLine, image, host);
    if (located != 0) return Fail(located);
    ProgramImage programImage;
    if (!ReadProgramImage(host, programImage)) return Fail(ERROR_BAD_EXE_FORMAT);
    if (programImage.bits == 64 && !Is64BitMachine()) return Fail(ERROR_BAD_EXE_FORMAT);

    std::u16string directory = CurrentDirectory();
    if (currentDirectory != nullptr) {
        directory = FullPath(*currentDirectory);
        const std::string folder = tz::machine::FileHostPath(directory);
        struct stat st;
        if (folder.empty() || tz::machine::beneath::Stat(folder, st, true) != 0 || !S_ISDIR(st.st_mode))
            return Fail(ERROR_DIRECTORY);
    }
    if (!MakeExecutable(host)) return Fail(ERROR_ACCESS_DENIED);

    const std::u16string line = commandLine != nullptr ? *commandLine : *application;
    DWORD error = 0;
    auto tracked = Start(image, host, programImage.bits, line, directory, error);
    if (!tracked) return Fail(error);
    info->hProcess = NewHandle(tracked, PROCESS_ALL_ACCESS, false, false);
    info->hThread = NewHandle(tracked, THREAD_ALL_ACCESS, true, false);
    info->dwProcessId = static_cast<DWORD>(tracked->pid);
    info->dwThreadId = static_cast<DWORD>(tracked->pid);
    return TRUE;
}

// ---- this process's own exit ------------------------------------------------

// Taken at the start, so that the exit needs nothing else of the library:
// its other objects may be gone by then.
char g_ownEntry[PATH_MAX];
char g_ownLock[PATH_MAX];
char g_ownHeader[256];
pid_t g_ownPid = 0;

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Records this process's exit code in its entry (the exit() status, whole),
// unless an exit code is there already.
void RecordOwnExit(int status, void*) {
    if (::getpid() != g_ownPid || g_ownEntry[0] == '\0') return;
    std::string folder = g_ownLock;
    folder.erase(folder.rfind('/'));
    ::mkdir(folder.c_str(), 0777);
    const int lock = ::open(g_ownLock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (lock < 0) return;
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string text;
    if (const int fd = ::open(g_ownEntry, O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    }
    if (text.rfind("ExitCode=", 0) != 0 && text.find("\nExitCode=") == std::string::npos) {
        if (text.empty()) text = g_ownHeader;
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += "ExitCode=" + std::to_string(static_cast<DWORD>(status)) + "\n";
        text += "EndTime=" + std::to_string(static_cast<long long>(::time(nullptr))) + "\n";
        const std::string temp = std::string(g_ownEntry) + ".exit" + std::to_string(g_ownPid);
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (out >= 0) {
            const bool written = WriteAll(out, text);
            if (::close(out) == 0 && written) ::rename(temp.c_str(), g_ownEntry);
            else ::unlink(temp.c_str());
        }
    }
    ::close(lock);
}

__attribute__((constructor)) void WatchOwnExit() {
    if (Variable(detail::kCommandLineVariable) == nullptr) return;
    g_ownPid = ::getpid();
    const std::string entry = table::EntryPath(g_ownPid, OwnStartTime());
    const std::string lock = table::LockPath();
    const std::string header = "Id=" + std::to_string(g_ownPid) + "\nStartTime=" + std::to_string(OwnStartTime()) +
                               "\nBoot=" + table::BootId() + "\n";
    if (entry.empty() || entry.size() >= sizeof g_ownEntry || lock.size() >= sizeof g_ownLock ||
        header.size() >= sizeof g_ownHeader)
        return;
    std::memcpy(g_ownEntry, entry.c_str(), entry.size() + 1);
    std::memcpy(g_ownLock, lock.c_str(), lock.size() + 1);
    std::memcpy(g_ownHeader, header.c_str(), header.size() + 1);
    ::on_exit(RecordOwnExit, nullptr);
}

DWORD ThreadCount(pid_t pid) {
    const std::string bytes = table::ReadProcFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = bytes.find("\nThreads:");
    if (at == std::string::npos) return 1;
    const DWORD count = static_cast<DWORD>(std::strtoul(bytes.c_str() + at + 9, nullptr, 10));
    return count > 0 ? count : 1;
}

std::shared_ptr<Tracked> TrackRunning(const table::Entry& entry) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (const auto& child : Children())
            if (child->pid == static_cast<pid_t>(entry.id) && child->start == entry.startTime) return child;
    }
    auto tracked = std::make_shared<Tracked>();
    tracked->pid = static_cast<pid_t>(entry.id);
    tracked->start = entry.startTime;
    tracked->bits = entry.bits;
    tracked->pidfd = PidfdOpen(tracked->pid);
    // The id may have been reused between the look at the table and the open.
    if (!table::Running(entry)) return nullptr;
    return tracked;
}

// Ends a running process as TerminateProcess does; false when it had ended.
bool End(Tracked& t, UINT exitCode) {
    if (Ended(t)) return false;
    table::RecordExit(t.pid, t.start, exitCode);
    if (t.pidfd >= 0) ::syscall(SYS_pidfd_send_signal, t.pidfd, SIGKILL, nullptr, 0);
    else if (table::Running(t.pid, t.start)) ::kill(t.pid, SIGKILL);
    AwaitEnd(t, kTerminateWaitMs);
    return true;
}

}  // namespace

namespace detail {

bool BitsOfProcess(HANDLE process, int& bits) {
    const Found f = Lookup(process);
    if (!f.ok || f.thread) return false;
    // The shell is of the machine's own bitness.
    bits = f.self ? ImageBits() : f.shell ? (Is64BitMachine() ? 64 : 32) : f.process->bits;
    return true;
}

bool ProcessHandleAccess(HANDLE process, bool& shell, DWORD& access) {
    const Found f = Lookup(process);
    if (!f.ok || f.thread) return false;
    shell = f.shell;
    access = f.access;
    return true;
}

bool IsThisProcess(HANDLE process) {
    const Found f = Lookup(process);
    return f.ok && !f.thread && f.self;
}

std::u16string OwnImagePath() {
    const char* image = Variable(kImageVariable);
    return image != nullptr ? tz::text::Utf8ToUtf16(image) : std::u16string();
}

}  // namespace detail

bool IsProcessHandle(HANDLE handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    return FindLocked(handle) != nullptr;
}

DWORD WaitForProcess(HANDLE handle, DWORD dwMilliseconds) {
    const Found f = Lookup(handle);
    if (!f.ok) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (!f.thread && (f.access & SYNCHRONIZE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return WAIT_FAILED;
    }
    if (f.self || f.shell) {
        // This process ends only after the wait, the shell never: it times out.
        if (dwMilliseconds == INFINITE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        if (tz::clock::IsVirtual()) tz::clock::Advance(dwMilliseconds);
        else Sleep(dwMilliseconds);
        return WAIT_TIMEOUT;
    }
    Tracked& t = *f.process;
    if (dwMilliseconds == INFINITE) {
        AwaitEnd(t, -1);
        return WAIT_OBJECT_0;
    }
    if (tz::clock::IsVirtual()) {
        if (Ended(t)) return WAIT_OBJECT_0;
        tz::clock::Advance(dwMilliseconds);
        return WAIT_TIMEOUT;
    }
    const int ms = dwMilliseconds > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(dwMilliseconds);
    return AwaitEnd(t, ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool CloseProcessHandle(HANDLE handle) {
    if (detail::CloseSnapshot(handle) || detail::CloseToken(handle)) return true;
    std::unique_ptr<Handle> closed;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto it = Handles().find(handle);
        if (it == Handles().end()) return false;
        closed = std::move(it->second);
        Handles().erase(it);
    }
    return true;
}

bool StartedOnMachine() { return Variable(detail::kCommandLineVariable) != nullptr; }

std::string CommandLineTail() {
    const std::string& line = OwnCommandLine().narrow;
    size_t i = 0;
    bool quoted = false;
    while (i < line.size() && (static_cast<unsigned char>(line[i]) > ' ' || quoted)) {
        if (line[i] == '"') quoted = !quoted;
        ++i;
    }
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    return line.substr(i);
}

std::vector<std::string> ProgramEnvironment(const ProgramStart& start, const std::vector<std::string>& settings) {
    std::vector<std::string> own;
    const std::string folder = LibraryFolder();
    if (!folder.empty()) {
        const char* existing = std::getenv("LD_LIBRARY_PATH");
        own.push_back("LD_LIBRARY_PATH=" + folder + (existing != nullptr && *existing ? ":" + std::string(existing)
                                                                                     : std::string()));
    }
    own.push_back(std::string(detail::kCommandLineVariable) + "=" + tz::text::Utf16ToUtf8(start.commandLine));
    own.push_back(std::string(detail::kImageVariable) + "=" + tz::text::Utf16ToUtf8(start.image));
    const std::u16string directory = start.currentDirectory.empty() ? CurrentDirectory() : start.currentDirectory;
    own.push_back(std::string(detail::kDirectoryVariable) + "=" + tz::text::Utf16ToUtf8(directory));
    std::vector<std::string> env = tz::machine::ChildEnvironment(own);
    std::erase_if(env, IsUiScript);
    // The caller's settings last, in place of any variable of the same name.
    for (const auto& setting : settings) {
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(setting);
    }
    return env;
}

bool EnterProcess(int pid, const ProgramStart& start) {
    table::Entry entry;
    entry.id = static_cast<DWORD>(pid);
    if (!table::StartTimeOf(pid, entry.startTime)) return false;
    entry.boot = table::BootId();
    entry.parentId = static_cast<DWORD>(::getpid());
    entry.image = start.image;
    ProgramImage image;
    ReadProgramImage(tz::machine::FileHostPath(start.image), image);
    entry.bits = image.bits;
    entry.commandLine = start.commandLine;
    return table::Enter(entry);
}

void RecordExitStatus(int pid, int waitStatus) {
    // The reaped process's record is gone from /proc: its entry is the one
    // of this id whose process no longer runs.
    for (const auto& entry : table::All())
        if (entry.id == static_cast<DWORD>(pid) && entry.boot == table::BootId() && !table::Running(entry))
            table::RecordExit(pid, entry.startTime, CodeOfStatus(waitStatus));
}

std::vector<RunningProcess> RunningProcesses() {
    ReapChildren();
    std::vector<RunningProcess> running;
    for (const auto& entry : table::All())
        if (table::Running(entry))
            running.push_back(RunningProcess{entry.id, entry.parentId, entry.image, entry.bits,
                                             ThreadCount(static_cast<pid_t>(entry.id))});
    std::sort(running.begin(), running.end(),
              [](const RunningProcess& a, const RunningProcess& b) { return a.id < b.id; });
    return running;
}

int EndMachineProcesses(UINT exitCode) {
    ReapChildren();
    int ended = 0;
    for (const auto& entry : table::All()) {
        if (entry.id == static_cast<DWORD>(::getpid()) || !table::Running(entry)) continue;
        if (const auto tracked = TrackRunning(entry); tracked && End(*tracked, exitCode)) ++ended;
    }
    ReapChildren();
    return ended;
}

namespace {

// CloseHandle and WaitForSingleObject of the ground floor reach the room's
// handles through its table.
[[maybe_unused]] const bool g_registered =
    tz::machine::upper::RegisterProcessHandles({CloseProcessHandle, IsProcessHandle, WaitForProcess});

}  // namespace
}  // namespace tz::process

using tz::process::Fail;

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, void*, void*, BOOL, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
    const std::u16string application = lpApplicationName ? lpApplicationName : u"";
    const std::u16string commandLine = lpCommandLine ? lpCommandLine : u"";
    const std::u16string directory = lpCurrentDirectory ? lpCurrentDirectory : u"";
    return tz::process::Create(lpApplicationName ? &application : nullptr, lpCommandLine ? &commandLine : nullptr,
                               dwCreationFlags, lpEnvironment, lpCurrentDirectory ? &directory : nullptr,
                               lpStartupInfo != nullptr, lpProcessInformation);
}

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void*, void*, BOOL, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
    using tz::text::Cp936ToUtf16;
    const std::u16string application = lpApplicationName ? Cp936ToUtf16(lpApplicationName) : u"";
    const std::u16string commandLine = lpCommandLine ? Cp936ToUtf16(lpCommandLine) : u"";
    const std::u16string directory = lpCurrentDirectory ? Cp936ToUtf16(lpCurrentDirectory) : u"";
    return tz::process::Create(lpApplicationName ? &application : nullptr, lpCommandLine ? &commandLine : nullptr,
                               dwCreationFlags, lpEnvironment, lpCurrentDirectory ? &directory : nullptr,
                               lpStartupInfo != nullptr, lpProcessInformation);
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    const tz::process::Found f = tz::process::Lookup(hProcess);
    if (!f.ok || f.thread) return Fail(ERROR_INVALID_HANDLE);
    if (lpExitCode == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if ((f.access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) == 0)
        return Fail(ERROR_ACCESS_DENIED);
    if (f.self || f.shell || !tz::process::Ended(*f.process)) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    *lpExitCode = tz::process::ExitCodeOf(*f.process);
    return TRUE;
}

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL, DWORD dwProcessId) {
    using namespace tz::process;
    if (dwProcessId == static_cast<DWORD>(::getpid()))
        return NewHandle(nullptr, dwDesiredAccess, false, true);
    if (dwProcessId == shell::ProcessId()) return NewHandle(nullptr, dwDesiredAccess, false, false, true);
    ReapChildren();
    if (dwProcessId != 0 && dwProcessId <= static_cast<DWORD>(INT_MAX)) {
        uint64_t start = 0;
        if (table::StartTimeOf(static_cast<pid_t>(dwProcessId), start)) {
            const auto entry = table::Find(static_cast<pid_t>(dwProcessId), start);
            if (entry && table::Running(*entry)) {
                if (auto tracked = TrackRunning(*entry))
                    return NewHandle(std::move(tracked), dwDesiredAccess, false, false);
            }
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    using namespace tz::process;
    if (const DWORD error = tz::fault::Take("TerminateProcess")) return Fail(error);
    const Found f = Lookup(hProcess);
    if (!f.ok || f.thread) return Fail(ERROR_INVALID_HANDLE);
    if ((f.access & PROCESS_TERMINATE) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (f.shell) return Fail(ERROR_ACCESS_DENIED);  // the machine keeps its shell
    if (f.self) {
        if (StartedOnMachine()) table::RecordExit(::getpid(), OwnStartTime(), uExitCode);
        ::_exit(static_cast<int>(uExitCode & 0xFF));
    }
    if (!End(*f.process, uExitCode)) return Fail(ERROR_ACCESS_DENIED);
    ReapChildren();
    return TRUE;
}

HANDLE GetCurrentProcess() { return tz::process::kCurrentProcess; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

LPWSTR GetCommandLineW() { return tz::process::OwnCommandLine().wide.data(); }

LPSTR GetCommandLineA() { return tz::process::OwnCommandLine().narrow.data(); }
