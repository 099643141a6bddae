// The setup wizard's own behaviour, the wizard run in the test's process on
// the virtual clock (its entry AfxWinMain, headless on actions): where its
// first page leads for the drivers the machine has, when page 3 keeps the
// user, the single instance, a failed installation's roll-back and its
// error on page 4, a print-log folder with a Chinese name that logs the
// jobs, the default printer after both installations, page 4's results of
// an uninstallation, page 5's restart, the folder and address dialogs, the
// USB printer on every system the wizard admits (and a printer plugged in
// after it), and a removal that could not finish offered again and
// finished.
//
// One wizard run a test: the wizard leaves its single-instance mutex open
// until its process ends, as on Windows, so a second run on the same
// machine would take the first for one still running. Each test has a
// machine of its own, whose mutex is new; a test of several runs on one
// machine runs the wizard's sheet without the program. A run whose Cancel
// ends the program (ExitProcess in the folder or address dialog) runs in a
// process of its own, so that its end is that process's and the test reads
// the machine it left. An action that cannot be done ends the program it runs in, as for
// the wizard on its own: "actions: line N: ..." on standard error, status 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/devices/cfgmgr.h"
#include "platform/devices/plug_and_play.h"
#include "platform/devices/setupapi.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/mutex.h"
#include "platform/process/image.h"
#include "platform/process/modules.h"
#include "platform/process/tokens.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "setup/common/get_path.h"
#include "setup/engine/driver.h"
#include "setup/engine/os_classify.h"
#include "tests/setup/install_fixture.h"
#include "tests/support/access_rows.h"
#include "tests/support/processes.h"
#include "tests/setup/wizard_sheet.h"
#include "tests/support/child_process.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {

constexpr char kSheetCaption[] = "KESTRO红黑激光打印机驱动安装程序";

int RunWizardEntry() {
    char program[] = "E:\\TZ9050LBSetup.exe";
    char* argv[] = {program, nullptr};
    return AfxWinMain(1, argv);
}

// The wizard on the actions (args: the actions, the dump file) in a process
// of its own, on the test's machine as the test's process sees it; it ends
// as the program ends.
TZ_CHILD_PART(EndingWizard) {
    InstallTest::UseInstallClock();
    if (!InstallTest::EnterPackage()) return 126;
    tz::user::actions::UseActions(args.at(0), args.at(1));
    std::exit(RunWizardEntry());
}
constexpr int kBackButton = 12323;
constexpr int kNextButton = 12324;
constexpr int kFinishButton = 12325;

// One control of a dump: its line "<id> TAB <kind> TAB <text> TAB <flags>".
struct Control {
    int id = 0;
    std::string kind;
    std::string text;
    std::string flags;
    bool Has(const std::string& flag) const {
        std::istringstream words(flags);
        for (std::string w; words >> w;)
            if (w == flag) return true;
        return false;
    }
};

struct Window {
    std::string caption;
    std::vector<Control> controls;
    const Control* Find(int id) const {
        for (const Control& c : controls)
            if (c.id == id) return &c;
        return nullptr;
    }
    // Whether a control shows the text (a message box's text has no id).
    bool Shows(const std::string& text) const {
        return std::any_of(controls.begin(), controls.end(), [&](const Control& c) { return c.text == text; });
    }
};

// The windows of one `dump` action; the windows come in the order they
// were made, so each dump begins at the window made first.
struct Dump {
    std::vector<Window> windows;
    const Window* Named(const std::string& caption) const {
        for (const Window& w : windows)
            if (w.caption == caption) return &w;
        return nullptr;
    }
    const Window& Sheet() const { return windows.front(); }
};

// A text of the dump: \r \n \t and \\ stand for themselves.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

std::vector<Dump> ParseDumps(const std::string& text, const std::string& firstCaption) {
    std::vector<Dump> dumps;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("window ", 0) == 0) {
            const std::string caption = line.substr(7);
            if (dumps.empty() || caption == firstCaption) dumps.emplace_back();
            dumps.back().windows.push_back(Window{caption, {}});
            continue;
        }
        if (dumps.empty() || line.empty() || line[0] == '\t') continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        fields.resize(4);
        fields[2] = Unescape(fields[2]);
        dumps.back().windows.back().controls.push_back(Control{std::atoi(fields[0].c_str()), fields[1], fields[2],
                                                               fields[3]});
    }
    return dumps;
}

// The page a dump of the sheet shows, by the controls only that page has.
int PageOf(const Window& sheet) {
    if (sheet.Find(1023)) return 2;
    if (sheet.Find(1025)) return 3;
    if (sheet.Find(1004)) return 4;
    if (sheet.Find(1034)) return 5;
    return 1;
}

bool Enabled(const Window& window, int id) {
    const Control* c = window.Find(id);
    return c != nullptr && !c->Has("disabled");
}

std::string Text(const Window& window, int id) {
    const Control* c = window.Find(id);
    return c != nullptr ? c->text : "<no control " + std::to_string(id) + ">";
}

// The print-log folder dialog answered as a user does: browse, type the
// folder into the system's folder dialog, OK there and OK here.
std::string ChooseLogFolder(const char* folder) {
    return std::string("await 1039\nclick 1038\ntype 14148 ") + folder + "\nok\nok\n";
}

// Page 1 to page 3: Next and the security notice's OK.
constexpr char kToDriverPage[] = "next\nanswer ok\n";
// Page 4's results, then page 5 without the restart.
constexpr char kResultsAndFinish[] = "await next\ndump\nnext\nclick 1034\nfinish\n";

struct WizardRun {
    int exitCode = -1;
    std::vector<Dump> dumps;
    DWORD elapsed = 0;  // milliseconds of the machine's clock
};

// Which print drivers the machine has before the wizard starts.
enum class Installed { Neither, Local, Network, Both, EnumerationFails };

class WizardPagesTest : public InstallTest {
protected:
    std::string DumpPath() const { return root() + "/wizard-dump.txt"; }

    // The dumps of a run whose first window has that caption.
    std::vector<Dump> ReadDumps(const std::string& firstCaption = kSheetCaption) const {
        std::string text;
        tz::machine::ReadWholeFile(DumpPath(), text);
        return ParseDumps(text, firstCaption);
    }

    static int RunEntry() { return RunWizardEntry(); }

    // The wizard in this process, on the actions.
    WizardRun Run(const std::string& actions) {
        tz::user::actions::UseActions(actions, DumpPath());
        const DWORD start = GetTickCount();
        WizardRun run;
        run.exitCode = RunEntry();
        run.elapsed = GetTickCount() - start;
        run.dumps = ReadDumps();
        return run;
    }

    // The wizard's sheet in this process without the program's mutex, for
    // one of several runs on the machine; the dumps of the run.
    std::vector<Dump> RunSheet(const std::string& actions) {
        RunWizardSheet(actions, DumpPath());
        return ReadDumps();
    }

