/*
 * Builds a drawable font from a LOGFONTW on top of FreeType and fontconfig, which are reached
 * through loaded call tables. Make runs Open, which matches a primary face, derives the cell,
 * width stretch, escapement turn, TEXTMETRICW and line positions, and registers that face first in
 * faces_. GlyphOf picks the primary face or a per-character fallback through FaceFor, then loads,
 * emboldens and transforms an outline that it caches per code point. MaskOf rasterizes a cached
 * outline into a one-bit mask per sub-pixel origin, and DrawMask writes that mask into a surface.
 * The FreeType library, opened faces and fontconfig matches are process-wide caches shared by
 * every RealizedFont.
 */
#include "platform/gdi/realized_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

#include "platform/gdi/font_libraries.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/text/text.h"

namespace tz::gdi {
namespace {

constexpr LONG kDefaultCell = 16;
// The slant of an emboldened-less italic: the shear FreeType itself uses for
// oblique glyphs.
constexpr double kSyntheticSlant = 0x0366A / 65536.0;

// The libraries' calls, once they are known to be loaded: FreeType's when
// Library() is not null, which every face implies; fontconfig's when
// Fontconfig() is not null.
const FreeTypeCalls& Ft() { return *FreeType(); }
const FontconfigCalls& Fc() { return *Fontconfig(); }

// Null when FreeType cannot be loaded or started.
FT_Library Library() {
    // Initialised once on first call; a failed start is kept as null, so it is never retried.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FreeType() == nullptr || Ft().FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

// Faces stay open for the life of the process, one per font file and index.
FT_Face OpenFace(const std::string& file, int index) {
    // A failed or non-scalable file is stored as null too, so it is neither reopened nor retried.
    static std::map<std::pair<std::string, int>, FT_Face> faces;
    const auto key = std::make_pair(file, index);
    const auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (Library() == nullptr || Ft().FT_New_Face(Library(), file.c_str(), index, &face) != 0) face = nullptr;
    if (face != nullptr && !FT_IS_SCALABLE(face)) {
        Ft().FT_Done_Face(face);
        face = nullptr;
    }
    faces[key] = face;
    return face;
}

int FcWeightOf(LONG weight) {
    // Zero or negative means the default weight, and anything above 1000 is clamped before
    // fontconfig converts it; for example 0 becomes FW_NORMAL (400).
    if (weight <= 0) weight = FW_NORMAL;
    return Fc().FcWeightFromOpenType(static_cast<int>(std::min<LONG>(weight, 1000)));
}

// The face fontconfig matches for a family, weight and slant, and for a code
// point when one is given (0: none).
FT_Face MatchFace(const std::string& family, LONG weight, bool italic, char32_t cp) {
    using Key = std::tuple<std::string, LONG, bool, char32_t>;
    // Misses are cached as null, so a family and character with no match cost one fontconfig
    // query.
    static std::map<Key, FT_Face> matches;
    const Key key{family, weight, italic, cp};
    const auto it = matches.find(key);
    if (it != matches.end()) return it->second;
    FT_Face found = nullptr;
    if (Fontconfig() != nullptr && Fc().FcInit()) {
        FcPattern* pattern = Fc().FcPatternCreate();
        Fc().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        Fc().FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightOf(weight));
        Fc().FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        Fc().FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // With a code point the charset steers the sort towards faces that cover it, but sorting
        // still lists faces that lack it, hence the check in the loop.
        if (cp != 0) {
            FcCharSet* set = Fc().FcCharSetCreate();
            Fc().FcCharSetAddChar(set, cp);
            Fc().FcPatternAddCharSet(pattern, FC_CHARSET, set);
            Fc().FcCharSetDestroy(set);
        }
        Fc().FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        Fc().FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet* sorted = Fc().FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        // Candidates come in fontconfig's preference order; the first one with a file that
        // OpenFace accepts (scalable) ends the search.
        for (int i = 0; sorted != nullptr && i < sorted->nfont && found == nullptr; ++i) {
            FcPattern* candidate = sorted->fonts[i];
            FcCharSet* chars = nullptr;
            if (cp != 0 && (Fc().FcPatternGetCharSet(candidate, FC_CHARSET, 0, &chars) != FcResultMatch ||
                            !Fc().FcCharSetHasChar(chars, cp)))
                continue;
            FcChar8* file = nullptr;
            int index = 0;
            if (Fc().FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) continue;
            Fc().FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
            found = OpenFace(reinterpret_cast<const char*>(file), index);
        }
        if (sorted != nullptr) Fc().FcFontSetDestroy(sorted);
        Fc().FcPatternDestroy(pattern);
    }
    matches[key] = found;
    return found;
}

std::string FamilyOf(const LOGFONTW& lf) {
    // lfFaceName need not be terminated, so the scan stops at LF_FACESIZE; an empty name falls
    // back to the generic family.
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n] != 0) ++n;
    if (n == 0) return "sans-serif";
    return tz::text::Utf16ToUtf8(std::u16string(lf.lfFaceName, n));
}

