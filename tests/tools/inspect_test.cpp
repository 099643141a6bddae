// tz9050lb inspect run as a process on job stream files: its listing, the
// PBM files and page previews of --planes, and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/tools/stream_fixture.h"

namespace tz::test::tools {
namespace {

// The built tool's path; TZ_BIN_DIR must expand to a string literal, because it is joined to
// "/tz9050lb" by literal concatenation.
const std::string kTool = TZ_BIN_DIR "/tz9050lb";

// One finished run of the tool: its exit status as RunProgram reports it, and everything it wrote
// to standard output and to standard error.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ToolsInspect : public testing::Test {
protected:
    // Puts the tool path and the inspect subcommand in front of the arguments. It runs the tool
    // with its output redirected into the files "stdout" and "stderr" of the test's folder, then
    // reads both back. Every call reuses those same two files.
    ToolRun Inspect(std::vector<std::string> args) {
        args.insert(args.begin(), {kTool, "inspect"});
        ToolRun run;
        run.status = RunProgram(args, dir_.File("stdout"), dir_.File("stderr"));
        run.out = ReadFile(dir_.File("stdout"));
        run.err = ReadFile(dir_.File("stderr"));
        return run;
    }
    // Writes the stream bytes under `name` in the test's folder and returns the full path to hand
    // to the tool; a second job of the same name replaces the first.
    std::string Job(const std::string& name, const std::string& bytes) {
        WriteFile(dir_.File(name), bytes);
        return dir_.File(name);
    }

    // The test's own temporary folder, holding job files, the redirected output and the planes
    // folders.
    TempDir dir_;
};

// A prologue, a path A page, a colour page and a page without black data.
struct Fixture {
    // black1 and jbig1 are kept as members so the test can compare the decoded planes and the
    // listed data size with what was written.
    Image black1 = PatternImage(13, 5);
    Image black2 = PatternImage(21, 4);
    Image color2 = PatternImage(21, 4);
    std::string jbig1 = EncodeJbig(black1);
    // false selects the USB stream, whose keys carry no NET. prefix; the network stream is written
    // with true.
    StreamWriter writer{false};
    // Byte offsets taken from writer.size() before each part is written. The expected "page N at
    // byte X to Y" ranges therefore come from the writer rather than from hand counts.
    size_t page1 = 0, page2 = 0, page3 = 0, epilogue = 0;

