// FindFirstFile and FindNextFile: which names a pattern finds and in which
// order, what an entry tells, and the errors of missing folders and files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "platform/text/text.h"
#include "tests/support/machine_fixture.h"

namespace {

using tz::text::Utf16ToUtf8;

// Each test starts from a provisioned machine with six five-byte files and the folder Sub under
// C:\Find. TearDown then requires that every search handle has been closed, so each test must
// FindClose whatever search it opens.
class FindTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        tz::test::MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
        // The names differ in case (OEM1 beside oem12), share a stem with two extensions, lack a
        // dot, hold two dots or are not ASCII, so each pattern below finds a distinct subset. The
        // content "12345" is what the narrow-form test reads back as size 5.
        for (const char16_t* name : {u"OEM1.INF", u"oem12.inf", u"OEM1.PNF", u"readme", u"a.b.txt",
                                     u"TZ9050LB_精度校准工具.exe"})
            WriteMachineFile(std::u16string(u"C:\\Find\\") + name, "12345");
        // Sub supplies a folder entry for dot-less matching, the directory attribute and a zero
        // size.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Find\\Sub", nullptr));
    }
    void TearDown() override {
        EXPECT_EQ(tz::files::OpenFindCount(), 0) << "a test left a search open";
        tz::test::MachineTest::TearDown();
    }

    // Every name a pattern finds, in order; the error when it finds none.
    static std::vector<std::string> Names(const std::u16string& pattern, DWORD* error = nullptr) {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data;
        // Cleared so that an error left by an earlier call cannot pass for this search's result.
        SetLastError(0);
        HANDLE h = FindFirstFileW(pattern.c_str(), &data);
        // When asked, error gets ERROR_SUCCESS if a first entry was found and otherwise
        // FindFirstFileW's own error, such as ERROR_FILE_NOT_FOUND for C:\Find\*.b.
        if (error != nullptr) *error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (h == INVALID_HANDLE_VALUE) return names;
        // The first entry is already in data, so the do-while records it before asking
        // FindNextFileW for more.
        do names.push_back(Utf16ToUtf8(data.cFileName));
        while (FindNextFileW(h, &data));
        // The loop must end by running out of entries, not by another error, and the handle is
        // closed here so TearDown's count stays at zero.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    }
};

// The expected lists fix the order: "." and ".." first, then names compared without regard to
// case. For example, "oem1.inf" comes before "oem12.inf" because '.' sorts before '2'.
TEST_F(FindTest, PatternsFindTheirNamesInOrder) {
    struct Case {
        const char16_t* pattern;
        std::vector<std::string> names;
    };
    const std::string tool = "TZ9050LB_精度校准工具.exe";
    // The patterns show that drive and folder case and forward slashes are accepted. A pattern
    // with no wildcard finds a name given in another case, and *.b finds nothing because a.b.txt
    // ends in txt.
    const std::vector<Case> cases = {
        {u"C:\\Find\\*", {".", "..", "a.b.txt", "OEM1.INF", "OEM1.PNF", "oem12.inf", "readme", "Sub", tool}},
        {u"C:\\Find\\*.*", {".", "..", "a.b.txt", "OEM1.INF", "OEM1.PNF", "oem12.inf", "readme", "Sub", tool}},
        {u"c:/find/*.inf", {"OEM1.INF", "oem12.inf"}},
        {u"C:\\Find\\OEM?.INF", {"OEM1.INF"}},
        // "?" also matches nothing before the dot.
        {u"C:\\Find\\OEM??.INF", {"OEM1.INF", "oem12.inf"}},
        {u"C:\\Find\\OEM1.*", {"OEM1.INF", "OEM1.PNF"}},
        // The names without a dot; "." and ".." end in one.
        {u"C:\\Find\\*.", {".", "..", "readme", "Sub"}},
        {u"C:\\Find\\*.txt", {"a.b.txt"}},
        {u"C:\\Find\\*.b", {}},
        {u"C:\\Find\\README", {"readme"}},
        {u"C:\\Find\\sub", {"Sub"}},
        {u"C:\\Find\\*精度*", {tool}},
        {u"C:\\Find\\r*e", {"readme"}},
    };
    // An empty expected list doubles as the not-found case: Names must then report
    // ERROR_FILE_NOT_FOUND, and any found list must report ERROR_SUCCESS.
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern));
        DWORD error = 0;
        EXPECT_EQ(Names(c.pattern, &error), c.names);
        EXPECT_EQ(error, c.names.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    }
}

