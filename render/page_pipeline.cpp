/*
 * Turns the 1-bit page surface into JBIG page images. Save_Bitmap2 runs first: it fills the shared
 * PageHeaders and darkens and mirrors the surface rows in place. LoadBitmapImage then reads the
 * width and height from those headers and copies the surface into a page raster for the paper row,
 * centring or cropping it and turning landscape upright. ImageProcessing zooms that raster onto
 * the zoom row's raster, applies toner saving, a half turn and poster tiling, and passes each
 * resulting image to SaveBitmap. SaveBitmap rewrites the same headers, overlays the watermark,
 * flips and inverts the raster, and encodes it through a temporary file.
 */
#include "render/page_pipeline.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/complement_bytes.h"
#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "render/jbig_file.h"
#include "render/oempdev.h"
#include "render/rotate_toner.h"
#include "render/watermark.h"
#include "render/zoom_poster.h"

namespace {

// Used as a palette entry. Save_Bitmap2 puts it at index 0, while SaveBitmap puts it at index 1.
constexpr DWORD kWhiteColour = 0x00FFFFFF;


// "<Windows>\Temp\<low 32 bits of the surface's bits>.jbg".
void PageJbigName(SURFOBJ* pso, char (&path)[260]) {
    // Zero-initialised, so the string stays terminated even if the directory call writes nothing.
    char windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    // Only the low 32 bits of the pointer are kept, and they are printed as a signed number, so
    // some names come out negative. A null surface gives 0.
    const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pso != nullptr ? pso->pvBits : nullptr));
    // snprintf truncates to the 260-byte buffer rather than overrunning it.
    std::snprintf(path, sizeof path, "%s\\Temp\\%d.jbg", windows, static_cast<int32_t>(low));
}

// Each byte of a row turned to its complement.
void InvertRow(BYTE* row, size_t length) { tz::bits::CopyComplement(row, row, length); }

// Two rows of the same length exchanged, each byte turned to its complement.
void SwapInvertedRows(BYTE* a, BYTE* b, size_t length) {
    // Works eight bytes at a time through 64-bit words, using memcpy so no alignment is needed,
    // then does the tail one byte at a time. For example, length 20 takes two word steps and four
    // byte steps.
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x = ~x;
        y = ~y;
        std::memcpy(a + i, &y, 8);
        std::memcpy(b + i, &x, 8);
    }
    for (; i < length; ++i) {
        // a's complement is saved before a is overwritten with b's.
        const BYTE t = static_cast<BYTE>(~a[i]);
        a[i] = static_cast<BYTE>(~b[i]);
        b[i] = t;
    }
}

// Logs the specific reason, then the common note that the page is dropped.
void LeftOut(const WCHAR* why) {
    VERBOSE(why);
    VERBOSE(ERRORTEXT("(ImageProcessing) the page is left out\r\n"));
}

}  // namespace

