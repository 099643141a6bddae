// Drawing contexts, sections, fonts, brushes and pens: creation, selection,
// deletion and the context's drawing state.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "platform/base/memory.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/realized_font.h"
#include "platform/text/text.h"
#include "platform/user/user.h"

namespace tz::gdi {
namespace {

// The resolution GetDeviceCaps reports for both LOGPIXELSX and LOGPIXELSY, whatever the context.
constexpr LONG kDisplayDpi = 96;

// Every object handed out as a handle, keyed by its address. A handle is valid only while its
// pointer is in this set, and a lookup compares the pointer without dereferencing it. The set is
// read and changed under Lock().
std::set<Object*>& Live() {
    static std::set<Object*> live;
    return live;
}

// Registers a newly allocated object in the live set and passes it through, so creating and
// registering an object stay one expression.
template <typename T>
T* Add(T* object) {
    Live().insert(object);
    return object;
}

// Builds a registered stock font from a height, weight and face. The face is copied up to
// LF_FACESIZE - 1 units, and the rest of lf stays zero, so the name stays terminated.
Font* MakeStockFont(LONG height, LONG weight, const char16_t* face) {
    Font* font = Add(new Font);
    font->stock = true;
    font->lf.lfHeight = height;
    font->lf.lfWeight = weight;
    font->lf.lfCharSet = DEFAULT_CHARSET;
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) font->lf.lfFaceName[i] = face[i];
    return font;
}

// The stock objects, made once and never deleted.
struct Stock {
    // Indexed by the GetStockObject number. The entries between the brushes, pens and fonts set
    // below stay null, and GetStockObject hands back that null.
    Object* objects[DEFAULT_GUI_FONT + 1] = {};
    Bitmap* monoBitmap = nullptr;
    Stock() {
        // Indexed directly by i, which relies on WHITE_BRUSH being 0 and the brushes running
        // through BLACK_BRUSH in this order of lightness.
        const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                  RGB(0, 0, 0)};
        for (int i = WHITE_BRUSH; i <= BLACK_BRUSH; ++i) {
            Brush* brush = Add(new Brush);
            brush->color = greys[i];
            objects[i] = brush;
        }
        Brush* hollow = Add(new Brush);
        hollow->hollow = true;
        objects[NULL_BRUSH] = hollow;
        // Indexed by i - WHITE_PEN. The null pen's colour is never drawn because the pen is
        // hollow.
        const COLORREF pens[] = {RGB(255, 255, 255), RGB(0, 0, 0), 0};
        for (int i = WHITE_PEN; i <= NULL_PEN; ++i) {
            Pen* pen = Add(new Pen);
            pen->color = pens[i - WHITE_PEN];
            pen->hollow = i == NULL_PEN;
            objects[i] = pen;
        }
        objects[SYSTEM_FONT] = MakeStockFont(16, FW_BOLD, u"System");
        objects[DEFAULT_GUI_FONT] = MakeStockFont(-11, FW_NORMAL, u"MS Shell Dlg");
        // It has no bits, so drawable() is false, and a memory context holding it has no surface.
        monoBitmap = Add(new Bitmap);
        monoBitmap->width = 1;
        monoBitmap->height = 1;
        // Marking these stock makes DeleteObject return TRUE for them without freeing them, and
        // lets the stock bitmap sit in several contexts at once.
        for (Object* o : objects)
            if (o != nullptr) o->stock = true;
        monoBitmap->stock = true;
    }
};

Stock& Stocks() {
    // Allocated and never freed, so no stock object is destroyed during static destruction while
    // contexts may still point at it. The function-local static makes the first creation happen
    // once.
    static Stock* stock = new Stock;  // lives as long as the process
    return *stock;
}

template <typename T>
T* Fail(DWORD error, T* value = nullptr) {
    SetLastError(error);
    return value;
}

