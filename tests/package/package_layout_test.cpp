// The package's layout: every file of both builds where the installation
// looks for it, built files as the build made them, and the small data files
// with the contents their readers expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/text/text.h"
#include "tests/package/package_fixture.h"

namespace tz::test::package {
namespace {

bool Exists(const std::string& hostPath) {
    std::error_code ec;
    return std::filesystem::is_regular_file(hostPath, ec);
}

TEST(PackageLayout, EveryFileOfTheLayoutIsThereAndNothingElse) {
    std::set<std::string> expected;
    for (const PackageFile& f : Layout())
        if (f.source != Source::WhenBuilt || Exists(BinPath(f.built))) expected.insert(f.path);
    std::set<std::string> found;
    const std::filesystem::path root = TZ_PACKAGE_DIR;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory()) found.insert(std::filesystem::relative(entry.path(), root).generic_string());
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_EQ(missing, std::vector<std::string>{}) << "files of the layout that the package lacks";
    EXPECT_EQ(extra, std::vector<std::string>{}) << "files in the package that the layout does not name";
}

TEST(PackageLayout, BuiltFilesAreTheBuildsOwnInEveryFolder) {
    for (const PackageFile& f : Layout()) {
        if (f.source == Source::Data || !Exists(BinPath(f.built))) continue;
        SCOPED_TRACE(f.path);
        ASSERT_TRUE(Exists(PackagePath(f.path)));
        EXPECT_TRUE(ReadHostFile(PackagePath(f.path)) == ReadHostFile(BinPath(f.built)))
            << "differs from bin/" << f.built;
    }
}

// The text files of the package: what Windows readers take them for.
TEST(PackageLayout, TextFilesAreCodePage936WithCrlfLineEnds) {
    const char* const texts[] = {"TZ9050LB_PrinterINF.INF", "TZ9050LB_PrinterINF_XP64.INF", "TZ9050LB_ScanINF.INF",
                                 "pc/TZ9050LB_SMD.DAT",     "pc/TZ9050LB_DRV.GPD",          "pc/TZ9050LB_STDNAMES.GPD",
                                 "pc/TZ9050LB_DRV.INI",     "pc/i386/TZ9050LB_UNIDRV.HLP",  "net/TZ9050LB_NET_SMD.DAT",
                                 "net/TZ9050LB_NET_DRV.GPD", "net/TZ9050LB_NET_STDNAMES.GPD", "net/TZ9050LB_NET_DRV.INI",
                                 "net/amd64/TZ9050LB_NET_UNIDRV.HLP"};
    for (const char* name : texts) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadHostFile(PackagePath(name));
        ASSERT_FALSE(bytes.empty());
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at byte " << i;
            }
        }
        EXPECT_TRUE(bytes.ends_with("\r\n"));
        // Every byte is code page 936 text: one that is not comes back as '?'.
        EXPECT_TRUE(tz::text::Utf16ToCp936(tz::text::Cp936ToUtf16(bytes)) == bytes);
    }
}

TEST(PackageLayout, DriverInisNameTheBuildsPlugIns) {
    const struct {
        const char* file;
        const char* text;
    } inis[] = {
        {"pc/TZ9050LB_DRV.INI", "[OEMFiles]\r\nOEMDriverFile1=TZ9050LB_DRV.DLL\r\nOEMConfigFile1=TZ9050LB_PUI.DLL\r\n"},
        {"net/TZ9050LB_NET_DRV.INI",
         "[OEMFiles]\r\nOEMDriverFile1=TZ9050LB_NET_DRV.DLL\r\nOEMConfigFile1=TZ9050LB_NET_PUI.DLL\r\n"},
    };
    for (const auto& ini : inis) EXPECT_EQ(ReadHostFile(PackagePath(ini.file)), ini.text) << ini.file;
}

// The shared settings file as a fresh installation copies it: the sections
// that the programs share, without keys, so that every reader takes its
// defaults and every writer finds its section.
TEST_F(PackageTest, SettingsFilesHoldTheSharedSectionsAndNoKeys) {
    const std::vector<std::string> sections = {"DRVSPA",    "DRVDRV",    "DRVMSG", "DRVSET", "DRVGET", "DRVCMD",
                                               "JobInfo",   "LetterHead", "WaterMark", "PRINT",  "FINGER", "FAX"};
    for (const char* file : {"pc/TZ9050LB_SMD.DAT", "net/TZ9050LB_NET_SMD.DAT"}) {
        SCOPED_TRACE(file);
        const std::string placed = Place(file, "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\settings.dat");
        EXPECT_EQ(Sections(placed), sections);
        for (const std::string& s : sections) EXPECT_EQ(Keys(s, placed), std::vector<std::string>{}) << s;
    }
}

// UNIDRV's help in the form this machine can show: plain text that says so
// first, about the general page's lines and buttons.
TEST(PackageLayout, UnidrvHelpIsPlainTextOfTheGeneralPage) {
    for (const char* file : {"pc/XP_amd64/TZ9050LB_UNIDRV.HLP", "net/ia64/TZ9050LB_NET_UNIDRV.HLP"}) {
        SCOPED_TRACE(file);
        const std::string text = tz::text::Utf16ToUtf8(tz::text::Cp936ToUtf16(ReadHostFile(PackagePath(file))));
        const std::string first = text.substr(0, text.find("\r\n"));
        EXPECT_NE(first.find("纯文本"), std::string::npos) << first;
        EXPECT_NE(first.find("没有"), std::string::npos) << first;
        EXPECT_NE(first.find(".HLP"), std::string::npos) << first;
        for (const char* label : {"“常规”页", "位置(L):", "注释(C):", "型号(O):", "功能:", "首选项(E)...", "打印测试页(T)"})
            EXPECT_NE(text.find(label), std::string::npos) << label;
    }
}

}  // namespace
}  // namespace tz::test::package
