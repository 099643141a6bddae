// The USB build's installation by the engine, as page 4 runs it: the tries
// of the language monitor, the driver and the queue with their boxes; the
// Plug-and-Play path in the wizard's own process on 32-bit Windows and
// through Quendra on 64-bit Windows, with a plain queue when that path ends
// without one; a settings step that cannot be done and a disk that fills up
// during the copies, each answered with its error; and the roll-back of a
// failed installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/cfgmgr.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "setup/engine/driver.h"
#include "setup/engine/scan_driver.h"
#include "tests/setup/install_fixture.h"
#include "tests/support/access_rows.h"
#include "tools/printer/simulator.h"

namespace tz::test {
namespace {


// The user who reads every message box and closes it; `onBox` runs while a
// box is open, before it is closed.
class BoxCloser : public tz::user::Backend {
public:
    BoxCloser(std::vector<std::string>& seen, std::function<void()>& onBox) : seen_(seen), onBox_(onBox) {}
    bool Idle(DWORD) override {
        const std::vector<HWND> modal = tz::user::ModalWindows();
        if (modal.empty()) return false;
        seen_.push_back(tz::user::actions::DumpWindows());
        if (onBox_) onBox_();
        tz::user::Close(modal.back());
        return true;
    }

private:
    std::vector<std::string>& seen_;
    std::function<void()>& onBox_;
};

// The folder that page 4 kept from its print-log folder dialog.
class KeptFolder : public setup::LogFolderChooser {
public:
    int AskLogFolder(int) override { return 0; }
    std::string PrintLogFolder() const override { return folder; }

    std::string folder = "C:\\Users";
};

class LocalInstallTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        tz::user::SetBackend(std::make_unique<BoxCloser>(boxes, onBox));
        installer.AttachLogFolder(&folder);
    }
    void PlugIn() {
        PlugInPrinter();
        // Page 3 looks for the printer before page 4 runs.
        ASSERT_TRUE(installer.IsPrinterDevicePresent());
    }
    // The call fails with each of `errors` in turn, one a try: the next one
    // is armed while the box of the failed try is open.
    void FailInTurn(const char* fault, std::vector<DWORD> errors) {
        tz::fault::Arm(fault, errors.front());
        onBox = [fault, errors, next = size_t{1}]() mutable {
            if (next < errors.size()) tz::fault::Arm(fault, errors[next++]);
        };
    }
    // How many boxes showed `text` (UTF-8).
    int BoxesShowing(const std::string& text) const {
        int n = 0;
        for (const std::string& box : boxes) n += box.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    static std::string WinIni(const char* section, const char* key) {
        char value[64] = {};
        GetProfileStringA(section, key, "<none>", value, sizeof value);
        return value;
    }
    // The program folder of this machine's Windows.
    static std::string ProgramFolder() { return tz::text::Utf16ToCp936(tz::machine::ProgramFolder()); }
    static std::string PrintLog() {
        char value[MAX_PATH] = {};
        const std::string settings = ProgramFolder() + "\\TZ9050LB_SMD.DAT";
        GetPrivateProfileStringA("FAX", "PrintLog", "<none>", value, sizeof value, settings.c_str());
        return value;
    }
    static std::string RunValue() {
        HKEY run = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_QUERY_VALUE,
                          &run) != ERROR_SUCCESS)
            return "<none>";
        char value[MAX_PATH] = {};
        DWORD size = sizeof value;
        const LSTATUS read = RegQueryValueExA(run, "TZ9050LBPrinterState", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(run);
        return read == ERROR_SUCCESS ? value : "<none>";
    }
    static std::u16string DefaultPrinter() {
        WCHAR name[256] = {};
        DWORD size = 256;
        return GetDefaultPrinterW(name, &size) ? name : u"<none>";
    }
    // The INFs that driver updates stored (oem<n>.inf of the driver store).
    int StoredInfs() const {
        int n = 0;
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(tz::machine::HostPath(u"C:\\Windows\\inf"), ec)) {
            std::string name = entry.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            n += name.rfind("oem", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".inf" ? 1 : 0;
        }
        return n;
    }
    static std::vector<tz::spooler::PrinterRecord> Queues() { return tz::spooler::Printers(); }
    static bool HasDriver() {
        tz::spooler::DriverRecord driver;
        return tz::spooler::FindDriver(u"TZ9050LB", u"Windows x64", driver) ||
               tz::spooler::FindDriver(u"TZ9050LB", u"Windows NT x86", driver);
    }
    static bool HasMonitor() {
        tz::spooler::MonitorRecord monitor;
        return tz::spooler::FindMonitor(u"TZ9050LB Language Monitor", monitor);
    }
    // What a successful installation leaves for the other programs (the
    // status monitor it starts keeps its own [DRVSTM] flags from then on).
    void ExpectSettings() {
        EXPECT_EQ(WinIni("R7Setup", "AUTOSELECT"), "0");
        EXPECT_EQ(PrintLog(), "C:\\Users\\TZ9050LB_PLg.MDB");
        EXPECT_TRUE(Exists(std::string("C:\\Users\\TZ9050LB_PLg.MDB")));
        EXPECT_EQ(RunValue(), "\"" + ProgramFolder() + "\\TZ9050LB_PSM.EXE\"");
        EXPECT_EQ(DefaultPrinter(), u"TZ9050LB");
    }

