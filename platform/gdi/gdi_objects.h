// The GDI objects behind the handles, private to platform/gdi. Every public
// call takes the one GDI lock, then looks its handles up in the table of live
// objects, so a deleted or foreign handle is refused without being touched.
#pragma once

#include <memory>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/gdi/realized_font.h"

namespace tz::gdi {


enum class Kind { Dc, Bitmap, Font, Brush, Pen };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
    int selections = 0;  // drawing contexts that have it selected
};

// A device-independent section (or the 1 x 1 monochrome stock bitmap, which
// has no pixels to draw into).
struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    ~Bitmap() override;
    LONG width = 0;
    LONG height = 0;
    int bitsPerPixel = 0;  // 24 or 32; 0 for the stock bitmap
    bool bottomUp = true;
    size_t stride = 0;
    BYTE* bits = nullptr;
    bool ownsBits = true;  // false for the pixels of a window (CreateWindowDc)

    bool drawable() const { return bits != nullptr; }
    // The first byte of device row y (y from the top).
    BYTE* Row(LONG y) const {
        const LONG stored = bottomUp ? height - 1 - y : y;
        return bits + static_cast<size_t>(stored) * stride;
    }
    void Put(LONG x, LONG y, COLORREF c) const {
        BYTE* p = Row(y) + static_cast<size_t>(x) * static_cast<size_t>(bitsPerPixel / 8);
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
    }
    COLORREF Get(LONG x, LONG y) const {
        const BYTE* p = Row(y) + static_cast<size_t>(x) * static_cast<size_t>(bitsPerPixel / 8);
        return RGB(p[2], p[1], p[0]);
    }
    // Fills the pixels [x0, x1) x [y0, y1), clipped to the section.
    void Fill(LONG x0, LONG y0, LONG x1, LONG y1, COLORREF c) const;
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    ~Font() override;
    LOGFONTW lf{};
    std::unique_ptr<RealizedFont> realized;  // made on first use
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    COLORREF color = 0;
    int width = 1;
    bool hollow = false;
};

struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    bool memory = false;  // a memory context; else the display's
    bool window = false;  // made by CreateWindowDc
    Bitmap* bitmap = nullptr;
    Font* font = nullptr;
    Brush* brush = nullptr;
    Pen* pen = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
    int stretchMode = BLACKONWHITE;
    // A window's context: the surface over the window's pixels, and what keeps
    // those pixels alive while the context lives.
    std::unique_ptr<Bitmap> windowSurface;
    std::shared_ptr<void> keepPixels;
};

std::mutex& Lock();
// The live object of the handle and kind, else null with ERROR_INVALID_HANDLE.
Object* Find(HGDIOBJ h);
Dc* FindDc(HDC h);
// The surface a context draws into, or null when it has none (the display's
// context, a memory context with the stock bitmap).
Bitmap* Surface(Dc* dc);
// The font realized for drawing (made on first use); null when no face can be
// loaded at all.
RealizedFont* Realize(Font* font);

}  // namespace tz::gdi
