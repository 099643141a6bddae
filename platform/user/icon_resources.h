// Icon resources of a module, held as data as the bitmap resources are: a
// module registers each icon under its resource id as its images, one for
// each size (32 x 32 for the notification area and the window, 16 x 16 for
// small places), and LoadIconW / LoadImageW(IMAGE_ICON) answer one image.
//
// Contract:
// - An image is its width, height and pixels, rows top-down, each pixel
//   0xAARRGGBB (alpha 0 is transparent). RegisterIconResource answers false
//   (nothing kept) for no image, or an image whose pixels do not match its
//   size.
// - LoadIconW answers the icon's 32 x 32 image (else its first) as a shared
//   handle that the module's registration owns: DestroyIcon of it does
//   nothing. LoadImageW(IMAGE_ICON) answers a new icon that the caller
//   destroys with DestroyIcon: the image of size cx x cy, else the image
//   nearest in width scaled to cx x cy; cx and cy 0 take the first image's
//   size, LR_DEFAULTSIZE 32 x 32. A missing resource answers NULL with
//   ERROR_RESOURCE_NAME_NOT_FOUND.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/user/bitmap_resources.h"

TZ_EXPORT HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
TZ_EXPORT BOOL DestroyIcon(HICON hIcon);

namespace tz::user {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top-down
};

inline constexpr int kIconSize = 32;

TZ_EXPORT bool RegisterIconResource(HINSTANCE module, WORD id, std::vector<IconImage> images);
TZ_EXPORT void UnregisterIconResources(HINSTANCE module);
// The image of an icon handle from LoadIconW or LoadImageW; null for
// another handle.
TZ_EXPORT const IconImage* IconImageOf(HICON icon);

}  // namespace tz::user
