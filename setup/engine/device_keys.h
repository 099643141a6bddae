// The registry walks that remove a device's keys: its instances' driver keys
// under Control\Class, its Enum key, and the device-interface keys that name
// it. Each key gets full access for Administrators and SYSTEM right before it
// is deleted (`setKeyAclRecursive`, the installer's own operation).
#pragma once

#include <functional>
#include <string>


namespace setup {

using KeyAclSetter = std::function<bool(const char* path)>;


// A "Driver" value names a driver key "{class GUID}\NNNN"; only such a
// value may lead to a delete under Control\Class (an empty or malformed one
// would name the whole Class tree or a class of its own).
bool IsDriverKeyName(const std::string& value);

// For each instance subkey of HKLM\`enumKey`: the class key named by its
// "Driver" value deleted with its subkeys. Then the Enum key itself. The
// error of an instance key that cannot be opened and of the last class key
// deletion go to `error`, which is 0 again once the instances are walked;
// false when the Enum key could not be opened.
bool DeleteEnumKeyWithDriverKeys(const std::string& enumKey, const KeyAclSetter& setKeyAclRecursive, int& error);

// Every subkey of HKLM\`parent` whose name, upper-cased, contains `fragment`
// deleted with its subkeys. After a deletion the walk starts again at index
// 0; a key that cannot be deleted is passed, so the walk always ends. False
// when the parent could not be opened.
bool DeleteMatchingSubkeys(const std::string& parent, const char* fragment, const KeyAclSetter& setKeyAclRecursive);

}  // namespace setup
