// The machine that the command line works on: the machine root, provisioned
// on first use with the printers of this package, its driver data files and
// its print log databases.
#pragma once

#include <string>

namespace tz::cli {

// Directory of the running program (where the built package files lie).
std::string ProgramDirectory();

// Makes sure the machine root exists with its folders, the printer queues
// "TZ9050LB" and "TZ9050LB_NET" and the driver data files in the driver
// folder, and the print log databases of both builds in C:\PrintLog with
// their paths in [FAX] PrintLog of the shared settings files. Returns false with a message when the root cannot be made.
bool PrepareMachine(std::string& error);

}  // namespace tz::cli
