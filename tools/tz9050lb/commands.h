// The commands of tz9050lb; each returns the program's exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tz::cli {

int RunInfo(const std::vector<std::string>& args);
int RunInspect(const std::vector<std::string>& args);
int RunPrint(const std::vector<std::string>& args);
int RunSamplePage(const std::vector<std::string>& args);
int RunPrinter(const std::vector<std::string>& args);
int RunPreferences(const std::vector<std::string>& args);
int RunProperties(const std::vector<std::string>& args);
int RunMonitor(const std::vector<std::string>& args);
int RunSetup(const std::vector<std::string>& args);

// The one rule of every command's exit status: 0 done (and --help or -h,
// which print the command's usage on standard output); 1 for what failed
// while the command ran (bad input, no display for its windows, a printer
// that is not installed, a job the printer did not take); 2 for a command
// line it cannot take, the word or option named. The programs that setup
// and monitor start end with their own status.
bool IsHelp(const std::string& arg);
// Says "tz9050lb COMMAND: MESSAGE (try tz9050lb COMMAND --help)" on
// standard error; answers 2.
int UsageError(const std::string& command, const std::string& message);

// Whether a command that shows windows can show them: on a display
// (DISPLAY or WAYLAND_DISPLAY set, or a QT_QPA_PLATFORM that shows windows),
// or headless on a file of actions or into screenshots. Else says on
// standard error that there is no display and how to run without one, and
// answers false; the command then fails (status 1).
bool CanShowWindows(const char* command, bool headless);
// Whether windows can be shown without a command's options: a display, or
// the environment's actions or screenshots; says nothing. Qt's offscreen
// and minimal platforms are no display: nobody could see or close a
// window there.
bool HasDisplayOrScript();
// The system's text of a Win32 error code with the code, for messages.
std::string SystemText(uint32_t error);

}  // namespace tz::cli
