#include "render/watermark.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "render/job_state.h"
#include "render/oempdev.h"
#include "render/page_raster.h"

namespace {

constexpr size_t kBitmapHeader = 62;  // file header, information header, two colours
constexpr LONG kHiddenBand = 600;     // white rows at the bottom edge
constexpr LONG kStripRows[] = {299, 300};  // of the working raster, whose first row is the bottom one
constexpr int kMaxTextBytes = 242;    // terminator included

LONG LittleLong(const BYTE* p) {
    return static_cast<LONG>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Hands the rows of an open watermark bitmap, in file order, to `lay`(row
// number, pixel bytes, byte count), at most `rows` of them. Each file row is
// read with its own length (the bitmap's width from its header) and handed
// cut to the receiving row's `stride` bytes; a shorter file row leaves the
// rest of the receiving row as it is, and rows the file does not hold add
// nothing. A header without a width reads rows of `stride` bytes.
template <typename Lay>
void ForEachBitmapRow(HANDLE file, LONG rows, LONG stride, Lay lay) {
    BYTE header[kBitmapHeader];
    DWORD read = 0;
    if (!ReadFile(file, header, kBitmapHeader, &read, nullptr) || read != kBitmapHeader || rows <= 0 || stride <= 0)
        return;
    const LONG width = LittleLong(header + 18);
    const size_t fileStride = width > 0 ? static_cast<size_t>(StrideOf(width)) : static_cast<size_t>(stride);
    const size_t laid = std::min(fileStride, static_cast<size_t>(stride));
    // A block of whole file rows at a time.
    const LONG blockRows = static_cast<LONG>(std::max<size_t>(1, (size_t{1} << 20) / fileStride));
    Block block = AllocBytes(fileStride * static_cast<size_t>(blockRows), 0);
    if (!block) {
        VERBOSE(ERRORTEXT("(ImageManage) no memory for the watermark \r\n"));
        return;
    }
    for (LONG j = 0; j < rows; j += blockRows) {
        const LONG want = std::min(blockRows, rows - j);
        const DWORD bytes = static_cast<DWORD>(fileStride * static_cast<size_t>(want));
        std::memset(block.get(), 0, bytes);
        read = 0;
        const bool ok = ReadFile(file, block.get(), bytes, &read, nullptr);
        // A row the file holds only in part is laid with what it holds.
        const LONG got = static_cast<LONG>(read / fileStride) + (read % fileStride != 0 ? 1 : 0);
        for (LONG r = 0; r < got; ++r) lay(j + r, block.get() + static_cast<size_t>(r) * fileStride, laid);
        if (!ok || read < bytes) return;
    }
}

void OverlayBitmap(const OEMDEV* dm, const DEVMODEW* pdm, BYTE* raster, LONG w, LONG h) {
    VERBOSE(DLLTEXT("(Save_Bitmap2)wm.printing == 1\r\n"));
    const std::string path = WatermarkBitmapPath(dm->PrintQuality, pdm != nullptr ? pdm->dmPaperSize : 0);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!path.empty())
        file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        VERBOSE(DLLTEXT("(ImageManage) CreatFile Error \r\n"));
        return;
    }
    // The file's first row lies on the raster's last (the top of the page).
    const size_t stride = static_cast<size_t>(StrideOf(w));
    ForEachBitmapRow(file, h, static_cast<LONG>(stride), [&](LONG r, const BYTE* mark, size_t n) {
        BYTE* row = raster + static_cast<size_t>(h - 1 - r) * stride;
        for (size_t i = 0; i < n; ++i) row[i] &= static_cast<BYTE>(~mark[i]);
    });
    CloseHandle(file);
}

// The text in the system's code page, at most kMaxTextBytes - 1 bytes.
std::string AnsiText(const WCHAR* text, size_t cch) {
    int units = 0;
    while (static_cast<size_t>(units) < cch && text[units] != 0) ++units;
    char out[kMaxTextBytes * 2 + 8];
    for (; units > 0; --units) {
        const int n = WideCharToMultiByte(CP_ACP, 0, text, units, out, sizeof out, nullptr, nullptr);
        if (n > 0 && n < kMaxTextBytes) return std::string(out, static_cast<size_t>(n));
    }
    return {};
}

}  // namespace