    setup::CPrintDriver installer;
    KeptFolder folder;
    std::vector<std::string> boxes;
    std::function<void()> onBox;
};

// One call of the installation and how its tries went.
struct Tries {
    const char* what;
    bool queueStep;              // AddLocalPrinter's queue, else InstallLocal's monitor and driver
    bool again;                  // the step made it already once: the spooler has what it adds
    const char* fault;           // the spooler call that fails, nullptr: none
    std::vector<DWORD> errors;   // its errors, one a try
    int result;                  // what the step answers
    const char* box;             // the box each ordinary failure shows
    int boxes;
};
void PrintTo(const Tries& t, std::ostream* os) { *os << t.what; }

class InstallTriesTest : public LocalInstallTest, public ::testing::WithParamInterface<Tries> {};

TEST_P(InstallTriesTest, ThreeTriesWithABoxForEachOrdinaryFailure) {
    const Tries& t = GetParam();
    const bool queueStep = t.queueStep;
    const auto step = [&] { return queueStep ? installer.AddLocalPrinter() : installer.InstallLocal(); };
    if (queueStep) {
        PlugIn();
        ASSERT_EQ(installer.InstallLocal(), 0);
        ASSERT_EQ(installer.FindUsbPort(), 0);
    }
    if (t.again) {
        ASSERT_EQ(step(), 0);
    }
    if (t.fault != nullptr) FailInTurn(t.fault, t.errors);
    const int result = step();
    EXPECT_EQ(result, t.result);
    EXPECT_EQ(static_cast<int>(boxes.size()), t.boxes);
    EXPECT_EQ(BoxesShowing(t.box), t.boxes);
    if (queueStep) {
        // A failed queue leaves the wizard's mark for the vendor setup.
        EXPECT_EQ(WinIni("R7Setup", "AUTOSELECT"), t.result == 0 ? "0" : "1");
        EXPECT_EQ(Queues().size(), t.result == 0 ? 1u : 0u);
    } else {
        EXPECT_EQ(HasDriver(), t.result == 0) << "the driver is added once the monitor is there";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InstallTriesTest,
    ::testing::Values(
        Tries{"monitor already installed", false, true, nullptr, {}, 0, "正在添加monitor!", 0},
        Tries{"monitor refused once", false, false, "AddMonitor", {ERROR_ACCESS_DENIED}, 0, "正在添加monitor!", 1},
        Tries{"monitor refused three times", false, false, "AddMonitor",
              {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_DISK_FULL}, static_cast<int>(ERROR_DISK_FULL),
              "正在添加monitor!", 3},
        Tries{"driver refused twice", false, false, "AddPrinterDriver", {ERROR_ACCESS_DENIED, ERROR_DISK_FULL}, 0,
              "正在添加打印驱动!", 2},
        Tries{"driver refused three times", false, false, "AddPrinterDriver",
              {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY},
              static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), "正在添加打印驱动!", 3},
        Tries{"queue already there", true, true, nullptr, {}, 0, "正在添加打印机设备!", 0},
        Tries{"queue refused three times", true, false, "AddPrinter",
              {ERROR_NOT_ENOUGH_MEMORY, ERROR_DISK_FULL, ERROR_ACCESS_DENIED}, static_cast<int>(ERROR_ACCESS_DENIED),
              "正在添加打印机设备!", 3}));

TEST_F(LocalInstallTest, On32BitWindowsTheWizardUpdatesTheDriverInItsOwnProcess) {
    UseWindows("6.1.7601", "x86");
    PlugIn();
    EXPECT_EQ(installer.RunInstall(setup::kUsbBuild), 0);
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].name, u"TZ9050LB");
    EXPECT_EQ(queues[0].driverName, u"TZ9050LB");
    EXPECT_EQ(queues[0].portName, u"USB001");
    EXPECT_EQ(StoredInfs(), 1) << "Plug and Play gave the printer its driver";
    EXPECT_FALSE(Started("Quendra.exe"));
    EXPECT_TRUE(boxes.empty());
    ExpectSettings();
}

