// The non-banded page path: turns the page surface that UNIDRV rendered into
// the JBIG image of each page (or poster tile) that the page writer sends.
//
// Inside the pipeline every raster is a working raster: 1 bit a pixel, 1
// white and 0 black, rows padded to 32 bits and stored bottom-up (memory row
// 0 is the bottom of the page), each row reversed end for end against the
// page surface.
#pragma once

#include <vector>

#include "common/oemdev.h"
#include "render/page_raster.h"

struct PageImage {
    SHORT width = 0;   // pixels of the sent image
    SHORT height = 0;  // lines
    std::vector<BYTE> jbig;  // empty: the image could not be encoded
    DWORD error = ERROR_SUCCESS;  // why it could not
};

// The bitmap records of the page surface, then of each encoded image.
struct PageHeaders {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    DWORD palette[2]{};
};

// Reads the page surface: fills the records, darkens the surface when
// OEMDEV Brightness asks for it and reverses every row end for end, in
// place. The surface's bits for a 1-bit bitmap surface, else null.
PVOID Save_Bitmap2(SURFOBJ* pso, PageHeaders& headers);

// The surface (as Save_Bitmap2 left it) in a page raster of the paper row's
// size: cropped or centred, a landscape job turned upright. Null bits when
// the raster cannot be had.
Raster LoadBitmapImage(SURFOBJ* pso, SHORT row, const PageHeaders& headers, const BYTE* bits);

// The size of the destination raster, the zoom paper row's page raster.
// Its length in bytes, 0 when the paper gives no raster.
size_t LoadImageDst(SURFOBJ* pso, SHORT zoomRow, RasterSize& dst);

// Zoom, toner saving, half turn and poster tiles, then SaveBitmap for each
// image: one image, or one a tile in tile order. Empty (with an error trace)
// when the page cannot be processed; nothing is then sent for it.
std::vector<PageImage> ImageProcessing(SURFOBJ* pso, SHORT row, SHORT zoomRow, PageHeaders& headers, PVOID bits,
                                       int tiles);

// Lays the watermark over the raster (w x h, stride inc), converts it to the
// encoder's form in place (1 black, top row first) and encodes it through a
// JBIG file in the Windows Temp folder named after the surface's bits.
PageImage SaveBitmap(SURFOBJ* pso, LONG w, LONG h, LONG inc, BYTE* raster, PageHeaders& headers);
