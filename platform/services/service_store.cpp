/*
 * Keeps the services' run states in one INI-like text file under the machine's state folder and
 * moves pending states forward by elapsed time. WithStore is the way in: it takes a lock file,
 * reads and parses the file, settles each pending service whose duration has passed by the tick
 * count, runs the caller's work on the parsed Store, and writes the whole text back atomically
 * only when something changed. ParseStore and FormatStore are the two halves of that text form,
 * and ProgressAt computes what a status query reports without changing the record. Times are
 * 32-bit millisecond ticks compared by unsigned subtraction.
 */
#include "platform/services/service_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/machine/beneath.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/machine/state_lock.h"
#include "platform/text/text.h"

namespace tz::services::internal {
namespace {

// The longest service name accepted, in UTF-16 units.
constexpr size_t kMaxNameChars = 256;
// A store larger than this is not one that the manager wrote.
constexpr size_t kMaxStoreBytes = 4 << 20;

struct StateName {
    DWORD state;
    const char* text;
};
// Both directions of the text form use this table, so only these four states are written and read.
constexpr StateName kStateNames[] = {
    {SERVICE_STOPPED, "stopped"},
    {SERVICE_START_PENDING, "start_pending"},
    {SERVICE_STOP_PENDING, "stop_pending"},
    {SERVICE_RUNNING, "running"},
};

// A state missing from the table is written as "stopped" and so reads back as stopped.
const char* StateText(DWORD state) {
    for (const auto& s : kStateNames)
        if (s.state == state) return s.text;
    return "stopped";
}

// Unknown text answers false and leaves state as it was.
bool ParseState(const std::string& text, DWORD& state) {
    for (const auto& s : kStateNames) {
        if (text == s.text) {
            state = s.state;
            return true;
        }
    }
    return false;
}

// Decimal only, at most 10 characters; signs, trailing characters and values above 0xFFFFFFFF are
// refused, so "4294967296" fails though it has 10 digits. On failure value is untouched.
bool ParseNumber(const std::string& text, DWORD& value) {
    if (text.empty() || text.size() > 10) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != 0 || v > 0xFFFFFFFFull || text[0] == '-' || text[0] == '+') return false;
    value = static_cast<DWORD>(v);
    return true;
}

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines parse like LF ones.
std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Unknown keys and numbers that do not parse are ignored, leaving the record's defaults; a flag is
// true only for exactly "yes".
void SetField(ServiceRecord& r, const std::string& key, const std::string& value) {
    DWORD n = 0;
    if (key == "state") {
        ParseState(value, r.state);
    } else if (key == "hangs_in_start") {
        r.timing.hangsInStart = value == "yes";
    } else if (key == "hangs_in_stop") {
        r.timing.hangsInStop = value == "yes";
    } else if (ParseNumber(value, n)) {
        if (key == "since") r.since = n;
        else if (key == "exit_code") r.exitCode = n;
        else if (key == "process_id") r.processId = n;
        else if (key == "start_ms") r.timing.startMs = n;
        else if (key == "stop_ms") r.timing.stopMs = n;
        else if (key == "wait_hint_ms") r.timing.waitHintMs = n;
        else if (key == "check_point_ms") r.timing.checkPointMs = n;
    }
}


// The duration of the current pending direction: startMs while starting, stopMs otherwise.
DWORD Duration(const ServiceRecord& r) {
    return r.state == SERVICE_START_PENDING ? r.timing.startMs : r.timing.stopMs;
}

bool Hangs(const ServiceRecord& r) {
    return r.state == SERVICE_START_PENDING ? r.timing.hangsInStart : r.timing.hangsInStop;
}

bool IsPending(DWORD state) { return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING; }

}  // namespace

// ASCII letters are compared without regard to case, so "Spooler" and "spooler" name one service.
bool SameName(const std::u16string& a, const std::u16string& b) { return tz::text::SameAsciiNoCase(a, b); }

bool IsServiceName(const std::u16string& name) {
    return !name.empty() && name.size() <= kMaxNameChars && name.find_first_of(u"/\\") == std::u16string::npos;
}

// Beyond IsServiceName, refuses control characters and square brackets, which would break a
// "[name]" section line or the file's line structure.
bool IsStorableName(const std::u16string& name) {
    if (!IsServiceName(name)) return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u'[' || c == u']') return false;
    return true;
}

ServiceRecord* Store::Find(const std::u16string& name) {
    for (ServiceRecord& r : services)
        if (SameName(r.name, name)) return &r;
    return nullptr;
}

// Answers the current id and advances by 4; 1000 gives 1000, then 1004.
DWORD Store::TakeProcessId() {
    const DWORD id = nextProcessId;
    nextProcessId += 4;  // process ids are multiples of four, as on Windows
    return id;
}