std::string WatermarkBitmapPath(SHORT printQuality, SHORT dmPaperSize) {
    const char* name = nullptr;
    if (printQuality == 600)
        name = dmPaperSize == DMPAPER_A4 ? "WaterMarkA4.bmp" : dmPaperSize == 13 ? "WaterMarkB5.bmp" : "WaterMarkC16K.bmp";
    else if (printQuality == 1200)
        name = dmPaperSize == DMPAPER_A4   ? "WaterMarkA4_1200.bmp"
               : dmPaperSize == 13 ? "WaterMarkB5_1200.bmp"
                                   : "WaterMarkC16K_1200.bmp";
    if (name == nullptr) return {};
    char folder[MAX_PATH + 1] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
    char path[MAX_PATH * 2];
    std::snprintf(path, sizeof path, "%s\\%s\\%s\\%s", folder, "KESTRO", "TZ9050LB", name);
    return path;
}

void DrawStripBars(BYTE* row, LONG stride, const std::string& text, const HiddenStripLayout& layout, BYTE bar) {
    // Bars that reach past either end of the row are cut at it.
    auto put = [&](LONG p, LONG bytes) {
        for (LONG i = std::max<LONG>(p, 0); i < p + bytes && i < stride; ++i) row[i] = bar;
    };
    LONG p = stride - layout.start - layout.markStep;
    put(p, layout.markBar);
    for (const char c : text) {
        for (int bit = 7; bit >= 0 && p + layout.markBar > 0; --bit) {
            if ((static_cast<unsigned char>(c) >> bit) & 1) {
                p -= layout.oneStep;
                put(p, layout.oneBar);
            } else {
                p -= layout.zeroStep;
                put(p, layout.zeroBar);
            }
        }
    }
}

void DrawHiddenWatermark(BYTE* raster, LONG w, LONG h, const WCHAR* text, size_t cch) {
    const LONG stride = StrideOf(w);
    std::memset(raster, 0xFF, static_cast<size_t>(stride) * static_cast<size_t>(std::min(h, kHiddenBand)));
    const std::string bytes = AnsiText(text, cch);
    for (const LONG y : kStripRows) {
        if (y >= h) continue;
        DrawStripBars(raster + static_cast<size_t>(y) * static_cast<size_t>(stride), stride, bytes, kStripNonBanded, 0);
    }
}

void ClearHiddenStripRows(BYTE* plane, LONG stride, LONG h) {
    const LONG first = std::max<LONG>(h - kHiddenBand, 0);
    if (h <= first) return;
    std::memset(plane + static_cast<size_t>(first) * static_cast<size_t>(stride), 0,
                static_cast<size_t>(stride) * static_cast<size_t>(h - first));
}

int DrawBandedHiddenWatermark(BYTE* plane, LONG stride, LONG h, const WCHAR* text, size_t cch,
                              const HiddenStripLayout& layout) {
    ClearHiddenStripRows(plane, stride, h);
    const std::string bytes = AnsiText(text, cch);
    for (const LONG y : {h - 300, h - 299}) {
        if (y < 0) continue;
        DrawStripBars(plane + static_cast<size_t>(y) * static_cast<size_t>(stride), stride, bytes, layout, 0xFF);
    }
    return static_cast<int>(bytes.size());
}

void OverlayBandedBitmap(HANDLE file, BYTE* plane, LONG stride, LONG rows) {
    ForEachBitmapRow(file, rows, stride, [&](LONG r, const BYTE* mark, size_t n) {
        BYTE* row = plane + static_cast<size_t>(r) * static_cast<size_t>(stride);
        for (size_t i = 0; i < n; ++i) row[i] |= mark[i];
    });
}

void OverlayWatermark(SURFOBJ* pso, BYTE* raster, LONG w, LONG h) {
    PDEVOBJ pdevobj = DevObjOf(pso);
    const OEMDEV* dm = PrivateDevmode(pdevobj);
    if (dm == nullptr || raster == nullptr || w <= 0 || h <= 0) return;
    const OEMMARK& wm = dm->wm;
    if (wm.printing == 0 || (wm.firstonly == 1 && sPageNum != 0)) return;
    if (wm.placement == 0)
        OverlayBitmap(dm, pdevobj->pPublicDM, raster, w, h);
    else if (wm.placement == 1)
        DrawHiddenWatermark(raster, w, h, wm.text, sizeof wm.text / sizeof wm.text[0]);
}