// Starts a context with the stock system font, white brush and black pen selected, plus the stock
// 1 x 1 bitmap for a memory context. Each of these gets its selection count raised, so DeleteDC
// can lower it again. The caller holds Lock().
Dc* MakeDc(bool memory) {
    Stock& stock = Stocks();
    Dc* dc = Add(new Dc);
    dc->memory = memory;
    dc->bitmap = memory ? stock.monoBitmap : nullptr;
    dc->font = static_cast<Font*>(stock.objects[SYSTEM_FONT]);
    dc->brush = static_cast<Brush*>(stock.objects[WHITE_BRUSH]);
    dc->pen = static_cast<Pen*>(stock.objects[BLACK_PEN]);
    for (Object* o : {static_cast<Object*>(dc->bitmap), static_cast<Object*>(dc->font),
                      static_cast<Object*>(dc->brush), static_cast<Object*>(dc->pen)})
        if (o != nullptr) ++o->selections;
    return dc;
}

// Compares the driver name with DISPLAY, folding only ASCII a-z to upper case. "display" matches.
// "DISPLAY2" fails because the character after the seventh is not 0. A shorter name stops at its
// terminator, since 0 never equals a letter.
bool IsDisplay(LPCWSTR driver) {
    static const char16_t kDisplay[] = u"DISPLAY";
    if (driver == nullptr) return false;
    size_t i = 0;
    for (; kDisplay[i] != 0; ++i) {
        char16_t c = driver[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != kDisplay[i]) return false;
    }
    return driver[i] == 0;
}

// Puts `next` in `slot` and returns what was there, keeping the counts of
// selections.
template <typename T>
T* Swap(T*& slot, T* next) {
    // The old count is lowered before the new one is raised, so reselecting the same object leaves
    // its count unchanged. next must not be null.
    T* old = slot;
    if (old != nullptr) --old->selections;
    ++next->selections;
    slot = next;
    return old;
}

}  // namespace

Bitmap::~Bitmap() {
    // Window surfaces do not own their pixels and the stock bitmap has none, so only pixels from
    // CreateDIBSection are released here.
    if (bits != nullptr && ownsBits) GlobalFree(bits);
}

Font::~Font() = default;

void Bitmap::Fill(LONG x0, LONG y0, LONG x1, LONG y1, COLORREF c) const {
    if (!drawable()) return;
    // Clips to the section. For example, Fill(-5, 2, 3, 9, c) on a 4 x 4 section covers x 0..2 and
    // y 2..3.
    x0 = std::max<LONG>(x0, 0);
    y0 = std::max<LONG>(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x0 >= x1 || y0 >= y1) return;
    const size_t pixel = static_cast<size_t>(bitsPerPixel / 8);
    const BYTE b = GetBValue(c), g = GetGValue(c), r = GetRValue(c);
    for (LONG y = y0; y < y1; ++y) {
        BYTE* p = Row(y) + static_cast<size_t>(x0) * pixel;
        // For a grey in 24-bit pixels every byte of the run has the same value, so the whole span
        // is one memset. In 32-bit pixels the fourth byte of each pixel must stay untouched, so
        // those pixels take the loop.
        if (b == g && g == r && (pixel == 3)) {
            std::memset(p, b, static_cast<size_t>(x1 - x0) * 3);
            continue;
        }
        for (LONG x = x0; x < x1; ++x, p += pixel) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

std::mutex& Lock() {
    // Not recursive. The helpers in this namespace expect the caller to hold it, and a public call
    // that holds it must not call another public call that takes it.
    static std::mutex lock;
    return lock;
}

Object* Find(HGDIOBJ h) {
    // Makes sure the stock objects exist and are registered before the lookup, so a stock handle
    // is found even on the first call.
    Stocks();
    Object* o = static_cast<Object*>(h);
    if (h == nullptr || Live().count(o) == 0) return Fail<Object>(ERROR_INVALID_HANDLE);
    return o;
}

Dc* FindDc(HDC h) {
    Object* o = Find(h);
    // Find has already set the error for an unknown handle; this sets the same error for a live
    // handle of another kind.
    if (o == nullptr || o->kind != Kind::Dc) return Fail<Dc>(ERROR_INVALID_HANDLE);
    return static_cast<Dc*>(o);
}

Bitmap* Surface(Dc* dc) { return dc->bitmap != nullptr && dc->bitmap->drawable() ? dc->bitmap : nullptr; }

RealizedFont* Realize(Font* font) {
    // A failed Make leaves realized empty, so each later call tries again.
    if (!font->realized) font->realized = RealizedFont::Make(font->lf);
    return font->realized.get();
}

// Counts every live object that is not stock, drawing contexts included.
int LiveObjectCount() {
    std::lock_guard<std::mutex> hold(Lock());
    int count = 0;
    for (const Object* o : Live())
        if (!o->stock) ++count;
    return count;
}

}  // namespace tz::gdi

using namespace tz::gdi;

HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR /*pwszDevice*/, LPCWSTR /*pszPort*/, const DEVMODEW* /*pdm*/) {
    std::lock_guard<std::mutex> hold(Lock());
    // Only the driver name is checked. Device, port and mode are ignored, and any context made
    // here is a display context.
    if (!IsDisplay(pwszDriver)) return Fail<HDC__>(ERROR_INVALID_PARAMETER);
    return reinterpret_cast<HDC>(MakeDc(false));
}

