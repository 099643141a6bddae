// WinExec: starts a program from a command line (code page 936), split into
// arguments by the Windows rules (quotes group blanks, backslashes before a
// quote escape it). The web browsers that the registry's App Paths name are
// opened on the desktop: a program whose file name is a key of HKLM
// "Software\Microsoft\Windows\CurrentVersion\App Paths" and whose folder is
// that key's "Path" (a final ";" ignored) opens its first argument in the
// desktop's default browser: `xdg-open ARGUMENT` is run with the argument as
// one argument, without a shell. Any other program is a program of the
// machine, started as CreateProcess starts it from the command line
// (platform/process/processes.h) and not awaited. Answers a value above 31
// when the program started, else ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_BAD_FORMAT (an empty line, or a file that is no program) or 0 (no
// memory, or another failure). uCmdShow is accepted and not used.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

constexpr DWORD ERROR_BAD_FORMAT = 11;

TZ_EXPORT UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);

namespace tz::process {
// The arguments of a command line by the Windows rules (the program first).
TZ_EXPORT std::vector<std::string> SplitCommandLine(const std::string& line);
}  // namespace tz::process
