#include "common/paper.h"

#include "common/debug_trace.h"

// clang-format off
OEMPAPER PaperTable[PAPER_ROWS] = {
    {0, 9, 2100, 2970},     // A4
    {1, 8, 2970, 4200},     // A3
    {2, 11, 1480, 2100},    // A5
    {3, 12, 2570, 3640},    // B4 (JIS)
    {4, 13, 1820, 2570},    // B5 (JIS)
    {5, 1, 2159, 2794},     // Letter
    {6, 357, 1397, 2159},   // 5.5 x 8.5 in
    {7, 5, 2159, 3556},     // Legal
    {8, 359, 2032, 2667},   // 8 x 10.5 in
    {9, 358, 2159, 3302},   // 8.5 x 13 in
    {10, 362, 2794, 4318},  // 11 x 17 in
    {11, 7, 1842, 2667},    // Executive
    {12, 360, 2100, 3300},  // 210 x 330 mm
    {13, 374, 1949, 2699},  // 16K (195 x 270 mm)
    {14, 37, 984, 1905},    // Monarch envelope
    {15, 20, 1048, 2413},   // No. 10 envelope
    {16, 27, 1100, 2200},   // DL envelope
    {17, 28, 1620, 2290},   // C5 envelope
    {18, 31, 1140, 1620},   // C6 envelope
    {19, 361, 1760, 2500},  // B5 (ISO)
    {20, 365, 3112, 4572},  // 311.2 x 457.2 mm
    {21, 363, 3280, 4530},  // 328 x 453 mm
    // user forms 1 to 18, filled from the spooler
    {22, 376, 2100, 2970}, {23, 377, 2100, 2970}, {24, 378, 2100, 2970}, {25, 379, 2100, 2970},
    {26, 380, 2100, 2970}, {27, 381, 2100, 2970}, {28, 382, 2100, 2970}, {29, 383, 2100, 2970},
    {30, 384, 2100, 2970}, {31, 385, 2100, 2970}, {32, 386, 2100, 2970}, {33, 387, 2100, 2970},
    {34, 388, 2100, 2970}, {35, 389, 2100, 2970}, {36, 390, 2100, 2970}, {37, 391, 2100, 2970},
    {38, 392, 2100, 2970}, {39, 393, 2100, 2970},
    {40, 256, 2100, 2970},  // user-defined size
    {41, 256, 980, 1480},   // smallest user-defined size
    {42, 256, 2160, 3556},  // largest user-defined size
};
// clang-format on

namespace {

// A named size: W x L exactly, or any non-zero W with L.
struct NamedSize {
    LONG width;  // 0: any non-zero width
    LONG length;
    SHORT row;
    bool pageHook;  // also known to the page hook
};

// clang-format off
constexpr NamedSize kNamedSizes[] = {
    {1397, 2159, 6, false},
    {2032, 2667, 8, true},
    {2159, 3302, 9, true},
    {2099, 3299, 12, true},
    {1949, 2699, 13, true}, {1950, 2700, 13, true},
    {1760, 2501, 19, true}, {1759, 2500, 19, false},
    {0, 2413, 15, false},
    {1099, 2199, 16, false},
    {0, 2289, 17, false},
    {0, 1619, 18, false},
    {1759, 2499, 19, false},
    {2794, 4318, 10, true},
    {3279, 4529, 21, true}, {3280, 4530, 21, true},
    {3111, 4572, 20, true}, {3112, 4572, 20, true},
};
// clang-format on

SHORT MatchPaperSize(LONG w, LONG l) {
    const SHORT named = NamedPaperRow(w, l, NamedSizes::All);
    if (named != PAPER_USER_DEFINED) return named;
    for (int row = PAPER_FIRST_USER_FORM; row < PAPER_FIRST_USER_FORM + PAPER_USER_FORM_ROWS; ++row)
        if (PaperTable[row].width == w && PaperTable[row].length == l) return static_cast<SHORT>(row);
    VERBOSE(DLLTEXT("no match ... V_USE \r\n"));
    return PAPER_USER_DEFINED;
}

}  // namespace

SHORT NamedPaperRow(LONG width, LONG length, NamedSizes sizes) {
    for (const NamedSize& n : kNamedSizes) {
        if (sizes == NamedSizes::PageHook && !n.pageHook) continue;
        const bool widthMatches = n.width == 0 ? width != 0 : width == n.width;
        if (widthMatches && length == n.length) return n.row;
    }
    return PAPER_USER_DEFINED;
}

SHORT ChangedPaperSize(const DEVMODEW* pdm) {
    const LONG w = pdm->dmPaperWidth;
    const LONG l = pdm->dmPaperLength;
    VERBOSE(DLLTEXT("ChangedPaperSize W:%d, L:%d \r\n"), w, l);
    const SHORT row = MatchPaperSize(w, l);
    VERBOSE(DLLTEXT("ChangedPaperSize W:%d, L:%d \r\n"), w, l);
    return row;
}

SHORT PaperRowFromNumber(const DEVMODEW* pdm, SHORT dmPaper) {
    for (int row = 0; row <= PAPER_USER_DEFINED; ++row)
        if (PaperTable[row].dmPaper == dmPaper) return PaperTable[row].index;
    return PaperTable[ChangedPaperSize(pdm)].index;
}
