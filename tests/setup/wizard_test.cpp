// The setup wizard as a user runs it from the package (tz9050lb setup, the
// wizard a program of the machine, headless on a file of actions), with the
// simulated printer plugged in: it installs both printers, a job prints
// through the queue it made, and it removes them again, leaving exactly what
// the uninstallation leaves; the network printer alone; the USB printer
// removed alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/devices/cfgmgr.h"
#include "platform/devices/setupapi.h"
#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/user/notification_area.h"
#include "tests/printlog/print_log_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {

// The print-log folder dialog: its browse button, the folder typed into the
// system's folder dialog, OK of both.
constexpr char kChooseLogFolder[] = "await 1039\nclick 1038\ntype 14148 C:\\Users\nok\nok\n";
// The network printer's address in its dialog.
constexpr char kTypeAddress[] = "await 1031\ntype 1031 127.0.0.1\nok\n";
// Page 4 done: on to page 5, no restart, finish.
constexpr char kFinish[] = "await next\nnext\nclick 1034\nfinish\n";
// Both printers installed on a fresh machine: the choice page is skipped.
const std::string kInstallBoth = std::string("next\nanswer ok\nclick 1025\nclick 1026\nnext\n") + kChooseLogFolder +
                                 kTypeAddress + kChooseLogFolder + kFinish;

constexpr char kProgramFolder[] = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";
constexpr char kStartMenuGroup[] =
    "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\TZ9050LB";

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
    // The wizard on the actions; its exit status (its output in wizardOutput_).
    int Wizard(const std::string& actions) {
        const std::string file = root() + "/wizard-actions.txt";
        EXPECT_TRUE(tz::machine::WriteFileAtomic(file, actions));
        const ProcessRun run = Run("setup", {"--actions", file});
        EXPECT_EQ(run.out.find("actions: line"), std::string::npos) << run.out;
        wizardOutput_ = run.out;
        return run.status;
    }
    // Whether the wizard's output has these lines, in this order.
    bool SaidInOrder(const std::vector<std::string>& lines) const {
        size_t at = 0;
        for (const auto& line : lines) {
            at = wizardOutput_.find(line + "\n", at);
            if (at == std::string::npos) return false;
            at += line.size();
        }
        return true;
    }
    static std::vector<tz::spooler::PrinterRecord> Printers() { return tz::spooler::Printers(); }
    static std::vector<std::u16string> Ports() { return tz::spooler::LocalPorts(); }
    static bool Exists(const std::string& windowsPath) {
        std::error_code ec;
        return std::filesystem::exists(tz::machine::HostPathA(windowsPath), ec);
    }
    static bool InProgramFolder(const std::string& file) { return Exists(std::string(kProgramFolder) + "\\" + file); }
    static bool InGroup(const std::string& link) { return Exists(std::string(kStartMenuGroup) + "\\" + link); }
    static bool HasRunValue(const char* name) {
        HKEY run = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ,
                          &run) != ERROR_SUCCESS)
            return false;
        const bool there = RegQueryValueExA(run, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(run);
        return there;
    }
    static bool Running(const std::u16string& programName) {
        const std::u16string programFile = u"\\" + programName;
        for (const auto& process : tz::process::RunningProcesses())
            if (process.image.size() >= programFile.size() &&
                process.image.compare(process.image.size() - programFile.size(), programFile.size(), programFile) == 0)
                return true;
        return false;
    }
    // The machine's files and folders below its root, without what only a
    // running machine holds (locks, processes, mutexes, open printer
    // handles), the simulated printer's own folder and this test's files.
    std::set<std::string> MachineTree() const {
        std::set<std::string> tree;
        const std::filesystem::path base(root());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
            const std::string path = entry.path().lexically_relative(base).generic_string();
            const std::string top = path.substr(0, path.find('/'));
            if (top == "locks" || top == "processes" || top == "mutexes" || top == "spooler" || top == "devices" ||
                path == "wizard-actions.txt" || path == "page.pbm")
                continue;
            tree.insert(path);
        }
        return tree;
    }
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
    std::string wizardOutput_;
};

