// The printer class installer after a driver update: the driver's files,
// the language monitor, the printer driver and the queues on the devices'
// ports with the INF's model name; a failing step leaves the device with a
// failed installation. With the package's own INF, the vendor setup library
// runs in the installing process.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/cfgmgr.h"
#include "platform/devices/newdev.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"
#include "platform/registry/registry.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "tests/platform/devices_fixture.h"
#include "tests/support/access_rows.h"

namespace tz::test {
namespace {

// The hardware ID handed to the update, written exactly as the model line of the INF's amd64
// section lists it, revision included, so the update matches that model.
const char16_t kWholeId[] = u"USB\\VID_5B7E&PID_1201&REV_0001";
// The same text as the INF's MODEL string. It is expected as the first queue's name and as the
// installed driver's name.
const std::u16string kModel = u"KESTRO\u7EA2\u9ED1\u6FC0\u5149\u6253\u5370\u673A";
const std::u16string kSource = u"D:\\Package";
// The INF sits in kSource, and its source disk entries resolve against that folder. Disk 1 is
// pc\amd64, disk 2 is pc, and RES.DAT's "2,data" is pc\data, which are the folders SetUp fills.
const std::u16string kInf = kSource + u"\\TZ9050LB_PrinterINF.INF";
// Ends in a backslash, so the expected driver paths are this string followed directly by a file
// name.
const std::u16string kVersion3 = u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";

// A printer INF laid out as the installation package lays it out: the
// driver's modules in the OS folder, its data in the build folder (one file
// in a folder of its own there).
const char16_t kPrinterInf[] =
    u"[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
    u"ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\nProvider=%KESTRO%\r\nDriverVer=12/01/2024,1.4.3.0\r\n"
    u"[Manufacturer]\r\n%KESTRO%=KESTRO,NTx86,NTamd64\r\n"
    u"[KESTRO.NTamd64]\r\n%MODEL%=TZ_Install,USB\\VID_5B7E&PID_1201&REV_0001\r\n"
    u"[TZ_Install]\r\nCopyFiles=DriverFiles,DependentFiles,SystemFiles\r\n"
    u"DriverFile=TZ9050LB_UNIDRV.DLL\r\nDataFile=TZ9050LB_DRV.GPD\r\nConfigFile=TZ9050LB_UNIDRVUI.DLL\r\n"
    u"HelpFile=TZ9050LB_UNIDRV.HLP\r\nLanguageMonitor=\"TZ9050LB Language Monitor,TZ9050LB_PLM.DLL\"\r\n"
    u"VendorSetup=TZ9050LB_VND.DLL,SetupUsbPnp\r\n"
    u"[DriverFiles]\r\nTZ9050LB_UNIDRV.DLL\r\nTZ9050LB_UNIDRVUI.DLL\r\nTZ9050LB_UNIDRV.HLP\r\nTZ9050LB_DRV.GPD\r\n"
    u"[DependentFiles]\r\nTZ9050LB_UNIRES.DLL\r\nTZ9050LB_RES.DAT\r\n"
    u"[SystemFiles]\r\nTZ9050LB_PLM.DLL\r\nTZ9050LB_VND.DLL\r\n"
    u"[DestinationDirs]\r\nDefaultDestDir=66000\r\nSystemFiles=66002\r\n"
    u"[SourceDisksNames.amd64]\r\n1=%DISK%,,,pc\\amd64\r\n2=%DISK%,,,pc\r\n"
    u"[SourceDisksFiles]\r\nTZ9050LB_UNIDRV.DLL=1\r\nTZ9050LB_UNIDRVUI.DLL=1\r\nTZ9050LB_UNIDRV.HLP=1\r\n"
    u"TZ9050LB_UNIRES.DLL=1\r\nTZ9050LB_PLM.DLL=1\r\nTZ9050LB_VND.DLL=1\r\nTZ9050LB_DRV.GPD=2\r\nTZ9050LB_RES.DAT=2,data\r\n"
    u"[Strings]\r\nKESTRO=\"KESTRO\"\r\nMODEL=\"KESTRO\u7EA2\u9ED1\u6FC0\u5149\u6253\u5370\u673A\"\r\nDISK=\"Disk\"\r\n";

// Only these four PRINTER_INFO_2W fields are compared. The defaulted equality lets EXPECT_EQ
// compare whole vectors of queues in enumeration order.
struct Queue {
    std::u16string name, port, driver, processor;
    bool operator==(const Queue&) const = default;
};
// gtest uses this to print a mismatching queue, as its name and port converted to UTF-8.
void PrintTo(const Queue& q, std::ostream* os) {
    *os << tz::text::Utf16ToUtf8(q.name) << " on " << tz::text::Utf16ToUtf8(q.port);
}

class PrinterClassInstallerTest : public DevicesTest {
protected:
    // Provisioning has to come after the base fixture's set-up and before any file is written to
    // the machine.
    void SetUp() override {
        DevicesTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        // The INF is stored in code page 936 because its MODEL string is not ASCII.
        WriteMachineFile(kInf, tz::text::Utf16ToCp936(kPrinterInf));
        // Each placeholder module holds its own name as content, so a copy found in a destination
        // folder can be traced back to its source file.
        for (const char16_t* name : {u"TZ9050LB_UNIDRV.DLL", u"TZ9050LB_UNIDRVUI.DLL", u"TZ9050LB_UNIDRV.HLP",
                                     u"TZ9050LB_UNIRES.DLL", u"TZ9050LB_VND.DLL"})
            WriteMachineFile(kSource + u"\\pc\\amd64\\" + name, tz::text::Utf16ToUtf8(name));
        // The GPD belongs to source disk 2 (pc), and RES.DAT's subfolder entry places it in
        // pc\data.
        WriteMachineFile(kSource + u"\\pc\\TZ9050LB_DRV.GPD", "GPD");
        WriteMachineFile(kSource + u"\\pc\\data\\TZ9050LB_RES.DAT", "RES");
        // The language monitor is the library built with the tests and read from TZ_BIN_DIR, not
        // placeholder text like the other modules.
        std::string monitor;
        ASSERT_TRUE(tz::machine::ReadWholeFile(std::string(TZ_BIN_DIR) + "/TZ9050LB_PLM.DLL", monitor));
        WriteMachineFile(kSource + u"\\pc\\amd64\\TZ9050LB_PLM.DLL", monitor);
    }
    void TearDown() override {
        // Any handle that the update or a test left open in the spooler fails the test here,
        // before the base fixture tears the machine down.
        EXPECT_EQ(tz::spooler::OpenHandleCount(), 0);
        DevicesTest::TearDown();
    }
    // Forces kInf onto every device with kWholeId, with no parent window and no reboot flag asked
    // back. GetLastError holds the reason when it returns FALSE.
    static BOOL Update() {
        return UpdateDriverForPlugAndPlayDevicesW(nullptr, kWholeId, kInf.c_str(), INSTALLFLAG_FORCE, nullptr);
    }
    // Lists the local queues with the two-call protocol: a size query, then the call that fills
    // the buffer.
    static std::vector<Queue> Queues() {
        std::vector<Queue> queues;
        DWORD needed = 0;
        DWORD count = 0;
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
        // One byte more keeps the buffer non-empty when there are no queues and needed comes back
        // 0.
        std::vector<BYTE> buffer(needed + 1);
        EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
        // The level-2 records lie one after another at the start of the buffer, and their string
        // pointers point further into the same buffer.
        const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            queues.push_back({p[i].pPrinterName, p[i].pPortName, p[i].pDriverName, p[i].pPrintProcessor});
        return queues;
    }
    // Checks the host file that the machine path maps to, so it sees files however they were
    // written.
    bool MachineHas(const std::u16string& windowsPath) const {
        return std::filesystem::exists(tz::machine::HostPath(windowsPath));
    }
};

TEST_F(PrinterClassInstallerTest, EachPrinterGetsAQueueOnItsPortNamedByTheModel) {
    // Two devices, each started before the update, so one update installs the driver on both.
    // Their ports come out as USB001 and USB002.
    StartPrinter("A");
    Reenumerate();
    StartPrinter("B");
    ASSERT_TRUE(Update()) << GetLastError();

    // The name the installer gives a second queue of the model: the model name with a copy suffix
    // numbered 1.
    const std::u16string copy = kModel + u" (\u526F\u672C 1)";
    EXPECT_EQ(Queues(), (std::vector<Queue>{{kModel, u"USB001", kModel, u"winprint"},
                                            {copy, u"USB002", kModel, u"winprint"}}))
        << "the second queue of that name is its copy";

    // The driver as the spooler keeps it: its files moved into the version
    // folder, every other file of the driver directory a dependent one.
    std::u16string name = kModel;
    // OpenPrinterW takes a non-const name, so the model name is opened through a mutable copy.
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    DWORD needed = 0;
    // A size query with no buffer, and then the level-3 call into a buffer of exactly that size.
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) << GetLastError();
    ClosePrinter(printer);
    const auto* driver = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    EXPECT_EQ(std::u16string(driver->pName), kModel);
    EXPECT_EQ(std::u16string(driver->pEnvironment), u"Windows x64");
    EXPECT_EQ(std::u16string(driver->pDriverPath), kVersion3 + u"TZ9050LB_UNIDRV.DLL");
    EXPECT_EQ(std::u16string(driver->pDataFile), kVersion3 + u"TZ9050LB_DRV.GPD");
    EXPECT_EQ(std::u16string(driver->pConfigFile), kVersion3 + u"TZ9050LB_UNIDRVUI.DLL");
    EXPECT_EQ(std::u16string(driver->pHelpFile), kVersion3 + u"TZ9050LB_UNIDRV.HLP");
    std::vector<std::u16string> dependent;
    // pDependentFiles is a list of strings, each ending in a null, closed by an empty string. The
    // step skips the entry just pushed and its terminator: for "A\0BB\0\0", "A" is pushed, p moves
    // by 2 to "BB", that is pushed, p moves by 3 to the final 0, and the loop stops.
    for (const WCHAR* p = driver->pDependentFiles; *p != 0; p += dependent.back().size() + 1) dependent.emplace_back(p);
    // The modules of the SystemFiles section are not among the dependent files, even though
    // CopyFiles lists them alongside the driver's.
    EXPECT_EQ(dependent, (std::vector<std::u16string>{kVersion3 + u"TZ9050LB_UNIRES.DLL", kVersion3 + u"TZ9050LB_RES.DAT"}));
    EXPECT_EQ(std::u16string(driver->pMonitorName), u"TZ9050LB Language Monitor");