    // The wizard in a process of its own on this machine, for a run that
    // ends the program; its exit status, -1 when it did not exit (a wizard
    // that never ends is killed instead of holding the test).
    WizardRun RunEndingProgram(const std::string& actions) {
        WizardRun run;
        run.exitCode = RunChild("EndingWizard", {actions, DumpPath()});
        run.dumps = ReadDumps();
        return run;
    }

    // Plugged in, found by Plug and Play, and unplugged again: the device
    // tree knows it, but it is not present.
    void PlugInAndUnplugPrinter() {
        PlugInPrinter();
        DEVINST root = 0;
        ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
        ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
        printer->Stop();
        ASSERT_TRUE(PrinterDeviceKnown(0));
        ASSERT_FALSE(PrinterDeviceKnown(DIGCF_PRESENT));
    }
    // Whether the device tree has a device of the printer (only the present
    // ones with DIGCF_PRESENT).
    static bool PrinterDeviceKnown(DWORD present) {
        HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | present);
        if (set == INVALID_HANDLE_VALUE) return false;
        bool known = false;
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        for (DWORD i = 0; !known && SetupDiEnumDeviceInfo(set, i, &info); ++i) {
            char ids[1024] = {};
            if (SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(ids),
                                                  sizeof ids, nullptr))
                known = std::string(ids).rfind("USB\\VID_5B7E&PID_1201", 0) == 0;
        }
        SetupDiDestroyDeviceInfoList(set);
        return known;
    }

    // A printer and its driver installed by hand through the spooler.
    void InstallByHand(const char* queueName, const char* driver, const char* port) {
        char directory[MAX_PATH] = {};
        DWORD needed = 0;
        ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory),
                                               sizeof directory, &needed));
        std::string files[3];
        const char* names[3] = {"_DRV.DLL", "_PUI.DLL", ".GPD"};
        for (int i = 0; i < 3; ++i) {
            files[i] = std::string(directory) + "\\" + driver + names[i];
            WriteMachineFile(tz::text::Cp936ToUtf16(files[i]), "driver file");
        }
        DRIVER_INFO_3A info{};
        info.cVersion = 3;
        info.pName = const_cast<LPSTR>(driver);
        info.pDriverPath = files[0].data();
        info.pConfigFile = files[1].data();
        info.pDataFile = files[2].data();
        ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
        PRINTER_INFO_2A queue{};
        queue.pPrinterName = const_cast<LPSTR>(queueName);
        queue.pPortName = const_cast<LPSTR>(port);
        queue.pDriverName = const_cast<LPSTR>(driver);
        queue.pPrintProcessor = const_cast<LPSTR>("winprint");
        HANDLE made = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&queue));
        ASSERT_NE(made, nullptr) << GetLastError();
        ClosePrinter(made);
    }

    void MakeInstalled(Installed installed) {
        switch (installed) {
            case Installed::Neither:
                break;
            case Installed::Local:
                InstallByHand("TZ9050LB", "TZ9050LB", "USB001");
                break;
            case Installed::Network:
                InstallByHand("TZ9050LB_NET", "TZ9050LB_NET", "192.168.7.21");
                break;
            case Installed::Both:
                InstallByHand("TZ9050LB", "TZ9050LB", "USB001");
                InstallByHand("TZ9050LB_NET", "TZ9050LB_NET", "192.168.7.21");
                break;
            case Installed::EnumerationFails:
                // Another printer, so that the size query answers a size;
                // the enumeration after it fails.
                InstallByHand("Office", "Office Laser", "FILE:");
                tz::fault::Arm("EnumPrintersA", RPC_S_SERVER_UNAVAILABLE, 1, 1);
                break;
        }
    }

    static const tz::spooler::PrinterRecord* FindPrinter(const std::vector<tz::spooler::PrinterRecord>& printers,
                                                         const std::u16string& name) {
        for (const auto& p : printers)
            if (p.name == name) return &p;
        return nullptr;
    }
    static bool DriverInstalled(const char16_t* name) {
        tz::spooler::DriverRecord found;
        return tz::spooler::FindDriver(name, u"Windows x64", found);
    }
    // Every file of the machine with its content, without what only a
    // running machine holds (locks, processes, mutexes, open printer
    // handles, the services' start times and process ids), the simulated
    // printers' folders and the test's dump.
    std::map<std::string, std::string> MachineFiles() const {
        std::map<std::string, std::string> files;
        const std::filesystem::path base(root());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
            const std::string path = entry.path().lexically_relative(base).generic_string();
            const std::string top = path.substr(0, path.find('/'));
            if (top == "locks" || top == "processes" || top == "mutexes" || top == "spooler" || top == "services" ||
                top == "devices" || path == "wizard-dump.txt")
                continue;
            std::string content;
            if (entry.is_regular_file()) tz::machine::ReadWholeFile(entry.path().string(), content);
            files[path] = content;
        }
        return files;
    }

    static bool HasPort(const std::u16string& name) {
        const auto ports = tz::spooler::LocalPorts();
        return std::find(ports.begin(), ports.end(), name) != ports.end();
    }
    // The driver store's INFs ("oem0.inf") whose [Strings] have that value:
    // OEM_SCAN "KESTRO TZ9050LB SCAN" the companion's, OEM_PRINT "TZ9050LB"
    // the printer's.
    static std::vector<std::string> StoredInfsWith(const char* key, const char* value) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA("C:\\Windows\\inf\\oem*.inf", &found);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            char text[64] = {};
            GetPrivateProfileStringA("Strings", key, "", text, sizeof text,
                                     (std::string("C:\\Windows\\inf\\") + found.cFileName).c_str());
            if (std::string(text) == value) names.push_back(found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
        return names;
    }
    static std::vector<std::string> StoredCompanionInfs() { return StoredInfsWith("OEM_SCAN", "KESTRO TZ9050LB SCAN"); }
    // The present companion functions, interface 0 of each printer.
    static std::vector<PresentDevice> PresentCompanions() {
        return PresentDevices("USB\\VID_5B7E&PID_1201&REV_0001&MI_00");
    }

};

// ---- Where page 1 leads ------------------------------------------------------

struct RouteRow {
    const char* name;
    Installed installed;
    int choice;  // the radio button chosen on page 2, 0 when page 2 is skipped
    const char* localText;
    const char* netText;
    bool localEnabled;
    bool netEnabled;
};

void PrintTo(const RouteRow& row, std::ostream* out) { *out << row.name; }

class WizardRouteTest : public WizardPagesTest, public ::testing::WithParamInterface<RouteRow> {};

const RouteRow kRoutes[] = {
    // Neither installed: install, straight to page 3, Back to page 1.
    {"Neither", Installed::Neither, 0, "安装本地打印驱动", "安装网络打印驱动", true, true},
    // Both installed: remove, straight to page 3, Back to page 1.
    {"Both", Installed::Both, 0, "卸载本地打印驱动", "卸载网络打印驱动", true, true},
    // One of them: the user chooses; only the other can be installed, only
    // that one removed.
    {"LocalOnlyInstalling", Installed::Local, 1023, "安装本地打印驱动", "安装网络打印驱动", false, true},
    {"LocalOnlyRemoving", Installed::Local, 1024, "卸载本地打印驱动", "卸载网络打印驱动", true, false},
    {"NetworkOnlyInstalling", Installed::Network, 1023, "安装本地打印驱动", "安装网络打印驱动", true, false},
    // The enumeration's error code counts as neither 0 nor 1: the user
    // chooses, and the USB driver counts as installed.
    {"EnumerationFailsInstalling", Installed::EnumerationFails, 1023, "安装本地打印驱动", "安装网络打印驱动", false,
     true},
    {"EnumerationFailsRemoving", Installed::EnumerationFails, 1024, "卸载本地打印驱动", "卸载网络打印驱动", true,
     false},
};

