// The page image loader of tz9050lb print: PNM forms, thresholds, several
// images a file, PNG, and placement on the page surface.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "tests/tools/stream_fixture.h"
#include "tools/tz9050lb/page_images.h"

namespace tz::test::tools {
namespace {

using tz::cli::PageImage;

// A PNG file of the pixels in a libpng simplified format; empty on failure.
std::string PngBytes(uint32_t width, uint32_t height, uint32_t format, const uint8_t* pixels) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, nullptr)) return "";
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels, 0, nullptr)) return "";
    bytes.resize(size);
    return bytes;
}

std::string Pixels(const PageImage& image) {
    std::string s;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) s += image.IsBlack(x, y) ? '#' : '.';
        s += '/';
    }
    return s;
}

TEST(ToolsPrintImages, PnmFormsAndThresholds) {
    const struct {
        const char* name;
        std::string bytes;
        const char* pixels;
    } cases[] = {
        {"plain PBM with a comment", "P1\n# c\n3 2\n1 0 0\n011\n", "#../.##/"},
        {"raw PBM, padding bits ignored", std::string("P4 3 2\n\xA1\x7F", 9), "#.#/.##/"},
        // Half of maxval 255 is 127.5: 127 is black, 128 white.
        {"plain PGM", "P2 4 1 255 0 127 128 255\n", "##../"},
        {"raw PGM, 16-bit samples", std::string("P5 2 1 65535\n\x7F\xFF\x80\x00", 17), "#./"},
        // BT.601 luminance of pure blue 29, red 76, green 150, yellow 226.
        {"plain PPM", "P3 4 1 255  0 0 255  255 0 0  0 255 0  255 255 0\n", "##../"},
        {"raw PPM, maxval 1: blue, white", std::string("P6 2 1 1\n\x00\x00\x01\x01\x01\x01", 15), "#./"},
    };
    for (const auto& c : cases) {
        std::vector<PageImage> images;
        std::string error;
        ASSERT_TRUE(tz::cli::ParsePnm(c.bytes, images, error)) << c.name << ": " << error;
        ASSERT_EQ(images.size(), 1u) << c.name;
        EXPECT_EQ(Pixels(images[0]), c.pixels) << c.name;
    }
}

TEST(ToolsPrintImages, SeveralImagesInOneFile) {
    std::vector<PageImage> images;
    std::string error;
    ASSERT_TRUE(tz::cli::ParsePnm(std::string("P1 2 1 10\nP4 2 1\n\x40\nP2 1 1 9 0\n", 30), images, error))
        << error;
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(Pixels(images[0]), "#./");
    EXPECT_EQ(Pixels(images[1]), ".#/");
    EXPECT_EQ(Pixels(images[2]), "#/");
}

TEST(ToolsPrintImages, MalformedPnmIsRefused) {
    const std::string cases[] = {
        "",                           // empty
        "P7 1 1 1\n",                 // unknown form
        "P1 2 2\n1 0 1\n",            // cut short
        "P1 1 1 2\n",                 // not a bit
        "P2 1 1 255 256\n",           // sample above maxval
        "P5 1 1 0\n\x00",             // maxval 0
        "P4 0 1\n",                   // no pixels
        std::string("P4 9 1\n\x01", 8),  // 2 bytes needed
        "P1 1 1 1\ngarbage",          // bytes after the image
    };
    for (const std::string& bytes : cases) {
        std::vector<PageImage> images;
        std::string error;
        EXPECT_FALSE(tz::cli::ParsePnm(bytes, images, error)) << bytes;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ToolsPrintImages, PngGreyColourAndTransparency) {
    // Grey+alpha pixels: black opaque, black fully transparent (white on the
    // page), mid grey 120 opaque (black), black at alpha 100 (laid over white:
    // 255 x 155 / 255 = 155, white).
    const uint8_t pixels[] = {0, 255, 0, 0, 120, 255, 0, 100};
    const std::string bytes = PngBytes(4, 1, PNG_FORMAT_GA, pixels);
    ASSERT_FALSE(bytes.empty());
    TempDir dir;
    WriteFile(dir.File("page.png"), bytes);
    std::vector<PageImage> images;
    std::string error;
    ASSERT_TRUE(tz::cli::LoadPageImages(dir.File("page.png"), images, error)) << error;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(Pixels(images[0]), "#.#./");

    WriteFile(dir.File("bad.png"), bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(tz::cli::LoadPageImages(dir.File("bad.png"), images, error));
    EXPECT_NE(error.find("bad.png"), std::string::npos) << error;
}

// Colour images keep every pixel's 8-bit channels: PNM samples scaled from
// their maximum, bitmaps black and white, PNG laid over white.
TEST(ToolsPrintImages, ColourImagesKeepTheirChannels) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> pixels;  // 0x00BBGGRR, row by row
    } cases[] = {
        {"plain PPM, maxval 15", "P3 2 1 15  15 0 0  1 2 3\n", {0x0000FF, 0x332211}},
        {"raw PPM", std::string("P6 1 1 255\n\x10\x80\xFF", 14), {0xFF8010}},
        {"plain PGM", "P2 2 1 255 0 200\n", {0x000000, 0xC8C8C8}},
        {"raw PBM", std::string("P4 3 1\n\xA0", 8), {0x000000, 0xFFFFFF, 0x000000}},
    };
    for (const auto& c : cases) {
        std::vector<PageImage> images;
        std::string error;
        ASSERT_TRUE(tz::cli::ParsePnm(c.bytes, images, error, true)) << c.name << ": " << error;
        ASSERT_EQ(images.size(), 1u) << c.name;
        ASSERT_TRUE(images[0].color);
        std::vector<uint32_t> got;
        for (uint32_t x = 0; x < images[0].width; ++x) got.push_back(images[0].Rgb(x, 0));
        EXPECT_EQ(got, c.pixels) << c.name;
    }
    // Red opaque, and red at alpha 51 over white: green and blue become
    // 255 x 204 / 255 = 204.
    const uint8_t rgba[] = {255, 0, 0, 255, 255, 0, 0, 51};
    const std::string bytes = PngBytes(2, 1, PNG_FORMAT_RGBA, rgba);
    ASSERT_FALSE(bytes.empty());
    TempDir dir;
    WriteFile(dir.File("red.png"), bytes);
    std::vector<PageImage> images;
    std::string error;
    ASSERT_TRUE(tz::cli::LoadPageImages(dir.File("red.png"), images, error, true)) << error;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Rgb(0, 0), 0x0000FFu);
    EXPECT_EQ(images[0].Rgb(1, 0), 0xCCCCFFu);
}