    // The monitor's and the vendor library's files in the native system folder.
    tz::spooler::MonitorRecord monitor;
    // The monitor is recorded under the name before the comma in the INF's LanguageMonitor value,
    // and its DLL under the part after it.
    ASSERT_TRUE(tz::spooler::FindMonitor(u"TZ9050LB Language Monitor", monitor));
    EXPECT_EQ(monitor.dllName, u"TZ9050LB_PLM.DLL");
    EXPECT_TRUE(MachineHas(u"C:\\Windows\\system32\\TZ9050LB_PLM.DLL"));
    EXPECT_TRUE(MachineHas(u"C:\\Windows\\system32\\TZ9050LB_VND.DLL"));
    // The vendor library goes only to the SystemFiles destination and is not copied into the
    // driver directory.
    EXPECT_FALSE(MachineHas(u"C:\\Windows\\system32\\spool\\drivers\\x64\\TZ9050LB_VND.DLL"));

    // The vendor setup waits in the device's driver key for the step that runs it.
    const std::u16string driverKey = u"SYSTEM\\CurrentControlSet\\Control\\Class\\" +
                                     Text(EnumKey(u"USB\\VID_5B7E&PID_1201\\B"), u"Driver");
    EXPECT_EQ(Text(driverKey, u"VendorSetup"), u"TZ9050LB_VND.DLL,SetupUsbPnp");
    // The pending vendor setup names the queue of the device it belongs to, here B's copy queue.
    EXPECT_EQ(Text(driverKey, u"VendorSetupPrinter"), copy);
    EXPECT_EQ(Text(EnumKey(u"USB\\VID_5B7E&PID_1201\\B"), u"Service"), u"<none>")
        << "the printer INF names no service in place of the composite device's";

