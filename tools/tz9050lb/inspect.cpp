// tz9050lb inspect: reads a job stream back, lists its statements page by
// page, decodes both planes of every page and, on request, writes them as
// PBM files and a preview PNG of each page. Exit status: 0 well-formed,
// 1 framing or decoding error or a file that cannot be read or written,
// 2 bad usage.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"
#include "tools/jobstream/page_preview.h"
#include "tools/tz9050lb/commands.h"

namespace tz::cli {
namespace {

using tz::jobstream::Bitmap;
using tz::jobstream::JobStream;
using tz::jobstream::Page;
using tz::jobstream::PlaneData;
using tz::jobstream::Statement;

void Help() {
    std::printf(
        "usage: tz9050lb inspect JOB [--planes DIR] [--spot red|green] [--quiet]\n"
        "  --planes DIR    write each page's planes as DIR/page<N>-black.pbm and page<N>-color.pbm,\n"
        "                  as the stream holds them (each row runs from the sheet's right edge to its\n"
        "                  left), and a preview of the page as DIR/page<N>-preview.png, the sheet as\n"
        "                  it leaves the printer (rows mirrored back): the black plane's size, white\n"
        "                  paper, black where the black plane prints, the spot colour where only the\n"
        "                  colour plane prints (none for a page without a black image)\n"
        "  --spot red|green  the preview's spot colour, red (#FF0000, default) or green (#00FF00);\n"
        "                  the stream does not say which toner pair the job was printed with\n"
        "  --quiet         print nothing but errors\n"
        "  exit status: 0 well-formed; 1 not a job stream, a framing or decoding error, or a file\n"
        "  that cannot be read or written; 2 bad usage\n");
}

using tz::jobstream::kGreen;
using tz::jobstream::kRed;
using tz::jobstream::Rgb;

// Each statement goes on its own line, indented two blanks and led by its byte offset in the
// stream.
void PrintStatements(const std::vector<Statement>& statements) {
    for (const Statement& s : statements) std::printf("  %zu: %s\n", s.offset, s.Text().c_str());
}

// The end byte is printed only for a finished page; an unfinished page is marked "(unfinished)" at
// the end of its line instead.
void PrintPageHeader(size_t number, const Page& page) {
    std::printf("page %zu at byte %zu", number, page.offset);
    if (page.finished) std::printf(" to %zu", page.end);
    std::printf(": %s, Origin.Top %d, Origin.Left %d, %u x %u, NumberOfDots %u%s\n",
                tz::jobstream::PageSideName(page.side), page.originTop, page.originLeft, page.width, page.height,
                page.numberOfDots, page.finished ? "" : " (unfinished)");
    PrintStatements(page.statements);
}

// `page_lines[i]`: the lines after page i's statements, for the pages
// that were decoded.
void PrintListing(const JobStream& stream, const std::vector<std::string>& page_lines) {
    // An empty stream gives the single line "stream: empty" with no counts; the prologue and
    // epilogue headings appear only when they hold statements.
    if (stream.size == 0)
        std::printf("stream: empty\n");
    else
        std::printf("stream: %s, %zu bytes, %zu statements, %zu pages\n",
                    stream.network ? "network (NET. keys)" : "USB", stream.size, stream.statementCount,
                    stream.pages.size());
    if (!stream.prologue.empty()) {
        std::printf("prologue:\n");
        PrintStatements(stream.prologue);
    }
    for (size_t i = 0; i < stream.pages.size(); ++i) {
        PrintPageHeader(i + 1, stream.pages[i]);
        // page_lines can be shorter than the page list: after a parse error it is passed empty, so
        // only headers and statements print. Each entry already ends in a newline.
        if (i < page_lines.size()) std::printf("%s", page_lines[i].c_str());
    }
    if (!stream.epilogue.empty()) {
        std::printf("epilogue:\n");
        PrintStatements(stream.epilogue);
    }
}

// For example, 300 bytes in one chunk gives "300 bytes in 1 chunk"; any other count, 0 included,
// takes "chunks".
std::string Chunks(const PlaneData& plane) {
    return std::to_string(plane.bytes.size()) + " bytes in " + std::to_string(plane.chunks.size()) +
           (plane.chunks.size() == 1 ? " chunk" : " chunks");
}

}  // namespace

// Options may come in any order. The one word that is not an option is the job. Plane errors are
// reported on standard error while the pages are decoded, but the listing prints only at the end,
// once every page's lines are collected.
int RunInspect(const std::vector<std::string>& args) {
    std::string job;
    std::string planes_dir;
    Rgb spot = kRed;
    bool quiet = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (IsHelp(args[i])) {
            Help();
            return 0;
        } else if (args[i] == "--quiet") {
            quiet = true;
        } else if (args[i] == "--planes") {
            // The word after --planes is taken as the folder even when it starts with a dash.
            if (i + 1 >= args.size()) return UsageError("inspect", "--planes needs a folder");
            planes_dir = args[++i];
        } else if (args[i] == "--spot") {
            // --spot given last reads as an empty name, and the message then leaves out "(not
            // '...')".
            const std::string name = i + 1 < args.size() ? args[++i] : "";
            if (name == "red") {
                spot = kRed;
            } else if (name == "green") {
                spot = kGreen;
            } else {
                const std::string given = name.empty() ? "" : " (not '" + name + "')";
                return UsageError("inspect", "--spot needs red or green" + given);
            }
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return UsageError("inspect", "unknown option '" + args[i] + "'");
        } else if (!job.empty()) {
            return UsageError("inspect", "one job stream at a time ('" + job + "' and '" + args[i] + "')");
        } else {
            job = args[i];
        }
    }
    if (job.empty()) return UsageError("inspect", "no job stream given");