TEST_F(WizardTest, InstallsBothPrintersThatPrintAndRemovesThemAgain) {
    // The wizard started and cancelled: the machine as the command makes it.
    ASSERT_EQ(Wizard("cancel\n"), 0);
    const std::set<std::string> before = MachineTree();

    ASSERT_EQ(Wizard(kInstallBoth), 0);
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
    const std::string database = tz::machine::HostPathA("C:\\Users\\TZ9050LB_PLg.MDB");
    const auto printed = QueryWithShell(database, tz::test::printlog::kShippedPassword, "SELECT * FROM PRINTDOC");
    ASSERT_TRUE(printed.ok);

    // Both installed: the choice page is skipped again, this time to remove.
    const std::string remove = std::string("next\nanswer ok\nclick 1025\nclick 1026\nnext\n") + kFinish;
    ASSERT_EQ(Wizard(remove), 0);
    EXPECT_TRUE(Printers().empty());
    EXPECT_FALSE(CompanionInstalled());

    // What stays: the print log databases in the folder chosen, with their
    // rows; OEMF.ini; the spooler's stores, empty; the
    // stores of file access and of the notification area. Nothing of the
    // fresh machine went.
    const std::set<std::string> after = MachineTree();
    std::set<std::string> added;
    std::set<std::string> removed;
    for (const auto& path : after)
        if (!before.count(path)) added.insert(path);
    for (const auto& path : before)
        if (!after.count(path)) removed.insert(path);
    EXPECT_EQ(added, (std::set<std::string>{
                         "C/Users/TZ9050LB_NET_PLg.MDB",
                         "C/Users/TZ9050LB_PLg.MDB",
                         "C/Windows/inf",
                         "C/Windows/system32/spool/PRINTERS",
                         "C/Windows/system32/spool/PRINTERS/TZ9050LB_SMD.DAT.record",
                         "C/Windows/system32/spool/drivers.ini",
                         "C/Windows/system32/spool/drivers/x64/OEMF.ini",
                         "C/Windows/system32/spool/jobs.ini",
                         "C/Windows/system32/spool/monitors.ini",
                         "C/Windows/system32/spool/ports.ini",
                         "C/Windows/system32/spool/printers.ini",
                         "objects",
                         "objects/files.ini",
                         "objects/files.lock",
                         "shell",
                         "shell/notification_area.ini",
                         "shell/notification_area.lock",
                     }));
    EXPECT_EQ(removed, std::set<std::string>{});
    const auto kept = QueryWithShell(database, tz::test::printlog::kShippedPassword, "SELECT * FROM PRINTDOC");
    EXPECT_TRUE(kept.ok);
    EXPECT_EQ(kept.rows, printed.rows);
    // The program folder is there, empty; the Start-menu group is gone.
    EXPECT_TRUE(std::filesystem::is_empty(tz::machine::HostPathA(kProgramFolder)));
    EXPECT_FALSE(Exists(kStartMenuGroup));
    EXPECT_TRUE(Ports().empty());
    EXPECT_TRUE(tz::user::NotificationArea().empty());
    EXPECT_FALSE(HasRunValue("TZ9050LBPrinterState"));
    EXPECT_FALSE(HasRunValue("TZ9050LB_NETPrinterState"));
    // The settings of WIN.INI that stay: AUTOSELECT back to 0, the port
    // setting emptied, the machine without a default printer.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } settings[] = {
        {"R7Setup", "AUTOSELECT", "0"},
        {"R7Setup", "STM", "1"},
        {"DRVSTM_TZ9050LB_NET", "PrintPortInUse", ""},
        {"TZ9050LB_NETSetup", "STM", "1"},
        {"windows", "device", "<missing>"},
    };
    for (const auto& s : settings) {
        char value[MAX_PATH] = {};
        GetProfileStringA(s.section, s.key, "<missing>", value, MAX_PATH);
        EXPECT_STREQ(value, s.value) << s.section << " " << s.key;
    }
}

