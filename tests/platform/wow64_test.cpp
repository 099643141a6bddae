// The file-system redirection of a 32-bit program on a 64-bit machine: the
// paths it changes and those it leaves, the file calls that follow it, its
// switch per thread, and the folders of the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "platform/process/image.h"
#include "platform/process/wow64.h"
#include "platform/profile/profile.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;
using tz::machine::HostPath;

namespace {

// Fixture helpers for the tests below: they set up a machine of a chosen processor, make files
// through the program's file calls, and check where those files really sit on the host.
class Wow64Test : public tz::test::MachineTest {
protected:
    // Provisions a machine for the given architecture and writes its profile. An ASSERT_TRUE
    // failure here ends only this helper, not the calling test.
    void UseMachine(const char* architecture) {
        tz::machine::Profile p;
        p.architecture = architecture;
        ASSERT_TRUE(tz::provision::ProvisionMachine(p));
        ASSERT_TRUE(tz::machine::WriteProfile(p));
    }
    // Makes the file through CreateFileW; false when the call failed.
    static bool Make(const std::u16string& path) {
        // Only the parent of the named path is created on the host. When the call is redirected,
        // the caller must make the redirected parent itself.
        fs::create_directories(fs::path(HostPath(path)).parent_path());
        // CREATE_NEW fails if the file already exists, so each case must start without it. That is
        // why every case removes its file afterwards.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }
    // Looks at the host path directly, bypassing any redirection, so it shows where a file
    // actually landed.
    static bool Exists(const std::u16string& windowsPath) { return fs::exists(HostPath(windowsPath)); }
};

// Where a file call of each program lands, by path: the redirected place
// for a 32-bit program with its redirection on, on a 64-bit machine; the
// place named in every other case.
TEST_F(Wow64Test, RedirectedPathsAndTheExemptFolders) {
    // A null redirected means the path is exempt or outside System32, and the file always lands
    // where it was named.
    struct Case {
        const char16_t* named;
        const char16_t* redirected;  // where it lands when redirected
    };
    // The cases cover mixed case and forward slashes, dot segments that resolve to System32, and a
    // rootless path taken as drive C. They also cover the exempt subfolders (drivers\etc, spool,
    // CatRoot, catroot2, LogFiles) and lookalikes that must stay put: System32x, a nested
    // System32, drive D and SysWOW64 itself.
    const Case cases[] = {
        {u"C:\\Windows\\System32\\a.dll", u"C:\\Windows\\SysWOW64\\a.dll"},
        {u"c:/windows/SYSTEM32/sub/b.dll", u"C:\\Windows\\SysWOW64\\sub\\b.dll"},
        {u"C:\\Windows\\Temp\\..\\.\\System32\\c.dll", u"C:\\Windows\\SysWOW64\\c.dll"},
        {u"\\Windows\\system32\\d.dll", u"C:\\Windows\\SysWOW64\\d.dll"},
        {u"C:\\Windows\\System32\\drivers\\e.sys", u"C:\\Windows\\SysWOW64\\drivers\\e.sys"},
        {u"C:\\Windows\\System32\\drivers\\etc\\hosts", nullptr},
        {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\f.dll", nullptr},
        {u"C:\\Windows\\System32\\CatRoot\\g.cat", nullptr},
        {u"C:\\Windows\\System32\\catroot2\\h.log", nullptr},
        {u"C:\\Windows\\System32\\LogFiles\\i.log", nullptr},
        {u"C:\\Windows\\System32x\\j.dll", nullptr},
        {u"C:\\Windows\\k\\System32\\k.dll", nullptr},
        {u"D:\\Windows\\System32\\l.dll", nullptr},
        {u"C:\\Windows\\SysWOW64\\m.dll", nullptr},
    };
    struct Mode {
        const char* name;
        const char* architecture;
        int bits;
        bool off;
        bool redirects;
    };
    // Only the first two modes redirect: a 32-bit image on a 64-bit machine with the switch left
    // on.
    const Mode modes[] = {
        {"32-bit on x64", "x64", 32, false, true},
        {"32-bit on ia64", "ia64", 32, false, true},
        {"32-bit on x64, redirection off", "x64", 32, true, false},
        {"64-bit on x64", "x64", 64, false, false},
        {"32-bit on x86", "x86", 32, false, false},
    };
    for (const Mode& m : modes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + ": " + tz::text::Utf16ToUtf8(c.named));
            // Each case sets up the machine and plays the image again; Restore at the end of the
            // loop pairs with PlayImage.
            UseMachine(m.architecture);
            tz::process::test::PlayImage(m.bits);
            PVOID old = nullptr;
            if (m.off) {
                ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
            }
            // For example, a.dll under "32-bit on x64" lands in SysWOW64\a.dll, while under
            // "64-bit on x64" it stays at System32\a.dll.
            const std::u16string lands = m.redirects && c.redirected ? c.redirected : c.named;
            // Make creates only the named parent. For sub\b.dll, SysWOW64\sub must exist before a
            // redirected CreateFileW can land there.
            if (c.redirected) fs::create_directories(fs::path(HostPath(c.redirected)).parent_path());
            ASSERT_TRUE(Make(c.named));
            EXPECT_TRUE(Exists(lands));
            if (c.redirected) {
                // Exactly one of the two places holds the file, so a redirected call never also
                // writes the named path.
                EXPECT_NE(Exists(c.redirected), Exists(c.named)) << "one file, in one place";
            }
            // Reverting before cleanup means the next case starts with redirection on.
            if (m.off) {
                ASSERT_TRUE(Wow64RevertWow64FsRedirection(old));
            }
            fs::remove_all(HostPath(lands));
            tz::process::test::Restore();
        }
    }
}

// Every file call of the program reaches the redirected place; the
// machine's own stores (here its profile, in system32\config) do not.
TEST_F(Wow64Test, FileCallsFollowTheRedirectionStoresDoNot) {
    // An ia64 machine is used to show that redirection is not tied to x64.
    UseMachine("ia64");
    tz::process::test::PlayImage(32);
    ASSERT_TRUE(Make(u"C:\\Windows\\System32\\old.dll"));
    EXPECT_TRUE(Exists(u"C:\\Windows\\SysWOW64\\old.dll"));
    // Attribute calls on the System32 path read and change the file that now sits in SysWOW64.
    EXPECT_NE(GetFileAttributesW(u"C:\\Windows\\System32\\old.dll"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(SetFileAttributesW(u"C:\\Windows\\System32\\old.dll", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\System32\\old.dll"), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(SetFileAttributesW(u"C:\\Windows\\System32\\old.dll", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(MoveFileExW(u"C:\\Windows\\System32\\old.dll", u"C:\\Windows\\System32\\new.dll", 0));
    EXPECT_TRUE(Exists(u"C:\\Windows\\SysWOW64\\new.dll"));
    EXPECT_TRUE(CreateDirectoryW(u"C:\\Windows\\System32\\sub", nullptr));
    EXPECT_TRUE(fs::is_directory(HostPath(u"C:\\Windows\\SysWOW64\\sub")));
    // The directory is made only in the redirected place.
    EXPECT_FALSE(Exists(u"C:\\Windows\\System32\\sub"));
    EXPECT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\new.dll"));
    EXPECT_FALSE(Exists(u"C:\\Windows\\SysWOW64\\new.dll"));

    // The profile lives in system32\config; it is read where it is.
    EXPECT_EQ(tz::machine::ReadProfile().architecture, "ia64");
    EXPECT_EQ(tz::machine::DefaultEnvironment(), u"Windows IA64");
    // Although redirection is on, the store under system32\config is written where it is named.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"V", u"C:\\Windows\\System32\\config\\store.ini"));
    EXPECT_TRUE(Exists(u"C:\\Windows\\System32\\config\\store.ini"));
}

// The switch belongs to the thread; a disabling call inside another gives
// back the state before it.
TEST_F(Wow64Test, SwitchPerThreadAndNested) {
    UseMachine("x64");
    tz::process::test::PlayImage(32);
    PVOID outer = nullptr;
    PVOID inner = nullptr;
    // outer receives the state in force before this call, which is on.
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&outer));
    EXPECT_FALSE(tz::process::RedirectionOn());
    bool otherThreadRedirected = false;
    // A new thread starts with redirection on and maps System32 paths, whatever the switch of the
    // thread that started it.
    std::thread other([&] {
        otherThreadRedirected = tz::process::RedirectionOn() &&
                                tz::process::RedirectedPath(u"C:\\Windows\\System32\\x") == u"C:\\Windows\\SysWOW64\\x";
    });
    other.join();
    EXPECT_TRUE(otherThreadRedirected);
    // inner records "off", so reverting it keeps redirection off until outer is reverted.
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&inner));
    ASSERT_TRUE(Wow64RevertWow64FsRedirection(inner));
    EXPECT_FALSE(tz::process::RedirectionOn()) << "the inner revert leaves it off";
    ASSERT_TRUE(Wow64RevertWow64FsRedirection(outer));
    EXPECT_TRUE(tz::process::RedirectionOn());
    // A null out-pointer is rejected with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(Wow64DisableWow64FsRedirection(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A value that no disable call returned is rejected, and the switch stays on.
    EXPECT_FALSE(Wow64RevertWow64FsRedirection(reinterpret_cast<PVOID>(static_cast<uintptr_t>(0x55))));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(tz::process::RedirectionOn());

    // On an x86 machine both calls fail with ERROR_INVALID_FUNCTION, even though the 32-bit image
    // is still played.
    UseMachine("x86");
    PVOID old = nullptr;
    EXPECT_FALSE(Wow64DisableWow64FsRedirection(&old));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    EXPECT_FALSE(Wow64RevertWow64FsRedirection(old));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
}

// Sizes are counted in characters. The folder is 19 characters, so a buffer of 0 or 19 returns 20,
// the size needed with the terminator. A buffer of 20 receives the copy, and the call returns 19.
TEST_F(Wow64Test, Wow64DirectoryBufferRules) {
    UseMachine("x64");
    const std::string folder = "C:\\Windows\\SysWOW64";
    // Only the first element is '#'; the rest are zero.
    char narrow[MAX_PATH] = {'#'};
    EXPECT_EQ(GetSystemWow64DirectoryA(narrow, 0), folder.size() + 1);
    EXPECT_EQ(narrow[0], '#') << "a buffer too small is left as it was";
    EXPECT_EQ(GetSystemWow64DirectoryA(narrow, static_cast<UINT>(folder.size())), folder.size() + 1);
    EXPECT_EQ(GetSystemWow64DirectoryA(narrow, static_cast<UINT>(folder.size() + 1)), folder.size());
    EXPECT_EQ(std::string(narrow), folder);
    // A null buffer with size 0 only reports the size needed.
    EXPECT_EQ(GetSystemWow64DirectoryA(nullptr, 0), folder.size() + 1);
}

// Program Files always exists. Program Files (x86) and SysWOW64 appear only on 64-bit processors,
// and the spool driver folder is named per processor.
TEST_F(Wow64Test, ProvisionMakesTheFoldersOfTheProcessor) {
    struct Case {
        const char* architecture;
        bool wow64Folders;
        const char16_t* driverFolder;
    };
    const Case cases[] = {
        {"x64", true, u"C:\\Windows\\system32\\spool\\drivers\\x64\\3"},
        {"ia64", true, u"C:\\Windows\\system32\\spool\\drivers\\IA64\\3"},
        {"x86", false, u"C:\\Windows\\system32\\spool\\drivers\\W32X86\\3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.architecture);
        // The host C tree is wiped so folders from the previous architecture cannot satisfy this
        // case's checks.
        fs::remove_all(root() + "/C");
        tz::machine::Profile p;
        p.architecture = c.architecture;
        ASSERT_TRUE(tz::provision::ProvisionMachine(p));
        EXPECT_TRUE(fs::is_directory(HostPath(u"C:\\Program Files")));
        EXPECT_EQ(fs::is_directory(HostPath(u"C:\\Program Files (x86)")), c.wow64Folders);
        EXPECT_EQ(fs::is_directory(HostPath(u"C:\\Windows\\SysWOW64")), c.wow64Folders);
        EXPECT_TRUE(fs::is_directory(HostPath(c.driverFolder)));
    }
}

}  // namespace