    std::string bytes;
    if (!tz::machine::ReadWholeFile(job, bytes)) {
        std::fprintf(stderr, "tz9050lb inspect: cannot read %s: %s\n", job.c_str(), std::strerror(errno));
        return 1;
    }

    const tz::jobstream::ParseResult parsed = tz::jobstream::ParseJobStream(bytes);
    // A failed parse that read no statement at all means some other file: no listing is printed.
    // Otherwise the listing of what did parse, without plane lines, comes before the error. Both
    // cases exit with 1.
    if (!parsed.ok()) {
        // Nothing of it reads as the job language: some other file.
        if (parsed.stream.statementCount == 0) {
            std::fprintf(stderr,
                         "tz9050lb inspect: %s is not a job stream: its first bytes are no statement of the job\n"
                         "  language (byte %zu: %s)\n",
                         job.c_str(), parsed.error->offset, parsed.error->message.c_str());
            return 1;
        }
        if (!quiet) PrintListing(parsed.stream, {});
        std::fprintf(stderr, "tz9050lb inspect: %s: byte %zu: %s\n", job.c_str(), parsed.error->offset,
                     parsed.error->message.c_str());
        return 1;
    }

    // The folder is made before any page is decoded; create_directories on an existing folder
    // reports no error.
    if (!planes_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(planes_dir, ec);
        if (ec) {
            std::fprintf(stderr, "tz9050lb inspect: cannot create %s: %s\n", planes_dir.c_str(), ec.message().c_str());
            return 1;
        }
    }
    // For example, page 3 with "black.pbm" gives DIR/page3-black.pbm.
    const auto output_path = [&](size_t page, const std::string& suffix) {
        return (std::filesystem::path(planes_dir) / ("page" + std::to_string(page) + "-" + suffix)).string();
    };

