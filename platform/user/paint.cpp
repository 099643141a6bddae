// Painting of the controls that keep a picture: the marks of what must be
// painted, WM_DRAWITEM with a drawing context over the control's picture,
// bitmap statics, GetDC / ReleaseDC and RedrawWindow.

#include <algorithm>

#include "platform/user/painting.h"
#include "platform/user/window_model.h"

namespace tz::user::detail {

namespace {

// Each channel is 0xF0, so this equals RGB(240, 240, 240) whatever the byte order.
constexpr uint32_t kFace = 0x00F0F0F0;  // the dialog face colour, as 32-bit pixels hold it

bool IsBitmapStatic(const Window& w) { return w.kind == Kind::Static && (w.style & SS_TYPEMASK) == SS_BITMAP; }

// Gives the window a picture of its client size, a fresh one in the face
// colour when the size changed (contexts made before keep the old pixels).
void FitPicture(Window& w) {
    // A rectangle with a negative extent gives a width or height of 0, and so an empty picture.
    const LONG width = std::max<LONG>(w.rect.right - w.rect.left, 0);
    const LONG height = std::max<LONG>(w.rect.bottom - w.rect.top, 0);
    // While the size is unchanged, the existing pixels and what was drawn into them are kept.
    if (w.picture && w.pictureWidth == width && w.pictureHeight == height) return;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    w.picture = std::make_shared<std::vector<uint32_t>>(pixels, kFace);
    w.pictureWidth = width;
    w.pictureHeight = height;
}

HDC PictureDc(Window& w) {
    FitPicture(w);
    // The context shares ownership of the pixel buffer; the caller must release it with DeleteDC.
    return tz::gdi::CreateWindowDc(w.picture, reinterpret_cast<BYTE*>(w.picture->data()), w.pictureWidth,
                                   w.pictureHeight);
}

bool Below(HWND window, HWND within) {
    // The walk starts at the window itself and climbs parents only while the window is a child, so
    // Below(x, x) is true.
    for (Window* w = Find(window); w; w = w->child ? Find(w->parent) : nullptr)
        if (w->handle == within) return true;
    return false;
}

}  // namespace

bool KeepsPicture(const Window& w) { return w.kind == Kind::OwnerDraw || IsBitmapStatic(w); }

void Invalidate(Window& w) {
    if (KeepsPicture(w)) w.needsPaint = true;
    // Recursion visits every child, including those without a picture, so marks reach pictured
    // grandchildren below a plain child.
    for (HWND child : w.children)
        if (Window* c = Find(child)) Invalidate(*c);
    ++TheModel().revision;
}

void PaintPending(HWND within) {
    std::vector<HWND> due;
    for (auto& [handle, w] : TheModel().windows)
        if (w->handle && w->needsPaint && IsWindowVisible(handle) && (!within || Below(handle, within)))
            due.push_back(handle);
    // A drawing may make, destroy or mark windows: each is looked up again.
    for (HWND handle : due) {
        Window* w = Find(handle);
        // The mark is cleared before WM_PAINT is sent, so a drawing that marks the window again
        // leaves it due for the next pass.
        if (!w || !w->needsPaint) continue;
        w->needsPaint = false;
        SendMessageW(handle, WM_PAINT, 0, 0);
    }
}

void PaintControl(Window& w) {
    w.needsPaint = false;
    HWND handle = w.handle;
    HDC dc = PictureDc(w);
    RECT item{0, 0, w.pictureWidth, w.pictureHeight};
    if (w.kind == Kind::OwnerDraw) {
        DRAWITEMSTRUCT dis{};
        // The control type comes from the class's kind, not the window's: a Static class gives
        // ODT_STATIC, and every other class gives ODT_BUTTON.
        dis.CtlType = w.cls->kind == Kind::Static ? ODT_STATIC : ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(w.id);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (w.style & WS_DISABLED) ? ODS_DISABLED : 0;
        dis.hwndItem = handle;
        dis.hDC = dc;
        dis.rcItem = item;
        // A control without a parent gets no WM_DRAWITEM, but its context is still deleted below.
        if (w.parent) SendMessageW(w.parent, WM_DRAWITEM, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&dis));
    } else {
        HBRUSH face = CreateSolidBrush(RGB(240, 240, 240));
        FillRect(dc, &item, face);
        DeleteObject(face);
        BITMAP info{};
        if (w.image && GetObjectW(w.image, sizeof(info), &info)) {
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, w.image);
            // The bitmap is copied only when it could be selected, and the old object is restored
            // before DeleteDC.
            if (old) {
                BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
                SelectObject(source, old);
            }
            DeleteDC(source);
        }
    }
    DeleteDC(dc);
    ++TheModel().revision;
}

