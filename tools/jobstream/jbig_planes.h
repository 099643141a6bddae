// Decoding of the JBIG planes of a page (with JBIG-KIT's decoder) into 1-bit
// bitmaps, and writing a bitmap as a PBM file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/jobstream/job_stream.h"

namespace tz::jobstream {

// Rows from the top, each Stride() bytes; pixel x of a row in bit
// (7 - x % 8) of byte x / 8; 1 = toner. Bits past the width are 0.
struct Bitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bits;

    size_t Stride() const { return (static_cast<size_t>(width) + 7) / 8; }
    bool Pixel(uint32_t x, uint32_t y) const {
        return (bits[static_cast<size_t>(y) * Stride() + x / 8] >> (7 - x % 8)) & 1;
    }
    uint64_t CountSetPixels() const;
};

struct DecodeLimits {
    // Largest bitmap the decoder may allocate. The header's size is checked
    // before decoding: the decoder aborts the process when an allocation
    // fails, and a few bytes of input can describe an enormous image.
    uint64_t maxBitmapBytes = uint64_t{64} << 20;
};

struct DecodeError {
    size_t offset = 0;  // byte of the image data where decoding stopped
    std::string message;
};

// The fixed all-white colour plane: 4832 x 6874 in 128 bytes.
inline constexpr uint32_t kBlankPlaneWidth = 4832;
inline constexpr uint32_t kBlankPlaneHeight = 6874;

// Decodes one JBIG image (one bit plane). Every byte of `data` must belong
// to the image: an incomplete image and bytes after its end are errors.
std::optional<DecodeError> DecodeJbig(std::span<const uint8_t> data, Bitmap& out, const DecodeLimits& limits = {});

// Decodes a page's plane; the error's offset is a byte offset in the stream.
// A plane without data (PlaneData::empty) is not an image: callers report
// it and do not decode it.
std::optional<StreamError> DecodePlane(const PlaneData& plane, Bitmap& out, const DecodeLimits& limits = {});

// The bitmap as a binary PBM (P4) file.
std::string PbmBytes(const Bitmap& bitmap);
// Written whole or not at all: a temporary file beside it is renamed over
// it; on failure nothing is left and `error` names the path and the reason.
bool WritePbmFile(const std::string& path, const Bitmap& bitmap, std::string& error);
// The temporary file that stands for `path` while it is written, and the
// step that puts it in place (`written`: the temporary file is whole) or
// removes it, with the reason in `error`.
std::string TempPathFor(const std::string& path);
bool ReplaceWithTemp(const std::string& temp, const std::string& path, bool written, std::string& error);

}  // namespace tz::jobstream
