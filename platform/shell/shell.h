// The shell's folder query.
#pragma once

#include "platform/base/base.h"

constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_PROGRAM_FILESX86 = 0x002a;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Writes the folder's Windows path (at most MAX_PATH characters) into
// pszPath. CSIDL_PROGRAM_FILES is the Program Files folder the program sees:
// the 32-bit one for a 32-bit program on a 64-bit machine (WOW64), else the
// native one; CSIDL_PROGRAM_FILESX86 is the 32-bit one (the same folder on
// an x86 machine); CSIDL_PROGRAMS the user's Programs folder (known_folders.h).
// Unknown ids: E_INVALIDARG. Fault injection name: "SHGetFolderPath".
TZ_EXPORT HRESULT SHGetFolderPathW(void* hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
TZ_EXPORT HRESULT SHGetFolderPathA(void* hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
