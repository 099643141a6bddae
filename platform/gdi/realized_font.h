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
#include <vector>

#include "platform/gdi/gdi.h"

namespace tz::gdi {

struct Bitmap;

struct Glyph {
    LONG advance = 0;        // whole pixels along the baseline
    FT_Outline outline{};    // 26.6 pixels, y upwards, origin at the pen position
    bool hasOutline = false;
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
};

// Fills an outline (26.6 pixels, y upwards; device row y is the band of y-up
// cells [-y - 1, -y)) with a colour into the section, without antialiasing,
// clipped to the section. The outline is moved by whole pixels only while it
// is rasterized, so a drawing shifted by whole pixels sets the same pixels
// shifted.
void FillOutline(const Bitmap& surface, FT_Outline& outline, COLORREF color);

}  // namespace tz::gdi
