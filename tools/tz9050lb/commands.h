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

// Whether a command that shows windows can show them: with a display
// (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM set), or headless on a file of
// actions or into screenshots. Else says on standard error that there is no
// display and how to run without one, and answers false.
bool CanShowWindows(const char* command, bool headless);
// Whether windows can be shown without a command's options: a display, or
// the environment's actions or screenshots; says nothing.
bool HasDisplayOrScript();
// The system's text of a Win32 error code with the code, for messages.
std::string SystemText(uint32_t error);

}  // namespace tz::cli
