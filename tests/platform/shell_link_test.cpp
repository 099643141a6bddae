// Shell links as the installation makes them: the .lnk bytes read back by
// a reader of the Shell Link Binary File Format written here and by the
// system's lnkinfo, the round trip through Save and Load, a target with
// Chinese characters, and the errors of saving and loading.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "platform/com/runtime.h"
#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "platform/shell/shell_link.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/processes.h"

namespace fs = std::filesystem;

namespace {

// ---- an independent reader of .lnk files ------------------------------------

struct LinkFile {
    // Set true only when the reader gets through the terminal block. When a read runs past the end
    // it stays false and error tells why.
    bool ok = false;
    std::string error;
    uint32_t headerSize = 0;
    std::string clsid;  // the 16 bytes as written
    uint32_t flags = 0;
    uint32_t attributes = 0;
    uint64_t writeTime = 0;
    uint32_t fileSize = 0;
    int32_t iconIndex = 0;
    uint32_t showCommand = 0;
    uint16_t hotkey = 0;
    bool reservedZero = false;
    // LinkInfo
    uint32_t linkInfoHeaderSize = 0;
    uint32_t linkInfoFlags = 0;
    uint32_t driveType = 0;
    std::string localBasePath;            // code page 936 bytes
    std::u16string localBasePathUnicode;  // when the header carries its offset
    std::string commonPathSuffix;
    // StringData by name: "name", "relative", "workdir", "arguments", "icon"
    std::map<std::string, std::u16string> strings;
    // Starts at 1, so a file whose terminal block was never read cannot pass the checks that
    // expect 0.
    uint32_t terminal = 1;
    // True when the four terminal bytes are the file's last, so no extra data blocks follow.
    bool endsAfterTerminal = false;
};

// Reads bytes as a little-endian number, from the highest address down, so 4C 00 00 00 gives 0x4C.
// b.at throws std::out_of_range past the end, and ReadLink turns that into an error.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + static_cast<size_t>(i)));
    return v;
}

std::string CString(const std::string& b, size_t at) { return std::string(b.c_str() + at); }

// Collects little-endian UTF-16 units from at until a zero unit. With no zero unit before the end,
// Le throws.
std::u16string WString(const std::string& b, size_t at) {
    std::u16string s;
    for (size_t i = at; Le(b, i, 2) != 0; i += 2) s.push_back(static_cast<char16_t>(Le(b, i, 2)));
    return s;
}

// Walks the fixed 76-byte header, then the sections the flags announce, in the order the format
// fixes: the item list (skipped by its size), the LinkInfo, the StringData, then the terminal
// block. Any read past the end leaves ok false.
LinkFile ReadLink(const std::string& b) {
    LinkFile f;
    try {
        f.headerSize = Le(b, 0, 4);
        f.clsid = b.substr(4, 16);
        f.flags = Le(b, 20, 4);
        f.attributes = Le(b, 24, 4);
        // The write time is a FILETIME stored low half first at 44, high half at 48.
        f.writeTime = Le(b, 44, 4) | static_cast<uint64_t>(Le(b, 48, 4)) << 32;
        f.fileSize = Le(b, 52, 4);
        f.iconIndex = static_cast<int32_t>(Le(b, 56, 4));
        f.showCommand = Le(b, 60, 4);
        f.hotkey = static_cast<uint16_t>(Le(b, 64, 2));
        f.reservedZero = Le(b, 66, 2) == 0 && Le(b, 68, 4) == 0 && Le(b, 72, 4) == 0;
        size_t at = 76;
        // The item list's size field does not count its own two bytes, hence the extra 2.
        if (f.flags & 0x1) at += 2 + Le(b, at, 2);  // LinkTargetIDList
        if (f.flags & 0x2) {
            const size_t info = at;
            const uint32_t size = Le(b, info, 4);
            f.linkInfoHeaderSize = Le(b, info + 4, 4);
            f.linkInfoFlags = Le(b, info + 8, 4);
            const uint32_t volume = Le(b, info + 12, 4);
            // The VolumeID starts volume bytes into the LinkInfo, and its drive type is four bytes
            // further on.
            f.driveType = Le(b, info + volume + 4, 4);
            f.localBasePath = CString(b, info + Le(b, info + 16, 4));
            f.commonPathSuffix = CString(b, info + Le(b, info + 24, 4));
            // Only a LinkInfo header of 0x24 bytes or more holds the offset of the UTF-16 base
            // path at 28. The 0x1C header that AnsiLink writes has none, so the field stays empty.
            if (f.linkInfoHeaderSize >= 0x24) f.localBasePathUnicode = WString(b, info + Le(b, info + 28, 4));
            at = info + size;
        }
        // Each string's flag bit, in the order the strings follow one another in the file.
        const std::pair<uint32_t, const char*> names[] = {
            {0x4, "name"}, {0x8, "relative"}, {0x10, "workdir"}, {0x20, "arguments"}, {0x40, "icon"}};
        for (const auto& [flag, name] : names) {
            if (!(f.flags & flag)) continue;
            // The count is in UTF-16 units and no terminator follows, so the next string starts 2
            // + 2 * count bytes on.
            const uint32_t count = Le(b, at, 2);
            std::u16string s;
            for (uint32_t i = 0; i < count; ++i) s.push_back(static_cast<char16_t>(Le(b, at + 2 + 2 * i, 2)));
            f.strings[name] = s;
            at += 2 + 2 * size_t{count};
        }
        // The four bytes after the strings; the tests expect 0, the terminal block, with nothing
        // in between.
        f.terminal = Le(b, at, 4);
        f.endsAfterTerminal = at + 4 == b.size();
        f.ok = true;
    } catch (const std::out_of_range&) {
        f.error = "the file ends inside a structure";
    }
    return f;
}

