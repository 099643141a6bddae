// Feeds arbitrary bytes to the job stream reader and to the plane decoder:
// as a whole stream (decoding the planes of every page read) and as one
// JBIG image. Traps when a result breaks the reader's promises.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"

namespace {

using tz::jobstream::Bitmap;
using tz::jobstream::DecodeLimits;

// Small enough to keep every input fast (the blank plane of 4832 x 6874 is
// over it and stops at the size check); a mutated header often describes
// a huge image.
constexpr DecodeLimits kLimits{uint64_t{1} << 20};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckBitmap(const Bitmap& bitmap) {
    Check(bitmap.bits.size() == bitmap.Stride() * bitmap.height);
    Check(bitmap.CountSetPixels() <= uint64_t{bitmap.width} * bitmap.height);
    Check(tz::jobstream::PbmBytes(bitmap).size() >= bitmap.bits.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const tz::jobstream::ParseResult parsed = tz::jobstream::ParseJobStream(bytes);
    if (parsed.error) Check(parsed.error->offset <= size);

    size_t statements = parsed.stream.prologue.size() + parsed.stream.epilogue.size();
    for (const auto& s : parsed.stream.prologue) Check(s.offset + s.size <= size && !s.Text().empty());
    for (const auto& s : parsed.stream.epilogue) Check(s.offset + s.size <= size && !s.Text().empty());
    for (const auto& page : parsed.stream.pages) {
        statements += page.statements.size();
        size_t next = page.offset;
        for (const auto& s : page.statements) {
            Check(s.offset == next && !s.Text().empty());
            next = s.offset + s.size;
        }
        Check(next <= size);
        if (page.finished) Check(next == page.end);
        for (const auto* plane : {&page.black, &page.color}) {
            size_t total = 0;
            for (const auto& chunk : plane->chunks) {
                Check(chunk.size >= 1 && chunk.size <= tz::jobstream::kMaxChunk && chunk.offset + chunk.size <= size);
                total += chunk.size;
            }
            Check(total == plane->bytes.size());
            if (!page.finished || plane->empty()) continue;
            Bitmap bitmap;
            if (const auto error = tz::jobstream::DecodePlane(*plane, bitmap, kLimits))
                Check(error->offset <= size);
            else
                CheckBitmap(bitmap);
        }
    }
    Check(statements == parsed.stream.statementCount);

    Bitmap bitmap;
    if (const auto error = tz::jobstream::DecodeJbig(bytes, bitmap, kLimits))
        Check(error->offset <= size);
    else
        CheckBitmap(bitmap);
    return 0;
}
