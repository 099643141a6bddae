// WinExec: starts a program from a command line (code page 936), split into
// arguments by the Windows rules (quotes group blanks, backslashes before a
// quote escape it). On this machine the programs that can be started are the
// web browsers that the registry's App Paths name: a program whose file name
// is a key of HKLM "Software\Microsoft\Windows\CurrentVersion\App Paths" and
// whose folder is that key's "Path" (a final ";" ignored) opens its first
// argument in the desktop's default browser: `xdg-open ARGUMENT` is run with
// the argument as one argument, without a shell. Answers a value above 31
// when the program started, else ERROR_FILE_NOT_FOUND (no such program) or
// ERROR_BAD_FORMAT (an empty line). uCmdShow is accepted and not used.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

constexpr DWORD ERROR_BAD_FORMAT = 11;

TZ_EXPORT UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);

namespace tz::machine {
// The arguments of a command line by the Windows rules (the program first).
TZ_EXPORT std::vector<std::string> SplitCommandLine(const std::string& line);
}  // namespace tz::machine
