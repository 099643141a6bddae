// Program images: the bitness a program file declares, the running
// program's own image and the test hook that plays another one.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/machine.h"
#include "platform/process/image.h"
#include "tests/support/machine_fixture.h"

namespace {

// Adds to the machine fixture a way to set the architecture the machine profile reports.
// Wow64IsA32BitImageOnA64BitMachine calls it before playing each image, and the answers of IsWow64
// and Is64BitMachine follow that profile.
class ImageTest : public tz::test::MachineTest {
protected:
    void UseMachine(const char* architecture) {
        tz::machine::Profile p;
        p.architecture = architecture;
        ASSERT_TRUE(tz::machine::WriteProfile(p));
    }
};

// What the loader reads from the built files: the programs marked 32-bit,
// the others 64-bit, and no program at all in a library or a text.
TEST_F(ImageTest, ProgramFilesDeclareTheirBitness) {
    // Starts with the ELF magic but stops there. The table expects it to be read as no program
    // with 64 bits, like the library and the missing file.
    WriteMachineFile(u"C:\\notes.txt", "\x7F" "ELF but only the start of one");
    struct Case {
        std::string host;
        bool program;
        int bits;
    };
    const std::string bin = TZ_BIN_DIR;
    const Case cases[] = {
        {bin + "/tz_process_probe", true, 32},
        {bin + "/tz_process_probe64", true, 64},
        {bin + "/TZ9050LB_PSM.EXE", true, 32},
        {bin + "/TZ9050LB_NET_PSM.EXE", true, 32},
        {bin + "/TZ9050LB_EXEPrintLog.DLL", true, 32},
        {bin + "/TZ9050LB_NET_EXEPrintLog.DLL", true, 32},
        {bin + "/platform_tests", true, 64},  // no declaration: 64-bit
        {bin + "/TZ9050LB_DRV.DLL", false, 64},
        {bin + "/libtzplatform.so", false, 64},
        {tz::machine::HostPath(u"C:\\notes.txt"), false, 64},
        {tz::machine::HostPath(u"C:\\missing.exe"), false, 64},
        {tz::machine::HostPath(u"C:\\"), false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        tz::process::ProgramImage image;
        // Bits is cleared first, so the 64 expected for files that are no program shows that
        // ReadProgramImage sets bits even when it returns false.
        image.bits = 0;
        EXPECT_EQ(tz::process::ReadProgramImage(c.host, image), c.program);
        EXPECT_EQ(image.bits, c.bits);
        // None of the cases declares new systems, the programs marked 32-bit included.
        EXPECT_FALSE(image.declaresNewSystems);
    }
}

TEST_F(ImageTest, PlayedImageLastsUntilRestored) {
    // The test program is built without a declaration, so it reads as 64-bit, as platform_tests
    // does in the table above.
    EXPECT_EQ(tz::process::ImageBits(), 64) << "the test program declares no image";
    EXPECT_FALSE(tz::process::ManifestDeclaresNewSystems());
    // The second argument makes ManifestDeclaresNewSystems true. Restore puts both the bits and
    // that flag back to the running program's own values.
    tz::process::test::PlayImage(32, true);
    EXPECT_EQ(tz::process::ImageBits(), 32);
    EXPECT_TRUE(tz::process::ManifestDeclaresNewSystems());
    tz::process::test::Restore();
    EXPECT_EQ(tz::process::ImageBits(), 64);
    EXPECT_FALSE(tz::process::ManifestDeclaresNewSystems());
}

TEST_F(ImageTest, Wow64IsA32BitImageOnA64BitMachine) {
    struct Case {
        const char* architecture;
        int bits;
        bool wow64;
    };
    const Case cases[] = {
        {"x64", 32, true}, {"ia64", 32, true}, {"x86", 32, false}, {"x64", 64, false}, {"ia64", 64, false},
    };
    // Each case rewrites the profile before playing the image. Only a 32-bit image on an
    // architecture other than x86 counts as Wow64, and Is64BitMachine depends on the architecture
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.architecture) + " " + std::to_string(c.bits));
        UseMachine(c.architecture);
        tz::process::test::PlayImage(c.bits);
        EXPECT_EQ(tz::process::IsWow64(), c.wow64);
        EXPECT_EQ(tz::process::Is64BitMachine(), std::string(c.architecture) != "x86");
    }
}

}  // namespace
