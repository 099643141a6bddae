// The Start-menu group of the account that runs the wizard: which shortcuts
// are made for the tools that are there, the status monitors' shortcuts of
// both builds, and what the removal takes away.
#include <gtest/gtest.h>

#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_link.h"
#include "platform/text/text.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"
#include "tests/setup/install_fixture.h"

namespace tz::test {
namespace {

// The group lies under the account's Programs folder. The last test shows that without the
// "Programs" Shell Folders value nothing is made there.
constexpr char kGroup[] = "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\TZ9050LB";
// Which files exist here decides which links are made and what the removal deletes.
constexpr char kProgramFolder[] = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";

class ShortcutsTest : public InstallTest {
protected:
    // Only the file's existence matters; its content is two bytes. The name is CP936 text, so the
    // Chinese names built with Ansi keep their meaning once converted to UTF-16.
    void Program(const char* file) {
        WriteMachineFile(tz::text::Cp936ToUtf16(std::string(kProgramFolder) + "\\" + file), "MZ");
    }
    // The target and description a link file names, read back through the
    // shell link object.
    std::pair<std::string, std::string> Link(const std::string& name) {
        // Each call balances this with the CoUninitialize below, so Link can be called any number
        // of times in one test.
        CoInitialize(nullptr);
        IShellLinkA* link = nullptr;
        IPersistFile* file = nullptr;
        std::pair<std::string, std::string> read;
        // The ANSI interface returns the target and description as narrow strings, comparable with
        // kProgramFolder and Ansi names.
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       reinterpret_cast<void**>(&link))) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // IPersistFile::Load takes a wide path, hence the CP936 conversion.
            const std::u16string path = tz::text::Cp936ToUtf16(std::string(kGroup) + "\\" + name);
            // On a failed load, read stays a pair of empty strings, so a missing link fails the
            // comparison instead of crashing.
            if (SUCCEEDED(file->Load(path.c_str(), 0))) {
                // Zeroed buffers keep the strings empty if GetPath or GetDescription write
                // nothing.
                char target[MAX_PATH] = {};
                char description[MAX_PATH] = {};
                link->GetPath(target, MAX_PATH, nullptr, 0);
                link->GetDescription(description, MAX_PATH);
                read = {target, description};
            }
        }
        // The null checks cover a failed CoCreateInstance or QueryInterface; each interface taken
        // is released once.
        if (file) file->Release();
        if (link) link->Release();
        CoUninitialize();
        return read;
    }
    bool InGroup(const std::string& name) { return Exists(std::string(kGroup) + "\\" + name); }
    setup::CPrintDriver installer;
};

// A link is named after the tool's file name plus ".lnk", and its description is that file name.
TEST_F(ShortcutsTest, ToolsThatAreThereGetALinkNamedWithTheirExtension) {
    Program("TZ9050LB_IP_Set.exe");
    Program(setup::Ansi("TZ9050LB_使用说明书.pdf"));
    installer.CreateToolShortcuts();
    EXPECT_EQ(Link("TZ9050LB_IP_Set.exe.lnk"), std::make_pair(std::string(kProgramFolder) + "\\TZ9050LB_IP_Set.exe",
                                                              std::string("TZ9050LB_IP_Set.exe")));
    EXPECT_EQ(Link(setup::Ansi("TZ9050LB_使用说明书.pdf.lnk")).first,
              std::string(kProgramFolder) + setup::Ansi("\\TZ9050LB_使用说明书.pdf"));
    // Tools whose files were never written get no link.
    for (const char* missing : {setup::Ansi("TZ9050LB_精度校准工具.exe.lnk"),
                                setup::Ansi("TZ9050LB_精度校准样张.pdf.lnk"), setup::Ansi("指纹管理软件.exe.lnk")})
        EXPECT_FALSE(InGroup(missing)) << missing;
}

TEST_F(ShortcutsTest, EachBuildsStatusMonitorHasItsOwnLink) {
    Program("TZ9050LB_PSM.EXE");
    installer.CreateMonitorShortcut(setup::kUsbBuild);
    installer.CreateMonitorShortcut(setup::kNetworkBuild);  // its program is not there
    EXPECT_EQ(Link(setup::Ansi("TZ9050LB状态监视.lnk")),
              std::make_pair(std::string(kProgramFolder) + "\\TZ9050LB_PSM.EXE",
                             std::string(setup::Ansi("TZ9050LB状态监视"))));
    EXPECT_FALSE(InGroup(setup::Ansi("TZ9050LB_NET状态监视.lnk")));
    Program("TZ9050LB_NET_PSM.EXE");
    // Once the network build's program exists, the same call makes its link.
    installer.CreateMonitorShortcut(setup::kNetworkBuild);
    EXPECT_TRUE(InGroup(setup::Ansi("TZ9050LB_NET状态监视.lnk")));
    // Removing one build's link leaves the other build's link in place.
    installer.RemoveMonitorShortcut(setup::kUsbBuild);
    EXPECT_FALSE(InGroup(setup::Ansi("TZ9050LB状态监视.lnk")));
    EXPECT_TRUE(InGroup(setup::Ansi("TZ9050LB_NET状态监视.lnk")));
}

TEST_F(ShortcutsTest, TheRemovalTakesTheToolsAndBitmapsAndAnEmptyGroup) {
    Program("TZ9050LB_IP_Set.exe");
    Program("WaterMarkA4.bmp");
    Program("TZ9050LB_PSM.EXE");
    installer.CreateToolShortcuts();
    installer.CreateMonitorShortcut(setup::kUsbBuild);
    // The other build's monitor link keeps the group.
    installer.RemoveToolShortcuts();
    EXPECT_FALSE(InGroup("TZ9050LB_IP_Set.exe.lnk"));
    EXPECT_TRUE(InGroup(setup::Ansi("TZ9050LB状态监视.lnk")));
    EXPECT_FALSE(Exists(std::string(kProgramFolder) + "\\TZ9050LB_IP_Set.exe"));
    EXPECT_FALSE(Exists(std::string(kProgramFolder) + "\\WaterMarkA4.bmp"));
    EXPECT_TRUE(Exists(std::string(kProgramFolder) + "\\TZ9050LB_PSM.EXE"));
    installer.RemoveMonitorShortcut(setup::kUsbBuild);
    // With the monitor link gone the group is empty, and this second removal deletes it.
    installer.RemoveToolShortcuts();
    EXPECT_FALSE(Exists(std::string(kGroup)));
}

TEST_F(ShortcutsTest, WithoutTheProgramsFolderNothingIsMadeOrRemoved) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // With the Programs folder unknown, both creation and removal have nowhere to work.
    RegDeleteValueA(key, "Programs");
    RegCloseKey(key);
    Program("TZ9050LB_PSM.EXE");
    installer.CreateMonitorShortcut(setup::kUsbBuild);
    installer.CreateToolShortcuts();
    EXPECT_FALSE(Exists(std::string(kGroup)));
    installer.RemoveToolShortcuts();
    // The removal deleted no file either.
    EXPECT_TRUE(Exists(std::string(kProgramFolder) + "\\TZ9050LB_PSM.EXE"));
}

}  // namespace
}  // namespace tz::test
