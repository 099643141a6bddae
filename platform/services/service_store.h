// The manager's store of services and states (<root>/services/services.ini,
// format in services.h) and how a state moves on with the clock. Shared by
// the manager's calls and the spooler's gate; not part of the platform's
// interface.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/services/services.h"

namespace tz::services::internal {

struct ServiceRecord {
    std::u16string name;            // as defined
    DWORD state = SERVICE_STOPPED;  // as stored: a pending state may have ended since
    DWORD since = 0;                // tick count at which `state` began
    DWORD exitCode = ERROR_SERVICE_NEVER_STARTED;
    DWORD processId = 0;
    ServiceTiming timing;
};

struct Store {
    DWORD nextProcessId = 1000;
    std::vector<ServiceRecord> services;  // in the order of definition

    // The service of that name, ASCII case ignored; null when there is none.
    ServiceRecord* Find(const std::u16string& name);
    // A new process id for a service that starts.
    DWORD TakeProcessId();
};

// The store's text, and the store from it; unknown keys and lines that are
// not "key=value" are passed over, so a store a person edited still reads.
std::string FormatStore(const Store& store);
Store ParseStore(const std::string& text);

// The host path of the store ("" without a machine root).
std::string StorePath();

// The record as it stands at tick `now`: a pending state whose duration has
// passed (and that does not hang) has become running or stopped. Answers
// whether it changed.
bool Settle(ServiceRecord& record, DWORD now);

// What the record reports at tick `now` (settled first).
struct Progress {
    DWORD state = SERVICE_STOPPED;
    DWORD checkPoint = 0;
    DWORD waitHint = 0;
    DWORD exitCode = 0;
    DWORD processId = 0;
};
Progress ProgressAt(const ServiceRecord& record, DWORD now);

// Runs `work` on the store under its lock, with every record settled at the
// tick count now, and writes the store back when a record settled or `work`
// says it changed something (by setting `changed`). Answers `work`'s result,
// or ERROR_ACCESS_DENIED when the store cannot be locked, read or written.
DWORD WithStore(const std::function<DWORD(Store& store, bool& changed)>& work);

// Service names: ASCII case ignored.
bool SameName(const std::u16string& a, const std::u16string& b);
// A name that a service can have: 1 to 256 characters, no "/" or "\".
bool IsServiceName(const std::u16string& name);
// A service name that the store's lines can also hold (no control
// characters, "[" or "]"): the services that can be defined here.
bool IsStorableName(const std::u16string& name);

}  // namespace tz::services::internal