TEST_F(WizardTest, InstallsTheNetworkPrinterAloneAndRemovesIt) {
    const std::string install = std::string("next\nanswer ok\nclick 1026\nnext\n") + kTypeAddress + kChooseLogFolder +
                                kFinish;
    ASSERT_EQ(Wizard(install), 0);
    // Headless, page 4's lines are told as they change.
    EXPECT_TRUE(SaidInOrder({"setup: 网络打印驱动安装中,正在添加网络端口...", "setup: 正在复制驱动文件...",
                             "setup: 从:E:\\net\\amd64\\TZ9050LB_NET_DRV.DLL", "setup: 正在安装网络打印驱动...",
                             "setup: 网络打印驱动安装成功!"}))
        << wizardOutput_;
    ASSERT_EQ(Printers().size(), 1u);
    EXPECT_TRUE(HasPrinter(u"TZ9050LB_NET", u"127.0.0.1"));
    EXPECT_EQ(Ports(), std::vector<std::u16string>{u"127.0.0.1"});
    EXPECT_FALSE(CompanionInstalled());
    EXPECT_TRUE(InProgramFolder("TZ9050LB_NET_PSM.EXE"));
    EXPECT_FALSE(InProgramFolder("TZ9050LB_PSM.EXE"));
    EXPECT_TRUE(InGroup(tz::text::Utf16ToCp936(u"TZ9050LB_使用说明书.pdf.lnk")));
    EXPECT_TRUE(Running(u"TZ9050LB_NET_PSM.EXE"));

    // Only the network printer installed: the choice page is shown.
    const std::string remove = std::string("next\nanswer ok\nclick 1024\nnext\nclick 1026\nnext\n") + kFinish;
    ASSERT_EQ(Wizard(remove), 0);
    EXPECT_TRUE(SaidInOrder({"setup: 正在卸载网络打印机设备...", "setup: 网络打印驱动卸载成功!"})) << wizardOutput_;
    EXPECT_TRUE(Printers().empty());
    EXPECT_TRUE(Ports().empty());
    EXPECT_FALSE(Running(u"TZ9050LB_NET_PSM.EXE"));
    EXPECT_FALSE(InProgramFolder("TZ9050LB_NET_PSM.EXE"));
    EXPECT_FALSE(InProgramFolder("WaterMarkA4.bmp"));
    EXPECT_FALSE(Exists(kStartMenuGroup));
    EXPECT_FALSE(HasRunValue("TZ9050LB_NETPrinterState"));
    EXPECT_TRUE(Exists("C:\\Users\\TZ9050LB_NET_PLg.MDB"));
}

TEST_F(WizardTest, RemovesTheUsbPrinterAloneAndTheNetworkPrinterStays) {
    ASSERT_EQ(Wizard(kInstallBoth), 0);
    ASSERT_EQ(Printers().size(), 2u);
    const std::string remove = std::string("next\nanswer ok\nclick 1025\nnext\n") + kFinish;
    ASSERT_EQ(Wizard(remove), 0);
    ASSERT_EQ(Printers().size(), 1u);
    EXPECT_TRUE(HasPrinter(u"TZ9050LB_NET", u"127.0.0.1"));
    EXPECT_EQ(Ports(), std::vector<std::u16string>{u"127.0.0.1"});
    EXPECT_FALSE(CompanionInstalled());
    EXPECT_FALSE(Running(u"TZ9050LB_PSM.EXE"));
    EXPECT_TRUE(Running(u"TZ9050LB_NET_PSM.EXE"));
    EXPECT_FALSE(HasRunValue("TZ9050LBPrinterState"));
    EXPECT_TRUE(HasRunValue("TZ9050LB_NETPrinterState"));
    EXPECT_FALSE(InProgramFolder("TZ9050LB_PSM.EXE"));
    EXPECT_TRUE(InProgramFolder("TZ9050LB_NET_PSM.EXE"));
    // What the network printer shares stays with it.
    for (const char* file : {"WaterMarkA4.bmp", "WaterMarkC16K_1200.bmp"}) EXPECT_TRUE(InProgramFolder(file)) << file;
    EXPECT_TRUE(InProgramFolder(tz::text::Utf16ToCp936(u"TZ9050LB_使用说明书.pdf")));
    EXPECT_TRUE(InGroup(tz::text::Utf16ToCp936(u"TZ9050LB_使用说明书.pdf.lnk")));
    EXPECT_TRUE(InGroup(tz::text::Utf16ToCp936(u"TZ9050LB_NET状态监视.lnk")));
    EXPECT_FALSE(InGroup(tz::text::Utf16ToCp936(u"TZ9050LB状态监视.lnk")));
}

}  // namespace
}  // namespace tz::test
