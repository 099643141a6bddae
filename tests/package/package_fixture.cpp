/*
 * Implements the package helpers: the layout is built once from nested lists and kept, host paths
 * are joined from the build's package and bin folders, and the fixture reads INF and INI texts
 * through the profile functions. Every string goes to the profile functions in code page 936 and
 * comes back in UTF-8, so the tests write and compare UTF-8 only. List answers (key and section
 * names) are split at their zero bytes into UTF-8 strings.
 */
#include "tests/package/package_fixture.h"

#include <cstring>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "platform/machine/machine.h"

namespace tz::test::package {
namespace {

// Round trips between the code page 936 bytes of the profile functions and the tests' UTF-8, by
// way of UTF-16.
std::string Utf8(const std::string& cp936) { return tz::text::Utf16ToUtf8(tz::text::Cp936ToUtf16(cp936)); }
std::string Cp936(const std::string& utf8) { return tz::text::Utf16ToCp936(tz::text::Utf8ToUtf16(utf8)); }

// The strings of a double-zero-terminated list answer.
std::vector<std::string> ListAnswer(const char* buffer, DWORD length) {
    std::vector<std::string> items;
    // The loop walks by the length the profile function answered, which counts the strings and
    // their terminators but not the list's final zero. For "a\0bc\0\0" the answer is 5, i goes 0,
    // 2, 5, and the items are "a" and "bc"; a length of 0 gives an empty list.
    for (DWORD i = 0; i < length;) {
        const size_t n = std::strlen(buffer + i);
        items.push_back(Utf8(std::string(buffer + i, n)));
        i += static_cast<DWORD>(n) + 1;
    }
    return items;
}

// The three INF files and the setup program come first, then the same set of files for each build
// under pc or net, and last the documents of the file folder, which both builds share.
std::vector<PackageFile> MakeLayout() {
    std::vector<PackageFile> files = {
        {"TZ9050LB_PrinterINF.INF", Source::Data, ""},
        {"TZ9050LB_PrinterINF_XP64.INF", Source::Data, ""},
        {"TZ9050LB_ScanINF.INF", Source::Data, ""},
        {"TZ9050LBSetup.exe", Source::WhenBuilt, "TZ9050LBSetup.exe"},
    };
    for (const bool net : {false, true}) {
        const std::string folder = net ? "net" : "pc";
        // Only the network build renames, and only names that begin with the model prefix.
        auto name = [net](const std::string& usb) { return net ? NetName(usb) : usb; };
        for (const char* data : {"TZ9050LB_SMD.DAT", "TZ9050LB_DRV.GPD", "TZ9050LB_STDNAMES.GPD", "TZ9050LB_DRV.INI"})
            files.push_back({folder + "/" + name(data), Source::Data, ""});
        // A Built entry keeps the name it has in bin, which for the network build is the renamed
        // name too, so bin holds both builds' modules.
        for (const char* built : {"TZ9050LB_RES.DAT", "TZ9050LB_PSM.EXE", "TZ9050LB_EXEPrintLog.DLL", "TZ9050LB_PLg.MDB"})
            files.push_back({folder + "/" + name(built), Source::Built, name(built)});
        // One subfolder per processor target, each with the help file, the two built modules and
        // the modules taken once they are built.
        for (const std::string os : {"i386", "amd64", "ia64", "XP_amd64"}) {
            const std::string in = folder + "/" + os + "/";
            files.push_back({in + name("TZ9050LB_UNIDRV.HLP"), Source::Data, ""});
            for (const char* built : {"TZ9050LB_DRV.DLL", "TZ9050LB_PUI.DLL"})
                files.push_back({in + name(built), Source::Built, name(built)});
            for (const char* later : {"TZ9050LB_UNIDRV.DLL", "TZ9050LB_UNIDRVUI.DLL", "TZ9050LB_UNIRES.DLL", "TZ9050LB_PLM.DLL"})
                files.push_back({in + name(later), Source::WhenBuilt, name(later)});
            // Here the package name and the bin name differ: the module is looked up in bin under
            // its _6 name.
            files.push_back({in + name("TZ9050LB_VND.DLL"), Source::WhenBuilt, name("TZ9050LB_VND_6.DLL")});
            // Only the USB build has these programs: the first in every target but i386, the
            // second only in amd64.
            if (!net && os != "i386") files.push_back({in + "Quendra.exe", Source::WhenBuilt, "Quendra.exe"});
            // The outside installer of the companion driver, a stand-in program.
            if (!net && os == "amd64") files.push_back({in + "Instavo.exe", Source::WhenBuilt, "Instavo.exe"});
        }
    }
    // The bitmaps and the manual sit in one folder with no per-build variant.
    for (const char* bitmap : {"WaterMarkA4.bmp", "WaterMarkA4_1200.bmp", "WaterMarkB5.bmp", "WaterMarkB5_1200.bmp",
                               "WaterMarkC16K.bmp", "WaterMarkC16K_1200.bmp", "TZ9050LB_使用说明书.pdf"})
        files.push_back({std::string("file/") + bitmap, Source::Data, ""});
    return files;
}

}  // namespace

const std::vector<PackageFile>& Layout() {
    // Made on the first call only; later calls answer the same vector, so references to it stay
    // valid.
    static const std::vector<PackageFile> layout = MakeLayout();
    return layout;
}

// The relative part is appended as given, so it uses '/' between folders.
std::string PackagePath(const std::string& relative) { return std::string(TZ_PACKAGE_DIR) + "/" + relative; }
std::string BinPath(const std::string& name) { return std::string(TZ_BIN_DIR) + "/" + name; }

std::string ReadHostFile(const std::string& hostPath) {
    std::string bytes;
    // A failed read is a non-fatal test failure: the caller goes on with an empty string, and the
    // checks after it fail on their own.
    EXPECT_TRUE(tz::machine::ReadWholeFile(hostPath, bytes)) << hostPath;
    return bytes;
}

std::string NetName(const std::string& name) {
    const std::string model = "TZ9050LB_";
    // "TZ9050LB_UNIDRV.HLP" becomes "TZ9050LB_NET_UNIDRV.HLP"; a name without the prefix comes
    // back unchanged.
    return name.compare(0, model.size(), model) == 0 ? model + "NET_" + name.substr(model.size()) : name;
}

std::string PackageTest::Place(const std::string& packageFile, const std::string& windowsPath) {
    // The package bytes are written unchanged; the path is widened from UTF-8 for the machine's
    // file functions and then answered, so a test can place a file and pass its path in one
    // expression.
    WriteMachineFile(tz::text::Utf8ToUtf16(windowsPath), ReadHostFile(PackagePath(packageFile)));
    return windowsPath;
}

std::string PackageTest::Read(const std::string& section, const std::string& key, const std::string& fallback,
                              const std::string& file) {
    // A value longer than 1023 bytes comes back cut.
    char value[1024] = {};
    // Section, key, fallback and file name all go in code page 936, the same code page as the
    // placed file, and the answer is converted back.
    GetPrivateProfileStringA(Cp936(section).c_str(), Cp936(key).c_str(), Cp936(fallback).c_str(), value, sizeof value,
                             Cp936(file).c_str());
    return Utf8(value);
}

std::vector<std::string> PackageTest::Keys(const std::string& section, const std::string& file) {
    // A null key asks for every key name of the section as a zero-separated list; 8192 bytes bound
    // how much of it comes back.
    char buffer[8192] = {};
    const DWORD n = GetPrivateProfileStringA(Cp936(section).c_str(), nullptr, "", buffer, sizeof buffer,
                                             Cp936(file).c_str());
    return ListAnswer(buffer, n);
}

std::vector<std::string> PackageTest::Sections(const std::string& file) {
    char buffer[8192] = {};
    const DWORD n = GetPrivateProfileSectionNamesA(buffer, sizeof buffer, Cp936(file).c_str());
    return ListAnswer(buffer, n);
}

// Splits at every comma, keeps empty fields and trims blanks and tabs: "a, ,b" gives "a", "", "b",
// and an empty value gives one empty field. Quotes are left in place.
std::vector<std::string> Fields(const std::string& value) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        // The last field runs to the end of the value.
        std::string field = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t b = field.find_first_not_of(" \t"), e = field.find_last_not_of(" \t");
        fields.push_back(b == std::string::npos ? "" : field.substr(b, e - b + 1));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

}  // namespace tz::test::package