TEST_P(WizardRouteTest, PageOneLeadsByTheInstalledDriversAndPageThreeOffersWhatTheModeCanDo) {
    const RouteRow& row = GetParam();
    MakeInstalled(row.installed);
    std::string actions = std::string(kToDriverPage) + "dump\n";
    if (row.choice != 0) actions += "click " + std::to_string(row.choice) + "\nnext\ndump\n";
    actions += "back\ndump\n";
    const WizardRun run = Run(actions);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), row.choice != 0 ? 3u : 2u);

    const Window& afterWelcome = run.dumps[0].Sheet();
    if (row.choice != 0) {
        ASSERT_EQ(PageOf(afterWelcome), 2);
        // Nothing chosen yet: Back only.
        EXPECT_TRUE(Enabled(afterWelcome, kBackButton));
        EXPECT_FALSE(Enabled(afterWelcome, kNextButton));
    }
    const Window& choice = run.dumps[row.choice != 0 ? 1 : 0].Sheet();
    ASSERT_EQ(PageOf(choice), 3);
    EXPECT_EQ(Text(choice, 1025), row.localText);
    EXPECT_EQ(Text(choice, 1026), row.netText);
    EXPECT_EQ(Enabled(choice, 1025), row.localEnabled);
    EXPECT_EQ(Enabled(choice, 1026), row.netEnabled);
    EXPECT_TRUE(Enabled(choice, kBackButton));
    EXPECT_TRUE(Enabled(choice, kNextButton));

    // Back from page 3: to page 2 when the user chose there, else to page 1.
    EXPECT_EQ(PageOf(run.dumps.back().Sheet()), row.choice != 0 ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, WizardRouteTest, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Page 3 keeps the user ---------------------------------------------------

enum class Printer { None, Unplugged };

struct StayRow {
    const char* name;
    Installed installed;
    bool usbBox;
    Printer printer;
    const char* caption;
    const char* text;
    const char* status;  // text 1035 while the box is shown
    DWORD minWait;
    DWORD maxWait;
};

void PrintTo(const StayRow& row, std::ostream* out) { *out << row.name; }

class WizardStayTest : public WizardPagesTest, public ::testing::WithParamInterface<StayRow> {};

constexpr char kNothingChosen[] = "未选择任何操作！请选择安装/卸载本地打印驱动选项";
constexpr char kPrinterNotFound[] =
    "未找到KESTRO红黑激光打印机！请确认打印机通电且USB线正确连接后，重新安装驱动软件，并关闭系统弹出的找到新的硬件向导。";

const StayRow kStays[] = {
    {"NothingToInstall", Installed::Neither, false, Printer::None, "TZ9050LBSetup", kNothingChosen, "", 0, 0},
    {"NothingToRemove", Installed::Both, false, Printer::None, "TZ9050LBSetup", kNothingChosen, "", 0, 0},
    // The devices are enumerated again and waited for twice 7 s, around
    // three presence looks of 500 ms each.
    {"UsbPrinterNeverPlugged", Installed::Neither, true, Printer::None, "KESTRO红黑激光打印机驱动安装",
     kPrinterNotFound, "正在更新硬件信息!", 15500, 15600},
    {"UsbPrinterUnplugged", Installed::Neither, true, Printer::Unplugged, "KESTRO红黑激光打印机驱动安装",
     kPrinterNotFound, "正在更新硬件信息!", 15500, 15600},
};

TEST_P(WizardStayTest, NextShowsTheBoxAndPageThreeStaysWithItsButtonsBack) {
    const StayRow& row = GetParam();
    MakeInstalled(row.installed);
    if (row.printer == Printer::Unplugged) PlugInAndUnplugPrinter();
    std::string actions = kToDriverPage;
    if (row.usbBox) actions += "click 1025\n";
    actions += "next\nawait 1\ndump\nanswer ok\ndump\n";
    const WizardRun run = Run(actions);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 2u);

    const Window* box = run.dumps[0].Named(row.caption);
    ASSERT_NE(box, nullptr) << "no box captioned " << row.caption;
    EXPECT_TRUE(box->Shows(row.text));
    const Window& during = run.dumps[0].Sheet();
    EXPECT_EQ(Text(during, 1035), row.status);
    // From Next on, until the page stays: no button and no Cancel.
    EXPECT_FALSE(Enabled(during, kBackButton));
    EXPECT_FALSE(Enabled(during, kNextButton));
    EXPECT_FALSE(Enabled(during, IDCANCEL));
    EXPECT_GE(run.elapsed, row.minWait);
    EXPECT_LE(run.elapsed, row.maxWait);

    ASSERT_EQ(run.dumps[1].windows.size(), 1u);
    const Window& after = run.dumps[1].Sheet();
    EXPECT_EQ(PageOf(after), 3);
    EXPECT_TRUE(Enabled(after, kBackButton));
    EXPECT_TRUE(Enabled(after, kNextButton));
    EXPECT_TRUE(Enabled(after, IDCANCEL));
    EXPECT_EQ(after.Find(1025)->Has("checked"), row.usbBox);
}

