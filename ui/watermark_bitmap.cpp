#include "ui/watermark_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/base/memory.h"
#include "platform/machine/files.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "ui/tone_curve.h"

namespace {

constexpr DWORD kHeaderBytes = 62;  // file header, information header, two colours
constexpr LONG kBandRows = 128;     // rows of the text's box drawn at a time
constexpr DWORD kWhiteBlock = 1u << 20;  // white rows go out from a block of this size

// The threshold matrix, indexed by the file's own coordinates: M[(height - 1
// - data row) mod 4][bit mod 4].
constexpr BYTE kThreshold[4][4] = {
    {56, 168, 104, 40},
    {120, 200, 248, 184},
    {152, 216, 232, 136},
    {8, 72, 88, 24},
};

size_t TextLength(const OEMMARK& wm) {
    size_t n = 0;
    while (n < sizeof wm.text / sizeof wm.text[0] && wm.text[n] != 0) ++n;
    return n;
}

// A point of the device, as doubles.
struct Point {
    double x, y;
};

// The turned box that holds every pixel the text can set: its cell, grown by
// a quarter of its height on each side for overhanging and slanted glyphs.
struct TextBox {
    Point corners[4];
    // The columns [x0, x1) that the box touches within rows [y0, y1), clipped
    // to [0, width); empty when x0 >= x1.
    void Columns(LONG y0, LONG y1, LONG width, LONG& x0, LONG& x1) const {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        auto take = [&](double x) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        };
        for (int i = 0; i < 4; ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % 4];
            if (a.y >= y0 && a.y <= y1) take(a.x);
            for (const double y : {static_cast<double>(y0), static_cast<double>(y1)})
                if ((a.y - y) * (b.y - y) < 0) take(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y));
        }
        x0 = lo > hi ? 0 : std::max<LONG>(0, static_cast<LONG>(std::floor(lo)) - 1);
        x1 = lo > hi ? 0 : std::min<LONG>(width, static_cast<LONG>(std::ceil(hi)) + 2);
    }
};

// The box of the text whose reference point lies at (anchorX, anchorY).
TextBox BoxOf(LONG anchorX, LONG anchorY, LONG escapement, const SIZE& extent, const TEXTMETRICW& tm) {
    const double angle = escapement / 10.0 * M_PI / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double margin = tm.tmHeight / 4 + 2;
    const double u0 = -(extent.cx / 2) - margin, u1 = extent.cx - extent.cx / 2 + margin;
    const double v0 = -margin, v1 = tm.tmHeight + margin;
    auto at = [&](double u, double v) { return Point{anchorX + u * c + v * s, anchorY - u * s + v * c}; };
    return TextBox{{at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)}};
}

// Whether the 8 pixels (24 bytes) are all white.
bool AllWhite(const BYTE* pixels) {
    uint64_t words[3];
    std::memcpy(words, pixels, sizeof words);
    return (words[0] & words[1] & words[2]) == ~uint64_t{0};
}

// The pixels the text sets around its reference point. The text is drawn
// in one colour on white, and glyphs land on the same pixels wherever the
// reference point lies (it is a whole pixel), so one drawing serves every
// file of a mark: the files differ only in where the point lies and in the
// threshold phase.
struct TextInk {
    // What it was drawn for.
    LOGFONTW font{};
    std::u16string text;
    COLORREF color = 0;
    // Pixel (x, y) of the ink is the point's (left + x, top + y).
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
    size_t stride = 0;  // bytes of an ink row
    // Row y, bit j (the most significant bit of byte 0 first) is pixel
    // width - 1 - j: reversed, as rows are in the file.
    std::vector<BYTE, tz::GlobalAllocator<BYTE>> bits;
    // The bytes [spans[y].first, spans[y].second) of row y hold its ink.
    std::vector<std::pair<size_t, size_t>, tz::GlobalAllocator<std::pair<size_t, size_t>>> spans;
    int luminance = 255;  // of the text colour

    bool DrawnFor(const LOGFONTW& lf, const std::u16string& t, COLORREF c) const {
        return std::memcmp(&font, &lf, sizeof lf) == 0 && text == t && color == c;
    }
};

// The ink of the last mark drawn: the editor writes the six files of one
// mark one after another.
std::mutex g_inkLock;
TextInk g_ink;

