// The status monitor program run as a process against the test's machine
// root (the package installed, the driver data's status texts), headless on a file of user actions whose
// dumps it writes, and a simulated printer when one is started.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/support/installed_machine.h"
#include "tests/support/processes.h"
#include "tools/printer/simulator.h"

namespace tz::test {

class PsmProcessTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        InstallDriverData();
        actions_ = root() + "/actions.txt";
        dump_ = root() + "/dump.txt";
        setenv("TZ9050LB_UI_ACTIONS", actions_.c_str(), 1);
        setenv("TZ9050LB_UI_DUMP", dump_.c_str(), 1);
    }
    void MakeMachine() override {
        std::string error;
        ASSERT_TRUE(CopyInstalledMachine(root(), error)) << error;
    }
    void TearDown() override {
        simulator_.reset();
        unsetenv("TZ9050LB_UI_ACTIONS");
        unsetenv("TZ9050LB_UI_DUMP");
        MonitorTest::TearDown();
    }
    void StartPrinter() {
        simulator_ = std::make_unique<tz::printer::Simulator>(tz::printer::SimulatorOptions{});
        std::string error;
        ASSERT_TRUE(simulator_->Start(error)) << error;
    }
    // Runs the program (the network build's with `network`) with `args`, the
    // user doing `actions`; answers the dumps they wrote.
    std::string RunPsm(const std::vector<std::string>& args, const std::string& actions, bool network = false) {
        EXPECT_TRUE(tz::machine::WriteFileAtomic(actions_, actions));
        tz::machine::WriteFileAtomic(dump_, "");
        const char* program = network ? "/TZ9050LB_NET_PSM.EXE" : "/TZ9050LB_PSM.EXE";
        std::vector<std::string> argv{std::string(TZ_BIN_DIR) + program};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(RunProcess(argv, root(), "").status, 0);
        std::string dump;
        tz::machine::ReadWholeFile(dump_, dump);
        return dump;
    }

    std::string actions_, dump_;
    std::unique_ptr<tz::printer::Simulator> simulator_;
};

}  // namespace tz::test
