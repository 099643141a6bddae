// The shell link object (CLSID_ShellLink, made with CoCreateInstance): a
// shortcut's target, description, working directory, arguments, icon, hot
// key and show command, kept in a .lnk file of the machine.
//
// Contract:
// - IShellLinkW holds the texts in UTF-16; IShellLinkA converts from and to
//   code page 936. A Get into a buffer copies at most cch - 1 characters and
//   a terminator; GetPath answers S_FALSE with an empty text while no path
//   is set. A null text to a Set is E_INVALIDARG; an empty one clears the
//   item. The paths are taken as given.
// - GetPath's find data, when asked for, is the target's as Save and Load
//   see it (attributes, times, size, the name's last component), laid out as
//   Windows lays out WIN32_FIND_DATAA / WIN32_FIND_DATAW. GetIDList answers
//   the item list of the target (item_list.h); SetIDList takes the folder
//   of such a list as the path (a list without a file system path:
//   E_INVALIDARG).
// - SetRelativePath names the file whose folder the link's relative path is
//   taken from; without it, Save takes the link file's own folder. Resolve
//   shows nothing: S_OK when the target exists, else
//   HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
// - IPersistFile::Save writes the Shell Link Binary File Format: the 76-byte
//   header (link CLSID, flags, the target's attributes, times and size, icon
//   index, show command, hot key), a LinkInfo with the volume and the local
//   base path (in code page 936 and in UTF-16), and the StringData in UTF-16:
//   description, relative path, working directory, arguments, icon location,
//   each only when set and at most 65535 characters (the format's count);
//   then the terminal block. The target's data come from
//   the machine at Save (zero for a missing target). The file is written
//   through the machine's file calls, under a temporary name in the same
//   folder, then moved over the name, so no reader sees half a link; the
//   errors are the Win32 errors of those calls as HRESULTs (a missing folder
//   HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)). A null name saves to the
//   current file (none: E_INVALIDARG). fRemember TRUE makes the name the
//   current file; the object is clean after a save to its current file.
// - IPersistFile::Load reads such a file (an item list in it is passed over;
//   a path from the LinkInfo, in UTF-16 when it holds that form); the
//   machine's errors as HRESULTs, a file that is no link (wrong header,
//   sizes that run past the end, a file of more than 1 MB) E_FAIL. The file
//   becomes the current one and the object is clean.
// - GetCurFile: the current file in a block from CoTaskMemAlloc (S_OK), or
//   the default prompt "*.lnk" (S_FALSE) when there is none. IsDirty: S_OK
//   after a change since the last load or save, else S_FALSE.
#pragma once

#include "platform/com/com.h"
#include "platform/shell/item_list.h"
#include "platform/base/windef.h"

// The find data of the file-finding calls (declared with them).
struct WIN32_FIND_DATAA;
struct WIN32_FIND_DATAW;

using LPOLESTR = WCHAR*;
using LPCOLESTR = const WCHAR*;

// {00021401-0000-0000-C000-000000000046}
inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214EE-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214F9-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010C-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010B-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// GetPath flags
constexpr DWORD SLGP_SHORTPATH = 0x1;
constexpr DWORD SLGP_UNCPRIORITY = 0x2;
constexpr DWORD SLGP_RAWPATH = 0x4;
constexpr DWORD SLGP_RELATIVEPRIORITY = 0x8;
// Resolve flags
constexpr DWORD SLR_NO_UI = 0x1;
constexpr DWORD SLR_UPDATE = 0x4;
constexpr DWORD SLR_NOUPDATE = 0x8;
constexpr DWORD SLR_NOSEARCH = 0x10;
constexpr DWORD SLR_NOTRACK = 0x20;
// Load's storage modes
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;

struct IShellLinkA : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD fFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR pszIconPath, int iIcon) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR pszPathRel, DWORD dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD fFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) = 0;
};

struct IShellLinkW : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPath(LPWSTR pszFile, int cch, WIN32_FIND_DATAW* pfd, DWORD fFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR pszName, int cch) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR pszName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR pszDir, int cch) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR pszDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR pszArgs, int cch) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR pszArgs) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR pszIconPath, int cch, int* piIcon) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR pszIconPath, int iIcon) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR pszPathRel, DWORD dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD fFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR pszFile) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;
};

struct IPersistFile : IPersist {
    virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
    virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR pszFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) = 0;
};