INSTANTIATE_TEST_SUITE_P(Choices, WizardStayTest, ::testing::ValuesIn(kStays),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- One wizard at a time ----------------------------------------------------

TEST_F(WizardPagesTest, ASecondWizardEndsSilentlyWithoutAWindow) {
    // The first wizard's mutex.
    HANDLE first = CreateMutexA(nullptr, FALSE, "H/RQ5830Setup.exe");
    ASSERT_NE(first, nullptr);
    const WizardRun run = Run("dump\nnext\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.dumps.empty());
    EXPECT_TRUE(tz::user::TopLevelWindows().empty());
    CloseHandle(first);
}

// ---- A failed installation is rolled back before its result shows ----------

TEST_F(WizardPagesTest, AFailedUsbInstallationIsRolledBackBeforeItsResultShows) {
    PlugInPrinter();
    // The driver cannot be added: the engine tries three times, each with
    // its notice.
    tz::fault::Arm("AddPrinterDriver", ERROR_ACCESS_DENIED, 3);
    const std::string actions = std::string(kToDriverPage) + "click 1025\nnext\n" + ChooseLogFolder("C:\\Users") +
                                "await 1\nanswer ok\nawait 1\nanswer ok\nawait 1\nanswer ok\n" + kResultsAndFinish;
    const WizardRun run = Run(actions);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    // The failure's texts are the last the page shows: a roll-back after
    // them would have left its own step lines.
    const Window& results = run.dumps[0].Sheet();
    ASSERT_EQ(PageOf(results), 4);
    EXPECT_EQ(Text(results, 1030), "");
    EXPECT_EQ(Text(results, 1029), "本地打印驱动安装失败!");
    EXPECT_EQ(Text(results, 1015), "错误代码：");
    EXPECT_EQ(Text(results, 1016), "5");

    const auto printers = tz::spooler::Printers();
    for (const auto& p : printers) EXPECT_NE(p.driverName, u"TZ9050LB") << tz::text::Utf16ToUtf8(p.name);
    EXPECT_FALSE(DriverInstalled(u"TZ9050LB"));
    tz::spooler::MonitorRecord monitor;
    EXPECT_FALSE(tz::spooler::FindMonitor(u"TZ9050LB Language Monitor", monitor));
    // No Plug-and-Play install of the wizard's is announced any more.
    char autoSelect[8] = {};
    GetProfileStringA("R7Setup", "AUTOSELECT", "", autoSelect, sizeof autoSelect);
    EXPECT_STREQ(autoSelect, "0");
    // The companion driver that the run installed went with the roll-back,
    // its INF too.
    EXPECT_TRUE(StoredCompanionInfs().empty());
}

TEST_F(WizardPagesTest, ANetworkInstallationWhoseFolderDialogFailsEndsWith57344AndItsPortRemoved) {
    // The address dialog opens; the folder dialog after it cannot.
    tz::fault::Arm("DialogBoxParam", ERROR_NOT_ENOUGH_MEMORY, 1, 1);
    const std::string actions =
        std::string(kToDriverPage) + "click 1026\nnext\nawait 1031\ntype 1031 192.168.7.21\nok\n" + kResultsAndFinish;
    const WizardRun run = Run(actions);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    const Window& results = run.dumps[0].Sheet();
    ASSERT_EQ(PageOf(results), 4);
    EXPECT_EQ(Text(results, 1015), "网络打印驱动安装失败!");
    EXPECT_EQ(Text(results, 1016), "错误代码:57344");
    EXPECT_EQ(Text(results, 1030), "");
    EXPECT_FALSE(HasPort(u"192.168.7.21"));
    EXPECT_EQ(FindPrinter(tz::spooler::Printers(), u"TZ9050LB_NET"), nullptr);
    EXPECT_FALSE(DriverInstalled(u"TZ9050LB_NET"));
}

// ---- An installation that cannot put its files in place -------------------

struct FailedInstallRow {
    const char* name;
    bool network;
    bool diskFull;         // every copy finds the disk full
    bool readOnlyFolder;   // the print-log folder chosen may not be written
    const char* line1015;  // page 4's result lines
    const char* line1016;
};

void PrintTo(const FailedInstallRow& row, std::ostream* out) { *out << row.name; }

class WizardFailedInstallTest : public WizardPagesTest, public ::testing::WithParamInterface<FailedInstallRow> {};

const FailedInstallRow kFailedInstalls[] = {
    {"UsbDiskFull", false, true, false, "错误代码：", "112"},
    {"UsbReadOnlyLogFolder", false, false, true, "错误代码：", "5"},
    {"NetworkDiskFull", true, true, false, "网络打印驱动安装失败!", "错误代码:112"},
    {"NetworkReadOnlyLogFolder", true, false, true, "网络打印驱动安装失败!", "错误代码:5"},
};

TEST_P(WizardFailedInstallTest, PageFourShowsTheErrorAndNothingOfTheBuildStays) {
    const FailedInstallRow& row = GetParam();
    const std::string folder = row.readOnlyFolder ? "C:\\Audit" : "C:\\Users";
    if (row.readOnlyFolder) MakeReadOnlyFolder(folder);
    if (!row.network) PlugInPrinter();
    if (row.diskFull) tz::fault::Arm("CopyFile", ERROR_DISK_FULL, 1000000);
    const std::string choose = row.network ? "click 1026\nnext\nawait 1031\ntype 1031 192.168.7.21\nok\n"
                                           : "click 1025\nnext\n";
    const WizardRun run =
        Run(std::string(kToDriverPage) + choose + ChooseLogFolder(folder.c_str()) + kResultsAndFinish);
    tz::fault::ClearAll();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    const Window& results = run.dumps[0].Sheet();
    ASSERT_EQ(PageOf(results), 4);
    if (!row.network) {
        EXPECT_EQ(Text(results, 1029), "本地打印驱动安装失败!");
    }
    EXPECT_EQ(Text(results, 1015), row.line1015);
    EXPECT_EQ(Text(results, 1016), row.line1016);
    EXPECT_EQ(Text(results, 1030), "");

    // Rolled back: nothing of the build stays.
    const char16_t* driver = row.network ? u"TZ9050LB_NET" : u"TZ9050LB";
    for (const auto& p : tz::spooler::Printers()) EXPECT_NE(p.driverName, driver) << tz::text::Utf16ToUtf8(p.name);
    EXPECT_FALSE(DriverInstalled(driver));
    tz::spooler::MonitorRecord monitor;
    EXPECT_FALSE(tz::spooler::FindMonitor(
        row.network ? u"TZ9050LB_NET MONITOR Language Monitor" : u"TZ9050LB Language Monitor", monitor));
    EXPECT_FALSE(HasPort(u"192.168.7.21"));
    const std::string program = row.network ? "TZ9050LB_NET_PSM.EXE" : "TZ9050LB_PSM.EXE";
    EXPECT_FALSE(Exists("C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\" + program));
    EXPECT_FALSE(Started(program));
    EXPECT_FALSE(Exists(folder + (row.network ? "\\TZ9050LB_NET_PLg.MDB" : "\\TZ9050LB_PLg.MDB")));
    HKEY runKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ,
                            &runKey),
              ERROR_SUCCESS);
    EXPECT_NE(RegQueryValueExA(runKey, row.network ? "TZ9050LB_NETPrinterState" : "TZ9050LBPrinterState", nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(runKey);
}

INSTANTIATE_TEST_SUITE_P(Installs, WizardFailedInstallTest, ::testing::ValuesIn(kFailedInstalls),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A print-log folder with a Chinese name --------------------------------

// 資 is D9 59 in code page 936: its second byte is an upper-case Y, which
// the folder dialog's lower case leaves as it is. The folder chosen gets the
// database, and the printer's jobs are logged into it.
TEST_F(WizardPagesTest, AChineseFolderKeepsItsNameAndItsDatabaseLogsTheJobs) {
    PlugInPrinter();
    ASSERT_TRUE(std::filesystem::create_directories(tz::machine::HostPath(u"D:\\資料")));
    const WizardRun run =
        Run(std::string(kToDriverPage) + "click 1025\nnext\n" + ChooseLogFolder("D:\\資料") + kResultsAndFinish);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    EXPECT_EQ(Text(run.dumps[0].Sheet(), 1029), "本地打印驱动安装成功!");
    // The folder as the dialog keeps it: its drive letter in lower case.
    const std::u16string database = u"d:\\資料\\TZ9050LB_PLg.MDB";
    char printLog[MAX_PATH] = {};
    GetPrivateProfileStringA("FAX", "PrintLog", "", printLog, MAX_PATH,
                             "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT");
    EXPECT_EQ(tz::text::Cp936ToUtf16(printLog), database);
    ASSERT_TRUE(Exists(database));

    // A job through the queue the wizard made is logged there.
    const std::string page = root() + "/page.pbm";
    ASSERT_TRUE(tz::machine::WriteFileAtomic(page, "P1\n3 2\n1 0 0\n0 0 1\n"));
    const ProcessRun print = RunProcess({std::string(TZ_BIN_DIR) + "/tz9050lb", "print", page}, root(), "");
    ASSERT_EQ(print.status, 0) << print.out;
    EXPECT_TRUE(Eventually([&] {
        const ShellResult rows =
            QueryWithShell(tz::machine::HostPath(database), "40392717", "SELECT COUNT(*) FROM PRINTDOC;");
        return rows.ok && rows.rows == std::vector<std::string>{"1"};
    }));
}

// ---- Both printers in one run: which one is the default ----------------------

struct BothRow {
    const char* name;
    bool usbFails;  // the USB driver cannot be added, so its install is rolled back
    const char* defaultPrinter;
};

void PrintTo(const BothRow& row, std::ostream* out) { *out << row.name; }

class WizardBothTest : public WizardPagesTest, public ::testing::WithParamInterface<BothRow> {
protected:
    // The flag is the process's: no run may leave it to the next.
    void TearDown() override {
        setup::InstallBoth = false;
        WizardPagesTest::TearDown();
    }
};

// The USB printer installed first stays the default; a USB printer rolled
// back leaves it to the network printer.
const BothRow kBoths[] = {
    {"BothInstalled", false, "TZ9050LB"},
    {"UsbRolledBack", true, "TZ9050LB_NET"},
};

TEST_P(WizardBothTest, TheDefaultPrinterIsTheUsbPrinterWhenItWasInstalled) {
    const BothRow& row = GetParam();
    PlugInPrinter();
    std::string actions = std::string(kToDriverPage) + "click 1025\nclick 1026\nnext\n" + ChooseLogFolder("C:\\Users");
    if (row.usbFails) {
        // Each of the three tries of the driver shows its notice.
        tz::fault::Arm("AddPrinterDriver", ERROR_ACCESS_DENIED, 3);
        actions += "await 1\nanswer ok\nawait 1\nanswer ok\nawait 1\nanswer ok\n";
    }
    actions += "await 1031\ntype 1031 127.0.0.1\nok\n" + ChooseLogFolder("C:\\Users") + kResultsAndFinish;
    const WizardRun run = Run(actions);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    const Window& results = run.dumps[0].Sheet();
    EXPECT_EQ(Text(results, 1029), row.usbFails ? "本地打印驱动安装失败!" : "本地打印驱动安装成功!");
    EXPECT_EQ(Text(results, 1015), "网络打印驱动安装成功!");

    char name[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    EXPECT_TRUE(GetDefaultPrinterA(name, &size)) << GetLastError();
    EXPECT_STREQ(name, row.defaultPrinter);
    EXPECT_FALSE(setup::InstallBoth);
}

INSTANTIATE_TEST_SUITE_P(Installs, WizardBothTest, ::testing::ValuesIn(kBoths),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Page 4 after an uninstallation ------------------------------------------

struct RemovalRow {
    const char* name;
    const char* choose;  // the boxes clicked on page 3
    const char* fault;
    DWORD error;
    int skip;  // calls that pass before the one that fails
    const char* line1029;
    const char* line1015;
    const char* line1016;
};

void PrintTo(const RemovalRow& row, std::ostream* out) { *out << row.name; }

class WizardRemovalTest : public WizardPagesTest, public ::testing::WithParamInterface<RemovalRow> {};

const RemovalRow kRemovals[] = {
    // The USB driver's removal passes; the network driver is still in use:
    // each result on its own lines, the network's with its own text.
    {"NetworkDriverInUse", "click 1025\nclick 1026\n", "DeletePrinterDriver", ERROR_PRINTER_DRIVER_IN_USE, 1,
     "本地打印驱动卸载成功!", "网络打印驱动卸载失败!", "打印机驱动正在使用中，无法彻底删除！"},
    // The print driver goes, the companion's removal fails at its last
    // step (the Windows folder is asked for by the print driver's file
    // removal, then twice by the companion's): the local result is the
    // companion's.
    {"CompanionRemovalFails", "click 1025\n", "GetWindowsDirectory", ERROR_NOT_ENOUGH_MEMORY, 2,
     "本地打印驱动卸载失败!", "错误代码：", "8"},
};

TEST_P(WizardRemovalTest, EachResultShowsOnItsLines) {
    const RemovalRow& row = GetParam();
    MakeInstalled(Installed::Both);
    tz::fault::Arm(row.fault, row.error, 1, row.skip);
    const WizardRun run = Run(std::string(kToDriverPage) + row.choose + "next\n" + kResultsAndFinish);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    const Window& results = run.dumps[0].Sheet();
    ASSERT_EQ(PageOf(results), 4);
    EXPECT_EQ(Text(results, 1029), row.line1029);
    EXPECT_EQ(Text(results, 1015), row.line1015);
    EXPECT_EQ(Text(results, 1016), row.line1016);
    EXPECT_EQ(Text(results, 1030), "");
    EXPECT_EQ(tz::fault::Take(row.fault), 0u) << "the fault was not reached";
}

INSTANTIATE_TEST_SUITE_P(Removals, WizardRemovalTest, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Page 5's restart --------------------------------------------------------

// With the restart box ticked, Finish enables the shutdown privilege and asks
// for a restart, for hardware, that the other programs may answer (no force:
// a forced restart would lose their unsaved work). While the token cannot be
// opened, the privilege cannot be enabled or the request fails, the wizard
// stays on page 5.
TEST_F(WizardPagesTest, FinishWithTheRestartBoxAsksForARestartAndStaysWhileItCannot) {
    MakeInstalled(Installed::Network);
    tz::fault::Arm("OpenProcessToken", ERROR_ACCESS_DENIED);
    tz::fault::Arm("AdjustTokenPrivileges", ERROR_ACCESS_DENIED);
    tz::fault::Arm("ExitWindowsEx", ERROR_BUSY);
    const WizardRun run = Run(std::string(kToDriverPage) +
                              "click 1024\nnext\nclick 1026\nnext\nawait next\nnext\nawait finish\ndump\n"
                              "finish\ndump\nfinish\ndump\nfinish\ndump\nfinish\n");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 4u);
    for (const Dump& dump : run.dumps) {
        ASSERT_EQ(PageOf(dump.Sheet()), 5);
        EXPECT_TRUE(dump.Sheet().Find(1034)->Has("checked"));
        EXPECT_TRUE(Enabled(dump.Sheet(), kFinishButton));
    }
    const auto requests = tz::process::ExitWindowsRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags & (EWX_REBOOT | EWX_FORCE), EWX_REBOOT);
    EXPECT_EQ(requests[0].reason, SHTDN_REASON_MAJOR_HARDWARE);
}

// ---- The address dialog ------------------------------------------------------

TEST_F(WizardPagesTest, TheAddressDialogRefusesAnEmptyFieldWarnsOfAFieldPast255AndNamesThePortByTheAddress) {
    // Each with a field left empty.
    const char* const refused[] = {"10..0.1", "...", "192.168.7."};
    std::string actions = std::string(kToDriverPage) + "click 1026\nnext\nawait 1031\n";
    for (const char* address : refused)
        actions += std::string("type 1031 ") + address + "\nok\nawait 1\ndump\nanswer ok\ndump\n";
    // A field past 255: the control warns at once, then holds 255.
    actions += "type 1031 192.168.7.321\ndump\nanswer ok\ndump\n";
    actions += "type 1031 192.168.7.21\nok\n" + ChooseLogFolder("C:\\Users") + kResultsAndFinish;
    const WizardRun run = Run(actions);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 2 * std::size(refused) + 3);
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i]);
        const Window* box = run.dumps[2 * i].Named("警告");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->Shows("IP输入错误，请重新输入！"));
        // The dialog stays, with what was typed.
        const Window* dialog = run.dumps[2 * i + 1].Named("设置网络打印机");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(run.dumps[2 * i + 1].Named("警告"), nullptr);
        EXPECT_EQ(Text(*dialog, 1031), refused[i]);
    }
    const Dump& warned = run.dumps[2 * std::size(refused)];
    const Window& box = warned.windows.back();  // over the dialog, with its caption
    EXPECT_EQ(box.caption, "设置网络打印机");
    EXPECT_EQ(box.Find(1031), nullptr);
    EXPECT_TRUE(box.Shows("321 不是有效项。请指定一个介于 0 和 255 之间的值。"));
    const Dump& answered = run.dumps[2 * std::size(refused) + 1];
    ASSERT_EQ(answered.windows.back().caption, "设置网络打印机");
    EXPECT_EQ(Text(answered.windows.back(), 1031), "192.168.7.255");
    const Window& results = run.dumps.back().Sheet();
    EXPECT_EQ(Text(results, 1015), "网络打印驱动安装成功!");
    const auto printers = tz::spooler::Printers();
    const auto* printer = FindPrinter(printers, u"TZ9050LB_NET");
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->portName, u"192.168.7.21");
}

