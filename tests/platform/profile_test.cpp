#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/base.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_fixture.h"

namespace {

// "其他选项" and "选项" in code page 936 and in UTF-16.
const std::string kOptionsCp936 = "\xC6\xE4\xCB\xFB\xD1\xA1\xCF\xEE";
const std::u16string kOptions = u"\u5176\u4ED6\u9009\u9879";
const std::string kChoiceCp936 = "\xD1\xA1\xCF\xEE";
const std::u16string kChoice = u"\u9009\u9879";

constexpr char16_t kFile[] = u"C:\\Data\\test.ini";
constexpr char kFileA[] = "C:\\Data\\test.ini";

// The file that the lookup tests read: blanks, tabs, quotes, a comment,
// duplicates, a shadowed second section, LF and CRLF endings.
const std::string kSample =
    "; settings\r\n"
    "[Options]\r\n"
    "  Name = Value with blanks  \r\n"
    "\tTabbed\t=\t7\t\r\n"
    "Quoted=\"  keep inner  \"\r\n"
    "Single='x'\r\n"
    "Unbalanced=\"abc\r\n"
    "Empty=\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "no equals sign here\r\n"
    "[options]\r\n"
    "Other=1\r\n"
    "[ Next ] trailing\n"
    "key=v\n"
    "Text=" + kOptionsCp936 + "\n";

std::u16string ListOf(const WCHAR* buf, DWORD n) { return std::u16string(buf, n); }

}  // namespace

// Another process rewrites S's key A of the file twice (the second may get
// the first file's inode back) and gives it back the time stamps the test
// read (args: access and modification time, seconds and nanoseconds).
TZ_CHILD_PART(RewriteWithinOneTick) {
    bool ok = WritePrivateProfileStringW(u"S", u"A", u"2", kFile) && WritePrivateProfileStringW(u"S", u"A", u"3", kFile);
    const timespec times[2] = {{std::stol(args.at(0)), std::stol(args.at(1))},
                               {std::stol(args.at(2)), std::stol(args.at(3))}};
    ok = ok && ::utimensat(AT_FDCWD, tz::machine::HostPath(kFile).c_str(), times, 0) == 0;
    return ok ? 0 : 1;
}

class ProfileTest : public tz::test::MachineTest {
protected:
    std::string HostFile(const std::u16string& windowsPath = kFile) { return tz::machine::HostPath(windowsPath); }
    std::string Bytes(const std::u16string& windowsPath = kFile) {
        std::string bytes;
        EXPECT_TRUE(tz::machine::ReadWholeFile(HostFile(windowsPath), bytes));
        return bytes;
    }
    std::u16string Get(const WCHAR* section, const WCHAR* key, const WCHAR* fallback = u"<default>",
                       const WCHAR* file = kFile) {
        WCHAR buf[256] = {};
        const DWORD n = GetPrivateProfileStringW(section, key, fallback, buf, 256, file);
        EXPECT_EQ(n, tz::text::WideLength(buf));
        return buf;
    }
};

