// The file set moved between the package and the machine: where each file
// of the copy tables lands on 32- and 64-bit Windows, the model's INF copies
// found among OEM0 to OEM999, the access the data files get, and a print
// log in the program folder kept through a reinstallation and the
// uninstallation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/security/security.h"
#include "platform/text/text.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/driver.h"
#include "tests/setup/install_fixture.h"

namespace tz::test {
namespace {

using setup::CPrintDriver;

class FileCopyTest : public InstallTest {
protected:
    // Whether the object's access list grants the local Users group write
    // access.
    bool UsersMayWrite(const std::string& path) {
        PACL list = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                  nullptr, &descriptor) != ERROR_SUCCESS)
            return false;
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID users = nullptr;
        AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &users);
        bool mayWrite = false;
        ACL_SIZE_INFORMATION size{};
        GetAclInformation(list, &size, sizeof size, AclSizeInformation);
        for (DWORD i = 0; i < size.AceCount; ++i) {
            ACCESS_ALLOWED_ACE* ace = nullptr;
            if (!GetAce(list, i, reinterpret_cast<LPVOID*>(&ace))) continue;
            if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && EqualSid(&ace->SidStart, users) &&
                (ace->Mask & FILE_WRITE_DATA) != 0)
                mayWrite = true;
        }
        FreeSid(users);
        LocalFree(descriptor);
        return mayWrite;
    }
};

const char* const kProgramFolderFiles[] = {
    "TZ9050LB_SMD.DAT",       "TZ9050LB_EXEPrintLog.DLL",
    "TZ9050LB_PLg.MDB",       "WaterMarkA4.bmp",
    "WaterMarkA4_1200.bmp",   "WaterMarkB5.bmp",
    "WaterMarkB5_1200.bmp",   "WaterMarkC16K.bmp",
    "WaterMarkC16K_1200.bmp", setup::Ansi("TZ9050LB_使用说明书.pdf"),
    "TZ9050LB_PSM.EXE",
};
const char* const kDriverFiles[] = {
    "TZ9050LB_UNIDRV.HLP", "TZ9050LB_DRV.DLL", "TZ9050LB_PUI.DLL", "TZ9050LB_STDNAMES.GPD",
    "TZ9050LB_RES.DAT",    "TZ9050LB_DRV.INI", "TZ9050LB_DRV.GPD",
};

TEST_F(FileCopyTest, EachFileLandsWhereTheTablesSayOn32And64BitWindows) {
    const struct {
        const char* version;
        const char* architecture;
        const char* programFolder;
        const char* driverDirectory;
    } machines[] = {
        {"10.0.19045", "x64", "C:\\Program Files (x86)\\KESTRO\\TZ9050LB",
         "C:\\Windows\\system32\\spool\\drivers\\x64"},
        {"6.1.7601", "x86", "C:\\Program Files\\KESTRO\\TZ9050LB", "C:\\Windows\\system32\\spool\\drivers\\W32X86"},
    };
    for (const auto& machine : machines) {
        SCOPED_TRACE(machine.architecture);
        UseWindows(machine.version, machine.architecture);
        CPrintDriver installer;
        ASSERT_EQ(installer.CopyDriverFiles(setup::kUsbBuild), 0);
        for (const char* file : kProgramFolderFiles)
            EXPECT_TRUE(Exists(std::string(machine.programFolder) + "\\" + file)) << file;
        // Tools the package does not ship are passed over.
        EXPECT_FALSE(Exists(std::string(machine.programFolder) + "\\TZ9050LB_IP_Set.exe"));
        for (const char* file : kDriverFiles)
            EXPECT_TRUE(Exists(std::string(machine.driverDirectory) + "\\" + file)) << file;
        // The language monitor and the vendor library in the native system
        // folder, never in the 32-bit one.
        const bool is64 = std::string(machine.architecture) == "x64";
        EXPECT_EQ(Exists(std::string("C:\\Windows\\SysWOW64\\TZ9050LB_PLM.DLL")), false);
        EXPECT_EQ(Exists(std::string("C:\\Windows\\system32\\TZ9050LB_PLM.DLL")),
                  Exists(std::string("E:\\pc\\") + (is64 ? "amd64" : "i386") + "\\TZ9050LB_PLM.DLL"));
    }
}