// Writes the header and next_process_id first, then one section holding every field per service,
// so ParseStore reads back what this wrote.
std::string FormatStore(const Store& store) {
    std::string out =
        "; The services of this machine and their states (format: platform/services/services.h).\n"
        "next_process_id=" +
        std::to_string(store.nextProcessId) + "\n";
    for (const ServiceRecord& r : store.services) {
        const auto line = [&](const char* key, const std::string& value) {
            out += key;
            out += '=';
            out += value;
            out += '\n';
        };
        out += "\n[" + tz::text::Utf16ToUtf8(r.name) + "]\n";
        line("state", StateText(r.state));
        line("since", std::to_string(r.since));
        line("exit_code", std::to_string(r.exitCode));
        line("process_id", std::to_string(r.processId));
        line("start_ms", std::to_string(r.timing.startMs));
        line("stop_ms", std::to_string(r.timing.stopMs));
        line("wait_hint_ms", std::to_string(r.timing.waitHintMs));
        line("check_point_ms", std::to_string(r.timing.checkPointMs));
        line("hangs_in_start", r.timing.hangsInStart ? "yes" : "no");
        line("hangs_in_stop", r.timing.hangsInStop ? "yes" : "no");
    }
    return out;
}

// A section opens a record only for a storable name not yet seen; a duplicate or unusable section
// sets current to null so its fields are skipped, and before any section only next_process_id is
// read.
Store ParseStore(const std::string& text) {
    Store store;
    ServiceRecord* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::u16string name = tz::text::Utf8ToUtf16(line.substr(1, line.size() - 2));
            current = nullptr;
            if (IsStorableName(name) && store.Find(name) == nullptr) {
                store.services.push_back(ServiceRecord{});
                current = &store.services.back();
                current->name = name;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, eq));
        const std::string value = Trimmed(line.substr(eq + 1));
        if (current != nullptr) {
            SetField(*current, key, value);
        } else if (key == "next_process_id") {
            // A value that does not parse leaves the default.
            ParseNumber(value, store.nextProcessId);
        }
    }
    // A stopped service has no process, whatever the file says.
    for (ServiceRecord& r : store.services)
        if (r.state == SERVICE_STOPPED) r.processId = 0;
    return store;
}

// An empty path makes WithStore answer ERROR_ACCESS_DENIED.
std::string StorePath() { return tz::machine::StatePath("services/services.ini"); }

// A pending state completes once now − since reaches its duration, and since moves to the moment
// it completed, not to now: since 1000, startMs 500, now 1800 gives RUNNING with since 1500. A
// service that hangs stays pending.
bool Settle(ServiceRecord& r, DWORD now) {
    if (!IsPending(r.state) || Hangs(r)) return false;
    const DWORD duration = Duration(r);
    if (static_cast<DWORD>(now - r.since) < duration) return false;
    r.since += duration;
    r.exitCode = ERROR_SUCCESS;
    if (r.state == SERVICE_START_PENDING) {
        r.state = SERVICE_RUNNING;
    } else {
        r.state = SERVICE_STOPPED;
        r.processId = 0;
    }
    return true;
}

// Settles a copy, so a query shows the settled state without changing the stored record.
Progress ProgressAt(const ServiceRecord& record, DWORD now) {
    ServiceRecord r = record;
    Settle(r, now);
    Progress p;
    p.state = r.state;
    p.exitCode = r.exitCode;
    p.processId = r.state == SERVICE_STOPPED ? 0 : r.processId;
    if (IsPending(r.state)) {
        // The service gets on for its duration; one that hangs stops there.
        const DWORD elapsed = static_cast<DWORD>(now - r.since);
        // Elapsed time is capped at the duration and counted in whole checkPointMs steps: elapsed
        // 2500, duration 3000, step 1000 give checkpoint 2; a step of 0 gives 0.
        const DWORD progressed = elapsed < Duration(r) ? elapsed : Duration(r);
        p.checkPoint = r.timing.checkPointMs != 0 ? progressed / r.timing.checkPointMs : 0;
        p.waitHint = r.timing.waitHintMs;
    }
    return p;
}

DWORD WithStore(const std::function<DWORD(Store& store, bool& changed)>& work) {
    const std::string path = StorePath();
    if (path.empty()) return ERROR_ACCESS_DENIED;
    // The lock lives until WithStore returns, covering read, work and write, so two callers cannot
    // interleave their changes.
    const tz::machine::StateLock lock(tz::machine::StatePath("services/services.lock"));
    if (!lock.held()) return ERROR_ACCESS_DENIED;
    std::string text;
    // A missing file reads as an empty store; any other read failure answers ERROR_ACCESS_DENIED.
    if (!tz::machine::ReadWholeFile(path, text, kMaxStoreBytes) && errno != ENOENT) return ERROR_ACCESS_DENIED;
    Store store = ParseStore(text);
    const DWORD now = GetTickCount();
    bool changed = false;
    // Settle is called before the ||, so every record is settled even once changed is true.
    for (ServiceRecord& r : store.services) changed = Settle(r, now) || changed;
    // The work may change the store and sets changed to have it written.
    const DWORD result = work(store, changed);
    // A failed write answers ERROR_ACCESS_DENIED in place of the work's result.
    if (changed && !tz::machine::WriteFileAtomic(path, FormatStore(store))) return ERROR_ACCESS_DENIED;
    return result;
}

}  // namespace tz::services::internal
