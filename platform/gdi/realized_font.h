// A LOGFONTW realized for drawing: its faces (the one fontconfig matches for
// the face name, and for each character that face lacks, the face that
// fontconfig names for that character), its metrics in pixels, and the
// outlines of its glyphs, scaled, stretched, slanted and turned by the
// escapement, relative to the glyph's origin on the baseline. Private to
// platform/gdi; callers hold the GDI lock.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/gdi/gdi.h"

namespace tz::gdi {

struct Bitmap;

struct Glyph {
    LONG advance = 0;        // whole pixels along the baseline
    FT_Outline outline{};    // 26.6 pixels, y upwards, origin at the pen position
    bool hasOutline = false;
};

// A glyph rasterized without antialiasing for one fraction of a pixel of its
// origin: bit (c, r) set is the device pixel (x + left + c, y + top + r) for
// the origin's whole pixel (x, y), y downwards.
struct GlyphMask {
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG rows = 0;
    LONG pitch = 0;
    std::vector<unsigned char> bits;
};

class RealizedFont {
public:
    // Null when not even a fallback face can be loaded.
    static std::unique_ptr<RealizedFont> Make(const LOGFONTW& lf);
    ~RealizedFont();
    RealizedFont(const RealizedFont&) = delete;
    RealizedFont& operator=(const RealizedFont&) = delete;

    const TEXTMETRICW& metrics() const { return metrics_; }
    const LOGFONTW& logfont() const { return lf_; }
    double cosine() const { return cos_; }
    double sine() const { return sin_; }
    // The glyph of a code point (cached).
    const Glyph& GlyphOf(char32_t cp);
    // Its mask for the origin's fraction of a pixel (0..63 each, y upwards),
    // cached, so that text drawn again shifted by whole pixels (a band at a
    // time) rasterizes each glyph once.
    const GlyphMask& MaskOf(char32_t cp, int fractionX, int fractionUp);
    // Underline and strikeout: top edge below the baseline (negative above)
    // and thickness, in pixels.
    LONG underlineTop() const { return underlineTop_; }
    LONG underlineThickness() const { return underlineThickness_; }
    LONG strikeoutTop() const { return strikeoutTop_; }
    LONG strikeoutThickness() const { return strikeoutThickness_; }

private:
    struct Face;
    RealizedFont() = default;
    bool Open(const LOGFONTW& lf);
    Face* FaceFor(char32_t cp, FT_UInt& index);
    Face* AddFace(FT_Face face);

    LOGFONTW lf_{};
    TEXTMETRICW metrics_{};
    double stretch_ = 1.0;  // horizontal scale of lfWidth
    double cos_ = 1.0;
    double sin_ = 0.0;
    bool wantBold_ = false;
    bool wantItalic_ = false;
    LONG underlineTop_ = 0;
    LONG underlineThickness_ = 1;
    LONG strikeoutTop_ = 0;
    LONG strikeoutThickness_ = 1;
    std::vector<std::unique_ptr<Face>> faces_;  // [0] the matched face
    std::map<char32_t, Glyph> glyphs_;
    std::map<std::tuple<char32_t, int, int>, GlyphMask> masks_;
};

// Sets the mask's pixels to the colour with the origin's whole pixel at
// (x, y), clipped to the section.
void DrawMask(const Bitmap& surface, const GlyphMask& mask, LONG x, LONG y, COLORREF color);

}  // namespace tz::gdi