// Draws the text band by band over its box (the section is as wide as the
// box and kBandRows high) and sets the ink bits of its pixels.
void DrawInk(HDC dc, BYTE* pixels, const TextBox& box, const OEMMARK& wm, size_t length, TextInk& ink) {
    const size_t stride = ((static_cast<size_t>(ink.width) * 24 + 31) / 32) * 4;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, ink.color);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    for (LONG y = 0; y < ink.height; y += kBandRows) {
        const LONG rows = std::min(kBandRows, ink.height - y);
        LONG x0 = 0, x1 = 0;
        box.Columns(y, y + rows, ink.width, x0, x1);
        if (x0 >= x1) continue;
        // Ink bits j = width - 1 - x of the columns [x0, x1).
        for (LONG r = 0; r < rows; ++r)
            ink.spans[static_cast<size_t>(y + r)] = {static_cast<size_t>(ink.width - x1) / 8,
                                                     static_cast<size_t>(ink.width - 1 - x0) / 8 + 1};
        // The band's first column is the section's left edge.
        const RECT fill{0, 0, x1 - x0, rows};
        FillRect(dc, &fill, white);
        TextOutW(dc, -ink.left - x0, -ink.top - y, wm.text, static_cast<int>(length));
        for (LONG r = 0; r < rows; ++r) {
            const BYTE* px = pixels + static_cast<size_t>(kBandRows - 1 - r) * stride;  // bottom-up
            BYTE* row = ink.bits.data() + static_cast<size_t>(y + r) * ink.stride;
            for (LONG x = x0; x < x1;) {
                // White is no ink: eight white pixels at a time are passed over.
                if (x + 8 <= x1 && AllWhite(px)) {
                    x += 8;
                    px += 24;
                    continue;
                }
                if ((px[0] & px[1] & px[2]) != 0xFF) {
                    const LONG j = ink.width - 1 - x;
                    row[j / 8] |= static_cast<BYTE>(0x80 >> (j % 8));
                }
                ++x;
                px += 3;
            }
        }
    }
}

// Draws the record's text into `ink` over its whole box.
BOOL DrawTextInk(const OEMMARK& wm, const LOGFONTW& lf, size_t length, TextInk& ink) {
    HDC info = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = info != nullptr ? CreateCompatibleDC(info) : nullptr;
    HFONT font = dc != nullptr ? CreateFontIndirectW(&lf) : nullptr;
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    SIZE extent{};
    TEXTMETRICW tm{};
    bool ok = oldFont != nullptr && GetTextExtentPoint32W(dc, wm.text, static_cast<int>(length), &extent) &&
              GetTextMetricsW(dc, &tm);
    HBITMAP section = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    if (ok) {
        // The box's pixels around the reference point, one more on each
        // side for rounding.
        const TextBox around = BoxOf(0, 0, lf.lfEscapement, extent, tm);
        constexpr LONG kMax = std::numeric_limits<LONG>::max(), kMin = std::numeric_limits<LONG>::min();
        LONG top = kMax, bottom = kMin, left = kMax, right = kMin;
        for (const Point& p : around.corners) {
            top = std::min(top, static_cast<LONG>(std::floor(p.y)) - 1);
            bottom = std::max(bottom, static_cast<LONG>(std::ceil(p.y)) + 2);
            left = std::min(left, static_cast<LONG>(std::floor(p.x)) - 1);
            right = std::max(right, static_cast<LONG>(std::ceil(p.x)) + 2);
        }
        ink.left = left;
        ink.top = top;
        ink.width = right - left;
        ink.height = bottom - top;
        ink.stride = (static_cast<size_t>(ink.width) + 7) / 8;
        try {
            ink.bits.assign(ink.stride * static_cast<size_t>(ink.height), 0);
            ink.spans.assign(static_cast<size_t>(ink.height), {0, 0});
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            ok = false;
        }
        if (ok) {
            BITMAPINFO bmi{};
            bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bmi.bmiHeader.biWidth = ink.width;
            bmi.bmiHeader.biHeight = kBandRows;
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = 24;
            bmi.bmiHeader.biCompression = BI_RGB;
            void* pixels = nullptr;
            section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
            oldBitmap = section != nullptr ? SelectObject(dc, section) : nullptr;
            ok = oldBitmap != nullptr;
            if (ok) DrawInk(dc, static_cast<BYTE*>(pixels), BoxOf(-left, -top, lf.lfEscapement, extent, tm), wm, length, ink);
        }

    }
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (oldBitmap != nullptr) SelectObject(dc, oldBitmap);
    if (section != nullptr) DeleteObject(section);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    if (font != nullptr) DeleteObject(font);
    if (dc != nullptr) DeleteDC(dc);
    if (info != nullptr) DeleteDC(info);
    SetLastError(error);
    return ok ? TRUE : FALSE;
}

// The record's ink in g_ink (g_inkLock held), drawn unless it is there
// already. An empty text has no ink.
BOOL InkOf(const OEMMARK& wm) {
    const size_t length = TextLength(wm);
    const LOGFONTW lf = WatermarkLogFont(wm);
    const std::u16string text(wm.text, wm.text + length);
    const COLORREF color = WatermarkTextColor(wm);
    if (g_ink.DrawnFor(lf, text, color)) return TRUE;
    TextInk ink;
    ink.font = lf;
    ink.text = text;
    ink.color = color;
    ink.luminance = (306 * GetRValue(color) + 601 * GetGValue(color) + 117 * GetBValue(color)) >> 10;
    if (length > 0 && !DrawTextInk(wm, lf, length, ink)) {
        g_ink = TextInk();
        return FALSE;
    }
    g_ink = std::move(ink);
    return TRUE;
}

