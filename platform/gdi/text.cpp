// Text: TextOutW, the selected font's metrics and a string's extent.
#include <cmath>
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
// reference point at (0, 0). The turn maps it to device pixels (y down).
struct Placement {
    double x, y, cos, sin;
    double X(double u, double v) const { return x + u * cos + v * sin; }
    double Y(double u, double v) const { return y - u * sin + v * cos; }
    FT_Pos X64(double u, double v) const { return static_cast<FT_Pos>(std::lround(X(u, v) * 64.0)); }
    // y upwards, as the rasterizer counts
    FT_Pos Up64(double u, double v) const { return static_cast<FT_Pos>(std::lround(-Y(u, v) * 64.0)); }
};

// The turned rectangle [u0, u1) x [v0, v1) of text space, filled.
void FillBox(const Bitmap& surface, const Placement& at, double u0, double v0, double u1, double v1,
             COLORREF color) {
    FT_Vector points[4] = {{at.X64(u0, v0), at.Up64(u0, v0)},
                           {at.X64(u1, v0), at.Up64(u1, v0)},
                           {at.X64(u1, v1), at.Up64(u1, v1)},
                           {at.X64(u0, v1), at.Up64(u0, v1)}};
    char tags[4] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON};
    short ends[1] = {3};
    FT_Outline outline{};
    outline.n_contours = 1;
    outline.n_points = 4;
    outline.points = points;
    outline.tags = tags;
    outline.contours = ends;
    FillOutline(surface, outline, color);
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
    const Placement at{static_cast<double>(x), static_cast<double>(y), font->cosine(), font->sine()};
    const LONG top = baseline - tm.tmAscent;
    if (dc->bkMode == OPAQUE) FillBox(*surface, at, u0, top, u0 + width, top + tm.tmHeight, dc->bkColor);
    LONG pen = u0;
    for (const char32_t cp : text) {
        const Glyph& glyph = font->GlyphOf(cp);
        if (glyph.hasOutline) {
            FT_Outline outline = glyph.outline;  // the cached points, moved and put back
            const FT_Pos dx = at.X64(pen, baseline), dy = at.Up64(pen, baseline);
            FT_Outline_Translate(&outline, dx, dy);
            FillOutline(*surface, outline, dc->textColor);
            FT_Outline_Translate(&outline, -dx, -dy);
        }
        pen += glyph.advance;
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
