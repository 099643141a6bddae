// JBIG plane decoding through JBIG-KIT, and PBM output.
#include "tools/jobstream/jbig_planes.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <jbig.h>
}

namespace tz::jobstream {

// Counts toner pixels a byte at a time with std::popcount. Padding bits past the width add nothing
// because DecodeJbig clears them.
uint64_t Bitmap::CountSetPixels() const {
    uint64_t count = 0;
    for (uint8_t byte : bits) count += static_cast<uint64_t>(std::popcount(byte));
    return count;
}

namespace {

// Length of the image header. DecodeJbig reads the plane count at byte 2, and the width and height
// as big-endian words at bytes 4 and 8.
constexpr size_t kHeaderSize = 20;  // BIH

// Reads four bytes from `at` as a big-endian word. Callers first make sure the bytes exist;
// DecodeJbig checks the 20-byte header length.
uint32_t BigEndian32(std::span<const uint8_t> data, size_t at) {
    return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
           uint32_t{data[at + 3]};
}

// Owns one JBIG-KIT decoder state, initialised on construction and freed on destruction, so every
// return from DecodeJbig releases it. Copying is deleted because two owners would free the same
// state.
class DecoderState {
public:
    DecoderState() { jbg_dec_init(&state_); }
    ~DecoderState() { jbg_dec_free(&state_); }
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;
    jbg_dec_state* get() { return &state_; }

private:
    jbg_dec_state state_;
};

// Joins jbg_strerror's text for the return code with the code itself in two hex digits.
std::string DecoderMessage(int rc) {
    char code[32];
    std::snprintf(code, sizeof code, " (JBIG-KIT code 0x%02X)", static_cast<unsigned>(rc));
    return std::string(jbg_strerror(rc)) + code;
}

}  // namespace

std::optional<DecodeError> DecodeJbig(std::span<const uint8_t> data, Bitmap& out, const DecodeLimits& limits) {
    // `out` is reset first, so on any error the caller holds an empty bitmap rather than a
    // half-filled one.
    out = Bitmap{};
    if (data.size() < kHeaderSize)
        return DecodeError{data.size(),
                           "image ends inside its 20-byte header (" + std::to_string(data.size()) + " bytes)"};
    const unsigned planes = data[2];
    if (planes != 1) return DecodeError{2, "image has " + std::to_string(planes) + " bit planes; a page plane has one"};
    const uint32_t xd = BigEndian32(data, 4);
    const uint32_t yd = BigEndian32(data, 8);
    // Computes the bitmap's size from the header in 64 bits, so width times height cannot wrap.
    // For example, 4960 x 7016 needs 620 x 7016 = 4,349,920 bytes, under the default 64 MiB limit.
    const uint64_t bitmapBytes = (uint64_t{xd} + 7) / 8 * yd;
    if (bitmapBytes > limits.maxBitmapBytes)
        return DecodeError{4, "image of " + std::to_string(xd) + " x " + std::to_string(yd) + " pixels needs " +
                                  std::to_string(bitmapBytes) + " bytes, over the decoding limit of " +
                                  std::to_string(limits.maxBitmapBytes)};
    // For an image of no lines the encoder writes the header alone, which
    // JBIG-KIT's decoder refuses; it is a valid empty image.
    if (yd == 0 && data.size() == kHeaderSize && data[0] == 0 && data[1] == 0) {
        out.width = xd;
        return std::nullopt;
    }

    // The decoder takes a non-const buffer.
    std::vector<uint8_t> copy(data.begin(), data.end());
    DecoderState decoder;
    size_t used = 0;
    // Feeds the whole buffer in one call; `used` receives the number of bytes consumed and becomes
    // the error offset below.
    const int rc = jbg_dec_in(decoder.get(), copy.data(), copy.size(), &used);
    // JBG_EAGAIN means the decoder wants more input: the data stopped before the image was
    // complete.
    if (rc == JBG_EAGAIN) return DecodeError{data.size(), "image data end before the image is complete"};
    if (rc != JBG_EOK) return DecodeError{used, DecoderMessage(rc)};
    // Bytes left over after a complete image break the rule that every byte belongs to the image.
    if (used < data.size())
        return DecodeError{used, std::to_string(data.size() - used) + " bytes after the end of the image"};

    const unsigned long width = jbg_dec_getwidth(decoder.get());
    const unsigned long height = jbg_dec_getheight(decoder.get());
    const unsigned char* image = jbg_dec_getimage(decoder.get(), 0);
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    // Checks the decoder's result before copying. The plane must be packed at (width + 7) / 8
    // bytes per row, and the width and height must fit Bitmap's 32-bit fields.
    if (image == nullptr || width > UINT32_MAX || height > UINT32_MAX ||
        jbg_dec_getsize(decoder.get()) != stride * height)
        return DecodeError{used, "decoder returned no image of the header's size"};
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.bits.assign(image, image + stride * height);
    // Clears the padding bits in each row's last byte. For a width of 4833, 4833 % 8 = 1, and 0xFF
    // << 7 cut to 8 bits is 0x80, so only the first pixel's bit is kept.
    if (width % 8 != 0) {
        const auto keep = static_cast<uint8_t>(0xFF << (8 - width % 8));
        for (size_t row = 0; row < height; ++row) out.bits[row * stride + stride - 1] &= keep;
    }
    return std::nullopt;
}

std::optional<StreamError> DecodePlane(const PlaneData& plane, Bitmap& out, const DecodeLimits& limits) {
    // An empty plane is refused before the decoder sees it; `out` is left empty and the offset is
    // 0.
    if (plane.empty()) {
        out = Bitmap{};
        return StreamError{0, "plane has no data"};
    }
    // The decode error's offset is turned into a stream offset through the plane's chunks; the
    // message keeps the offset within the plane as well.
    if (auto error = DecodeJbig(plane.bytes, out, limits))
        return StreamError{plane.StreamOffset(error->offset), error->message + " (byte " +
                                                                  std::to_string(error->offset) + " of the plane's " +
                                                                  std::to_string(plane.bytes.size()) + " bytes)"};
    return std::nullopt;
}

std::string PbmBytes(const Bitmap& bitmap) {
    // A P4 header followed by the rows as stored: Bitmap's packing (first pixel in the high bit,
    // rows padded to whole bytes, 1 = black) is the P4 raster layout.
    std::string pbm = "P4\n" + std::to_string(bitmap.width) + " " + std::to_string(bitmap.height) + "\n";
    pbm.append(reinterpret_cast<const char*>(bitmap.bits.data()), bitmap.bits.size());
    return pbm;
}

// The process id keeps two processes writing the same path from sharing a temporary file:
// 'page.pbm' becomes 'page.pbm.<pid>.tmp'.
std::string TempPathFor(const std::string& path) { return path + "." + std::to_string(::getpid()) + ".tmp"; }

bool ReplaceWithTemp(const std::string& temp, const std::string& path, bool written, std::string& error) {
    // The rename is tried only for a complete temporary file. Otherwise, or when the rename fails,
    // the message takes its reason from errno and the temporary file is removed.
    if (written && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
}

bool WritePbmFile(const std::string& path, const Bitmap& bitmap, std::string& error) {
    const std::string temp = TempPathFor(path);
    // The 'x' mode creates the file exclusively and fails when a file of that name already exists.
    FILE* file = std::fopen(temp.c_str(), "wbx");
    if (file == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string pbm = PbmBytes(bitmap);
    // The write's errno is saved because fclose may change it. fclose runs even after a failed
    // write, and a failing fclose also counts as not written.
    bool written = std::fwrite(pbm.data(), 1, pbm.size(), file) == pbm.size();
    const int saved = errno;
    written = std::fclose(file) == 0 && written;
    // When errno reads zero after a failed step, the write's errno is put back for the message in
    // ReplaceWithTemp.
    if (!written && errno == 0) errno = saved;
    return ReplaceWithTemp(temp, path, written, error);
}

}  // namespace tz::jobstream
