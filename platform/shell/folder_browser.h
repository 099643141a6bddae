// The shell's folder browser: SHBrowseForFolderW/A, a modal dialog of the
// window stand-in ("浏览文件夹") that actions drive headless and Qt shows.
//
// Contract:
// - The dialog shows lpszTitle at the top (static 14146), a tree (14145)
//   of the machine, the edit 14148 for a typed path, OK (1) and Cancel (2).
//   The tree's root is "计算机" with the machine's drives ("本地磁盘 (C:)"),
//   each drive with its folders; selecting a folder fills in its own
//   folders, so a user walks down one selection at a time. A pidlRoot of
//   this shell (item_list.h) that names an existing folder roots the tree
//   there; the computer's list, or NULL, roots it at "计算机".
// - The tree starts on its root. Selecting an item writes its name into the
//   edit, as Windows does with an edit box; the edit is there with or
//   without BIF_EDITBOX, so a typed path answers the dialog either way.
// - OK: when the edit holds something other than the selected item's name,
//   that text is the answer: an absolute path ("D:\Logs"), or a name within
//   the selected folder; when it names an existing folder of the machine,
//   the answer is that folder in the machine's spelling of its names,
//   otherwise a message box says so and the dialog stays. Else the answer is
//   the selected item; under BIF_RETURNONLYFSDIRS OK is disabled while the
//   selection has no file system path ("计算机").
// - The answer is an item list from CoTaskMemAlloc (free it with ILFree or
//   CoTaskMemFree); "计算机" gives the computer's list, for which
//   SHGetPathFromIDList answers FALSE. pszDisplayName (MAX_PATH characters,
//   when given) receives the answer's name, iImage 0. Cancel or closing the
//   dialog answers NULL and leaves pszDisplayName as it was.
// - hwndOwner may be NULL (no owner); an owner is disabled while the dialog
//   runs. Accepted flags: BIF_RETURNONLYFSDIRS, BIF_DONTGOBELOWDOMAIN,
//   BIF_EDITBOX, BIF_NEWDIALOGSTYLE, BIF_NONEWFOLDERBUTTON, BIF_UAHINT.
//   Other flags, a callback (lpfn), a root that is not this shell's or not
//   an existing folder, or no BROWSEINFO answer NULL without showing
//   anything. The A form converts lpszTitle from and pszDisplayName to
//   code page 936.
#pragma once

#include "platform/base/windef.h"
#include "platform/shell/item_list.h"

using BFFCALLBACK = int (*)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

struct BROWSEINFOW {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPWSTR pszDisplayName;
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
using LPBROWSEINFOW = BROWSEINFOW*;

struct BROWSEINFOA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPSTR pszDisplayName;
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
using LPBROWSEINFOA = BROWSEINFOA*;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x00000001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x00000002;
constexpr UINT BIF_STATUSTEXT = 0x00000004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x00000008;
constexpr UINT BIF_EDITBOX = 0x00000010;
constexpr UINT BIF_VALIDATE = 0x00000020;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x00000040;
constexpr UINT BIF_USENEWUI = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
constexpr UINT BIF_BROWSEINCLUDEURLS = 0x00000080;
constexpr UINT BIF_UAHINT = 0x00000100;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x00000200;
constexpr UINT BIF_NOTRANSLATETARGETS = 0x00000400;
constexpr UINT BIF_BROWSEFORCOMPUTER = 0x00001000;
constexpr UINT BIF_BROWSEFORPRINTER = 0x00002000;
constexpr UINT BIF_BROWSEINCLUDEFILES = 0x00004000;
constexpr UINT BIF_SHAREABLE = 0x00008000;

TZ_EXPORT PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi);
TZ_EXPORT PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA lpbi);

namespace tz::shell {

// The folder browser's controls.
constexpr int kBrowseTree = 14145;
constexpr int kBrowseTitle = 14146;
constexpr int kBrowseEdit = 14148;

}  // namespace tz::shell
