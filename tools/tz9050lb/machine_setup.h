// The machine that the command line works on: the machine root, provisioned
// on first use with the print drivers and printers of this package
// (installed through the spooler's calls, driver_setup.h), its driver data
// files and its print log databases.
#pragma once

#include <string>

namespace tz::cli {

// Directory of the running program (where the built package files lie).
std::string ProgramDirectory();

// Makes sure the machine root exists with its folders, both builds'
// language monitors and printer drivers installed from the files beside
// this program, the printer queues "TZ9050LB" and "TZ9050LB_NET", the
// driver data files in the x86 driver folder too, and the print log
// databases of both builds in C:\PrintLog with their paths in [FAX]
// PrintLog of the shared settings files. Returns false with a message when
// the machine cannot be set up.
// On a machine marked as installed by the package's setup wizard
// (PrepareMachineForPackage), only the machine root is made sure of: its
// printers are what the wizard installed.
bool PrepareMachine(std::string& error);

// Makes sure the machine root exists and marks it as a machine whose
// printers the package's setup wizard installs and removes (the file
// "installed-by-package" of the root).
bool PrepareMachineForPackage(std::string& error);

}  // namespace tz::cli
