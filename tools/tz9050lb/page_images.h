// Page images for tz9050lb print: PNG and PBM/PGM/PPM files read into 1-bit
// images, placed on UNIDRV's page surface, and the text-like sample page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/unidrv/host.h"

namespace tz::cli {

// A 1-bit image: rows from the top, Stride() bytes each, pixel x of a row in
// bit (7 - x % 8) of byte x / 8, 1 black. Bits past the width are 0.
struct PageImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bits;

    PageImage() = default;
    PageImage(uint32_t w, uint32_t h);  // all white
    size_t Stride() const { return (static_cast<size_t>(width) + 7) / 8; }
    bool IsBlack(uint32_t x, uint32_t y) const {
        return (bits[static_cast<size_t>(y) * Stride() + x / 8] >> (7 - x % 8)) & 1;
    }
    void SetBlack(uint32_t x, uint32_t y) {
        bits[static_cast<size_t>(y) * Stride() + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
};

// Largest image accepted, in pixels (a 1200-dpi page of the largest paper
// is about 3.2e8 pixels).
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 30;

// Reads every image of a file: a PNG (one image) or a PBM, PGM or PPM file
// in plain or raw form (P1 to P6), which may hold several images one after
// another. Grey and colour pixels are black when their luminance is below
// half of the full scale (transparent PNG pixels are laid over white).
// Appends the images to `out`; false with a message on any fault.
bool LoadPageImages(const std::string& path, std::vector<PageImage>& out, std::string& error);

// Parses PNM bytes (one or more images); `error` names no file.
bool ParsePnm(const std::string& bytes, std::vector<PageImage>& out, std::string& error);

// Puts the image on the page surface at its top-left corner, pixel for
// pixel (no scaling); what lies beyond the surface is cut off.
void PlaceOnSurface(const PageImage& image, tz::unidrv::PageSurface& surface);

// A text-like sample page: words of black letter blocks (some with
// ascenders) in lines of about 12-point text with paragraph gaps, inside a
// margin of 1/12 of the smaller side. The same page for the same size.
PageImage SamplePage(uint32_t width, uint32_t height, uint32_t dpi);

// The image as a raw PBM (P4) file.
std::string PbmBytes(const PageImage& image);

}  // namespace tz::cli
