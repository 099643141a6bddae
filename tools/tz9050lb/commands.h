// The commands of tz9050lb; each returns the program's exit status.
#pragma once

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

}  // namespace tz::cli
