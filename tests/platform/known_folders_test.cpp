// The known folders on 32- and 64-bit machines, their verification and
// creation, and the user's Programs folder as the provisioned machine keeps
// it in the registry for the shortcut sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/runtime.h"
#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "platform/provision/provision.h"
#include "platform/registry/registry.h"
#include "platform/shell/known_folders.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Key under HKEY_CURRENT_USER that holds the Programs value; its name is plain ASCII, so the same
// text serves the A calls and, after Cp936ToUtf16, the W calls.
constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class KnownFoldersTest : public tz::test::MachineTest {
protected:
    // Writes the profile that the following provisioning and folder lookups read; an ASSERT
    // failure here returns from this helper only, not from the calling test.
    void UseMachine(const char* osVersion, const char* architecture, const char* userName = "user") {
        tz::machine::Profile p;
        p.osVersion = osVersion;
        p.architecture = architecture;
        p.userName = userName;
        ASSERT_TRUE(tz::machine::WriteProfile(p));
    }
    static void MakeFolder(const std::u16string& folder) { fs::create_directories(tz::machine::HostPath(folder)); }

    // The folder's path, freed as the caller must; "#" when no block came.
    static std::u16string Known(REFKNOWNFOLDERID id, DWORD flags, HRESULT expected) {
        // Starts non-null, so "#" shows that the call itself set the pointer to null.
        PWSTR path = reinterpret_cast<PWSTR>(1);
        EXPECT_EQ(SHGetKnownFolderPath(id, flags, nullptr, &path), expected);
        if (path == nullptr) return u"#";
        std::u16string text = path;
        // The block belongs to the caller once returned and is freed only after its text has been
        // copied out.
        CoTaskMemFree(path);
        return text;
    }

    // The Programs value as the shortcut sets read it: code page 936, at
    // most 260 bytes.
    static std::string ProgramsValueA() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
        // Zeroed and 260 bytes long, so a value of up to 259 bytes plus its terminator fits; size
        // goes in as the buffer length.
        char value[260] = {};
        DWORD size = sizeof value, type = 0;
        const LSTATUS status =
            RegQueryValueExA(key, "Programs", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
        // A missing value and a value of another type both read as "(no value)", so neither can
        // pass for a path.
        if (status != ERROR_SUCCESS || type != REG_SZ) return "(no value)";
        return value;
    }
};

TEST_F(KnownFoldersTest, FoldersOfThirtyTwoAndSixtyFourBitMachines) {
    // This test program is a 64-bit image: Program Files is the native folder.
    ASSERT_FALSE(tz::process::IsWow64());
    const std::u16string programs = u"C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    struct Case {
        const char* architecture;
        const KNOWNFOLDERID* id;
        const char* name;
        std::u16string folder;
    };
    // On x64 the two Program Files ids give different folders; on x86 both give C:\Program Files,
    // while Programs, Windows and System are the same on both.
    const Case cases[] = {
        {"x64", &FOLDERID_ProgramFilesX86, "ProgramFilesX86", u"C:\\Program Files (x86)"},
        {"x64", &FOLDERID_ProgramFiles, "ProgramFiles", u"C:\\Program Files"},
        {"x64", &FOLDERID_Programs, "Programs", programs},
        {"x64", &FOLDERID_Windows, "Windows", u"C:\\Windows"},
        {"x64", &FOLDERID_System, "System", u"C:\\Windows\\system32"},
        {"x86", &FOLDERID_ProgramFilesX86, "ProgramFilesX86", u"C:\\Program Files"},
        {"x86", &FOLDERID_ProgramFiles, "ProgramFiles", u"C:\\Program Files"},
        {"x86", &FOLDERID_Programs, "Programs", programs},
        {"x86", &FOLDERID_Windows, "Windows", u"C:\\Windows"},
        {"x86", &FOLDERID_System, "System", u"C:\\Windows\\system32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.architecture) + " " + c.name);
        // Each case starts from an empty machine root, so folders provisioned for the previous
        // architecture cannot satisfy this one's verification.
        fs::remove_all(root());
        fs::create_directories(root());
        UseMachine("10.0.19045", c.architecture);
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        // KF_FLAG_DEFAULT verifies that the folder exists, so this also checks that provisioning
        // made it.
        EXPECT_EQ(Known(*c.id, KF_FLAG_DEFAULT, S_OK), c.folder);
    }
}

TEST_F(KnownFoldersTest, AMissingFolderIsVerifiedOrMade) {
    // There is no provisioning here, so Program Files (x86) does not exist when the lookups start.
    UseMachine("6.1.7601", "x64");
    const std::u16string x86 = u"C:\\Program Files (x86)";
    // With default flags the folder is verified; a missing one gives file-not-found and a null
    // path.
    EXPECT_EQ(Known(FOLDERID_ProgramFilesX86, KF_FLAG_DEFAULT, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), u"#");
    // KF_FLAG_DONT_VERIFY returns the path without checking the disk.
    EXPECT_EQ(Known(FOLDERID_ProgramFilesX86, KF_FLAG_DONT_VERIFY, S_OK), x86);
    EXPECT_FALSE(fs::exists(tz::machine::HostPath(x86))) << "asking without the create flag makes nothing";
    // KF_FLAG_CREATE makes the folder, after which a plain verified lookup succeeds.
    EXPECT_EQ(Known(FOLDERID_ProgramFilesX86, KF_FLAG_CREATE, S_OK), x86);
    EXPECT_TRUE(fs::is_directory(tz::machine::HostPath(x86)));
    EXPECT_EQ(Known(FOLDERID_ProgramFilesX86, KF_FLAG_DEFAULT, S_OK), x86);

    // A file where the folder should be is no folder, and none can be made.
    WriteMachineFile(u"C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs", "not a folder");
    // A regular file at the path fails verification the same way a missing folder does.
    EXPECT_EQ(Known(FOLDERID_Programs, KF_FLAG_DEFAULT, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), u"#");
    // Creating over the file fails with access denied rather than file-not-found, and still gives
    // no path.
    EXPECT_EQ(Known(FOLDERID_Programs, KF_FLAG_CREATE, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), u"#");
}

