#include "tools/tz9050lb/page_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "common/complement_bytes.h"
#include "platform/machine/machine.h"
#include "tools/jobstream/png_library.h"

namespace tz::cli {

PageImage::PageImage(uint32_t w, uint32_t h, bool rgb)
    : width(w), height(h), color(rgb), bits(Stride() * h, rgb ? 0xFF : 0) {}

namespace {

using tz::jobstream::Png;
using tz::jobstream::PngCalls;

// libpng's calls, once Png() answered (every structure of it implies that).
const PngCalls& Lib() { return *Png(); }

// The eight bytes every PNG file starts with.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Black when the luminance (ITU-R BT.601 weights) is below half of maxval.
bool DarkRgb(uint32_t r, uint32_t g, uint32_t b, uint32_t maxval) {
    return 2 * (299 * uint64_t{r} + 587 * uint64_t{g} + 114 * uint64_t{b}) < 1000 * uint64_t{maxval};
}
bool DarkGrey(uint32_t v, uint32_t maxval) { return 2 * uint64_t{v} < maxval; }

// Reads up to n bytes of the file from offset `at`; the bytes read, fewer
// only where the file ends (or cannot be read).
size_t ReadAt(int fd, void* to, size_t n, uint64_t at) {
    size_t have = 0;
    while (have < n) {
        const ssize_t got = ::pread(fd, static_cast<char*>(to) + have, n - have, static_cast<off_t>(at + have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    return have;
}

// The bytes of an image: a buffer, or a regular file read through a window
// of its own (nothing is mapped, so a file that shrinks while it is read
// makes the read fail instead of the process).
class Source {
public:
    explicit Source(std::string_view bytes) : whole_(bytes), size_(bytes.size()) {}
    Source(int fd, size_t size) : fd_(fd), size_(size) {}
    size_t size() const { return size_; }
    // The n bytes from offset i (i + n <= size()); null when the file no
    // longer holds them.
    const char* At(size_t i, size_t n) {
        if (fd_ < 0) return whole_.data() + i;
        if ((i < base_ || i + n > base_ + have_) && !Fill(i, n)) return nullptr;
        return window_.data() + (i - base_);
    }
    // Copies the n bytes from offset i (i + n <= size()) to `to`: from the
    // window when it holds them, else read from the file straight to `to`
    // (a page's rows are not copied through the window). False when the file
    // no longer holds them.
    bool CopyTo(void* to, size_t i, size_t n) {
        if (fd_ < 0 || (i >= base_ && i + n <= base_ + have_)) {
            std::memcpy(to, fd_ < 0 ? whole_.data() + i : window_.data() + (i - base_), n);
            return true;
        }
        if (ReadAt(fd_, to, n, i) == n) return true;
        shrunk_ = true;
        return false;
    }
    // A byte, or 0 when the file no longer holds it.
    char Byte(size_t i) {
        const char* p = At(i, 1);
        return p != nullptr ? *p : '\0';
    }
    bool Shrunk() const { return shrunk_; }

private:
    // The first window holds a header; later ones stream pixel rows.
    static constexpr size_t kFirstWindow = size_t{64} << 10;
    static constexpr size_t kWindow = size_t{4} << 20;
    bool Fill(size_t i, size_t n) {
        const size_t want = std::min(size_ - i, std::max(n, window_.empty() ? kFirstWindow : kWindow));
        window_.resize(want);
        base_ = i;
        have_ = ReadAt(fd_, window_.data(), want, i);
        if (have_ >= n) return true;
        shrunk_ = true;
        return false;
    }

    std::string_view whole_;
    int fd_ = -1;
    size_t size_ = 0;
    std::vector<char> window_;
    size_t base_ = 0;
    size_t have_ = 0;
    bool shrunk_ = false;
};

// An image's size: both sides from 1 to 2^32 - 1 and at most kMaxImagePixels
// pixels, without an overflow on the way.
bool SizeSupported(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= UINT32_MAX && height <= UINT32_MAX &&
           width <= kMaxImagePixels / height;
}

class PnmReader {
public:
    // Images larger than `crop` keep its width and height only (the rest
    // cannot reach the page).
    PnmReader(Source& source, bool rgb, ImageCrop crop, bool rowsInFile = false)
        : s_(source), rgb_(rgb), crop_(crop), rowsInFile_(rowsInFile) {}

    bool AtEnd() {
        SkipSpace();
        return pos_ >= s_.size();
    }

    bool Read(PageImage& image, std::string& error) {
        const size_t start = pos_;
        if (pos_ + 2 > s_.size() || s_.Byte(pos_) != 'P' || s_.Byte(pos_ + 1) < '1' || s_.Byte(pos_ + 1) > '6') {
            error = "not a PBM, PGM, PPM or PNG image at byte " + std::to_string(start);
            return false;
        }
        const int kind = s_.Byte(pos_ + 1) - '0';
        pos_ += 2;
        uint64_t width = 0;
        uint64_t height = 0;
        uint64_t maxval = 1;
        if (!HeaderNumber(width) || !HeaderNumber(height) || ((kind % 3) != 1 && !HeaderNumber(maxval))) {
            error = "bad image header at byte " + std::to_string(start);
            return false;
        }
        if (!SizeSupported(width, height)) {
            error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
                    " not supported (at most " + std::to_string(kMaxImagePixels) + " pixels)";
            return false;
        }
        if (maxval == 0 || maxval > 65535) {
            error = "bad maximum value " + std::to_string(maxval) + " at byte " + std::to_string(start);
            return false;
        }
        // One whitespace character ends the header of a raw image.
        if (kind >= 4) {
            if (pos_ >= s_.size() || !IsSpace(s_.Byte(pos_))) {
                error = "bad image header at byte " + std::to_string(start);
                return false;
            }
            ++pos_;
        }
        fileWidth_ = static_cast<uint32_t>(width);
        fileHeight_ = static_cast<uint32_t>(height);
        const uint32_t mv = static_cast<uint32_t>(maxval);
        if (rowsInFile_ && rgb_ && kind == 6 && mv == 255) return RowsInFile(image, start, error);
        image = PageImage(std::min(fileWidth_, crop_.width), std::min(fileHeight_, crop_.height), rgb_);
        const bool ok = kind == 4 && !rgb_ ? RawBits(image) : ReadPixels(image, kind, mv);
        if (!ok) error = "image data cut short or malformed (image at byte " + std::to_string(start) + ")";
        return ok;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    void SkipSpace() {
        while (pos_ < s_.size()) {
            if (IsSpace(s_.Byte(pos_))) {
                ++pos_;
            } else if (s_.Byte(pos_) == '#') {
                while (pos_ < s_.size() && s_.Byte(pos_) != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    bool HeaderNumber(uint64_t& value) {
        SkipSpace();
        if (pos_ >= s_.size() || s_.Byte(pos_) < '0' || s_.Byte(pos_) > '9') return false;
        value = 0;
        while (pos_ < s_.size() && s_.Byte(pos_) >= '0' && s_.Byte(pos_) <= '9') {
            value = value * 10 + static_cast<uint64_t>(s_.Byte(pos_++) - '0');
            if (value > (uint64_t{1} << 32)) return false;
        }
        return true;
    }

    // Raw rows of `fileStride` bytes into rows of the image's stride (the
    // first bytes of each, the rows the image holds); the rest is passed over.
    bool CopyRows(PageImage& image, size_t fileStride) {
        const size_t stride = image.Stride();
        const size_t bytes = fileStride * fileHeight_;
        if (s_.size() - pos_ < bytes) return false;
        // Rows as wide in the file as in the image: all of them in one go.
        if (stride == fileStride) {
            if (!s_.CopyTo(image.bits.data(), pos_, stride * image.height)) return false;
            pos_ += bytes;
            return true;
        }
        for (uint32_t y = 0; y < image.height; ++y) {
            const char* row = s_.At(pos_ + y * fileStride, stride);
            if (row == nullptr) return false;
            std::memcpy(image.bits.data() + y * stride, row, stride);
        }
        pos_ += bytes;
        return true;
    }

    // A raw PBM (P4) on a 1-bit image: its rows as they are.
    bool RawBits(PageImage& image) {
        const size_t stride = image.Stride();
        if (!CopyRows(image, (size_t{fileWidth_} + 7) / 8)) return false;
        // Padding bits of each row are not pixels.
        if (const uint32_t rest = image.width % 8) {
            const uint8_t mask = static_cast<uint8_t>(0xFF00 >> rest);
            for (uint32_t y = 0; y < image.height; ++y) image.bits[y * stride + stride - 1] &= mask;
        }
        return true;
    }

    // A plain sample (P1: a single digit, P2/P3: a decimal number).
    bool PlainSample(int kind, uint32_t maxval, uint32_t& v) {
        SkipSpace();
        if (pos_ >= s_.size()) return false;
        if (kind == 1) {
            if (s_.Byte(pos_) != '0' && s_.Byte(pos_) != '1') return false;
            v = static_cast<uint32_t>(s_.Byte(pos_++) - '0');
            return true;
        }
        uint64_t n = 0;
        if (!HeaderNumber(n) || n > maxval) return false;
        v = static_cast<uint32_t>(n);
        return true;
    }

    bool RawSample(uint32_t maxval, uint32_t& v) {
        const size_t n = maxval > 255 ? 2 : 1;
        if (s_.size() - pos_ < n) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(s_.At(pos_, n));
        if (p == nullptr) return false;
        v = n == 2 ? (uint32_t{p[0]} << 8 | p[1]) : p[0];
        pos_ += n;
        return v <= maxval;
    }

    // A raw PBM sample: one bit of the row's bytes.
    bool RawBit(uint32_t x, uint32_t width, uint32_t& v) {
        const size_t stride = (static_cast<size_t>(width) + 7) / 8;
        if (s_.size() - pos_ < stride) return false;
        v = (static_cast<unsigned char>(s_.Byte(pos_ + x / 8)) >> (7 - x % 8)) & 1;
        if (x + 1 == width) pos_ += stride;
        return true;
    }

    // A raw PPM of 8-bit samples on a colour image: its rows as they are.
    bool RawRgbRows(PageImage& image) { return CopyRows(image, size_t{fileWidth_} * 3); }

    // The same image with its rows left where they are in the file.
    bool RowsInFile(PageImage& image, size_t start, std::string& error) {
        image = PageImage();
        image.width = std::min(fileWidth_, crop_.width);
        image.height = std::min(fileHeight_, crop_.height);
        image.color = true;
        image.inFile = true;
        image.rowsAt = pos_;
        image.fileStride = size_t{fileWidth_} * 3;
        const size_t bytes = image.fileStride * fileHeight_;
        if (s_.size() - pos_ < bytes) {
            error = "image data cut short or malformed (image at byte " + std::to_string(start) + ")";
            return false;
        }
        pos_ += bytes;
        return true;
    }

    bool ReadPixels(PageImage& image, int kind, uint32_t maxval) {
        if (kind == 6 && maxval == 255 && image.color) return RawRgbRows(image);
        const bool plain = kind <= 3;
        const int channels = (kind % 3) == 0 ? 3 : 1;
        for (uint32_t y = 0; y < fileHeight_; ++y) {
            for (uint32_t x = 0; x < fileWidth_; ++x) {
                uint32_t c[3] = {0, 0, 0};
                for (int i = 0; i < channels; ++i) {
                    const bool got = kind == 4 ? RawBit(x, fileWidth_, c[i])
                                     : plain   ? PlainSample(kind, maxval, c[i])
                                               : RawSample(maxval, c[i]);
                    if (!got) return false;
                }
                if (x >= image.width || y >= image.height) continue;
                if (image.color) {
                    // Bitmaps: 1 is black; other samples scale to 8 bits.
                    if (kind == 1 || kind == 4) {
                        c[0] = c[0] == 1 ? 0 : 255;
                    } else {
                        for (int i = 0; i < channels; ++i) c[i] = (c[i] * 255 + maxval / 2) / maxval;
                    }
                    if (channels == 1) c[1] = c[2] = c[0];
                    image.SetRgb(x, y, c[0] | c[1] << 8 | c[2] << 16);
                    continue;
                }
                const bool black = kind == 1 ? c[0] == 1 : channels == 1 ? DarkGrey(c[0], maxval)
                                                                          : DarkRgb(c[0], c[1], c[2], maxval);
                if (black) image.SetBlack(x, y);
            }
        }
        return true;
    }

    Source& s_;
    bool rgb_;
    ImageCrop crop_;
    bool rowsInFile_;
    uint32_t fileWidth_ = 0;  // the image as the file holds it
    uint32_t fileHeight_ = 0;
    size_t pos_ = 0;
};

// What the PNG decoder's callbacks share: the bytes and the first error.
struct PngRead {
    Source* source = nullptr;
    size_t pos = 0;
    char message[200] = {};
};

void PngFail(png_structp png, png_const_charp message) {
    auto* read = static_cast<PngRead*>(Lib().png_get_error_ptr(png));
    std::snprintf(read->message, sizeof read->message, "%s", message);
    Lib().png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

void PngBytes(png_structp png, png_bytep out, size_t n) {
    auto* read = static_cast<PngRead*>(Lib().png_get_io_ptr(png));
    const char* p = read->source->size() - read->pos >= n ? read->source->At(read->pos, n) : nullptr;
    if (p == nullptr) Lib().png_error(png, "the file ends early");
    std::memcpy(out, p, n);
    read->pos += n;
}

// A PNG decoded row by row: only the rows and columns inside `crop` are
// kept, so the memory is the kept image and one row of the file.
bool ParsePng(Source& source, PageImage& out, std::string& error, bool rgb, ImageCrop crop) {
    if (Png() == nullptr) {
        error = "cannot read PNG images: libpng cannot be loaded";
        return false;
    }
    PngRead read;
    read.source = &source;
    png_structp png = Lib().png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, PngFail, PngWarn);
    png_infop info = png == nullptr ? nullptr : Lib().png_create_info_struct(png);
    if (info == nullptr) {
        Lib().png_destroy_read_struct(&png, nullptr, nullptr);
        error = "bad PNG: out of memory";
        return false;
    }
    // Everything the decoder's jump may pass over is made before it.
    std::vector<uint8_t> rows;  // RGBA: one row, or every kept row of an interlaced image
    uint32_t width = 0;
    uint32_t height = 0;
    if (setjmp(TZ_PNG_JMPBUF(&Lib(), png))) {
        Lib().png_destroy_read_struct(&png, &info, nullptr);
        error = std::string("bad PNG: ") + read.message;
        return false;
    }
    // The size limit is ours (below), not the decoder's default.
    Lib().png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    Lib().png_set_read_fn(png, &read, PngBytes);
    Lib().png_read_info(png, info);
    width = Lib().png_get_image_width(png, info);
    height = Lib().png_get_image_height(png, info);
    if (!SizeSupported(width, height)) {
        Lib().png_destroy_read_struct(&png, &info, nullptr);
        error = "image size " + std::to_string(width) + " x " + std::to_string(height) + " not supported (at most " +
                std::to_string(kMaxImagePixels) + " pixels)";
        return false;
    }
    // Every form as 8-bit red, green, blue and alpha.
    Lib().png_set_expand(png);
    Lib().png_set_strip_16(png);
    Lib().png_set_gray_to_rgb(png);
    Lib().png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = Lib().png_set_interlace_handling(png);
    Lib().png_read_update_info(png, info);
    out = PageImage(std::min(width, crop.width), std::min(height, crop.height), rgb);
    const size_t rowBytes = size_t{width} * 4;
    // An interlaced image builds each row over its passes: the kept rows
    // stay, the others share one scratch row.
    const size_t kept = passes > 1 ? out.height : 0;
    rows.assign((kept + 1) * rowBytes, 0);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = rows.data() + (y < kept ? y : kept) * rowBytes;
            Lib().png_read_row(png, row, nullptr);
            if (pass + 1 < passes || y >= out.height) continue;
            const uint8_t* p = row;
            for (uint32_t x = 0; x < out.width; ++x, p += 4) {
                // Laid over white: each channel c becomes (c a + 255 (255 - a)) / 255.
                const uint32_t a = p[3];
                uint32_t c[3];
                for (int i = 0; i < 3; ++i) c[i] = (p[i] * a + 255 * (255 - a)) / 255;
                if (rgb)
                    out.SetRgb(x, y, c[0] | c[1] << 8 | c[2] << 16);
                else if (DarkRgb(c[0], c[1], c[2], 255))
                    out.SetBlack(x, y);
            }
        }
    }
    Lib().png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

namespace {

bool ParsePnmWith(PnmReader& reader, std::vector<PageImage>& out, std::string& error) {
    if (reader.AtEnd()) {
        error = "empty file";
        return false;
    }
    do {
        PageImage image;
        if (!reader.Read(image, error)) return false;
        out.push_back(std::move(image));
    } while (!reader.AtEnd());
    return true;
}

}  // namespace

bool ParsePnm(std::string_view bytes, std::vector<PageImage>& out, std::string& error, bool rgb) {
    Source source(bytes);
    PnmReader reader(source, rgb, ImageCrop{});
    return ParsePnmWith(reader, out, error);
}

bool LoadPageImages(const std::string& path, std::vector<PageImage>& out, std::string& error, bool rgb,
                    ImageCrop crop, bool rowsInFile) {
    // Regular files only: a device or FIFO has no end to read to. Opened
    // without blocking, so that a FIFO without a writer is refused at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int saved = fd < 0 ? errno : 0;
        if (fd >= 0) ::close(fd);
        error = "cannot read " + path + ": " + (saved != 0 ? std::strerror(saved) : "not a regular file");
        return false;
    }
    Source source(fd, static_cast<size_t>(st.st_size));
    std::string why;
    bool ok = false;
    const char* signature = source.size() >= 8 ? source.At(0, 8) : nullptr;
    if (signature != nullptr && std::memcmp(signature, kPngSignature, sizeof kPngSignature) == 0) {
        PageImage image;
        ok = ParsePng(source, image, why, rgb, crop);
        if (ok) out.push_back(std::move(image));
    } else {
        PnmReader reader(source, rgb, crop, rowsInFile);
        ok = ParsePnmWith(reader, out, why);
    }
    ::close(fd);
    if (source.Shrunk()) {
        error = path + ": the file shrank while it was read";
        return false;
    }
    if (!ok) error = path + ": " + why;
    return ok;
}

void PlaceOnSurface(const PageImage& image, tz::unidrv::PageSurface& surface) {
    const uint32_t w = std::min<uint32_t>(image.width, static_cast<uint32_t>(surface.Width()));
    const uint32_t h = std::min<uint32_t>(image.height, static_cast<uint32_t>(surface.Height()));
    const size_t full = w / 8;
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (w % 8));
    auto& bits = surface.Bits();
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = image.bits.data() + y * image.Stride();
        BYTE* dst = bits.data() + y * surface.Stride();
        // Image bit 1 is black, surface bit 0 is black.
        tz::bits::CopyComplement(dst, src, full);
        if (lastMask != 0) dst[full] = static_cast<BYTE>(dst[full] & ~(src[full] & lastMask));
    }
}

PageImage SamplePage(uint32_t width, uint32_t height, uint32_t dpi) {
    PageImage page(width, height);
    const uint32_t margin = std::min(width, height) / 12;
    // Text of about 12 points: letters 1/20 inch wide with a gap of a
    // quarter of that, x-height 1/12 inch, ascenders half as high again,
    // lines 1/6 inch apart, a blank line every eighth line.
    const uint32_t letter = std::max<uint32_t>(2, dpi / 20);
    const uint32_t gap = std::max<uint32_t>(1, letter / 4);
    const uint32_t xHeight = std::max<uint32_t>(2, dpi / 12);
    const uint32_t ascender = xHeight / 2;
    const uint32_t pitch = std::max<uint32_t>(xHeight + ascender + 1, dpi / 6);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const uint32_t right = width > 2 * margin ? width - margin : width;
    uint32_t line = 0;
    for (uint32_t top = margin; top + pitch + margin <= height; top += pitch, ++line) {
        if (line % 8 == 7) continue;
        const uint32_t base = top + ascender + xHeight;  // one past the last row of the letters
        const uint32_t end = line % 8 == 6 ? margin + (right - margin) / 2 : right;
        uint32_t x = margin + (line % 8 == 0 ? 4 * letter : 0);
        while (x + letter <= end) {
            const uint32_t letters = 1 + next() % 9;
            for (uint32_t l = 0; l < letters && x + letter <= end; ++l, x += letter + gap) {
                const uint32_t first = next() % 4 == 0 ? top : top + ascender;
                for (uint32_t y = first; y < base; ++y)
                    for (uint32_t i = x; i < x + letter; ++i) page.SetBlack(i, y);
            }
            x += 2 * letter;  // space between words
        }
    }
    return page;
}

std::string PbmBytes(const PageImage& image) {
    std::string out = std::string(image.color ? "P6\n" : "P4\n") + std::to_string(image.width) + " " +
                      std::to_string(image.height) + (image.color ? "\n255\n" : "\n");
    out.append(reinterpret_cast<const char*>(image.bits.data()), image.bits.size());
    return out;
}

namespace {

void PngAppend(png_structp png, png_bytep data, size_t n) {
    static_cast<std::string*>(Lib().png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

void PngFlush(png_structp) {}

void PngWriteFail(png_structp png, png_const_charp) { Lib().png_longjmp(png, 1); }

}  // namespace

std::string PngFileBytes(const PageImage& image) {
    std::string out;
    if (Png() == nullptr) return out;
    png_structp png = Lib().png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteFail, PngWarn);
    png_infop info = png == nullptr ? nullptr : Lib().png_create_info_struct(png);
    if (info == nullptr) {
        Lib().png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // A 1-bit grey PNG has 0 for black, a PBM 1: each row is inverted.
    std::vector<uint8_t> row(image.Stride());
    if (setjmp(TZ_PNG_JMPBUF(&Lib(), png))) {
        Lib().png_destroy_write_struct(&png, &info);
        return {};
    }
    Lib().png_set_write_fn(png, &out, PngAppend, PngFlush);
    Lib().png_set_IHDR(png, info, image.width, image.height, image.color ? 8 : 1,
                 image.color ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    Lib().png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* bits = image.bits.data() + static_cast<size_t>(y) * image.Stride();
        for (size_t i = 0; i < row.size(); ++i) row[i] = image.color ? bits[i] : static_cast<uint8_t>(~bits[i]);
        Lib().png_write_row(png, row.data());
    }
    Lib().png_write_end(png, info);
    Lib().png_destroy_write_struct(&png, &info);
    return out;
}

void PlaceOnBand(const PageImage& image, POINTL origin, tz::unidrv::BandSurface& band) {
    const int64_t x0 = std::max<int64_t>(origin.x, 0);
    const int64_t y0 = std::max<int64_t>(origin.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{origin.x} + band.Width(), image.width);
    const int64_t y1 = std::min<int64_t>(int64_t{origin.y} + band.Height(), image.height);
    auto& bits = band.Bits();
    for (int64_t y = y0; y < y1; ++y) {
        BYTE* row = bits.data() + static_cast<size_t>(y - origin.y) * band.Stride();
        if (band.Format() == BMF_24BPP && image.color && x0 < x1) {  // the same pixel layout
            std::memcpy(row + static_cast<size_t>(x0 - origin.x) * 3,
                        image.bits.data() + static_cast<size_t>(y) * image.Stride() + static_cast<size_t>(x0) * 3,
                        static_cast<size_t>(x1 - x0) * 3);
            continue;
        }
        for (int64_t x = x0; x < x1; ++x) {
            const auto bx = static_cast<size_t>(x - origin.x);
            const auto ix = static_cast<uint32_t>(x);
            const auto iy = static_cast<uint32_t>(y);
            const uint32_t rgb = image.color ? image.Rgb(ix, iy) : image.IsBlack(ix, iy) ? 0 : 0xFFFFFF;
            if (band.Format() == BMF_24BPP) {
                row[bx * 3] = static_cast<BYTE>(rgb);
                row[bx * 3 + 1] = static_cast<BYTE>(rgb >> 8);
                row[bx * 3 + 2] = static_cast<BYTE>(rgb >> 16);
            } else {
                const bool black = DarkRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16, 255);
                const BYTE bit = static_cast<BYTE>(0x80 >> (bx % 8));
                if (black)
                    row[bx / 8] &= static_cast<BYTE>(~bit);
                else
                    row[bx / 8] |= bit;
            }
        }
    }
}

bool PlaceFileRowsOnBand(const PageImage& image, int fd, POINTL origin, tz::unidrv::BandSurface& band) {
    const int64_t x0 = std::max<int64_t>(origin.x, 0);
    const int64_t y0 = std::max<int64_t>(origin.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{origin.x} + band.Width(), image.width);
    const int64_t y1 = std::min<int64_t>(int64_t{origin.y} + band.Height(), image.height);
    if (x0 >= x1) return true;
    const size_t n = static_cast<size_t>(x1 - x0) * 3;
    // Rows that lie in the file as in the band, whole, are read in one go.
    const bool inOneRead = n == band.Stride() && n == image.fileStride;
    for (int64_t y = y0; y < y1; y = inOneRead ? y1 : y + 1) {
        BYTE* to = band.Bits().data() + static_cast<size_t>(y - origin.y) * band.Stride() +
                   static_cast<size_t>(x0 - origin.x) * 3;
        const uint64_t from = image.rowsAt + static_cast<uint64_t>(y) * image.fileStride + static_cast<uint64_t>(x0) * 3;
        const size_t bytes = inOneRead ? n * static_cast<size_t>(y1 - y0) : n;
        if (ReadAt(fd, to, bytes, from) != bytes) return false;
    }
    return true;
}

void ImageDocument::DrawPage(size_t page, tz::unidrv::PageSurface& surface) { PlaceOnSurface(images_[page], surface); }

void ImageDocument::DrawBand(size_t page, POINTL origin, tz::unidrv::BandSurface& band) {
    PlaceOnBand(images_[page], origin, band);
}

PageImage ColorSamplePage(uint32_t width, uint32_t height, uint32_t dpi) {
    const PageImage text = SamplePage(width, height, dpi);
    PageImage page(width, height, true);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (text.IsBlack(x, y)) page.SetRgb(x, y, 0);
    auto box = [&](uint32_t left, uint32_t top, uint32_t w, uint32_t h, uint32_t rgb, bool keepBlack) {
        for (uint32_t y = top; y < std::min(top + h, height); ++y)
            for (uint32_t x = left; x < std::min(left + w, width); ++x)
                if (!keepBlack || page.Rgb(x, y) != 0) page.SetRgb(x, y, rgb);
    };
    const uint32_t margin = std::min(width, height) / 12;
    const uint32_t inch = std::max<uint32_t>(dpi, 8);
    // A red headline bar across the top margin, red and green boxes on the
    // right, black text left over a light red field, a grey ramp at the foot.
    box(margin, margin / 3, width > 2 * margin ? width - 2 * margin : width, margin / 3, 0x0000FF, false);
    box(width > margin + inch ? width - margin - inch : 0, margin + inch, inch, inch, 0x0000FF, false);
    box(width > margin + inch ? width - margin - inch : 0, margin + 5 * inch / 2, inch, inch, 0x00FF00, false);
    box(margin, margin + 4 * inch, width / 2, inch, 0x8080FF, true);
    const uint32_t ramp = height > margin ? height - margin / 2 - inch / 4 : 0;
    for (uint32_t step = 0; step < 8; ++step) {
        const uint32_t v = step * 255 / 7;
        box(margin + step * inch / 2, ramp, inch / 2, inch / 4, v | v << 8 | v << 16, false);
    }
    return page;
}

}  // namespace tz::cli