PVOID Save_Bitmap2(SURFOBJ* pso, PageHeaders& headers) {
    VERBOSE(DLLTEXT("(Save_Bitmap2) Enter \r\n"));
    // A null or non-bitmap surface returns null and leaves the headers untouched.
    if (pso == nullptr) return nullptr;
    if (pso->iType != STYPE_BITMAP) {
        VERBOSE(DLLTEXT("pso->iType != STYPE_BITMAP"));
        return nullptr;
    }
    const LONG cx = pso->sizlBitmap.cx;
    const LONG cy = pso->sizlBitmap.cy;
    // 0x4D42 is the standard BMP signature "BM", stored little-endian.
    headers.file.bfType = 0x4D42;
    headers.file.bfReserved1 = 0;
    headers.file.bfReserved2 = 0;
    headers.info.biSize = sizeof(BITMAPINFOHEADER);
    headers.info.biWidth = cx;
    headers.info.biHeight = cy;
    headers.info.biPlanes = 1;
    headers.info.biCompression = 0;
    headers.info.biXPelsPerMeter = 0;
    headers.info.biYPelsPerMeter = 0;
    if (pso->iBitmapFormat == BMF_24BPP) {
        // A 24-bit surface only gets its records filled: rows are padded to 4 bytes (cx 10 gives
        // 30 bytes, padded to 32), and the offset 54 covers the 14-byte and 40-byte headers with
        // no palette. The null return means no bits go down the page path.
        const DWORD stride = static_cast<DWORD>((cx * 3 + 3) / 4 * 4);
        headers.file.bfOffBits = 54;
        headers.info.biSizeImage = stride * static_cast<DWORD>(cy);
        headers.file.bfSize = headers.info.biSizeImage + 54;
        headers.info.biBitCount = 24;
        headers.info.biClrUsed = 0;
        headers.info.biClrImportant = 0;
        return nullptr;
    }
    if (pso->iBitmapFormat != BMF_1BPP) return nullptr;

    // For 1 bit, the offset 62 also covers the two 4-byte palette entries.
    const size_t stride = static_cast<size_t>(StrideOf(cx));
    headers.file.bfOffBits = 62;
    // Clamping cy at 0 stops a negative height from turning the product into a huge unsigned size.
    headers.info.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(std::max<LONG>(cy, 0)));
    headers.file.bfSize = headers.info.biSizeImage + 62;
    headers.info.biBitCount = 1;
    headers.info.biClrUsed = 2;
    headers.info.biClrImportant = 2;
    headers.palette[0] = kWhiteColour;
    headers.palette[1] = 0;
    // Checked before any byte is touched: all cy rows of the stride must fit inside cjBits.
    if (pso->pvBits == nullptr || cx <= 0 || cy <= 0 || stride * static_cast<size_t>(cy) > pso->cjBits) {
        VERBOSE(ERRORTEXT("(Save_Bitmap2) the surface's bits do not hold %d x %d pixels\r\n"), cx, cy);
        return nullptr;
    }

    const OEMDEV* dm = PrivateDevmode(DevObjOf(pso));
    // Brightness falls back to 0 without a private DEVMODE. If the darkener fails to get memory,
    // that is only logged, and every row still goes through Row.
    PageDarkener darkener(dm != nullptr ? dm->Brightness : 0, stride);
    if (!darkener.Ready()) VERBOSE(ERRORTEXT("(Save_Bitmap2) no memory for darkening\r\n"));
    // This is a one-row buffer for ReverseRowPixels. Failing here returns before any row has been
    // changed.
    Block scratch = AllocBytes(stride, 0);
    if (!scratch) {
        VERBOSE(ERRORTEXT("(Save_Bitmap2) no memory for the row reversal\r\n"));
        return nullptr;
    }
    auto* bits = static_cast<BYTE*>(pso->pvBits);
    // Each row is darkened, then mirrored, in place, so the returned pointer is the surface's own,
    // now altered, bits.
    for (LONG y = 0; y < cy; ++y) {
        BYTE* row = bits + static_cast<size_t>(y) * stride;
        darkener.Row(row);
        ReverseRowPixels(row, cx, scratch.get());
    }
    VERBOSE(DLLTEXT("(Save_Bitmap2) Leave %d x %d, stride %d \r\n"), cx, cy, static_cast<LONG>(stride));
    return pso->pvBits;
}