// The design cell of a face (ascent and descent in font units) as Windows
// takes it: the OS/2 table's win metrics, else the face's own.
void DesignCell(FT_Face face, double& ascent, double& descent) {
    const TT_OS2* os2 = static_cast<TT_OS2*>(Ft().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    } else {
        ascent = face->ascender;
        descent = -face->descender;
    }
    // Last resort when both sources are empty: for 1000 units per em this gives an ascent of 800
    // and a descent of 200.
    if (ascent + descent <= 0) {
        ascent = face->units_per_EM * 0.8;
        descent = face->units_per_EM * 0.2;
    }
}

LONG Round(double v) { return static_cast<LONG>(std::lround(v)); }

}  // namespace

struct RealizedFont::Face {
    FT_Face face = nullptr;
    double ppem = 0;     // pixels per em
    double scale = 0;    // pixels per font unit
    bool embolden = false;
    bool slant = false;
    FT_Matrix matrix{};  // stretch, slant and turn
    FT_Pos strength = 0;  // 26.6 pixels of emboldening
};

std::unique_ptr<RealizedFont> RealizedFont::Make(const LOGFONTW& lf) {
    std::unique_ptr<RealizedFont> font(new RealizedFont);
    if (!font->Open(lf)) return nullptr;
    return font;
}

RealizedFont::~RealizedFont() {
    for (auto& [cp, glyph] : glyphs_)
        if (glyph.hasOutline) Ft().FT_Outline_Done(Library(), &glyph.outline);
}

