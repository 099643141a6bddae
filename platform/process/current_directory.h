// The process's current directory: a Windows path of the machine. It starts
// as the directory that the process's creator gave (CreateProcess,
// processes.h), else as "C:\".
#pragma once

#include <string>

#include "platform/base/base.h"

// The current directory without a final backslash (a drive's root keeps
// it): the count of characters written without the terminator, or, when
// nBufferLength is too small, the size needed with it (the buffer is then
// left as it was). The narrow form counts code page 936 bytes. Fault
// injection name: "GetCurrentDirectory" (0 with the fault's error).
TZ_EXPORT DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
TZ_EXPORT DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
// Makes a folder of the machine the current directory: a full path, a path
// from the current drive's root ("\dir") or one relative to the current
// directory, with "." and ".." taken away and the spelling kept as given.
// The folder is looked up as the program's file calls see it (WOW64
// redirection applies). A missing folder: ERROR_FILE_NOT_FOUND, or
// ERROR_PATH_NOT_FOUND when its parent is missing too; a file:
// ERROR_DIRECTORY; a path longer than MAX_PATH - 2 characters:
// ERROR_FILENAME_EXCED_RANGE.
TZ_EXPORT BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);
TZ_EXPORT BOOL SetCurrentDirectoryA(LPCSTR lpPathName);

namespace tz::process {

TZ_EXPORT std::u16string CurrentDirectory();
// A path made full against the current directory, as SetCurrentDirectory
// makes it (no lookup); a UNC path stays as it is.
TZ_EXPORT std::u16string FullPath(const std::u16string& path);

}  // namespace tz::process