    // Again: the queues on those ports with that driver stay the only ones,
    // and the monitor is there already.
    ASSERT_TRUE(Update()) << GetLastError();
    // Still two queues after the second update: no further copy is added for a device that already
    // has its queue.
    EXPECT_EQ(Queues().size(), 2u);
}

TEST_F(PrinterClassInstallerTest, AQueueOfAnotherDriverOnThePortDoesNotStopTheNewOne) {
    // A single device, which is given port USB001.
    StartPrinter("TZ9050LB");
    // The setup wizard's own queue, on the port the device has.
    Reenumerate();
    // The wizard's driver is made of one placeholder file, used as its driver, data and config
    // file.
    WriteMachineFile(u"C:\\Windows\\system32\\spool\\drivers\\x64\\WIZARD.DLL", "x");
    std::u16string wizard = u"TZ9050LB", path = u"C:\\Windows\\system32\\spool\\drivers\\x64\\WIZARD.DLL";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = wizard.data();
    info.pDriverPath = path.data();
    info.pDataFile = path.data();
    info.pConfigFile = path.data();
    // Version 3 with no environment set, so the driver goes to the local x64 environment.
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    std::u16string port = u"USB001", processor = u"winprint";
    PRINTER_INFO_2W queue{};
    queue.pPrinterName = wizard.data();
    queue.pPortName = port.data();
    queue.pDriverName = wizard.data();
    queue.pPrintProcessor = processor.data();
    // A level-2 printer needs at least a name, port, driver and print processor. This queue shares
    // USB001 with the device.
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue));
    ASSERT_NE(added, nullptr) << GetLastError();
    ClosePrinter(added);

    ASSERT_TRUE(Update()) << GetLastError();
    // The wizard's queue stays first, and the model's queue is added on the same port with its own
    // driver.
    EXPECT_EQ(Queues(), (std::vector<Queue>{{u"TZ9050LB", u"USB001", u"TZ9050LB", u"winprint"},
                                            {kModel, u"USB001", kModel, u"winprint"}}));
}

