/*
 * Draws the wizard's pictures into 24-bit top-down DIB sections instead of loading them, so each
 * one matches the pixel size it is shown at. Canvas owns a memory context with the section
 * selected. Fill, Gradient and Text paint onto it, and Take hands the bitmap to the caller.
 * Background paints the band, the rule and the heading shared by the page pictures. Printer paints
 * the printer picture from blocks placed as fractions of the size. DrawWizardBitmap picks a
 * painter by id and adds the welcome text.
 */
#include "setup/wizard/wizard_bitmaps.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "setup/wizard/wizard_ids.h"

namespace setup::wizard {
namespace {

// A drawing surface: a section selected into a memory context.
class Canvas {
public:
    explicit Canvas(SIZE size) : size_(size) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.cx;
        // A negative height puts row 0 first in memory, which the row arithmetic in Gradient
        // relies on.
        info.bmiHeader.biHeight = -size.cy;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        // Rows of a 24-bit DIB are padded to a multiple of 4 bytes: a width of 427 gives 1281
        // bytes, rounded up to 1284.
        stride_ = (static_cast<size_t>(size.cx) * 3 + 3) & ~size_t{3};
    }
    ~Canvas() {
        // After Take, bitmap_ is null, so only the context is deleted and the caller keeps the
        // bitmap.
        if (bitmap_ != nullptr) {
            SelectObject(dc_, old_);
            DeleteObject(bitmap_);
        }
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_; }
    // The bitmap, handed over to the caller.
    HBITMAP Take() {
        // Deselecting first lets the caller select the bitmap into another context.
        SelectObject(dc_, old_);
        HBITMAP bitmap = bitmap_;
        bitmap_ = nullptr;
        return bitmap;
    }

    void Fill(LONG left, LONG top, LONG right, LONG bottom, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        const RECT area{left, top, right, bottom};
        FillRect(dc_, &area, brush);
        DeleteObject(brush);
    }
    // A vertical gradient from `top` colour to `bottom` colour over the band.
    void Gradient(LONG left, LONG right, COLORREF top, COLORREF bottom) {
        // The bytes are written directly, blue first, into columns clamped to [0, width). For a
        // height of 267, t runs from 0 at row 0 to 1 at row 266. Red from 20 to 70 at t = 0.5
        // gives 45, truncated toward zero.
        for (LONG y = 0; y < size_.cy; ++y) {
            const double t = size_.cy > 1 ? static_cast<double>(y) / (size_.cy - 1) : 0;
            const auto mix = [t](int a, int b) { return static_cast<BYTE>(a + (b - a) * t); };
            const BYTE r = mix(GetRValue(top), GetRValue(bottom));
            const BYTE g = mix(GetGValue(top), GetGValue(bottom));
            const BYTE b = mix(GetBValue(top), GetBValue(bottom));
            BYTE* row = bits_ + static_cast<size_t>(y) * stride_;
            for (LONG x = std::max<LONG>(left, 0); x < std::min(right, size_.cx); ++x) {
                row[3 * x] = b;
                row[3 * x + 1] = g;
                row[3 * x + 2] = r;
            }
        }
    }
    void Text(LONG x, LONG y, const char16_t* text, LONG height, LONG weight, COLORREF colour) {
        LOGFONTW face{};
        // A negative height asks for that character height in pixels.
        face.lfHeight = -height;
        face.lfWeight = weight;
        face.lfCharSet = DEFAULT_CHARSET;
        // Three units: the two-character face name and its terminating null.
        std::char_traits<char16_t>::copy(face.lfFaceName, u"宋体", 3);
        HFONT font = CreateFontIndirectW(&face);
        HGDIOBJ previous = SelectObject(dc_, font);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, colour);
        // An empty string passes length 0 and draws nothing.
        TextOutW(dc_, x, y, text, static_cast<int>(std::char_traits<char16_t>::length(text)));
        SelectObject(dc_, previous);
        DeleteObject(font);
    }

private:
    SIZE size_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    BYTE* bits_ = nullptr;
    size_t stride_ = 0;
};

constexpr COLORREF kBandTop = RGB(20, 60, 130);
constexpr COLORREF kBandBottom = RGB(70, 130, 200);
constexpr COLORREF kAccent = RGB(190, 20, 30);  // the printer's red
constexpr COLORREF kWhite = RGB(255, 255, 255);