LRESULT StaticImage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Any message other than STM_SETIMAGE only answers the current image and changes nothing.
    if (!IsBitmapStatic(w) || wParam != IMAGE_BITMAP) return 0;
    HBITMAP old = w.image;
    if (msg == STM_SETIMAGE) {
        w.ownsImage = false;  // a bitmap the static loaded itself is the caller's from now on
        w.image = reinterpret_cast<HBITMAP>(lParam);
        BITMAP info{};
        if (w.image && GetObjectW(w.image, sizeof(info), &info))
            SetWindowPos(w.handle, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
        Invalidate(w);
    }
    return reinterpret_cast<LRESULT>(old);
}

void LoadNamedImage(Window& w) {
    if (!IsBitmapStatic(w) || w.text.size() < 2 || w.text[0] != u'#') return;
    unsigned id = 0;
    for (size_t i = 1; i < w.text.size(); ++i) {
        // The check on id stops the loop before id can overflow. For example, "#131" gives 131,
        // while "#0" and "#70000" are rejected at the next check.
        if (w.text[i] < u'0' || w.text[i] > u'9' || id > 0xFFFF) return;
        id = id * 10 + (w.text[i] - u'0');
    }
    if (id == 0 || id > 0xFFFF) return;
    HBITMAP bitmap = LoadBitmapW(w.instance, MAKEINTRESOURCEW(static_cast<WORD>(id)));
    if (!bitmap) return;
    StaticImage(w, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    // Set after StaticImage, because StaticImage clears ownsImage.
    w.ownsImage = true;
}

void FreeOwnedImage(Window& w) {
    // Deletes only an image the static loaded itself; a caller's bitmap is just let go.
    if (w.ownsImage && w.image) DeleteObject(w.image);
    w.ownsImage = false;
    w.image = nullptr;
}

}  // namespace tz::user::detail

namespace tz::user {

Picture PictureOf(HWND window) {
    using namespace detail;
    Picture p;
    Window* w = Find(window);
    if (!w || !KeepsPicture(*w)) return p;
    // Fitting first makes the picture follow the window's current size. The pixels are returned as
    // a copy.
    FitPicture(*w);
    p.width = w->pictureWidth;
    p.height = w->pictureHeight;
    p.pixels = *w->picture;
    return p;
}

}  // namespace tz::user

using namespace tz::user::detail;

HDC GetDC(HWND hwnd) {
    // NULL means the screen, which gets a context with no picture. An unknown window gets no
    // context at all.
    if (!hwnd) return tz::gdi::CreateWindowDc(nullptr, nullptr, 0, 0);
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    if (!KeepsPicture(*w)) return tz::gdi::CreateWindowDc(nullptr, nullptr, 0, 0);
    return PictureDc(*w);
}

int ReleaseDC(HWND, HDC hdc) {
    // The window argument is unused; a context that is not a window's, or that fails to delete,
    // answers 0.
    if (!tz::gdi::IsWindowDc(hdc) || !DeleteDC(hdc)) return 0;
    // What was drawn is shown again.
    ++TheModel().revision;
    return 1;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    // The rectangle and erase flag are unused. NULL marks every top-level window and, through
    // Invalidate, all of their children.
    if (!hwnd) {
        for (auto& [handle, w] : TheModel().windows)
            if (w->handle && !w->child) Invalidate(*w);
        return TRUE;
    }
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    Invalidate(*w);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!Find(hwnd)) return FALSE;
    PaintPending(hwnd);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT*, void*, UINT flags) {
    // With RDW_NOCHILDREN, only the target is marked. RDW_VALIDATE clears only the target's own
    // mark, after any marking, so it wins when both flags are given.
    Window* w = hwnd ? Find(hwnd) : nullptr;
    if (hwnd && !w) return FALSE;
    auto mark = [flags](Window& target) {
        if (flags & RDW_INVALIDATE) {
            if (flags & RDW_NOCHILDREN) {
                if (KeepsPicture(target)) target.needsPaint = true;
            } else {
                Invalidate(target);
            }
        }
        if (flags & RDW_VALIDATE) target.needsPaint = false;
    };
    if (w) {
        mark(*w);
    } else {
        for (auto& [handle, top] : TheModel().windows)
            if (top->handle && !top->child) mark(*top);
    }
    ++TheModel().revision;
    // With a NULL window, PaintPending paints every marked window.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintPending(hwnd);
    return TRUE;
}