// A missing name in an existing folder, or a trailing backslash with nothing after it, gives
// ERROR_FILE_NOT_FOUND. A missing folder, a file used as a folder, a climb above the drive root or
// an empty pattern gives ERROR_PATH_NOT_FOUND.
TEST_F(FindTest, MissingFoldersAndFilesAreTold) {
    struct Case {
        const char16_t* pattern;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\Find\\nothing*", ERROR_FILE_NOT_FOUND},
        {u"C:\\Find\\missing.txt", ERROR_FILE_NOT_FOUND},
        {u"C:\\Find\\", ERROR_FILE_NOT_FOUND},
        {u"C:\\Nowhere\\*", ERROR_PATH_NOT_FOUND},
        {u"C:\\Nowhere\\Deeper\\x.inf", ERROR_PATH_NOT_FOUND},
        {u"C:\\Find\\readme\\*", ERROR_PATH_NOT_FOUND},
        {u"C:\\..\\..\\*", ERROR_PATH_NOT_FOUND},
        {u"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern));
        WIN32_FIND_DATAW data;
        // Cleared so that GetLastError reflects only this FindFirstFileW.
        SetLastError(0);
        EXPECT_EQ(FindFirstFileW(c.pattern, &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// A drive root yields no "." or ".." entry, unlike C:\Find, yet it still lists the Find folder
// that SetUp made.
TEST_F(FindTest, DriveRootListsNoDotEntries) {
    const std::vector<std::string> names = Names(u"C:\\*");
    ASSERT_FALSE(names.empty());
    EXPECT_NE(names.front(), ".");
    EXPECT_NE(std::find(names.begin(), names.end(), "Find"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), ".."), names.end());
}

// Attributes come back exactly as set, with no bit added, and the 70000-byte size fits in
// nFileSizeLow alone. cFileName keeps the stored lower case although the pattern was upper case,
// and no alternate name is given.
TEST_F(FindTest, EntryTellsAttributesSizeAndTimes) {
    WriteMachineFile(u"C:\\Find\\big.dat", std::string(70000, 'x'));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Find\\big.dat", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    // 2020-01-01 00:00:00 UTC: 1577836800 s after 1970, so 132223104000000000
    // 100-ns intervals after 1601.
    const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
    // The time is set on the host file directly, so the search's conversion from host time to
    // FILETIME is what gets checked.
    ASSERT_EQ(::utimensat(AT_FDCWD, tz::machine::HostPath(u"C:\\Find\\big.dat").c_str(), times, 0), 0);

    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(u"C:\\Find\\BIG.DAT", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // The FILETIME halves are joined as high << 32 | low to compare against the 100-ns count
    // above.
    const uint64_t written = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(written, 132223104000000000ull);
    EXPECT_EQ(Utf16ToUtf8(data.cFileName), "big.dat");
    EXPECT_EQ(data.cAlternateFileName[0], u'\0');
    // A finished search keeps answering ERROR_NO_MORE_FILES on a repeated call.
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));

    // Su? matches only the folder Sub, whose attributes are exactly FILE_ATTRIBUTE_DIRECTORY and
    // whose size reads 0.
    h = FindFirstFileW(u"C:\\Find\\Su?", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_TRUE(FindClose(h));
}

// The A form takes its pattern and returns cFileName in code page 936, so both are compared
// against Utf16ToCp936 output.
TEST_F(FindTest, NarrowFormNamesInCodePage936) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(tz::text::Utf16ToCp936(u"C:\\Find\\TZ9050LB_精度*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(data.cFileName), tz::text::Utf16ToCp936(u"TZ9050LB_精度校准工具.exe"));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
}

// The matches are fixed when FindFirstFileW runs. OEM1.BAK, made afterwards, is never returned,
// while OEM1.PNF is still returned after it was deleted.
TEST_F(FindTest, ASearchListsWhatWasThereWhenItBegan) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(u"C:\\Find\\OEM1.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Utf16ToUtf8(data.cFileName), "OEM1.INF");
    WriteMachineFile(u"C:\\Find\\OEM1.BAK", "new");
    ASSERT_TRUE(DeleteFileW(u"C:\\Find\\OEM1.PNF"));
    ASSERT_TRUE(FindNextFileW(h, &data));
    EXPECT_EQ(Utf16ToUtf8(data.cFileName), "OEM1.PNF");
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_TRUE(FindClose(h));
}

// After FindClose the handle is refused by both FindClose and FindNextFileW. A file handle from
// CreateFileW is refused by the find calls too, yet CloseHandle still closes it.
TEST_F(FindTest, ClosedAndForeignHandlesAreRefused) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(u"C:\\Find\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    HANDLE file = CreateFileW(u"C:\\Find\\readme", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindNextFileW(file, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(file));
    EXPECT_TRUE(CloseHandle(file));
}

// tz::fault::Arm fails the next call of the named function with the given error, and the second
// FindFirstFileW shows the fault is then used up. The armed FindNextFile failure does not advance
// the search, so the next entry after "." is "..".
TEST_F(FindTest, InjectedFaultsFailTheSearch) {
    WIN32_FIND_DATAW data;
    tz::fault::Arm("FindFirstFile", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(FindFirstFileW(u"C:\\Find\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

    HANDLE h = FindFirstFileW(u"C:\\Find\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    tz::fault::Arm("FindNextFile", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The search goes on where it was.
    ASSERT_TRUE(FindNextFileW(h, &data));
    EXPECT_EQ(Utf16ToUtf8(data.cFileName), "..");
    EXPECT_TRUE(FindClose(h));
}

}  // namespace
