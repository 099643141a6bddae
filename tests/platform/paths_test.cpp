#include <gtest/gtest.h>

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
    EXPECT_EQ(HostPath(u"C:\\a\\.\\b\\..\\c"), root() + "/C/a/c");
}

TEST_F(PathsTest, RefusesPathsThatLeaveTheRoot) {
    EXPECT_EQ(HostPath(u"C:\\..\\etc\\passwd"), "");
    EXPECT_EQ(HostPath(u"\\\\server\\share\\f"), "");
    EXPECT_EQ(HostPath(u""), "");
    EXPECT_EQ(HostPath(u"1:\\x"), "");
}

TEST_F(PathsTest, FindsExistingEntriesWithoutRegardToCase) {
    std::filesystem::create_directories(root() + "/C/Windows/System32");
    EXPECT_EQ(HostPath(u"c:\\WINDOWS\\system32\\new.dll"), root() + "/C/Windows/System32/new.dll");
}

TEST_F(PathsTest, AtomicWriteAndRead) {
    const std::string path = HostPath(u"C:\\deep\\er\\file.bin");
    ASSERT_TRUE(tz::machine::WriteFileAtomic(path, std::string("a\0b", 3)));
    std::string back;
    ASSERT_TRUE(tz::machine::ReadWholeFile(path, back));
    EXPECT_EQ(back, std::string("a\0b", 3));
    EXPECT_FALSE(tz::machine::ReadWholeFile(path + ".missing", back));
}