TEST_F(PrinterClassInstallerTest, ADependentFilesListIsTheDriversOwn) {
    // A copy of the INF with a DependentFiles key added right after the CopyFiles line, naming a
    // [Listed] section that is appended at the end.
    std::u16string inf = kPrinterInf;
    const std::u16string copyFiles = u"CopyFiles=DriverFiles,DependentFiles,SystemFiles\r\n";
    inf.replace(inf.find(copyFiles), copyFiles.size(), copyFiles + u"DependentFiles=Listed\r\n");
    inf += u"[Listed]\r\nTZ9050LB_RES.DAT\r\n";
    // The changed INF has to be written before StartPrinter and the update read it.
    WriteMachineFile(kInf, tz::text::Utf16ToCp936(inf));
    StartPrinter("TZ9050LB");
    ASSERT_TRUE(Update()) << GetLastError();
    tz::spooler::DriverRecord driver;
    ASSERT_TRUE(tz::spooler::FindDriver(kModel, u"Windows x64", driver));
    // With the key present, the dependent files are just the listed ones, and UNIRES.DLL drops
    // out.
    EXPECT_EQ(driver.dependentFiles, std::vector<std::u16string>{kVersion3 + u"TZ9050LB_RES.DAT"});
    // The DependentFiles section is still in CopyFiles, so its files are copied even though the
    // driver does not name them.
    EXPECT_TRUE(MachineHas(u"C:\\Windows\\system32\\spool\\drivers\\x64\\TZ9050LB_UNIRES.DLL"))
        << "copied all the same, and left where the driver does not take it";
}

// A step of the installation that fails, and the error the update gives.
struct Failure {
    // The name shown for the case in gtest's output.
    const char* what;
    const char* fault;  // armed for the spooler's call; nullptr: a missing file
    // The error that the failing step reports and that GetLastError must return after the update.
    DWORD error;
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.what; }

