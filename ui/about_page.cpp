/*
 * Serves the printer properties' about page: the dialog procedure paints the owner-drawn picture
 * control from bitmap resource IDB_ABOUT, hands page notifications to PageNotifyHandler as
 * PAGE_ABOUT, and sends help and context-menu requests to OpenContextHelp.
 */
#include "ui/about_page.h"

#include "platform/base/base.h"
#include "platform/machine/machine.h"
#include "platform/user/bitmap_resources.h"
#include "platform/user/controls.h"
#include "ui/about_picture.h"
#include "ui/intrface.h"
#include "ui/page_notify.h"

namespace {

// The picture stretched over the item, or dark grey when it has no width.
void DrawAboutPicture(const DRAWITEMSTRUCT& dis) {
    const RECT& rc = dis.rcItem;
    // The bitmap is loaded on every paint and deleted at the end, so no handle outlives a
    // WM_DRAWITEM.
    HBITMAP picture = LoadBitmapW(static_cast<HINSTANCE>(ModuleHandle()), MAKEINTRESOURCEW(IDB_ABOUT));
    BITMAP info{};
    // A failed load, an unreadable object or a zero width all take the dark grey fill instead of a
    // stretch from an empty source.
    if (picture != nullptr && GetObjectW(picture, sizeof(info), &info) != 0 && info.bmWidth != 0) {
        HDC source = CreateCompatibleDC(dis.hDC);
        HGDIOBJ old = SelectObject(source, picture);
        StretchBlt(dis.hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, source, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
        // The original object goes back into the memory DC before DeleteDC, so the bitmap is no
        // longer selected when it is deleted below.
        SelectObject(source, old);
        DeleteDC(source);
    } else {
        FillRect(dis.hDC, &rc, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
    }
    if (picture != nullptr) DeleteObject(picture);
}

}  // namespace

INT_PTR VersionDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OutputDebugStringA("VersionDlgProc\n");
            // TRUE lets the dialog manager give the default control the focus.
            return TRUE;
        case WM_DRAWITEM: {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Other controls and focus or selection redraws return FALSE, leaving them to default
            // handling.
            if (dis == nullptr || dis->CtlID != IDC_ABOUT_PICTURE || !(dis->itemAction & ODA_DRAWENTIRE)) return FALSE;
            DrawAboutPicture(*dis);
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
            // A null header is not passed on; the page then reports the message as unhandled.
            return nm != nullptr ? PageNotifyHandler(hDlg, nm->code, PAGE_ABOUT) : FALSE;
        }
        case WM_HELP:
        case WM_CONTEXTMENU:
            OpenContextHelp(hDlg, message, wParam, lParam);
            return TRUE;
        default:
            return FALSE;
    }
}
