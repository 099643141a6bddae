// tz9050lb printer run plugs its USB printer in and lets Plug and Play
// install for it what the machine's driver store has: the printer INF that
// an earlier installation stored, with the vendor setup library's dialog
// answered by the command's actions; a page printed through the queue that
// Plug and Play made reaches the printer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/newdev.h"
#include "platform/devices/usb_devices.h"
#include "platform/devices/plug_and_play.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/unidrv/host.h"
#include "platform/unidrv/printer_driver.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {

const std::string kTool = TZ_BIN_DIR "/tz9050lb";
const std::string kPackage = TZ_BIN_DIR "/../package";
constexpr char kProgramFolder[] = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PrinterRunPlugAndPlayTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        ASSERT_TRUE(tz::machine::MountDrive(u'E', kPackage));
        WriteMachineFile(tz::text::Cp936ToUtf16(std::string(kProgramFolder) + "\\TZ9050LB_PLg.MDB"), "template");
    }
    void TearDown() override {
        tz::user::ResetModel();
        MachineTest::TearDown();
    }

    // The installation of an earlier printer, as the setup wizard lets Plug
    // and Play make it (the vendor setup standing back): the package's INF
    // stored, then that printer unplugged.
    void InstallFirstPrinter() {
        tz::printer::SimulatorOptions options;
        options.name = "FIRST";
        tz::printer::Simulator first(options);
        std::string error;
        ASSERT_TRUE(first.Start(error)) << error;
        WriteProfileStringA("R7Setup", "AUTOSELECT", "1");
        ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"USB\\VID_5B7E&PID_1201&REV_0001",
                                                       u"E:\\TZ9050LB_PrinterINF.INF", INSTALLFLAG_FORCE, nullptr))
            << GetLastError();
        WriteProfileStringA("R7Setup", "AUTOSELECT", "0");
        first.Stop();
        ASSERT_EQ(tz::spooler::Printers().size(), 1u);
    }

    // Starts tz9050lb printer run for a printer of that name on the actions,
    // its standard output into `outPath` and its dumps into `dumpPath`.
    pid_t StartPrinter(const std::string& name, const std::string& actions, const std::string& outPath,
                       const std::string& dumpPath = "") {
        const std::string actionsFile = root() + "/pnp-actions-" + name + ".txt";
        EXPECT_TRUE(tz::machine::WriteFileAtomic(actionsFile, actions));
        std::vector<std::string> argv{kTool, "printer", "run", "--name", name, "--actions", actionsFile};
        std::vector<EnvironmentChange> environment{{"TZ9050LB_MACHINE", root().c_str()}};
        if (!dumpPath.empty()) environment.push_back({"TZ9050LB_UI_DUMP", dumpPath.c_str()});
        return StartProgram(argv, environment, outPath, "");
    }

    // tz9050lb printer run for a printer of that name on the actions until
    // it is ready, then stopped; its standard output.
    std::string RunPrinter(const std::string& name, const std::string& actions) {
        const std::string outPath = root() + "/printer-out.txt";
        const pid_t pid = StartPrinter(name, actions, outPath);
        EXPECT_GT(pid, 0);
        if (pid <= 0) return "";
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int status = 0;
        bool ended = false;
        while (ReadText(outPath).find(" ready: ") == std::string::npos && std::chrono::steady_clock::now() < end) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(!ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the printer ran until it was stopped and then ended cleanly";
        return ReadText(outPath);
    }

    static std::string PrintLog() {
        char value[MAX_PATH] = {};
        const std::string settings = std::string(kProgramFolder) + "\\TZ9050LB_SMD.DAT";
        GetPrivateProfileStringA("FAX", "PrintLog", "", value, sizeof value, settings.c_str());
        return value;
    }
};