// ---- Cancel in a dialog of page 4 ends the program -------------------------

struct CancelRow {
    const char* name;
    bool printer;
    const char* actions;
};

void PrintTo(const CancelRow& row, std::ostream* out) { *out << row.name; }

class WizardCancelTest : public WizardPagesTest, public ::testing::WithParamInterface<CancelRow> {};

const CancelRow kCancels[] = {
    {"AddressDialog", false, "click 1026\nnext\nawait 1031\ncancel\n"},
    // The port this run added is deleted first.
    {"NetworkFolderDialog", false, "click 1026\nnext\nawait 1031\ntype 1031 192.168.7.21\nok\nawait 1039\ncancel\n"},
    {"UsbFolderDialog", true, "click 1025\nnext\nawait 1039\ncancel\n"},
};

TEST_P(WizardCancelTest, EndsTheProgramWithExitCodeZeroBeforeTheStepThatAsked) {
    const CancelRow& row = GetParam();
    if (row.printer) PlugInPrinter();
    // The first dump shows the wizard started; the dump after Cancel would
    // show it again, were it still running.
    const WizardRun run = RunEndingProgram(std::string("dump\n") + kToDriverPage + row.actions + "dump\n");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    EXPECT_EQ(PageOf(run.dumps[0].windows.front()), 1);
    EXPECT_FALSE(HasPort(u"192.168.7.21"));
    EXPECT_TRUE(tz::spooler::Printers().empty());
    EXPECT_FALSE(DriverInstalled(u"TZ9050LB"));
    EXPECT_FALSE(DriverInstalled(u"TZ9050LB_NET"));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, WizardCancelTest, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The print-log folder dialog ---------------------------------------------

// The OS code each copy of the dialog works out at a browse; codes 7 to 13
// refuse a folder in the system folder. The vendor library's copy knows
// neither 6.2 nor 10.0, and splits 5.2 by the processor.
TEST(BrowseOsCodes, EachCopyHasItsOwnTable) {
    constexpr WORD x86 = setup::kArchitectureX86;
    constexpr WORD x64 = setup::kArchitectureX64;
    constexpr WORD ia64 = setup::kArchitectureItanium;
    const struct {
        DWORD major;
        DWORD minor;
        WORD architecture;
        int wizard;
        int vendor;
    } rows[] = {
        {4, 0, x86, 1, 1},   {4, 10, x86, 2, 2},  {4, 90, x86, 3, 3},   {4, 1, x86, 0, 0},
        {5, 0, x86, 4, 4},   {5, 1, x86, 6, 6},   {5, 3, x86, 0, 0},
        {5, 2, x86, 5, 5},   {5, 2, x64, 5, 13},  {5, 2, ia64, 5, 0},
        {6, 0, x86, 7, 7},   {6, 0, x64, 8, 8},   {6, 0, ia64, 9, 9},
        {6, 1, x86, 10, 10}, {6, 1, x64, 11, 11}, {6, 1, ia64, 12, 12},
        {6, 2, x86, 10, 0},  {6, 2, x64, 11, 0},  {6, 2, ia64, 12, 0},
        {10, 0, x86, 10, 0}, {10, 0, x64, 11, 0}, {10, 0, ia64, 12, 0},
        {6, 3, x64, 0, 0},   {6, 4, x64, 0, 0},   {10, 1, x64, 0, 0},   {7, 0, x64, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor) + " architecture " +
                     std::to_string(row.architecture));
        EXPECT_EQ(int{setup::kWizardGetPath.osCodeOf(row.major, row.minor, row.architecture)}, row.wizard);
        EXPECT_EQ(int{setup::kVendorGetPath.osCodeOf(row.major, row.minor, row.architecture)}, row.vendor);
    }
}

