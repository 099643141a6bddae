// Drives mounted on host folders: the mapping into the folder, the folder
// as a root of its own, and the profile keys that keep the mounts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine/files.h"
#include "platform/machine/machine.h"
#include "platform/text/text.h"
#include "platform/profile/profile.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;
using tz::machine::HostPath;

namespace {

// Fixture that builds on the machine fixture: before each test it makes a temporary host folder
// holding pc/amd64/Setup.INF and mounts that folder as drive E.
class DrivesTest : public tz::test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // mkdtemp replaces the trailing XXXXXX inside this writable buffer, so the folder's name
        // is read back from it only after the call succeeds.
        char pattern[] = "/tmp/tz9050lb-drive-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        package_ = pattern;
        fs::create_directories(package_ + "/pc/amd64");
        // The file is written with CRLF line ends and a [Version] section, so the profile read in
        // FilesOfTheDriveAreReadAndNoLinkLeadsOut finds Signature.
        std::ofstream(package_ + "/pc/amd64/Setup.INF") << "[Version]\r\nSignature=$Windows NT$\r\n";
        ASSERT_TRUE(tz::machine::MountDrive(u'e', package_));
    }
    void TearDown() override {
        // Removes the host folder after each test; the sibling "-outside.txt" file is removed by
        // the test that makes it.
        fs::remove_all(package_);
        MachineTest::TearDown();
    }
    std::string package_;
};

TEST_F(DrivesTest, MountedDriveMapsIntoItsFolder) {
    struct Case {
        const char16_t* path;
        std::string host;
    };
    // An empty expected host path marks a path that maps nowhere. "E:\pc\..\pc\amd64" folds its
    // ".." inside the drive and gives package_/pc/amd64, while "E:\..\outside" climbs above the
    // drive's root and gives "".
    const Case cases[] = {
        {u"E:\\pc\\amd64\\Setup.INF", package_ + "/pc/amd64/Setup.INF"},
        {u"e:/PC/AMD64/setup.inf", package_ + "/pc/amd64/Setup.INF"},  // existing entries, any case
        {u"E:\\pc\\new.txt", package_ + "/pc/new.txt"},
        {u"E:\\pc\\..\\pc\\amd64", package_ + "/pc/amd64"},
        {u"E:\\", package_},
        {u"E:\\..\\outside", ""},  // the drive is a root of its own
        {u"F:\\x", root() + "/F/x"},  // not mounted: a folder of the root
    };
    for (const Case& c : cases) {
        // Names the failing drive path in the output, because every case runs through the same
        // assertion.
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.path));
        EXPECT_EQ(HostPath(c.path), c.host);
    }
}

TEST_F(DrivesTest, FilesOfTheDriveAreReadAndNoLinkLeadsOut) {
    WCHAR value[32] = {};
    // Reads the profile through the drive letter, which proves the mapped file is found and parsed
    // and not merely mapped to a name.
    GetPrivateProfileStringW(u"Version", u"Signature", u"", value, 32, u"E:\\pc\\amd64\\Setup.INF");
    EXPECT_EQ(std::u16string(value), u"$Windows NT$");
    HANDLE h = CreateFileW(u"E:\\pc\\amd64\\Setup.INF", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    // A link in the package that points out of it is not followed.
    const std::string outside = package_ + "-outside.txt";
    std::ofstream(outside) << "secret";
    fs::create_symlink(outside, package_ + "/pc/link.txt");
    h = CreateFileW(u"E:\\pc\\link.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    // The open must fail as ERROR_ACCESS_DENIED rather than reach the file beyond the folder.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    fs::remove(outside);
}

TEST_F(DrivesTest, MountsAreKeptInTheProfile) {
    std::string bytes;
    ASSERT_TRUE(tz::machine::ReadWholeFile(HostPath(u"C:\\Windows\\system32\\config\\machine.ini"), bytes));
    EXPECT_NE(bytes.find("[Drives]"), std::string::npos);
    // SetUp mounted with a lowercase 'e', yet both the profile key and MountedDrives report the
    // letter as uppercase E.
    EXPECT_NE(bytes.find("E=" + package_), std::string::npos);
    ASSERT_EQ(tz::machine::MountedDrives().size(), 1u);
    EXPECT_EQ(tz::machine::MountedDrives()[0].letter, u'E');
    EXPECT_EQ(tz::machine::MountedDrives()[0].hostFolder, package_);

    ASSERT_TRUE(tz::machine::MountDrive(u'G', package_ + "/pc/"));
    EXPECT_EQ(HostPath(u"G:\\amd64"), package_ + "/pc/amd64") << "the final slash is dropped";
    // Refused mounts: the machine's own drive C, a relative folder, a missing folder and a
    // non-letter. None of them adds an entry, so only E and G remain and the count is 2.
    EXPECT_FALSE(tz::machine::MountDrive(u'C', package_)) << "the machine's own drive";
    EXPECT_FALSE(tz::machine::MountDrive(u'H', "relative/folder"));
    EXPECT_FALSE(tz::machine::MountDrive(u'H', package_ + "/missing"));
    EXPECT_FALSE(tz::machine::MountDrive(u'1', package_));
    EXPECT_EQ(tz::machine::MountedDrives().size(), 2u);

    // Mounting E on an empty folder unmounts it: E then maps to a folder of the root like any
    // unmounted drive, and only G is left.
    ASSERT_TRUE(tz::machine::MountDrive(u'E', ""));
    EXPECT_EQ(HostPath(u"E:\\pc"), root() + "/E/pc");
    EXPECT_EQ(tz::machine::MountedDrives().size(), 1u);
}

}  // namespace
