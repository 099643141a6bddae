// The fingerprint page administering the simulated printer end to end:
// tz9050lb properties run as a process on files of actions against a
// machine root whose USB queue reaches the simulator, whose store and the
// shared settings file must agree with what the page shows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/support/installed_machine.h"
#include "tests/support/window_dump.h"
#include "tests/support/processes.h"
#include "tests/tools/stream_fixture.h"
#include "tools/printer/simulator.h"

namespace tz::test::tools {
namespace {

const std::string kTool = TZ_BIN_DIR "/tz9050lb";
constexpr char kLogIn[] = "page 112\nclick 1126\ntype 1530 9518\nclick 1531\n";

class FingerprintRoadTest : public InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        ::setenv("TZ9050LB_UI_DUMP", dir_.File("dump.txt").c_str(), 1);
        printer_ = std::make_unique<tz::printer::Simulator>(tz::printer::SimulatorOptions{});
        std::string error;
        ASSERT_TRUE(printer_->Start(error)) << error;
    }
    void TearDown() override {
        printer_.reset();
        ::unsetenv("TZ9050LB_UI_DUMP");
        ::unsetenv("TZ9050LB_DEVICE_TIMEOUT_MS");
        MachineTest::TearDown();
    }

    // Shows the printer's properties on the actions; the dump they wrote.
    std::string Properties(const std::string& actions, std::vector<std::string> options = {}) {
        const std::string file = dir_.File("actions.txt");
        tz::machine::WriteFileAtomic(file, actions);
        std::vector<std::string> argv{kTool, "properties", "--actions", file};
        argv.insert(argv.end(), options.begin(), options.end());
        EXPECT_EQ(RunProcess(argv, root(), "").status, 0);
        return ReadFile(dir_.File("dump.txt"));
    }
    int Printer(const std::vector<std::string>& words) {
        std::vector<std::string> argv{kTool, "printer"};
        argv.insert(argv.end(), words.begin(), words.end());
        return RunProcess(argv, root(), "").status;
    }
    static std::string Setting(const char* section, const char* key, const char16_t* name = u"TZ9050LB_SMD.DAT") {
        char value[3000];
        const std::string file =
            tz::text::Utf16ToCp936(tz::machine::ProgramFilesX86() + u"\\KESTRO\\TZ9050LB\\" + name);
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, file.c_str());
        return tz::text::Utf16ToUtf8(tz::text::Cp936ToUtf16(value));
    }
    // The simulator's fingerprint store, in UTF-8.
    static std::string Store(const tz::printer::Simulator& printer) {
        return tz::text::Utf16ToUtf8(tz::text::Cp936ToUtf16(ReadFile(printer.Folder() + "/fingers")));
    }
    std::string Store() const { return Store(*printer_); }

    // The items of list 1527 in the last dump (or in the one before `before`).
    static std::vector<std::string> ListItems(const std::string& dump, size_t before = std::string::npos) {
        return DumpedItems(dump, 1527, before);
    }
    static bool Shows(const std::string& dump, const std::string& caption, const std::string& text) {
        return dump.find("window " + caption + "\n-1\tstatic\t" + text + "\t") != std::string::npos;
    }

    TempDir dir_;
    std::unique_ptr<tz::printer::Simulator> printer_;
};

TEST_F(FingerprintRoadTest, TheAdministratorRegistersIdentifiesDeletesAndSwitchesOn) {
    std::string dump = Properties(std::string(kLogIn) +
                                  "type 1526 Zhang\nclick 1520\nawait 1520\ntype 1526 李明\nclick 1520\nawait 1520\ndump\n"
                                  "type 1526 Li-Ming\nclick 1520\ndump\nanswer ok\n"
                                  "type 1526 abcdefghijklmnopqrstu\nclick 1520\ndump\nanswer ok\n"
                                  "type 1526 Zhang\nclick 1520\ndump\nanswer ok\n"
                                  "click 1521\nawait 1521\nok\n");
    EXPECT_EQ(ListItems(dump, dump.find("window 姓名填写错误")), (std::vector<std::string>{"Zhang", "李明"}));
    EXPECT_TRUE(Shows(dump, "姓名填写错误", "姓名中不能含有\"-\"!!")) << dump;
    EXPECT_TRUE(Shows(dump, "请重新填写姓名", "指纹姓名过长!!")) << dump;
    EXPECT_TRUE(Shows(dump, "请重新填写姓名", "该姓名已注册!!")) << dump;
    EXPECT_EQ(Store(), "switch off\n1,Zhang\n2,李明\n") << "refused names never reached the printer";
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6176") << "identified";
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");

    // A new page lists what the printer kept; one name goes, then all.
    dump = Properties(std::string(kLogIn) + "dump\nselect 1527 0\nclick 1522\ndump\nok\n");
    EXPECT_EQ(ListItems(dump, dump.rfind("window")), (std::vector<std::string>{"Zhang", "李明"}));
    EXPECT_EQ(ListItems(dump), std::vector<std::string>{"李明"});
    EXPECT_EQ(Store(), "switch off\n2,李明\n");

    dump = Properties(std::string(kLogIn) + "click 1529\nclick 1522\nclick 1542\nclick 1523\ndump\nok\n");
    EXPECT_EQ(ListItems(dump), std::vector<std::string>{});
    EXPECT_NE(dump.find("1542\tradio\t开启\tchecked"), std::string::npos) << dump;
    EXPECT_EQ(Store(), "switch on\n");
    EXPECT_EQ(Setting("JobInfo", "fingerswitch"), "1");
}

