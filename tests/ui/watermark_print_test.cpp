// The six bitmaps written for a watermark, then a page printed with the
// watermark on by tz9050lb print: the decoded black plane of a blank page
// holds exactly the file's first rows, so the text shows where the writer
// put it and nothing outside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "tests/tools/stream_fixture.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"
#include "ui/watermark_bitmap.h"

namespace tz::test::ui {
namespace {

using tz::test::tools::ReadFile;
using tz::test::tools::RunProgram;
using tz::test::tools::TempDir;
using tz::test::tools::WriteFile;

const std::string kTool = TZ_BIN_DIR "/tz9050lb";

class WatermarkPrint : public testing::Test {
protected:
    void SetUp() override {
        machine_ = dir_.File("machine");
        ::setenv("TZ9050LB_MACHINE", machine_.c_str(), 1);
        tz::machine::SetRoot(machine_);
        WriteFile(dir_.File("blank.pbm"), "P1\n1 1\n0\n");
    }
    void TearDown() override {
        tz::machine::SetRoot("");
        ::unsetenv("TZ9050LB_MACHINE");
    }
    // Prints the blank page with the options; the run must succeed.
    tz::jobstream::JobStream Print(std::vector<std::string> options) {
        std::vector<std::string> args = {kTool, "print", "-o", dir_.File("out.job")};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir_.File("blank.pbm"));
        EXPECT_EQ(RunProgram(args, dir_.File("stdout"), dir_.File("stderr")), 0) << ReadFile(dir_.File("stderr"));
        const auto parsed = tz::jobstream::ParseJobStream(ReadFile(dir_.File("out.job")));
        EXPECT_TRUE(parsed.ok());
        return parsed.stream;
    }
    TempDir dir_;
    std::string machine_;
};

TEST_F(WatermarkPrint, TheTextReachesTheBlackPlane) {
    Print({});  // sets up the machine and its program folder
    OEMMARK wm{};
    const std::u16string text = u"机密 Confidential", face = u"Arial";
    std::copy(text.begin(), text.end(), wm.text);
    std::copy(face.begin(), face.end(), wm.fontname);
    wm.fontsize = 72;
    wm.intensity = 50;
    wm.fontcolor = RGB(128, 128, 128);
    wm.angle = 55;
    for (const WatermarkBitmapFile& f : kWatermarkBitmapFiles) ASSERT_TRUE(WriteWatermarkBitmap(f, wm));
    const std::string file = ReadFile(tz::machine::HostPath(WatermarkBitmapFilePath(u"WaterMarkA4.bmp")));
    ASSERT_EQ(file.size(), 4384702u);

    // The non-banded page and the banded one lay the file the same way.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--watermark", "WaterMarkA4.bmp"},
          std::vector<std::string>{"--watermark", "WaterMarkA4.bmp", "--banded"}}) {
        const auto stream = Print(options);
        ASSERT_EQ(stream.pages.size(), 1u);
        tz::jobstream::Bitmap plane;
        ASSERT_FALSE(tz::jobstream::DecodePlane(stream.pages[0].black, plane).has_value());
        ASSERT_EQ(plane.width, 4960u);
        // 7016 rows, 7017 for a banded page: within the file's 7072.
        ASSERT_GE(plane.height, 7016u);
        ASSERT_LE(plane.height, 7072u);
        // Pixel x of the plane is bit x of the file's row: the writer's
        // mirror and the plug-in's row reversal cancel out.
        const size_t rowBytes = 620;
        const uint64_t black = plane.CountSetPixels();
        EXPECT_GT(black, 20000u) << options.size();
        for (uint32_t y = 0; y < plane.height; ++y)
            ASSERT_EQ(std::memcmp(plane.bits.data() + y * rowBytes, file.data() + 62 + y * rowBytes, rowBytes), 0)
                << "row " << y << " " << options.size();
    }

    // Without the watermark the page stays blank.
    const auto plain = Print({});
    tz::jobstream::Bitmap plane;
    ASSERT_FALSE(tz::jobstream::DecodePlane(plain.pages[0].black, plane).has_value());
    EXPECT_EQ(plane.CountSetPixels(), 0u);
}

}  // namespace
}  // namespace tz::test::ui
