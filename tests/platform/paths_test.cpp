/*
 * Tests how Windows-style paths map to host paths under the fixture's root(). The drive letter
 * becomes an upper-case directory, backslashes become slashes, and "." and ".." are resolved. A
 * path with no drive goes under C. A path that would leave the root, a UNC path, an empty path or
 * a bad drive letter gives an empty result. The rest checks case-blind matching of existing
 * directories, atomic writes with their read-back, and the file mode an atomic write leaves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"

using tz::machine::HostPath;

class PathsTest : public tz::test::MachineTest {};

TEST_F(PathsTest, MapsDriveAndComponents) {
    EXPECT_EQ(HostPath(u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT"),
              root() + "/C/Program Files (x86)/KESTRO/TZ9050LB/TZ9050LB_SMD.DAT");
    EXPECT_EQ(HostPath(u"d:/data/x.txt"), root() + "/D/data/x.txt");
    EXPECT_EQ(HostPath(u"\\Windows\\win.ini"), root() + "/C/Windows/win.ini");
    // Components a, ., b, .. leave a after "." is dropped and b is undone; then c is appended.
    EXPECT_EQ(HostPath(u"C:\\a\\.\\b\\..\\c"), root() + "/C/a/c");
}

TEST_F(PathsTest, RefusesPathsThatLeaveTheRoot) {
    // A ".." above the drive's root is refused, not clamped to the root.
    EXPECT_EQ(HostPath(u"C:\\..\\etc\\passwd"), "");
    EXPECT_EQ(HostPath(u"\\\\server\\share\\f"), "");
    EXPECT_EQ(HostPath(u""), "");
    EXPECT_EQ(HostPath(u"1:\\x"), "");
}

TEST_F(PathsTest, FindsExistingEntriesWithoutRegardToCase) {
    std::filesystem::create_directories(root() + "/C/Windows/System32");
    // Existing directories keep their host spelling; new.dll does not exist, so it keeps the case
    // it was asked in.
    EXPECT_EQ(HostPath(u"c:\\WINDOWS\\system32\\new.dll"), root() + "/C/Windows/System32/new.dll");
}

TEST_F(PathsTest, AtomicWriteAndRead) {
    const std::string path = HostPath(u"C:\\deep\\er\\file.bin");
    ASSERT_TRUE(tz::machine::WriteFileAtomic(path, std::string("a\0b", 3)));
    std::string back;
    ASSERT_TRUE(tz::machine::ReadWholeFile(path, back));
    EXPECT_EQ(back, std::string("a\0b", 3));
    // Reading a file that does not exist returns false.
    EXPECT_FALSE(tz::machine::ReadWholeFile(path + ".missing", back));
}

// The mode a write leaves, whatever the file had: shared unless asked to be
// private; the umask plays no part.
TEST_F(PathsTest, AnAtomicWriteSetsTheModeAskedFor) {
    const std::string path = HostPath(u"C:\\kept\\file.ini");
    const auto mode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 0777;
    };
    // With the umask cleared, any mode that relied on it would show more bits than asked. The old
    // umask is restored after the cases.
    const mode_t umask = ::umask(0);
    struct Case {
        unsigned asked;
        mode_t left;
    } cases[] = {
        {tz::machine::kSharedFileMode, 0644},  // a new file
        {tz::machine::kPrivateFileMode, 0600},  // a shared one made private
        {tz::machine::kPrivateFileMode, 0600},  // a private one rewritten
        {tz::machine::kSharedFileMode, 0644},   // and shared again
    };
    // Each case rewrites the file the case before it left, so a mode is set on an existing file as
    // well as on a new one.
    for (const Case& c : cases) {
        ASSERT_TRUE(tz::machine::WriteFileAtomic(path, "x", c.asked));
        EXPECT_EQ(mode(), c.left) << std::oct << c.asked;
    }
    // With no mode given, the file is shared at 0644.
    ASSERT_TRUE(tz::machine::WriteFileAtomic(path, "x"));
    EXPECT_EQ(mode(), 0644u) << "the default";
    ::umask(umask);
}

