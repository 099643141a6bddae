// Painting of the controls that keep a picture: owner-drawn buttons and
// statics (BS_OWNERDRAW, SS_OWNERDRAW) and bitmap statics (SS_BITMAP).
//
// Contract:
// - Each such control keeps a picture the size of its client area, 32 bits a
//   pixel; it starts in the dialog face colour (RGB 240, 240, 240) and keeps
//   what was last drawn into it, as a window on the screen does.
// - A control must be painted when it is made, shown, resized, enabled or
//   disabled, and after InvalidateRect or RedrawWindow(RDW_INVALIDATE) on it
//   or on any window above it (a parent's invalidation reaches its
//   children). The painting happens when the thread's queue has no posted
//   message left (GetMessageW, PeekMessageW, a modal loop, before the user is
//   asked to act), or at once through UpdateWindow or
//   RedrawWindow(RDW_UPDATENOW); hidden controls wait until they are shown.
// - Painting an owner-drawn control sends WM_DRAWITEM to its parent (wParam
//   the control id) with a DRAWITEMSTRUCT: ODT_BUTTON or ODT_STATIC, the
//   control id, ODA_DRAWENTIRE, ODS_DISABLED when disabled, the control, a
//   drawing context over the control's picture and rcItem = its client
//   rectangle. The context is released after the message. A bitmap static
//   paints the face colour and its image (STM_SETIMAGE) at its top left.
// - GetDC(control) gives a context over the same picture (a window without
//   a picture, or NULL for the screen: a context that draws nothing, 96 dots
//   per inch); ReleaseDC frees it and answers 1, 0 for a context that is not
//   a window's.
// What a person sees of a picture is tz::user::PictureOf (model.h).
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/bitmap_resources.h"
#include "platform/user/user.h"

TZ_EXPORT HDC GetDC(HWND hWnd);
TZ_EXPORT int ReleaseDC(HWND hWnd, HDC hDC);

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;
// RDW_INVALIDATE marks the window (and its children unless RDW_NOCHILDREN),
// RDW_VALIDATE clears those marks, RDW_UPDATENOW or RDW_ERASENOW paints what
// is marked at once. The rectangle and region are not used: a control is
// painted whole.
TZ_EXPORT BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, void* hrgnUpdate, UINT flags);

// Static controls' images
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
// STM_SETIMAGE (wParam IMAGE_BITMAP, lParam the HBITMAP) on an SS_BITMAP
// static: the control shows the bitmap, takes its size (as SS_BITMAP does
// without SS_REALSIZECONTROL) and answers the bitmap it showed before; the
// bitmap stays the caller's. Other image types or statics answer NULL.
// A bitmap static whose text names a bitmap resource of its module by
// number ("#131", as a template gives it) shows that bitmap from the start
// (LoadBitmapW) and deletes it when it is destroyed, unless STM_SETIMAGE
// replaced it: then the handle it answers is the caller's to delete.
