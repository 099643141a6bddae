// The setup wizard's sheet run in the test's process as the program's
// InitInstance runs it, but without the program's single-instance mutex, so
// that one test can run the wizard several times on one machine.
#pragma once

#include <string>

namespace tz::test {

// The sheet on `actions`, its dumps into `dumpPath` (standard output when
// empty), until it closes.
void RunWizardSheet(const std::string& actions, const std::string& dumpPath);

}  // namespace tz::test