    // A plane that fails to decode, or has the wrong size, sets status to 1, and the loop goes on
    // with the other planes and pages. A failed file write instead returns 1 at once, with no
    // listing.
    int status = 0;
    std::vector<std::string> page_lines;
    const JobStream& stream = parsed.stream;
    for (size_t i = 0; i < stream.pages.size(); ++i) {
        const Page& page = stream.pages[i];
        std::string lines;
        // A bitmap stays default-constructed when its plane is empty or is rejected; decoded[p]
        // tells whether bitmaps[p] can be used. Index 0 is black and index 1 is colour, as in
        // planes[].
        Bitmap bitmaps[2];
        bool decoded[2] = {false, false};
        const struct {
            const PlaneData& data;
            const char* name;  // for messages
            const char* file;  // in file names
        } planes[] = {{page.black, "black plane", "black"}, {page.color, "colour plane", "color"}};
        for (size_t p = 0; p < 2; ++p) {
            const auto& plane = planes[p];
            // A plane without data is listed but is no error; status stays as it is.
            if (plane.data.empty()) {
                lines += std::string("  ") + plane.name + ": empty (no data statement)\n";
                continue;
            }
            Bitmap& bitmap = bitmaps[p];
            // DecodePlane returns an error holding a stream offset on failure; the page is named
            // by its 1-based number.
            if (auto error = tz::jobstream::DecodePlane(plane.data, bitmap)) {
                std::fprintf(stderr, "tz9050lb inspect: %s: byte %zu: page %zu %s: %s\n", job.c_str(), error->offset,
                             i + 1, plane.name, error->message.c_str());
                lines += std::string("  ") + plane.name + ": not decoded (" + Chunks(plane.data) + ")\n";
                status = 1;
                continue;
            }
            // A plane is the page's image, or the fixed blank image that
            // stands for a plane without toner.
            const bool pageSized = bitmap.width == page.width && bitmap.height == page.height;
            // The blank size is accepted only with no pixel set, so a blank-sized image with any
            // ink fails unless it also has the page's size.
            const bool blank = bitmap.width == tz::jobstream::kBlankPlaneWidth &&
                               bitmap.height == tz::jobstream::kBlankPlaneHeight && bitmap.CountSetPixels() == 0;
            if (!pageSized && !blank) {
                // A size mismatch has no offset of its own, so the offset of the plane's first
                // chunk is reported.
                std::fprintf(stderr, "tz9050lb inspect: %s: byte %zu: page %zu %s: the image is %u x %u, the page %u x %u\n",
                             job.c_str(), plane.data.StreamOffset(0), i + 1, plane.name, bitmap.width, bitmap.height,
                             page.width, page.height);
                lines += std::string("  ") + plane.name + ": " + std::to_string(bitmap.width) + " x " +
                         std::to_string(bitmap.height) + ", not the page's size (" + Chunks(plane.data) + ")\n";
                status = 1;
                continue;
            }
            decoded[p] = true;
            lines += std::string("  ") + plane.name + ": " + std::to_string(bitmap.width) + " x " +
                     std::to_string(bitmap.height) + ", " + std::to_string(bitmap.CountSetPixels()) + " set pixels (" +
                     Chunks(plane.data) + ")\n";
            if (!planes_dir.empty()) {
                std::string write_error;
                // Only accepted planes are written, so an empty or rejected plane leaves no PBM
                // file.
                if (!tz::jobstream::WritePbmFile(output_path(i + 1, std::string(plane.file) + ".pbm"), bitmap,
                                                 write_error)) {
                    std::fprintf(stderr, "tz9050lb inspect: %s\n", write_error.c_str());
                    return 1;
                }
            }
        }
        const Bitmap& black = bitmaps[0];
        const Bitmap& color = bitmaps[1];  // no pixels when the plane has no data
        // A colour plane that failed to decode or had the wrong size gives neither the spot colour
        // line nor a preview.
        const bool color_known = decoded[1] || page.color.empty();
        if (color_known) {
            const uint64_t printed = color.CountSetPixels();
            lines += printed == 0 ? std::string("  spot colour: none printed\n")
                                  : "  spot colour: " + std::to_string(printed) + " printed pixels\n";
        }
        // A preview needs the black image, and a colour plane that decoded
        // or has no data; a page of no pixels has no picture.
        if (!planes_dir.empty() && decoded[0] && color_known && black.width > 0 && black.height > 0) {
            std::string write_error;
            // The preview is the sheet: the plane rows mirrored back.
            if (!tz::jobstream::WritePagePreview(output_path(i + 1, "preview.png"), black, color, spot, true,
                                                 write_error)) {
                std::fprintf(stderr, "tz9050lb inspect: %s\n", write_error.c_str());
                return 1;
            }
        }
        // One entry is pushed for each page, so page_lines[i] belongs to stream.pages[i] in
        // PrintListing.
        page_lines.push_back(std::move(lines));
    }
    // With --quiet only the messages on standard error appear; status is still 1 when any plane
    // was rejected.
    if (!quiet) PrintListing(stream, page_lines);
    return status;
}

}  // namespace tz::cli
