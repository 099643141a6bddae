/*
 * Checks the machine profile kept in machine.ini, the folders and driver directories derived from
 * its architecture, the environment given to child programs, and provisioning. ReadProfile fills
 * in keys that are missing or empty with defaults, and WriteProfile keeps names byte for byte,
 * including text outside code page 936. Each test works on the fixture's machine root and maps
 * Windows paths to host files through HostPath. Provisioning builds a machine from a profile,
 * leaves files that already exist untouched, and a second run changes nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/provision/provision.h"
#include "platform/spooler/spooler.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;
using tz::machine::HostPath;

namespace {

constexpr char16_t kMachineIni[] = u"C:\\Windows\\System32\\config\\machine.ini";

bool IsDir(const std::u16string& windowsPath) { return fs::is_directory(HostPath(windowsPath)); }

// A failed read is reported as a test failure here, not left to the comparison that follows.
std::string FileText(const std::u16string& windowsPath) {
    std::string bytes;
    EXPECT_TRUE(tz::machine::ReadWholeFile(HostPath(windowsPath), bytes));
    return bytes;
}

// Compares only the four fields these tests set and read back.
bool SameProfile(const tz::machine::Profile& a, const tz::machine::Profile& b) {
    return a.osVersion == b.osVersion && a.architecture == b.architecture && a.computerName == b.computerName &&
           a.userName == b.userName;
}

}  // namespace

class MachineTest : public tz::test::MachineTest {};

TEST_F(MachineTest, ProfileDefaultsForMissingFileAndKeys) {
    // With no machine.ini, every one of the four fields takes its default.
    const auto none = tz::machine::ReadProfile();
    EXPECT_EQ(none.osVersion, "10.0.19045");
    EXPECT_EQ(none.architecture, "x64");
    EXPECT_EQ(none.computerName, "KESTRO-PC");
    EXPECT_EQ(none.userName, "user");

    // An empty UserName counts as missing and takes the default, as do the keys left out; only
    // Architecture comes from the file.
    WriteMachineFile(kMachineIni, "[Machine]\r\nArchitecture=x86\r\nUserName=\r\n");
    const auto partial = tz::machine::ReadProfile();
    EXPECT_EQ(partial.architecture, "x86");
    EXPECT_EQ(partial.osVersion, "10.0.19045");
    EXPECT_EQ(partial.computerName, "KESTRO-PC");
    EXPECT_EQ(partial.userName, "user");
}

TEST_F(MachineTest, ProfileRoundTripsThroughAReadableIniFile) {
    tz::machine::Profile p;
    p.osVersion = "6.1.7601";
    p.architecture = "x86";
    p.computerName = "PRINT-ROOM";
    p.userName = "  \xE5\xBC\xA0\xE4\xB8\x89\"";  // blanks, 张三 and a quote kept as they are
    ASSERT_TRUE(tz::machine::WriteProfile(p));
    // Every field must match exactly, so the leading blanks and the quote survive the ini format.
    EXPECT_TRUE(SameProfile(tz::machine::ReadProfile(), p));

    WCHAR value[32];
    // Reading the file through the Win32 profile API with a 32-character buffer shows that
    // WriteProfile writes an ordinary [Machine] section.
    GetPrivateProfileStringW(u"Machine", u"ComputerName", u"", value, 32, kMachineIni);
    EXPECT_EQ(std::u16string(value), u"PRINT-ROOM");
    EXPECT_NE(FileText(kMachineIni).find("OSVersion=6.1.7601"), std::string::npos);
}

TEST_F(MachineTest, ProfileKeepsNamesOutsideCodePage936) {
    tz::machine::Profile p;
    p.userName = "\xF0\x9F\x99\x82 Jos\xC5\x91";  // U+1F642, U+0151
    ASSERT_TRUE(tz::machine::WriteProfile(p));
    // Characters with no code page 936 form must come back unchanged.
    EXPECT_EQ(tz::machine::ReadProfile().userName, p.userName);
}

TEST_F(MachineTest, FoldersFollowTheArchitecture) {
    struct Case {
        const char* architecture;
        std::u16string programFiles;
        std::u16string environment;
    };
    // Only x86 uses the plain Program Files folder for 32-bit programs; ia64 shares the x64 folder
    // but has its own environment name.
    const Case cases[] = {
        {"x64", u"C:\\Program Files (x86)", u"Windows x64"},
        {"x86", u"C:\\Program Files", u"Windows NT x86"},
        {"ia64", u"C:\\Program Files (x86)", u"Windows IA64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.architecture);
        tz::machine::Profile p;
        p.architecture = c.architecture;
        ASSERT_TRUE(tz::machine::WriteProfile(p));
        EXPECT_EQ(tz::machine::ProgramFilesX86(), c.programFiles);
        EXPECT_EQ(tz::machine::DefaultEnvironment(), c.environment);
        // The Windows and system directories do not depend on the architecture.
        EXPECT_EQ(tz::machine::WindowsDirectory(), u"C:\\Windows");
        EXPECT_EQ(tz::machine::SystemDirectory(), u"C:\\Windows\\system32");
    }
}

TEST_F(MachineTest, DriverDirectoryPerEnvironment) {
    EXPECT_EQ(tz::machine::DriverDirectory(u"Windows x64"), u"C:\\Windows\\system32\\spool\\drivers\\x64");
    // Environment names match without regard to case.
    EXPECT_EQ(tz::machine::DriverDirectory(u"WINDOWS X64"), u"C:\\Windows\\system32\\spool\\drivers\\x64");
    EXPECT_EQ(tz::machine::DriverDirectory(u"windows nt x86"), u"C:\\Windows\\system32\\spool\\drivers\\W32X86");
    EXPECT_EQ(tz::machine::DriverDirectory(u"Windows ia64"), u"C:\\Windows\\system32\\spool\\drivers\\IA64");
    // An unknown name, a trailing blank or an empty name gives an empty path.
    EXPECT_EQ(tz::machine::DriverDirectory(u"Windows PowerPC"), u"");
    EXPECT_EQ(tz::machine::DriverDirectory(u"Windows x64 "), u"");
    EXPECT_EQ(tz::machine::DriverDirectory(u""), u"");
}

// A program started on the machine works on this machine root; the
// variables set for it stand once, in place of those of this process.
TEST_F(MachineTest, ChildEnvironmentNamesThisRootAndTheSettings) {
    const std::string root = tz::machine::Root();
    const char* inherited = std::getenv("TZ9050LB_MACHINE");
    ::setenv("TZ9050LB_UI_ACTIONS", "old.txt", 1);
    ::setenv("TZ9050LB_UI_ACTIONS_KEEP", "kept", 1);
    ::setenv("TZ9050LB_PROCESS_COMMAND_LINE", "creator.exe /x", 1);
    // The machine variable is set only when the process did not inherit it, and is removed again
    // afterwards, which leaves the environment as it was found.
    if (inherited == nullptr) ::setenv("TZ9050LB_MACHINE", root.c_str(), 1);
    // The override list replaces the inherited value of the same name.
    const std::vector<std::string> env = tz::machine::ChildEnvironment({"TZ9050LB_UI_ACTIONS=new.txt"});
    if (inherited == nullptr) ::unsetenv("TZ9050LB_MACHINE");
    ::unsetenv("TZ9050LB_PROCESS_COMMAND_LINE");
    ::unsetenv("TZ9050LB_UI_ACTIONS");
    ::unsetenv("TZ9050LB_UI_ACTIONS_KEEP");
    const auto count = [&](const std::string& prefix) {
        // rfind from position 0 tests for a prefix, so each count is the number of entries that
        // start with it.
        return std::count_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("TZ9050LB_UI_ACTIONS="), 1);
    EXPECT_EQ(count("TZ9050LB_UI_ACTIONS=new.txt"), 1);
    EXPECT_EQ(count("TZ9050LB_UI_ACTIONS_KEEP=kept"), 1) << "a longer name is another variable";
    EXPECT_EQ(count("TZ9050LB_PROCESS_COMMAND_LINE="), 0) << "what this process was told is not the child's";
    EXPECT_EQ(count("TZ9050LB_MACHINE="), 1);
    EXPECT_EQ(count("TZ9050LB_MACHINE=" + root), 1);
    EXPECT_GT(count("PATH="), 0) << "the rest is inherited";
}

TEST_F(MachineTest, ProvisionMakesAFreshMachine) {
    tz::machine::Profile p;
    p.computerName = "FRESH";
    // On an empty root the given profile is written, so its computer name reads back.
    ASSERT_TRUE(tz::provision::ProvisionMachine(p));

    EXPECT_EQ(tz::machine::ReadProfile().computerName, "FRESH");
    for (const auto* dir : {u"C:\\Windows", u"C:\\Windows\\system32", u"C:\\Windows\\system32\\spool\\drivers\\x64\\3",
                            u"C:\\Windows\\system32\\spool\\drivers\\W32X86\\3",
                            u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB"}) {
        EXPECT_TRUE(IsDir(dir)) << tz::machine::HostPath(dir);
    }
    // win.ini is created empty, and forms.ini exists for the spooler's form list.
    EXPECT_EQ(FileText(u"C:\\Windows\\win.ini"), "");
    EXPECT_TRUE(fs::is_regular_file(HostPath(u"C:\\Windows\\system32\\spool\\forms.ini")));

    const auto forms = tz::spooler::Forms();
    const auto builtin = tz::spooler::BuiltinForms();
    // The spooler lists the built-in forms in the same order and with the same sizes, each flagged
    // FORM_BUILTIN.
    ASSERT_EQ(forms.size(), builtin.size());
    for (size_t i = 0; i < forms.size(); ++i) {
        EXPECT_EQ(forms[i].name, builtin[i].name);
        EXPECT_EQ(forms[i].flags, FORM_BUILTIN);
        EXPECT_EQ(forms[i].width, builtin[i].width);
        EXPECT_EQ(forms[i].length, builtin[i].length);
    }
}

TEST_F(MachineTest, ProvisionKeepsExistingFiles) {
    const std::string machineIni = "[Machine]\r\nArchitecture=x86\r\nComputerName=OLD\r\n";
    const std::string winIni = "[windows]\r\nDevice=TZ9050LB,winspool,USB001\r\n";
    const std::string formsIni = "[Label 4x6]\r\nFlags=0\r\nWidth=101600\r\nLength=152400\r\n";
    WriteMachineFile(kMachineIni, machineIni);
    WriteMachineFile(u"C:\\Windows\\win.ini", winIni);
    WriteMachineFile(u"C:\\Windows\\system32\\spool\\forms.ini", formsIni);

    tz::machine::Profile p;
    p.computerName = "NEW";
    // An existing machine.ini wins over the profile passed in: the file stays byte for byte, so
    // NEW is never written.
    ASSERT_TRUE(tz::provision::ProvisionMachine(p));

    EXPECT_EQ(FileText(kMachineIni), machineIni);
    EXPECT_EQ(FileText(u"C:\\Windows\\win.ini"), winIni);
    EXPECT_EQ(FileText(u"C:\\Windows\\system32\\spool\\forms.ini"), formsIni);
    // The machine stays an x86 one: its program folder is the plain one.
    EXPECT_TRUE(IsDir(u"C:\\Program Files\\KESTRO\\TZ9050LB"));
    // An x86 machine gets no Program Files (x86) folder.
    EXPECT_FALSE(IsDir(u"C:\\Program Files (x86)"));
}

TEST_F(MachineTest, ProvisionTwiceChangesNothing) {
    ASSERT_TRUE(tz::provision::ProvisionMachine());
    // A user form is added between the runs, so the second run must keep it and leave both files
    // unchanged.
    ASSERT_TRUE(tz::spooler::AddForm({u"Label 4x6", FORM_USER, 101600, 152400}));
    const std::string forms = FileText(u"C:\\Windows\\system32\\spool\\forms.ini");
    const std::string machine = FileText(kMachineIni);
    ASSERT_TRUE(tz::provision::ProvisionMachine());
    EXPECT_EQ(FileText(u"C:\\Windows\\system32\\spool\\forms.ini"), forms);
    EXPECT_EQ(FileText(kMachineIni), machine);
}
