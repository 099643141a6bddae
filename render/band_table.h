// The band count of a banded page, which UNIDRV's banding and the plug-in's
// page geometry share: every page arrives in exactly that many bands.
#pragma once

#include "platform/base/base.h"

// Bands of a page: by print quality and paper number for colour jobs (A4 9,
// B5 13, 16K 374), 3 otherwise. Colour jobs at a print quality other than
// 1200 take the 600 dpi counts.
constexpr int BandCount(bool color, SHORT printQuality, SHORT paper) {
    if (!color) return 3;
    if (printQuality == 1200) {
        switch (paper) {
            case 9: return 65;
            case 13: return 49;
            case 374: return 56;
            default: return 55;
        }
    }
    switch (paper) {
        case 9: return 17;
        case 13: return 13;
        default: return 14;
    }
}
