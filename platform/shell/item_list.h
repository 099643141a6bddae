// Item lists of the shell's name space on this machine: the computer
// ("计算机"), its drives, and their folders.
//
// An item list is a block from CoTaskMemAlloc: items one after another, each
// a 16-bit size (the item's bytes, the size included) followed by its data,
// and a size of 0 at the end. Its items are the computer, then a drive, then
// one item for each name below the drive's root (folders, and a file last
// when the list names a file); the data of an item is the shell's own
// business. A list of the computer alone names no file system object.
//
// SHGetPathFromIDList writes the Windows path that the list names
// ("D:\Logs", "C:\" for a drive) into a buffer of MAX_PATH characters and
// answers TRUE; for a list without a file system path, one that is not an
// item list of this shell, or a path of MAX_PATH characters or more, it
// answers FALSE with an empty buffer. The A form converts to code page 936.
// ILFree frees a list (CoTaskMemFree); NULL does nothing.
#pragma once

#include <string>

#include "platform/base/base.h"

struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PIDLIST_RELATIVE = ITEMIDLIST*;
using PCUIDLIST_RELATIVE = const ITEMIDLIST*;

TZ_EXPORT BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath);
TZ_EXPORT BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath);
TZ_EXPORT void ILFree(PIDLIST_RELATIVE pidl);

namespace tz::shell {

// The list of the computer, and whether a list is that list.
PIDLIST_ABSOLUTE ComputerItemList();
bool IsComputerItemList(PCIDLIST_ABSOLUTE list);
// The list of a folder or file given by its absolute Windows path
// ("D:\Logs", "c:/x\y\", "E:"); NULL for a path without a drive or with
// "." or ".." components. It need not exist.
PIDLIST_ABSOLUTE PathItemList(const std::u16string& path);
// The path of a list of this shell ("D:\Logs", "C:\"): true with the path,
// false for the computer or a list that is not one of this shell's.
bool PathOfItemList(PCIDLIST_ABSOLUTE list, std::u16string& path);

}  // namespace tz::shell
