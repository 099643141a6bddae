// The hidden watermark's strip, byte by byte, and its clipping to the raster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/provision/provision.h"
#include "render/watermark.h"
#include "tests/render/pipeline/pipeline_reference.h"
#include "tests/support/machine_fixture.h"

namespace tz::test::render::pipeline {
namespace {

// The strip drawn bar by bar, with every byte outside the raster left out.
Bits RefHidden(Bits r, const std::string& text) {
    for (long y = 0; y < std::min(r.height, 600L); ++y)
        for (long j = 0; j < r.stride; ++j) r.bytes[static_cast<size_t>(y * r.stride + j)] = 0xFF;
    for (const long y : {299L, 300L}) {
        if (y >= r.height) continue;
        auto black = [&](long p) {
            if (p >= 0 && p < r.stride) r.bytes[static_cast<size_t>(y * r.stride + p)] = 0;
        };
        long p = r.stride - 150;
        p -= 3;
        black(p);
        black(p + 1);
        for (const unsigned char c : text)
            for (int bit = 7; bit >= 0; --bit)
                if ((c >> bit) & 1) {
                    p -= 3;
                    black(p);
                    black(p + 1);
                } else {
                    p -= 2;
                    black(p);
                }
    }
    return r;
}

TEST(RenderPipelineHiddenWatermark, ConfidentialOnAnA4Page) {
    Bits r = RandomBits(4960, 7016, 3);
    const Bits before = r;
    const std::u16string text = u"Confidential";
    DrawHiddenWatermark(r.data(), 4960, 7016, text.c_str(), text.size() + 1);
    // The 600 bottom rows are white but for the strip; the rest is untouched.
    for (long y = 0; y < 7016; ++y) {
        if (y == 299 || y == 300) continue;
        for (long j = 0; j < 620; j += 31) {
            const size_t at = static_cast<size_t>(y * 620 + j);
            ASSERT_EQ(r.bytes[at], y < 600 ? 0xFF : before.bytes[at]) << y << " " << j;
        }
    }
    for (const long y : {299L, 300L}) {
        const uint8_t* row = r.data() + y * 620;
        // The start bar at 467 and 468, then 'C' (0x43: 0 1 0 0 0 0 1 1).
        const std::vector<long> black = {468, 467, 465, 463, 462, 460, 458, 456, 454, 452, 451, 449, 448};
        for (long p = 448; p <= 470; ++p)
            EXPECT_EQ(row[p], std::find(black.begin(), black.end(), p) != black.end() ? 0 : 0xFF) << y << " " << p;
        // 49 one bits and 47 zero bits: the last bar ends at byte 226.
        EXPECT_EQ(row[225], 0xFF);
        EXPECT_EQ(row[226], 0);
        for (long p = 0; p < 226; ++p) ASSERT_EQ(row[p], 0xFF) << p;
        for (long p = 469; p < 620; ++p) ASSERT_EQ(row[p], 0xFF) << p;
    }
}

TEST(RenderPipelineHiddenWatermark, EmptyTextDrawsTheStartBarOnly) {
    Bits r = RandomBits(4960, 700, 4);
    const char16_t empty[] = u"";
    DrawHiddenWatermark(r.data(), 4960, 700, empty, 1);
    for (long y = 0; y < 600; ++y)
        for (long j = 0; j < 620; ++j) {
            const bool bar = (y == 299 || y == 300) && (j == 467 || j == 468);
            ASSERT_EQ(r.bytes[static_cast<size_t>(y * 620 + j)], bar ? 0 : 0xFF) << y << " " << j;
        }
}

TEST(RenderPipelineHiddenWatermark, IsClippedToTheRaster) {
    std::u16string longText(121, u'W');
    struct Case {
        long w, h;
        std::u16string text;
    };
    const Case cases[] = {
        {4960, 300, u"Confidential"},  // only row 299 exists
        {4960, 200, u"Confidential"},  // no strip row at all
        {64, 700, u"Confidential"},    // the strip would start before the row
        {1601, 700, longText},         // bars run past the start of the row
        {1300, 301, longText},
    };
    uint32_t seed = 9;
    for (const Case& c : cases) {
        // The raster alone, so that a write outside it is caught.
        Bits r = RandomBits(c.w, c.h, seed++);
        const Bits want = RefHidden(r, std::string(c.text.begin(), c.text.end()));
        std::vector<char16_t> field(121, 0);
        std::copy(c.text.begin(), c.text.end(), field.begin());
        DrawHiddenWatermark(r.data(), c.w, c.h, field.data(), field.size());
        EXPECT_EQ(FirstDifference(r.bytes, want.bytes, r.stride), "") << c.w << " x " << c.h;
    }
}

class RenderPipelineWatermark : public tz::test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(tz::provision::ProvisionMachine());
    }
};

TEST_F(RenderPipelineWatermark, BitmapFileNames) {
    struct Case {
        SHORT quality, paper;
        const char* name;
    };
    const Case cases[] = {{600, 9, "WaterMarkA4.bmp"},        {600, 13, "WaterMarkB5.bmp"},
                          {600, 374, "WaterMarkC16K.bmp"},    {600, 1, "WaterMarkC16K.bmp"},
                          {1200, 9, "WaterMarkA4_1200.bmp"},  {1200, 13, "WaterMarkB5_1200.bmp"},
                          {1200, 256, "WaterMarkC16K_1200.bmp"}};
    for (const Case& c : cases) {
        const std::string path = WatermarkBitmapPath(c.quality, c.paper);
        EXPECT_EQ(path, std::string("C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\") + c.name) << c.quality << " " << c.paper;
    }
    EXPECT_EQ(WatermarkBitmapPath(300, 9), "");
}

}  // namespace
}  // namespace tz::test::render::pipeline