constexpr char kSystemFolderRefused[] =
    "由于操作系统对系统文件夹(即system32文件夹)作了保护,外部程序无法读写其下的文件,"
    "所以请您更换保存目录,尽量避免审计目录与系统在相同盘符下";

struct FolderRow {
    const char* name;
    const char* windows;
    const char* architecture;
    bool versionQueryFails;
    BYTE network;
    const char* browse;  // the actions in the system's folder dialog
    bool refused;        // the system-folder box
    const char* shown;   // text 1039 afterwards
};

void PrintTo(const FolderRow& row, std::ostream* out) { *out << row.name; }

class FolderDialogTest : public WizardPagesTest, public ::testing::WithParamInterface<FolderRow> {};

const FolderRow kFolders[] = {
    // Windows 10 and Vista (codes 11 and 8): no folder in the system folder,
    // by a plain substring test of the lower-cased paths.
    {"SystemFolderOnWindows10", "10.0.19045", "x64", false, 0, "type 14148 C:\\Windows\\System32\\Logs\nok\n", true,
     ""},
    {"SystemFolderOnVista", "6.0.6002", "x64", false, 1, "type 14148 C:\\Windows\\System32\\Logs\nok\n", true, ""},
    {"NameThatHoldsTheSystemFolder", "10.0.19045", "x64", false, 0,
     "type 14148 C:\\Windows\\System32Backup\nok\n", true, ""},
    {"OtherFolderOnWindows10", "10.0.19045", "x64", false, 1, "type 14148 C:\\Users\\Public\nok\n", false,
     "c:\\users\\public"},
    // 資 is D9 59: a trail byte in the range of the upper-case letters.
    {"ChineseFolderOnWindows10", "10.0.19045", "x64", false, 0, "type 14148 D:\\資料\nok\n", false, "d:\\資料"},
    // Windows XP (code 6), and a version query that fails (code 5): no test,
    // and the path kept as the shell spelt it.
    {"SystemFolderOnXp", "5.1.2600", "x86", false, 0, "type 14148 C:\\Windows\\System32\\Logs\nok\n", false,
     "C:\\Windows\\system32\\Logs"},
    {"SystemFolderWithoutTheVersion", "10.0.19045", "x64", true, 0, "type 14148 C:\\Windows\\System32\\Logs\nok\n",
     false, "C:\\Windows\\system32\\Logs"},
    // Nothing chosen: the browse cancelled, or the computer, which has no path.
    {"BrowseCancelled", "10.0.19045", "x64", false, 0, "cancel\n", false, ""},
    {"ComputerChosen", "10.0.19045", "x64", false, 0, "ok\n", false, ""},
};