// The printer fixture with a Failure parameter, so every instance of this test gets a fresh
// machine.
class FailingClassInstallerTest : public PrinterClassInstallerTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailingClassInstallerTest, LeavesTheDeviceWithAFailedInstallationAndNoQueue) {
    StartPrinter("TZ9050LB");
    const Failure& f = GetParam();
    // Arming makes the named spooler call fail with the case's error. Without a fault name,
    // removing RES.DAT makes the file copy fail instead.
    if (f.fault != nullptr)
        tz::fault::Arm(f.fault, f.error);
    else
        std::filesystem::remove(tz::machine::HostPath(kSource + u"\\pc\\data\\TZ9050LB_RES.DAT"));
    // The failure of any one step fails the whole update and passes its error code through
    // unchanged.
    EXPECT_FALSE(Update());
    EXPECT_EQ(GetLastError(), f.error);
    DEVINST node = 0;
    ULONG status = 0;
    ULONG problem = 0;
    // The device instance ID is the hardware ID without its revision, followed by the serial that
    // StartPrinter was given.
    ASSERT_EQ(CM_Locate_DevNodeW(&node, u"USB\\VID_5B7E&PID_1201\\TZ9050LB", 0), CR_SUCCESS);
    ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 0), CR_SUCCESS);
    EXPECT_EQ(problem, CM_PROB_FAILED_INSTALL);
    // No queue is left behind, even when the failing step comes after the driver was added.
    EXPECT_TRUE(Queues().empty());
}

// One case for a missing file and one for each spooler call the installer makes, each with a
// distinct error so a swapped code would show.
INSTANTIATE_TEST_SUITE_P(Steps, FailingClassInstallerTest,
                         ::testing::Values(Failure{"a file of the driver is missing", nullptr, ERROR_FILE_NOT_FOUND},
                                           Failure{"the monitor refused", "AddMonitor", ERROR_ACCESS_DENIED},
                                           Failure{"the driver refused", "AddPrinterDriver", ERROR_NOT_ENOUGH_MEMORY},
                                           Failure{"the queue refused", "AddPrinter", ERROR_DISK_FULL}));

// The package of this build as drive E:, its INF installed as Plug and Play
// installs it, with the built vendor setup library.
class PackageClassInstallerTest : public PrinterClassInstallerTest {
protected:
    // A narrow path, so that the profile and attribute calls below can use their A forms directly.
    static constexpr char kProgramFolder[] = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";
    void SetUp() override {
        PrinterClassInstallerTest::SetUp();
        // E: is this build's package folder, so the update installs the real INF and the vendor
        // library built with it.
        ASSERT_TRUE(tz::machine::MountDrive(u'E', std::string(TZ_BIN_DIR) + "/../package"));
        // The database template where the installation puts it.
        WriteMachineFile(tz::text::Cp936ToUtf16(std::string(kProgramFolder) + "\\TZ9050LB_PLg.MDB"), "template");
        // The device is started in SetUp, so each test only arranges the user's answers and then
        // calls Update.
        StartPrinter("TZ9050LB");
    }
    void TearDown() override {
        // Resets the user model before the base teardown, so one test's scripted answers or
        // backend cannot reach the next test.
        tz::user::ResetModel();
        PrinterClassInstallerTest::TearDown();
    }
    // This hides the base Update and installs from the mounted package instead of kSource.
    static BOOL Update() {
        return UpdateDriverForPlugAndPlayDevicesW(nullptr, kWholeId, u"E:\\TZ9050LB_PrinterINF.INF",
                                                  INSTALLFLAG_FORCE, nullptr);
    }
    static std::string PrintLog() {
        char value[MAX_PATH] = {};
        const std::string settings = std::string(kProgramFolder) + "\\TZ9050LB_SMD.DAT";
        // Reads [FAX] PrintLog from the settings file in the program folder. It returns "" when
        // the file or the key is missing, and it is truncated to MAX_PATH.
        GetPrivateProfileStringA("FAX", "PrintLog", "", value, sizeof value, settings.c_str());
        return value;
    }
    static std::string RunValue() {
        HKEY run = nullptr;
        // Returns "" when the Run key cannot be opened for querying.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_QUERY_VALUE,
                          &run) != ERROR_SUCCESS)
            return "";
        char value[MAX_PATH] = {};
        DWORD size = sizeof value;
        const LSTATUS read = RegQueryValueExA(run, "TZ9050LBPrinterState", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(run);
        // An empty string also when the value is missing, so tests can expect "" for a setup that
        // did not run.
        return read == ERROR_SUCCESS ? value : "";
    }
};

