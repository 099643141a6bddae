#include "tools/jobstream/page_preview.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/jobstream/png_library.h"

namespace tz::jobstream {
namespace {

// Palette indices of the preview, two bits a pixel.
enum PreviewIndex : uint8_t { kPaper = 0, kBlack = 1, kSpot = 2 };

// Row `y` of the preview as 2-bit palette indices, four pixels a byte from
// the most significant bits. Both planes start at the same plane corner;
// colour pixels outside the colour plane are paper. Mirrored, a plane row
// runs from the sheet's right edge to its left: sheet pixel x is plane pixel
// width - 1 - x of the black plane, in both planes. Black toner over colour
// looks black, so black wins.
void PreviewRow(const Bitmap& black, const Bitmap& color, uint32_t y, bool mirrored, std::vector<uint8_t>& row) {
    std::fill(row.begin(), row.end(), uint8_t{0});
    const bool colorRow = y < color.height;
    for (uint32_t x = 0; x < black.width; ++x) {
        uint8_t index = kPaper;
        const uint32_t bx = mirrored ? black.width - 1 - x : x;
        if (black.Pixel(bx, y))
            index = kBlack;
        else if (colorRow && bx < color.width && color.Pixel(bx, y))
            index = kSpot;
        row[x / 4] |= static_cast<uint8_t>(index << (6 - 2 * (x % 4)));
    }
}

// libpng's calls, once Png() answered (every structure of it implies that).
const PngCalls& Lib() { return *Png(); }

struct PngErrors {
    char message[200] = "";
};

void PngError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(Lib().png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    Lib().png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Writes the rows with libpng. Everything with a destructor is made before
// setjmp, so that libpng's longjmp on an error skips none; after it only
// libpng calls and the row counter change.
bool WritePreviewPng(FILE* file, const Bitmap& black, const Bitmap& color, Rgb spot, bool mirrored,
                     std::vector<uint8_t>& row, PngErrors& errors) {
    if (Png() == nullptr) {
        std::snprintf(errors.message, sizeof errors.message, "libpng cannot be loaded");
        return false;
    }
    png_structp png = Lib().png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, PngError, PngWarning);
    if (png == nullptr) {
        std::snprintf(errors.message, sizeof errors.message, "out of memory");
        return false;
    }
    png_infop info = Lib().png_create_info_struct(png);
    if (info == nullptr) {
        Lib().png_destroy_write_struct(&png, nullptr);
        std::snprintf(errors.message, sizeof errors.message, "out of memory");
        return false;
    }
    if (setjmp(TZ_PNG_JMPBUF(&Lib(), png))) {
        Lib().png_destroy_write_struct(&png, &info);
        return false;
    }
    Lib().png_init_io(png, file);
    Lib().png_set_IHDR(png, info, black.width, black.height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[3] = {{255, 255, 255}, {0, 0, 0}, {spot.r, spot.g, spot.b}};
    Lib().png_set_PLTE(png, info, palette, 3);
    Lib().png_write_info(png, info);
    for (uint32_t y = 0; y < black.height; ++y) {
        PreviewRow(black, color, y, mirrored, row);
        Lib().png_write_row(png, row.data());
    }
    Lib().png_write_end(png, info);
    Lib().png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePagePreview(const std::string& path, const Bitmap& black, const Bitmap& color, Rgb spot, bool mirrored,
                      std::string& error) {
    // Written beside the file and renamed over it: a failed write leaves no
    // cut file.
    const std::string temp = TempPathFor(path);
    FILE* file = std::fopen(temp.c_str(), "wbx");
    if (file == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> row((static_cast<size_t>(black.width) + 3) / 4);
    PngErrors errors;
    errno = 0;
    const bool written = WritePreviewPng(file, black, color, spot, mirrored, row, errors);
    const int saved = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) {
        // libpng's message names no reason for a failed write; the system's does.
        ::unlink(temp.c_str());
        error = "cannot write " + path + ": " + (saved != 0 ? std::strerror(saved) : errors.message);
        return false;
    }
    return ReplaceWithTemp(temp, path, closed, error);
}

}  // namespace tz::jobstream