TEST_P(FolderDialogTest, ABrowseKeepsOnlyAFolderTheSystemAdmitsAndOkEndsWithIt) {
    const FolderRow& row = GetParam();
    UseWindows(row.windows, row.architecture);
    // The folders as the 32-bit wizard sees them (on a 64-bit Windows its
    // system folder is the 32-bit one).
    for (const char* folder : {"C:\\Windows\\System32\\Logs", "C:\\Windows\\System32Backup", "C:\\Users\\Public"})
        ASSERT_TRUE(CreateDirectoryA(folder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << folder;
    std::filesystem::create_directories(tz::machine::HostPath(u"D:\\資料"));
    if (row.versionQueryFails) tz::fault::Arm("GetVersionEx", ERROR_ACCESS_DENIED);
    const bool accepted = row.shown[0] != '\0';
    std::string actions = std::string("dump\nclick 1038\n") + row.browse + "dump\n";
    if (row.refused) actions += "answer ok\ndump\n";
    actions += accepted ? "ok\n" : "cancel\n";

    HINSTANCE module = GetModuleHandleW(nullptr);
    tz::user::RegisterDialogTemplate(module, setup::GetPathTemplate(setup::kWizardGetPath));
    tz::user::actions::UseActions(actions, DumpPath());
    setup::CGetPath dialog(module, setup::kWizardGetPath);
    dialog.isNetwork = row.network;
    const INT_PTR result = dialog.DoModal();
    const char* title = row.network ? "设置网络打印日志保存路径" : "设置本地打印日志保存路径";
    const std::vector<Dump> dumps = ReadDumps(title);
    ASSERT_EQ(dumps.size(), row.refused ? 3u : 2u);

    const Window& opened = dumps[0].windows.back();
    EXPECT_EQ(opened.caption, title);
    EXPECT_FALSE(Enabled(opened, IDOK));
    if (row.refused) {
        const Window* box = dumps[1].Named("不能设置当前目录为打印日志目录");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->Shows(kSystemFolderRefused));
    } else {
        EXPECT_EQ(dumps[1].windows.size(), 1u);
    }
    const Window& browsed = dumps.back().windows.back();
    EXPECT_EQ(Text(browsed, 1039), row.shown);
    EXPECT_EQ(Enabled(browsed, IDOK), accepted);
    EXPECT_TRUE(Enabled(browsed, 1038));
    EXPECT_TRUE(Enabled(browsed, IDCANCEL));
    EXPECT_EQ(dialog.folderValid, accepted ? 1 : 0);
    EXPECT_EQ(result, accepted ? IDOK : IDCANCEL);
    if (accepted) {
        EXPECT_EQ(tz::text::Utf16ToUtf8(tz::text::Cp936ToUtf16(dialog.folderPath)), row.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderDialogTest, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The USB printer on every system the wizard admits -----------------------

struct SystemRow {
    const char* name;
    const char* version;
    const char* architecture;
};

void PrintTo(const SystemRow& row, std::ostream* out) { *out << row.name; }

class WizardSystemTest : public WizardPagesTest, public ::testing::WithParamInterface<SystemRow> {};

const SystemRow kSystems[] = {
    {"Windows2000", "5.0.2195", "x86"},   {"WindowsXp", "5.1.2600", "x86"},
    {"WindowsXpX64", "5.2.3790", "x64"},  {"Windows7", "6.1.7601", "x86"},
    {"Windows10", "10.0.19045", "x64"},
};

TEST_P(WizardSystemTest, PlugAndPlayGivesThePrinterAndItsCompanionTheirDriversAndAPrinterPluggedInLaterBoth) {
    const SystemRow& row = GetParam();
    UseWindows(row.version, row.architecture);
    PlugInPrinter();
    const std::string actions =
        std::string(kToDriverPage) + "click 1025\nnext\n" + ChooseLogFolder("C:\\Users") + kResultsAndFinish;
    const WizardRun run = Run(actions);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dumps.size(), 1u);
    EXPECT_EQ(Text(run.dumps[0].Sheet(), 1029), "本地打印驱动安装成功!");
    const auto printers = tz::spooler::Printers();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].name, u"TZ9050LB");
    EXPECT_EQ(printers[0].driverName, u"TZ9050LB");
    EXPECT_EQ(printers[0].portName, u"USB001");
    // The printer's queue came from its INF through Plug and Play (not the
    // plain queue the wizard adds when that fails), and the companion
    // function has the driver of its own INF: the USB installation's
    // clean-up of the driver store left the INF that the companion's
    // installation had stored just before.
    EXPECT_EQ(StoredInfsWith("OEM_PRINT", "TZ9050LB").size(), 1u);
    const std::vector<std::string> companionInfs = StoredCompanionInfs();
    ASSERT_EQ(companionInfs.size(), 1u);
    const std::vector<PresentDevice> first = PresentCompanions();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].problem, 0u);
    EXPECT_TRUE(tz::text::SameAsciiNoCase(first[0].infPath, companionInfs[0])) << first[0].infPath;

    // A second printer: Plug and Play (a native process) installs both its
    // functions from the store, and its vendor setup asks for the folder.
    tz::printer::SimulatorOptions options;
    options.name = "SECOND";
    tz::printer::Simulator second(options);
    std::string error;
    ASSERT_TRUE(second.Start(error)) << error;
    if (std::string(row.architecture) == "x64") tz::process::test::PlayImage(64);
    tz::user::actions::UseActions("await 3000\nclick 3000\ntype 14148 C:\\Users\nok\nok\n", "");
    std::vector<tz::devices::PlugAndPlayInstall> installed;
    EXPECT_EQ(tz::devices::RunPlugAndPlayPass(installed), 0u);
    const std::vector<PresentDevice> both = PresentCompanions();
    ASSERT_EQ(both.size(), 2u);
    for (const PresentDevice& companion : both) {
        EXPECT_EQ(companion.problem, 0u) << "a companion function without its driver";
        EXPECT_TRUE(tz::text::SameAsciiNoCase(companion.infPath, companionInfs[0])) << companion.infPath;
    }
    const auto queues = tz::spooler::Printers();
    ASSERT_EQ(queues.size(), 2u);
    EXPECT_EQ(queues[1].portName, u"USB002");
    second.Stop();
}

