// Plane decoding: pixels equal what was encoded, JBIG-KIT's own jbgtopbm
// agrees, the blank plane, decoding faults, and PBM output.
#include "tools/jobstream/jbig_planes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/stream_fixture.h"
#include "tools/jobstream/job_stream.h"

namespace tz::test::tools {
namespace {

using tz::jobstream::Bitmap;
using tz::jobstream::DecodeJbig;

// Decodes from a buffer of exactly the image's size.
std::optional<tz::jobstream::DecodeError> Decode(const std::string& jbig, Bitmap& out,
                                                 const tz::jobstream::DecodeLimits& limits = {}) {
    // The copy is exactly as long as the image, so any read past its end goes outside the vector's
    // storage.
    const std::vector<uint8_t> exact(jbig.begin(), jbig.end());
    return DecodeJbig(exact, out, limits);
}

// Stops at the first pixel that differs, so one fault does not flood the output. The count check
// then covers the set-pixel tally.
void ExpectSame(const Bitmap& got, const Image& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (uint32_t y = 0; y < want.height; ++y)
        for (uint32_t x = 0; x < want.width; ++x)
            ASSERT_EQ(got.Pixel(x, y), want.Pixel(x, y)) << "pixel " << x << "," << y;
    EXPECT_EQ(got.CountSetPixels(), want.SetPixels());
}

TEST(ToolsJbigPlanes, DecodesWhatTheEncoderWrote) {
    // The sizes cover a single pixel, a width that fills whole bytes, an image of several stripes,
    // and a noise image.
    const Image images[] = {
        PatternImage(13, 5), PatternImage(1, 1), PatternImage(8, 3), PatternImage(33, 70), NoiseImage(200, 300, 7),
    };
    for (const Image& image : images) {
        SCOPED_TRACE(std::to_string(image.width) + " x " + std::to_string(image.height));
        Bitmap got;
        const auto error = Decode(EncodeJbig(image), got);
        ASSERT_FALSE(error) << error->message;
        ExpectSame(got, image);
        // Bits past the width stay clear, so set-pixel counts hold.
        ASSERT_EQ(got.bits.size(), got.Stride() * got.height);
        // Only widths that end inside a byte have padding. For width 13, 13 % 8 = 5 and 0xFF >> 5
        // = 0x07, so the three low bits of each row's last byte, columns 13 to 15, must be clear.
        if (got.width % 8 != 0) {
            for (uint32_t y = 0; y < got.height; ++y) {
                EXPECT_EQ(got.bits[y * got.Stride() + got.Stride() - 1] & (0xFF >> (got.width % 8)), 0) << "row " << y;
            }
        }
    }
}

TEST(ToolsJbigPlanes, BlankPlaneIsAllWhiteAtItsOwnSize) {
    // The blank plane is 128 bytes of JBIG that decode to a full 4832 x 6874 plane.
    ASSERT_EQ(BlankPlane().size(), 128u);
    Bitmap got;
    const auto error = Decode(BlankPlane(), got);
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(got.width, 4832u);
    EXPECT_EQ(got.height, 6874u);
    // 4832 / 8 = 604 bytes a row.
    EXPECT_EQ(got.bits.size(), 604u * 6874u);
    EXPECT_EQ(got.CountSetPixels(), 0u);
}

TEST(ToolsJbigPlanes, ImageOfNoLinesIsEmpty) {
    // Height 0 gives an image of the 20-byte header with no stripes, which decodes to a width but
    // no bits.
    const std::string jbig = EncodeJbig(Image{32, 0, {}});
    ASSERT_EQ(jbig.size(), 20u);  // the header alone
    Bitmap got;
    const auto error = Decode(jbig, got);
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(got.width, 32u);
    EXPECT_EQ(got.height, 0u);
    EXPECT_TRUE(got.bits.empty());
}

TEST(ToolsJbigPlanes, DecodeErrorsNameTheirByte) {
    const std::string good = EncodeJbig(PatternImage(13, 5));
    // 13 x 5 with the default stripe height of 2 lines: header, then three
    // stripes, each ending in FF 02.
    ASSERT_EQ(good.substr(good.size() - 2), "\xFF\x02");
    // Byte 2 of the header holds the number of bit planes, and the fault is reported at that byte.
    std::string two_planes = good;
    two_planes[2] = 2;
    std::string huge = good;
    // Bytes 4 to 11 are the width and height, big-endian, here each 65536. That needs 65536 / 8 *
    // 65536 = 536870912 bytes, far over the default 64 MiB limit.
    huge.replace(4, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8));  // 65536 x 65536
    std::string unknown_marker = good;
    // The search starts at byte 20, past the header, so it changes the first stripe's end marker.
    // The error is reported just after the two marker bytes.
    const size_t first_marker = good.find("\xFF\x02", 20);
    unknown_marker[first_marker + 1] = 0x09;

