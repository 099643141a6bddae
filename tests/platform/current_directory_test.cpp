// The process's current directory: how a path becomes it, the buffer rules
// of the query and the errors of a folder that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/machine/machine.h"
#include "platform/text/text.h"
#include "platform/process/current_directory.h"
#include "platform/process/image.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Builds a drive tree under the test root, one folder per drive letter: C holds Work\Sub, a file
// in Work, System32 and SysWOW64\Only, where Only exists under SysWOW64 alone, and D holds Data.
class CurrentDirectoryTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        for (const char* folder : {"C/Work/Sub", "C/Windows/System32", "C/Windows/SysWOW64/Only", "D/Data"})
            fs::create_directories(root() + "/" + folder);
        WriteMachineFile(u"C:\\Work\\file.txt", "x");
    }
    // On success n counts the characters without the terminating null, so the string holds exactly
    // the directory.
    static std::u16string Current() {
        WCHAR buffer[MAX_PATH] = {};
        const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
        return std::u16string(buffer, n);
    }
};

TEST_F(CurrentDirectoryTest, StartsAtTheRootOfC) { EXPECT_EQ(Current(), u"C:\\"); }

// Each path made full from the directory before it, spelt as given.
TEST_F(CurrentDirectoryTest, PathsBecomeFull) {
    struct Step {
        const char16_t* given;
        const char16_t* current;
    };
    // Each step starts from the one before. From C:\Work, ".\sub\" drops the dot and the trailing
    // backslash but keeps the lower case; "C:.." from c:\WORK\Sub climbs one level; after D:\Data,
    // "C:Work" and "d:" start from their drive's root; three levels up from C:\Work stop at C:\.
    const Step steps[] = {
        {u"C:\\Work", u"C:\\Work"},
        {u"Sub", u"C:\\Work\\Sub"},
        {u"..", u"C:\\Work"},
        {u".\\sub\\", u"C:\\Work\\sub"},
        {u"\\Windows\\.\\system32", u"C:\\Windows\\system32"},
        {u"c:/work/../WORK/Sub/.", u"c:\\WORK\\Sub"},
        {u"C:..", u"C:\\WORK"},
        {u"D:\\Data", u"D:\\Data"},
        {u"C:Work", u"C:\\Work"},  // another drive: from its root
        {u"..\\..\\..", u"C:\\"},
        {u"d:", u"d:\\"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(s.given));
        ASSERT_TRUE(SetCurrentDirectoryW(s.given)) << GetLastError();
        EXPECT_EQ(Current(), s.current);
    }
}

TEST_F(CurrentDirectoryTest, FoldersThatAreNotThere) {
    struct Case {
        const char16_t* given;
        DWORD error;
    };
    // 3 + (MAX_PATH - 4) characters, 259 when MAX_PATH is 260, which fits with its null yet is
    // refused.
    const std::u16string tooLong = u"C:\\" + std::u16string(MAX_PATH - 4, u'a');
    const Case cases[] = {
        {u"C:\\Work\\Missing", ERROR_FILE_NOT_FOUND},
        {u"C:\\Missing\\Deeper", ERROR_PATH_NOT_FOUND},
        {u"C:\\Work\\file.txt", ERROR_DIRECTORY},
        {u"C:\\Work\\file.txt\\x", ERROR_PATH_NOT_FOUND},
        {tooLong.c_str(), ERROR_FILENAME_EXCED_RANGE},
        {u"\\\\server\\share", ERROR_PATH_NOT_FOUND},
    };
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work"));
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.given));
        // Cleared first so that an error left by an earlier call cannot match.
        SetLastError(0);
        EXPECT_FALSE(SetCurrentDirectoryW(c.given));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(Current(), u"C:\\Work") << "a failed change keeps the directory";
    }
}

TEST_F(CurrentDirectoryTest, BufferRulesOfBothForms) {
    fs::create_directories(root() + "/C/\xE6\x96\x87\xE4\xBB\xB6");  // 文件
    // The narrow call converts its path from code page 936, so it reaches the folder whose host
    // name was just made in UTF-8.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\\xCE\xC4\xBC\xFE"));
    const std::string narrow = "C:\\\xCE\xC4\xBC\xFE";  // 7 bytes in code page 936
    const std::u16string wide = u"C:\\\u6587\u4EF6";     // 5 characters
    // A size of zero asks for the length: the 7 bytes plus the null, 8.
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), narrow.size() + 1);
    char a[16] = {'#', 0};
    // With 7 bytes the call again answers 8 and writes nothing; with 8 it copies and answers 7,
    // the length without the null.
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(narrow.size()), a), narrow.size() + 1);
    EXPECT_EQ(a[0], '#') << "a buffer too small is left as it was";
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(narrow.size() + 1), a), narrow.size());
    EXPECT_EQ(std::string(a), narrow);
    WCHAR w[16] = {};
    // The wide form counts characters, not bytes: a buffer of 5 is told 6, and 16 gets the 5.
    EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), w), wide.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryW(16, w), wide.size());
    EXPECT_EQ(std::u16string(w), wide);
}

// The folder is looked up as the program's file calls see it; the name
// stays as given.
TEST_F(CurrentDirectoryTest, A32BitProgramLooksUpTheRedirectedFolder) {
    // Playing a 32-bit image makes file lookups see SysWOW64 for System32, so Only is found though
    // only SysWOW64 holds it.
    tz::process::test::PlayImage(32);
    EXPECT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\System32\\Only"));
    EXPECT_EQ(Current(), u"C:\\Windows\\System32\\Only");
    tz::process::test::Restore();
    EXPECT_EQ(Current(), u"C:\\") << "the test hook gives the directory of the start back";
    // In the native view System32\Only is not there and only the last name is missing, so the
    // error is ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Windows\\System32\\Only"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
