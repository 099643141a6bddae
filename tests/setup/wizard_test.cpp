// The setup wizard as a user runs it from the package (tz9050lb setup, the
// wizard a program of the machine, headless on a file of actions), with the
// simulated printer plugged in: it installs both printers, a job prints
// through the queue it made, and it removes them again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/devices/cfgmgr.h"
#include "platform/devices/setupapi.h"
#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/spooler/spooler.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {

// The print-log folder dialog: its browse button, the folder typed into the
// system's folder dialog, OK of both.
constexpr char kChooseLogFolder[] = "await 1039\nclick 1038\ntype 14148 C:\\Users\nok\nok\n";

class WizardTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Made on this test's machine root.
        printer_ = std::make_unique<tz::printer::Simulator>(tz::printer::SimulatorOptions{});
        std::string error;
        ASSERT_TRUE(printer_->Start(error)) << error;
    }
    void TearDown() override {
        // The status monitors that the installation started.
        tz::process::EndMachineProcesses(0);
        if (printer_) printer_->Stop();
        MachineTest::TearDown();
    }

    ProcessRun Run(const std::string& command, const std::vector<std::string>& args, const std::string& input = "") {
        std::vector<std::string> argv{std::string(TZ_BIN_DIR) + "/tz9050lb", command};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, root(), "", input);
    }
    // The wizard on the actions; its exit status.
    int Wizard(const std::string& actions) {
        const std::string file = root() + "/wizard-actions.txt";
        EXPECT_TRUE(tz::machine::WriteFileAtomic(file, actions));
        const ProcessRun run = Run("setup", {"--actions", file});
        EXPECT_EQ(run.out.find("actions: line"), std::string::npos) << run.out;
        return run.status;
    }
    static std::vector<tz::spooler::PrinterRecord> Printers() { return tz::spooler::Printers(); }
    static bool HasPrinter(const std::u16string& name, const std::u16string& port) {
        for (const auto& p : tz::spooler::Printers())
            if (p.name == name) return p.portName == port;
        return false;
    }
    // Whether the printer's interface-0 function has its driver (no problem).
    static bool CompanionInstalled() {
        HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        if (set == INVALID_HANDLE_VALUE) return false;
        bool installed = false;
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
            char ids[1024] = {};
            if (!SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_HARDWAREID, nullptr,
                                                   reinterpret_cast<BYTE*>(ids), sizeof ids, nullptr))
                continue;
            if (std::string(ids).find("&MI_00") == std::string::npos) continue;
            ULONG status = 0, problem = 0;
            installed = CM_Get_DevNode_Status(&status, &problem, info.DevInst, 0) == CR_SUCCESS && problem == 0;
        }
        SetupDiDestroyDeviceInfoList(set);
        return installed;
    }

    std::unique_ptr<tz::printer::Simulator> printer_;
};

TEST_F(WizardTest, InstallsBothPrintersThatPrintAndRemovesThemAgain) {
    // A fresh machine has neither printer: the choice page is skipped.
    const std::string install = std::string("next\nanswer ok\nclick 1025\nclick 1026\nnext\n") + kChooseLogFolder +
                                "await 1031\ntype 1031 127.0.0.1\nok\n" + kChooseLogFolder +
                                "await next\nnext\nclick 1034\nfinish\n";
    ASSERT_EQ(Wizard(install), 0);
    EXPECT_TRUE(HasPrinter(u"TZ9050LB", u"USB001"));
    EXPECT_TRUE(HasPrinter(u"TZ9050LB_NET", u"127.0.0.1"));
    EXPECT_TRUE(CompanionInstalled());
    // The restart box was cleared: no restart asked for.
    std::string restart;
    EXPECT_FALSE(tz::machine::ReadWholeFile(root() + "/exit_windows.txt", restart)) << restart;

    // The queue the wizard made prints on the printer plugged in.
    const std::string page = root() + "/page.pbm";
    ASSERT_EQ(Run("sample-page", {page}).status, 0);
    const ProcessRun print = Run("print", {page});
    ASSERT_EQ(print.status, 0) << print.out;
    EXPECT_TRUE(Eventually([&] { return printer_->PagesPrinted() == 1; }));

    // Both installed: the choice page is skipped again, this time to remove.
    const std::string remove = "next\nanswer ok\nclick 1025\nclick 1026\nnext\nawait next\nnext\nclick 1034\nfinish\n";
    ASSERT_EQ(Wizard(remove), 0);
    EXPECT_TRUE(Printers().empty());
    EXPECT_FALSE(CompanionInstalled());
}

}  // namespace
}  // namespace tz::test