// The file rows [first, first + count) that the ink reaches.
struct InkRows {
    LONG first = 0;
    LONG count = 0;
};
InkRows InkRowsOf(const TextInk& ink, const WatermarkBitmapFile& f) {
    if (ink.bits.empty()) return {};
    const LONG first = std::max<LONG>(0, f.anchorY + ink.top);
    const LONG end = std::min<LONG>(f.height, f.anchorY + ink.top + ink.height);
    return first < end ? InkRows{first, end - first} : InkRows{};
}

// File row y (zeroed, rowBytes long) from the ink: a pixel is black where
// the text sets it and its luminance is at most the threshold at the file's
// coordinates.
void InkRow(const TextInk& ink, const WatermarkBitmapFile& f, LONG y, BYTE* out, size_t rowBytes) {
    // Bit k of a file row (k = width - 1 - x) takes threshold k mod 4 of
    // the row's line of the matrix: one pattern for every byte.
    const BYTE* m = kThreshold[(f.height - 1 - y) % 4];
    BYTE four = 0;
    for (int k = 0; k < 4; ++k)
        if (ink.luminance <= m[k]) four |= static_cast<BYTE>(0x8 >> k);
    const BYTE pattern = static_cast<BYTE>(four << 4 | four);
    if (pattern == 0) return;
    // Ink bit j is file bit base + j.
    const int64_t base = int64_t{f.width} - f.anchorX - ink.left - ink.width;
    const int64_t q = base >= 0 ? base / 8 : -((7 - base) / 8);
    const int r = static_cast<int>(base - 8 * q);
    const BYTE* in = ink.bits.data() + static_cast<size_t>(y - f.anchorY - ink.top) * ink.stride;
    const int64_t bytes = static_cast<int64_t>(rowBytes);
    const auto span = ink.spans[static_cast<size_t>(y - f.anchorY - ink.top)];
    const auto from = static_cast<int64_t>(span.first), to = static_cast<int64_t>(span.second);
    // Ink byte jb goes to file bytes jb + q (its high bits) and jb + q + 1
    // (its low bits, none when r is 0); within the row both exist.
    const int64_t lo = std::max(from, -q), hi = std::min(to, bytes - 1 - q);
    for (int64_t jb = lo; jb < hi; ++jb) {
        const unsigned b = in[jb];
        out[jb + q] |= static_cast<BYTE>((b >> r) & pattern);
        out[jb + q + 1] |= static_cast<BYTE>((b << (8 - r)) & pattern);
    }
    // The bytes that reach into the row from beyond either end.
    if (const int64_t jb = -q - 1; jb >= from && jb < to) out[0] |= static_cast<BYTE>((unsigned{in[jb]} << (8 - r)) & pattern);
    if (const int64_t jb = bytes - 1 - q; jb >= from && jb < to) out[bytes - 1] |= static_cast<BYTE>((in[jb] >> r) & pattern);
    // Bits past the width are no pixels.
    const size_t full = static_cast<size_t>(f.width) / 8;
    if (full < rowBytes) {
        if (f.width % 8 != 0) out[full] &= static_cast<BYTE>(0xFF00 >> (f.width % 8));
        std::memset(out + full + (f.width % 8 != 0 ? 1 : 0), 0, rowBytes - full - (f.width % 8 != 0 ? 1 : 0));
    }
}

BOOL WriteAll(HANDLE file, const void* bytes, DWORD size) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) return FALSE;
    if (written != size) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

SHORT WatermarkIntensity(const OEMMARK& wm) { return std::clamp<SHORT>(wm.intensity, 0, 100); }