HDC CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
    // Takes no lock itself, since CreateDCW takes it.
    return CreateDCW(pszDriver, pszDevice, pszPort, pdm);
}

HDC CreateCompatibleDC(HDC hdc) {
    std::lock_guard<std::mutex> hold(Lock());
    // A null hdc is accepted; any other must be a live context. Either way the new context is a
    // memory context.
    if (hdc != nullptr && FindDc(hdc) == nullptr) return nullptr;
    return reinterpret_cast<HDC>(MakeDc(true));
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    // Releasing these counts lets the selected font, brush, pen and bitmap be deleted afterwards.
    // The window surface and the kept pixels go with the context itself.
    for (Object* o : {static_cast<Object*>(dc->bitmap), static_cast<Object*>(dc->font),
                      static_cast<Object*>(dc->brush), static_cast<Object*>(dc->pen)})
        if (o != nullptr) --o->selections;
    Live().erase(dc);
    delete dc;
    return TRUE;
}

HDC tz::gdi::CreateWindowDc(std::shared_ptr<void> keep, BYTE* pixels, LONG width, LONG height) {
    std::lock_guard<std::mutex> hold(Lock());
    // This is not a memory context, so SelectObject refuses to put a bitmap into it and the
    // window's pixels stay its surface.
    Dc* dc = MakeDc(false);
    dc->window = true;
    // Without pixels, or with an empty size, the context has no surface and drawing into it does
    // nothing.
    if (pixels != nullptr && width > 0 && height > 0) {
        dc->windowSurface = std::make_unique<Bitmap>();
        Bitmap& surface = *dc->windowSurface;
        surface.width = width;
        surface.height = height;
        surface.bitsPerPixel = 32;
        surface.bottomUp = false;
        // Rows are tightly packed 4-byte pixels stored from the top; for example, a width of 640
        // gives a stride of 2560.
        surface.stride = static_cast<size_t>(width) * 4;
        surface.bits = pixels;
        surface.ownsBits = false;
        dc->bitmap = &surface;
        ++surface.selections;
        dc->keepPixels = std::move(keep);
    }
    return reinterpret_cast<HDC>(dc);
}

bool tz::gdi::IsWindowDc(HDC hdc) {
    std::lock_guard<std::mutex> hold(Lock());
    const Object* o = Find(hdc);
    // Find sets ERROR_INVALID_HANDLE for an unknown handle. A live handle of another kind gives
    // false without setting an error.
    return o != nullptr && o->kind == Kind::Dc && static_cast<const Dc*>(o)->window;
}