    // Page 1 is path A with default fields (Origin.Left -30, 13 x 5, as the listing shows). Page 2
    // is path C with both planes at 21 x 4 and its sides and origins set. Page 3 is path B with no
    // black data. Page 1 starts at byte 17, the length of "Event=StartOfJob;".
    Fixture() {
        writer.Event("StartOfJob");
        page1 = writer.size();
        PageFields a;
        a.black = jbig1;
        writer.Page(Path::A, a);
        page2 = writer.size();
        PageFields c;
        c.side = "Sides=OneSided;";
        c.top = "+50";
        c.left = "+0";
        c.width = 21;
        c.height = 4;
        c.black = EncodeJbig(black2);
        c.color = EncodeJbig(color2);
        writer.Page(Path::C, c);
        page3 = writer.size();
        PageFields b;
        writer.Page(Path::B, b);
        epilogue = writer.size();
        writer.Event("EndOfJob");
    }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An image drawn with 'X' for toner and '.' for paper, one string a row.
Image Drawn(const std::vector<std::string>& rows) {
    // The width comes from the first row, and every other row must be at least that long, since
    // at() throws otherwise. The bits are zeroed to Stride() * height bytes before the 'X' pixels
    // are set.
    Image image{static_cast<uint32_t>(rows[0].size()), static_cast<uint32_t>(rows.size()), {}};
    image.bits.assign(image.Stride() * image.height, 0);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            if (rows[y].at(x) == 'X') image.Set(x, y);
    return image;
}

// The defaulted == lets EXPECT_EQ compare pixels directly and print the ones that differ.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Pixels are packed three bytes each with no row padding, as png_image_finish_read writes them
// when its row stride argument is 0.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(uint32_t x, uint32_t y) const {
        // For example x 2, y 1 in an 11-wide image gives (1 * 11 + 2) * 3 = 39, so red, green and
        // blue are bytes 39 to 41.
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

// A PNG file read by libpng as 8-bit RGB, whatever its own format.
bool ReadPng(const std::string& path, RgbImage& out) {
    // libpng's simplified API needs the structure zeroed and its version set before
    // png_image_begin_read_from_file reads the header.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // The format is set after the header is read, so libpng converts whatever the file holds
    // (grey, palette, alpha) to 8-bit RGB.
    png.format = PNG_FORMAT_RGB;
    out.width = png.width;
    out.height = png.height;
    out.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    // A null background and a row stride of 0 ask for tightly packed rows. The image is freed here
    // only on the failure path.
    if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

TEST_F(ToolsInspect, ListsPagesAndWritesTheirPlanes) {
    const Fixture f;
    const std::string job = Job("job.prn", f.writer.bytes());
    const std::string planes = dir_.File("planes");
    const ToolRun run = Inspect({job, "--planes", planes});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string& out = run.out;
    // 34 statements: 1 in the prologue, 13 for path A, 10 for path C, 9 for path B (its usual 10
    // less the black data statement) and 1 in the epilogue.
    EXPECT_TRUE(Contains(out, "stream: USB, " + std::to_string(f.writer.size()) + " bytes, 34 statements, 3 pages\n"))
        << out;
    EXPECT_TRUE(Contains(out, "prologue:\n  0: Event=StartOfJob;\n")) << out;
    // Page 1 runs from byte 17 to the start of page 2. Its statements are then listed, each after
    // its byte offset.
    EXPECT_TRUE(Contains(out, "page 1 at byte 17 to " + std::to_string(f.page2) +
                                  ": OddPage, Origin.Top 0, Origin.Left -30, 13 x 5, NumberOfDots 1740\n  17: "
                                  "Event=OddPage;\n"))
        << out;
    const std::string n = std::to_string(f.jbig1.size());
    // The first data statement in the stream belongs to page 1, since the prologue holds only the
    // start event.
    const size_t data_at = f.writer.bytes().find("RasterObject.Data#");
    EXPECT_TRUE(Contains(out, "  " + std::to_string(data_at) + ": RasterObject.Data#" + n + "=<" + n + " bytes>\n"))
        << out;
    // Page 1's colour plane is the 128-byte blank plane, listed at its full 4832 x 6874 size.
    EXPECT_TRUE(
        Contains(out, "  black plane: 13 x 5, " + std::to_string(f.black1.SetPixels()) + " set pixels (" + n +
                          " bytes in 1 chunk)\n  colour plane: 4832 x 6874, 0 set pixels (128 bytes in 1 chunk)\n"))
        << out;
    EXPECT_TRUE(Contains(out, "page 2 at byte " + std::to_string(f.page2) + " to " + std::to_string(f.page3) +
                                  ": OneSided, Origin.Top 50, Origin.Left 0, 21 x 4, NumberOfDots 1640\n"))
        << out;
    EXPECT_TRUE(Contains(out, "  colour plane: 21 x 4, " + std::to_string(f.color2.SetPixels()) + " set pixels")) << out;
    // Page 3 has no black data statement at all, and the listing reports this differently from a
    // blank image.
    EXPECT_TRUE(Contains(out, "  black plane: empty (no data statement)\n")) << out;
    EXPECT_TRUE(Contains(out, "epilogue:\n  " + std::to_string(f.epilogue) + ": Event=EndOfJob;\n")) << out;

    // Planes with a null want are checked by size and by having no set pixels, not bit by bit.
    const struct {
        const char* file;
        const Image* want;  // nullptr: the blank plane
    } files[] = {
        {"page1-black.pbm", &f.black1}, {"page1-color.pbm", nullptr}, {"page2-black.pbm", &f.black2},
        {"page2-color.pbm", &f.color2}, {"page3-color.pbm", nullptr},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.file);
        Image got;
        ASSERT_TRUE(ReadPbm(ReadFile(planes + "/" + file.file), got));
        if (file.want == nullptr) {
            EXPECT_EQ(got.width, 4832u);
            EXPECT_EQ(got.height, 6874u);
            EXPECT_EQ(got.SetPixels(), 0u);
            continue;
        }
        ASSERT_EQ(got.width, file.want->width);
        ASSERT_EQ(got.height, file.want->height);
        EXPECT_EQ(got.bits, file.want->bits);
    }
    // A plane without a data statement gets no PBM file, while page 3's blank colour plane still
    // gets one.
    EXPECT_FALSE(std::filesystem::exists(planes + "/page3-black.pbm"));

    // --quiet without --planes: the stream is still read and checked (status 0), but nothing is
    // listed.
    const ToolRun quiet = Inspect({"--quiet", job});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
}

// Page 1 is a colour page; page 2 is monochrome, with the large blank
// colour plane (another size and row stride than its black plane); page 3
// has no black image and so no preview.
TEST_F(ToolsInspect, PreviewShowsBlackOverSpotColour) {
    // The two drawings overlap. For example, column 2 of row 0 is set in both, and it mirrors to
    // column 10 - 2 = 8, so the sheet shows K there rather than S.
    const Image black = Drawn({
        "X.X....X..X",
        ".XX........",
        "...........",
        "X.........X",
        "....XXX....",
    });
    const Image color = Drawn({
        "..XX.X.....",
        "XX.X.......",
        "XXXXXXX....",
        "...........",
        "...........",
    });
    // K black, S spot colour, . paper: the sheet, each plane row mirrored back.
    const std::vector<std::string> want = {
        "K..K.S.SK.K",
        ".......SKKS",
        "....SSSSSSS",
        "K.........K",
        "....KKK....",
    };
    // Page 2 is a path A page whose colour plane is the blank 4832 x 6874 plane, so its preview
    // must follow the black plane's 13 x 5 size.
    const Image mono = PatternImage(13, 5);
    PageFields c;
    // Only the width differs from the default 13 x 5 page, so both drawings must be 11 wide and 5
    // high.
    c.width = 11;
    c.black = EncodeJbig(black);
    c.color = EncodeJbig(color);
    PageFields a;
    a.black = EncodeJbig(mono);
    StreamWriter w(false);
    w.Page(Path::C, c).Page(Path::A, a).Page(Path::B, PageFields{});
    const std::string job = Job("colour.prn", w.bytes());

    constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0};
    const struct {
        std::vector<std::string> spot_args;
        Rgb spot;
    } runs[] = {{{}, kRed}, {{"--spot", "red"}, kRed}, {{"--spot", "green"}, kGreen}};
    for (const auto& r : runs) {
        // The folder is named by the spot's green value: the two red runs write into planes0 and
        // the green run into planes255.
        const std::string planes = dir_.File("planes" + std::to_string(r.spot.g));
        SCOPED_TRACE(planes);
        std::vector<std::string> args = {job, "--planes", planes};
        args.insert(args.end(), r.spot_args.begin(), r.spot_args.end());
        const ToolRun run = Inspect(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string colour_chunk = std::to_string(c.color.size()) + " bytes in 1 chunk)\n";
        // The colour plane has 3 + 3 + 7 = 13 set pixels, and all 13 count as printed even though
        // black covers two of them in the preview. The "page 2" that follows pins the order of the
        // lines.
        EXPECT_TRUE(Contains(run.out, "  colour plane: 11 x 5, 13 set pixels (" + colour_chunk +
                                          "  spot colour: 13 printed pixels\npage 2 "))
            << run.out;
        // Page 2's blank colour plane has no set pixels, so no spot colour is printed.
        EXPECT_TRUE(Contains(run.out, "  colour plane: 4832 x 6874, 0 set pixels (128 bytes in 1 chunk)\n"
                                      "  spot colour: none printed\npage 3 "))
            << run.out;

        RgbImage page1;
        ASSERT_TRUE(ReadPng(planes + "/page1-preview.png", page1));
        ASSERT_EQ(page1.width, 11u);
        ASSERT_EQ(page1.height, 5u);
        for (uint32_t y = 0; y < page1.height; ++y)
            for (uint32_t x = 0; x < page1.width; ++x) {
                const char k = want[y][x];
                // Maps each drawn character to its expected colour; where both planes are set, the
                // drawing already says K.
                const Rgb expected = k == 'K' ? kBlack : k == 'S' ? r.spot : kWhite;
                EXPECT_EQ(page1.At(x, y), expected) << "page 1 pixel " << x << "," << y << " drawn " << k;
            }

        RgbImage page2;
        ASSERT_TRUE(ReadPng(planes + "/page2-preview.png", page2));
        ASSERT_EQ(page2.width, mono.width);
        ASSERT_EQ(page2.height, mono.height);
        // Page 2 has only black. Preview pixel x shows plane pixel width - 1 - x, the same
        // mirroring as on page 1.
        for (uint32_t y = 0; y < page2.height; ++y)
            for (uint32_t x = 0; x < page2.width; ++x)
                EXPECT_EQ(page2.At(x, y), mono.Pixel(mono.width - 1 - x, y) ? kBlack : kWhite)
                    << "page 2 pixel " << x << "," << y;

        // Page 3 has no black image, so no preview is made, though its colour plane is still
        // written as PBM.
        EXPECT_FALSE(std::filesystem::exists(planes + "/page3-preview.png"));
        EXPECT_TRUE(std::filesystem::exists(planes + "/page3-color.pbm"));
    }
}

// tz9050lb inspect of the job with --planes into the folder (args: job,
// folder, standard error's file), in a process that may write no file of
// more than 100 kB; a write past the limit fails with EFBIG, since the
// signal is ignored. The tool's exit status.
TZ_CHILD_PART(InspectUnderAFileSizeLimit) {
    // Soft and hard limits are both 100000 bytes, so no file written by this process, or by the
    // tool it becomes, may grow past 100 kB.
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    const int fd = ::open(args.at(2).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    const std::string tool = TZ_BIN_DIR "/tz9050lb";
    ::execl(tool.c_str(), tool.c_str(), "inspect", args.at(0).c_str(), "--planes", args.at(1).c_str(), "--quiet",
            static_cast<char*>(nullptr));
    // Reached only when execl fails; 127 is the usual status for a program that could not be run.
    return 127;
}

// Planes that cannot be written whole (here: past the file size limit, as on
// a full disk) fail with the reason (status 1), and leave no cut file.
TEST_F(ToolsInspect, PlanesThatCannotBeWrittenLeaveNoCutFile) {
    PageFields fields;
    fields.width = 4000;
    fields.height = 1000;
    // 4000 pixels make 500 bytes a row, and 1000 rows make 500000 bytes of PBM data, five times
    // the child's limit.
    fields.black = EncodeJbig(PatternImage(4000, 1000));  // a PBM of 500 kB
    StreamWriter w(false);
    w.Page(Path::A, fields);
    const std::string job = Job("big.prn", w.bytes());
    const std::string planes = dir_.File("planes");
    std::filesystem::create_directories(planes);
    const std::string err = dir_.File("stderr");
    // Status 1 is the tool's failure status, the same as for an unreadable job file.
    EXPECT_EQ(RunChild("InspectUnderAFileSizeLimit", {job, planes, err}), 1);
    const std::string message = ReadFile(err);
    // "File too large" is the C library's text for EFBIG.
    EXPECT_NE(message.find("cannot write " + planes + "/page1-black.pbm: File too large"), std::string::npos)
        << message;
    // The folder is made beforehand, so its emptiness afterwards shows that no partial file was
    // left behind.
    EXPECT_TRUE(std::filesystem::is_empty(planes)) << "no file, whole or cut";
}

TEST_F(ToolsInspect, NetworkStreamIsNamed) {
    PageFields fields;
    fields.black = EncodeJbig(PatternImage(13, 5));
    // true selects the network stream, whose keys carry the NET. prefix.
    StreamWriter w(true);
    w.Page(Path::A, fields).Page(Path::Blank, fields);
    const ToolRun run = Inspect({Job("net.prn", w.bytes())});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "stream: network (NET. keys)")) << run.out;
    EXPECT_TRUE(Contains(run.out, ": NET.RasterObject.Planes=000000,1P0000;\n")) << run.out;
    // In the blank page's literal, the bits-per-pixel statement follows the planes statement
    // without NET., and the listing shows it as written.
    EXPECT_TRUE(Contains(run.out, ": RasterObject.BitsPerPixel=1;\n")) << run.out;  // of the blank page's literal
}

TEST_F(ToolsInspect, FramingAndDecodingErrorsExitWithOne) {
    const Fixture f;
    // "Event=EndOfPage;" is 16 bytes, so the cut drops page 2's closing statement and the stream
    // ends inside its block.
    const std::string cut = f.writer.bytes().substr(0, f.page3 - 16);  // page 2 without "Event=EndOfPage;"
    const ToolRun framing = Inspect({Job("cut.prn", cut)});
    EXPECT_EQ(framing.status, 1);
    EXPECT_TRUE(Contains(framing.err, ": byte " + std::to_string(cut.size()) +
                                          ": stream ends inside the page block at byte " + std::to_string(f.page2)))
        << framing.err;
    // The pages read before the error are still listed, with the cut page marked.
    EXPECT_TRUE(Contains(framing.out, "(unfinished)")) << framing.out;

    // Well framed, but the black image has two bytes too many.
    PageFields fields;
    fields.black = f.jbig1 + "zz";
    StreamWriter w(false);
    w.Page(Path::B, fields);
    const size_t data_at = w.bytes().find("RasterObject.Data#");
    // The offset of the first extra byte is the data key, then the decimal count, the '=' and the
    // real image. For a 40-byte image the count is 42, two digits, so the stray bytes start 18 + 2
    // + 1 + 40 = 61 bytes into the statement.
    const size_t garbage_at = data_at + std::string("RasterObject.Data#").size() +
                              std::to_string(fields.black.size()).size() + 1 + f.jbig1.size();
    const ToolRun decoding = Inspect({Job("bad.prn", w.bytes()), "--quiet"});
    EXPECT_EQ(decoding.status, 1);
    // --quiet silences the listing even when the run fails; only standard error carries the
    // message.
    EXPECT_EQ(decoding.out, "");
    EXPECT_TRUE(Contains(decoding.err, ": byte " + std::to_string(garbage_at) +
                                           ": page 1 black plane: 2 bytes after the end of the image"))
        << decoding.err;
}

// A plane whose image is not the size that the page's RasterObject.Width
// and Height give is an error; the blank image may stand for either plane.
TEST_F(ToolsInspect, PlaneOfAnotherSizeThanThePageIsAnError) {
    struct Case {
        uint32_t width, height;  // of the image; the page says 13 x 5
        int status;
    };
    // 13, 16 and 12 pixels all take two bytes a row. A wrong width must therefore be found from
    // the pixel count, not from the byte size of a row.
    const Case cases[] = {{13, 5, 0}, {16, 5, 1}, {13, 6, 1}, {12, 5, 1}};
    for (const Case& c : cases) {
        PageFields fields;
        fields.black = EncodeJbig(PatternImage(c.width, c.height));
        StreamWriter w(false);
        w.Page(Path::B, fields);
        const size_t dataAt = w.bytes().find("RasterObject.Data#");
        // The offset of the image's first byte, just past the '=' after the count; a size error is
        // reported there.
        const size_t imageAt = dataAt + std::string("RasterObject.Data#").size() +
                               std::to_string(fields.black.size()).size() + 1;
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        // Each case gets its own planes folder, named by the image size.
        const std::string planes = dir_.File("sized " + what);
        const ToolRun run = Inspect({Job("sized.prn", w.bytes()), "--planes", planes});
        EXPECT_EQ(run.status, c.status) << what << run.err;
        if (c.status == 0) {
            EXPECT_TRUE(Contains(run.out, "black plane: 13 x 5")) << run.out;
            continue;
        }
        EXPECT_TRUE(Contains(run.err, ": byte " + std::to_string(imageAt) + ": page 1 black plane: the image is " +
                                          what + ", the page 13 x 5"))
            << run.err;
        // A plane of the wrong size yields no preview.
        EXPECT_FALSE(std::filesystem::exists(planes + "/page1-preview.png")) << what;
    }
}

// Bad usage ends with status 2, a file that cannot be read or a planes
// folder that cannot be made with 1.
TEST_F(ToolsInspect, HelpBadUsageAndUnreadableFiles) {
    const ToolRun help = Inspect({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Contains(help.out, "[--spot red|green]")) << help.out;
    EXPECT_TRUE(Contains(help.out, "page<N>-preview.png")) << help.out;

    // A minimal valid job: one path B page without black data.
    const std::string job = Job("ok.prn", StreamWriter(false).Page(Path::B, PageFields{}).bytes());
    ASSERT_EQ(Inspect({job}).status, 0);
    ASSERT_EQ(Inspect({job, "--spot", "green"}).status, 0);
    // Status 2 marks usage faults: missing or unknown arguments, a second job, or a spot colour
    // other than exactly red or green. Status 1 marks a job that cannot be read or a planes folder
    // that cannot be made.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"--bogus", job}, 2},
        {{job, "--planes"}, 2},
        {{job, job}, 2},
        {{dir_.File("missing.prn")}, 1},
        {{dir_.path()}, 1},
        {{job, "--planes", job}, 1},  // a file where the folder should be
        {{job, "--spot", "blue"}, 2},
        {{job, "--spot", "Red"}, 2},
        {{job, "--spot"}, 2},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ToolRun run = Inspect(c.args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // Every failing case explains itself on standard error.
        EXPECT_NE(run.err, "");
    }
}

}  // namespace
}  // namespace tz::test::tools