RealizedFont::Face* RealizedFont::AddFace(FT_Face ft) {
    // Fallback lookups can name a face already in use, so faces are deduplicated by FT_Face,
    // keeping one Face per font file for this font.
    for (auto& face : faces_)
        if (face->face == ft) return face.get();
    auto face = std::make_unique<Face>();
    face->face = ft;
    double ascent = 0, descent = 0;
    DesignCell(ft, ascent, descent);
    const double upem = ft->units_per_EM;
    // Positive lfHeight is the cell height and negative the em height: with lfHeight 20, 2048
    // units per em and ascent plus descent 2400, ppem is 20 * 2048 / 2400, about 17.07; with -20
    // it is 20.
    if (lf_.lfHeight > 0)
        face->ppem = lf_.lfHeight * upem / (ascent + descent);
    else if (lf_.lfHeight < 0)
        face->ppem = -static_cast<double>(lf_.lfHeight);
    else
        face->ppem = kDefaultCell * upem / (ascent + descent);
    face->scale = face->ppem / upem;
    const TT_OS2* os2 = static_cast<TT_OS2*>(Ft().FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const int weight = os2 != nullptr ? os2->usWeightClass : ((ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400);
    // A face that is already bold by its OS/2 weight, or by its style flag when that table is
    // absent, is not thickened again; likewise only non-italic faces get the synthetic slant.
    face->embolden = wantBold_ && weight < 600;
    face->slant = wantItalic_ && !(ft->style_flags & FT_STYLE_FLAG_ITALIC);
    // In 26.6 units, so the thickening is ppem / 24 pixels: at 24 ppem it is 64, one pixel.
    face->strength = face->embolden ? static_cast<FT_Pos>(std::lround(face->ppem * 64.0 / 24.0)) : 0;
    const double k = face->slant ? kSyntheticSlant : 0.0;
    auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
    // The matrix is the turn by the escapement applied after the horizontal stretch and shear:
    // [[cos, -sin], [sin, cos]] times [[stretch, k], [0, 1]]. It reads stretch_, cos_ and sin_, so
    // Open sets them before the first AddFace.
    face->matrix.xx = fixed(stretch_ * cos_);
    face->matrix.xy = fixed(k * cos_ - sin_);
    face->matrix.yx = fixed(stretch_ * sin_);
    face->matrix.yy = fixed(k * sin_ + cos_);
    faces_.push_back(std::move(face));
    return faces_.back().get();
}

bool RealizedFont::Open(const LOGFONTW& lf) {
    lf_ = lf;
    wantBold_ = lf.lfWeight >= 600;
    wantItalic_ = lf.lfItalic != 0;
    // lfEscapement is in tenths of a degree.
    const double angle = lf.lfEscapement / 10.0 * M_PI / 180.0;
    cos_ = std::cos(angle);
    sin_ = std::sin(angle);
    // Multiples of 90 degrees are set exactly, because cos and sin of such angles are not exactly
    // 0 or 1 in floating point. For -900 the quarter is ((-1 % 4) + 4) % 4 = 3, giving cos 0 and
    // sin -1.
    if (lf.lfEscapement % 900 == 0) {  // exact quarter turns
        const int quarter = ((lf.lfEscapement / 900) % 4 + 4) % 4;
        cos_ = quarter == 0 ? 1 : quarter == 2 ? -1 : 0;
        sin_ = quarter == 1 ? 1 : quarter == 3 ? -1 : 0;
    }
    const std::string family = FamilyOf(lf);
    FT_Face ft = MatchFace(family, lf.lfWeight, wantItalic_, 0);
    if (ft == nullptr) ft = MatchFace("sans-serif", lf.lfWeight, wantItalic_, 0);
    if (ft == nullptr) return false;

    double ascent = 0, descent = 0;
    DesignCell(ft, ascent, descent);
    const double upem = ft->units_per_EM;
    // A negative height is an em size scaled to the cell: -16 with 2048 units per em and ascent
    // plus descent 2400 gives 18.75, rounded to 19.
    const LONG cell = lf.lfHeight > 0 ? lf.lfHeight
                      : lf.lfHeight < 0 ? Round(-static_cast<double>(lf.lfHeight) * (ascent + descent) / upem)
                                        : kDefaultCell;
    // Metrics use this cell-based scale, while glyphs use the face's ppem scale; these can differ
    // slightly because the cell was rounded.
    const double scale = cell / (ascent + descent);
    const TT_OS2* os2 = static_cast<TT_OS2*>(Ft().FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    double average = os2 != nullptr ? os2->xAvgCharWidth : 0;
    if (average <= 0) {
        const FT_UInt x = Ft().FT_Get_Char_Index(ft, 'x');
        average = x != 0 && Ft().FT_Load_Glyph(ft, x, FT_LOAD_NO_SCALE) == 0 ? ft->glyph->advance.x : upem / 2;
    }
    const double naturalAverage = average * scale;
    // lfWidth asks for an average character width, so the stretch is its ratio to the natural one:
    // a natural average of 8.4 pixels and lfWidth 12 give about 1.43.
    stretch_ = lf.lfWidth > 0 && naturalAverage > 0 ? lf.lfWidth / naturalAverage : 1.0;

    TEXTMETRICW& tm = metrics_;
    tm.tmHeight = cell;
    tm.tmAscent = Round(ascent * scale);
    // The descent takes the remainder, so ascent plus descent equals the height exactly despite
    // rounding.
    tm.tmDescent = cell - tm.tmAscent;
    tm.tmInternalLeading = std::max<LONG>(0, cell - Round(upem * scale));
    const FT_Short lineGap = ft->height - (ft->ascender - ft->descender);
    // The hhea line gap, reduced by how far the win cell already exceeds the hhea ascent and
    // descent, and clamped at zero.
    tm.tmExternalLeading = std::max<LONG>(0, Round((lineGap - (ascent + descent - (ft->ascender - ft->descender))) * scale));
    tm.tmAveCharWidth = lf.lfWidth > 0 ? lf.lfWidth : Round(naturalAverage);
    tm.tmMaxCharWidth = Round(ft->max_advance_width * scale * stretch_);
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    FT_UInt index = 0;
    FT_ULong first = Ft().FT_Get_First_Char(ft, &index);
    tm.tmFirstChar = static_cast<WCHAR>(std::min<FT_ULong>(first, 0xFFFF));
    FT_ULong last = first;
    // Walks the whole character map; codes above U+FFFF are skipped, so the last character is the
    // highest one that fits a WCHAR.
    for (FT_ULong c = first; index != 0; c = Ft().FT_Get_Next_Char(ft, c, &index))
        if (c <= 0xFFFF) last = c;
    tm.tmLastChar = static_cast<WCHAR>(last);
    tm.tmDefaultChar = static_cast<WCHAR>(tm.tmFirstChar > 0x1F ? tm.tmFirstChar : 0x1F);
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic != 0 ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline != 0 ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut != 0 ? 1 : 0;
    // GDI sets TMPF_FIXED_PITCH for variable-pitch fonts, hence the inverted test.
    tm.tmPitchAndFamily = static_cast<BYTE>((FT_IS_FIXED_WIDTH(ft) ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                            TMPF_TRUETYPE | (lf.lfPitchAndFamily & 0xF0));
    tm.tmCharSet = Ft().FT_Get_Char_Index(ft, 0x4E2D) != 0 ? GB2312_CHARSET : ANSI_CHARSET;

    const TT_Postscript* post = static_cast<TT_Postscript*>(Ft().FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
    const double ulPosition = post != nullptr ? post->underlinePosition : -upem / 10.0;
    const double ulThickness = post != nullptr ? post->underlineThickness : upem / 20.0;
    // The post table measures the underline position upwards (negative below the baseline), so it
    // is negated to get pixels below the baseline.
    underlineTop_ = Round(-ulPosition * scale);
    underlineThickness_ = std::max<LONG>(1, Round(ulThickness * scale));
    const double soPosition = os2 != nullptr && os2->yStrikeoutSize > 0 ? os2->yStrikeoutPosition : upem * 0.26;
    const double soThickness = os2 != nullptr && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize : ulThickness;
    strikeoutThickness_ = std::max<LONG>(1, Round(soThickness * scale));
    // Negated so that a strikeout above the baseline gets a negative top.
    strikeoutTop_ = -Round(soPosition * scale);

    // Must come last and be the first AddFace: FaceFor takes faces_.front() as the primary face.
    AddFace(ft);
    return true;
}

RealizedFont::Face* RealizedFont::FaceFor(char32_t cp, FT_UInt& index) {
    Face* primary = faces_.front().get();
    index = Ft().FT_Get_Char_Index(primary->face, cp);
    // Control characters never trigger a fallback search; index 0 from the primary face then draws
    // its missing glyph.
    if (index != 0 || cp < 0x20) return primary;
    FT_Face other = MatchFace(FamilyOf(lf_), lf_.lfWeight, wantItalic_, cp);
    if (other == nullptr) return primary;  // no installed face has it: the missing glyph
    index = Ft().FT_Get_Char_Index(other, cp);
    return AddFace(other);
}

const Glyph& RealizedFont::GlyphOf(char32_t cp) {
    const auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return it->second;
    // Inserted before loading, so a failed load stays cached as an empty glyph with zero advance;
    // references stay valid because std::map does not move its nodes.
    Glyph& glyph = glyphs_[cp];
    FT_UInt index = 0;
    Face* face = FaceFor(cp, index);
    FT_Face ft = face->face;
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(face->ppem * 64.0));
    // The size is set on every load because an FT_Face is shared with other fonts at other sizes;
    // at 72 dpi, 26.6 points equal 26.6 pixels.
    if (Ft().FT_Set_Char_Size(ft, size, size, 72, 72) != 0 ||
        Ft().FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return glyph;
    FT_Outline& source = ft->glyph->outline;
    // The advance is the unhinted 16.16 linear advance plus the emboldening width, then stretched.
    const double advance = ft->glyph->linearHoriAdvance / 65536.0 + face->strength / 64.0;
    glyph.advance = Round(advance * stretch_);
    if (Ft().FT_Outline_New(Library(), static_cast<FT_UInt>(source.n_points), source.n_contours, &glyph.outline) != 0)
        return glyph;
    // Copied because the glyph slot is overwritten by the face's next load; emboldening happens
    // before the transform, so it thickens the unslanted, unstretched shape.
    Ft().FT_Outline_Copy(&source, &glyph.outline);
    glyph.hasOutline = true;
    if (face->strength != 0) Ft().FT_Outline_Embolden(&glyph.outline, face->strength);
    Ft().FT_Outline_Transform(&glyph.outline, &face->matrix);
    return glyph;
}

const GlyphMask& RealizedFont::MaskOf(char32_t cp, int fractionX, int fractionUp) {
    const auto key = std::make_tuple(cp, fractionX, fractionUp);
    const auto it = masks_.find(key);
    if (it != masks_.end()) return it->second;
    GlyphMask& mask = masks_[key];
    const Glyph& glyph = GlyphOf(cp);
    // Empty outlines, such as a space, keep an empty mask with zero rows, which DrawMask skips.
    if (!glyph.hasOutline || glyph.outline.n_points == 0) return mask;
    FT_Outline outline = glyph.outline;  // the cached points, moved and put back
    Ft().FT_Outline_Translate(&outline, fractionX, fractionUp);
    FT_BBox box;
    Ft().FT_Outline_Get_CBox(&outline, &box);
    // The arithmetic shift floors and the + 63 ceils: xMin -10 gives cell -1, and xMax 130 gives
    // (130 + 63) >> 6 = 3.
    const FT_Pos x0 = box.xMin >> 6, x1 = (box.xMax + 63) >> 6;
    const FT_Pos y0 = box.yMin >> 6, y1 = (box.yMax + 63) >> 6;  // y-up cells [y0, y1)
    if (x1 > x0 && y1 > y0) {
        mask.left = static_cast<LONG>(x0);
        mask.top = static_cast<LONG>(-y1);  // the top cell y1 - 1 is device row -y1
        mask.width = static_cast<LONG>(x1 - x0);
        mask.rows = static_cast<LONG>(y1 - y0);
        mask.pitch = (mask.width + 7) / 8;
        mask.bits.assign(static_cast<size_t>(mask.pitch * mask.rows), 0);
        FT_Bitmap bitmap{};
        bitmap.rows = static_cast<unsigned>(mask.rows);
        bitmap.width = static_cast<unsigned>(mask.width);
        bitmap.pitch = static_cast<int>(mask.pitch);
        bitmap.buffer = mask.bits.data();
        bitmap.num_grays = 2;
        bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
        // Moves the box's corner to the origin so that the bitmap, whose first row is the top row,
        // covers it exactly.
        Ft().FT_Outline_Translate(&outline, -x0 * 64, -y0 * 64);
        if (Ft().FT_Outline_Get_Bitmap(Library(), &outline, &bitmap) != 0) mask.rows = 0;
        Ft().FT_Outline_Translate(&outline, x0 * 64, y0 * 64);
    }
    // Undoes the fraction too, so the shared points end where they started for later masks and for
    // GlyphOf callers.
    Ft().FT_Outline_Translate(&outline, -fractionX, -fractionUp);
    return mask;
}

void DrawMask(const Bitmap& surface, const GlyphMask& mask, LONG x, LONG y, COLORREF color) {
    if (!surface.drawable() || mask.rows == 0) return;
    const LONG left = x + mask.left, top = y + mask.top;
    // Clips the mask's rows and columns to the surface; rEnd or cEnd can fall at or below the
    // first index, which leaves nothing to draw.
    const LONG rFirst = std::max<LONG>(0, -top), rEnd = std::min<LONG>(mask.rows, surface.height - top);
    const LONG cFirst = std::max<LONG>(0, -left), cEnd = std::min<LONG>(mask.width, surface.width - left);
    const size_t pixel = static_cast<size_t>(surface.bitsPerPixel / 8);
    // Pixels are written in blue, green, red byte order, and only their first three bytes are
    // touched.
    const BYTE b = GetBValue(color), g = GetGValue(color), r = GetRValue(color);
    for (LONG row = rFirst; row < rEnd; ++row) {
        const unsigned char* bits = mask.bits.data() + static_cast<size_t>(row * mask.pitch);
        BYTE* line = surface.Row(top + row);  // columns left + c, never negative within the clip
        for (LONG c = cFirst; c < cEnd; ++c) {
            const unsigned char byte = bits[c >> 3];
            if (byte == 0) {  // eight clear pixels
                // Together with the loop's ++c this jumps to the first column of the next byte.
                c |= 7;
                continue;
            }
            // Only a byte that starts on column c and whose eight pixels are all inside the clip
            // is filled in one run.
            if (byte == 0xFF && (c & 7) == 0 && c + 8 <= cEnd) {  // eight set pixels
                for (BYTE* p = line + static_cast<size_t>(left + c) * pixel;
                     p < line + static_cast<size_t>(left + c + 8) * pixel; p += pixel) {
                    p[0] = b;
                    p[1] = g;
                    p[2] = r;
                }
                c += 7;
                continue;
            }
            // Mono rows keep their leftmost pixel in the high bit.
            if (byte & (0x80 >> (c & 7))) {
                BYTE* p = line + static_cast<size_t>(left + c) * pixel;
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
        }
    }
}

}  // namespace tz::gdi