Raster LoadBitmapImage(SURFOBJ* pso, SHORT row, const PageHeaders& headers, const BYTE* bits) {
    const LONG bmpW = headers.info.biWidth;
    const LONG bmpH = headers.info.biHeight;
    const LONG bmpInc = StrideOf(bmpW);
    const DEVMODEW* pdm = PublicDevmode(DevObjOf(pso));
    RasterSize one;
    // PageRasterSize fails on a null DEVMODE, so once it succeeds pdm can be dereferenced below.
    if (bits == nullptr || bmpW <= 0 || bmpH <= 0 || !PageRasterSize(pdm, row, one)) return {};
    VERBOSE(DLLTEXT("(LoadBitmapImage) bmp %d x %d, one %d x %d, inc %d\r\n"), bmpW, bmpH, one.width, one.height,
            one.stride);
    const bool landscape = pdm->dmOrientation == DMORIENT_LANDSCAPE;
    // A portrait surface that covers the whole raster overwrites every byte,
    // so only a smaller one needs the white fill.
    const bool covers = !landscape && bmpH >= one.height && bmpInc >= one.stride;
    // The 0xFF fill makes every uncovered byte white in the working raster.
    Raster hOne = covers ? AllocRasterUnfilled(one) : AllocRaster(one, 0xFF);
    if (!hOne) {
        VERBOSE(DLLTEXT("hOne is NULL\r\n"));
        return {};
    }
    Raster temp;
    // For landscape, the surface is first copied into a raster of the turned shape (width capped
    // at the page height, height at the page width), then turned 90 degrees into hOne.
    if (landscape) {
        RasterSize t;
        t.width = std::min(bmpW, one.height);
        t.height = std::min(bmpH, one.width);
        t.stride = StrideOf(t.width);
        t.length = static_cast<size_t>(t.stride) * static_cast<size_t>(t.height);
        temp = AllocRaster(t, 0xFF);
        if (!temp) {
            VERBOSE(DLLTEXT("hOne is NULL\r\n"));
            return {};
        }
    }
    Raster& target = landscape ? temp : hOne;
    const LONG tHgt = target.size.height;
    const LONG tInc = target.size.stride;

    // Each row copies the smaller of the two strides. When the source is wider, half the surplus
    // bytes are dropped from the row start so the copy is centred; for example, strides 1300 and
    // 1240 copy 1240 bytes and skip 30.
    const LONG copyBytes = bmpInc < tInc ? bmpInc : tInc;
    const LONG skipBytes = bmpInc < tInc ? 0 : (bmpInc - tInc) / 2;
    // Source row i lands at target row firstTarget minus i, which reverses the row order into the
    // bottom-up raster.
    LONG firstTarget = tHgt - 1;  // written from the last row backwards
    LONG skipRows = 0;
    LONG rows = tHgt;
    if (bmpH < tHgt) {
        // A shorter bitmap is centred. For example, tHgt 100 and bmpH 90 give firstTarget 94, so
        // rows 94 down to 5 are written and five white rows stay at each end.
        firstTarget -= (tHgt - bmpH + 1) / 2;
        rows = bmpH;
    } else {
        // A taller bitmap is cropped evenly. For example, bmpH 110 and tHgt 100 skip 5 source rows
        // and copy rows 5 to 104.
        skipRows = (bmpH - tHgt + 1) / 2;
    }
    for (LONG i = 0; i < rows; ++i) {
        const BYTE* src = bits + static_cast<size_t>(skipRows + i) * static_cast<size_t>(bmpInc) + skipBytes;
        std::memcpy(target.Row(firstTarget - i), src, static_cast<size_t>(copyBytes));
    }
    if (landscape)
        Rotate_090_do(temp.bits.get(), temp.size.width, temp.size.height, temp.size.stride, hOne.bits.get(),
                      one.width, one.height, one.stride, temp.size.stride, one.stride, 0);
    return hOne;
}

size_t LoadImageDst(SURFOBJ* pso, SHORT zoomRow, RasterSize& dst) {
    // Both a missing DEVMODE and an unusable paper row give 0, which the caller treats as failure.
    if (!PageRasterSize(PublicDevmode(DevObjOf(pso)), zoomRow, dst)) return 0;
    VERBOSE(DLLTEXT("(LoadImageDst) dw %d dh %d d_inc %d\r\n"), dst.width, dst.height, dst.stride);
    return dst.length;
}