TEST_F(ProfileTest, LooksUpNamesWithoutRegardToCaseAndBlanks) {
    WriteMachineFile(kFile, kSample);
    const struct {
        const WCHAR* section;
        const WCHAR* key;
        const WCHAR* fallback;
        std::u16string want;
    } cases[] = {
        {u"OPTIONS", u"name", u"", u"Value with blanks"},
        {u"options", u"TABBED", u"", u"7"},
        {u" Options ", u" Quoted\t", u"", u"  keep inner  "},  // the quotes go, blanks inside stay
        {u"Options", u"Single", u"", u"x"},
        {u"Options", u"Unbalanced", u"", u"\"abc"},
        {u"Options", u"Empty", u"<default>", u""},  // a key without a value is not missing
        {u"Options", u"DUP", u"", u"first"},
        {u"Options", u"Other", u"<default>", u"<default>"},  // only the first [Options] counts
        {u"Options", u"no equals sign here", u"<default>", u"<default>"},
        {u"Options", u"; settings", u"<default>", u"<default>"},
        {u"next", u"KEY", u"", u"v"},
        {u"Next", u"Text", u"", kOptions},
        {u"Options", u"Missing", u"trailing blanks go  ", u"trailing blanks go"},
        {u"Options", u"Missing", u"  \tkept", u"  \tkept"},
        {u"Options", u"Missing", nullptr, u""},
        {u"Absent", u"Name", u"dflt", u"dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.section, c.key, c.fallback), c.want) << tz::text::Utf16ToUtf8(c.key);

    char buf[64];
    EXPECT_EQ(GetPrivateProfileStringA("NEXT", "text", "", buf, 64, kFileA), 8u);
    EXPECT_EQ(std::string(buf), kOptionsCp936);
}

TEST_F(ProfileTest, ListsSectionAndKeyNames) {
    WriteMachineFile(kFile, kSample);
    WCHAR buf[128];
    DWORD n = GetPrivateProfileStringW(nullptr, u"ignored", u"dflt", buf, 128, kFile);
    EXPECT_EQ(ListOf(buf, n + 1), std::u16string(u"Options\0options\0Next\0\0", 22));
    n = GetPrivateProfileSectionNamesW(buf, 128, kFile);
    EXPECT_EQ(ListOf(buf, n + 1), std::u16string(u"Options\0options\0Next\0\0", 22));
    n = GetPrivateProfileStringW(u"OPTIONS", nullptr, u"dflt", buf, 128, kFile);
    EXPECT_EQ(ListOf(buf, n + 1),
              std::u16string(u"Name\0Tabbed\0Quoted\0Single\0Unbalanced\0Empty\0Dup\0dup\0\0", 52));
    // A section that is not there: an empty list, not the default.
    buf[0] = buf[1] = u'#';
    EXPECT_EQ(GetPrivateProfileStringW(u"Absent", nullptr, u"dflt", buf, 128, kFile), 0u);
    EXPECT_EQ(ListOf(buf, 2), std::u16string(u"\0\0", 2));

    char narrow[64];
    const DWORD a = GetPrivateProfileSectionNamesA(narrow, 64, kFileA);
    EXPECT_EQ(std::string(narrow, a + 1), std::string("Options\0options\0Next\0\0", 22));
}

TEST_F(ProfileTest, TruncatesWithTheWindowsReturnValues) {
    WriteMachineFile(kFile, kSample);
    WCHAR buf[32];
    const struct {
        DWORD size;
        DWORD want;
        std::u16string text;
    } single[] = {
        {18, 17, u"Value with blanks"},  // fits exactly
        {17, 16, u"Value with blank"},
        {6, 5, u"Value"},
        {1, 0, u""},
    };
    for (const auto& c : single) {
        EXPECT_EQ(GetPrivateProfileStringW(u"Options", u"Name", u"", buf, c.size, kFile), c.want) << c.size;
        EXPECT_EQ(std::u16string(buf), c.text) << c.size;
    }
    // The lists: the last name is cut and two zeros end the buffer.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 12, kFile), 10u);
    EXPECT_EQ(ListOf(buf, 12), std::u16string(u"Options\0op\0\0", 12));
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 22, kFile), 21u);  // fits exactly
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 21, kFile), 19u);
    EXPECT_EQ(ListOf(buf, 21), std::u16string(u"Options\0options\0Nex\0\0", 21));
    // Nothing to write into.
    buf[0] = u'#';
    EXPECT_EQ(GetPrivateProfileStringW(u"Options", u"Name", u"", buf, 0, kFile), 0u);
    EXPECT_EQ(buf[0], u'#');
    EXPECT_EQ(GetPrivateProfileStringW(u"Options", u"Name", u"", nullptr, 32, kFile), 0u);
    // Narrow sizes count bytes.
    char narrow[8];
    EXPECT_EQ(GetPrivateProfileStringA("Next", "Text", "", narrow, 5, kFileA), 4u);
    EXPECT_EQ(std::string(narrow), kOptionsCp936.substr(0, 4));
}

