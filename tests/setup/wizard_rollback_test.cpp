// The setup wizard's sheet run in the test's process on the virtual clock,
// as its program runs it: a USB installation that fails after the wizard
// marked its own Plug-and-Play install is rolled back by page 4, which
// leaves no printer, driver or monitor of the build and the mark cleared.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/profile/profile.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "tests/setup/install_fixture.h"
#include "tests/setup/wizard_sheet.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {

class WizardRollBackTest : public InstallTest {
protected:
    // The wizard's sheet on `actions`, as the program's InitInstance runs it.
    static void RunWizard(const std::string& actions) { RunWizardSheet(actions, ""); }
    static std::string AutoSelect() {
        char value[16] = {};
        GetProfileStringA("R7Setup", "AUTOSELECT", "<none>", value, sizeof value);
        return value;
    }
};

TEST_F(WizardRollBackTest, AFailedUsbInstallationIsRolledBackAndTheMarkCleared) {
    UseWindows("6.1.7601", "x86");
    PlugInPrinter();
    // The Plug-and-Play updates (the companion's, then the printer's) and
    // every try of the plain queue fail.
    tz::fault::Arm("UpdateDriverForPlugAndPlayDevices", ERROR_ACCESS_DENIED, 2);
    tz::fault::Arm("AddPrinter", ERROR_DISK_FULL, 3);

    // Welcome, its notice, the local driver, the print-log folder; the
    // queue's three boxes (OK is control 1 of a box); page 5.
    RunWizard(
        "next\nanswer ok\nclick 1025\nnext\n"
        "await 1039\nclick 1038\ntype 14148 C:\\Users\nok\nok\n"
        "await 1\nanswer ok\nwait 10\nawait 1\nanswer ok\nwait 10\nawait 1\nanswer ok\n"
        "await next\nnext\nfinish\n");

    EXPECT_TRUE(tz::spooler::Printers().empty());
    tz::spooler::DriverRecord driver;
    EXPECT_FALSE(tz::spooler::FindDriver(u"TZ9050LB", u"Windows NT x86", driver));
    tz::spooler::MonitorRecord monitor;
    EXPECT_FALSE(tz::spooler::FindMonitor(u"TZ9050LB Language Monitor", monitor));
    EXPECT_EQ(AutoSelect(), "0") << "a later Plug-and-Play install by Windows gets the vendor setup";
    EXPECT_EQ(tz::fault::Take("AddPrinter"), 0u) << "every try of the queue was made";
}

}  // namespace
}  // namespace tz::test
