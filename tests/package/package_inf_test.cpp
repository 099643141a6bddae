// The three INFs of the package, read as Windows and the installation read
// them: [Strings] through the profile functions (the uninstallation's scan of
// the driver store), the models of every platform (and the undecorated
// ones that Windows 2000 reads) with their last driver node, and the
// printer INFs' install sections and source disks against the package's
// layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/package/package_fixture.h"

namespace tz::test::package {
namespace {

// One platform that an INF must serve: the decoration names both a field of the [Manufacturer]
// line and the suffix of a models section, the architecture picks the
// [SourceDisksNames.<architecture>] section, and the OS folder is what disk 1 of that section must
// point at, below pc.
struct Platform {
    const char* decoration;
    const char* architecture;  // of [SourceDisksNames.<architecture>]
    const char* osFolder;      // below pc
};

// What one INF must hold. oemPrint and oemScan are compared with [Strings] values read with the
// default "Nothing", so "Nothing" here stands for an absent key. The platforms must be in the
// order their decorations follow the models name on the [Manufacturer] line.
struct InfCase {
    const char* file;
    const char* className;
    const char* classGuid;
    const char* oemPrint;  // "Nothing": absent
    const char* oemScan;
    const char* model;
    const char* hardwareId;
    std::vector<Platform> platforms;
    bool undecorated;  // the models section of Windows 2000, which reads no decoration
};

// kX64 and kXp64 share decoration and architecture and differ only in the OS folder, so the XP64
// INF must point its disk 1 at pc\XP_amd64 and the other INFs at pc\amd64.
const Platform kX86{"NTx86", "x86", "i386"}, kX64{"NTamd64", "amd64", "amd64"}, kIa64{"NTia64", "ia64", "ia64"};
const Platform kXp64{"NTamd64", "amd64", "XP_amd64"};
constexpr char kPrinterClass[] = "{4D36E979-E325-11CE-BFC1-08002BE10318}";
constexpr char kImageClass[] = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

// Only the two Printer entries reach the file-set test; all three reach the [Strings] and models
// tests.
const InfCase kInfs[] = {
    {"TZ9050LB_PrinterINF.INF", "Printer", kPrinterClass, "TZ9050LB", "Nothing", "TZ9050LB",
     "USB\\VID_5B7E&PID_1201&REV_0001", {kX86, kX64, kIa64}, true},
    {"TZ9050LB_PrinterINF_XP64.INF", "Printer", kPrinterClass, "TZ9050LB", "Nothing", "TZ9050LB",
     "USB\\VID_5B7E&PID_1201&REV_0001", {kXp64}, false},
    {"TZ9050LB_ScanINF.INF", "Image", kImageClass, "Nothing", "KESTRO TZ9050LB SCAN", "KESTRO红黑激光打印机配套接口",
     "USB\\VID_5B7E&PID_1201&REV_0001&MI_00", {kX86, kX64, kIa64}, true},
};

// The INF values are matched against upper-case names whatever their case, by ASCII rules only.
bool SameNoCase(const std::string& a, const std::string& b) { return tz::text::SameAsciiNoCase(a, b); }

// A %token% of the INF, resolved through its [Strings].
class InfTest : public PackageTest {
protected:
    // Only a value that both starts and ends with '%' is a token: "%" alone (size 1) or "%a" comes
    // back unchanged. A token's inner name is read from [Strings] with an empty default, so an
    // unknown token resolves to "" and fails the comparison.
    std::string Resolve(const std::string& text, const std::string& inf) {
        if (text.size() < 2 || text.front() != '%' || text.back() != '%') return text;
        return Read("Strings", text.substr(1, text.size() - 2), "", inf);
    }
};

TEST_F(InfTest, StringsAsTheUninstallationReadsThemFromTheDriverStore) {
    int n = 0;
    for (const InfCase& c : kInfs) {
        SCOPED_TRACE(c.file);
        // Each INF is placed under its own store name, OEM0.INF, OEM1.INF and OEM2.INF in turn, as
        // the uninstallation would find them.
        const std::string inf = Place(c.file, "C:\\Windows\\INF\\OEM" + std::to_string(n++) + ".INF");
        const std::string scan = Read("Strings", "OEM_SCAN", "Nothing", inf);
        const std::string print = Read("Strings", "OEM_PRINT", "Nothing", inf);
        EXPECT_EQ(print, c.oemPrint);
        EXPECT_EQ(scan, c.oemScan);
        // The USB build's uninstallation removes all three from the store;
        // the network build's, none of them.
        EXPECT_TRUE(SameNoCase(scan, "KESTRO TZ9050LB SCAN") || SameNoCase(print, "TZ9050LB"));
        // A print key of the network build's name would make the network uninstallation match
        // these USB INFs.
        EXPECT_FALSE(SameNoCase(print, "TZ9050LB_NET"));

        EXPECT_EQ(Read("Version", "Signature", "", inf), "$Windows NT$");
        EXPECT_EQ(Read("Version", "Class", "", inf), c.className);
        EXPECT_EQ(Read("Version", "ClassGuid", "", inf), c.classGuid);
        EXPECT_EQ(Resolve(Read("Version", "Provider", "", inf), inf), "KESTRO");
        // Only the presence of DriverVer is checked, not its value.
        EXPECT_FALSE(Read("Version", "DriverVer", "", inf).empty());
    }
}

TEST_F(InfTest, TheLastDriverNodeOfEveryPlatformNamesTheDevice) {
    for (const InfCase& c : kInfs) {
        SCOPED_TRACE(c.file);
        const std::string inf = Place(c.file, "C:\\Windows\\INF\\OEM7.INF");
        const std::vector<std::string> makers = Keys("Manufacturer", inf);
        ASSERT_EQ(makers.size(), 1u);
        EXPECT_EQ(Resolve(makers[0], inf), "KESTRO");
        // The manufacturer's value is the models section's base name followed by one decoration
        // per platform, hence platforms + 1 fields.
        const std::vector<std::string> models = Fields(Read("Manufacturer", makers[0], "", inf));
        ASSERT_EQ(models.size(), c.platforms.size() + 1);
        const std::vector<std::string> sections = Sections(inf);
        std::vector<std::string> modelsSections;
        for (size_t i = 0; i < c.platforms.size(); ++i) {
            EXPECT_EQ(models[i + 1], c.platforms[i].decoration);
            // A decorated models section is the base name, a dot and the decoration: base "M" with
            // NTamd64 gives "M.NTamd64".
            modelsSections.push_back(models[0] + "." + c.platforms[i].decoration);
        }
        // Windows 2000 reads only the bare base name, so only INFs marked undecorated must carry
        // that section too; the XP64 INF is not checked for it.
        if (c.undecorated) modelsSections.push_back(models[0]);
        for (const std::string& section : modelsSections) {
            SCOPED_TRACE(section);
            const std::vector<std::string> nodes = Keys(section, inf);
            ASSERT_FALSE(nodes.empty());
            const std::string& last = nodes.back();
            EXPECT_EQ(Resolve(last, inf), c.model);
            // A driver node's value is its install section, then its hardware ID; the install
            // section must be a section of the same INF.
            const std::vector<std::string> node = Fields(Read(section, last, "", inf));
            ASSERT_GE(node.size(), 2u);
            EXPECT_EQ(node[1], c.hardwareId);
            EXPECT_NE(std::find(sections.begin(), sections.end(), node[0]), sections.end())
                << "no install section " << node[0];
        }
    }
}

// The lines of a file-list section (bare file names, which are no keys).
std::vector<std::string> ListLines(const std::string& cp936, const std::string& section) {
    // The INF is decoded from code page 936 so that section names compare as text. Lines are split
    // on CRLF; the last piece without one still counts, and at = end + 2 then passes the end and
    // stops the loop. Blank lines and ';' lines are skipped; a header must match "[section]" as a
    // whole line, so trailing spaces keep a section from being found. Kept lines are not trimmed.
    const std::string text = tz::text::Utf16ToUtf8(tz::text::Cp936ToUtf16(cp936));
    std::vector<std::string> lines;
    bool in = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            in = SameNoCase(line, "[" + section + "]");
            continue;
        }
        if (in) lines.push_back(line);
    }
    return lines;
}

