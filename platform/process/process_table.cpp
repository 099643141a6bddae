// The machine's process table over files of the machine root.
#include "platform/process/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::process::table {
namespace {

// Each entry is a file named pid-starttime.process in Folder(). The suffix tells entries apart
// from the .lock file and anything else in the folder.
constexpr char kSuffix[] = ".process";
// An ended process's entry stays this long for the handles still open on it.
constexpr int64_t kKeepEndedSeconds = 3600;

// Only percent, CR and LF are escaped, which keeps each value on its own line of the key=value
// text. For example, a%b plus a newline becomes a%25b%0A.
std::string Escape(const std::string& value) {
    std::string out;
    for (const char c : value) {
        if (c == '%') out += "%25";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

// Reverses Escape. Any other percent sequence is kept as it stands.
std::string Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string code = value.substr(i + 1, 2);
            if (code == "25" || code == "0D" || code == "0A") {
                out += code == "25" ? '%' : code == "0D" ? '\r' : '\n';
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Reads the leading decimal digits and stops at the first other character, so an empty text or -5
// gives 0.
uint64_t Unsigned(const std::string& text) {
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// ParentId, Image and CommandLine are written only when set, and ExitCode with EndTime only once
// the process has ended. Parse leaves absent fields at the Entry defaults.
std::string Text(const Entry& e) {
    std::string out;
    const auto line = [&](const char* name, const std::string& value) {
        out.append(name).append("=").append(Escape(value)).append("\n");
    };
    line("Id", std::to_string(e.id));
    line("StartTime", std::to_string(e.startTime));
    line("Boot", e.boot);
    if (e.parentId != 0) line("ParentId", std::to_string(e.parentId));
    if (!e.image.empty()) line("Image", tz::text::Utf16ToUtf8(e.image));
    line("Bits", std::to_string(e.bits));
    if (!e.commandLine.empty()) line("CommandLine", tz::text::Utf16ToUtf8(e.commandLine));
    if (e.exitCode) {
        line("ExitCode", std::to_string(*e.exitCode));
        line("EndTime", std::to_string(e.endTime));
    }
    return out;
}

// Skips lines without '=' and ignores unknown names. A repeated name keeps its last value. The
// value starts after the first '=', so it may hold more of them.
Entry Parse(const std::string& text) {
    Entry e;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        const std::string value = Unescape(line.substr(eq + 1));
        if (name == "Id") e.id = static_cast<DWORD>(Unsigned(value));
        else if (name == "StartTime") e.startTime = Unsigned(value);
        else if (name == "Boot") e.boot = value;
        else if (name == "ParentId") e.parentId = static_cast<DWORD>(Unsigned(value));
        else if (name == "Image") e.image = tz::text::Utf8ToUtf16(value);
        else if (name == "Bits") e.bits = Unsigned(value) == 32 ? 32 : 64;
        else if (name == "CommandLine") e.commandLine = tz::text::Utf8ToUtf16(value);
        else if (name == "ExitCode") e.exitCode = static_cast<DWORD>(Unsigned(value));
        else if (name == "EndTime") e.endTime = static_cast<int64_t>(Unsigned(value));
    }
    return e;
}

std::optional<Entry> ReadEntry(const std::string& path) {
    std::string bytes;
    if (!tz::machine::ReadWholeFile(path, bytes, 1 << 20)) return std::nullopt;
    return Parse(bytes);
}

// The state letter and start time of a host process, from /proc.
bool ProcStat(pid_t pid, char& state, uint64_t& startTime) {
    const std::string bytes = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold blanks and parentheses itself.
    const size_t close = bytes.rfind(')');
    // close + 2 steps over the closing parenthesis and the blank before the state; a record that
    // ends there is refused.
    if (close == std::string::npos || close + 2 >= bytes.size()) return false;
    std::vector<std::string> fields;
    size_t pos = close + 2;
    // Only the 20 fields from the state through the start time are split off.
    while (pos < bytes.size() && fields.size() < 20) {
        size_t end = bytes.find(' ', pos);
        if (end == std::string::npos) end = bytes.size();
        fields.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    // Field 3 of the record is the state, field 22 the start time.
    if (fields.size() < 20 || fields[0].empty()) return false;
    state = fields[0][0];
    // Index 0 is field 3, so index 19 is field 22.
    startTime = Unsigned(fields[19]);
    return true;
}

// Callers treat an empty path as no table.
std::string Folder() { return tz::machine::StatePath("processes"); }

// Drops entries from an earlier boot, and entries of ended processes whose file was last written
// more than kKeepEndedSeconds ago. Unreadable entries stay. The paths are gathered first and
// unlinked only after closedir, so the walk never sees the folder change.
void RemoveLongEnded() {
    const std::string folder = Folder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string boot = BootId();
    const time_t now = ::time(nullptr);
    std::vector<std::string> stale;
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name.size() <= sizeof kSuffix - 1 || name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos,
                                                              kSuffix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        const auto entry = ReadEntry(path);
        struct stat st;
        if (!entry || tz::machine::beneath::Stat(path, st, false) != 0) continue;
        // For example, with now at 10000 and mtime at 6000, 4000 > 3600, so an ended entry goes.
        // An entry whose process still runs stays at any age.
        if (entry->boot != boot || (!Running(*entry) && now - st.st_mtime > kKeepEndedSeconds)) stale.push_back(path);
    }
    ::closedir(dir);
    for (const auto& path : stale) tz::machine::beneath::Unlink(path);
}

}  // namespace

// Locks the table's .lock file; callers check held() before touching entries.
TableLock::TableLock() : StateLock(LockPath()) {}

// Reads to end of file and retries on EINTR. It stops once more than 1 MiB is gathered, so the
// result can exceed that by at most one buffer. A file that cannot be opened gives an empty
// string.
std::string ReadProcFile(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || bytes.size() > (1u << 20)) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// Read once per process. Trailing newlines and blanks are trimmed so the value compares equal to
// the Boot field read back by Parse.
std::string BootId() {
    static const std::string boot = [] {
        std::string bytes = ReadProcFile("/proc/sys/kernel/random/boot_id");
        while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == ' ')) bytes.pop_back();
        return bytes;
    }();
    return boot;
}

// A pid of zero or below is refused before /proc is read.
bool StartTimeOf(pid_t pid, uint64_t& startTime) {
    char state = 0;
    return pid > 0 && ProcStat(pid, state, startTime);
}

// The start time guards against pid reuse, since a new process with the same pid has a different
// start. The zombie and dead states count as ended.
bool Running(pid_t pid, uint64_t startTime) {
    char state = 0;
    uint64_t start = 0;
    return pid > 0 && ProcStat(pid, state, start) && start == startTime && state != 'Z' && state != 'X' &&
           state != 'x';
}

// An entry from another boot never counts as running, whatever its pid.
bool Running(const Entry& entry) {
    return entry.boot == BootId() && Running(static_cast<pid_t>(entry.id), entry.startTime);
}

// For example, pid 42 started at tick 1234 gives folder/42-1234.process.
std::string EntryPath(pid_t pid, uint64_t startTime) {
    const std::string folder = Folder();
    if (folder.empty()) return "";
    return folder + "/" + std::to_string(pid) + "-" + std::to_string(startTime) + kSuffix;
}

std::string LockPath() {
    const std::string folder = Folder();
    return folder.empty() ? "" : folder + "/.lock";
}

// Prunes stale entries, then writes this one under the lock. An exit already recorded for the same
// boot is carried over, so an Enter that arrives after RecordExit does not bring the process back.
bool Enter(const Entry& entry) {
    const std::string path = EntryPath(static_cast<pid_t>(entry.id), entry.startTime);
    if (path.empty()) return false;
    const TableLock lock;
    if (!lock.held()) return false;
    RemoveLongEnded();
    Entry merged = entry;
    if (const auto old = ReadEntry(path); old && old->exitCode && old->boot == entry.boot) {
        merged.exitCode = old->exitCode;
        merged.endTime = old->endTime;
    }
    return tz::machine::WriteFileAtomic(path, Text(merged));
}

// Only the first exit is kept, and a second call returns false. With no entry yet, a bare one with
// the id, start time and this boot is created.
bool RecordExit(pid_t pid, uint64_t startTime, DWORD exitCode) {
    const std::string path = EntryPath(pid, startTime);
    if (path.empty()) return false;
    const TableLock lock;
    if (!lock.held()) return false;
    Entry entry;
    if (auto old = ReadEntry(path)) {
        if (old->exitCode) return false;
        entry = std::move(*old);
    } else {
        entry.id = static_cast<DWORD>(pid);
        entry.startTime = startTime;
        entry.boot = BootId();
    }
    entry.exitCode = exitCode;
    entry.endTime = static_cast<int64_t>(::time(nullptr));
    return tz::machine::WriteFileAtomic(path, Text(entry));
}

// Reads the entry without taking the table lock.
std::optional<Entry> Find(pid_t pid, uint64_t startTime) {
    const std::string path = EntryPath(pid, startTime);
    if (path.empty()) return std::nullopt;
    return ReadEntry(path);
}

// Returns every readable entry, including ended ones and those from earlier boots. The names are
// gathered and the folder closed before any entry is read.
std::vector<Entry> All() {
    std::vector<Entry> entries;
    const std::string folder = Folder();
    if (folder.empty()) return entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name.size() > sizeof kSuffix - 1 &&
            name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names)
        if (auto entry = ReadEntry(folder + "/" + name)) entries.push_back(std::move(*entry));
    return entries;
}

}  // namespace tz::process::table