INSTANTIATE_TEST_SUITE_P(Systems, WizardSystemTest, ::testing::ValuesIn(kSystems),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A removal that could not finish ------------------------------------------

// What keeps a removal from finishing.
enum class Hindrance { PrintersHeldOpen, MonitorNotEnded };

struct UnfinishedRow {
    const char* name;
    bool network;  // both builds, else the USB build alone
    Hindrance hindrance;
    const char* failed1029;  // page 4's lines after the removal that could not finish
    const char* failed1015;
    const char* failed1016;
    bool driverStays;      // the USB build's driver stays (else only its INF in the driver store)
    int pageAfterWelcome;  // with the builds installed: 3, the removal, or 2, the choice
};

void PrintTo(const UnfinishedRow& row, std::ostream* out) { *out << row.name; }

class WizardUnfinishedTest : public WizardPagesTest, public ::testing::WithParamInterface<UnfinishedRow> {};

const UnfinishedRow kUnfinished[] = {
    // Printing Preferences of both printers open: the printers go, their
    // drivers are in use and stay (3001), and with them everything the
    // removal had still to delete.
    {"PrintersHeldOpen", true, Hindrance::PrintersHeldOpen, "本地打印驱动卸载失败!", "网络打印驱动卸载失败!",
     "打印机驱动正在使用中，无法彻底删除！", true, 3},
    // A status monitor that cannot be ended: the driver went, its files and
    // its INF in the driver store stay.
    {"MonitorNotEnded", false, Hindrance::MonitorNotEnded, "本地打印驱动卸载失败!", "错误代码：", "5", false, 2},
};

TEST_P(WizardUnfinishedTest, TheNextRunOffersTheRemovalAndFinishesItAsACleanRemovalDoes) {
    const UnfinishedRow& row = GetParam();
    PlugInPrinter();
    const std::string boxes = row.network ? "click 1025\nclick 1026\nnext\n" : "click 1025\nnext\n";
    std::string install = std::string(kToDriverPage) + boxes + ChooseLogFolder("C:\\Users");
    if (row.network) install += "await 1031\ntype 1031 127.0.0.1\nok\n" + ChooseLogFolder("C:\\Users");
    install += kResultsAndFinish;
    const std::string toRemoval = row.pageAfterWelcome == 2 ? "click 1024\nnext\n" : "";
    const std::string remove = std::string(kToDriverPage) + toRemoval + "dump\n" + boxes + kResultsAndFinish;
    // The machine a removal left. WIN.INI's StmInUse is the USB status
    // monitor's mark that it runs, which it writes at its start, before or
    // after the installation that started it writes its own: no removal
    // writes it.
    const auto leftBehind = [&] {
        WriteProfileStringA("DRVSTM", "StmInUse", "0");
        return MachineFiles();
    };
    // What a clean removal leaves on this machine.
    ASSERT_EQ(Text(RunSheet(install).at(0).Sheet(), 1029), "本地打印驱动安装成功!");
    ASSERT_EQ(Text(RunSheet(remove).at(1).Sheet(), 1029), "本地打印驱动卸载成功!");
    const std::map<std::string, std::string> clean = leftBehind();

    // Installed again, and removed while something keeps the removal from
    // finishing.
    ASSERT_EQ(Text(RunSheet(install).at(0).Sheet(), 1029), "本地打印驱动安装成功!");
    std::vector<HANDLE> held;
    if (row.hindrance == Hindrance::PrintersHeldOpen) {
        for (const char* name : {"TZ9050LB", "TZ9050LB_NET"}) {
            std::string printer = name;
            HANDLE handle = nullptr;
            ASSERT_TRUE(OpenPrinterA(printer.data(), &handle, nullptr)) << name;
            held.push_back(handle);
        }
    } else {
        tz::fault::Arm("TerminateProcess", ERROR_ACCESS_DENIED);
    }
    std::vector<Dump> dumps = RunSheet(remove);
    ASSERT_EQ(dumps.size(), 2u);
    const Window& failed = dumps[1].Sheet();
    EXPECT_EQ(Text(failed, 1029), row.failed1029);
    EXPECT_EQ(Text(failed, 1015), row.failed1015);
    EXPECT_EQ(Text(failed, 1016), row.failed1016);
    for (HANDLE handle : held) ClosePrinter(handle);
    EXPECT_TRUE(tz::spooler::Printers().empty());
    EXPECT_EQ(DriverInstalled(u"TZ9050LB"), row.driverStays);

    // The next run takes the build for installed: page 1 leads where it
    // leads with the build installed (to the removal, or to the choice when
    // the other build is not installed) ...
    dumps = RunSheet(std::string(kToDriverPage) + "dump\ncancel\n");
    ASSERT_EQ(dumps.size(), 1u);
    const Window& led = dumps[0].Sheet();
    ASSERT_EQ(PageOf(led), row.pageAfterWelcome);
    if (row.pageAfterWelcome == 3) {
        ASSERT_EQ(Text(led, 1025), "卸载本地打印驱动");
    }
    // ... and its removal leaves the machine as the clean one did.
    dumps = RunSheet(remove);
    ASSERT_EQ(dumps.size(), 2u);
    const Window& choice = dumps[0].Sheet();
    EXPECT_EQ(Text(choice, 1025), "卸载本地打印驱动");
    EXPECT_EQ(Text(choice, 1026), "卸载网络打印驱动");
    EXPECT_TRUE(Enabled(choice, 1025));
    EXPECT_EQ(Enabled(choice, 1026), row.network);
    const Window& finished = dumps[1].Sheet();
    EXPECT_EQ(Text(finished, 1029), "本地打印驱动卸载成功!");
    if (row.network) {
        EXPECT_EQ(Text(finished, 1015), "网络打印驱动卸载成功!");
    }
    const std::map<std::string, std::string> after = leftBehind();
    std::vector<std::string> differing;
    for (const auto& [path, content] : after)
        if (!clean.count(path) || clean.at(path) != content) differing.push_back("+ " + path);
    for (const auto& [path, content] : clean)
        if (!after.count(path)) differing.push_back("- " + path);
    EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
}

INSTANTIATE_TEST_SUITE_P(Removals, WizardUnfinishedTest, ::testing::ValuesIn(kUnfinished),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tz::test
