// A machine on which the package is installed, as its setup wizard leaves
// it: both printers installed by the installation engine, in the test
// process on the virtual clock, from the package of this build.
//
// The installation runs once for a test program and this build: into a
// template machine root beside the build's programs
// (<build>/test-machines/<program>), with the simulated USB printer
// "TZ9050LB" plugged in for the USB printer, the network printer's address
// 127.0.0.1 typed, and C:\PrintLog answered (made, then kept in lower case
// as the wizard's folder dialog keeps it) for both print logs. The
// programs that the installation started (the status monitors) are ended,
// the printer is unplugged and the package's drive E: is taken away again.
// The template is kept with a stamp of the package's files, the platform
// library and the test program, and made again when one of them changes;
// test processes that start at once wait for the one that installs (a
// lock file beside the template).
//
// Every test gets a copy of the template as its own machine root: every
// file copied (the databases and settings files are written in place, so
// no test may share them with another), links as links; the simulated
// printers' sockets are not copied, a printer is present only while a test
// runs one.
#pragma once

#include <string>

#include "tests/support/machine_fixture.h"

namespace tz::test {

// Makes sure the template exists and copies it into `root` (an empty
// folder); the machine root in use is `root` afterwards. False with the
// reason when the installation or the copy failed.
bool CopyInstalledMachine(const std::string& root, std::string& error);

// MachineTest on a copy of the installed machine.
class InstalledMachineTest : public MachineTest {
protected:
    void SetUp() override;
};

}  // namespace tz::test
