// WOW64: what a 32-bit program on a 64-bit machine sees of the system
// folder, and the switch that lets it see the real one.
//
// The file-system redirection belongs to each thread and is on when the
// thread starts. While it is on, the file calls of a 32-bit program on a
// 64-bit machine (tz::machine::FileHostPath) reach C:\Windows\system32 and
// everything below it in C:\Windows\SysWOW64 instead, except the folders
// Windows leaves to the native system: system32\catroot, catroot2,
// drivers\etc, logfiles and spool. The path is compared after its "." and
// ".." are taken away, without regard to case, with "/" or "\".
#pragma once

#include <string>

#include "platform/base/base.h"

// Turns the calling thread's redirection off; *OldValue receives what
// Wow64RevertWow64FsRedirection needs to put it back. Answers TRUE on a
// 64-bit machine (for a 64-bit program the switch exists and changes
// nothing it sees); FALSE with ERROR_INVALID_FUNCTION on a 32-bit machine,
// ERROR_INVALID_PARAMETER for a null OldValue.
TZ_EXPORT BOOL Wow64DisableWow64FsRedirection(PVOID* OldValue);
// Puts the calling thread's redirection back as OldValue of the disabling
// call says; the same answers, and ERROR_INVALID_PARAMETER for a value that
// no disabling call gave.
TZ_EXPORT BOOL Wow64RevertWow64FsRedirection(PVOID OldValue);

// "C:\Windows\SysWOW64" by the buffer rules of GetSystemDirectory: the count
// of characters written, or the size needed (terminator included) when
// uSize is too small. On a 32-bit machine: 0 with ERROR_CALL_NOT_IMPLEMENTED.
TZ_EXPORT UINT GetSystemWow64DirectoryW(LPWSTR lpBuffer, UINT uSize);
TZ_EXPORT UINT GetSystemWow64DirectoryA(LPSTR lpBuffer, UINT uSize);

namespace tz::process {

// C:\Windows\SysWOW64.
TZ_EXPORT std::u16string SystemWow64Directory();
// The Windows path that a file call of this thread reaches: the redirected
// path for a 32-bit program on a 64-bit machine with the thread's
// redirection on, else the path as given.
TZ_EXPORT std::u16string RedirectedPath(const std::u16string& windowsPath);
// Whether the calling thread's redirection is on.
TZ_EXPORT bool RedirectionOn();

// The folders of the machine's processor: C:\Program Files, and on a 64-bit
// machine C:\Program Files (x86) and C:\Windows\SysWOW64; the driver folder
// of the machine's environment. Existing folders stay.
TZ_EXPORT bool ProvisionFolders();

}  // namespace tz::process
