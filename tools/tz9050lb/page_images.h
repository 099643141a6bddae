// Page images for tz9050lb print: PNG and PBM/PGM/PPM files read into 1-bit
// images, placed on UNIDRV's page surface, and the text-like sample page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unidrv/host.h"

namespace tz::cli {

// A page image: 1-bit (rows of Stride() bytes, pixel x of a row in bit
// (7 - x % 8) of byte x / 8, 1 black, bits past the width 0) or colour (rows
// of 3 x width bytes, red, green, blue). Its bits come from GlobalAlloc, as
// they are page-sized. A colour image whose rows stay in its file (see
// LoadPageImages) has no bits: its rows of fileStride bytes start at byte
// rowsAt of the file.
struct PageImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool color = false;
    std::vector<uint8_t, tz::GlobalAllocator<uint8_t>> bits;
    bool inFile = false;
    uint64_t rowsAt = 0;
    size_t fileStride = 0;

    PageImage() = default;
    PageImage(uint32_t w, uint32_t h, bool rgb = false);  // all white
    size_t Stride() const { return color ? static_cast<size_t>(width) * 3 : (static_cast<size_t>(width) + 7) / 8; }
    bool IsBlack(uint32_t x, uint32_t y) const {
        return (bits[static_cast<size_t>(y) * Stride() + x / 8] >> (7 - x % 8)) & 1;
    }
    void SetBlack(uint32_t x, uint32_t y) {
        bits[static_cast<size_t>(y) * Stride() + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    // Colour images: the pixel as 0x00BBGGRR.
    uint32_t Rgb(uint32_t x, uint32_t y) const {
        const uint8_t* p = bits.data() + static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) * 3;
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    }
    void SetRgb(uint32_t x, uint32_t y, uint32_t rgb) {
        uint8_t* p = bits.data() + static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) * 3;
        p[0] = static_cast<uint8_t>(rgb);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb >> 16);
    }
};

// Largest image accepted, in pixels (a 1200-dpi page of the largest paper
// is about 3.2e8 pixels).
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 30;

// The part of an image that is kept: the rows and columns that can reach the
// page (an image is placed at the page's top-left corner).
struct ImageCrop {
    uint32_t width = UINT32_MAX;
    uint32_t height = UINT32_MAX;
};

// Reads every image of a regular file: a PNG (one image) or a PBM, PGM or PPM file
// in plain or raw form (P1 to P6), which may hold several images one after
// another. 1-bit images: grey and colour pixels are black when their
// luminance is below half of the full scale. Colour images (`rgb`): every
// pixel as its 8-bit red, green and blue. Transparent PNG pixels are laid
// over white. Each image is kept cut to `crop`; a file's image may not be
// larger than kMaxImagePixels. Appends the images to `out`; false with a
// message on any fault (a file that shrinks while it is read included).
// With `rowsInFile`, a colour image of raw 8-bit PPM rows is checked to be
// whole but its rows are left in the file (PlaceFileRowsOnBand reads them).
bool LoadPageImages(const std::string& path, std::vector<PageImage>& out, std::string& error, bool rgb = false,
                    ImageCrop crop = {}, bool rowsInFile = false);

// Parses PNM bytes (one or more images); `error` names no file.
bool ParsePnm(std::string_view bytes, std::vector<PageImage>& out, std::string& error, bool rgb = false);

// Puts the image on the page surface at its top-left corner, pixel for
// pixel (no scaling); what lies beyond the surface is cut off.
void PlaceOnSurface(const PageImage& image, tz::unidrv::PageSurface& surface);

// Puts the part of the page image that falls into a band whose top-left
// corner lies at `origin` of the page into the band (24-bit or 1-bit).
void PlaceOnBand(const PageImage& image, POINTL origin, tz::unidrv::BandSurface& band);

// PlaceOnBand for an image whose rows stay in the file open as `fd`, on a
// 24-bit band: each row's part is read straight into the band. False when
// the file no longer holds the rows (the rows not read stay as they were).
bool PlaceFileRowsOnBand(const PageImage& image, int fd, POINTL origin, tz::unidrv::BandSurface& band);

// The application's document of page images, all of one page size and
// banding: each page is drawn from its image, on the device surface or band
// by band. The images stay the caller's: they are neither copied nor
// released, and must outlive the document.
class ImageDocument final : public tz::unidrv::Document {
public:
    ImageDocument(std::span<const PageImage> images, SIZEL size, tz::unidrv::PageBanding banding)
        : images_(images), size_(size), banding_(banding) {}
    size_t PageCount() const override { return images_.size(); }
    SIZEL PageSize(size_t) const override { return size_; }
    tz::unidrv::PageBanding Banding(size_t) const override { return banding_; }
    void DrawPage(size_t page, tz::unidrv::PageSurface& surface) override;
    void DrawBand(size_t page, POINTL origin, tz::unidrv::BandSurface& band) override;

private:
    std::span<const PageImage> images_;
    SIZEL size_;
    tz::unidrv::PageBanding banding_;
};

// A text-like sample page: words of black letter blocks (some with
// ascenders) in lines of about 12-point text with paragraph gaps, inside a
// margin of 1/12 of the smaller side. The same page for the same size.
PageImage SamplePage(uint32_t width, uint32_t height, uint32_t dpi);

// A colour sample page: the text-like page in black with a red headline
// bar, green and red boxes, a grey ramp and black text over a red field.
PageImage ColorSamplePage(uint32_t width, uint32_t height, uint32_t dpi);

// The image as a raw PBM (P4) file, or a raw PPM (P6) file for colour.
std::string PbmBytes(const PageImage& image);
// The image as a PNG file: 1-bit grey, or 8-bit RGB for colour; "" when
// it cannot be encoded.
std::string PngFileBytes(const PageImage& image);

}  // namespace tz::cli
