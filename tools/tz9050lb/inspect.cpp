// tz9050lb inspect: reads a job stream back, lists its statements page by
// page, decodes both planes of every page and, on request, writes them as
// PBM files. Exit status: 0 well-formed, 1 framing or decoding error, 2 bad
// usage or a file that cannot be read or written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"
#include "tools/tz9050lb/commands.h"

namespace tz::cli {
namespace {

using tz::jobstream::Bitmap;
using tz::jobstream::JobStream;
using tz::jobstream::Page;
using tz::jobstream::PlaneData;
using tz::jobstream::Statement;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    const int read_errno = errno;
    std::fclose(file);
    if (failed) {
        error = std::strerror(read_errno);
        return false;
    }
    return true;
}

void PrintStatements(const std::vector<Statement>& statements) {
    for (const Statement& s : statements) std::printf("  %zu: %s\n", s.offset, s.Text().c_str());
}

void PrintPageHeader(size_t number, const Page& page) {
    std::printf("page %zu at byte %zu", number, page.offset);
    if (page.finished) std::printf(" to %zu", page.end);
    std::printf(": %s, Origin.Top %d, Origin.Left %d, %u x %u, NumberOfDots %u%s\n",
                tz::jobstream::PageSideName(page.side), page.origin_top, page.origin_left, page.width, page.height,
                page.number_of_dots, page.finished ? "" : " (unfinished)");
    PrintStatements(page.statements);
}

void PrintListing(const JobStream& stream, size_t decoded_pages, const std::vector<std::string>& plane_lines) {
    if (stream.size == 0)
        std::printf("stream: empty\n");
    else
        std::printf("stream: %s, %zu bytes, %zu statements, %zu pages\n",
                    stream.network ? "network (NET. keys)" : "USB", stream.size, stream.statement_count,
                    stream.pages.size());
    if (!stream.prologue.empty()) {
        std::printf("prologue:\n");
        PrintStatements(stream.prologue);
    }
    for (size_t i = 0; i < stream.pages.size(); ++i) {
        PrintPageHeader(i + 1, stream.pages[i]);
        if (i < decoded_pages) std::printf("%s%s", plane_lines[2 * i].c_str(), plane_lines[2 * i + 1].c_str());
    }
    if (!stream.epilogue.empty()) {
        std::printf("epilogue:\n");
        PrintStatements(stream.epilogue);
    }
}

std::string Chunks(const PlaneData& plane) {
    return std::to_string(plane.bytes.size()) + " bytes in " + std::to_string(plane.chunks.size()) +
           (plane.chunks.size() == 1 ? " chunk" : " chunks");
}

}  // namespace

int RunInspect(const std::vector<std::string>& args) {
    std::string job;
    std::string planes_dir;
    bool quiet = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--quiet") {
            quiet = true;
        } else if (args[i] == "--planes") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "tz9050lb inspect: --planes needs a folder\n");
                return 2;
            }
            planes_dir = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            std::fprintf(stderr, "tz9050lb inspect: unknown option '%s'\n", args[i].c_str());
            return 2;
        } else if (!job.empty()) {
            std::fprintf(stderr, "tz9050lb inspect: one job stream at a time ('%s' and '%s')\n", job.c_str(),
                         args[i].c_str());
            return 2;
        } else {
            job = args[i];
        }
    }
    if (job.empty()) {
        std::fprintf(stderr, "usage: tz9050lb inspect JOB [--planes DIR] [--quiet]\n");
        return 2;
    }

    std::vector<uint8_t> bytes;
    std::string read_error;
    if (!ReadWholeFile(job, bytes, read_error)) {
        std::fprintf(stderr, "tz9050lb inspect: cannot read %s: %s\n", job.c_str(), read_error.c_str());
        return 2;
    }

    const tz::jobstream::ParseResult parsed = tz::jobstream::ParseJobStream(bytes);
    if (!parsed.ok()) {
        if (!quiet) PrintListing(parsed.stream, 0, {});
        std::fprintf(stderr, "tz9050lb inspect: %s: byte %zu: %s\n", job.c_str(), parsed.error->offset,
                     parsed.error->message.c_str());
        return 1;
    }

    if (!planes_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(planes_dir, ec);
        if (ec) {
            std::fprintf(stderr, "tz9050lb inspect: cannot create %s: %s\n", planes_dir.c_str(), ec.message().c_str());
            return 2;
        }
    }

    int status = 0;
    std::vector<std::string> plane_lines;
    const JobStream& stream = parsed.stream;
    for (size_t i = 0; i < stream.pages.size(); ++i) {
        const Page& page = stream.pages[i];
        const struct {
            const PlaneData& data;
            const char* name;  // for messages
            const char* file;  // in file names
        } planes[] = {{page.black, "black plane", "black"}, {page.color, "colour plane", "color"}};
        for (const auto& plane : planes) {
            if (plane.data.empty()) {
                plane_lines.push_back(std::string("  ") + plane.name + ": empty (no data statement)\n");
                continue;
            }
            Bitmap bitmap;
            if (auto error = tz::jobstream::DecodePlane(plane.data, bitmap)) {
                std::fprintf(stderr, "tz9050lb inspect: %s: byte %zu: page %zu %s: %s\n", job.c_str(), error->offset,
                             i + 1, plane.name, error->message.c_str());
                plane_lines.push_back(std::string("  ") + plane.name + ": not decoded (" + Chunks(plane.data) + ")\n");
                status = 1;
                continue;
            }
            plane_lines.push_back(std::string("  ") + plane.name + ": " + std::to_string(bitmap.width) + " x " +
                                  std::to_string(bitmap.height) + ", " + std::to_string(bitmap.CountSetPixels()) +
                                  " set pixels (" + Chunks(plane.data) + ")\n");
            if (!planes_dir.empty()) {
                const std::string path =
                    (std::filesystem::path(planes_dir) / ("page" + std::to_string(i + 1) + "-" + plane.file + ".pbm"))
                        .string();
                std::string write_error;
                if (!tz::jobstream::WritePbmFile(path, bitmap, write_error)) {
                    std::fprintf(stderr, "tz9050lb inspect: %s\n", write_error.c_str());
                    return 2;
                }
            }
        }
    }
    if (!quiet) PrintListing(stream, stream.pages.size(), plane_lines);
    return status;
}

}  // namespace tz::cli