TEST_F(FileCopyTest, TheRedirectionOfTheWizardsThreadIsBackAfterTheCopy) {
    CPrintDriver installer;
    ASSERT_EQ(installer.CopyDriverFiles(setup::kUsbBuild), 0);
    // The 32-bit wizard's own view of the system folder is the 32-bit one again.
    HANDLE file = CreateFileA("C:\\Windows\\system32\\probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(Exists(std::string("C:\\Windows\\SysWOW64\\probe.txt")));
}

TEST_F(FileCopyTest, UsersMayWriteTheDataFilesButNotTheProgramFolder) {
    CPrintDriver installer;
    ASSERT_EQ(installer.CopyDriverFiles(setup::kUsbBuild), 0);
    const std::string folder = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";
    EXPECT_TRUE(UsersMayWrite(folder + "\\TZ9050LB_SMD.DAT"));
    EXPECT_TRUE(UsersMayWrite(folder + "\\WaterMarkC16K_1200.bmp"));
    // The folder holds the status monitor that starts at every log-on.
    EXPECT_FALSE(UsersMayWrite(folder));
    EXPECT_FALSE(UsersMayWrite(folder + "\\TZ9050LB_PSM.EXE"));
}

TEST_F(FileCopyTest, ASecondInstallationStartsFromACleanSet) {
    CPrintDriver installer;
    ASSERT_EQ(installer.CopyDriverFiles(setup::kUsbBuild), 0);
    const std::u16string settings = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT";
    WritePrivateProfileStringW(u"FAX", u"PrintLog", u"D:\\Logs\\TZ9050LB_PLg.MDB", settings.c_str());
    WriteMachineFile(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_DRV.DLL", "old");
    ASSERT_EQ(installer.DeleteInstalledFiles(setup::kUsbBuild), 0);
    EXPECT_FALSE(Exists(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TZ9050LB_DRV.DLL"));
    EXPECT_FALSE(Exists(u"C:\\Windows\\system32\\spool\\drivers\\x64\\TZ9050LB_DRV.GPD"));
    EXPECT_FALSE(Exists(settings));
    // The bitmaps and documents belong to both builds.
    EXPECT_TRUE(Exists(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\WaterMarkA4.bmp"));
    ASSERT_EQ(installer.CopyDriverFiles(setup::kUsbBuild), 0);
    WCHAR printLog[MAX_PATH] = {};
    GetPrivateProfileStringW(u"FAX", u"PrintLog", u"", printLog, MAX_PATH, settings.c_str());
    EXPECT_EQ(std::u16string(printLog), u"");
}

// What a reinstallation does to the program folder (the installed files
// removed, the package's copied anew) and what the uninstallation does (the
// files removed): a print log in the program folder keeps its records
// through both; a template that is no print log is replaced and removed.
TEST_F(FileCopyTest, APrintLogInTheProgramFolderKeepsItsRecords) {
    const std::string folder = "C:\\Program Files (x86)\\KESTRO\\TZ9050LB";
    const struct {
        const char* what;
        int build;
        const char* printLog;  // [FAX] PrintLog of the build's settings file, nullptr: none
        bool putInPlace;       // hidden and system, as a database made a print log is
        bool kept;
    } rows[] = {
        // The vendor setup library's print log when its folder dialog is cancelled.
        {"named as the vendor library names it", setup::kUsbBuild,
         "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_PLg.MDB", true, true},
        // The wizard keeps a chosen folder in lower case.
        {"named in the wizard's spelling", setup::kUsbBuild,
         "c:\\program files (x86)\\kestro\\tz9050lb\\TZ9050LB_PLg.MDB", false, true},
        {"the network build's, named", setup::kNetworkBuild,
         "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_NET_PLg.MDB", false, true},
        // A print log before the print log went to another folder.
        {"put in place, now named elsewhere", setup::kUsbBuild, "D:\\Logs\\TZ9050LB_PLg.MDB", true, true},
        {"a template, the print log elsewhere", setup::kUsbBuild, "D:\\Logs\\TZ9050LB_PLg.MDB", false, false},
        {"a template, the other build's named", setup::kUsbBuild,
         "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_NET_PLg.MDB", false, false},
        {"a template, no print log", setup::kNetworkBuild, nullptr, false, false},
    };
    CPrintDriver installer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string settings = folder + (row.build == setup::kUsbBuild ? "\\TZ9050LB_SMD.DAT"
                                                                            : "\\TZ9050LB_NET_SMD.DAT");
        const std::string database = folder + (row.build == setup::kUsbBuild ? "\\TZ9050LB_PLg.MDB"
                                                                            : "\\TZ9050LB_NET_PLg.MDB");
        const auto records = [&] {
            std::string content;
            return tz::machine::ReadWholeFile(tz::machine::HostPathA(database), content) ? content : "<none>";
        };
        ASSERT_EQ(installer.CopyDriverFiles(row.build), 0);
        ASSERT_NE(records(), "<none>") << "the template";
        SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteMachineFile(tz::text::Cp936ToUtf16(database), "records");
        if (row.putInPlace) {
            ASSERT_TRUE(SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        }
        const auto name = [&] {
            if (row.printLog != nullptr) WritePrivateProfileStringA("FAX", "PrintLog", row.printLog, settings.c_str());
        };
        name();

        // The reinstallation.
        ASSERT_EQ(installer.DeleteInstalledFiles(row.build), 0);
        EXPECT_FALSE(Exists(settings));
        EXPECT_EQ(records(), row.kept ? "records" : "<none>");
        ASSERT_EQ(installer.CopyDriverFiles(row.build), 0);
        if (row.kept) {
            EXPECT_EQ(records(), "records");
        } else {
            EXPECT_NE(records(), "records") << "the template copied anew";
            EXPECT_NE(records(), "<none>");
        }
        // The uninstallation, the print log named again by the installation.
        name();
        ASSERT_EQ(installer.DeleteInstalledFiles(row.build), 0);
        EXPECT_EQ(records(), row.kept ? "records" : "<none>");
        SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(database.c_str());
    }
}

TEST_F(FileCopyTest, TheModelsInfCopiesAmongOem0To999GoWithTheirPnfs) {
    const auto inf = [&](int n, const std::string& strings) {
        WriteMachineFile(u"C:\\Windows\\INF\\OEM" + tz::text::Utf8ToUtf16(std::to_string(n)) + u".INF",
                         "[Version]\r\nClass=Printer\r\n" + strings);
        WriteMachineFile(u"C:\\Windows\\INF\\OEM" + tz::text::Utf8ToUtf16(std::to_string(n)) + u".PNF", "pnf");
    };
    inf(0, "[Strings]\r\nOEM_PRINT=\"TZ9050LB\"\r\n");
    inf(3, "[Strings]\r\nOEM_SCAN=\"kestro tz9050lb scan\"\r\n");
    inf(7, "[Strings]\r\nOEM_PRINT=\"TZ9050LB_NET\"\r\n");
    inf(12, "");  // no strings: both read as "Nothing"
    inf(999, "[Strings]\r\nOEM_PRINT=\"tz9050lb\"\r\n");
    inf(1000, "[Strings]\r\nOEM_PRINT=\"TZ9050LB\"\r\n");
    CPrintDriver installer;
    ASSERT_EQ(installer.DeleteInstalledFiles(setup::kUsbBuild), 0);
    const auto present = [&](int n, const char* kind) {
        return Exists(std::string("C:\\Windows\\INF\\OEM") + std::to_string(n) + kind);
    };
    for (int n : {0, 3, 999}) {
        EXPECT_FALSE(present(n, ".INF")) << n;
        EXPECT_FALSE(present(n, ".PNF")) << n;
    }
    for (int n : {7, 12, 1000}) EXPECT_TRUE(present(n, ".INF")) << n;
    // The network build takes its own INF only.
    ASSERT_EQ(installer.DeleteInstalledFiles(setup::kNetworkBuild), 0);
    EXPECT_FALSE(present(7, ".INF"));
    EXPECT_FALSE(present(7, ".PNF"));
    EXPECT_TRUE(present(12, ".INF"));
    EXPECT_TRUE(present(1000, ".INF"));
}

}  // namespace
}  // namespace tz::test