TEST_F(PackageClassInstallerTest, TheVendorSetupCompletesTheInstallationWithTheFolderChosen) {
    // The folder dialog: browse, the folder typed into the system's dialog, OK of both.
    tz::user::actions::UseActions("await 3000\nclick 3000\ntype 14148 C:\\Users\nok\nok\n", "");
    ASSERT_TRUE(Update()) << GetLastError();

    // The print log names the database at the path typed into the folder dialog.
    EXPECT_EQ(PrintLog(), "C:\\Users\\TZ9050LB_PLg.MDB");
    std::string database;
    EXPECT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(u"C:\\Users\\TZ9050LB_PLg.MDB"), database));
    EXPECT_EQ(database, "template") << "the template copied into the chosen folder";
    // The Run value starts the program folder's executable at logon, with its path in quotes.
    EXPECT_EQ(RunValue(), "\"" + std::string(kProgramFolder) + "\\TZ9050LB_PSM.EXE\"");
    char flag[8] = {};
    // [DRVSTM] Connect is read from the user's profile. An 8-byte buffer is enough for the
    // expected "1".
    GetProfileStringA("DRVSTM", "Connect", "", flag, sizeof flag);
    EXPECT_STREQ(flag, "1");
    EXPECT_EQ(Queues().size(), 1u) << "the installation made its queue all the same";
}

TEST_F(PackageClassInstallerTest, TheVendorSetupStandsBackWhileTheWizardInstalls) {
    // The AUTOSELECT mark in [R7Setup] of the profile, which the setup checks before showing
    // anything.
    WriteProfileStringA("R7Setup", "AUTOSELECT", "1");
    // Nobody answers: a dialog shown would be closed and the settings written all the same.
    tz::user::actions::UseActions("", "");
    ASSERT_TRUE(Update()) << GetLastError();
    // With the mark set, nothing is written: no print log and no Run value.
    EXPECT_EQ(PrintLog(), "");
    EXPECT_EQ(RunValue(), "");
    // The driver's own installation still makes its queue.
    EXPECT_EQ(Queues().size(), 1u);
}

// The user who cancels every dialog that opens, counting them.
class DialogCanceller : public tz::user::Backend {
public:
    // Keeps a reference, so the counter must outlive the backend installed with SetBackend.
    explicit DialogCanceller(int& shown) : shown_(shown) {}
    bool Idle(DWORD) override {
        const std::vector<HWND> modal = tz::user::ModalWindows();
        // Returning false with no modal window left tells the caller that there was nothing to do
        // on this turn.
        if (modal.empty()) return false;
        ++shown_;
        // Only the last modal window is closed per turn, so nested dialogs are closed innermost
        // first, one turn each.
        tz::user::Close(modal.back());
        return true;
    }

private:
    int& shown_;
};

TEST_F(PackageClassInstallerTest, OnlyTheWizardsOwnMarkStandsTheVendorSetupBack) {
    const struct {
        const char* autoSelect;  // nullptr: none
        bool runs;
    } rows[] = {{nullptr, true}, {"10", true}, {"0", true}, {"1", false}};
    const std::string settings = std::string(kProgramFolder) + "\\TZ9050LB_SMD.DAT";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.autoSelect != nullptr ? row.autoSelect : "none");
        // A null string deletes the AUTOSELECT key, which is how the row without a mark is made.
        WriteProfileStringA("R7Setup", "AUTOSELECT", row.autoSelect);
        // The print log is deleted before every row, so each row shows only what that row's update
        // wrote.
        WritePrivateProfileStringA("FAX", "PrintLog", nullptr, settings.c_str());
        int dialogs = 0;
        // A fresh backend per row points at that row's counter.
        tz::user::SetBackend(std::make_unique<DialogCanceller>(dialogs));
        ASSERT_TRUE(Update()) << GetLastError();
        // Exactly one dialog when the setup runs: closing the folder dialog ends it.
        EXPECT_EQ(dialogs, row.runs ? 1 : 0);
        EXPECT_EQ(PrintLog().empty(), !row.runs);
    }
}

TEST_F(PackageClassInstallerTest, ADriveRootTakesTheDatabaseWithOneBackslash) {
    // The typed folder is the drive root C:\, which already ends in a backslash.
    tz::user::actions::UseActions("await 3000\nclick 3000\ntype 14148 C:\\\nok\nok\n", "");
    ASSERT_TRUE(Update()) << GetLastError();
    // The database name is joined to the root without a second backslash.
    EXPECT_EQ(PrintLog(), "C:\\TZ9050LB_PLg.MDB");
    std::string database;
    EXPECT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(u"C:\\TZ9050LB_PLg.MDB"), database));
    EXPECT_EQ(database, "template");
}