// A band takes the part of the page at its origin; the rest of the band
// stays white.
TEST(ToolsPrintImages, BandsTakeTheirPartOfThePage) {
    PageImage colour(6, 4, true);
    colour.SetRgb(1, 2, 0x0000FF);
    colour.SetRgb(5, 3, 0x00FF00);
    tz::unidrv::BandSurface band(4, 2, BMF_24BPP);
    tz::cli::PlaceOnBand(colour, POINTL{1, 2}, band);  // page columns 1..4, rows 2..3
    EXPECT_EQ(band.Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(band.Pixel(3, 1), 0xFFFFFFu);  // page (4, 3)
    tz::unidrv::BandSurface edge(4, 2, BMF_24BPP);
    tz::cli::PlaceOnBand(colour, POINTL{4, 2}, edge);  // page columns 4..7: 6 and 7 lie beyond it
    EXPECT_EQ(edge.Pixel(1, 1), 0x00FF00u);
    EXPECT_EQ(edge.Pixel(2, 1), 0xFFFFFFu);

    PageImage mono(40, 3);
    mono.SetBlack(33, 2);
    tz::unidrv::BandSurface bits(40, 1, BMF_1BPP);
    tz::cli::PlaceOnBand(mono, POINTL{0, 2}, bits);
    EXPECT_EQ(bits.Pixel(33, 0), 0u);
    EXPECT_EQ(bits.Pixel(32, 0), 0xFFFFFFu);
    EXPECT_EQ(bits.Bits()[4], 0xBF);
}

TEST(ToolsPrintImages, PlacedTopLeftAndCutAtTheSurface) {
    // 40 x 3 image on a 35 x 2 surface: column 34 is the surface's last,
    // column 36 and row 2 lie beyond it.
    PageImage image(40, 3);
    image.SetBlack(0, 0);
    image.SetBlack(34, 1);
    image.SetBlack(36, 1);
    image.SetBlack(5, 2);
    tz::unidrv::PageSurface surface(35, 2);
    tz::cli::PlaceOnSurface(image, surface);
    int black = 0;
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 35; ++x) black += surface.IsBlack(x, y) ? 1 : 0;
    EXPECT_EQ(black, 2);
    EXPECT_TRUE(surface.IsBlack(0, 0));
    EXPECT_TRUE(surface.IsBlack(34, 1));
    // The padding bits of the rows stay white.
    EXPECT_EQ(surface.Bits()[4] & 0x1F, 0x1F);
    EXPECT_EQ(surface.Bits()[8 + 4] & 0x1F, 0x1F);
}

TEST(ToolsPrintImages, SamplePageIsTextLike) {
    const PageImage page = tz::cli::SamplePage(600, 800, 600);
    uint64_t black = 0;
    uint64_t marginBlack = 0;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            const bool b = page.IsBlack(x, y);
            black += b;
            if (x < 50 || y < 50 || x >= 550) marginBlack += b;
        }
    EXPECT_EQ(marginBlack, 0u);
    EXPECT_GT(black, page.width * page.height / 20);
    EXPECT_LT(black, page.width * page.height / 2);
    EXPECT_EQ(tz::cli::PbmBytes(page).substr(0, 11), "P4\n600 800\n");
}

}  // namespace
}  // namespace tz::test::tools