    struct Case {
        const char* name;
        std::string jbig;
        size_t offset;
        const char* message;
        // 64 MiB unless a case sets its own limit.
        uint64_t limit = uint64_t{64} << 20;
    };
    const Case cases[] = {
        {"no data", "", 0, "inside its 20-byte header (0 bytes)"},
        {"part of the header", good.substr(0, 10), 10, "inside its 20-byte header (10 bytes)"},
        {"header alone", good.substr(0, 20), 20, "before the image is complete"},
        {"last marker cut", good.substr(0, good.size() - 1), good.size() - 1, "before the image is complete"},
        {"bytes after the image", good + "zz", good.size(), "2 bytes after the end of the image"},
        {"two bit planes", two_planes, 2, "2 bit planes"},
        {"over the size limit", huge, 4, "65536 x 65536 pixels needs 536870912 bytes"},
        {"one byte over a set limit", good, 4, "needs 10 bytes, over the decoding limit of 9", 9},
        {"unknown marker", unknown_marker, first_marker + 2, "Unknown marker segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap got;
        // {c.limit} passes the case's decoding limit in bytes.
        const auto error = Decode(c.jbig, got, {c.limit});
        ASSERT_TRUE(error);
        EXPECT_EQ(error->offset, c.offset) << error->message;
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
    }
    // 13 x 5 needs 2 bytes a row times 5 rows, 10 bytes. A limit of exactly 10 is allowed, while 9
    // fails.
    Bitmap at_limit;
    EXPECT_FALSE(Decode(good, at_limit, {10}));
}

TEST(ToolsJbigPlanes, PlaneErrorsAreStreamOffsets) {
    const std::string good = EncodeJbig(PatternImage(13, 5));
    const std::string header =
        "Sides=OneSided;Origin.Top=+0;Origin.Left=+0;RasterObject.Width=13;RasterObject.Height=5;";
    // The image is split over two data statements: the first carries 5 bytes, the second the rest
    // plus two stray bytes.
    const std::string first = "RasterObject.Data#5=" + good.substr(0, 5) + ";";
    const std::string rest = good.substr(5) + "zz";
    const std::string second_prefix = "RasterObject.Data#" + std::to_string(rest.size()) + "=";
    const std::string stream =
        header + first + second_prefix + rest + ";NumberOfDots=1740;Event=EndofPlane;" + "Event=EndOfPage;";
    const auto parsed = tz::jobstream::ParseJobStream(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error->message;
    ASSERT_EQ(parsed.stream.pages.size(), 1u);
    Bitmap got;
    // DecodePlane decodes the plane's joined chunks but reports its error at a byte of the stream.
    const auto error = tz::jobstream::DecodePlane(parsed.stream.pages[0].black, got);
    ASSERT_TRUE(error);
    // The first byte past the image lies in the second chunk.
    EXPECT_EQ(error->offset, header.size() + first.size() + second_prefix.size() + (good.size() - 5));
    EXPECT_NE(error->message.find("2 bytes after the end of the image"), std::string::npos) << error->message;
}

TEST(ToolsJbigPlanes, AgreesWithJbgtopbm) {
    // JBIG-KIT's jbgtopbm serves as an independent decoder; the test fails outright when it is not
    // installed.
    const std::string tool = "/usr/bin/jbgtopbm";
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " (package jbigkit-bin) is missing";
    TempDir dir;
    const Image images[] = {PatternImage(37, 19), NoiseImage(70, 130, 3)};
    for (const Image& image : images) {
        SCOPED_TRACE(std::to_string(image.width) + " x " + std::to_string(image.height));
        const std::string jbig = EncodeJbig(image);
        WriteFile(dir.File("plane.jbg"), jbig);
        ASSERT_EQ(RunProgram({tool, dir.File("plane.jbg"), dir.File("plane.pbm")}, dir.File("out"), dir.File("err")), 0)
            << ReadFile(dir.File("err"));
        Image theirs;
        ASSERT_TRUE(ReadPbm(ReadFile(dir.File("plane.pbm")), theirs));
        Bitmap ours;
        const auto error = Decode(jbig, ours);
        ASSERT_FALSE(error) << error->message;
        ExpectSame(ours, theirs);
        // Compared both with jbgtopbm's result and with the encoded image, so an encoder and
        // decoder sharing one mistake would still differ from jbgtopbm.
        ExpectSame(ours, image);
    }
}

TEST(ToolsJbigPlanes, PbmFileReadsBack) {
    const Image image = PatternImage(13, 5);
    Bitmap bitmap;
    ASSERT_FALSE(Decode(EncodeJbig(image), bitmap));
    TempDir dir;
    std::string error;
    ASSERT_TRUE(tz::jobstream::WritePbmFile(dir.File("p.pbm"), bitmap, error)) << error;
    const std::string pbm = ReadFile(dir.File("p.pbm"));
    // P4 is binary PBM: the magic, the width and height, then packed rows. 13 pixels take 2 bytes
    // a row, so 5 rows add 10 bytes to the 8-byte header.
    EXPECT_EQ(pbm.substr(0, 8), "P4\n13 5\n");
    EXPECT_EQ(pbm.size(), 8u + 2u * 5u);
    Image back;
    ASSERT_TRUE(ReadPbm(pbm, back));
    ExpectSame(bitmap, back);

    // Writing into a folder that does not exist fails, and the error names the path.
    EXPECT_FALSE(tz::jobstream::WritePbmFile(dir.File("no/such/folder/p.pbm"), bitmap, error));
    EXPECT_NE(error.find("no/such/folder/p.pbm"), std::string::npos) << error;
}

}  // namespace
}  // namespace tz::test::tools