// The link CLSID as the format writes it.
const std::string kLinkClsid("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// ---- fixture ----------------------------------------------------------------

constexpr char16_t kPrograms[] = u"C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
constexpr char16_t kProgramFolder[] = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB";

// Every test runs on a provisioned machine, with COM initialized in SetUp and uninitialized in
// TearDown, so the link objects made with NewLink live between those calls.
class ShellLinkTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        // Later tests save straight into kPrograms and expect success, so provisioning leaves that
        // folder in place.
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        tz::test::MachineTest::TearDown();
    }
    // Records a failed creation through EXPECT_EQ, since gtest's ASSERT cannot be used in a
    // function that returns a value, and then returns null.
    static IShellLinkW* NewLink() {
        IShellLinkW* link = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)),
                  S_OK);
        return link;
    }
    static IPersistFile* FileOf(IUnknown* link) {
        IPersistFile* file = nullptr;
        EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
        return file;
    }
    std::string Bytes(const std::u16string& windowsPath) {
        std::string bytes;
        EXPECT_TRUE(tz::machine::ReadWholeFile(tz::machine::HostPath(windowsPath), bytes));
        return bytes;
    }
    // The installation's CreateShellLink: the ANSI interface, its file, the
    // link path converted with the ANSI code page; the last HRESULT.
    static HRESULT CreateShellLink(const char* target, const char* linkPath, const char* description) {
        // Paired with the CoUninitialize before the return, nested inside the fixture's own
        // initialization.
        CoInitialize(nullptr);
        IShellLinkA* link = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link));
        if (SUCCEEDED(hr)) {
            IPersistFile* file = nullptr;
            hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
            if (SUCCEEDED(hr)) {
                link->SetPath(target);
                link->SetDescription(description);
                WCHAR wide[MAX_PATH];
                // The tests pass code page 936 bytes here and then read the file by its UTF-16
                // name, so CP_ACP has to turn them back into the same characters.
                MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wide, MAX_PATH);
                hr = file->Save(wide, TRUE);
                file->Release();
            }
            link->Release();
        }
        CoUninitialize();
        return hr;
    }
};