int GetDeviceCaps(HDC hdc, int index) {
    // The display is the screen the windows are shown on; asked outside the lock.
    const int screen = index == HORZRES ? GetSystemMetrics(SM_CXSCREEN)
                       : index == VERTRES ? GetSystemMetrics(SM_CYSCREEN)
                                          : 0;
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return 0;
    Bitmap* surface = Surface(dc);
    // A memory context without a drawable surface reports 1 x 1 at 1 bit per pixel, matching the
    // stock bitmap. A display or window context reports the screen size at 32 bits.
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return kDisplayDpi;
    case HORZRES:
        return dc->memory ? (surface != nullptr ? surface->width : 1) : screen;
    case VERTRES:
        return dc->memory ? (surface != nullptr ? surface->height : 1) : screen;
    case BITSPIXEL:
        return dc->memory ? (surface != nullptr ? surface->bitsPerPixel : 1) : 32;
    default:
        return 0;
    }
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset) {
    std::lock_guard<std::mutex> hold(Lock());
    // Cleared first, so every failure leaves the caller's pointer null.
    if (ppvBits != nullptr) *ppvBits = nullptr;
    if (hdc != nullptr && FindDc(hdc) == nullptr) return nullptr;
    if (pbmi == nullptr || usage != DIB_RGB_COLORS || hSection != nullptr || offset != 0)
        return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    // Only uncompressed 24- and 32-bit sections are made. A negative height means the rows are
    // stored from the top.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        (h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB)
        return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
    // The height is widened before it is negated, so -2147483648 gives 2147483648 rows and is
    // refused below instead of overflowing.
    const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // Each row is padded to a multiple of 4 bytes. For example, 3 pixels at 24 bits are 72 bits,
    // and (72 + 31) / 32 = 3 words, or 12 bytes.
    const uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    // Keeps the row count within a LONG and the total size within 2^34 bytes before the size is
    // narrowed to SIZE_T.
    if (rows > 0x7FFFFFFF || stride * rows > (uint64_t{1} << 34)) return Fail<HBITMAP__>(ERROR_NOT_ENOUGH_MEMORY);
    // GPTR memory is zero-initialised, so a new section starts black.
    void* bits = GlobalAlloc(GPTR, static_cast<SIZE_T>(stride * rows));
    if (bits == nullptr) return Fail<HBITMAP__>(ERROR_NOT_ENOUGH_MEMORY);
    Bitmap* bitmap = Add(new Bitmap);
    bitmap->width = h.biWidth;
    bitmap->height = static_cast<LONG>(rows);
    bitmap->bitsPerPixel = h.biBitCount;
    bitmap->bottomUp = h.biHeight > 0;
    bitmap->stride = static_cast<size_t>(stride);
    bitmap->bits = static_cast<BYTE*>(bits);
    if (ppvBits != nullptr) *ppvBits = bits;
    return reinterpret_cast<HBITMAP>(bitmap);
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    std::lock_guard<std::mutex> hold(Lock());
    if (lplf == nullptr) return Fail<HFONT__>(ERROR_INVALID_PARAMETER);
    Font* font = Add(new Font);
    font->lf = *lplf;
    // Forces a terminator, so a face that fills the whole array is cut at LF_FACESIZE - 1 units.
    font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(font);
}