std::vector<PageImage> ImageProcessing(SURFOBJ* pso, SHORT row, SHORT zoomRow, PageHeaders& headers, PVOID bits,
                                       int tiles) {
    VERBOSE(DLLTEXT("(ImageProcessing) Enter row %d zoom row %d tiles %d \r\n"), row, zoomRow, tiles);
    const OEMDEV* dm = PrivateDevmode(DevObjOf(pso));
    const DEVMODEW* pdm = PublicDevmode(DevObjOf(pso));
    if (bits == nullptr || dm == nullptr || pdm == nullptr) {
        LeftOut(DLLTEXT("(ImageProcessing) src is NULL\r\n"));
        return {};
    }
    Raster hOne = LoadBitmapImage(pso, row, headers, static_cast<const BYTE*>(bits));
    if (!hOne) {
        LeftOut(DLLTEXT("(ImageProcessing) src is NULL\r\n"));
        return {};
    }
    const LONG sw = hOne.size.width;
    const LONG sh = hOne.size.height;
    const LONG sInc = hOne.size.stride;

    RasterSize d;
    if (LoadImageDst(pso, zoomRow, d) == 0) {
        LeftOut(DLLTEXT("(ImageProcessing) dst is NULL\r\n"));
        return {};
    }
    // A full-size copy onto a raster of the same size is the raster itself.
    const bool sameSize = dm->ZoomOptions == 0 && d.width == hOne.size.width && d.height == hOne.size.height &&
                          d.stride == hOne.size.stride;
    // When sameSize holds, hOne is moved away. Neither zoom branch runs in that case, so the
    // emptied hOne is never read.
    Raster hDst = sameSize ? std::move(hOne) : AllocRaster(d, 0xFF);
    if (!hDst) {
        VERBOSE(DLLTEXT("(ImageProcessing) hDst is NULL\r\n"));
        LeftOut(DLLTEXT("(ImageProcessing) dst is NULL\r\n"));
        return {};
    }
    const LONG dw = d.width;
    const LONG dh = d.height;
    const LONG dInc = d.stride;

    int moveCenter = 0;
    if (dm->ZoomOptions != 0) {
        // This is the largest percentage at which the whole source fits both ways. For example, dw
        // 4800 over sw 4960 gives 96, dh 7000 over sh 7016 gives 99, and the fit is 96.
        const LONG fit = std::min(dw * 100 / sw, dh * 100 / sh);
        LONG zRatio = dm->ZoomRatio;
        // With ZoomTo 0, the ratio is capped at the fit and ZoomLocation decides centring.
        // Otherwise the requested ratio is used as is.
        if (dm->ZoomTo == 0) {
            zRatio = std::min<LONG>(zRatio, fit);
            moveCenter = dm->ZoomLocation != 0 ? 1 : 0;
        }
        // The clamp comes after the fit cap, so a fit below 50 still zooms at 50.
        zRatio = std::clamp<LONG>(zRatio, 50, 200);
        LONG zw = std::min(sw * zRatio / 100, dw);
        // The zoomed height is rounded up to a multiple of 8. For example, 7016 at 96 gives 6735,
        // which becomes 6736.
        LONG zh = (sh * zRatio / 100 + 7) / 8 * 8;
        LONG skip = 0;
        if (zh > dh) {
            // When the zoomed height overruns, the rows that would not fit are left out from the
            // start of memory. For example, sh 7000 at 200 skips 3500 rows, and zh becomes dh.
            skip = sh - sh * 100 / zRatio;
            zh = dh;
        }
        VERBOSE(DLLTEXT("(ImageProcessing) zRatio %d zw %d zh %d skip_hgt %d\r\n"), zRatio, zw, zh, skip);
        Zooming_Page(hOne.Row(skip), sw, sh - skip, sInc, hDst.bits.get(), zw, zh, dInc, dw, dh, dInc, zRatio, zRatio,
                     moveCenter, tiles);
    } else if (!sameSize) {
        Zooming_Page_100(hOne.bits.get(), sw, sh, sInc, hDst.bits.get(), dw, dh, dInc);
    }
    // The source is released before the half-turn and poster buffers are allocated.
    hOne = {};
    VERBOSE(DLLTEXT("(ImageProcessing) Free hOne \r\n"));

    if (dm->TonerSave != 0) TonerSaveMode(75, dw, dh, dInc, hDst.bits.get());

    Raster hTwo;
    BYTE* page = hDst.bits.get();
    if (dm->Rotate180 != 0) {
        // The half turn needs a separate raster. page then points at whichever raster holds the
        // current result.
        hTwo = AllocRaster(d, 0);
        if (!hTwo) {
            LeftOut(DLLTEXT("(ImageProcessing) hTwo is NULL\r\n"));
            return {};
        }
        Rotate_180_do(hDst.bits.get(), dw, dh, dInc, hTwo.bits.get(), dw, dh, dInc, dInc, dInc, 0);
        page = hTwo.bits.get();
    }

    std::vector<PageImage> images;
    // Any tile count other than 2 or 4 gives a single image.
    if (tiles != 2 && tiles != 4) {
        images.push_back(SaveBitmap(pso, dw, dh, dInc, page, headers));
    } else {
        // turnedInc is the stride of a row dh pixels wide, i.e. the page turned a quarter. work
        // must hold either that turned page or a full d.length tile, so it takes the larger size.
        const LONG turnedInc = StrideOf(dh);
        const size_t workLen = std::max(static_cast<size_t>(dw) * static_cast<size_t>(turnedInc), d.length);
        Block work = AllocBytes(workLen, 0);
        if (!work) {
            LeftOut(DLLTEXT("(ImageProcessing) no poster raster\r\n"));
            return {};
        }
        const SHORT orientation = pdm->dmOrientation;
        if (tiles == 2) {
            // For two tiles the page is turned into work, a quarter one way or the other depending
            // on orientation. Each tile is then cut from work back into page, which no longer
            // needs its own content.
            if (orientation == DMORIENT_LANDSCAPE)
                Rotate_090_do(page, dw, dh, dInc, work.get(), dh, dw, turnedInc, dInc, turnedInc, 0);
            else
                Rotate_270_do(page, dw, dh, dInc, work.get(), dh, dw, turnedInc, dInc, turnedInc, 0);
        }
        for (int tile = 1; tile <= tiles; ++tile) {
            // For four tiles the roles swap: page stays the unchanged source, and work receives
            // each tile.
            BYTE* receiver = tiles == 2 ? page : work.get();
            // The receiver is cleared to zero before each tile, because SaveBitmap has flipped and
            // inverted the previous tile in place.
            std::memset(receiver, 0, d.length);
            if (tiles == 2)
                PosterImage(orientation, dh, dw, turnedInc, work.get(), dw, dh, dInc, receiver, tile, moveCenter, tiles);
            else
                PosterImage(orientation, dw, dh, dInc, page, dw, dh, dInc, receiver, tile, moveCenter, tiles);
            images.push_back(SaveBitmap(pso, dw, dh, dInc, receiver, headers));
        }
    }
    if (hTwo) VERBOSE(DLLTEXT("(ImageProcessing) Free hTwo \r\n"));
    VERBOSE(DLLTEXT("(ImageProcessing) Free hDst \r\n"));
    // The logged width is the padded width, dInc times 8.
    VERBOSE(DLLTEXT("(ImageProcessing) Leave %d images of %d x %d \r\n"), static_cast<LONG>(images.size()), dInc * 8, dh);
    return images;
}

