/*
 * Names the field of an OEMDEV record that holds a given byte offset. Three tables drive the
 * lookup: the top-level fields, the fields of an OEMMARK, and a per-byte table for the part of an
 * OEMFORM before its name. OemDevFieldAt tries the top-level table first, then the UserForms
 * array, then the lh and wm marks.
 */
#include "tools/tz9050lb/oemdev_fields.h"

#include <cstddef>

#include "common/oemdev.h"

namespace tz::cli {
namespace {

// A named byte range [offset, offset + size) inside a record.
struct Field {
    const char* name;
    size_t offset;
    size_t size;
};

// Takes the name, offset and size from the member itself, so the table follows the struct's
// layout.
#define F(f) Field{#f, offsetof(OEMDEV, f), sizeof(OEMDEV::f)}
constexpr Field kFields[] = {
    {"dwSize", 0, 4}, {"dwSignature", 4, 4}, {"dwVersion", 8, 4},
    F(ulHorzRes), F(ulVertRes), F(Reserved20), F(Reserved24), F(reserved26), F(Reserved32), F(Orientation),
    F(PrintQuality), F(xResolution), F(yResolution), F(ColorMode), F(PaperSize), F(PaperSource), F(Copies),
    F(Collate), F(PaperType), F(Dither), F(Dithering), F(Brightness), F(PageOrder), F(TonerSave), F(PrintLayout),
    F(NupPages), F(NupOrder), F(NupFrame), F(ZoomOptions), F(ZoomPaperSize), F(ZoomTo), F(ZoomRatio),
    F(ZoomLocation), F(Rotate180), F(Poster), F(DSided), F(ds_edge), F(TopMargin), F(LeftMargin), F(reserved100),
    F(UserWidth), F(UserLength), F(UserMin), F(Advanced), F(Reserved122), F(reserved124), F(Contrast),
    F(ContrastValue), F(ManuDblPrtFlag), F(index), F(last), F(UserSize), F(name), F(reserved654),
};
#undef F

// Offsets here are relative to the start of an OEMMARK, not of the OEMDEV.
#define M(f) Field{#f, offsetof(OEMMARK, f), sizeof(OEMMARK::f)}
constexpr Field kMarkFields[] = {
    M(printing), M(placement), M(type), M(firstonly), M(intensity), M(reserved6), M(xoffset), M(yoffset), M(unit),
    M(reserved14), M(text), M(fontname), M(fontsize), M(reserved326), M(fontcolor), M(angle), M(reserved334),
    M(underline), M(italic), M(bold), M(strikeout), M(outline), M(reserved341), M(file), M(format),
    M(reserved871), M(imagesize), M(reserved874),
};
#undef M

// One entry per byte before OEMFORM::name, two bytes to each field: byte 3 of a form is "unit".
constexpr const char* kFormFields[] = {"index", "index", "unit", "unit", "width", "width", "length", "length"};

}  // namespace

std::string OemDevFieldAt(size_t offset) {
    // The first field whose range holds the byte wins; a byte in no range goes on to the arrays
    // below.
    for (const Field& f : kFields)
        if (offset >= f.offset && offset < f.offset + f.size) return f.name;
    // A byte in UserForms is named by its slot and its field within that form.
    const size_t forms = offsetof(OEMDEV, UserForms);
    if (offset >= forms && offset < forms + sizeof(OEMDEV::UserForms)) {
        // Example: offset = forms + 2 * sizeof(OEMFORM) + 5 gives slot 2, within 5,
        // "UserForms[2].width".
        const size_t slot = (offset - forms) / sizeof(OEMFORM);
        const size_t within = (offset - forms) % sizeof(OEMFORM);
        const std::string field = within < offsetof(OEMFORM, name) ? kFormFields[within] : "name";
        return "UserForms[" + std::to_string(slot) + "]." + field;
    }
    // Both marks share kMarkFields; the first character alone tells lh from wm.
    for (const char* mark : {"lh", "wm"}) {
        const size_t base = mark[0] == 'l' ? offsetof(OEMDEV, lh) : offsetof(OEMDEV, wm);
        if (offset < base || offset >= base + sizeof(OEMMARK)) continue;
        for (const Field& f : kMarkFields)
            if (offset - base >= f.offset && offset - base < f.offset + f.size) return std::string(mark) + "." + f.name;
    }
    // A byte no table covers, such as a gap between fields, gets an empty name.
    return "";
}

}  // namespace tz::cli
