// The access lists that the registry keeps with its keys, for the security
// calls (platform/security); not for the programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace tz::registry {

// The own lists (the text of each "security" line, "" where none) of the
// key `subKey` below the open key or hive `key` and of the keys above it:
// the hive first (always ""), the key last. ERROR_FILE_NOT_FOUND for a
// missing key, ERROR_KEY_DELETED for a deleted open key.
LSTATUS KeyListChain(HKEY key, const std::u16string& subKey, std::vector<std::string>& chain);

// Replaces that key's own list under its hive's lock: `make` is given the
// chain as it stands and leaves the new text in `own` ("" drops the line),
// or answers an error that leaves everything as it was. A hive itself:
// ERROR_ACCESS_DENIED.
LSTATUS ChangeKeyList(HKEY key, const std::u16string& subKey,
                      const std::function<LSTATUS(const std::vector<std::string>& chain, std::string& own)>& make);

}  // namespace tz::registry