TEST_F(ProfileTest, ReadsTheLeadingNumberOfAValue) {
    const struct {
        const char* value;
        UINT want;
    } cases[] = {
        {"12", 12u},
        {"-3", static_cast<UINT>(-3)},
        {"+4", 4u},
        {"0x1F", 31u},
        {"0X1f", 31u},
        {"-0x10", static_cast<UINT>(-16)},
        {"12abc", 12u},
        {"0x", 0u},
        {"\"42\"", 42u},
        {"4294967297", 1u},  // wraps like the unsigned result
        {"abc", 0u},
        {"", 99u},
    };
    std::string file = "[Num]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i) file += std::string("k").append(std::to_string(i)) + " = " + cases[i].value + "\r\n";
    WriteMachineFile(kFile, file);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = std::string("k").append(std::to_string(i));
        EXPECT_EQ(GetPrivateProfileIntA("num", key.c_str(), 99, kFileA), cases[i].want) << cases[i].value;
        EXPECT_EQ(GetPrivateProfileIntW(u"NUM", tz::text::Cp936ToUtf16(key).c_str(), 99, kFile), cases[i].want)
            << cases[i].value;
    }
    EXPECT_EQ(GetPrivateProfileIntA("Num", "missing", -7, kFileA), static_cast<UINT>(-7));
}

TEST_F(ProfileTest, MissingFileAnswersTheDefaultAndSetsFileNotFound) {
    SetLastError(0);
    EXPECT_EQ(Get(u"S", u"K", u"dflt", u"C:\\Nowhere\\none.ini"), u"dflt");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"K", 5, u"none.ini"), 5u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    WCHAR buf[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 4, u"none.ini"), 0u);
    EXPECT_EQ(ListOf(buf, 2), std::u16string(u"\0\0", 2));
    // A path that leaves the machine reads as a missing file.
    EXPECT_EQ(Get(u"S", u"K", u"dflt", u"C:\\..\\outside.ini"), u"dflt");
}

TEST_F(ProfileTest, BareNamesAndWinIniLiveInTheWindowsFolder) {
    WriteMachineFile(u"C:\\Windows\\bare.ini", "[S]\r\nK=from windows\r\n");
    WriteMachineFile(u"C:\\Windows\\win.ini", "[DRVSTM]\r\nStmInUse=1\r\n");
    EXPECT_EQ(Get(u"S", u"K", u"", u"BARE.INI"), u"from windows");
    char buf[32];
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", buf, 32, "bare.ini"), 12u);
    WCHAR wide[32];
    EXPECT_EQ(GetProfileStringW(u"drvstm", u"stminuse", u"", wide, 32), 1u);
    EXPECT_EQ(std::u16string(wide), u"1");
    EXPECT_EQ(GetProfileStringA("DRVSTM", "Connect", "0", buf, 32), 1u);
    EXPECT_EQ(std::string(buf), "0");
    EXPECT_EQ(GetProfileIntA("DRVSTM", "StmInUse", 0), 1u);

    ASSERT_TRUE(WriteProfileStringA("DRVSTM", "Connect", "1"));
    ASSERT_TRUE(WriteProfileStringW(u"R7Setup", u"STM", u"0"));
    EXPECT_EQ(Bytes(u"C:\\Windows\\win.ini"), "[DRVSTM]\r\nStmInUse=1\r\nConnect=1\r\n\r\n[R7Setup]\r\nSTM=0\r\n");
}

TEST_F(ProfileTest, ReadsUtf16Files) {
    const std::u16string text = u"[Sec]\r\nKey=" + kOptions + u"\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    WriteMachineFile(kFile, bytes);
    EXPECT_EQ(Get(u"sec", u"key"), kOptions);
    char buf[16];
    EXPECT_EQ(GetPrivateProfileStringA("Sec", "Key", "", buf, 16, kFileA), 8u);
    EXPECT_EQ(std::string(buf), kOptionsCp936);
}

TEST_F(ProfileTest, WritesANewFileAndNewSections) {
    const char* file = "C:\\New\\Folder\\x.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("Sec", "Key", "1", file));
    EXPECT_EQ(Bytes(u"C:\\New\\Folder\\x.ini"), "[Sec]\r\nKey=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Two", "A", "b", file));
    EXPECT_EQ(Bytes(u"C:\\New\\Folder\\x.ini"), "[Sec]\r\nKey=1\r\n\r\n[Two]\r\nA=b\r\n");
    char buf[8];
    EXPECT_EQ(GetPrivateProfileStringA("two", "a", "", buf, 8, file), 1u);
    EXPECT_EQ(std::string(buf), "b");
}