TEST_F(LocalInstallTest, On64BitWindowsQuendraUpdatesTheDriverAndTheWizardFindsItsQueue) {
    PlugIn();
    EXPECT_EQ(installer.RunInstall(setup::kUsbBuild), 0);
    EXPECT_TRUE(Started("E:\\pc\\amd64\\Quendra.exe"));
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].driverName, u"TZ9050LB");
    EXPECT_EQ(queues[0].portName, u"USB001");
    EXPECT_EQ(StoredInfs(), 1);
    ExpectSettings();
}

TEST_F(LocalInstallTest, WhenQuendraCannotStartTheWizardAddsThePrinterItself) {
    PlugIn();
    ASSERT_EQ(installer.InstallLocal(), 0);
    ASSERT_EQ(installer.FindUsbPort(), 0);
    tz::fault::Arm("CreateProcess", ERROR_ACCESS_DENIED);
    EXPECT_EQ(installer.InstallByPnp(), static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(Queues().empty());
    EXPECT_EQ(WinIni("R7Setup", "AUTOSELECT"), "1");

    // RunInstall's way on: the plain queue on the port found.
    EXPECT_EQ(installer.AddLocalPrinter(), 0);
    const auto queues = Queues();
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].name, u"TZ9050LB");
    EXPECT_EQ(queues[0].portName, u"USB001");
    EXPECT_EQ(queues[0].comment, u"TZ9050LB");
    EXPECT_EQ(StoredInfs(), 0) << "no driver update was made";
    ExpectSettings();
}

TEST_F(LocalInstallTest, AnInfWhoseDriverNodeCannotBeReadEndsThePlugAndPlayPathWithoutAPrinter) {
    UseWindows("6.1.7601", "x86");
    PlugIn();
    ASSERT_EQ(installer.InstallLocal(), 0);
    ASSERT_EQ(installer.FindUsbPort(), 0);
    tz::fault::Arm("SetupDiGetDriverInfoDetail", ERROR_INVALID_USER_BUFFER);
    EXPECT_EQ(installer.InstallByPnp(), setup::kPnpWithoutPrinter);
    EXPECT_TRUE(Queues().empty());
    EXPECT_EQ(StoredInfs(), 0) << "no driver update was made";
}

TEST_F(LocalInstallTest, AFailedInstallationRolledBackLeavesNothingOfTheBuild) {
    UseWindows("6.1.7601", "x86");
    PlugIn();
    // The Plug-and-Play update and then every try of the plain queue fail.
    tz::fault::Arm("UpdateDriverForPlugAndPlayDevices", ERROR_ACCESS_DENIED);
    tz::fault::Arm("AddPrinter", ERROR_DISK_FULL, 3);
    EXPECT_EQ(installer.RunInstall(setup::kUsbBuild), static_cast<int>(ERROR_DISK_FULL));
    ASSERT_TRUE(HasDriver());
    ASSERT_TRUE(HasMonitor());
    EXPECT_EQ(WinIni("R7Setup", "AUTOSELECT"), "1");

    // Page 4's roll-back of a failed USB installation.
    setup::CPrintDriver uninstaller;
    EXPECT_EQ(uninstaller.RunUninstall(setup::kUsbBuild), 0);
    setup::CScanDriver companion;
    EXPECT_EQ(companion.RunCompanionUninstall(0), 0);
    EXPECT_TRUE(Queues().empty());
    EXPECT_FALSE(HasDriver());
    EXPECT_FALSE(HasMonitor());
    EXPECT_FALSE(Exists(std::string("C:\\Windows\\system32\\TZ9050LB_PLM.DLL")));
    EXPECT_FALSE(Exists(std::string("C:\\Windows\\system32\\spool\\drivers\\w32x86\\TZ9050LB_DRV.DLL")));
    EXPECT_EQ(RunValue(), "<none>");
}

// A settings step of the installation that cannot be done, after the
// printer is there: the print log database that cannot be put into the
// folder kept (one the user may not write), or the current directory that
// the database's source is found by cannot be read. The step answers the
// error, so that page 4 reports it and rolls back; none of the settings
// after the database is written and no status monitor is started.
struct SettingsFailure {
    const char* what;
    bool pnp;                    // InstallByPnp, else AddLocalPrinter
    bool readOnlyFolder;         // the folder kept may not be written
    DWORD currentDirectoryError; // GetCurrentDirectory's error in the database step, 0 none
    int result;
};
void PrintTo(const SettingsFailure& f, std::ostream* os) { *os << f.what; }

class SettingsFailureTest : public LocalInstallTest, public ::testing::WithParamInterface<SettingsFailure> {};

