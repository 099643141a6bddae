// The page surface as it stands: a 1-bit surface (bit 1 white) becomes the
// black plane (bit 1 printed) of one page.
#include "render/page_pipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "render/jbig_file.h"

namespace {
constexpr char kPageJbigName[] = "%s\\Temp\\TZ9050LBPage%03d.jbg";
}

std::vector<PageImage> ProcessPageSurface(SURFOBJ* pso, SHORT /*row*/, SHORT /*zoomRow*/, int /*tiles*/) {
    if (pso == nullptr || pso->pvBits == nullptr || pso->iBitmapFormat != BMF_1BPP || pso->sizlBitmap.cx <= 0 ||
        pso->sizlBitmap.cy <= 0) {
        VERBOSE(ERRORTEXT("ProcessPageSurface: no 1-bit page surface\r\n"));
        return {};
    }
    const LONG width = pso->sizlBitmap.cx;
    const LONG height = pso->sizlBitmap.cy;
    const size_t stride = static_cast<size_t>((width + 31) / 32) * 4;
    const LONG delta = pso->lDelta;
    const size_t srcRow = static_cast<size_t>(delta < 0 ? -delta : delta);
    if (srcRow < static_cast<size_t>((width + 7) / 8)) return {};

    std::vector<BYTE> plane(stride * static_cast<size_t>(height), 0);
    const BYTE* scan0 = static_cast<const BYTE*>(pso->pvScan0 != nullptr ? pso->pvScan0 : pso->pvBits);
    const size_t rowBytes = std::min(stride, srcRow);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* src = scan0 + static_cast<ptrdiff_t>(y) * delta;
        BYTE* dst = plane.data() + static_cast<size_t>(y) * stride;
        for (size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<BYTE>(~src[i]);
        // Bits past the width stay white.
        if (width % 8 != 0) dst[width / 8] &= static_cast<BYTE>(0xFF << (8 - width % 8));
        for (size_t i = static_cast<size_t>((width + 7) / 8); i < stride; ++i) dst[i] = 0;
    }

    char windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    char path[260];
    std::snprintf(path, sizeof path, kPageJbigName, windows, 1);
    BITMAPFILEHEADER fileHeader{};
    BITMAPINFOHEADER infoHeader{};
    infoHeader.biSize = sizeof infoHeader;
    infoHeader.biWidth = width;
    infoHeader.biHeight = height;
    infoHeader.biPlanes = 1;
    infoHeader.biBitCount = 1;
    EncodeJbigFile(path, plane.data(), &fileHeader, &infoHeader);

    PageImage image;
    image.width = static_cast<SHORT>((width + 31) / 32 * 32);
    image.height = static_cast<SHORT>(height);
    image.jbig = ReadBackJbigFile(path);
    return {std::move(image)};
}
