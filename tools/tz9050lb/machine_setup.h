// The machine that the command line works on: the machine root with its
// folders and services. The printers on it are the ones the package's
// setup wizard installed (tz9050lb setup); a command that needs one says so
// when it is not there.
#pragma once

#include <string>

namespace tz::cli {

// Directory of the running program (where the built package files lie).
std::string ProgramDirectory();

// Makes sure the machine root exists with its folders and services.
// Returns false with a message when the machine cannot be set up.
bool PrepareMachineRoot(std::string& error);

// Whether the queue `printer` is installed on the machine.
bool IsPrinterInstalled(const std::u16string& printer);

// The message of a command that needs the queue `printer` on a machine
// without it: that it is not installed and how to install it.
std::string NotInstalledMessage(const std::u16string& printer);

}  // namespace tz::cli
