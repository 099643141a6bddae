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

// Papers without a bitmap of their own take the 16K one, whose rows are 572
// bytes, and B5 its own: each plane row is the file's row of that number, cut at the
// plane's width or followed by white, and the rows past the file's stay
// white, on the non-banded page and the banded one alike (a row read with
// the page's length would shear the text into noise).
TEST_F(WatermarkPrint, OtherPapersLayTheBitmapRowByRow) {
    Print({});
    OEMMARK wm{};
    const std::u16string text = u"机密 Confidential", face = u"Arial";
    std::copy(text.begin(), text.end(), wm.text);
    std::copy(face.begin(), face.end(), wm.fontname);
    wm.fontsize = 72;
    wm.intensity = 100;
    wm.fontcolor = RGB(0, 0, 0);
    wm.angle = 30;
    for (const WatermarkBitmapFile& f : kWatermarkBitmapFiles) ASSERT_TRUE(WriteWatermarkBitmap(f, wm));
    struct Case {
        const char* paper;
        const char16_t* bitmap;
        size_t rowBytes;
        uint32_t rows;
    };
    const Case cases[] = {
        {"A5", u"WaterMarkC16K.bmp", 572, 6384},
        {"Letter", u"WaterMarkC16K.bmp", 572, 6384},
        {"16K", u"WaterMarkC16K.bmp", 572, 6384},
        {"B5", u"WaterMarkB5.bmp", 536, 6136},
    };
    for (const Case& c : cases) {
        const std::string file = ReadFile(tz::machine::HostPath(WatermarkBitmapFilePath(c.bitmap)));
        ASSERT_EQ(file.size(), 62 + c.rowBytes * c.rows);
        auto fileBit = [&](uint32_t x, uint32_t y) {
            return (static_cast<unsigned char>(file[62 + y * c.rowBytes + x / 8]) >> (7 - x % 8)) & 1;
        };
        for (const bool banded : {false, true}) {
            SCOPED_TRACE(std::string(c.paper) + (banded ? " banded" : ""));
            std::vector<std::string> options{"--paper", c.paper, "--watermark", "WaterMarkC16K.bmp"};
            if (banded) options.push_back("--banded");
            const auto stream = Print(options);
            ASSERT_EQ(stream.pages.size(), 1u);
            tz::jobstream::Bitmap plane;
            ASSERT_FALSE(tz::jobstream::DecodePlane(stream.pages[0].black, plane).has_value());
            EXPECT_GT(plane.CountSetPixels(), 20000u);
            uint32_t wrong = 0, firstWrong = 0;
            for (uint32_t y = 0; y < plane.height; ++y)
                for (uint32_t x = 0; x < plane.width; ++x) {
                    const bool want = y < c.rows && x < c.rowBytes * 8 && fileBit(x, y);
                    if (plane.Pixel(x, y) != want && wrong++ == 0) firstWrong = y;
                }
            EXPECT_EQ(wrong, 0u) << "first in row " << firstWrong << " of " << plane.width << " x " << plane.height;
        }
    }
}

}  // namespace
}  // namespace tz::test::ui
