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

// Whether a text is a Windows version as the machine keeps it:
// major.minor[.build], each a decimal number of at most nine digits.
bool IsWindowsVersion(const std::string& text);

// What of the package the machine has installed, for a message ("the
// printer TZ9050LB", "the driver TZ9050LB_NET for Windows NT x86"); "" when
// it has no printer or printer driver of the package.
std::string PackageInstallation();

// Whether the queue `printer` is installed on the machine.
bool IsPrinterInstalled(const std::u16string& printer);
// The driver and port of the installed queue `printer`, as the spooler
// tells them; false when it cannot (no such queue).
bool QueueOf(const std::u16string& printer, std::u16string& driver, std::u16string& port);

// The message of a command that needs the queue `printer` on a machine
// without it: that it is not installed and how to install it.
std::string NotInstalledMessage(const std::u16string& printer);

}  // namespace tz::cli
