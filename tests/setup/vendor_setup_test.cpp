// The vendor setup library of each build, loaded from the system folder
// where the installation put it and called as the Plug-and-Play
// installation of Windows calls it: it stands back only for its own build's
// mark of the wizard, and completes its own build's installation under its
// own names; its folder dialog refuses the system folder by its own table
// of systems.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/mutex.h"
#include "platform/process/modules.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/model.h"
#include "tests/support/installed_machine.h"

namespace tz::test {
namespace {

constexpr char kProgramFolder[] = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";

// The print-log folder dialog of the library answered: browse, the folder
// typed into the system's folder dialog, OK of both.
std::string ChooseFolder(const std::string& folder) {
    return "await 3000\nclick 3000\ntype 14148 " + folder + "\nok\nok\n";
}

// What each build's library reads and writes, and the other build's.
struct VendorBuild {
    const char* name;
    const char* library;
    const char* setupSection;
    const char* otherSetupSection;
    const char* settingsFile;
    const char* otherSettingsFile;
    const char* databaseFile;
    const char* runValue;
    const char* otherRunValue;
    const char* monitorProgram;
    const char* monitorSection;
    const char* otherMonitorSection;
    const char* queue;
    const char* otherQueue;
};

void PrintTo(const VendorBuild& build, std::ostream* out) { *out << build.name; }

const VendorBuild kUsbLibrary{"Usb",
                              "TZ9050LB_VND.DLL",
                              "R7Setup",
                              "TZ9050LB_NETSetup",
                              "TZ9050LB_SMD.DAT",
                              "TZ9050LB_NET_SMD.DAT",
                              "TZ9050LB_PLg.MDB",
                              "TZ9050LBPrinterState",
                              "TZ9050LB_NETPrinterState",
                              "TZ9050LB_PSM.EXE",
                              "DRVSTM",
                              "DRVSTM_TZ9050LB_NET",
                              "TZ9050LB",
                              "TZ9050LB_NET"};
const VendorBuild kNetworkLibrary{"Network",
                                  "TZ9050LB_NET_VND.DLL",
                                  "TZ9050LB_NETSetup",
                                  "R7Setup",
                                  "TZ9050LB_NET_SMD.DAT",
                                  "TZ9050LB_SMD.DAT",
                                  "TZ9050LB_NET_PLg.MDB",
                                  "TZ9050LB_NETPrinterState",
                                  "TZ9050LBPrinterState",
                                  "TZ9050LB_NET_PSM.EXE",
                                  "DRVSTM_TZ9050LB_NET",
                                  "DRVSTM",
                                  "TZ9050LB_NET",
                                  "TZ9050LB"};

class VendorSetupTest : public InstalledMachineTest {
protected:
    // On the machine's virtual clock, so that a dialog that never comes
    // costs nothing. A status monitor of each build runs already (their
    // single-instance mutexes are held), so the one a library starts ends
    // at once and leaves the flags as the library wrote them.
    void SetUp() override {
        InstalledMachineTest::SetUp();
        tz::clock::UseVirtual({{2026, 12, 3, 16, 9, 30, 0, 0}, 1000});
        monitors_[0] = CreateMutexA(nullptr, FALSE, "TZ9050LB_PSM_1.EXE");
        monitors_[1] = CreateMutexA(nullptr, FALSE, "TZ9050LB_NET_PSM_1.EXE");
        ASSERT_NE(monitors_[0], nullptr);
        ASSERT_NE(monitors_[1], nullptr);
    }
    void TearDown() override {
        for (HANDLE monitor : monitors_)
            if (monitor != nullptr) CloseHandle(monitor);
        tz::user::ResetModel();
        tz::clock::UseReal();
        InstalledMachineTest::TearDown();
    }
    std::string DumpPath() const { return root() + "/vendor-dump.txt"; }
    // SetupUsbPnp of the library in the system folder, on the actions.
    void CallSetupUsbPnp(const char* library, const std::string& actions) {
        tz::user::actions::UseActions(actions, DumpPath());
        const std::string path = std::string("C:\\Windows\\system32\\") + library;
        HMODULE module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << path << ": " << GetLastError();
        const FARPROC entry = GetProcAddress(module, "SetupUsbPnp");
        ASSERT_NE(entry, nullptr);
        reinterpret_cast<void (*)()>(entry)();
        FreeLibrary(module);
    }
    std::string Dumped() const {
        std::string text;
        tz::machine::ReadWholeFile(DumpPath(), text);
        return text;
    }
    // The text of the dialog's folder line (3002) in a dump, unescaped.
    static std::string FolderShown(const std::string& dumped) {
        const size_t line = dumped.find("\n3002\t");
        if (line == std::string::npos) return "<no folder line>";
        const size_t text = dumped.find('\t', line + 6) + 1;
        const std::string escaped = dumped.substr(text, dumped.find('\t', text) - text);
        std::string shown;
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 1 < escaped.size()) ++i;
            shown += escaped[i];
        }
        return shown;
    }
    static std::string InProgramFolder(const std::string& file) { return std::string(kProgramFolder) + "\\" + file; }
    static std::string PrintLog(const char* settingsFile) {
        char value[MAX_PATH] = {};
        GetPrivateProfileStringA("FAX", "PrintLog", "", value, sizeof value, InProgramFolder(settingsFile).c_str());
        return value;
    }
    static std::string WinIni(const char* section, const char* key) {
        char value[MAX_PATH] = {};
        GetProfileStringA(section, key, "<missing>", value, sizeof value);
        return value;
    }
    static std::string RunValue(const char* name) {
        HKEY run = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_QUERY_VALUE,
                          &run) != ERROR_SUCCESS)
            return "";
        char value[MAX_PATH] = {};
        DWORD size = sizeof value;
        const LSTATUS read = RegQueryValueExA(run, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(run);
        return read == ERROR_SUCCESS ? value : "";
    }
    static std::string DefaultPrinter() {
        char name[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        return GetDefaultPrinterA(name, &size) ? name : "";
    }

private:
    HANDLE monitors_[2] = {};
};

