// Bitmap resources of a module, held as data as the dialog templates are:
// a module registers each of its bitmaps under its resource id as a packed
// device-independent bitmap (BITMAPINFOHEADER, palette, pixels, as a bitmap
// resource is stored), and LoadBitmapW / LoadImageW make a section of it.
//
// Contract:
// - The packed bitmap may have 1, 4, 8, 24 or 32 bits a pixel, BI_RGB, either
//   row order. RegisterBitmapResource answers false (nothing kept) for
//   anything else, or for data shorter than its header, palette and pixels
//   say.
// - LoadBitmapW and LoadImageW(IMAGE_BITMAP) answer a new 24-bit bottom-up
//   section of the bitmap's size with its pixels, whatever the stored depth;
//   the caller deletes it with DeleteObject. A missing resource answers NULL
//   with ERROR_RESOURCE_NAME_NOT_FOUND. LoadImageW takes cx and cy 0 (or
//   LR_DEFAULTSIZE) for the stored size, else stretches to cx x cy; loading
//   from a file (LR_LOADFROMFILE) and other image types answer NULL with
//   ERROR_INVALID_PARAMETER. IMAGE_ICON loads an icon resource
//   (icon_resources.h).
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

TZ_EXPORT HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
TZ_EXPORT HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);

namespace tz::user {

TZ_EXPORT bool RegisterBitmapResource(HINSTANCE module, WORD id, std::vector<BYTE> packedDib);
TZ_EXPORT void UnregisterBitmapResources(HINSTANCE module);

}  // namespace tz::user
