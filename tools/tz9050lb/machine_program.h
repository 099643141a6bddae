// A program of the machine that a command starts and waits for, as the
// installation or the user starts it: entered in the machine's processes,
// its Windows command line and current directory told to it, and the
// user-interface script of the command (its options, else its own
// environment's) handed on to it.
#pragma once

#include <string>
#include <vector>

#include "platform/process/processes.h"

namespace tz::cli {

// Starts `hostProgram` (the host file of start.image) with `arguments` as
// its host arguments and waits for it; `settings` ("NAME=value") are put
// into its environment last. The program writes to this command's standard
// output and error. Returns its exit status, or 1 with a message on
// standard error naming `command` when it cannot start (1 also when it
// ends by a signal).
int RunMachineProgram(const char* command, const std::string& hostProgram, const tz::process::ProgramStart& start,
                      const std::vector<std::string>& arguments, const std::string& actions,
                      const std::string& screenshot, const std::vector<std::string>& settings = {});

}  // namespace tz::cli
