// The job stream reader: every writer order, USB and network, read back to
// the pixels; the framing faults with the byte they are found at.
#include "tools/jobstream/job_stream.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/tools/stream_fixture.h"
#include "tools/jobstream/jbig_planes.h"

namespace tz::test::tools {
namespace {

using tz::jobstream::Bitmap;
using tz::jobstream::PageSide;
using tz::jobstream::ParseResult;

// Parses from a buffer of exactly the stream's size, so that a read past
// the end is a sanitizer finding.
ParseResult Parse(const std::string& bytes) {
    const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return tz::jobstream::ParseJobStream(std::span<const uint8_t>(exact.data(), exact.size()));
}

// Formats a parse error as "byte N: message" for assertion output.
std::string ErrorText(const ParseResult& r) {
    return r.error ? "byte " + std::to_string(r.error->offset) + ": " + r.error->message : "no error";
}

// Decodes the plane and compares it pixel by pixel; the ASSERTs end the helper at the first fault.
void ExpectImage(const tz::jobstream::PlaneData& plane, const Image& want, const std::string& what) {
    Bitmap got;
    const auto error = tz::jobstream::DecodePlane(plane, got);
    ASSERT_FALSE(error) << what << ": " << error->message;
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    for (uint32_t y = 0; y < want.height; ++y)
        for (uint32_t x = 0; x < want.width; ++x)
            ASSERT_EQ(got.Pixel(x, y), want.Pixel(x, y)) << what << " pixel " << x << "," << y;
    EXPECT_EQ(got.CountSetPixels(), want.SetPixels()) << what;
}

// The 128-byte blank plane decodes to the full 4832 x 6874 plane with no set pixels.
void ExpectBlank(const tz::jobstream::PlaneData& plane, const std::string& what) {
    Bitmap got;
    const auto error = tz::jobstream::DecodePlane(plane, got);
    ASSERT_FALSE(error) << what << ": " << error->message;
    EXPECT_EQ(got.width, 4832u) << what;
    EXPECT_EQ(got.height, 6874u) << what;
    EXPECT_EQ(got.CountSetPixels(), 0u) << what;
}

// Each path and side the writer can produce, in USB and network form, must parse back to one
// finished page with the right fields and planes.
TEST(ToolsJobStream, ReadsEveryWriterOrderBackToThePixels) {
    const Image black = PatternImage(13, 5);
    const Image color = PatternImage(11, 3);
    struct Case {
        const char* name;
        bool net;
        Path path;
        const char* side;
        PageSide want_side;
        size_t statements;
        uint32_t dots;
        bool format_statements;  // compression, planes, bits per pixel
        size_t unprefixed;       // statements without NET. in a network stream
    };
    // Paths A and Blank carry the three format statements and have 13 statements; B and C have 10
    // without them. C gives 1640 dots, the others 1740. A blank page given no side reads as
    // EvenPage, and in a network stream it has one statement without NET.
    const Case cases[] = {
        {"usb A", false, Path::A, "Event=OddPage;", PageSide::OddPage, 13, 1740, true, 0},
        {"usb B", false, Path::B, "Sides=OneSided;", PageSide::OneSided, 10, 1740, false, 0},
        {"usb C", false, Path::C, "Sides=OneSided;", PageSide::OneSided, 10, 1640, false, 0},
        {"usb blank", false, Path::Blank, "", PageSide::EvenPage, 13, 1740, true, 0},
        {"net A", true, Path::A, "Sides=TwoSidedShortEdge;", PageSide::TwoSidedShortEdge, 13, 1740, true, 0},
        {"net A long edge", true, Path::A, "Sides=TwoSidedLongEdge;", PageSide::TwoSidedLongEdge, 13, 1740, true, 0},
        {"net B", true, Path::B, "Event=EvenPage;", PageSide::EvenPage, 10, 1740, false, 0},
        {"net C", true, Path::C, "Event=OddPage;", PageSide::OddPage, 10, 1640, false, 0},
        {"net blank", true, Path::Blank, "", PageSide::EvenPage, 13, 1740, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFields fields;
        fields.side = c.side;
        fields.black = EncodeJbig(black);
        fields.color = EncodeJbig(color);
        StreamWriter w(c.net);
        w.Page(c.path, fields);
        const ParseResult r = Parse(w.bytes());
        ASSERT_TRUE(r.ok()) << ErrorText(r);
        EXPECT_EQ(r.stream.network, c.net);
        EXPECT_TRUE(r.stream.prologue.empty());
        EXPECT_TRUE(r.stream.epilogue.empty());
        ASSERT_EQ(r.stream.pages.size(), 1u);
        const auto& page = r.stream.pages[0];
        EXPECT_TRUE(page.finished);
        // A stream of one page block has neither prologue nor epilogue, so the block spans the
        // whole stream, from byte 0 to its size.
        EXPECT_EQ(page.offset, 0u);
        EXPECT_EQ(page.end, w.size());
        EXPECT_EQ(page.side, c.want_side);
        EXPECT_EQ(page.originTop, 0);
        EXPECT_EQ(page.originLeft, -30);
        EXPECT_EQ(page.width, 13u);
        EXPECT_EQ(page.height, 5u);
        EXPECT_EQ(page.numberOfDots, c.dots);
        EXPECT_EQ(page.compressionStatement, c.format_statements);
        EXPECT_EQ(page.planesStatement, c.format_statements);
        EXPECT_EQ(page.bitsPerPixelStatement, c.format_statements);
        ASSERT_EQ(page.statements.size(), c.statements);
        // Each statement must start where the previous one ended, and the last must end at the
        // stream's end, so no byte is skipped or read twice.
        size_t next = 0;
        size_t unprefixed = 0;
        for (const auto& s : page.statements) {
            EXPECT_EQ(s.offset, next) << s.Text();
            next = s.offset + s.size;
            // Missing prefixes are counted only in network streams; USB statements have none to
            // miss.
            unprefixed += c.net && !s.prefixed;
        }
        EXPECT_EQ(next, w.size());
        EXPECT_EQ(unprefixed, c.unprefixed);
        // Path Blank writes the blank plane for black as well as for colour, and only path C
        // carries the coloured image.
        if (c.path == Path::Blank) {
            ExpectBlank(page.black, "black");
        } else {
            ExpectImage(page.black, black, "black");
        }
        if (c.path == Path::C) {
            ExpectImage(page.color, color, "colour");
        } else {
            ExpectBlank(page.color, "colour");
        }
    }
}

TEST(ToolsJobStream, KeepsStatementsBeforeAndAfterThePageBlocks) {
    for (const bool net : {false, true}) {
        SCOPED_TRACE(net ? "net" : "usb");
        PageFields fields;
        fields.black = EncodeJbig(PatternImage(13, 5));
        // A lone copy of the same page gives the block's size, to compare with its place in the
        // longer stream.
        StreamWriter first(net);
        first.Page(Path::A, fields);
        StreamWriter w(net);
        w.Event("StartOfJob").Assign("Resolution", "600x600");
        const size_t page1 = w.size();
        w.Page(Path::A, fields);
        const size_t page2 = w.size();
        w.Page(Path::Blank, fields);
        const size_t epilogue = w.size();
        w.Event("EndOfJob");

        const std::string p = net ? "NET." : "";
        // "Event=StartOfJob;" is 17 bytes and "Resolution=600x600;" 19, plus 4 for "NET." on each
        // in a network stream: 36 or 44.
        EXPECT_EQ(page1, p.size() * 2 + 17 + 19);
        EXPECT_EQ(page2 - page1, first.size());
        const ParseResult r = Parse(w.bytes());
        ASSERT_TRUE(r.ok()) << ErrorText(r);
        ASSERT_EQ(r.stream.prologue.size(), 2u);
        EXPECT_EQ(r.stream.prologue[0].offset, 0u);
        EXPECT_EQ(r.stream.prologue[0].Text(), p + "Event=StartOfJob;");
        EXPECT_EQ(r.stream.prologue[1].offset, p.size() + 17);
        EXPECT_EQ(r.stream.prologue[1].Text(), p + "Resolution=600x600;");
        ASSERT_EQ(r.stream.pages.size(), 2u);
        EXPECT_EQ(r.stream.pages[0].offset, page1);
        EXPECT_EQ(r.stream.pages[0].end, page2);
        EXPECT_EQ(r.stream.pages[1].offset, page2);
        // The blank page, written with no side statement, reads as EvenPage.
        EXPECT_EQ(r.stream.pages[1].side, PageSide::EvenPage);
        ASSERT_EQ(r.stream.epilogue.size(), 1u);
        EXPECT_EQ(r.stream.epilogue[0].offset, epilogue);
        EXPECT_EQ(r.stream.epilogue[0].Text(), p + "Event=EndOfJob;");
        // 2 in the prologue, 13 for path A, 13 for path Blank and 1 in the epilogue.
        EXPECT_EQ(r.stream.statementCount, 2u + 13u + 13u + 1u);
    }
}

TEST(ToolsJobStream, CountedDataIsFramedByItsCountAndChunksJoin) {
    // Data full of the bytes that frame statements: only the count frames them.
    std::string data;
    while (data.size() < 65537) data += "Event=EndOfPage;#;=?\n";
    // 65537 = 2 * 32768 + 1, so the writer emits two full chunks and one of 1 byte; the data
    // itself contains ';', '=' and '#', so only the counts can frame it.
    data.resize(65537);
    PageFields fields;
    fields.black = data;
    StreamWriter w(false);
    w.Page(Path::B, fields);
    const ParseResult r = Parse(w.bytes());
    ASSERT_TRUE(r.ok()) << ErrorText(r);
    ASSERT_EQ(r.stream.pages.size(), 1u);
    const auto& black = r.stream.pages[0].black;
    EXPECT_EQ(std::string(black.bytes.begin(), black.bytes.end()), data);
    ASSERT_EQ(black.chunks.size(), 3u);
    EXPECT_EQ(black.chunks[0].size, 32768u);
    EXPECT_EQ(black.chunks[1].size, 32768u);
    EXPECT_EQ(black.chunks[2].size, 1u);
    // Origins "+0" and "-30", width 13 and height 5: the header is 88 bytes.
    const size_t header = 14 + 14 + 16 + 22 + 22;
    // "RasterObject.Data#32768=" is 24 bytes. Each full chunk then takes 24 + 32768 + 1 with its
    // ';', and the last prefix "RasterObject.Data#1=" is 20 bytes.
    EXPECT_EQ(black.chunks[0].offset, header + 24);
    EXPECT_EQ(black.chunks[1].offset, header + 24 + 32768 + 1 + 24);
    EXPECT_EQ(black.chunks[2].offset, header + 2 * (24 + 32768 + 1) + 20);
    // Statements 0 to 4 are the header, so 5 and 7 are the first and third data chunks. Their text
    // shows the byte count in place of the data.
    EXPECT_EQ(r.stream.pages[0].statements[5].Text(), "RasterObject.Data#32768=<32768 bytes>");
    EXPECT_EQ(r.stream.pages[0].statements[7].Text(), "RasterObject.Data#1=<1 bytes>");

    // An image cut at any bytes reads back whole.
    const Image image = PatternImage(13, 5);
    const std::string jbig = EncodeJbig(image);
    StreamWriter cut(false);
    cut.Assign("Sides", "OneSided").Assign("Origin.Top", "+0").Assign("Origin.Left", "+0");
    cut.Assign("RasterObject.Width", "13").Assign("RasterObject.Height", "5");
    // Cut sizes of 1, 7 and the rest: 1 + 7 + (size - 8) gives back the whole image.
    cut.Chunks("RasterObject.Data", jbig, {1, 7, jbig.size() - 8});
    cut.Assign("NumberOfDots", "1740").Event("EndofPlane");
    // 100 + 28 = 128, the blank plane's size.
    cut.Chunks("RasterObject.RedData", BlankPlane(), {100, 28});
    cut.Event("EndOfPage");
    const ParseResult rc = Parse(cut.bytes());
    ASSERT_TRUE(rc.ok()) << ErrorText(rc);
    ASSERT_EQ(rc.stream.pages.size(), 1u);
    EXPECT_EQ(rc.stream.pages[0].black.chunks.size(), 3u);
    ExpectImage(rc.stream.pages[0].black, image, "black in three chunks");
    ExpectBlank(rc.stream.pages[0].color, "colour in two chunks");
}

TEST(ToolsJobStream, PlaneWithoutDataStatementIsEmpty) {
    PageFields fields;  // no black data
    StreamWriter b(false);
    b.Page(Path::B, fields);
    const ParseResult rb = Parse(b.bytes());
    ASSERT_TRUE(rb.ok()) << ErrorText(rb);
    // Path B writes the blank colour plane itself, so only its black plane is empty.
    EXPECT_TRUE(rb.stream.pages[0].black.empty());
    EXPECT_FALSE(rb.stream.pages[0].color.empty());

    StreamWriter c(true);
    c.Page(Path::C, fields);  // neither plane has data
    const ParseResult rc = Parse(c.bytes());
    ASSERT_TRUE(rc.ok()) << ErrorText(rc);
    EXPECT_TRUE(rc.stream.pages[0].black.empty());
    EXPECT_TRUE(rc.stream.pages[0].color.empty());
    // With no data in either plane, the network path C page holds 8 statements.
    EXPECT_EQ(rc.stream.pages[0].statements.size(), 8u);
}

// A path B page header with one statement's value replaced.
struct Header {
    std::vector<std::string> keys = {"Event", "Origin.Top", "Origin.Left", "RasterObject.Width", "RasterObject.Height"};
    std::vector<std::string> values = {"OddPage", "+0", "+0", "13", "5"};

    // Builds the five statements, putting `value` in place of statement `index`'s usual value.
    std::string With(size_t index, const std::string& value) const {
        std::string text;
        for (size_t i = 0; i < keys.size(); ++i) text += keys[i] + "=" + (i == index ? value : values[i]) + ";";
        return text;
    }
    // The statements before `index` are unchanged by the replacement. The key's offset in the
    // unaltered header is therefore also where the parse error must point.
    size_t OffsetOf(size_t index) const { return With(index, values[index]).find(keys[index] + "="); }
};

// The rest of a valid page with no black data: dots, end of plane, the blank colour plane and end
// of page.
std::string PageTail() {
    return "NumberOfDots=1740;Event=EndofPlane;RasterObject.RedData#128=" + BlankPlane() + ";Event=EndOfPage;";
}

TEST(ToolsJobStream, OriginsAreSignedAndSizesPlainDecimal) {
    const Header h;
    struct Case {
        size_t index;
        const char* value;
        bool ok;
        int64_t want;
    };
    // Origins need a sign, no leading zero and no "-0", and must fit 32-bit signed. Sizes are
    // unsigned decimal up to 4294967295, with no sign and no leading zero except in "0" itself.
    const Case cases[] = {
        {1, "+0", true, 0},
        {1, "-30", true, -30},
        {2, "+2147483647", true, 2147483647},
        {2, "-2147483648", true, -2147483648LL},
        {1, "0", false, 0},
        {1, "30", false, 0},
        {1, "-0", false, 0},
        {1, "+", false, 0},
        {1, "+01", false, 0},
        {1, "+-1", false, 0},
        {1, "--1", false, 0},
        {2, "+2147483648", false, 0},
        {2, "-2147483649", false, 0},
        {3, "0", true, 0},
        {3, "4294967295", true, 4294967295LL},
        {4, "6874", true, 6874},
        {3, "4294967296", false, 0},
        {3, "013", false, 0},
        {3, "+13", false, 0},
        {4, "-1", false, 0},
        {4, "1e3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(h.keys[c.index] + "=" + c.value);
        const ParseResult r = Parse(h.With(c.index, c.value) + PageTail());
        if (!c.ok) {
            ASSERT_FALSE(r.ok());
            // A rejected value is reported at the start of its statement.
            EXPECT_EQ(r.error->offset, h.OffsetOf(c.index)) << r.error->message;
            continue;
        }
        ASSERT_TRUE(r.ok()) << ErrorText(r);
        const auto& page = r.stream.pages.at(0);
        // Cases 1 and 2 read the signed origins, and 3 and 4 the unsigned sizes, widened to
        // int64_t so one comparison covers both.
        const int64_t got = c.index == 1   ? page.originTop
                            : c.index == 2 ? page.originLeft
                            : c.index == 3 ? int64_t{page.width}
                                           : int64_t{page.height};
        EXPECT_EQ(got, c.want);
    }
}

TEST(ToolsJobStream, FramingErrorsNameTheirByte) {
    const std::string jbig = EncodeJbig(PatternImage(13, 5));
    // 87 bytes: 14 + 14 + 15 + 22 + 22, a page header with both origins "+0".
    const std::string H = "Event=OddPage;Origin.Top=+0;Origin.Left=+0;RasterObject.Width=13;RasterObject.Height=5;";
    const std::string data = "RasterObject.Data#" + std::to_string(jbig.size()) + "=" + jbig + ";";
    const std::string red = "RasterObject.RedData#128=" + BlankPlane() + ";";
    const std::string dots = "NumberOfDots=1740;";
    const std::string unfinished = H + data + dots + "Event=EndofPlane;" + red;
    // The offset of the count's first digit, just after "RasterObject.Data#".
    const size_t count_at = H.size() + std::string("RasterObject.Data#").size();
    PageFields fields;
    fields.black = jbig;
    // A complete USB path A page, and its network counterpart below.
    const std::string page = StreamWriter(false).Page(Path::A, fields).bytes();
    const std::string net_page = StreamWriter(true).Page(Path::A, fields).bytes();
    const std::string net_unfinished = net_page.substr(0, net_page.size() - std::string("NET.Event=EndOfPage;").size());
    const std::string net_format =
        "NET.RasterObject.Compression=JBIG;NET.RasterObject.Planes=000000,1P0000;"
        "NET.RasterObject.BitsPerPixel=1;";

    struct Case {
        const char* name;
        std::string stream;
        size_t offset;
        const char* message;  // part of the message
    };
    // Offsets follow from statement lengths: "Event=EndofPlane;" is 17 bytes, "NumberOfDots=1640;"
    // 18 and "Event=EndOfJob;" 15. "no width" points to the data at 14 + 14 + 15 + 22 = 65, "no
    // placement" at 30 + 22 + 22 = 74, and the network bits-per-pixel case at 38 + 34 = 72.
    const Case cases[] = {
        // Page blocks.
        {"block never ends", unfinished, unfinished.size(), "stream ends inside the page block at byte 0"},
        {"block starts inside a block", unfinished + page, unfinished.size(),
         "inside the unfinished page block at byte 0"},
        {"network block starts inside a block", net_unfinished + net_page, net_unfinished.size(),
         "inside the unfinished page block at byte 0"},
        {"parity twice in a header", "Event=OddPage;Origin.Top=+0;Event=OddPage;", 28,
         "inside the unfinished page block at byte 0"},
        {"end of page before end of plane", H + data + dots + "Event=EndOfPage;", H.size() + data.size() + dots.size(),
         "Event=EndOfPage; before Event=EndofPlane;"},
        {"end of page without dots", H + data + "Event=EndofPlane;" + red + "Event=EndOfPage;",
         H.size() + data.size() + 17 + red.size(), "without NumberOfDots"},
        {"no width", "Event=OddPage;Origin.Top=+0;Origin.Left=+0;RasterObject.Height=5;" + data, 65,
         "has no RasterObject.Width before"},
        {"no placement", "RasterObject.Compression=JBIG;RasterObject.Width=13;RasterObject.Height=5;" + data, 74,
         "has no parity or sides statement, Origin.Top, Origin.Left before"},
        {"width twice", H + "RasterObject.Width=13;", H.size(), "second RasterObject.Width"},
        {"width after data", H + data + "RasterObject.Width=13;", H.size() + data.size(), "after the plane data"},
        {"colour data before end of plane", H + data + dots + red, H.size() + data.size() + dots.size(),
         "colour-plane data before Event=EndofPlane;"},
        {"black data after end of plane", H + data + "Event=EndofPlane;" + data, H.size() + data.size() + 17,
         "black-plane data after Event=EndofPlane;"},
        {"black chunks apart", H + data + dots + data, H.size() + data.size() + dots.size(),
         "black-plane data after NumberOfDots"},
        {"colour chunks apart", H + data + "Event=EndofPlane;" + red + "NumberOfDots=1640;" + red,
         H.size() + data.size() + 17 + red.size() + 18, "colour-plane data after NumberOfDots"},
        {"end of plane twice", unfinished + "Event=EndofPlane;", unfinished.size(), "second Event=EndofPlane;"},
        {"other statement in a block", H + "Resolution=600x600;", H.size(), "is not a page statement"},
        {"end of plane spelt with capital O", H + data + dots + "Event=EndOfPlane;", H.size() + data.size() + 18,
         "'Event=EndOfPlane;' is not a page statement"},
        {"page statement outside a block", page + "Event=EndOfPage;", page.size(), "outside a page block"},
        {"page block after the epilogue", page + "Event=EndOfJob;" + page, page.size() + 15,
         "after the statement 'Event=EndOfJob;'"},
        // Counted data.
        {"count runs past the end", H + "RasterObject.Data#100=0123456789", count_at,
         "100 bytes in 'RasterObject.Data' runs past the end of the stream (10 bytes left)"},
        {"no ';' after counted data", H + "RasterObject.Data#5=abcdeX;", count_at + 2 + 5,
         "missing ';' after the 5 data bytes"},
        {"stream ends after counted data", H + "RasterObject.Data#5=abcde", count_at + 2 + 5, "';' missing"},
        {"chunk of 32769", H + "RasterObject.Data#32769=" + std::string(32769, 'x') + ";", H.size(),
         "chunk of 32769 bytes"},
        {"chunk of 0", H + "RasterObject.Data#0=;", H.size(), "chunk of 0 bytes"},
        {"count overflows", H + "RasterObject.Data#99999999999999999999999=x;", count_at, "overflows"},
        {"count with a leading zero", H + "RasterObject.Data#05=abcde;", count_at, "leading zero"},
        {"count not a number", H + "RasterObject.Data#x=;", count_at, "does not parse"},
        {"count followed by junk", H + "RasterObject.Data#5x=abcde;", count_at + 1, "expected '='"},
        {"data key as an assignment", H + "RasterObject.Data=abc;", H.size(), "is not counted data"},
        {"width as counted data", "Event=OddPage;RasterObject.Width#2=13;", 14, "cannot carry counted data"},
        // Network prefix.
        {"network key in a USB stream", H + "NET." + data, H.size(), "of the network build in a USB stream"},
        {"USB key in a network stream", net_format + "Event=OddPage;", net_format.size(),
         "'Event' without the NET. prefix"},
        {"bits per pixel not after the planes",
         "NET.RasterObject.Planes=000000,1P0000;NET.RasterObject.Compression=JBIG;"
         "RasterObject.BitsPerPixel=1;",
         72, "without the NET. prefix"},
        {"other bits per pixel after the planes", "NET.RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=2;",
         38, "without the NET. prefix"},
        {"network prologue, USB page", "NET.Event=StartOfJob;" + page, 21, "without the NET. prefix"},
        {"prefix alone", "NET.=1;", 0, "nothing after its prefix"},
        // Statement syntax and values.
        {"query", "Status?", 0, "query statement 'Status?'"},
        {"control byte in a value", "Event=OddPage;Origin.Top=+1\n;", 27, "0x0A in the value of 'Origin.Top'"},
        {"stream ends inside a statement", "Event=OddPage;Origin.Top=+1", 27,
         "stream ends inside the statement at byte 14"},
        {"empty value", "Event=OddPage;Origin.Top=;", 25, "empty value"},
        {"key without form", "Event=OddPage;Origin.Top;", 24, "after the key 'Origin.Top'"},
        {"blank in a key", "Event=OddPage;Origin Top=+0;", 20, "after the key 'Origin'"},
        {"NUL byte", std::string("\0Event=OddPage;", 15), 0, "expected a key, found 0x00"},
        {"unknown sides", "Sides=ThreeSided;", 0, "unknown sides value 'ThreeSided'"},
        {"other compression", "Event=OddPage;RasterObject.Compression=G4;", 14, "'G4' is not supported"},
        {"dots not a number", H + data + "NumberOfDots=17a0;", H.size() + data.size(), "not a plain decimal"},
    };
    // Every case must fail at its exact byte, with a message that contains the given part.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParseResult r = Parse(c.stream);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error->offset, c.offset) << r.error->message;
        EXPECT_NE(r.error->message.find(c.message), std::string::npos) << r.error->message;
    }
}

TEST(ToolsJobStream, UnfinishedBlockIsKeptAsTheLastPage) {
    PageFields fields;
    fields.black = EncodeJbig(PatternImage(13, 5));
    fields.color = EncodeJbig(PatternImage(7, 9));
    StreamWriter w(false);
    w.Page(Path::A, fields);
    const size_t second = w.size();
    w.Page(Path::C, fields);
    // 16 bytes is "Event=EndOfPage;", so page 2's block stays open.
    const std::string cut = w.bytes().substr(0, w.size() - 16);  // without "Event=EndOfPage;"
    const ParseResult r = Parse(cut);
    ASSERT_FALSE(r.ok());
    // The parse fails but still returns the pages read so far, with the open block as an
    // unfinished last page.
    ASSERT_EQ(r.stream.pages.size(), 2u);
    EXPECT_TRUE(r.stream.pages[0].finished);
    EXPECT_FALSE(r.stream.pages[1].finished);
    EXPECT_EQ(r.stream.pages[1].offset, second);
    // The cut path C page keeps 9 statements: its 10 less the missing end of page.
    EXPECT_EQ(r.stream.pages[1].statements.size(), 9u);
}

TEST(ToolsJobStream, EveryCutOfAStreamFailsExceptBetweenStatementsOutsideBlocks) {
    PageFields fields;
    fields.black = EncodeJbig(PatternImage(13, 5));
    fields.color = EncodeJbig(PatternImage(7, 9));
    for (const bool net : {false, true}) {
        SCOPED_TRACE(net ? "net" : "usb");
        StreamWriter w(net);
        // The valid cut points are 0 and the end of each statement or page block outside the
        // blocks.
        std::set<size_t> whole = {0};
        w.Event("StartOfJob");
        whole.insert(w.size());
        w.Page(Path::A, fields);
        whole.insert(w.size());
        w.Page(Path::C, fields);
        whole.insert(w.size());
        w.Page(Path::Blank, fields);
        whole.insert(w.size());
        w.Event("EndOfJob");
        whole.insert(w.size());
        // Tries every prefix of the stream, from empty to whole.
        for (size_t k = 0; k <= w.size(); ++k) {
            const ParseResult r = Parse(w.bytes().substr(0, k));
            EXPECT_EQ(r.ok(), whole.count(k) == 1) << "cut at " << k << ": " << ErrorText(r);
            if (!r.ok()) {
                // The reported error may never lie past the cut.
                EXPECT_LE(r.error->offset, k) << "cut at " << k;
            }
        }
    }
}

}  // namespace
}  // namespace tz::test::tools
