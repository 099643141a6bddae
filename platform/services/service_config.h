// A service's configuration in the registry,
// HKLM\SYSTEM\CurrentControlSet\Services\<name>. Not part of the platform's
// interface.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services/services.h"

namespace tz::services::internal {

struct ServiceConfig {
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::u16string displayName;  // the name when the key has none
    std::vector<std::u16string> dependencies;
};

// What the key holds; a missing key or value reads as the default above.
ServiceConfig ReadConfig(const std::u16string& name);

// The values to write; what is not given stays as it is.
struct ConfigChange {
    std::optional<DWORD> type;
    std::optional<DWORD> startType;
    std::optional<DWORD> errorControl;
    std::optional<std::u16string> imagePath;
    std::optional<std::u16string> group;
    std::optional<std::vector<std::u16string>> dependencies;  // empty: the value is removed
    std::optional<std::u16string> objectName;
    std::optional<std::u16string> displayName;
};

// Writes the change into the service's key (made when missing). Answers
// ERROR_SUCCESS or the registry's error.
DWORD WriteConfig(const std::u16string& name, const ConfigChange& change);

}  // namespace tz::services::internal
