// The page image loader of tz9050lb print: PNM forms, thresholds, several
// images a file, PNG, and placement on the page surface.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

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

// Raw 8-bit PPM rows left in the file reach a band as a loaded image's rows
// do, with the image cut to the crop; a cut file fails the load or the band.
TEST(ToolsPrintImages, RowsLeftInTheFileFillTheBand) {
    // Two 5 x 3 images; pixel (x, y) of image i is (10 i + x, y, 7).
    std::string bytes;
    for (int i = 0; i < 2; ++i) {
        bytes += i == 0 ? "P6 # first\n5 3\n255\n" : "P6 5 3 255\n";
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) bytes += {static_cast<char>(10 * i + x), static_cast<char>(y), '\x07'};
    }
    TempDir dir;
    const std::string ppm = dir.File("two.ppm");
    WriteFile(ppm, bytes);
    std::vector<PageImage> inFile;
    std::vector<PageImage> loaded;
    std::string error;
    const tz::cli::ImageCrop crop{4, 2};
    ASSERT_TRUE(tz::cli::LoadPageImages(ppm, inFile, error, true, crop, true)) << error;
    ASSERT_TRUE(tz::cli::LoadPageImages(ppm, loaded, error, true, crop)) << error;
    ASSERT_EQ(inFile.size(), 2u);
    const int fd = ::open(ppm.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(inFile[i].inFile && inFile[i].bits.empty());
        EXPECT_EQ(inFile[i].width, 4u);
        EXPECT_EQ(inFile[i].height, 2u);
        // A band from page (1, 1) reaching past the cut image.
        tz::unidrv::BandSurface fromFile(4, 2, BMF_24BPP);
        tz::unidrv::BandSurface fromImage(4, 2, BMF_24BPP);
        ASSERT_TRUE(tz::cli::PlaceFileRowsOnBand(inFile[i], fd, POINTL{1, 1}, fromFile));
        tz::cli::PlaceOnBand(loaded[i], POINTL{1, 1}, fromImage);
        EXPECT_EQ(fromFile.Bits(), fromImage.Bits()) << i;
        EXPECT_EQ(fromFile.Pixel(2, 0), 0x070100u | (10u * i + 3));
        EXPECT_EQ(fromFile.Pixel(3, 0), 0xFFFFFFu);
    }
    // Cut inside the second image's second row.
    ASSERT_EQ(::truncate(ppm.c_str(), static_cast<off_t>(bytes.size() - 20)), 0);
    tz::unidrv::BandSurface band(4, 2, BMF_24BPP);
    EXPECT_FALSE(tz::cli::PlaceFileRowsOnBand(inFile[1], fd, POINTL{0, 0}, band));
    ::close(fd);
    inFile.clear();
    EXPECT_FALSE(tz::cli::LoadPageImages(ppm, inFile, error, true, crop, true));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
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

namespace tz::test::tools {
namespace {

// A 1-bit grey PNG of any size, written row by row: white with black pixels
// at the places given.
bool WriteBitPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<std::pair<uint32_t, uint32_t>>& black) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row((width + 7) / 8);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0xFF);
        for (const auto& [bx, by] : black)
            if (by == y) row[bx / 8] &= static_cast<uint8_t>(~(0x80 >> (bx % 8)));
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// Very large PNGs are read row by row, keeping only what reaches the page;
// a PNG beyond the size limit is refused by its header.
TEST(ToolsPrintImages, LargePngsAreCutToThePage) {
    TempDir dir;
    const std::string big = dir.File("big.png");
    ASSERT_TRUE(WriteBitPng(big, 32768, 32768, {{5, 3}, {4959, 7015}, {4960, 7015}, {30000, 30000}}));
    std::vector<PageImage> images;
    std::string error;
    ASSERT_TRUE(tz::cli::LoadPageImages(big, images, error, false, tz::cli::ImageCrop{4960, 7016})) << error;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 4960u);
    EXPECT_EQ(images[0].height, 7016u);
    size_t blackPixels = 0;
    for (uint8_t b : images[0].bits) blackPixels += static_cast<size_t>(__builtin_popcount(b));
    EXPECT_EQ(blackPixels, 2u);
    EXPECT_TRUE(images[0].IsBlack(5, 3));
    EXPECT_TRUE(images[0].IsBlack(4959, 7015));

    // One row more than the limit of 2^30 pixels: the header says so.
    const std::string tooBig = dir.File("too-big.png");
    ASSERT_TRUE(WriteBitPng(tooBig, 32768, 32769, {}));
    EXPECT_FALSE(tz::cli::LoadPageImages(tooBig, images, error, false, tz::cli::ImageCrop{4960, 7016}));
    EXPECT_NE(error.find("32768 x 32769 not supported (at most 1073741824 pixels)"), std::string::npos) << error;
}

// Sizes that overflow on the way, files that are not regular, and a file cut
// short while it is read.
TEST(ToolsPrintImages, SizesAndFilesThatCannotBeImages) {
    std::vector<PageImage> images;
    std::string error;
    for (const char* header : {"P4\n4294967296 4294967296\n", "P4\n4294967295 2\n", "P5 65536 65536 255\n"}) {
        EXPECT_FALSE(tz::cli::ParsePnm(header, images, error)) << header;
        EXPECT_NE(error.find("not supported"), std::string::npos) << error;
    }
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.File("zero"));
    for (const std::string& path : {std::string("/dev/zero"), fifo, dir.File("zero"), dir.File("")}) {
        EXPECT_FALSE(tz::cli::LoadPageImages(path, images, error)) << path;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }

    // A 64 MB grey image whose file is cut while it is read.
    const std::string pgm = dir.File("page.pgm");
    {
        std::string bytes = "P5 8000 8000 255\n";
        bytes.resize(bytes.size() + 8000u * 8000u, '\x80');
        WriteFile(pgm, bytes);
    }
    std::thread cut([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::truncate(pgm.c_str(), 1000);
    });
    const bool loaded = tz::cli::LoadPageImages(pgm, images, error);
    cut.join();
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("the file shrank while it was read"), std::string::npos) << error;
}

}  // namespace
}  // namespace tz::test::tools
