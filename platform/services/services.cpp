// The service control manager's calls: handles, configuration changes,
// starts with their dependencies, stops, status and dependents.
#include "platform/services/services.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/services/service_config.h"
#include "platform/services/service_store.h"
#include "platform/text/text.h"

namespace tz::services {
namespace {

using internal::ConfigChange;
using internal::Progress;
using internal::ReadConfig;
using internal::SameName;
using internal::ServiceConfig;
using internal::ServiceRecord;
using internal::Store;
using internal::WithStore;

// The longest a wait for a dependency sleeps before it looks again, so that
// a change another process makes meanwhile is seen soon.
constexpr DWORD kDependencyPollMs = 250;

// One open handle: either the manager, with `service` left empty, or one service, named as the
// store defines it. The handle does not hold the service; each call looks the name up again and
// fails if it has gone.
struct Handle {
    bool manager = false;
    std::u16string service;  // the service's name as defined
};

// Guards `g_handles` and `g_nextHandle`; every read or change of either takes it.
std::mutex g_handleLock;
// Open handles by id. An id is in the map from NewHandle until CloseServiceHandle erases it.
std::map<uintptr_t, Handle> g_handles;
// Ids start at this base and grow by 8, so no two handles of one process share an id, and a closed
// id is never handed out again.
uintptr_t g_nextHandle = 0x5C000;

SC_HANDLE NewHandle(Handle handle) {
    std::lock_guard<std::mutex> hold(g_handleLock);
    const uintptr_t id = g_nextHandle;
    g_nextHandle += 8;
    // The id has never been used, so emplace always inserts here.
    g_handles.emplace(id, std::move(handle));
    return reinterpret_cast<SC_HANDLE>(id);
}

// Answers a copy of the handle, so callers can use it after the lock is released; an unknown or
// closed handle gives nullopt.
std::optional<Handle> HandleOf(SC_HANDLE h) {
    std::lock_guard<std::mutex> hold(g_handleLock);
    const auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end()) return std::nullopt;
    return it->second;
}

bool IsManager(SC_HANDLE h) {
    const std::optional<Handle> handle = HandleOf(h);
    return handle && handle->manager;
}

// Fills `name` only for a service handle. A manager handle or an unknown one answers false, which
// callers turn into ERROR_INVALID_HANDLE.
bool ServiceOf(SC_HANDLE h, std::u16string& name) {
    const std::optional<Handle> handle = HandleOf(h);
    if (!handle || handle->manager) return false;
    name = handle->service;
    return true;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

SC_HANDLE FailHandle(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Sets the last error on success as well as on failure, so a caller never sees an error left over
// from an earlier call.
BOOL Answer(DWORD error) {
    if (error != ERROR_SUCCESS) return Fail(error);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Text from the narrow ("A") forms is converted to UTF-16 through tz::text's Cp936 conversion
// before it reaches the wide code.
std::u16string Wide(LPCSTR narrow) { return tz::text::Cp936ToUtf16(narrow); }

// Builds the status from the record as it stands at `now`, since ProgressAt settles it first. A
// service accepts stop and shutdown only while it is running, and accepts no controls in any
// pending or stopped state.
SERVICE_STATUS_PROCESS StatusOf(const ServiceRecord& record, const ServiceConfig& config, DWORD now) {
    const Progress p = internal::ProgressAt(record, now);
    SERVICE_STATUS_PROCESS s{};
    s.dwServiceType = config.type;
    s.dwCurrentState = p.state;
    s.dwControlsAccepted = p.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    s.dwWin32ExitCode = p.exitCode;
    s.dwServiceSpecificExitCode = 0;
    s.dwCheckPoint = p.checkPoint;
    s.dwWaitHint = p.waitHint;
    s.dwProcessId = p.processId;
    s.dwServiceFlags = 0;
    return s;
}

// The narrow status drops the process id and the service flags and keeps the first seven fields in
// order.
SERVICE_STATUS Short(const SERVICE_STATUS_PROCESS& s) {
    return SERVICE_STATUS{s.dwServiceType, s.dwCurrentState, s.dwControlsAccepted, s.dwWin32ExitCode,
                          s.dwServiceSpecificExitCode, s.dwCheckPoint, s.dwWaitHint};
}

// Every service that depends on `name`, directly or through others, in the
// reverse of the start order: each after all the services that depend on it.
std::vector<ServiceRecord*> Dependents(Store& store, const std::u16string& name) {
    // Each config is read once up front, so that the depth-first walk below does not read the same
    // registry values again for every pairing.
    std::vector<ServiceConfig> configs;
    for (const ServiceRecord& r : store.services) configs.push_back(ReadConfig(r.name));
    std::vector<bool> visited(store.services.size(), false);
    std::vector<ServiceRecord*> order;
    // Depth first: a service is placed once all that depend on it are placed.
    const auto visit = [&](const std::u16string& of, auto& self) -> void {
        for (size_t i = 0; i < store.services.size(); ++i) {
            if (visited[i]) continue;
            const auto& deps = configs[i].dependencies;
            // Only services that list `of` among their own dependencies count, with ASCII case
            // ignored.
            if (std::none_of(deps.begin(), deps.end(), [&](const std::u16string& d) { return SameName(d, of); }))
                continue;
            visited[i] = true;
            // Recursing before the push places every service that depends on this one ahead of it.
            // Example: A depends on B and B on C. Dependents(C) visits B, then A, pushes A, then
            // B, and answers [A, B], which is the start order C, B, A turned around.
            self(store.services[i].name, self);
            order.push_back(&store.services[i]);
        }
    };
    // Marking the service itself as visited means a dependency cycle that leads back to it never
    // lists it among its own dependents.
    for (size_t i = 0; i < store.services.size(); ++i)
        if (SameName(store.services[i].name, name)) visited[i] = true;  // a cycle does not bring it back
    visit(name, visit);
    return order;
}

// Whether `from` reaches `target` through the dependencies of the services.
bool Reaches(const std::u16string& from, const std::u16string& target, std::vector<std::u16string>& seen) {
    // The recursion reads each service's dependencies from its config; `seen` stops it at a
    // service it has already followed, so a cycle that does not pass through `target` still ends.
    // Example: B depends on A, so Reaches(B, A) is true and A may not be given B as a dependency.
    if (SameName(from, target)) return true;
    for (const auto& s : seen)
        if (SameName(s, from)) return false;
    seen.push_back(from);
    for (const auto& d : ReadConfig(from).dependencies)
        if (Reaches(d, target, seen)) return true;
    return false;
}

// The record of a service as it stands now.
DWORD ReadRecord(const std::u16string& name, ServiceRecord& record) {
    // Runs under the store lock, which settles the records first, so the copy holds the state at
    // this tick, not a pending state that has already run out.
    return WithStore([&](Store& store, bool&) -> DWORD {
        const ServiceRecord* r = store.Find(name);
        if (r == nullptr) return ERROR_SERVICE_DOES_NOT_EXIST;
        record = *r;
        return ERROR_SUCCESS;
    });
}

// Waits on the machine's clock until a starting dependency runs; it fails
// when it stops or its check point stays for longer than its wait hint.
DWORD WaitUntilRunning(const std::u16string& name) {
    // `lastCheckPoint` and `lastProgress` mark when the check point last moved; the wait fails
    // once it stays put for longer than the wait hint.
    DWORD lastCheckPoint = 0;
    DWORD lastProgress = GetTickCount();
    bool first = true;
    for (;;) {
        ServiceRecord record;
        // A dependency that has vanished from the store counts as a failed dependency, not as a
        // missing service.
        if (ReadRecord(name, record) != ERROR_SUCCESS) return ERROR_SERVICE_DEPENDENCY_FAIL;
        const DWORD now = GetTickCount();
        const Progress p = internal::ProgressAt(record, now);
        if (p.state == SERVICE_RUNNING) return ERROR_SUCCESS;
        // Stopped, or stop pending, means this start of the dependency ended without it running.
        if (p.state != SERVICE_START_PENDING) return ERROR_SERVICE_DEPENDENCY_FAIL;
        // The first pass only records the check point, since there is nothing yet to compare it
        // with.
        if (first || p.checkPoint != lastCheckPoint) {
            first = false;
            lastCheckPoint = p.checkPoint;
            lastProgress = now;
        } else if (static_cast<DWORD>(now - lastProgress) > p.waitHint) {
            return ERROR_SERVICE_DEPENDENCY_FAIL;
        }
        // Sleep until the next thing that can happen: the start's end, the
        // next check point, or the end of the patience.
        DWORD step = p.waitHint + 1 - static_cast<DWORD>(now - lastProgress);
        const DWORD elapsed = static_cast<DWORD>(now - record.since);
        // A start that hangs never ends by itself, so its end is not a moment worth waking for.
        if (!record.timing.hangsInStart && elapsed < record.timing.startMs)
            step = std::min(step, record.timing.startMs - elapsed);
        if (record.timing.checkPointMs != 0 && elapsed < record.timing.startMs)
            step = std::min(step, record.timing.checkPointMs - elapsed % record.timing.checkPointMs);
        // The poll cap lets a change that another process makes be seen within that time, and the
        // floor of 1 keeps the loop from spinning without sleeping.
        Sleep(std::max<DWORD>(1, std::min(step, kDependencyPollMs)));
    }
}

DWORD StartOne(const std::u16string& name, std::vector<std::u16string>& chain);

// Brings a dependency of the service being started to running.
DWORD RunDependency(const std::u16string& name, std::vector<std::u16string>& chain) {
    // `chain` holds the services already waiting on this one, so finding the name in it means the
    // dependencies loop back.
    for (const auto& c : chain)
        if (SameName(c, name)) return ERROR_CIRCULAR_DEPENDENCY;
    ServiceRecord record;
    if (ReadRecord(name, record) != ERROR_SUCCESS) return ERROR_SERVICE_DEPENDENCY_DELETED;
    // A dependency that is already start pending is not started again; it falls through to the
    // wait below.
    const DWORD state = internal::ProgressAt(record, GetTickCount()).state;
    if (state == SERVICE_RUNNING) return ERROR_SUCCESS;
    if (state == SERVICE_STOP_PENDING) return ERROR_SERVICE_DEPENDENCY_FAIL;
    if (state == SERVICE_STOPPED) {
        const DWORD e = StartOne(name, chain);
        // A cycle found further down is passed up unchanged, so the caller sees
        // ERROR_CIRCULAR_DEPENDENCY rather than a general dependency failure.
        if (e == ERROR_CIRCULAR_DEPENDENCY) return e;
        // Another process may have started it meanwhile: then it is waited for.
        if (e != ERROR_SUCCESS && e != ERROR_SERVICE_ALREADY_RUNNING) return ERROR_SERVICE_DEPENDENCY_FAIL;
    }
    return WaitUntilRunning(name);
}

// Starts a stopped service after its dependencies; `chain` holds the
// services whose start waits for this one.
DWORD StartOne(const std::u16string& name, std::vector<std::u16string>& chain) {
    ServiceRecord record;
    // Any failure from reading the record, ERROR_SERVICE_DOES_NOT_EXIST included, is returned as
    // it is.
    if (const DWORD e = ReadRecord(name, record)) return e;
    // Any state other than stopped, pending states included, counts as already running.
    if (record.state != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
    const ServiceConfig config = ReadConfig(record.name);
    if (config.startType == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
    // The name stays on `chain` only while its dependencies are being brought up, and it is popped
    // on every path out of the loop.
    chain.push_back(record.name);
    for (const auto& dependency : config.dependencies) {
        // Dependencies are brought up in the order they are listed. The first one that fails stops
        // the start and leaves this service stopped.
        if (const DWORD e = RunDependency(dependency, chain)) {
            chain.pop_back();
            return e;
        }
    }
    chain.pop_back();
    // The store was unlocked while the dependencies ran, so the state is checked again under the
    // lock; another process may have started the service in the meantime.
    return WithStore([&](Store& store, bool& changed) -> DWORD {
        ServiceRecord* r = store.Find(name);
        if (r == nullptr) return ERROR_SERVICE_DOES_NOT_EXIST;
        if (r->state != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
        r->state = SERVICE_START_PENDING;
        // `since` starts the clock that Settle and ProgressAt use to move the start on to running.
        r->since = GetTickCount();
        r->exitCode = ERROR_SUCCESS;
        r->processId = store.TakeProcessId();
        changed = true;
        return ERROR_SUCCESS;
    });
}

// A list of names each ended by a null, the list by another; false for a
// group or a name that no service can have.
bool ParseDependencies(const std::vector<std::u16string>& entries, std::vector<std::u16string>& out) {
    // Starts from an empty output, so a failure leaves no stale entries. Entries come from
    // SplitList or SplitListA, which never produce an empty name, so `front()` always has a
    // character to read.
    out.clear();
    for (const auto& e : entries) {
        // One entry that is a group, or a bad name, rejects the whole list.
        if (e.front() == SC_GROUP_IDENTIFIERW || !internal::IsServiceName(e)) return false;
        out.push_back(e);
    }
    return true;
}

std::vector<std::u16string> SplitList(LPCWSTR list) {
    std::vector<std::u16string> entries;
    // Walks a double-null-terminated list. Example: "A\0B\0\0" gives {"A","B"}, and a list that is
    // only its terminator gives none, which ChangeConfig takes as "no dependencies".
    for (const WCHAR* p = list; *p != 0;) {
        const std::u16string entry(p);
        entries.push_back(entry);
        p += entry.size() + 1;
    }
    return entries;
}

// Same walk for narrow text, converting each entry separately; the step uses the narrow length,
// not the converted one.
std::vector<std::u16string> SplitListA(LPCSTR list) {
    std::vector<std::u16string> entries;
    for (const char* p = list; *p != 0;) {
        const std::string entry(p);
        entries.push_back(Wide(entry.c_str()));
        p += entry.size() + 1;
    }
    return entries;
}

// SERVICE_NO_CHANGE and an empty optional both mean "leave as is". `tag` only records that a tag
// id was asked for.
struct ChangeRequest {
    DWORD type = SERVICE_NO_CHANGE;
    DWORD startType = SERVICE_NO_CHANGE;
    DWORD errorControl = SERVICE_NO_CHANGE;
    std::optional<std::u16string> binaryPath;
    std::optional<std::u16string> group;
    bool tag = false;
    std::optional<std::vector<std::u16string>> dependencies;
    std::optional<std::u16string> startName;
    std::optional<std::u16string> displayName;
};

bool IsWin32Type(DWORD type) {
    // The interactive bit is masked off first, so own or shared process with or without it passes;
    // any other type is refused.
    const DWORD base = type & ~SERVICE_INTERACTIVE_PROCESS;
    return base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
}

DWORD ChangeConfig(const std::u16string& name, const ChangeRequest& request) {
    // All argument checks come before the store lock, so an invalid request neither locks nor
    // touches the store.
    if (request.type != SERVICE_NO_CHANGE && !IsWin32Type(request.type)) return ERROR_INVALID_PARAMETER;
    if (request.startType != SERVICE_NO_CHANGE && request.startType != SERVICE_AUTO_START &&
        request.startType != SERVICE_DEMAND_START && request.startType != SERVICE_DISABLED)
        return ERROR_INVALID_PARAMETER;
    if (request.errorControl != SERVICE_NO_CHANGE && request.errorControl > SERVICE_ERROR_CRITICAL)
        return ERROR_INVALID_PARAMETER;
    // Any request for a tag id is refused, whatever else it asks for.
    if (request.tag) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> dependencies;
    if (request.dependencies && !ParseDependencies(*request.dependencies, dependencies))
        return ERROR_INVALID_PARAMETER;
    // The 256 limit counts UTF-16 code units.
    if (request.displayName && request.displayName->size() > 256) return ERROR_INVALID_NAME;

    return WithStore([&](Store& store, bool&) -> DWORD {
        const ServiceRecord* self = store.Find(name);
        if (self == nullptr) return ERROR_SERVICE_DOES_NOT_EXIST;
        if (request.dependencies) {
            for (const auto& d : dependencies) {
                std::vector<std::u16string> seen;
                // A new dependency that already reaches this service, directly or through others,
                // would close a loop, so the change is refused before anything is written.
                if (Reaches(d, self->name, seen)) return ERROR_CIRCULAR_DEPENDENCY;
            }
        }
        // An empty display name skips the duplicate check. The new display name may match neither
        // another service's name nor its display name, with ASCII case ignored.
        if (request.displayName && !request.displayName->empty()) {
            for (const ServiceRecord& other : store.services) {
                if (&other == self) continue;
                if (SameName(other.name, *request.displayName) ||
                    SameName(ReadConfig(other.name).displayName, *request.displayName))
                    return ERROR_DUPLICATE_SERVICE_NAME;
            }
        }
        ConfigChange change;
        if (request.type != SERVICE_NO_CHANGE) change.type = request.type;
        if (request.startType != SERVICE_NO_CHANGE) change.startType = request.startType;
        if (request.errorControl != SERVICE_NO_CHANGE) change.errorControl = request.errorControl;
        change.imagePath = request.binaryPath;
        change.group = request.group;
        if (request.dependencies) change.dependencies = dependencies;
        change.objectName = request.startName;
        change.displayName = request.displayName;
        // Only the registry values change here; `changed` stays false, so the store file is
        // written back only if some record settled.
        return internal::WriteConfig(self->name, change);
    });
}

// A dependent's record as ENUM_SERVICE_STATUS gives it.
struct DependentEntry {
    std::u16string name;
    std::u16string displayName;
    SERVICE_STATUS status;
};

// Missing services fail with ERROR_SERVICE_DOES_NOT_EXIST; otherwise `entries` gets the dependents
// in the order Dependents gives them.
DWORD CollectDependents(const std::u16string& name, DWORD filter, std::vector<DependentEntry>& entries) {
    return WithStore([&](Store& store, bool&) -> DWORD {
        if (store.Find(name) == nullptr) return ERROR_SERVICE_DOES_NOT_EXIST;
        const DWORD now = GetTickCount();
        for (const ServiceRecord* r : Dependents(store, name)) {
            const ServiceConfig config = ReadConfig(r->name);
            const SERVICE_STATUS status = Short(StatusOf(*r, config, now));
            // Start pending and stop pending count as active, so only a stopped dependent is
            // inactive.
            const bool active = status.dwCurrentState != SERVICE_STOPPED;
            if ((active && (filter & SERVICE_ACTIVE)) || (!active && (filter & SERVICE_INACTIVE)))
                entries.push_back(DependentEntry{r->name, config.displayName, status});
        }
        return ERROR_SUCCESS;
    });
}

// The records from the buffer's start, their strings right after the last
// one, in the form's own characters.
template <typename Record, typename Char>
BOOL PackDependents(const std::vector<DependentEntry>& entries,
                    const std::function<std::basic_string<Char>(const std::u16string&)>& convert, Record* buffer,
                    DWORD cbBufSize, LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned) {
    *lpServicesReturned = 0;
    // With nothing to return, zero bytes are needed and any buffer, null included, is enough.
    if (entries.empty()) {
        *pcbBytesNeeded = 0;
        return Answer(ERROR_SUCCESS);
    }
    std::vector<std::basic_string<Char>> strings;
    // Size needed: the record array, then both strings of each entry with their terminators,
    // counted in the form's own character size.
    size_t needed = entries.size() * sizeof(Record);
    for (const auto& e : entries) {
        strings.push_back(convert(e.name));
        strings.push_back(convert(e.displayName));
    }
    for (const auto& s : strings) needed += (s.size() + 1) * sizeof(Char);
    // The size has to fit in a DWORD to be reported through `pcbBytesNeeded`.
    if (needed > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbBytesNeeded = static_cast<DWORD>(needed);
    // The needed size is reported before the buffer is checked, so a null or short buffer tells
    // the caller how much to allocate.
    if (buffer == nullptr || cbBufSize < needed) return Fail(ERROR_MORE_DATA);
    // Strings are written right after the last record, and each record points into its own buffer,
    // so the buffer holds all its data by itself.
    Char* text = reinterpret_cast<Char*>(reinterpret_cast<BYTE*>(buffer) + entries.size() * sizeof(Record));
    const auto put = [&text](const std::basic_string<Char>& s) {
        Char* at = text;
        std::memcpy(at, s.c_str(), (s.size() + 1) * sizeof(Char));
        text += s.size() + 1;
        return at;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        Record record{};
        record.lpServiceName = put(strings[2 * i]);
        record.lpDisplayName = put(strings[2 * i + 1]);
        record.ServiceStatus = entries[i].status;
        // Each record is copied into its slot bytewise after its strings are placed. `strings`
        // holds a name and a display name for each entry, in that order.
        std::memcpy(reinterpret_cast<BYTE*>(buffer) + i * sizeof(Record), &record, sizeof record);
    }
    *lpServicesReturned = static_cast<DWORD>(entries.size());
    return Answer(ERROR_SUCCESS);
}

// Shared by the wide and narrow forms; they differ only in record type, character type and
// `convert`.
template <typename Record, typename Char>
BOOL EnumDependents(SC_HANDLE hService, DWORD dwServiceState, Record* lpServices, DWORD cbBufSize,
                    LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned,
                    const std::function<std::basic_string<Char>(const std::u16string&)>& convert) {
    // A fault error taken for this call's name fails it before any other check.
    if (const DWORD error = tz::fault::Take("EnumDependentServices")) return Fail(error);
    std::u16string name;
    if (!ServiceOf(hService, name)) return Fail(ERROR_INVALID_HANDLE);
    // The state filter needs at least one of the active and inactive bits, and no other bits.
    if (dwServiceState == 0 || (dwServiceState & ~SERVICE_STATE_ALL) != 0) return Fail(ERROR_INVALID_PARAMETER);
    if (pcbBytesNeeded == nullptr || lpServicesReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<DependentEntry> entries;
    if (const DWORD e = CollectDependents(name, dwServiceState, entries)) return Fail(e);
    return PackDependents<Record, Char>(entries, convert, lpServices, cbBufSize, pcbBytesNeeded, lpServicesReturned);
}

// Defines a service in the store under its lock, and its registry values.
DWORD DefineLocked(Store& store, const ServiceDefinition& service, bool& changed) {
    // The registry values are written first; if that fails, the store record is left as it was.
    ConfigChange change;
    change.type = service.type;
    change.startType = service.startType;
    change.errorControl = SERVICE_ERROR_NORMAL;
    // An empty display name falls back to the service's own name.
    change.displayName = service.displayName.empty() ? service.name : service.displayName;
    change.dependencies = service.dependencies;
    if (!service.imagePath.empty()) change.imagePath = service.imagePath;
    if (const DWORD e = internal::WriteConfig(service.name, change)) return e;

    ServiceRecord record;
    record.name = service.name;
    record.state = service.state;
    record.since = GetTickCount();
    // A service defined as stopped has never run, so it has no process id; any other state is
    // given a fresh id.
    record.exitCode = service.state == SERVICE_STOPPED ? ERROR_SERVICE_NEVER_STARTED : ERROR_SUCCESS;
    record.processId = service.state == SERVICE_STOPPED ? 0 : store.TakeProcessId();
    record.timing = service.timing;
    // Redefining a name replaces its record in place, so the order of definition is kept.
    if (ServiceRecord* existing = store.Find(service.name))
        *existing = record;
    else
        store.services.push_back(record);
    changed = true;
    return ERROR_SUCCESS;
}

// The service name must also be one the store lines can hold; its dependencies need only be names
// a service can have. Only the four steady and pending states can be defined.
bool IsDefinable(const ServiceDefinition& service) {
    if (!internal::IsStorableName(service.name)) return false;
    for (const auto& d : service.dependencies)
        if (!internal::IsServiceName(d)) return false;
    return service.state == SERVICE_STOPPED || service.state == SERVICE_START_PENDING ||
           service.state == SERVICE_STOP_PENDING || service.state == SERVICE_RUNNING;
}

}  // namespace

// Answers true only if the registry values and the store were both written.
bool DefineService(const ServiceDefinition& service) {
    if (!IsDefinable(service)) return false;
    return WithStore([&](Store& store, bool& changed) { return DefineLocked(store, service, changed); }) ==
           ERROR_SUCCESS;
}

bool ReadServiceState(const std::u16string& name, ServiceState& state) {
    ServiceRecord record;
    if (ReadRecord(name, record) != ERROR_SUCCESS) return false;
    const Progress p = internal::ProgressAt(record, GetTickCount());
    state = ServiceState{p.state, p.checkPoint, p.waitHint};
    return true;
}

// Spooler is defined only when it is absent, so a state already in the store, stopped for example,
// is kept across calls.
bool ProvisionServices() {
    ServiceDefinition spooler;
    spooler.name = u"Spooler";
    spooler.displayName = u"Print Spooler";
    spooler.type = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
    spooler.startType = SERVICE_AUTO_START;
    spooler.imagePath = u"%SystemRoot%\\System32\\spoolsv.exe";
    spooler.state = SERVICE_RUNNING;
    // Millisecond timings used by the store's clock: start, stop, wait hint, and the check point
    // step.
    spooler.timing.startMs = 1500;
    spooler.timing.stopMs = 1000;
    spooler.timing.waitHintMs = 2000;
    spooler.timing.checkPointMs = 500;
    return WithStore([&](Store& store, bool& changed) -> DWORD {
               if (store.Find(spooler.name) != nullptr) return ERROR_SUCCESS;
               return DefineLocked(store, spooler, changed);
           }) == ERROR_SUCCESS;
}

}  // namespace tz::services

using namespace tz::services;

SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD /*dwDesiredAccess*/) {
    if (const DWORD error = tz::fault::Take("OpenSCManager")) return FailHandle(error);
    // Any nonempty machine name is taken as a remote machine and fails, while null or empty means
    // this one.
    if (lpMachineName != nullptr && *lpMachineName != 0) return FailHandle(RPC_S_SERVER_UNAVAILABLE);
    // Only the active database is accepted, with ASCII case ignored; a null name means the same
    // database.
    if (lpDatabaseName != nullptr && !tz::text::SameAsciiNoCase(lpDatabaseName, SERVICES_ACTIVE_DATABASEW))
        return FailHandle(ERROR_DATABASE_DOES_NOT_EXIST);
    SetLastError(ERROR_SUCCESS);
    return NewHandle(Handle{true, {}});
}

SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
    // A null pointer is passed on as null, not as an empty string, so the wide form still sees the
    // difference.
    const std::u16string machine = lpMachineName ? Wide(lpMachineName) : u"";
    const std::u16string database = lpDatabaseName ? Wide(lpDatabaseName) : u"";
    return OpenSCManagerW(lpMachineName ? machine.c_str() : nullptr, lpDatabaseName ? database.c_str() : nullptr,
                          dwDesiredAccess);
}

SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD /*dwDesiredAccess*/) {
    if (const DWORD error = tz::fault::Take("OpenService")) return FailHandle(error);
    if (!IsManager(hSCManager)) return FailHandle(ERROR_INVALID_HANDLE);
    // Names are checked before the store is locked, and the lookup ignores ASCII case.
    if (lpServiceName == nullptr || !internal::IsServiceName(lpServiceName)) return FailHandle(ERROR_INVALID_NAME);
    std::u16string name;
    const DWORD e = WithStore([&](Store& store, bool&) -> DWORD {
        const ServiceRecord* r = store.Find(lpServiceName);
        if (r == nullptr) return ERROR_SERVICE_DOES_NOT_EXIST;
        name = r->name;
        return ERROR_SUCCESS;
    });
    if (e != ERROR_SUCCESS) return FailHandle(e);
    SetLastError(ERROR_SUCCESS);
    // The handle keeps the name as the store spells it, not as the caller wrote it.
    return NewHandle(Handle{false, name});
}

SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
    if (lpServiceName == nullptr) return OpenServiceW(hSCManager, nullptr, dwDesiredAccess);
    const std::u16string name = Wide(lpServiceName);
    return OpenServiceW(hSCManager, name.c_str(), dwDesiredAccess);
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    std::lock_guard<std::mutex> hold(g_handleLock);
    // Closing an unknown or already closed handle fails. Success leaves the last error as it was.
    if (g_handles.erase(reinterpret_cast<uintptr_t>(hSCObject)) == 0) return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

BOOL ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                          LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                          LPCWSTR lpDependencies, LPCWSTR lpServiceStartName, LPCWSTR /*lpPassword*/,
                          LPCWSTR lpDisplayName) {
    if (const DWORD error = tz::fault::Take("ChangeServiceConfig")) return Fail(error);
    std::u16string name;
    if (!ServiceOf(hService, name)) return Fail(ERROR_INVALID_HANDLE);
    ChangeRequest request;
    request.type = dwServiceType;
    request.startType = dwStartType;
    request.errorControl = dwErrorControl;
    // A null pointer means no change; a non-null empty string is passed on as a change to empty.
    if (lpBinaryPathName) request.binaryPath = lpBinaryPathName;
    if (lpLoadOrderGroup) request.group = lpLoadOrderGroup;
    // A non-null tag pointer is enough for ChangeConfig to refuse the whole call.
    request.tag = lpdwTagId != nullptr;
    if (lpDependencies) request.dependencies = SplitList(lpDependencies);
    if (lpServiceStartName) request.startName = lpServiceStartName;
    if (lpDisplayName) request.displayName = lpDisplayName;
    return Answer(ChangeConfig(name, request));
}

BOOL ChangeServiceConfigA(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                          LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId, LPCSTR lpDependencies,
                          LPCSTR lpServiceStartName, LPCSTR /*lpPassword*/, LPCSTR lpDisplayName) {
    if (const DWORD error = tz::fault::Take("ChangeServiceConfig")) return Fail(error);
    std::u16string name;
    if (!ServiceOf(hService, name)) return Fail(ERROR_INVALID_HANDLE);
    ChangeRequest request;
    request.type = dwServiceType;
    request.startType = dwStartType;
    request.errorControl = dwErrorControl;
    // Same mapping as the wide form, with each string converted first.
    if (lpBinaryPathName) request.binaryPath = Wide(lpBinaryPathName);
    if (lpLoadOrderGroup) request.group = Wide(lpLoadOrderGroup);
    request.tag = lpdwTagId != nullptr;
    if (lpDependencies) request.dependencies = SplitListA(lpDependencies);
    if (lpServiceStartName) request.startName = Wide(lpServiceStartName);
    if (lpDisplayName) request.displayName = Wide(lpDisplayName);
    return Answer(ChangeConfig(name, request));
}

// Start arguments are ignored, and StartOne also brings up the dependencies.
BOOL StartServiceW(SC_HANDLE hService, DWORD /*dwNumServiceArgs*/, LPCWSTR* /*lpServiceArgVectors*/) {
    if (const DWORD error = tz::fault::Take("StartService")) return Fail(error);
    std::u16string name;
    if (!ServiceOf(hService, name)) return Fail(ERROR_INVALID_HANDLE);
    std::vector<std::u16string> chain;
    return Answer(StartOne(name, chain));
}

BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* /*lpServiceArgVectors*/) {
    // The narrow arguments are not converted; the wide form ignores them in any case.
    return StartServiceW(hService, dwNumServiceArgs, nullptr);
}

namespace {

// The status of a service now, for the two query calls.
DWORD QueryStatus(SC_HANDLE hService, SERVICE_STATUS_PROCESS& status) {
    // Shared by both query calls, with the handle check done here.
    std::u16string name;
    if (!ServiceOf(hService, name)) return ERROR_INVALID_HANDLE;
    ServiceRecord record;
    if (const DWORD e = ReadRecord(name, record)) return e;
    status = StatusOf(record, ReadConfig(record.name), GetTickCount());
    return ERROR_SUCCESS;
}

}  // namespace

BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
    if (const DWORD error = tz::fault::Take("QueryServiceStatus")) return Fail(error);
    SERVICE_STATUS_PROCESS status{};
    if (const DWORD e = QueryStatus(hService, status)) return Fail(e);
    // The output pointer is checked only after the status is read, so a bad handle is reported
    // ahead of a null pointer.
    if (lpServiceStatus == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *lpServiceStatus = Short(status);
    return Answer(ERROR_SUCCESS);
}

BOOL QueryServiceStatusEx(SC_HANDLE hService, SC_STATUS_TYPE InfoLevel, LPBYTE lpBuffer, DWORD cbBufSize,
                          LPDWORD pcbBytesNeeded) {
    if (const DWORD error = tz::fault::Take("QueryServiceStatusEx")) return Fail(error);
    std::u16string name;
    if (!ServiceOf(hService, name)) return Fail(ERROR_INVALID_HANDLE);
    if (InfoLevel != SC_STATUS_PROCESS_INFO) return Fail(ERROR_INVALID_LEVEL);
    if (pcbBytesNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The size needed is reported only when the buffer is null or too small; a large enough buffer
    // leaves `pcbBytesNeeded` untouched.
    if (lpBuffer == nullptr || cbBufSize < sizeof(SERVICE_STATUS_PROCESS)) {
        *pcbBytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    SERVICE_STATUS_PROCESS status{};
    if (const DWORD e = QueryStatus(hService, status)) return Fail(e);
    std::memcpy(lpBuffer, &status, sizeof status);
    return Answer(ERROR_SUCCESS);
}

BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
    if (const DWORD error = tz::fault::Take("ControlService")) return Fail(error);
    std::u16string name;
    if (!ServiceOf(hService, name)) return Fail(ERROR_INVALID_HANDLE);
    // Shutdown is the system's own; 0 and codes beyond the user range are none.
    if (dwControl == 0 || dwControl == 5 || dwControl > 255) return Fail(ERROR_INVALID_PARAMETER);
    if (lpServiceStatus == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The status is read, checked and changed under one lock, so no other caller can start or stop
    // the service in between.
    const DWORD e = WithStore([&](Store& store, bool& changed) -> DWORD {
        ServiceRecord* r = store.Find(name);
        if (r == nullptr) return ERROR_SERVICE_DOES_NOT_EXIST;
        const ServiceConfig config = ReadConfig(r->name);
        const DWORD now = GetTickCount();
        const auto report = [&](DWORD result) {
            *lpServiceStatus = Short(StatusOf(*r, config, now));
            return result;
        };
        // Checks run in this order: a stopped service takes no control at all; interrogate works
        // in any other state; a pending service takes nothing else; and a running one accepts only
        // stop.
        if (r->state == SERVICE_STOPPED) return report(ERROR_SERVICE_NOT_ACTIVE);
        if (dwControl == SERVICE_CONTROL_INTERROGATE) return report(ERROR_SUCCESS);
        if (r->state != SERVICE_RUNNING) return report(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        if (dwControl != SERVICE_CONTROL_STOP) return report(ERROR_INVALID_SERVICE_CONTROL);
        // A stop is refused while any dependent, even one that depends through others, is not
        // stopped at this tick.
        for (const ServiceRecord* d : Dependents(store, r->name))
            if (internal::ProgressAt(*d, now).state != SERVICE_STOPPED) return ERROR_DEPENDENT_SERVICES_RUNNING;
        // Stop only marks the record as pending from `now`; Settle later moves it to stopped once
        // the stop duration has passed.
        r->state = SERVICE_STOP_PENDING;
        r->since = now;
        changed = true;
        return report(ERROR_SUCCESS);
    });
    return Answer(e);
}

BOOL EnumDependentServicesW(SC_HANDLE hService, DWORD dwServiceState, LPENUM_SERVICE_STATUSW lpServices,
                            DWORD cbBufSize, LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned) {
    // The wide form hands its UTF-16 strings on unchanged.
    return EnumDependents<ENUM_SERVICE_STATUSW, char16_t>(
        hService, dwServiceState, lpServices, cbBufSize, pcbBytesNeeded, lpServicesReturned,
        [](const std::u16string& s) { return s; });
}

BOOL EnumDependentServicesA(SC_HANDLE hService, DWORD dwServiceState, LPENUM_SERVICE_STATUSA lpServices,
                            DWORD cbBufSize, LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned) {
    // The narrow form converts each name through tz::text, and the buffer sizes are counted from
    // the converted text.
    return EnumDependents<ENUM_SERVICE_STATUSA, char>(
        hService, dwServiceState, lpServices, cbBufSize, pcbBytesNeeded, lpServicesReturned,
        [](const std::u16string& s) { return tz::text::Utf16ToCp936(s); });
}