TEST_F(PackageClassInstallerTest, ADatabaseInTheChosenFolderKeepsItsRows) {
    // A database that is already in the chosen folder is left as it is, with no template copied
    // over it.
    WriteMachineFile(u"C:\\Users\\TZ9050LB_PLg.MDB", "rows of earlier jobs");
    tz::user::actions::UseActions("await 3000\nclick 3000\ntype 14148 C:\\Users\nok\nok\n", "");
    ASSERT_TRUE(Update()) << GetLastError();
    EXPECT_EQ(PrintLog(), "C:\\Users\\TZ9050LB_PLg.MDB");
    std::string database;
    EXPECT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(u"C:\\Users\\TZ9050LB_PLg.MDB"), database));
    EXPECT_EQ(database, "rows of earlier jobs");
}

TEST_F(PackageClassInstallerTest, ACancelledFolderDialogLeavesTheTemplateAsTheHiddenSystemDatabase) {
    // The folder dialog is cancelled right after it appears, so no folder is chosen.
    tz::user::actions::UseActions("await 3000\ncancel\n", "");
    ASSERT_TRUE(Update()) << GetLastError();
    const std::string templatePath = std::string(kProgramFolder) + "\\TZ9050LB_PLg.MDB";
    // Without a chosen folder, the print log names the template that stays in the program folder.
    EXPECT_EQ(PrintLog(), templatePath);
    const DWORD attributes = GetFileAttributesA(templatePath.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // Both attribute bits are masked and compared, so hidden without system, or system without
    // hidden, fails.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    EXPECT_FALSE(MachineHas(u"C:\\Users\\TZ9050LB_PLg.MDB"));
}

TEST_F(PackageClassInstallerTest, AChosenFolderThatCannotTakeTheDatabaseLeavesThePrintLogInTheProgramFolder) {
    // A folder the database cannot be copied into.
    MakeReadOnlyFolder("C:\\Audit");
    tz::user::actions::UseActions("await 3000\nclick 3000\ntype 14148 C:\\Audit\nok\nok\n", "");
    ASSERT_TRUE(Update()) << GetLastError();
    const std::string templatePath = std::string(kProgramFolder) + "\\TZ9050LB_PLg.MDB";
    // A failed copy falls back to the template, just as a cancelled dialog does.
    EXPECT_EQ(PrintLog(), templatePath) << "the print log names a database that is there";
    EXPECT_FALSE(MachineHas(u"C:\\Audit\\TZ9050LB_PLg.MDB"));
    const DWORD attributes = GetFileAttributesA(templatePath.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// The INF's vendor setup that is not there: the library or its entry.
TEST_F(PrinterClassInstallerTest, AVendorSetupThatIsNotThereLeavesTheInstallationSuccessful) {
    std::string library;
    // The real vendor library from the package replaces the placeholder in kSource, so the case
    // with the missing entry loads an actual library.
    ASSERT_TRUE(tz::machine::ReadWholeFile(std::string(TZ_BIN_DIR) + "/../package/pc/amd64/TZ9050LB_VND.DLL", library));
    WriteMachineFile(kSource + u"\\pc\\amd64\\TZ9050LB_VND.DLL", library);
    const std::u16string line = u"VendorSetup=TZ9050LB_VND.DLL,SetupUsbPnp";
    StartPrinter("TZ9050LB");
    // The library with an unknown entry point, and a library that does not exist. The INF is
    // rewritten before each update.
    for (const char16_t* vendorSetup : {u"VendorSetup=TZ9050LB_VND.DLL,NoSuchEntry", u"VendorSetup=NOSUCH.DLL,SetupUsbPnp"}) {
        std::u16string inf = kPrinterInf;
        inf.replace(inf.find(line), line.size(), vendorSetup);
        WriteMachineFile(kInf, tz::text::Utf16ToCp936(inf));
        // Each update succeeds in spite of the vendor setup. On failure the message names the
        // variant and its error.
        EXPECT_TRUE(Update()) << tz::text::Utf16ToUtf8(vendorSetup) << ": " << GetLastError();
    }
    // One queue after both updates: the second update reuses the first one's queue.
    EXPECT_EQ(Queues().size(), 1u);
}

}  // namespace
}  // namespace tz::test
