// The installer's classification of the running Windows, its admission test
// and the file set of each build: what ClassifyOs and PrepareNames make of
// the machine the 32-bit wizard runs on.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/process/current_directory.h"
#include "platform/process/image.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"
#include "tests/setup/install_fixture.h"

namespace tz::test {
namespace {

using setup::CPrintDriver;

// FileSetTest adds nothing to InstallTest, so each test starts on the fixture's machine: Windows
// 10.0.19045 x64, the package mounted as E: and made the current directory, and the 32-bit image
// played.
class FileSetTest : public InstallTest {};

// Each row is checked twice: once for the code ClassifyOs leaves on its own, and once for the
// code, OS folder and driver environment after PrepareNames. A row therefore shows where
// PrepareNames changes the first code; for example, 5.2.3790 x64 goes from 5 to 13 with
// pc\XP_amd64.
struct Classification {
    const char* version;
    const char* architecture;
    bool declaresNewSystems;  // the wizard's image declares Windows 8.1 and 10
    const char* fault;        // a call that fails throughout, or nullptr
    int classifyCode;         // ClassifyOs alone
    int prepareCode;          // after PrepareNames
    // Empty for a system the table does not know, which is each row whose codes are 0.
    const char* osFolder;
    const char* environment;  // nullptr: none
};

// Worked from the OS code table: 5.2 goes by architecture only in
// PrepareNames; Windows 10 reports 6.2 to a wizard whose manifest declares
// nothing; a failed version query leaves ClassifyOs's code and gives 5.
const Classification kClassifications[] = {
    {"4.0.1381", "x86", false, nullptr, 1, 1, "pc\\i386", "Windows NT x86"},
    {"4.10.2222", "x86", false, nullptr, 2, 2, "pc\\i386", "Windows NT x86"},
    {"4.90.3000", "x86", false, nullptr, 3, 3, "pc\\i386", "Windows NT x86"},
    {"5.0.2195", "x86", false, nullptr, 4, 4, "pc\\i386", "Windows NT x86"},
    {"5.1.2600", "x86", false, nullptr, 6, 6, "pc\\i386", "Windows NT x86"},
    {"5.2.3790", "x86", false, nullptr, 5, 5, "pc\\i386", "Windows NT x86"},
    {"5.2.3790", "x64", false, nullptr, 5, 13, "pc\\XP_amd64", "Windows x64"},
    {"5.2.3790", "ia64", false, nullptr, 5, 12, "pc\\ia64", "Windows IA64"},
    {"6.0.6002", "x86", false, nullptr, 7, 7, "pc\\i386", "Windows NT x86"},
    {"6.0.6002", "x64", false, nullptr, 8, 8, "pc\\amd64", "Windows x64"},
    {"6.0.6002", "ia64", false, nullptr, 9, 9, "pc\\ia64", "Windows IA64"},
    {"6.1.7601", "x86", false, nullptr, 10, 10, "pc\\i386", "Windows NT x86"},
    {"6.1.7601", "x64", false, nullptr, 11, 11, "pc\\amd64", "Windows x64"},
    {"6.1.7601", "ia64", false, nullptr, 12, 12, "pc\\ia64", "Windows IA64"},
    {"10.0.19045", "x64", false, nullptr, 11, 11, "pc\\amd64", "Windows x64"},
    {"10.0.19045", "x86", false, nullptr, 10, 10, "pc\\i386", "Windows NT x86"},
    {"6.3.9600", "x64", true, nullptr, 0, 0, "", nullptr},
    {"10.0.19045", "x64", true, nullptr, 11, 11, "pc\\amd64", "Windows x64"},
    {"5.3.1000", "x86", false, nullptr, 0, 0, "", nullptr},
    {"7.0.1000", "x64", true, nullptr, 0, 0, "", nullptr},
    {"10.0.19045", "x64", false, "GetVersionEx", 0, 5, "pc\\i386", "Windows NT x86"},
    // Without GetNativeSystemInfo the 32-bit wizard sees its own x86.
    {"10.0.19045", "x64", false, "GetNativeSystemInfo", 10, 10, "pc\\i386", "Windows NT x86"},
};

// One test walks the whole table, so any failure is tied to its row only by the trace below.
TEST_F(FileSetTest, TheRunningWindowsGivesItsCodeFolderAndEnvironment) {
    for (const Classification& row : kClassifications) {
        // The label joins version, architecture and fault, because the same version appears with
        // several architectures and faults.
        SCOPED_TRACE(std::string(row.version) + " " + row.architecture +
                     (row.fault ? std::string(" ") + row.fault : ""));
        UseWindows(row.version, row.architecture);
        tz::process::test::PlayImage(32, row.declaresNewSystems);
        // The fault stays armed through ClassifyOs and PrepareNames both, and the ClearAll at the
        // loop's end keeps it from reaching the next row.
        if (row.fault != nullptr) tz::fault::Arm(row.fault, ERROR_INVALID_PARAMETER, 1000);
        CPrintDriver installer;
        installer.ClassifyOs();
        EXPECT_EQ(installer.OsCode(), row.classifyCode);
        // PrepareNames returns 1 even for an unknown system, so the outcome can be read only from
        // OsCode, OsFolder and the environment.
        EXPECT_EQ(installer.PrepareNames(setup::kUsbBuild), 1);
        EXPECT_EQ(installer.OsCode(), row.prepareCode);
        EXPECT_EQ(installer.OsFolder(), row.osFolder);
        // An unknown system leaves the environment a null pointer rather than an empty string, so
        // that case is compared with nullptr; EXPECT_STREQ compares text.
        if (row.environment == nullptr)
            EXPECT_EQ(installer.DriverInfo().pEnvironment, nullptr);
        else
            EXPECT_STREQ(installer.DriverInfo().pEnvironment, row.environment);
        tz::fault::ClearAll();
    }
}

// A return of 0 means admitted and 65535 means refused. Only a system that gets a nonzero code in
// the classification table is admitted; for example, 6.3.9600 with the declaration gets 0 there
// and is refused here.
TEST_F(FileSetTest, OnlyASystemWithAFileSetIsAdmitted) {
    const struct {
        const char* version;
        bool declaresNewSystems;
        int expected;
    } rows[] = {
        {"4.0.1381", false, 65535},
        {"5.0.2195", false, 0},
        {"5.1.2600", false, 0},
        {"6.1.7601", false, 0},
        {"10.0.19045", false, 0},
        {"10.0.19045", true, 0},
        {"7.0.1000", true, 65535},
        // Known major numbers, unknown minors: no file set, so not admitted.
        {"6.3.9600", true, 65535},
        {"5.3.1000", false, 65535},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        // The architecture is held at x64, so only the version and the manifest declaration decide
        // each row.
        UseWindows(row.version, "x64");
        tz::process::test::PlayImage(32, row.declaresNewSystems);
        CPrintDriver installer;
        EXPECT_EQ(installer.CheckOsVersion(), row.expected);
    }
    // With the version query failing, CheckOsVersion returns that call's error code instead of
    // 65535. This keeps a failed query apart from a refused system.
    tz::fault::Arm("GetVersionEx", ERROR_INVALID_PARAMETER, 10);
    EXPECT_EQ(CPrintDriver().CheckOsVersion(), static_cast<int>(ERROR_INVALID_PARAMETER));
}

// Runs on the fixture's default x64 machine, so every path is expected under the x64 driver
// directory.
TEST_F(FileSetTest, TheDriverInfoOfEachBuildPointsIntoTheDriverDirectory) {
    const struct {
        int build;
        const char* name;
        const char* files[4];    // driver path, data file, config file, help file
        const char* dependents;  // as the bytes run, with their zeros
        // Counts the bytes with their zeros. For the USB build the six names take
        // 19+21+16+16+16+16 = 104 bytes, plus six zeros, giving 110. The network build adds NET_
        // to each name: 104+24+6 = 134.
        size_t dependentsSize;
        const char* monitor;
    } rows[] = {
        {setup::kUsbBuild,
         "TZ9050LB",
         {"TZ9050LB_UNIDRV.DLL", "TZ9050LB_DRV.GPD", "TZ9050LB_UNIDRVUI.DLL", "TZ9050LB_UNIDRV.HLP"},
         "TZ9050LB_UNIRES.DLL\0TZ9050LB_STDNAMES.GPD\0TZ9050LB_RES.DAT\0TZ9050LB_DRV.DLL\0TZ9050LB_PUI.DLL\0"
         "TZ9050LB_DRV.INI\0",
         110,
         "TZ9050LB Language Monitor"},
        {setup::kNetworkBuild,
         "TZ9050LB_NET",
         {"TZ9050LB_NET_UNIDRV.DLL", "TZ9050LB_NET_DRV.GPD", "TZ9050LB_NET_UNIDRVUI.DLL", "TZ9050LB_NET_UNIDRV.HLP"},
         "TZ9050LB_NET_UNIRES.DLL\0TZ9050LB_NET_STDNAMES.GPD\0TZ9050LB_NET_RES.DAT\0TZ9050LB_NET_DRV.DLL\0"
         "TZ9050LB_NET_PUI.DLL\0TZ9050LB_NET_DRV.INI\0",
         134,
         "TZ9050LB_NET MONITOR Language Monitor"},
    };
    // The trailing backslash lets each file name be appended directly.
    const std::string directory = "C:\\Windows\\system32\\spool\\drivers\\x64\\";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CPrintDriver installer;
        ASSERT_EQ(installer.PrepareNames(row.build), 1);
        const DRIVER_INFO_3A& info = installer.DriverInfo();
        // Version 3 is the driver version both builds install.
        EXPECT_EQ(info.cVersion, 3u);
        EXPECT_STREQ(info.pName, row.name);
        EXPECT_STREQ(info.pEnvironment, "Windows x64");
        // Comparing the char pointer with a std::string compares the text, not the address.
        EXPECT_EQ(info.pDriverPath, directory + row.files[0]);
        EXPECT_EQ(info.pDataFile, directory + row.files[1]);
        EXPECT_EQ(info.pConfigFile, directory + row.files[2]);
        EXPECT_EQ(info.pHelpFile, directory + row.files[3]);
        // The list ends with a second zero byte after its last name.
        EXPECT_EQ(std::string(info.pDependentFiles, row.dependentsSize + 1),
                  std::string(row.dependents, row.dependentsSize) + '\0');
        EXPECT_STREQ(info.pMonitorName, row.monitor);
        // No default data type is set; the field stays null.
        EXPECT_EQ(info.pDefaultDataType, nullptr);
    }
}

// GetDirectories gives the source base with no trailing backslash. PrepareNames then adds one
// backslash before pc, so E: becomes E:\pc\amd64\... with no doubled separator.
TEST_F(FileSetTest, ASourceBaseAtADriveRootHasOneBackslashAfterTheDrive) {
    CPrintDriver installer;
    char sourceBase[MAX_PATH] = {};
    char driverDirectory[MAX_PATH] = {};
    ASSERT_EQ(installer.GetDirectories(sourceBase, driverDirectory), 0);
    EXPECT_STREQ(sourceBase, "E:");
    EXPECT_STREQ(driverDirectory, "C:\\Windows\\system32\\spool\\drivers\\x64");
    installer.PrepareNames(setup::kUsbBuild);
    EXPECT_EQ(installer.PnpInstallerPath(), "E:\\pc\\amd64\\Quendra.exe");

    // A source base below the root keeps its path as it is.
    ASSERT_TRUE(SetCurrentDirectoryA("E:\\pc"));
    // From E:\pc the source base is E:\pc itself, so the package's pc folder is joined after it,
    // giving a second pc.
    installer.PrepareNames(setup::kUsbBuild);
    EXPECT_EQ(installer.PnpInstallerPath(), "E:\\pc\\pc\\amd64\\Quendra.exe");
}

// One installer is reused on purpose. The second PrepareNames must clear the name the first one
// set; keeping it would leave the XP x64 file in a Windows 7 set.
TEST_F(FileSetTest, XpX64AddsTheFingerprintManagerToTheSet) {
    UseWindows("5.2.3790", "x64");
    CPrintDriver installer;
    installer.PrepareNames(setup::kUsbBuild);
    EXPECT_EQ(installer.FingerprintManagerFile(), setup::Ansi("指纹管理软件.exe"));
    UseWindows("6.1.7601", "x64");
    installer.PrepareNames(setup::kUsbBuild);
    EXPECT_EQ(installer.FingerprintManagerFile(), "");
}

}  // namespace
}  // namespace tz::test
