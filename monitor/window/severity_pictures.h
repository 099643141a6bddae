// The three severity pictures of the status window, drawn for this package
// by code: 75 x 60 pixels, 24 bits, on the dialog's face colour.
//   328 (normal):  a green disc with a white tick
//   329 (error):   a red disc with a white cross
//   330 (warning): an amber triangle with a black exclamation mark
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace tz::monitor {

inline constexpr int kPictureWidth = 75;
inline constexpr int kPictureHeight = 60;

// The picture's resource id for a status row's severity (0, 1, 2; any
// other counts as normal).
uint16_t SeverityPictureId(int severity);
// The picture as its bitmap resource is stored: a packed 24-bit bitmap
// (header, then rows bottom-up, 3 bytes a pixel in the order blue, green,
// red, each row padded to 4 bytes).
std::vector<BYTE> SeverityPicture(uint16_t pictureId);
// The place of a picture of `width` x `height` in the item rectangle:
// centred, each dimension shrunk to the rectangle's when larger.
RECT PicturePlace(const RECT& item, int width, int height);

}  // namespace tz::monitor
