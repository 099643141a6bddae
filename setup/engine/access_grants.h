// The access lists the installers set, as free functions the installer
// objects and the vendor setup library share.
#pragma once

#include "platform/registry/registry.h"

namespace setup {

// Modify access (read, write, execute, delete) for the local Users group
// added to the object's list; on a folder the entry holds for the folder
// itself only. Any failure ends it without a word.
void GrantUsersModifyAccessOn(const char* path);

// A new list of two entries, Administrators and SYSTEM with full access
// inherited by subkeys, set on an open key: 0 or a Win32 error.
int SetKeyAclOn(HKEY key);
// The same on HKLM\`path` and all its subkeys, children first; false when
// the key cannot be opened.
bool SetKeyAclTree(const char* path);

}  // namespace setup