TEST_F(KnownFoldersTest, UnknownIdsAndFaultsGiveNoPath) {
    UseMachine("10.0.19045", "x64");
    ASSERT_TRUE(tz::provision::ProvisionMachine());
    // {FDD39AD0-238F-46AF-ADB4-6C85480369C7} (Documents) is no folder of this machine.
    const KNOWNFOLDERID documents = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
    // An id the machine has no folder for gives E_INVALIDARG, and KF_FLAG_CREATE does not change
    // that.
    EXPECT_EQ(Known(documents, KF_FLAG_DEFAULT, E_INVALIDARG), u"#");
    EXPECT_EQ(Known(documents, KF_FLAG_CREATE, E_INVALIDARG), u"#");
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Windows, 0, nullptr, nullptr), E_INVALIDARG);
    // The armed fault makes the next call fail with its Win32 error as an HRESULT; the call after
    // it succeeds, so the fault covers one call.
    tz::fault::Arm("SHGetKnownFolderPath", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Known(FOLDERID_Windows, KF_FLAG_DEFAULT, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)), u"#");
    EXPECT_EQ(Known(FOLDERID_Windows, KF_FLAG_DEFAULT, S_OK), u"C:\\Windows");
}

TEST_F(KnownFoldersTest, ProvisionRecordsAndMakesTheProgramsFolder) {
    struct Case {
        const char* osVersion;
        const char* userName;
        std::u16string folder;
        std::string folderA;  // the same in code page 936
    };
    // Versions 5.x place Programs under Documents and Settings with non-ASCII folder names, and
    // 6.0 and later under Users; the registry value must match folderA byte for byte.
    const Case cases[] = {
        {"5.1.2600", "user", u"C:\\Documents and Settings\\user\\「开始」菜单\\程序",
         "C:\\Documents and Settings\\user\\\xA1\xB8\xBF\xAA\xCA\xBC\xA1\xB9\xB2\xCB\xB5\xA5\\\xB3\xCC\xD0\xF2"},
        {"5.2.3790", "\xE5\xBC\xA0\xE4\xB8\x89", u"C:\\Documents and Settings\\张三\\「开始」菜单\\程序",
         "C:\\Documents and Settings\\\xD5\xC5\xC8\xFD\\\xA1\xB8\xBF\xAA\xCA\xBC\xA1\xB9\xB2\xCB\xB5\xA5\\\xB3\xCC\xD0"
         "\xF2"},
        {"6.0.6002", "user", u"C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
         "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
        {"10.0.19045", "\xE5\xBC\xA0\xE4\xB8\x89",
         u"C:\\Users\\张三\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
         "C:\\Users\\\xD5\xC5\xC8\xFD\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.osVersion);
        // Each case gets a fresh root, because a Programs value already present is kept and would
        // otherwise carry over to the next version.
        fs::remove_all(root());
        fs::create_directories(root());
        UseMachine(c.osVersion, "x64", c.userName);
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        // The value is read through the A call as code page 936 bytes.
        EXPECT_EQ(ProgramsValueA(), c.folderA);
        // Provisioning also makes the folder, and the default-flag lookup that follows verifies
        // it.
        EXPECT_TRUE(fs::is_directory(tz::machine::HostPath(c.folder)));
        EXPECT_EQ(Known(FOLDERID_Programs, KF_FLAG_DEFAULT, S_OK), c.folder);
        WCHAR path[MAX_PATH] = {};
        // The CSIDL call must give the same folder as the known-folder lookup.
        EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
        EXPECT_EQ(std::u16string(path), c.folder);
        // Provisioned, the known folders are there to be found.
        EXPECT_EQ(Known(FOLDERID_ProgramFiles, KF_FLAG_DEFAULT, S_OK), u"C:\\Program Files");
        EXPECT_EQ(Known(FOLDERID_ProgramFilesX86, KF_FLAG_DEFAULT, S_OK), u"C:\\Program Files (x86)");
    }
}

TEST_F(KnownFoldersTest, AProgramsValueThatIsThereStays) {
    UseMachine("10.0.19045", "x64");
    HKEY key = nullptr;
    // The key and value are set through the W calls before any provisioning, so provisioning finds
    // the value already in place.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tz::text::Cp936ToUtf16(kShellFolders).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    static const char16_t kMoved[] = u"E:\\Start\\Programs";
    // sizeof kMoved counts the terminating null, so the stored size includes it.
    ASSERT_EQ(RegSetValueExW(key, u"Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(kMoved), sizeof kMoved),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(tz::provision::ProvisionMachine());
    // Provisioning leaves the existing value as it is, even though it names another drive; the A
    // read gives back the same ASCII text.
    EXPECT_EQ(ProgramsValueA(), "E:\\Start\\Programs");
}

}  // namespace