// Told to wait, the printer answers a register or identify when a finger
// is laid on its reader; the page waits with it.
TEST_F(FingerprintRoadTest, ThePrinterWaitsForAFingerWhenToldTo) {
    ASSERT_EQ(Printer({"finger", "wait"}), 0);
    const std::string file = dir_.File("actions.txt");
    tz::machine::WriteFileAtomic(file, std::string(kLogIn) + "type 1526 Wang\nclick 1520\nawait 1520\nok\n");
    const int page = StartProcess({kTool, "properties", "--actions", file}, root(), "");
    ASSERT_GT(page, 0);
    ASSERT_EQ(Printer({"finger", "present"}), 0);
    EXPECT_EQ(WaitProcess(page), 0);
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6177");
    EXPECT_EQ(Store(), "switch off\n1,Wang\n");

    // A finger of nobody registered is not identified.
    ASSERT_EQ(Printer({"finger", "present", "Zhao"}), 0);
    Properties(std::string(kLogIn) + "click 1521\nawait 1521\nok\n");
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "6018");
    EXPECT_EQ(Printer({"finger", "sideways"}), 2);
}

// A printer that does not answer: each query fails within the device
// timeout, 0 is written and the page goes on.
TEST_F(FingerprintRoadTest, APrinterThatDoesNotAnswerGives0) {
    ASSERT_EQ(Printer({"faults", "silent"}), 0);
    // The running printer takes its faults at its next look at them (every
    // 50 ms): a request sent sooner is still answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::setenv("TZ9050LB_DEVICE_TIMEOUT_MS", "300", 1);
    const std::string dump = Properties(std::string(kLogIn) + "click 1521\ndump\nawait 1521\ndump\nok\n");
    const size_t after = dump.rfind("window");
    EXPECT_NE(dump.substr(0, after).find("1521\tbutton\t识别\tdisabled"), std::string::npos)
        << "the window answers while the identify waits: " << dump;
    EXPECT_NE(dump.find("1521\tbutton\t识别\t\n", after), std::string::npos) << "and gets its buttons back: " << dump;
    EXPECT_EQ(Setting("DRVMSG", "msgCode"), "0");
    EXPECT_EQ(Setting("DRVMSG", "msgSending"), "0");
    EXPECT_NE(dump.find("1126\tbutton\t获得管理员权限\tdisabled"), std::string::npos) << "logged in: " << dump;
}

// The network build on a queue of its own to a network printer: nothing is
// listed at log-in, Refresh lists, and the switch lands in the network
// build's shared settings file.
TEST_F(FingerprintRoadTest, TheNetworkBuildAdministersANetworkPrinter) {
    tz::printer::SimulatorOptions options;
    options.network = true;
    options.name = "TZ9050LB_NET";
    options.address = OwnLoopbackAddress();
    tz::printer::Simulator printer(options);
    std::string error;
    ASSERT_TRUE(printer.Start(error)) << error;
    ASSERT_TRUE(tz::spooler::AddPrinter({u"FingerNet", u"TZ9050LB_NET", tz::text::Utf8ToUtf16(options.address), u""}));
    const std::vector<std::string> net{"--net", "--printer", "FingerNet"};

    Properties(std::string(kLogIn) + "type 1526 Zhang\nclick 1520\nawait 1520\ntype 1526 李明\nclick 1520\nawait 1520\nok\n", net);
    EXPECT_EQ(Store(printer), "switch off\n1,Zhang\n2,李明\n");
    std::string dump = Properties(
        std::string(kLogIn) + "dump\nclick 1538\ndump\nclick 1529\nclick 1522\nclick 1542\nclick 1523\ndump\nok\n", net);
    const size_t second = dump.find("window", dump.find("window") + 1);
    EXPECT_EQ(ListItems(dump, second), std::vector<std::string>{}) << "nothing listed at log-in";
    EXPECT_EQ(ListItems(dump, dump.rfind("window")), (std::vector<std::string>{"Zhang", "李明"}));
    EXPECT_EQ(ListItems(dump), std::vector<std::string>{});
    EXPECT_EQ(Store(printer), "switch on\n");
    EXPECT_EQ(Setting("JobInfo", "fingerswitch", u"TZ9050LB_NET_SMD.DAT"), "1");
    EXPECT_EQ(Setting("JobInfo", "fingerswitch"), "<none>");
    EXPECT_EQ(Store(), "switch off\n") << "the USB printer heard nothing";
}

}  // namespace
}  // namespace tz::test::tools