void Background(Canvas& canvas, SIZE size) {
    // For a 427-pixel-wide picture the band is 120 pixels, followed by the 3-pixel red rule.
    const LONG band = static_cast<LONG>(size.cx * kBandShare);
    canvas.Fill(0, 0, size.cx, size.cy, kWhite);
    canvas.Gradient(0, band, kBandTop, kBandBottom);
    // A red rule between the band and the page.
    canvas.Fill(band, 0, band + 3, size.cy, kAccent);
    canvas.Text(12, 16, u"KESTRO", std::max<LONG>(size.cy / 18, 14), 700, kWhite);
}

// A printer in a few blocks: paper, body, lamp, tray.
void Printer(Canvas& canvas, SIZE size) {
    canvas.Fill(0, 0, size.cx, size.cy, kWhite);
    // Fractions are truncated: at 96 by 96, (0.28, 0.08) to (0.72, 0.36) fills (26, 7) to (69,
    // 34).
    const auto at = [&](double fx, double fy) { return POINT{static_cast<LONG>(fx * size.cx), static_cast<LONG>(fy * size.cy)}; };
    const auto block = [&](double x0, double y0, double x1, double y1, COLORREF colour) {
        const POINT a = at(x0, y0), b = at(x1, y1);
        canvas.Fill(a.x, a.y, b.x, b.y, colour);
    };
    // Later blocks paint over earlier ones, so the strips lie on the paper and the body covers the
    // paper's lower edge.
    block(0.28, 0.08, 0.72, 0.36, RGB(250, 250, 250));  // paper in
    block(0.30, 0.14, 0.62, 0.17, RGB(60, 60, 60));
    block(0.30, 0.22, 0.55, 0.25, kAccent);
    block(0.10, 0.34, 0.90, 0.72, RGB(90, 95, 105));    // body
    block(0.12, 0.36, 0.88, 0.46, RGB(150, 155, 165));
    block(0.74, 0.52, 0.82, 0.58, RGB(40, 200, 60));    // lamp
    block(0.20, 0.66, 0.80, 0.90, RGB(245, 245, 245));  // paper out
    block(0.26, 0.74, 0.70, 0.77, RGB(60, 60, 60));
    block(0.26, 0.81, 0.50, 0.84, kAccent);
}

}  // namespace

HBITMAP DrawWizardBitmap(WORD id, SIZE size) {
    // A zero or negative size yields no bitmap, and no section is created.
    if (size.cx <= 0 || size.cy <= 0) return nullptr;
    Canvas canvas(size);
    if (id == kPrinterBitmap) {
        Printer(canvas, size);
        return canvas.Take();
    }
    // Every id other than the printer's gets the background, and only the welcome id adds text to
    // it.
    Background(canvas, size);
    if (id == kWelcomeBitmap) {
        // At a height of 267: title 14 and body 12 (both floors), titles at y 33 and 54, body
        // lines from 89 every 18.
        const LONG left = static_cast<LONG>(size.cx * kBandShare) + 24;
        const LONG title = std::max<LONG>(size.cy / 20, 14);
        const LONG body = std::max<LONG>(size.cy / 34, 12);
        canvas.Text(left, size.cy / 8, u"欢迎使用 KESTRO 红黑激光打印机", title, 700, RGB(20, 60, 130));
        canvas.Text(left, size.cy / 8 + title * 3 / 2, u"驱动安装/卸载向导", title, 700, RGB(20, 60, 130));
        const char16_t* lines[] = {u"本向导将在您的计算机上安装或卸载 TZ9050LB 打印机的",
                                   u"本地(USB)打印驱动和网络打印驱动，以及状态监视程序",
                                   u"和打印日志。",
                                   u"",
                                   u"安装本地打印驱动之前，请接通打印机电源，并用USB线",
                                   u"连接打印机和计算机。",
                                   u"",
                                   u"单击“下一步”继续。"};
        LONG y = size.cy / 8 + title * 4;
        // Empty strings draw nothing but still advance y, leaving blank lines.
        for (const char16_t* line : lines) {
            canvas.Text(left, y, line, body, 400, RGB(30, 30, 30));
            y += body * 3 / 2;
        }
    }
    return canvas.Take();
}

}  // namespace setup::wizard
