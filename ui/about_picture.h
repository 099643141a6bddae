// The plug-in's about picture, bitmap resource 328: a small drawing of the
// printer, a sheet with a black and a red line coming out of its top, held
// as an 8-bit packed bitmap as the resource is stored.
#pragma once

#include <vector>

#include "platform/base/base.h"

constexpr WORD IDB_ABOUT = 328;
constexpr LONG kAboutPictureSize = 32;  // width and height in pixels

// The packed bitmap: header, palette, rows bottom-up.
std::vector<BYTE> AboutPicture();
