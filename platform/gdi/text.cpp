// Text: TextOutW, the selected font's metrics and a string's extent.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/realized_font.h"

namespace tz::gdi {
namespace {

std::vector<char32_t> CodePoints(LPCWSTR s, int c) {
    std::vector<char32_t> out;
    for (int i = 0; i < c; ++i) {
        char32_t u = s[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < c && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(u);
    }
    return out;
}

RealizedFont* SelectedFont(HDC hdc, Dc*& dc) {
    dc = FindDc(hdc);
    if (dc == nullptr) return nullptr;
    RealizedFont* font = Realize(dc->font);
    if (font == nullptr) SetLastError(ERROR_NOT_SUPPORTED);
    return font;
}

// Text space: u along the baseline, v at right angles to it, downwards; the
// reference point at (0, 0). The turn maps it to device pixels (y down) in
// 26.6 fixed point: the reference point's whole pixels plus the turned
// offset, rounded on its own, so that text drawn at a point shifted by whole
// pixels lands on exactly the same pixels shifted.
struct Placement {
    LONG x, y;
    double cos, sin;
    FT_Pos X64(double u, double v) const { return FT_Pos{x} * 64 + std::lround((u * cos + v * sin) * 64.0); }
    FT_Pos Y64(double u, double v) const { return FT_Pos{y} * 64 + std::lround((-u * sin + v * cos) * 64.0); }
};

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The turned rectangle [u0, u1) x [v0, v1) of text space, filled: the pixels
// whose centres lie inside it, row by row.
void FillBox(const Bitmap& surface, const Placement& at, double u0, double v0, double u1, double v1,
             COLORREF color) {
    const FT_Vector corners[4] = {{at.X64(u0, v0), at.Y64(u0, v0)},
                                  {at.X64(u1, v0), at.Y64(u1, v0)},
                                  {at.X64(u1, v1), at.Y64(u1, v1)},
                                  {at.X64(u0, v1), at.Y64(u0, v1)}};
    FT_Pos top = corners[0].y, bottom = corners[0].y;
    for (const FT_Vector& c : corners) {
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    const LONG firstRow = std::max<LONG>(0, static_cast<LONG>(FloorDiv(top, 64)));
    const LONG endRow = std::min<LONG>(surface.height, static_cast<LONG>(FloorDiv(bottom, 64)) + 1);
    for (LONG row = firstRow; row < endRow; ++row) {
        const int64_t centre = int64_t{row} * 64 + 32;
        int64_t left = INT64_MAX, right = INT64_MIN;
        for (int i = 0; i < 4; ++i) {
            const FT_Vector& a = corners[i];
            const FT_Vector& b = corners[(i + 1) % 4];
            if ((a.y <= centre) == (b.y <= centre)) continue;  // the edge does not cross the centre line
            const int64_t x = a.x + FloorDiv(int64_t{b.x - a.x} * (centre - a.y), b.y - a.y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (left >= right) continue;
        // Pixels whose centre x * 64 + 32 lies in [left, right).
        const LONG x0 = static_cast<LONG>(FloorDiv(left - 32 + 63, 64));
        const LONG x1 = static_cast<LONG>(FloorDiv(right - 32 + 63, 64));
        surface.Fill(x0, row, x1, row + 1, color);
    }
}

}  // namespace
}  // namespace tz::gdi

using namespace tz::gdi;

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = nullptr;
    RealizedFont* font = SelectedFont(hdc, dc);
    if (font == nullptr || lptm == nullptr) return FALSE;
    *lptm = font->metrics();
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = nullptr;
    RealizedFont* font = SelectedFont(hdc, dc);
    if (font == nullptr) return FALSE;
    if (psizl == nullptr || c < 0 || (c > 0 && lpString == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG width = 0;
    for (const char32_t cp : CodePoints(lpString, c)) width += font->GlyphOf(cp).advance;
    psizl->cx = width;
    psizl->cy = font->metrics().tmHeight;
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = nullptr;
    RealizedFont* font = SelectedFont(hdc, dc);
    if (font == nullptr) return FALSE;
    if (c < 0 || (c > 0 && lpString == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<char32_t> text = CodePoints(lpString, c);
    LONG width = 0;
    for (const char32_t cp : text) width += font->GlyphOf(cp).advance;
    const TEXTMETRICW& tm = font->metrics();

    LONG u0 = 0;
    if ((dc->align & TA_CENTER) == TA_CENTER)
        u0 = -(width / 2);
    else if (dc->align & TA_RIGHT)
        u0 = -width;
    LONG baseline = tm.tmAscent;  // TA_TOP
    if ((dc->align & TA_BASELINE) == TA_BASELINE)
        baseline = 0;
    else if (dc->align & TA_BOTTOM)
        baseline = -tm.tmDescent;

    Bitmap* surface = Surface(dc);
    if (surface == nullptr) return TRUE;  // nothing to draw into
    const Placement at{x, y, font->cosine(), font->sine()};
    const LONG top = baseline - tm.tmAscent;
    if (dc->bkMode == OPAQUE) FillBox(*surface, at, u0, top, u0 + width, top + tm.tmHeight, dc->bkColor);
    LONG pen = u0;
    for (const char32_t cp : text) {
        // The origin's whole pixel and its fraction, y upwards as the
        // rasterizer counts.
        const FT_Pos ox = at.X64(pen, baseline), up = -at.Y64(pen, baseline);
        const GlyphMask& mask = font->MaskOf(cp, static_cast<int>(ox & 63), static_cast<int>(up & 63));
        DrawMask(*surface, mask, static_cast<LONG>(ox >> 6), static_cast<LONG>(-(up >> 6)), dc->textColor);
        pen += font->GlyphOf(cp).advance;
    }
    const LOGFONTW& lf = font->logfont();
    if (lf.lfUnderline && width > 0) {
        const LONG t = baseline + font->underlineTop();
        FillBox(*surface, at, u0, t, u0 + width, t + font->underlineThickness(), dc->textColor);
    }
    if (lf.lfStrikeOut && width > 0) {
        const LONG t = baseline + font->strikeoutTop();
        FillBox(*surface, at, u0, t, u0 + width, t + font->strikeoutThickness(), dc->textColor);
    }
    return TRUE;
}