TEST_F(ShellLinkTest, TheInstallationsLinkHasTheFormatsHeaderInfoAndStrings) {
    const std::u16string target = std::u16string(kProgramFolder) + u"\\TZ9050LB_PSM.EXE";
    WriteMachineFile(target, std::string(1234, 'x'));
    fs::create_directories(tz::machine::HostPath(std::u16string(kPrograms) + u"\\TZ9050LB"));
    const std::u16string linkPath = std::u16string(kPrograms) + u"\\TZ9050LB\\TZ9050LB状态监视.lnk";
    // Every string goes through the ANSI interface as code page 936 bytes, as the installation
    // passes them.
    ASSERT_EQ(CreateShellLink(tz::text::Utf16ToCp936(target).c_str(), tz::text::Utf16ToCp936(linkPath).c_str(),
                              tz::text::Utf16ToCp936(u"TZ9050LB状态监视").c_str()),
              S_OK);

    const std::string bytes = Bytes(linkPath);
    const LinkFile f = ReadLink(bytes);
    ASSERT_TRUE(f.ok) << f.error;
    // 0x4C is the fixed header size, 76, where ReadLink starts reading sections.
    EXPECT_EQ(f.headerSize, 0x4Cu);
    EXPECT_EQ(f.clsid, kLinkClsid);
    // HasLinkInfo | HasName | HasRelativePath | IsUnicode
    EXPECT_EQ(f.flags, 0x2u | 0x4u | 0x8u | 0x80u);
    EXPECT_EQ(f.attributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(f.fileSize, 1234u);
    struct stat st;
    ASSERT_EQ(::stat(tz::machine::HostPath(target).c_str(), &st), 0);
    // The FILETIME counts 100-nanosecond units, so dividing by 10000000 gives seconds, and
    // subtracting the constant moves them to the Unix epoch of st_mtim. The link must carry the
    // target's modification time to the second.
    EXPECT_EQ(f.writeTime / 10000000 - 11644473600ull, static_cast<uint64_t>(st.st_mtim.tv_sec));
    EXPECT_EQ(f.showCommand, 1u) << "SW_SHOWNORMAL";
    EXPECT_EQ(f.iconIndex, 0);
    EXPECT_EQ(f.hotkey, 0);
    EXPECT_TRUE(f.reservedZero);
    EXPECT_EQ(f.linkInfoFlags, 0x1u) << "VolumeIDAndLocalBasePath";
    EXPECT_EQ(f.driveType, 3u) << "DRIVE_FIXED";
    // The whole target path sits in the base path, in code page 936 bytes and again in UTF-16.
    EXPECT_EQ(f.localBasePath, tz::text::Utf16ToCp936(target));
    EXPECT_EQ(f.localBasePathUnicode, target);
    EXPECT_EQ(f.commonPathSuffix, "");
    EXPECT_EQ(f.strings.at("name"), u"TZ9050LB状态监视");
    // From the link's folder, nine folders up to the drive.
    EXPECT_EQ(f.strings.at("relative"),
              u"..\\..\\..\\..\\..\\..\\..\\..\\..\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_PSM.EXE");
    // 0 right after the last string, and the file ends there: no extra data blocks.
    EXPECT_EQ(f.terminal, 0u);
    EXPECT_TRUE(f.endsAfterTerminal);
}

TEST_F(ShellLinkTest, TheSystemsLinkReaderReadsTheLink) {
    const std::u16string target = std::u16string(kProgramFolder) + u"\\TZ9050LB_精度校准工具.exe";
    WriteMachineFile(target, "tool");
    const std::u16string linkPath = std::u16string(kPrograms) + u"\\TZ9050LB_精度校准工具.exe.lnk";
    IShellLinkW* link = NewLink();
    ASSERT_NE(link, nullptr);
    link->SetPath(target.c_str());
    link->SetDescription(u"TZ9050LB_精度校准工具.exe");
    link->SetWorkingDirectory(kProgramFolder);
    link->SetArguments(u"/calibrate 2");
    link->SetIconLocation(u"C:\\Windows\\system32\\shell32.dll", 4);
    IPersistFile* file = FileOf(link);
    ASSERT_EQ(file->Save(linkPath.c_str(), TRUE), S_OK);
    file->Release();
    link->Release();

    // The external reader decodes the ANSI parts with code page 936 and prints its fields; a zero
    // exit status is required before its output is searched.
    const tz::test::ProcessRun run = tz::test::RunProcess(
        {"/usr/bin/lnkinfo", "-c", "windows-936", tz::machine::HostPath(linkPath)}, root(), "");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string shown[] = {
        "Local path\t\t\t: " + tz::text::Utf16ToUtf8(target),
        "Description\t\t\t: TZ9050LB_精度校准工具.exe",
        "Working directory\t\t: C:\\Program Files (x86)\\KESTRO\\TZ9050LB",
        "Command line arguments\t\t: /calibrate 2",
        "Icon location\t\t\t: C:\\Windows\\system32\\shell32.dll",
        "Icon index\t\t\t: 4",
        "Drive type\t\t\t: Fixed",
    };
    // Each expected line is searched for as a substring, and a miss prints the line together with
    // the whole output.
    for (const std::string& line : shown) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

TEST_F(ShellLinkTest, WhatIsSetComesBackFromTheFile) {
    const std::u16string target = std::u16string(kProgramFolder) + u"\\TZ9050LB_使用说明书.pdf";
    WriteMachineFile(target, "%PDF");
    const std::u16string linkPath = std::u16string(kPrograms) + u"\\说明书.lnk";
    {
        IShellLinkW* link = NewLink();
        link->SetPath(target.c_str());
        link->SetDescription(u"使用说明书");
        link->SetWorkingDirectory(u"C:\\PrintLog");
        link->SetArguments(u"-page 3 \"a b\"");
        link->SetIconLocation(u"C:\\Windows\\explorer.exe", -2);
        link->SetHotkey(0x0641);
        link->SetShowCmd(3);  // SW_SHOWMAXIMIZED
        IPersistFile* file = FileOf(link);
        EXPECT_EQ(file->IsDirty(), S_OK);
        ASSERT_EQ(file->Save(linkPath.c_str(), TRUE), S_OK);
        EXPECT_EQ(file->IsDirty(), S_FALSE);
        file->Release();
        link->Release();
    }
    IShellLinkW* link = NewLink();
    IPersistFile* file = FileOf(link);
    ASSERT_EQ(file->Load(linkPath.c_str(), STGM_READ), S_OK);
    // A freshly loaded link is clean, and every getter below must return exactly what was set
    // before the save.
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    WCHAR text[MAX_PATH];
    int icon = 0;
    WORD hotkey = 0;
    int show = 0;
    EXPECT_EQ(link->GetPath(text, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::u16string(text), target);
    EXPECT_EQ(link->GetDescription(text, MAX_PATH), S_OK);
    EXPECT_EQ(std::u16string(text), u"使用说明书");
    EXPECT_EQ(link->GetWorkingDirectory(text, MAX_PATH), S_OK);
    EXPECT_EQ(std::u16string(text), u"C:\\PrintLog");
    EXPECT_EQ(link->GetArguments(text, MAX_PATH), S_OK);
    EXPECT_EQ(std::u16string(text), u"-page 3 \"a b\"");
    EXPECT_EQ(link->GetIconLocation(text, MAX_PATH, &icon), S_OK);
    EXPECT_EQ(std::u16string(text), u"C:\\Windows\\explorer.exe");
    EXPECT_EQ(icon, -2);
    EXPECT_EQ(link->GetHotkey(&hotkey), S_OK);
    EXPECT_EQ(hotkey, 0x0641);
    EXPECT_EQ(link->GetShowCmd(&show), S_OK);
    EXPECT_EQ(show, 3);
    LPOLESTR current = nullptr;
    EXPECT_EQ(file->GetCurFile(&current), S_OK);
    EXPECT_EQ(std::u16string(current), linkPath);
    CoTaskMemFree(current);
    // The target written above exists, and Resolve with SLR_NO_UI reports S_OK.
    EXPECT_EQ(link->Resolve(nullptr, SLR_NO_UI), S_OK);

    // The ANSI interface of the same object, in code page 936.
    IShellLinkA* narrow = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&narrow)), S_OK);
    char buffer[MAX_PATH];
    EXPECT_EQ(narrow->GetPath(buffer, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::string(buffer), tz::text::Utf16ToCp936(target));
    EXPECT_EQ(narrow->GetDescription(buffer, MAX_PATH), S_OK);
    EXPECT_EQ(std::string(buffer), "\xCA\xB9\xD3\xC3\xCB\xB5\xC3\xF7\xCA\xE9");
    // A short buffer gets whole characters: two of the five fit in 5 bytes.
    EXPECT_EQ(narrow->GetDescription(buffer, 6), S_OK);
    // The six-byte buffer leaves five bytes for text before the terminator. Each character takes
    // two bytes, so a third would need six, and only two fit.
    EXPECT_EQ(std::string(buffer), "\xCA\xB9\xD3\xC3");
    EXPECT_EQ(link->GetDescription(text, 3), S_OK);
    EXPECT_EQ(std::u16string(text), u"使用");
    narrow->Release();
    file->Release();
    link->Release();
}

TEST_F(ShellLinkTest, ShowCommandsAreKeptAsTheFormatAllows) {
    struct Case {
        int set;
        uint32_t written;
    };
    // SetShowCmd values 1, 3 and 7 are written as given; the other minimizing values, 2 and 6,
    // become 7, and 0, 5 and 10 become 1.
    const Case cases[] = {{1, 1}, {3, 3}, {7, 7}, {2, 7}, {6, 7}, {0, 1}, {5, 1}, {10, 1}};
    const std::u16string linkPath = std::u16string(kPrograms) + u"\\show.lnk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        IShellLinkW* link = NewLink();
        link->SetPath(u"C:\\Windows\\notepad.exe");
        link->SetShowCmd(c.set);
        IPersistFile* file = FileOf(link);
        ASSERT_EQ(file->Save(linkPath.c_str(), FALSE), S_OK);
        file->Release();
        link->Release();
        EXPECT_EQ(ReadLink(Bytes(linkPath)).showCommand, c.written);
    }
}