COLORREF WatermarkTextColor(const OEMMARK& wm) {
    const COLORREF color = wm.fontcolor & 0x00FFFFFF;
    const SHORT intensity = WatermarkIntensity(wm);
    if (intensity >= 100) return color;
    BYTE channels[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
    BYTE map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<BYTE>(i);
    BuildToneCurve(map, 256, 0, static_cast<SHORT>(100 - intensity));
    for (BYTE& c : channels) c = map[c];
    return RGB(channels[0], channels[1], channels[2]);
}

LOGFONTW WatermarkLogFont(const OEMMARK& wm) {
    LOGFONTW lf{};
    // The size as the editor keeps it, so that a foreign DEVMODE cannot ask for
    // a font of any height.
    const LONG size = std::clamp<SHORT>(wm.fontsize, 5, 150);
    lf.lfHeight = (size * 5) / 2 + 210;
    lf.lfWidth = lf.lfHeight / 2;
    lf.lfEscapement = wm.angle * 10;
    lf.lfOrientation = 0;
    lf.lfWeight = wm.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = wm.italic ? 1 : 0;
    lf.lfUnderline = wm.underline ? 1 : 0;
    lf.lfStrikeOut = wm.strikeout ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    for (int i = 0; i < LF_FACESIZE - 1 && wm.fontname[i] != 0; ++i) lf.lfFaceName[i] = wm.fontname[i];
    return lf;
}

std::u16string WatermarkBitmapFilePath(const WCHAR* name) {
    WCHAR folder[MAX_PATH + 1] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
    return tz::text::Format(u"%s\\%s\\%s\\%s", folder, u"KESTRO", u"TZ9050LB", name);
}

BOOL WriteWatermarkBitmap(const WatermarkBitmapFile& f, const OEMMARK& wm) {
    const std::u16string path = WatermarkBitmapFilePath(f.name);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const size_t rowBytes = static_cast<size_t>((f.width + 31) / 32) * 4;
    const size_t dataBytes = rowBytes * static_cast<size_t>(f.height);
    std::lock_guard<std::mutex> hold(g_inkLock);
    if (!InkOf(wm)) return FALSE;
    const InkRows rows = InkRowsOf(g_ink, f);
    // The white rows are written from one zeroed block rather than from a
    // whole 1-bit page, which would cost as much to clear as to write; the
    // text's rows go out a block at a time.
    const DWORD whiteBytes = static_cast<DWORD>(std::min<size_t>(dataBytes, kWhiteBlock));
    const size_t blockRows = std::max<size_t>(1, kWhiteBlock / rowBytes);
    const size_t textBytes = std::min<size_t>(static_cast<size_t>(rows.count), blockRows) * rowBytes;
    BYTE* white = static_cast<BYTE*>(GlobalAlloc(GPTR, whiteBytes));
    BYTE* block = textBytes > 0 ? static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, textBytes)) : nullptr;
    if (white == nullptr || (textBytes > 0 && block == nullptr)) {
        GlobalFree(white);
        GlobalFree(block);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    BYTE header[kHeaderBytes] = {};
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42;
    fileHeader.bfSize = static_cast<DWORD>(kHeaderBytes + dataBytes);
    fileHeader.bfOffBits = kHeaderBytes;
    BITMAPINFOHEADER infoHeader{};
    infoHeader.biSize = sizeof(BITMAPINFOHEADER);
    infoHeader.biWidth = f.width;
    infoHeader.biHeight = f.height;
    infoHeader.biPlanes = 1;
    infoHeader.biBitCount = 1;
    infoHeader.biCompression = BI_RGB;
    const RGBQUAD palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    std::memcpy(header, &fileHeader, sizeof fileHeader);
    std::memcpy(header + sizeof fileHeader, &infoHeader, sizeof infoHeader);
    std::memcpy(header + sizeof fileHeader + sizeof infoHeader, palette, sizeof palette);

    const std::u16string temporary = path + u".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        GlobalFree(white);
        GlobalFree(block);
        SetLastError(error);
        return FALSE;
    }
    auto writeWhite = [&](size_t bytes) {
        for (size_t done = 0; done < bytes;) {
            const DWORD n = static_cast<DWORD>(std::min<size_t>(bytes - done, whiteBytes));
            if (!WriteAll(file, white, n)) return false;
            done += n;
        }
        return true;
    };
    auto writeText = [&] {
        for (LONG y = rows.first; y < rows.first + rows.count;) {
            const LONG n = std::min<LONG>(static_cast<LONG>(blockRows), rows.first + rows.count - y);
            std::memset(block, 0, static_cast<size_t>(n) * rowBytes);
            for (LONG r = 0; r < n; ++r) InkRow(g_ink, f, y + r, block + static_cast<size_t>(r) * rowBytes, rowBytes);
            if (!WriteAll(file, block, static_cast<DWORD>(static_cast<size_t>(n) * rowBytes))) return false;
            y += n;
        }
        return true;
    };
    const size_t above = static_cast<size_t>(rows.first) * rowBytes;
    const size_t text = static_cast<size_t>(rows.count) * rowBytes;
    bool ok = WriteAll(file, header, sizeof fileHeader) && WriteAll(file, header + sizeof fileHeader, sizeof infoHeader) &&
              WriteAll(file, header + sizeof fileHeader + sizeof infoHeader, sizeof palette) && writeWhite(above) &&
              writeText() && writeWhite(dataBytes - above - text);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    GlobalFree(white);
    GlobalFree(block);
    if (ok && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) DeleteFileW(temporary.c_str());
    SetLastError(error);
    return ok ? TRUE : FALSE;
}