PageImage SaveBitmap(SURFOBJ* pso, LONG w, LONG h, LONG inc, BYTE* raster, PageHeaders& headers) {
    char path[260];
    PageJbigName(pso, path);
    VERBOSE_A(DLLTEXTA("(SaveBitmap)szSaveJbg = %s \r\n"), path);
    const size_t stride = static_cast<size_t>(inc);
    // The shared headers are rewritten for each image, so after a poster they hold the last tile's
    // values.
    headers.file.bfOffBits = 62;
    headers.file.bfSize = static_cast<DWORD>(stride * static_cast<size_t>(h) + 62);
    headers.info.biWidth = w;
    headers.info.biHeight = h;
    headers.info.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(h));
    headers.palette[0] = 0;
    headers.palette[1] = kWhiteColour;

    // The watermark goes onto the working raster before the conversion below.
    OverlayWatermark(pso, raster, w, h);
    // The encoder's form, in place: 1 black, the top row first.
    for (LONG top = 0, bottom = h - 1; top <= bottom; ++top, --bottom) {
        BYTE* a = raster + static_cast<size_t>(top) * stride;
        BYTE* b = raster + static_cast<size_t>(bottom) * stride;
        if (a == b) {
            InvertRow(a, stride);
            break;
        }
        SwapInvertedRows(a, b, stride);
    }
    PageImage image;
    // The stated width is the padded stride width, not w. For example, w 4961 with inc 624 states
    // 4992.
    image.width = static_cast<SHORT>(inc * 8);
    image.height = static_cast<SHORT>(h);
    const bool encoded = EncodeJbigFile(path, raster, &headers.file, &headers.info) != 0;
    // The error is read right after encoding, before ReadBackJbigFile can change it.
    const DWORD error = GetLastError();
    image.jbig = ReadBackJbigFile(path);
    // Reports ERROR_WRITE_FAULT when encoding succeeded but nothing was read back, or when it
    // failed without setting an error. Otherwise it reports the captured error.
    if (!encoded || image.jbig.empty()) image.error = encoded || error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error;
    VERBOSE(DLLTEXT("(SaveBitmap) Leave %d bytes \r\n"), static_cast<LONG>(image.jbig.size()));
    return image;
}