TEST_F(PrinterRunPlugAndPlayTest, TheStoredPrinterInfInstallsTheNewPrinterAndItsVendorSetup) {
    InstallFirstPrinter();
    const std::string out = RunPrinter("SECOND", "await 3000\nclick 3000\ntype 14148 C:\\Users\nok\nok\n");

    // The queue made is named, the first's name being taken.
    EXPECT_NE(out.find("installed the printer TZ9050LB (\u526F\u672C 1) by Plug and Play: driver TZ9050LB, device "
                       "USB\\VID_5B7E&PID_1201\\SECOND\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("printer SECOND ready"), std::string::npos) << out;
    const auto printers = tz::spooler::Printers();
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[1].name, u"TZ9050LB (\u526F\u672C 1)");
    EXPECT_EQ(printers[1].portName, u"USB002") << "the new printer's queue, on its own port";
    EXPECT_EQ(PrintLog(), "C:\\Users\\TZ9050LB_PLg.MDB") << "the vendor setup ran in the printer's process";
}

// A stop signal ends the printer whatever its command waits for: here the
// vendor setup's folder dialog that nobody answers (the actions wait for a
// control it never has). The printer is unplugged as at its usual end.
TEST_F(PrinterRunPlugAndPlayTest, AStopSignalEndsThePrinterWhileTheVendorDialogWaits) {
    InstallFirstPrinter();
    for (const auto& [signal, name] : {std::pair{SIGTERM, "SECOND"}, std::pair{SIGINT, "THIRD"}}) {
        SCOPED_TRACE(name);
        const std::string outPath = root() + "/printer-out-" + name + ".txt";
        const std::string dumpPath = root() + "/dump-" + name + ".txt";
        const pid_t pid = StartPrinter(name, "await 3000\ndump\nawait 9999\n", outPath, dumpPath);
        // The dialog is open once its dump is there.
        const auto opened = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (ReadText(dumpPath).find("3000\t") == std::string::npos && std::chrono::steady_clock::now() < opened)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(ReadText(dumpPath).find("3000\t"), std::string::npos) << ReadText(outPath);
        ::kill(pid, signal);
        int status = 0;
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended at once, and cleanly";
        EXPECT_NE(ReadText(outPath).find(std::string("printer ") + name + " stopped after 0 pages"), std::string::npos)
            << ReadText(outPath);
        EXPECT_FALSE(std::filesystem::exists(tz::devices::SimulatedDeviceFolder(name) + "/port")) << "unplugged";
    }
}

TEST_F(PrinterRunPlugAndPlayTest, NothingIsInstalledWithoutAStoredInf) {
    const std::string out = RunPrinter("SECOND", "");
    EXPECT_EQ(out.find("installed"), std::string::npos) << out;
    EXPECT_NE(out.find("printer SECOND ready"), std::string::npos) << out;
    EXPECT_TRUE(tz::spooler::Printers().empty());
}

TEST_F(PrinterRunPlugAndPlayTest, APrinterThatHasItsDriverAlreadyIsLeftAlone) {
    InstallFirstPrinter();
    // The first printer plugged in again: the stored INF is its driver.
    const std::string out = RunPrinter("FIRST", "");
    EXPECT_EQ(out.find("installed"), std::string::npos) << out;
    EXPECT_NE(out.find("printer FIRST ready"), std::string::npos) << out;
    EXPECT_EQ(tz::spooler::Printers().size(), 1u);
}

TEST_F(PrinterRunPlugAndPlayTest, APrinterPluggedInWithoutTheWizardGetsTheVendorSettingsAndPrints) {
    InstallFirstPrinter();
    tz::printer::SimulatorOptions options;
    options.name = "SECOND";
    tz::printer::Simulator second(options);
    std::string error;
    ASSERT_TRUE(second.Start(error)) << error;
    tz::user::actions::UseActions("await 3000\nclick 3000\ntype 14148 C:\\Users\nok\nok\n", "");
    std::vector<tz::devices::PlugAndPlayInstall> installed;
    ASSERT_EQ(tz::devices::RunPlugAndPlayPass(installed), 0u);
    ASSERT_EQ(installed.size(), 1u);

    EXPECT_EQ(PrintLog(), "C:\\Users\\TZ9050LB_PLg.MDB");
    char flag[8] = {};
    GetProfileStringA("DRVSTM", "Connect", "", flag, sizeof flag);
    EXPECT_STREQ(flag, "1");
    const auto printers = tz::spooler::Printers();
    ASSERT_EQ(printers.size(), 2u);
    const std::u16string queue = printers[1].name;
    ASSERT_EQ(printers[1].portName, u"USB002");
    WCHAR defaultPrinter[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    ASSERT_TRUE(GetDefaultPrinterW(defaultPrinter, &size));
    EXPECT_EQ(std::u16string(defaultPrinter), queue) << "the queue just added is the default";

    // A page through the new queue: its driver's modules, its monitor, its port.
    tz::unidrv::PrinterDriver driver;
    tz::unidrv::Host host;
    ASSERT_TRUE(driver.LoadRendering(queue, host)) << driver.Error();
    DWORD devmodeSize = 0;
    ASSERT_TRUE(host.OpenPrinter(queue));
    ASSERT_EQ(host.DevModeSize(devmodeSize), S_OK);
    ASSERT_EQ(host.DevModeDefault(), S_OK);
    ASSERT_EQ(host.EnableDriver(), S_OK);
    ASSERT_EQ(host.EnablePDEV(), S_OK);
    std::vector<tz::unidrv::PageSurface> pages;
    pages.emplace_back(64, 16);
    for (LONG x = 8; x < 40; ++x) pages[0].SetPixel(x, 4, true);
    host.SpoolToPrinter(true);
    EXPECT_TRUE(host.PrintDocument(u"plugged in", pages)) << host.Error();
    host.DisablePDEV();
    host.DisableDriver();
    EXPECT_TRUE(Eventually([&] { return second.PagesPrinted() == 1; }));
}

}  // namespace
}  // namespace tz::test