HFONT CreateFontIndirectA(const LOGFONTA* lplf) {
    if (lplf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW wide{};
    std::memcpy(&wide, lplf, offsetof(LOGFONTA, lfFaceName));  // the fields before the face are the same
    // strnlen bounds the read to LF_FACESIZE bytes when the face has no terminator.
    const std::string face(lplf->lfFaceName, strnlen(lplf->lfFaceName, LF_FACESIZE));
    const std::u16string name = tz::text::Cp936ToUtf16(face);
    // The copy stops at LF_FACESIZE - 1 units and wide was zeroed, so the face stays terminated.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), LF_FACESIZE - 1), wide.lfFaceName);
    // Takes no lock itself, since CreateFontIndirectW takes it.
    return CreateFontIndirectW(&wide);
}

namespace {

// The fields of CreateFontW / CreateFontA in a LOGFONTW, without the face.
LOGFONTW FontFields(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                    DWORD quality, DWORD pitchAndFamily) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Each DWORD is narrowed to a byte, so only its low 8 bits survive; for example, 0x101 becomes
    // 1.
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    return lf;
}

}  // namespace

HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
    LOGFONTW lf = FontFields(cHeight, cWidth, cEscapement, cOrientation, cWeight, bItalic, bUnderline, bStrikeOut,
                             iCharSet, iOutPrecision, iClipPrecision, iQuality, iPitchAndFamily);
    // A null face gives an empty name, and a longer one is cut at LF_FACESIZE - 1 units. The
    // remaining units stay zero from FontFields.
    for (int i = 0; pszFaceName != nullptr && pszFaceName[i] != 0 && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirectW(&lf);
}

HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    // A null face is converted as an empty string. The converted name lives until CreateFontW
    // returns.
    const std::u16string face = tz::text::Cp936ToUtf16(pszFaceName != nullptr ? pszFaceName : "");
    return CreateFontW(cHeight, cWidth, cEscapement, cOrientation, cWeight, bItalic, bUnderline, bStrikeOut, iCharSet,
                       iOutPrecision, iClipPrecision, iQuality, iPitchAndFamily, face.c_str());
}

HBRUSH CreateSolidBrush(COLORREF color) {
    std::lock_guard<std::mutex> hold(Lock());
    Brush* brush = Add(new Brush);
    // Clears the high byte; for example, 0x02FF0000 is stored as 0x00FF0000.
    brush->color = color & 0x00FFFFFF;
    return reinterpret_cast<HBRUSH>(brush);
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    std::lock_guard<std::mutex> hold(Lock());
    // Only solid and null pens exist. A null pen keeps its colour and width but draws nothing.
    if (iStyle != PS_SOLID && iStyle != PS_NULL) return Fail<HPEN__>(ERROR_INVALID_PARAMETER);
    Pen* pen = Add(new Pen);
    pen->color = color & 0x00FFFFFF;
    // Widths below 1 become 1, so a zero-width pen still draws a one-pixel edge.
    pen->width = std::max(cWidth, 1);
    pen->hollow = iStyle == PS_NULL;
    return reinterpret_cast<HPEN>(pen);
}

HGDIOBJ GetStockObject(int i) {
    std::lock_guard<std::mutex> hold(Lock());
    // No error is set for an index that is out of range or that has no stock object.
    if (i < 0 || i > DEFAULT_GUI_FONT) return nullptr;
    return Stocks().objects[i];
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    // When the context is invalid, Find is not called, so the error stays the one FindDc set.
    Object* o = dc != nullptr ? Find(h) : nullptr;
    if (o == nullptr) return nullptr;
    switch (o->kind) {
    case Kind::Font:
        return Swap(dc->font, static_cast<Font*>(o));
    case Kind::Brush:
        return Swap(dc->brush, static_cast<Brush*>(o));
    case Kind::Pen:
        return Swap(dc->pen, static_cast<Pen*>(o));
    case Kind::Bitmap: {
        Bitmap* bitmap = static_cast<Bitmap*>(o);
        // A bitmap goes into one memory context at a time.
        if (!dc->memory || (bitmap->selections > 0 && bitmap != dc->bitmap && !bitmap->stock))
            return Fail<void>(ERROR_INVALID_PARAMETER);
        // Returns the bitmap that was selected before, which may be the stock one.
        return Swap(dc->bitmap, bitmap);
    }
    case Kind::Dc:
        break;
    }
    return Fail<void>(ERROR_INVALID_PARAMETER);
}