TEST_F(InfTest, PrinterInfsInstallTheWizardsFileSetFromThePackage) {
    // Layout paths use '/' separators, which is why the source paths below are converted before
    // lookup.
    std::set<std::string> layout;
    for (const PackageFile& f : Layout()) layout.insert(f.path);
    // The driver set of the wizard's driver record, in its dependent files'
    // order, and the two files of the system folder.
    const std::vector<std::string> dependent = {"TZ9050LB_UNIRES.DLL", "TZ9050LB_STDNAMES.GPD", "TZ9050LB_RES.DAT",
                                                "TZ9050LB_DRV.DLL",    "TZ9050LB_PUI.DLL",      "TZ9050LB_DRV.INI"};
    // The six files named by the install section's keys, joined with the dependent files into the
    // set that CopyFiles must copy.
    std::set<std::string> fileSet = {"TZ9050LB_UNIDRV.DLL", "TZ9050LB_DRV.GPD", "TZ9050LB_UNIDRVUI.DLL",
                                     "TZ9050LB_UNIDRV.HLP", "TZ9050LB_PLM.DLL", "TZ9050LB_VND.DLL"};
    fileSet.insert(dependent.begin(), dependent.end());
    for (const InfCase& c : kInfs) {
        if (std::string(c.className) != "Printer") continue;
        SCOPED_TRACE(c.file);
        const std::string inf = Place(c.file, "C:\\Windows\\INF\\OEM2.INF");
        const std::string install = "TZ9050LB_Install";
        EXPECT_EQ(Read(install, "DriverFile", "", inf), "TZ9050LB_UNIDRV.DLL");
        EXPECT_EQ(Read(install, "DataFile", "", inf), "TZ9050LB_DRV.GPD");
        EXPECT_EQ(Read(install, "ConfigFile", "", inf), "TZ9050LB_UNIDRVUI.DLL");
        EXPECT_EQ(Read(install, "HelpFile", "", inf), "TZ9050LB_UNIDRV.HLP");
        EXPECT_EQ(Read(install, "LanguageMonitor", "", inf), "TZ9050LB Language Monitor,TZ9050LB_PLM.DLL");
        EXPECT_EQ(Read(install, "VendorSetup", "", inf), "TZ9050LB_VND.DLL,SetupUsbPnp");

        // The raw bytes are needed because the file lists hold bare names, which the key-based
        // reads do not return.
        const std::string bytes = ReadHostFile(PackagePath(c.file));
        std::set<std::string> copied;
        // CopyFiles names comma-separated list sections; every one must be non-empty, and their
        // union must equal fileSet exactly, with nothing missing and nothing extra.
        for (const std::string& list : Fields(Read(install, "CopyFiles", "", inf))) {
            const std::vector<std::string> files = ListLines(bytes, list);
            EXPECT_FALSE(files.empty()) << list;
            copied.insert(files.begin(), files.end());
        }
        EXPECT_EQ(copied, fileSet);
        // Compared as a vector, so the dependent files must also appear in the wizard's order.
        EXPECT_EQ(ListLines(bytes, "TZ9050LB_DependentFiles"), dependent);

        // Each file from its disk's folder: where the package has it.
        for (const std::string& file : copied) {
            const std::string disk = Read("SourceDisksFiles", file, "", inf);
            ASSERT_FALSE(disk.empty()) << file;
            for (const Platform& p : c.platforms) {
                const std::vector<std::string> source =
                    Fields(Read(std::string("SourceDisksNames.") + p.architecture, disk, "", inf));
                ASSERT_GE(source.size(), 4u) << p.architecture << " disk " << disk;
                std::string path = source[3] + "\\" + file;
                std::replace(path.begin(), path.end(), '\\', '/');
                EXPECT_TRUE(layout.count(path)) << path << " is no file of the package";
            }
        }
        for (const Platform& p : c.platforms) {
            const std::vector<std::string> osDisk =
                Fields(Read(std::string("SourceDisksNames.") + p.architecture, "1", "", inf));
            ASSERT_GE(osDisk.size(), 4u);
            EXPECT_EQ(osDisk[3], std::string("pc\\") + p.osFolder);
        }
    }
}

}  // namespace
}  // namespace tz::test::package