TEST_F(ProfileTest, ReplacesInPlaceAndAddsKeysAfterTheSectionsLastKey) {
    WriteMachineFile(kFile, "; head\n[S]\n  A = 1 \n; note\nB=2\n\n[E]\n[T]\nC=3");
    ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"a", u"9", kFile));
    EXPECT_EQ(Bytes(), "; head\r\n[S]\r\nA=9\r\n; note\r\nB=2\r\n\r\n[E]\r\n[T]\r\nC=3\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"New", u"x", kFile));
    ASSERT_TRUE(WritePrivateProfileStringW(u"e", u"First", u"y", kFile));
    EXPECT_EQ(Bytes(), "; head\r\n[S]\r\nA=9\r\n; note\r\nB=2\r\nNew=x\r\n\r\n[E]\r\nFirst=y\r\n[T]\r\nC=3\r\n");
    EXPECT_EQ(Get(u"S", u"new"), u"x");
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
    WriteMachineFile(kFile, "[S]\r\nA=1\r\nB=2\r\na=3\r\n\r\n[T]\r\nC=3\r\n[s]\r\nD=4\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "a", nullptr, kFileA));
    EXPECT_EQ(Bytes(), "[S]\r\nB=2\r\n\r\n[T]\r\nC=3\r\n[s]\r\nD=4\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("s", nullptr, "ignored", kFileA));
    EXPECT_EQ(Bytes(), "[T]\r\nC=3\r\n");
    // Deleting what is not there succeeds and makes no file.
    ASSERT_TRUE(WritePrivateProfileStringA("X", nullptr, nullptr, "C:\\Data\\none.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("X", "Y", nullptr, "C:\\Data\\none.ini"));
    EXPECT_FALSE(std::filesystem::exists(HostFile(u"C:\\Data\\none.ini")));
}

TEST_F(ProfileTest, KeepsTheEncodingOfTheFile) {
    // UTF-16 stays UTF-16.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[S]\r\nA=1\r\n")) utf16 += std::string{c, '\0'};
    WriteMachineFile(kFile, utf16);
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"B", kChoice.c_str(), kFile));
    std::string want = "\xFF\xFE";
    for (char c : std::string("[S]\r\nA=1\r\nB=")) want += std::string{c, '\0'};
    want += "\x09\x90\x79\x98";  // U+9009 U+9879
    want += std::string("\r\0\n\0", 4);
    EXPECT_EQ(Bytes(), want);

    // The wide function writes code page 936; characters without a mapping become '?'.
    const std::u16string other = u"C:\\Data\\cp936.ini";
    ASSERT_TRUE(WritePrivateProfileStringW(kChoice.c_str(), u"Name", (kOptions + u"\u0E01").c_str(), other.c_str()));
    EXPECT_EQ(Bytes(other), "[" + kChoiceCp936 + "]\r\nName=" + kOptionsCp936 + "?\r\n");
    // The narrow function finds the same section through its code page 936 name.
    ASSERT_TRUE(WritePrivateProfileStringA(kChoiceCp936.c_str(), "Name", "2", "C:\\Data\\cp936.ini"));
    EXPECT_EQ(Bytes(other), "[" + kChoiceCp936 + "]\r\nName=2\r\n");
}

TEST_F(ProfileTest, ReportsWritesThatCannotBeDone) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", u"C:\\..\\outside.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A folder in the way of the file: it cannot be read, so it is not overwritten.
    ASSERT_TRUE(std::filesystem::create_directories(HostFile()));
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", kFile));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // A file in the way of a folder.
    WriteMachineFile(u"C:\\Plain", "x");
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", u"C:\\Plain\\x.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // An injected failure leaves the file as it was.
    WriteMachineFile(u"C:\\Data\\ok.ini", "[S]\r\nK=1\r\n");
    tz::fault::Arm("WritePrivateProfileString", ERROR_ACCESS_DENIED);
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "2", "C:\\Data\\ok.ini"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Bytes(u"C:\\Data\\ok.ini"), "[S]\r\nK=1\r\n");

    // No section: FALSE.
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "K", "v", "C:\\Data\\ok.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "C:\\Data\\ok.ini"));
}