BOOL DeleteObject(HGDIOBJ ho) {
    std::lock_guard<std::mutex> hold(Lock());
    Object* o = Find(ho);
    // Contexts are deleted through DeleteDC, not here.
    if (o == nullptr || o->kind == Kind::Dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock objects report success without being freed.
    if (o->stock) return TRUE;
    // An object still selected into any context is refused. Selecting it out, or deleting the
    // context, lowers the count.
    if (o->selections > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Live().erase(o);
    // For a bitmap this frees its owned pixels; for a font it frees its realized form.
    delete o;
    return TRUE;
}

int GetObjectW(HGDIOBJ h, int cbBuffer, LPVOID pv) {
    std::lock_guard<std::mutex> hold(Lock());
    Object* o = Find(h);
    if (o == nullptr) return 0;
    if (o->kind == Kind::Bitmap) {
        constexpr int kBitmapSize = static_cast<int>(sizeof(BITMAP));
        // A null buffer asks only for the size.
        if (pv == nullptr) return kBitmapSize;
        if (cbBuffer < kBitmapSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        const Bitmap& b = *static_cast<Bitmap*>(o);
        BITMAP info{};
        info.bmWidth = b.width;
        info.bmHeight = b.height;
        // The stock bitmap has no pixels, so it reports a 2-byte row and 1 bit per pixel.
        info.bmWidthBytes = b.drawable() ? static_cast<LONG>(b.stride) : 2;
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(b.drawable() ? b.bitsPerPixel : 1);
        info.bmBits = b.bits;
        std::memcpy(pv, &info, sizeof(info));
        return kBitmapSize;
    }
    if (o->kind == Kind::Brush) {
        constexpr int kBrushSize = static_cast<int>(sizeof(LOGBRUSH));
        if (pv == nullptr) return kBrushSize;
        if (cbBuffer < kBrushSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        const Brush& b = *static_cast<Brush*>(o);
        // A hollow brush reads back as BS_NULL with colour 0.
        const LOGBRUSH info{b.hollow ? BS_NULL : BS_SOLID, b.hollow ? 0 : b.color, 0};
        std::memcpy(pv, &info, sizeof(info));
        return kBrushSize;
    }
    // Pens and contexts have no description here.
    if (o->kind != Kind::Font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    constexpr int kSize = static_cast<int>(sizeof(LOGFONTW));
    if (pv == nullptr) return kSize;
    if (cbBuffer < kSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(pv, &static_cast<Font*>(o)->lf, sizeof(LOGFONTW));
    return kSize;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    // Stores the colour with its high byte cleared and returns the previous colour.
    return std::exchange(dc->textColor, color & 0x00FFFFFF);
}

COLORREF GetTextColor(HDC hdc) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    return dc == nullptr ? CLR_INVALID : dc->textColor;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    return std::exchange(dc->bkColor, color & 0x00FFFFFF);
}

COLORREF GetBkColor(HDC hdc) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    return dc == nullptr ? CLR_INVALID : dc->bkColor;
}

int GetBkMode(HDC hdc) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    return dc == nullptr ? 0 : dc->bkMode;
}

int SetBkMode(HDC hdc, int mode) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return 0;
    // Only TRANSPARENT and OPAQUE are accepted. Any other mode leaves the context's mode
    // unchanged.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(dc->bkMode, mode);
}

UINT SetTextAlign(HDC hdc, UINT align) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return GDI_ERROR;
    // Any combination of flags is stored unchecked, and the previous value is returned.
    return std::exchange(dc->align, align);
}

int SetStretchBltMode(HDC hdc, int mode) {
    std::lock_guard<std::mutex> hold(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return 0;
    // Values outside BLACKONWHITE through HALFTONE are refused and leave the mode unchanged.
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(dc->stretchMode, mode);
}
