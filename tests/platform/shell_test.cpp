/*
 * Checks SHGetFolderPathW and SHGetFolderPathA against the machine profile: each test writes a
 * profile with UseMachine, then asks for folders by CSIDL through FolderW and FolderA, which check
 * the returned HRESULT. The architecture decides where CSIDL_PROGRAM_FILESX86 points, and the
 * profile's user name fills the Programs path. CSIDL_FLAG_CREATE alone makes a folder on the host.
 * Unknown ids, a null buffer and armed faults yield errors, with the buffer emptied.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/machine/machine.h"
#include "platform/shell/shell.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {



// The buffer starts as '#' so the tests can see that a failing call empties it.
std::u16string FolderW(int csidl, HRESULT expected = S_OK) {
    WCHAR path[MAX_PATH] = {u'#', 0};
    EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), expected);
    return path;
}

std::string FolderA(int csidl) {
    char path[MAX_PATH] = {'#', 0};
    EXPECT_EQ(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    return path;
}

}  // namespace

// Writes a profile with the given architecture and user name; the folder calls after it answer
// from that profile.
class ShellTest : public tz::test::MachineTest {
protected:
    void UseMachine(const char* architecture, const char* userName = "user") {
        tz::machine::Profile p;
        p.architecture = architecture;
        p.userName = userName;
        ASSERT_TRUE(tz::machine::WriteProfile(p));
    }
};

TEST_F(ShellTest, FoldersPerArchitecture) {
    const std::u16string programs = u"C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    struct Case {
        const char* architecture;
        int csidl;
        std::u16string folder;
    };
    // On x86, CSIDL_PROGRAM_FILESX86 gives the same C:\Program Files as CSIDL_PROGRAM_FILES.
    const Case cases[] = {
        {"x64", CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
        {"x64", CSIDL_PROGRAM_FILESX86, u"C:\\Program Files (x86)"},
        {"x64", CSIDL_WINDOWS, u"C:\\Windows"},
        {"x64", CSIDL_SYSTEM, u"C:\\Windows\\system32"},
        {"x64", CSIDL_PROGRAMS, programs},
        {"x86", CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
        {"x86", CSIDL_PROGRAM_FILESX86, u"C:\\Program Files"},
        {"x86", CSIDL_WINDOWS, u"C:\\Windows"},
        {"x86", CSIDL_SYSTEM, u"C:\\Windows\\system32"},
        {"x86", CSIDL_PROGRAMS, programs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.architecture) + " csidl " + std::to_string(c.csidl));
        UseMachine(c.architecture);
        EXPECT_EQ(FolderW(c.csidl), c.folder);
        EXPECT_EQ(FolderA(c.csidl), std::string(c.folder.begin(), c.folder.end()));  // all ASCII
    }
}

TEST_F(ShellTest, ProgramsFolderOfTheProfilesUser) {
    UseMachine("x64", "\xE5\xBC\xA0\xE4\xB8\x89");  // 张三
    EXPECT_EQ(FolderW(CSIDL_PROGRAMS),
              u"C:\\Users\\\u5F20\u4E09\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
    // The ANSI call converts the user's name to the narrow code page.
    EXPECT_EQ(FolderA(CSIDL_PROGRAMS),
              "C:\\Users\\\xD5\xC5\xC8\xFD\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
}

TEST_F(ShellTest, CreateFlagMakesTheFolder) {
    UseMachine("x64");
    const std::u16string programs = FolderW(CSIDL_PROGRAMS);
    EXPECT_FALSE(fs::exists(tz::machine::HostPath(programs)));  // asking alone makes nothing
    // Only CSIDL_FLAG_CREATE makes the folder on the host, and the path returned is the same.
    EXPECT_EQ(FolderW(CSIDL_PROGRAMS | CSIDL_FLAG_CREATE), programs);
    EXPECT_TRUE(fs::is_directory(tz::machine::HostPath(programs)));
    EXPECT_EQ(FolderW(CSIDL_PROGRAM_FILESX86 | CSIDL_FLAG_CREATE), u"C:\\Program Files (x86)");
    EXPECT_TRUE(fs::is_directory(tz::machine::HostPath(u"C:\\Program Files (x86)")));
}

TEST_F(ShellTest, UnknownIdsAndFaults) {
    UseMachine("x64");
    for (int csidl : {0x0005, 0x007F, 0x00FF}) {  // 0x0005 (Documents) is not a folder of this machine
        SCOPED_TRACE(csidl);
        EXPECT_EQ(FolderW(csidl, E_INVALIDARG), u"");
    }
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, nullptr), E_INVALIDARG);

    // Each Arm fails only the next call, so the FolderW calls at the end succeed again.
    tz::fault::Arm("SHGetFolderPath", ERROR_ACCESS_DENIED);
    EXPECT_EQ(FolderW(CSIDL_WINDOWS, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), u"");
    tz::fault::Arm("SHGetFolderPath", ERROR_NOT_ENOUGH_MEMORY);
    char narrow[MAX_PATH];
    // The narrow call fails with the armed error even though it asks to create the folder.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, narrow),
              static_cast<HRESULT>(0x80070008u));
    EXPECT_FALSE(fs::exists(tz::machine::HostPath(FolderW(CSIDL_PROGRAMS))));  // a failed call makes nothing
    EXPECT_EQ(FolderW(CSIDL_WINDOWS), u"C:\\Windows");
}