TEST_P(SettingsFailureTest, TheStepAnswersTheErrorAndWritesNothingAfterTheDatabase) {
    const SettingsFailure& f = GetParam();
    UseWindows("6.1.7601", "x86");
    PlugIn();
    ASSERT_EQ(installer.InstallLocal(), 0);
    ASSERT_EQ(installer.FindUsbPort(), 0);
    if (f.readOnlyFolder) {
        folder.folder = "C:\\Audit";
        MakeReadOnlyFolder(folder.folder);
    }
    // The step's first look at the current directory finds the package;
    // the database step's look fails.
    if (f.currentDirectoryError != 0) tz::fault::Arm("GetCurrentDirectory", f.currentDirectoryError, 1, 1);
    EXPECT_EQ(f.pnp ? installer.InstallByPnp() : installer.AddLocalPrinter(), f.result);
    EXPECT_EQ(Queues().size(), 1u) << "the printer was added before the settings";
    EXPECT_FALSE(Exists(folder.folder + "\\TZ9050LB_PLg.MDB"));
    EXPECT_EQ(PrintLog(), "<none>");
    EXPECT_EQ(RunValue(), "<none>");
    EXPECT_FALSE(Started("TZ9050LB_PSM.EXE"));
    EXPECT_EQ(WinIni("R7Setup", "STM"), "<none>");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SettingsFailureTest,
    ::testing::Values(
        SettingsFailure{"plain queue, folder may not be written", false, true, 0,
                        static_cast<int>(ERROR_ACCESS_DENIED)},
        SettingsFailure{"Plug and Play, folder may not be written", true, true, 0,
                        static_cast<int>(ERROR_ACCESS_DENIED)},
        SettingsFailure{"plain queue, current directory unreadable", false, false, ERROR_NOT_ENOUGH_MEMORY,
                        static_cast<int>(ERROR_NOT_ENOUGH_MEMORY)},
        SettingsFailure{"Plug and Play, current directory unreadable", true, false, ERROR_NOT_ENOUGH_MEMORY,
                        static_cast<int>(ERROR_NOT_ENOUGH_MEMORY)}));

// The disk fills up while the installation copies its files: it ends at
// once with ERROR_DISK_FULL (no box asks for a language monitor that could
// not be copied), page 4's roll-back leaves nothing of the build, and once
// there is room again the installation goes through.
struct DiskFull {
    const char* what;
    int copiesBefore;        // the copies made before the disk is full
    std::string lastCopied;  // the last file in place then, "": none
    std::string notCopied;   // the file whose copy found the disk full
};
void PrintTo(const DiskFull& d, std::ostream* os) { *os << d.what; }

class DiskFullTest : public LocalInstallTest, public ::testing::WithParamInterface<DiskFull> {};

TEST_P(DiskFullTest, TheInstallationEndsWithTheCopysErrorAndWorksOnceThereIsRoom) {
    UseWindows("6.1.7601", "x86");
    PlugIn();
    const DiskFull& d = GetParam();
    tz::fault::Arm("CopyFile", ERROR_DISK_FULL, 1000, d.copiesBefore);
    EXPECT_EQ(installer.RunInstall(setup::kUsbBuild), static_cast<int>(ERROR_DISK_FULL));
    if (!d.lastCopied.empty()) {
        EXPECT_TRUE(Exists(d.lastCopied));
    }
    EXPECT_FALSE(Exists(d.notCopied));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(HasMonitor());
    EXPECT_FALSE(HasDriver());

    // Page 4's roll-back, on the disk that is still full.
    setup::CPrintDriver uninstaller;
    EXPECT_EQ(uninstaller.RunUninstall(setup::kUsbBuild), 0);
    EXPECT_TRUE(Queues().empty());
    for (const char* file : {"C:\\Program Files\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT",
                             "C:\\Windows\\system32\\spool\\drivers\\w32x86\\TZ9050LB_UNIDRV.DLL",
                             "C:\\Windows\\system32\\TZ9050LB_PLM.DLL"})
        EXPECT_FALSE(Exists(std::string(file))) << file;

    // Page 3 of the next run finds the device again.
    tz::fault::ClearAll();
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
    EXPECT_EQ(installer.RunInstall(setup::kUsbBuild), 0);
    ExpectSettings();
}

std::vector<DiskFull> DiskFullRows() {
    const std::string drivers = "C:\\Windows\\system32\\spool\\drivers\\w32x86\\";
    return {
        {"before the first file", 0, "", "C:\\Program Files\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT"},
        // 14 files of the program folder, then two driver files.
        {"among the driver files", 16, drivers + "TZ9050LB_UNIDRVUI.DLL", drivers + "TZ9050LB_UNIDRV.HLP"},
        {"at the system folder", 24, drivers + "TZ9050LB_DRV.GPD", "C:\\Windows\\system32\\TZ9050LB_PLM.DLL"},
    };
}

INSTANTIATE_TEST_SUITE_P(Copies, DiskFullTest, ::testing::ValuesIn(DiskFullRows()));

}  // namespace
}  // namespace tz::test