// A line break in a name or a value would write lines of its own (a new key
// or section): such a write is refused and the file stays as it was, by
// the wide and the narrow function and for WIN.INI alike.
TEST_F(ProfileTest, RefusesLineBreaksInNamesAndValues) {
    const std::string before = "[DRVMSG]\r\nmsgData=1;\r\n";
    struct Case {
        const char* what;
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    };
    const Case cases[] = {
        {"CR LF in a value", u"DRVMSG", u"msgData", u"x\r\n[JobInfo]\r\nfingerswitch=1"},
        {"LF alone in a value", u"DRVMSG", u"msgData", u"x\n[PRINT]\nUserName=mallory"},
        {"CR alone in a value", u"DRVMSG", u"msgData", u"x\r[PRINT]"},
        {"a value that is only a line end", u"DRVMSG", u"msgData", u"\n"},
        {"a line end in a key", u"DRVMSG", u"msgData\r\n[JobInfo]\r\nfingerswitch", u"1"},
        {"a line end in a section", u"DRVMSG]\r\n[JobInfo", u"fingerswitch", u"1"},
        {"a line end in a section deleted", u"DRVMSG\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMachineFile(kFile, before);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, kFile));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        const std::string narrowKey = c.key ? tz::text::Utf16ToCp936(c.key) : "";
        const std::string narrowValue = c.value ? tz::text::Utf16ToCp936(c.value) : "";
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(tz::text::Utf16ToCp936(c.section).c_str(),
                                                c.key ? narrowKey.c_str() : nullptr,
                                                c.value ? narrowValue.c_str() : nullptr, kFileA));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(Get(u"JobInfo", u"fingerswitch"), u"<default>");
    }
    WriteMachineFile(u"C:\\Windows\\win.ini", "[windows]\r\ndevice=x\r\n");
    EXPECT_FALSE(WriteProfileStringW(u"windows", u"device", u"y\r\n[PRINT]\r\nUserName=mallory"));
    EXPECT_FALSE(WriteProfileStringA("windows", "device", "y\n[PRINT]"));
    EXPECT_EQ(Bytes(u"C:\\Windows\\win.ini"), "[windows]\r\ndevice=x\r\n");
    // Other control characters stay within their line.
    WriteMachineFile(kFile, before);
    ASSERT_TRUE(WritePrivateProfileStringW(u"DRVMSG", u"msgData", u"a\tb", kFile));
    EXPECT_EQ(Bytes(), "[DRVMSG]\r\nmsgData=a\tb\r\n");
}

// Another process's writes of the file are seen by this process's next read
// and next write, even when they leave the file as large as this process
// last wrote it and with the same time stamp (written within one tick of
// the file's clock), and a file of the same inode number is possible.
TEST_F(ProfileTest, WritesOfAnotherProcessWithinOneTickAreSeen) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"A", u"1", kFile));
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"B", u"x", kFile));
    struct stat mine;
    ASSERT_EQ(::stat(HostFile().c_str(), &mine), 0);
    ASSERT_EQ(tz::test::RunChild("RewriteWithinOneTick",
                                 {std::to_string(mine.st_atim.tv_sec), std::to_string(mine.st_atim.tv_nsec),
                                  std::to_string(mine.st_mtim.tv_sec), std::to_string(mine.st_mtim.tv_nsec)}),
              0);
    struct stat theirs;
    ASSERT_EQ(::stat(HostFile().c_str(), &theirs), 0);
    ASSERT_EQ(theirs.st_size, mine.st_size);
    ASSERT_EQ(theirs.st_mtim.tv_nsec, mine.st_mtim.tv_nsec);

    EXPECT_EQ(Get(u"S", u"A"), u"3");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"C", u"z", kFile));
    EXPECT_EQ(Bytes(), "[S]\r\nA=3\r\nB=x\r\nC=z\r\n");
}

// A machine removed and made anew at the same path while the process runs
// is the one its calls reach.
TEST_F(ProfileTest, AMachineMadeAnewAtItsPathIsTheOneWritten) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"A", u"old", kFile));
    const std::string root = tz::machine::Root();
    std::filesystem::remove_all(root);
    ASSERT_TRUE(std::filesystem::create_directory(root));
    EXPECT_EQ(Get(u"S", u"A"), u"<default>");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"A", u"new", kFile));
    EXPECT_EQ(Bytes(), "[S]\r\nA=new\r\n");
}
