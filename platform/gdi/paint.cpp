// Fills, frames and block transfers.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/gdi/gdi_objects.h"

namespace tz::gdi {
namespace {

// Unlike FindDc, this gives a live handle of another kind and an unknown handle the same error.
Brush* FindBrush(HBRUSH h) {
    Object* o = Find(h);
    if (o == nullptr || o->kind != Kind::Brush) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<Brush*>(o);
}

// One axis of a stretch: destination pixel i of n takes source pixel
// floor((i + 1/2) * m / n) of m, counted from the far end when exactly one of
// the two extents is negative (a mirror).
struct Axis {
    // dStart and sStart are the low edges after a negative extent has been turned round; n and m
    // are the absolute lengths.
    LONG dStart, n, sStart, m;
    bool mirror;
    // For example, d = 10 and dLength = -4 give dStart 6 and n 4. With a positive source extent,
    // this pair is a mirror.
    Axis(LONG d, LONG dLength, LONG s, LONG sLength)
        : dStart(dLength < 0 ? d + dLength : d),
          n(std::abs(dLength)),
          sStart(sLength < 0 ? s + sLength : s),
          m(std::abs(sLength)),
          mirror((dLength < 0) != (sLength < 0)) {}
    LONG Source(LONG i) const {
        // Doubling keeps the half-pixel centre in integers, and 64-bit products keep i * 2 * m
        // from overflowing. For n = 4 and m = 2, i = 0..3 gives j = 0, 0, 1, 1; with a mirror, the
        // pixels read are 1, 1, 0, 0 from sStart.
        LONG j = static_cast<LONG>((static_cast<int64_t>(i) * 2 + 1) * m / (static_cast<int64_t>(n) * 2));
        return sStart + (mirror ? m - 1 - j : j);
    }
};

// Copies with the source read through `pixel(x, y)` (device coordinates of
// the source, y from the top), clipped to both.
template <typename Source>
void Stretch(const Bitmap& dst, LONG x, LONG y, LONG w, LONG h, LONG sx, LONG sy, LONG sw, LONG sh, LONG srcWidth,
             LONG srcHeight, Source pixel) {
    // A zero extent on either side draws nothing, which also keeps Source from dividing by zero.
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return;
    const Axis across(x, w, sx, sw), down(y, h, sy, sh);
    // Starting at -dStart skips destination rows above the surface, and stopping at dst.height
    // skips rows below it, so only visible rows are sampled.
    for (LONG i = std::max<LONG>(0, -down.dStart); i < down.n && down.dStart + i < dst.height; ++i) {
        const LONG syy = down.Source(i);
        // Source rows outside the source leave the destination pixel as it was.
        if (syy < 0 || syy >= srcHeight) continue;
        for (LONG k = std::max<LONG>(0, -across.dStart); k < across.n && across.dStart + k < dst.width; ++k) {
            const LONG sxx = across.Source(k);
            if (sxx < 0 || sxx >= srcWidth) continue;
            // Put writes three bytes, so the fourth byte of a 32-bit destination pixel keeps its
            // value. dst must be drawable.
            dst.Put(across.dStart + k, down.dStart + i, pixel(sxx, syy));
        }
    }
}

// Shared by BitBlt and StretchBlt; the caller holds Lock().
BOOL CopyBetween(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                 int hSrc, DWORD rop) {
    Dc* dst = FindDc(hdcDest);
    // The source is looked up only when the destination is valid, so the error set belongs to the
    // first bad handle.
    Dc* src = dst != nullptr ? FindDc(hdcSrc) : nullptr;
    if (src == nullptr) return FALSE;
    if (rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Bitmap* to = Surface(dst);
    Bitmap* from = Surface(src);
    // A copy to or from a context without pixels succeeds and does nothing.
    if (to == nullptr || from == nullptr) return TRUE;
    if (to == from) {
        // Overlapping copies read the source as it was.
        Bitmap copy;
        copy.width = from->width;
        copy.height = from->height;
        copy.bitsPerPixel = from->bitsPerPixel;
        copy.bottomUp = from->bottomUp;
        copy.stride = from->stride;
        // Takes a snapshot of the whole section, so pixels written early in an overlapping copy
        // are not read back as source later in the same copy.
        std::vector<BYTE> bytes(from->bits, from->bits + from->stride * static_cast<size_t>(from->height));
        copy.bits = bytes.data();
        Stretch(*to, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, from->width, from->height,
                [&](LONG px, LONG py) { return copy.Get(px, py); });
        // The snapshot's bits belong to the vector; clearing the pointer keeps ~Bitmap from
        // passing them to GlobalFree.
        copy.bits = nullptr;
        return TRUE;
    }
    Stretch(*to, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, from->width, from->height,
            [&](LONG px, LONG py) { return from->Get(px, py); });
    return TRUE;
}

}  // namespace
}  // namespace tz::gdi

using namespace tz::gdi;

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hDC);
    Brush* brush = dc != nullptr ? FindBrush(hbr) : nullptr;
    if (brush == nullptr || lprc == nullptr) return 0;
    Bitmap* surface = Surface(dc);
    // The rectangle is half-open, with right and bottom excluded. A hollow brush, or a context
    // with no surface, still returns 1.
    if (surface != nullptr && !brush->hollow)
        surface->Fill(lprc->left, lprc->top, lprc->right, lprc->bottom, brush->color);
    return 1;
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hDC);
    Brush* brush = dc != nullptr ? FindBrush(hbr) : nullptr;
    if (brush == nullptr || lprc == nullptr) return 0;
    Bitmap* surface = Surface(dc);
    const RECT& r = *lprc;
    // Empty or inverted rectangles draw nothing.
    if (surface == nullptr || brush->hollow || r.right <= r.left || r.bottom <= r.top) return 1;
    // Four one-pixel strips along the inside of the rectangle. For (0, 0, 4, 3) they are row 0,
    // row 2, column 0 and column 3.
    surface->Fill(r.left, r.top, r.right, r.top + 1, brush->color);
    surface->Fill(r.left, r.bottom - 1, r.right, r.bottom, brush->color);
    surface->Fill(r.left, r.top, r.left + 1, r.bottom, brush->color);
    surface->Fill(r.right - 1, r.top, r.right, r.bottom, brush->color);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    Bitmap* surface = Surface(dc);
    if (surface == nullptr) return TRUE;
    // Normalised, so reversed corners draw the same rectangle.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    // Brush and pen are never null here, because MakeDc sets them and SelectObject only swaps in
    // live objects.
    if (!dc->brush->hollow) surface->Fill(left, top, right, bottom, dc->brush->color);
    if (!dc->pen->hollow) {
        const LONG p = dc->pen->width;
        const COLORREF c = dc->pen->color;
        // Each edge band is p pixels wide, clamped into the rectangle. For left 0, right 10 and p
        // 3, the side bands cover columns 0-2 and 7-9; a pen wider than half the rectangle fills
        // all of it.
        surface->Fill(left, top, right, std::min(top + p, bottom), c);
        surface->Fill(left, std::max(bottom - p, top), right, bottom, c);
        surface->Fill(left, top, std::min(left + p, right), bottom, c);
        surface->Fill(std::max(right - p, left), top, right, bottom, c);
    }
    return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    std::lock_guard<std::mutex> hold(Lock());
    // Both sides use the same extent, so the copy is one to one.
    return CopyBetween(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
    std::lock_guard<std::mutex> hold(Lock());
    return CopyBetween(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return 0;
    if (lpBits == nullptr || lpbmi == nullptr || iUsage != DIB_RGB_COLORS || rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    const WORD bpp = h.biBitCount;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != BI_RGB ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LONG width = h.biWidth;
    const LONG height = std::abs(h.biHeight);
    const bool bottomUp = h.biHeight > 0;
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    // The palette holds biClrUsed entries capped at 2^bpp, with 0 meaning the full 2^bpp; for
    // example, 4 bits give 16 entries. Pictures at 24 and 32 bits use no palette.
    const DWORD colours = bpp <= 8 ? (h.biClrUsed != 0 ? std::min<DWORD>(h.biClrUsed, 1u << bpp) : 1u << bpp) : 0;
    // The colour table starts right after the header, biSize bytes from its start.
    const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(lpbmi) + h.biSize);
    const BYTE* bits = static_cast<const BYTE*>(lpBits);
    // Reads one source pixel by picture coordinates. Stretch asks only for coordinates inside
    // width and height.
    auto pixel = [&](LONG px, LONG py) -> COLORREF {
        // py counts from the top of the picture; rows are stored bottom-up
        // for a positive height.
        const BYTE* row = bits + stride * static_cast<size_t>(bottomUp ? height - 1 - py : py);
        if (bpp >= 24) {
            const BYTE* p = row + static_cast<size_t>(px) * (bpp / 8);
            return RGB(p[2], p[1], p[0]);
        }
        // Packed pixels fill each byte from its high bits. At 4 bits, px 3 is bit 12: byte 1,
        // shift 8 - 4 - 4 = 0, so the low nibble.
        const size_t bit = static_cast<size_t>(px) * bpp;
        const DWORD index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // An index past the colour table reads as black.
        if (index >= colours) return RGB(0, 0, 0);
        const RGBQUAD& q = palette[index];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    Bitmap* surface = Surface(dc);
    if (surface != nullptr) {
        // The source rectangle's y is counted from the bottom row of a
        // bottom-up bitmap.
        const LONG top = bottomUp ? height - ySrc - SrcHeight : ySrc;
        // For a bottom-up picture of height 100, ySrc 10 and SrcHeight 20 give top 70, so rows 70
        // to 89 from the top are read.
        Stretch(*surface, xDest, yDest, DestWidth, DestHeight, xSrc, top, SrcWidth, SrcHeight, width, height, pixel);
    }
    // The row count is returned even when the context has no surface and nothing is drawn.
    return SrcHeight < 0 ? -SrcHeight : SrcHeight;
}