TEST_F(ShellLinkTest, TheRelativePathFollowsWhereTheLinkIs) {
    struct Case {
        std::u16string target;
        std::u16string link;
        std::u16string relativeTo;  // SetRelativePath, when not empty
        std::u16string relative;    // empty: none written
    };
    // In the same folder the path starts with .\, and a subfolder and a sibling follow from there.
    // Folder names compare without regard to case while the target keeps its own. Another drive
    // gets no relative path, and SetRelativePath measures from C:\Elsewhere\Deep instead, two
    // folders up.
    const Case cases[] = {
        {u"C:\\Tools\\a.exe", u"C:\\Tools\\a.lnk", u"", u".\\a.exe"},
        {u"C:\\Tools\\Sub\\a.exe", u"C:\\Tools\\a.lnk", u"", u".\\Sub\\a.exe"},
        {u"C:\\Other\\a.exe", u"C:\\Tools\\a.lnk", u"", u"..\\Other\\a.exe"},
        {u"c:\\tools\\A.exe", u"C:\\TOOLS\\a.lnk", u"", u".\\A.exe"},
        {u"D:\\a.exe", u"C:\\Tools\\a.lnk", u"", u""},
        {u"C:\\Tools\\a.exe", u"C:\\Tools\\a.lnk", u"C:\\Elsewhere\\Deep\\x.lnk", u"..\\..\\Tools\\a.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.target + u" from " + c.link));
        // The link's folder must exist, or Save fails as in
        // SavingIntoAMissingFolderFailsWithTheWindowsError.
        fs::create_directories(tz::machine::HostPath(c.link.substr(0, c.link.rfind(u'\\'))));
        IShellLinkW* link = NewLink();
        link->SetPath(c.target.c_str());
        if (!c.relativeTo.empty()) link->SetRelativePath(c.relativeTo.c_str(), 0);
        IPersistFile* file = FileOf(link);
        ASSERT_EQ(file->Save(c.link.c_str(), TRUE), S_OK);
        file->Release();
        link->Release();
        const LinkFile f = ReadLink(Bytes(c.link));
        ASSERT_TRUE(f.ok);
        // The HasRelativePath bit, 0x8, is set exactly when a relative string is expected.
        EXPECT_EQ((f.flags & 0x8) != 0, !c.relative.empty());
        EXPECT_EQ(f.strings.count("relative") ? f.strings.at("relative") : u"", c.relative);
        DeleteFileW(c.link.c_str());
    }
}

TEST_F(ShellLinkTest, SavingIntoAMissingFolderFailsWithTheWindowsError) {
    const std::u16string linkPath = std::u16string(kPrograms) + u"\\TZ9050LB\\TZ9050LB状态监视.lnk";
    ASSERT_FALSE(fs::exists(tz::machine::HostPath(std::u16string(kPrograms) + u"\\TZ9050LB")));
    // The helper's result is HRESULT_FROM_WIN32 of the Windows error, and the folder is not made
    // on the way.
    EXPECT_EQ(CreateShellLink("C:\\x.exe", tz::text::Utf16ToCp936(linkPath).c_str(), "x"),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(fs::exists(tz::machine::HostPath(std::u16string(kPrograms) + u"\\TZ9050LB")));

    // A failed write leaves no file and no temporary file behind.
    IShellLinkW* link = NewLink();
    link->SetPath(u"C:\\x.exe");
    IPersistFile* file = FileOf(link);
    const std::u16string inPrograms = std::u16string(kPrograms) + u"\\x.lnk";
    // Arms WriteFile to fail with ERROR_DISK_FULL for the save into a folder that exists.
    tz::fault::Arm("WriteFile", ERROR_DISK_FULL);
    EXPECT_EQ(file->Save(inPrograms.c_str(), TRUE), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_TRUE(fs::is_empty(tz::machine::HostPath(kPrograms)));
    EXPECT_EQ(file->IsDirty(), S_OK) << "still not saved";
    LPOLESTR current = nullptr;
    // Without a current file, GetCurFile answers S_FALSE and still hands back the default pattern
    // *.lnk, which the caller frees.
    EXPECT_EQ(file->GetCurFile(&current), S_FALSE);
    EXPECT_EQ(std::u16string(current), u"*.lnk");
    CoTaskMemFree(current);
    EXPECT_EQ(file->Save(nullptr, TRUE), E_INVALIDARG) << "no current file yet";
    file->Release();
    link->Release();
}

TEST_F(ShellLinkTest, SaveRemembersTheFileOnlyWhenAsked) {
    IShellLinkW* link = NewLink();
    link->SetPath(u"C:\\Windows\\notepad.exe");
    IPersistFile* file = FileOf(link);
    const std::u16string first = std::u16string(kPrograms) + u"\\first.lnk";
    const std::u16string copy = std::u16string(kPrograms) + u"\\copy.lnk";
    // With FALSE the file is written as a copy: the object stays dirty and its current file does
    // not change.
    ASSERT_EQ(file->Save(copy.c_str(), FALSE), S_OK);
    EXPECT_EQ(file->IsDirty(), S_OK) << "a copy leaves the object as it was";
    ASSERT_EQ(file->Save(first.c_str(), TRUE), S_OK);
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    link->SetDescription(u"changed");
    EXPECT_EQ(file->IsDirty(), S_OK);
    ASSERT_EQ(file->Save(nullptr, FALSE), S_OK) << "to the current file";
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    EXPECT_EQ(ReadLink(Bytes(first)).strings["name"], u"changed");
    // The copy was written before SetDescription, so it carries no name string.
    EXPECT_EQ(ReadLink(Bytes(copy)).strings.count("name"), 0u);
    CLSID clsid{};
    EXPECT_EQ(file->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_ShellLink);
    file->Release();
    link->Release();
}

TEST_F(ShellLinkTest, LoadRefusesWhatIsNoLink) {
    const std::u16string target = u"C:\\Windows\\notepad.exe";
    const std::u16string good = std::u16string(kPrograms) + u"\\good.lnk";
    {
        IShellLinkW* link = NewLink();
        link->SetPath(target.c_str());
        link->SetDescription(u"记事本");
        IPersistFile* file = FileOf(link);
        ASSERT_EQ(file->Save(good.c_str(), TRUE), S_OK);
        file->Release();
        link->Release();
    }
    const std::string bytes = Bytes(good);
    const LinkFile f = ReadLink(bytes);
    ASSERT_TRUE(f.ok);
    std::string wrongClsid = bytes;
    // Byte 4 is the first byte of the CLSID, so the header no longer names the link class.
    wrongClsid[4] = 0x02;
    std::string infoTooLong = bytes;
    // With the LinkInfo right after the 76-byte header, byte 77 is the second byte of its size.
    // 0x7F there makes the size far larger than the file.
    infoTooLong[77] = 0x7F;  // the LinkInfo's size runs past the end
    std::string countTooLong = bytes;
    // The name string follows the LinkInfo directly, so its count sits at 76 plus the LinkInfo
    // size; 0xFF and 0x7F make the count 0x7FFF.
    const size_t description = 76 + Le(bytes, 76, 4);
    countTooLong[description] = static_cast<char>(0xFF);  // the description's count
    countTooLong[description + 1] = 0x7F;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // 40 bytes end inside the 76-byte header and 100 inside the LinkInfo. With the terminal block
    // last, dropping six bytes removes it and the last two bytes of the final string.
    const Case cases[] = {
        {"empty", ""},
        {"text", "[InternetShortcut]\r\nURL=x\r\n"},
        {"header only in part", bytes.substr(0, 40)},
        {"cut in the LinkInfo", bytes.substr(0, 100)},
        {"cut in the strings", bytes.substr(0, bytes.size() - 6)},
        {"another class", wrongClsid},
        {"LinkInfo past the end", infoTooLong},
        {"description past the end", countTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = std::u16string(kPrograms) + u"\\bad.lnk";
        WriteMachineFile(path, c.bytes);
        IShellLinkW* link = NewLink();
        IPersistFile* file = FileOf(link);
        // Every case is refused with E_FAIL and leaves the object as new, so GetPath finds no
        // path.
        EXPECT_EQ(file->Load(path.c_str(), STGM_READ), E_FAIL);
        WCHAR text[MAX_PATH];
        EXPECT_EQ(link->GetPath(text, MAX_PATH, nullptr, 0), S_FALSE) << "nothing was taken";
        EXPECT_EQ(std::u16string(text), u"");
        file->Release();
        link->Release();
    }
    IShellLinkW* link = NewLink();
    IPersistFile* file = FileOf(link);
    // A missing file and a missing folder give their different Windows errors.
    EXPECT_EQ(file->Load((std::u16string(kPrograms) + u"\\missing.lnk").c_str(), STGM_READ),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(file->Load(u"C:\\Nowhere\\missing.lnk", STGM_READ), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(file->Load(good.c_str(), STGM_READ), S_OK);
    file->Release();
    link->Release();
}

// A link as another writer makes it: an item list before the LinkInfo, a
// LinkInfo without the UTF-16 paths, strings in code page 936.
std::string AnsiLink() {
    std::string b;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    put(0x4C, 4);
    b += kLinkClsid;
    put(0x1 | 0x2 | 0x4 | 0x20, 4);  // item list, LinkInfo, name, arguments; not Unicode
    put(0x20, 4);                     // FILE_ATTRIBUTE_ARCHIVE
    b.append(24, '\0');               // times
    put(10, 4);                       // size
    put(0, 4);                        // icon index
    put(7, 4);                        // SW_SHOWMINNOACTIVE
    put(0x0254, 2);                   // hot key
    // The ten reserved bytes close the header at 4+16+4+4+24+4+4+4+2+10 = 76 bytes.
    b.append(10, '\0');
    // The list's size, 22, is one 20-byte item plus the two-byte zero that ends the list.
    put(22, 2);  // the item list: the computer's item and the end
    put(20, 2);
    b += '\x1F';
    b += '\x50';
    b.append(16, '\x11');
    put(0, 2);
    const std::string base = "C:\\\xB9\xA4\xBE\xDF\\a.exe";  // C:\工具\a.exe
    // The LinkInfo header is 0x1C bytes, so the VolumeID starts there. The VolumeID is 0x11 bytes,
    // its 16-byte header plus an empty label, and the base path follows it. With the 13-byte base
    // path, baseAt is 45, suffixAt 59, and the LinkInfo's size, one past the suffix's zero, is 60.
    const uint32_t volume = 0x1C, baseAt = volume + 0x11, suffixAt = baseAt + static_cast<uint32_t>(base.size()) + 1;
    put(suffixAt + 1, 4);
    // The 0x1C header has no UTF-16 offsets, so the paths exist only as ANSI bytes.
    put(0x1C, 4);
    put(1, 4);
    put(volume, 4);
    put(baseAt, 4);
    put(0, 4);
    put(suffixAt, 4);
    // The VolumeID holds its size, drive type 3, a serial number, and a label offset 0x10 pointing
    // at the zero byte right after.
    put(0x11, 4);
    put(3, 4);
    put(0x1234, 4);
    put(0x10, 4);
    b += '\0';
    b += base;
    b += '\0';
    b += '\0';
    const std::string name = "\xB9\xA4\xBE\xDF";  // 工具
    // Without IsUnicode, the string counts here are the bytes in code page 936: 4 for the
    // two-character name.
    put(static_cast<uint32_t>(name.size()), 2);
    b += name;
    put(2, 2);
    b += "-q";
    put(0, 4);
    return b;
}

TEST_F(ShellLinkTest, ALinkOfAnotherWriterLoads) {
    const std::u16string path = std::u16string(kPrograms) + u"\\other.lnk";
    WriteMachineFile(path, AnsiLink());
    IShellLinkW* link = NewLink();
    IPersistFile* file = FileOf(link);
    ASSERT_EQ(file->Load(path.c_str(), STGM_READ), S_OK);
    WCHAR text[MAX_PATH];
    EXPECT_EQ(link->GetPath(text, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::u16string(text), u"C:\\工具\\a.exe");
    EXPECT_EQ(link->GetDescription(text, MAX_PATH), S_OK);
    EXPECT_EQ(std::u16string(text), u"工具");
    EXPECT_EQ(link->GetArguments(text, MAX_PATH), S_OK);
    EXPECT_EQ(std::u16string(text), u"-q");
    int show = 0;
    WORD hotkey = 0;
    link->GetShowCmd(&show);
    link->GetHotkey(&hotkey);
    // The show command and hot key come back as the file stored them.
    EXPECT_EQ(show, 7);
    EXPECT_EQ(hotkey, 0x0254);
    // 592 bytes hold a WIN32_FIND_DATAW, read raw with Le: attributes at 0 and nFileSizeLow at 32,
    // filled from the header's attribute and size fields.
    std::string data(592, '\0');
    EXPECT_EQ(link->GetPath(text, MAX_PATH, reinterpret_cast<WIN32_FIND_DATAW*>(data.data()), 0), S_OK);
    EXPECT_EQ(Le(data, 0, 4), 0x20u);
    EXPECT_EQ(Le(data, 32, 4), 10u);
    file->Release();
    link->Release();
}

TEST_F(ShellLinkTest, ItemListsAndFindDataOfTheTarget) {
    const std::u16string target = std::u16string(kProgramFolder) + u"\\指纹管理软件.exe";
    WriteMachineFile(target, std::string(77, 'e'));
    IShellLinkW* link = NewLink();
    // Preset to a non-null value to show that GetIDList sets it to null when there is no target.
    PIDLIST_ABSOLUTE list = reinterpret_cast<PIDLIST_ABSOLUTE>(1);
    EXPECT_EQ(link->GetIDList(&list), S_FALSE) << "no target yet";
    EXPECT_EQ(list, nullptr);
    link->SetPath(target.c_str());
    ASSERT_EQ(link->GetIDList(&list), S_OK);
    WCHAR path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(std::u16string(path), target);

    // The list sets the path of another link.
    IShellLinkW* other = NewLink();
    EXPECT_EQ(other->SetIDList(list), S_OK);
    // The list is freed right after SetIDList and GetPath still answers, so the other link does
    // not depend on the caller's list.
    ILFree(list);
    EXPECT_EQ(other->GetPath(path, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::u16string(path), target);

    // The find data is the target's as the link was saved.
    const std::u16string linkPath = std::u16string(kPrograms) + u"\\fp.lnk";
    IPersistFile* file = FileOf(other);
    ASSERT_EQ(file->Save(linkPath.c_str(), TRUE), S_OK);
    // Filled with 0x55 so that any field GetPath does not write would show.
    std::string data(592, '\x55');
    EXPECT_EQ(other->GetPath(path, MAX_PATH, reinterpret_cast<WIN32_FIND_DATAW*>(data.data()), 0), S_OK);
    EXPECT_EQ(Le(data, 0, 4), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Le(data, 32, 4), 77u) << "nFileSizeLow";
    // cFileName starts at offset 44, after the attributes, three FILETIMEs and the two size
    // halves, and holds the name alone.
    EXPECT_EQ(WString(data, 44), u"指纹管理软件.exe") << "cFileName";
    file->Release();
    other->Release();
    link->Release();
}

}  // namespace
