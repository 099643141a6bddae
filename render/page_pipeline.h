// The non-banded page path: turns the page surface that UNIDRV rendered into
// the JBIG image of each page (or poster tile) that the page writer sends.
#pragma once

#include <vector>

#include "common/oemdev.h"

struct PageImage {
    SHORT width = 0;   // pixels of the sent image
    SHORT height = 0;  // lines
    std::vector<BYTE> jbig;
};

// The images of one page, one for each poster tile; empty when the page
// cannot be processed (nothing is then sent for it).
std::vector<PageImage> ProcessPageSurface(SURFOBJ* pso, SHORT row, SHORT zoomRow, int tiles);