class VendorBuildTest : public VendorSetupTest, public ::testing::WithParamInterface<VendorBuild> {};

TEST_P(VendorBuildTest, StandsBackForItsOwnMarkAndCompletesItsOwnBuildUnderItsNames) {
    const VendorBuild& b = GetParam();
    // What the wizard's installation left.
    const std::string printLog = PrintLog(b.settingsFile);
    const std::string otherPrintLog = PrintLog(b.otherSettingsFile);
    const std::string runValue = RunValue(b.runValue);
    const std::string otherRunValue = RunValue(b.otherRunValue);
    ASSERT_FALSE(printLog.empty());
    ASSERT_FALSE(runValue.empty());

    // Its own build's mark: nothing happens (a dialog shown would be closed
    // and the settings written all the same).
    WriteProfileStringA(b.setupSection, "AUTOSELECT", "1");
    CallSetupUsbPnp(b.library, "");
    EXPECT_EQ(PrintLog(b.settingsFile), printLog);
    EXPECT_EQ(RunValue(b.runValue), runValue);

    // Only the other build's mark: the library runs.
    WriteProfileStringA(b.setupSection, "AUTOSELECT", "0");
    WriteProfileStringA(b.otherSetupSection, "AUTOSELECT", "1");
    WriteMachineFile(tz::text::Cp936ToUtf16(InProgramFolder(b.databaseFile)), "template");
    for (const char* section : {b.monitorSection, b.otherMonitorSection}) {
        WriteProfileStringA(section, "Connect", "0");
        WriteProfileStringA(section, "StmInUse", "1");
    }
    ASSERT_TRUE(SetDefaultPrinterA(b.otherQueue));
    CallSetupUsbPnp(b.library, ChooseFolder("C:\\Users"));

    const std::string database = std::string("C:\\Users\\") + b.databaseFile;
    EXPECT_EQ(PrintLog(b.settingsFile), database);
    std::string copied;
    EXPECT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPathA(database), copied));
    EXPECT_EQ(copied, "template");
    EXPECT_EQ(RunValue(b.runValue), "\"" + InProgramFolder(b.monitorProgram) + "\"");
    EXPECT_EQ(WinIni(b.monitorSection, "StmInUse"), "0");
    EXPECT_EQ(WinIni(b.monitorSection, "Connect"), "1");
    EXPECT_EQ(WinIni(b.monitorSection, "PgmCode"), "0");
    EXPECT_EQ(DefaultPrinter(), b.queue);
    // The other build's settings are not the library's.
    EXPECT_EQ(PrintLog(b.otherSettingsFile), otherPrintLog);
    EXPECT_EQ(RunValue(b.otherRunValue), otherRunValue);
    EXPECT_EQ(WinIni(b.otherMonitorSection, "Connect"), "0");
    EXPECT_EQ(WinIni(b.otherMonitorSection, "StmInUse"), "1");
}

INSTANTIATE_TEST_SUITE_P(Builds, VendorBuildTest, ::testing::Values(kUsbLibrary, kNetworkLibrary),
                         [](const auto& info) { return std::string(info.param.name); });

// The library's folder dialog on a system whose code is 7 to 13 in its own
// table refuses the system folder (a substring of the lower-cased paths),
// and shows another folder as the shell spelt it; Windows 10, which reports
// 6.2, has no code in its table, so nothing is refused there. The user
// browses and then leaves: the dump shows the dialog after the browse.
TEST_F(VendorSetupTest, TheFolderDialogRefusesTheSystemFolderOnlyOnTheSystemsOfItsTable) {
    constexpr char kRefusal[] = "由于操作系统对系统文件夹(即system32文件夹)作了保护";
    const struct {
        const char* windows;
        const char* folder;
        bool refused;
        const char* shown;  // text 3002 after the browse
    } rows[] = {
        {"6.1.7601", "C:\\Windows\\System32\\Logs", true, ""},
        {"6.1.7601", "C:\\Users\\Public", false, "C:\\Users\\Public"},
        {"10.0.19045", "C:\\Windows\\System32\\Logs", false, "C:\\Windows\\system32\\Logs"},
    };
    ASSERT_TRUE(CreateDirectoryA("C:\\Windows\\System32\\Logs", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Users\\Public", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.windows) + " " + row.folder);
        tz::machine::Profile profile = tz::machine::ReadProfile();
        profile.osVersion = row.windows;
        ASSERT_TRUE(tz::machine::WriteProfile(profile));
        CallSetupUsbPnp(kUsbLibrary.library,
                        std::string("await 3000\nclick 3000\ntype 14148 ") + row.folder + "\nok\ndump\n");
        const std::string dumped = Dumped();
        EXPECT_EQ(dumped.find(kRefusal) != std::string::npos, row.refused);
        EXPECT_EQ(FolderShown(dumped), row.shown);
    }
}

}  // namespace
}  // namespace tz::test
