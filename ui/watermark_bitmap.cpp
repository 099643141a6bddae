#include "ui/watermark_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

TextBox BoxOf(const WatermarkBitmapFile& f, LONG escapement, const SIZE& extent, const TEXTMETRICW& tm) {
    const double angle = escapement / 10.0 * M_PI / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double margin = tm.tmHeight / 4 + 2;
    const double u0 = -(extent.cx / 2) - margin, u1 = extent.cx - extent.cx / 2 + margin;
    const double v0 = -margin, v1 = tm.tmHeight + margin;
    auto at = [&](double u, double v) { return Point{f.anchorX + u * c + v * s, f.anchorY - u * s + v * c}; };
    return TextBox{{at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)}};
}

// Whether the 8 pixels (24 bytes) are all white.
bool AllWhite(const BYTE* pixels) {
    uint64_t words[3];
    std::memcpy(words, pixels, sizeof words);
    return (words[0] & words[1] & words[2]) == ~uint64_t{0};
}

// Sets the bits of one rendered row's pixels [x0, x1) from a row of 24-bit
// pixels (blue, green, red) that starts at pixel x0.
void ThresholdRow(const BYTE* pixels, LONG x0, LONG x1, LONG width, LONG height, LONG row, BYTE* bits) {
    const BYTE* m = kThreshold[(height - 1 - row) % 4];
    LONG x = x0;
    // The text is drawn in one colour, so the last luminance is kept.
    BYTE lastB = 0xFF, lastG = 0xFF, lastR = 0xFF;
    int luminance = 255;
    while (x < x1) {
        // White is never black: eight white pixels at a time are skipped.
        if (x + 8 <= x1 && AllWhite(pixels)) {
            x += 8;
            pixels += 24;
            continue;
        }
        if (pixels[0] != lastB || pixels[1] != lastG || pixels[2] != lastR) {
            lastB = pixels[0];
            lastG = pixels[1];
            lastR = pixels[2];
            luminance = (306 * lastR + 601 * lastG + 117 * lastB) >> 10;
        }
        const LONG k = width - 1 - x;
        if (luminance <= m[k % 4]) bits[k / 8] |= static_cast<BYTE>(0x80 >> (k % 8));
        ++x;
        pixels += 3;
    }
}

// The rows the text touches, 1-bit as in the file; the rows above and below
// are white.
struct TextRows {
    LONG first = 0;
    LONG count = 0;
    BYTE* bits = nullptr;
    TextRows() = default;
    TextRows(const TextRows&) = delete;
    TextRows& operator=(const TextRows&) = delete;
    ~TextRows() {
        if (bits != nullptr) GlobalFree(bits);
    }
};

// Draws the text into the section band by band over its box (the section
// is as wide as the box and kBandRows high) and sets the black bits of rows
// [top, bottom).
void DrawBands(HDC dc, BYTE* pixels, LONG sectionWidth, const TextBox& box, LONG top, LONG bottom,
               const WatermarkBitmapFile& f, const OEMMARK& wm, size_t length, BYTE* bits, size_t rowBytes) {
    const size_t stride = ((static_cast<size_t>(sectionWidth) * 24 + 31) / 32) * 4;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, WatermarkTextColor(wm));
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    for (LONG y = top; y < bottom; y += kBandRows) {
        const LONG rows = std::min(kBandRows, bottom - y);
        LONG x0 = 0, x1 = 0;
        box.Columns(y, y + rows, f.width, x0, x1);
        if (x0 >= x1) continue;
        // The band's first column is the section's left edge.
        const RECT fill{0, 0, x1 - x0, rows};
        FillRect(dc, &fill, white);
        TextOutW(dc, f.anchorX - x0, f.anchorY - y, wm.text, static_cast<int>(length));
        for (LONG r = 0; r < rows; ++r) {
            const BYTE* line = pixels + static_cast<size_t>(kBandRows - 1 - r) * stride;  // bottom-up
            ThresholdRow(line, x0, x1, f.width, f.height, y + r, bits + static_cast<size_t>(y + r - top) * rowBytes);
        }
    }
}

// Renders the text over its box only, into the rows the box spans.
BOOL RenderText(const WatermarkBitmapFile& f, const OEMMARK& wm, size_t rowBytes, TextRows& rows) {
    const size_t length = TextLength(wm);
    if (length == 0) return TRUE;
    HDC info = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = info != nullptr ? CreateCompatibleDC(info) : nullptr;
    const LOGFONTW lf = WatermarkLogFont(wm);
    HFONT font = dc != nullptr ? CreateFontIndirectW(&lf) : nullptr;
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    SIZE extent{};
    TEXTMETRICW tm{};
    bool ok = oldFont != nullptr && GetTextExtentPoint32W(dc, wm.text, static_cast<int>(length), &extent) &&
              GetTextMetricsW(dc, &tm);
    HBITMAP section = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    if (ok) {
        const TextBox box = BoxOf(f, lf.lfEscapement, extent, tm);
        LONG top = f.height, bottom = 0, left = f.width, right = 0;
        for (const Point& p : box.corners) {
            top = std::min(top, std::max<LONG>(0, static_cast<LONG>(std::floor(p.y)) - 1));
            bottom = std::max(bottom, std::min(f.height, static_cast<LONG>(std::ceil(p.y)) + 2));
            left = std::min(left, std::max<LONG>(0, static_cast<LONG>(std::floor(p.x)) - 1));
            right = std::max(right, std::min(f.width, static_cast<LONG>(std::ceil(p.x)) + 2));
        }
        if (top < bottom && left < right) {
            rows.bits = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<size_t>(bottom - top) * rowBytes));
            rows.first = top;
            rows.count = rows.bits != nullptr ? bottom - top : 0;
        }
        if (rows.bits != nullptr) {
            BITMAPINFO bmi{};
            bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bmi.bmiHeader.biWidth = right - left;
            bmi.bmiHeader.biHeight = kBandRows;
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = 24;
            bmi.bmiHeader.biCompression = BI_RGB;
            void* pixels = nullptr;
            section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
            oldBitmap = section != nullptr ? SelectObject(dc, section) : nullptr;
            ok = oldBitmap != nullptr;
            if (ok)
                DrawBands(dc, static_cast<BYTE*>(pixels), right - left, box, top, bottom, f, wm, length, rows.bits,
                          rowBytes);
        } else if (top < bottom && left < right) {
            ok = false;  // no memory for the rows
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
    TextRows rows;
    if (!RenderText(f, wm, rowBytes, rows)) return FALSE;
    // The white rows are written from one zeroed block rather than from a
    // whole 1-bit page, which would cost as much to clear as to write.
    const DWORD whiteBytes = static_cast<DWORD>(std::min<size_t>(dataBytes, kWhiteBlock));
    BYTE* white = static_cast<BYTE*>(GlobalAlloc(GPTR, whiteBytes));
    if (white == nullptr) {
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
    const size_t above = static_cast<size_t>(rows.first) * rowBytes;
    const size_t text = static_cast<size_t>(rows.count) * rowBytes;
    bool ok = WriteAll(file, header, sizeof fileHeader) && WriteAll(file, header + sizeof fileHeader, sizeof infoHeader) &&
              WriteAll(file, header + sizeof fileHeader + sizeof infoHeader, sizeof palette) && writeWhite(above) &&
              (text == 0 || WriteAll(file, rows.bits, static_cast<DWORD>(text))) &&
              writeWhite(dataBytes - above - text);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    GlobalFree(white);
    if (ok && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) DeleteFileW(temporary.c_str());
    SetLastError(error);
    return ok ? TRUE : FALSE;
}
