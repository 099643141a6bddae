#include "monitor/window/tray_icon_picture.h"

#include <cstdint>

namespace tz::monitor {

namespace {

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kOutline = 0xFF303840;
constexpr uint32_t kBody = 0xFF9AA4AE;
constexpr uint32_t kSheet = 0xFFFFFFFF;
constexpr uint32_t kSlot = 0xFF303840;
constexpr uint32_t kLamp = 0xFF20B040;

// A rectangle of the image, in pixels.
struct Box {
    int left, top, right, bottom;  // right and bottom excluded
    uint32_t colour;
};

// Back to front: the sheet, the body with its outline, the slot, the lamp;
// each size has its own, so that the small one keeps its outline.
constexpr Box kLarge[] = {
    {8, 3, 24, 16, kOutline}, {9, 4, 23, 16, kSheet}, {2, 12, 30, 27, kOutline},
    {3, 13, 29, 26, kBody},   {8, 20, 24, 23, kSlot}, {24, 15, 27, 18, kLamp},
};
constexpr Box kSmall[] = {
    {4, 1, 12, 8, kOutline}, {5, 2, 11, 8, kSheet}, {1, 6, 15, 14, kOutline},
    {2, 7, 14, 13, kBody},   {4, 10, 12, 11, kSlot}, {12, 8, 13, 9, kLamp},
};

template <size_t N>
tz::user::IconImage Draw(int size, const Box (&shapes)[N]) {
    tz::user::IconImage image{size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, kClear)};
    for (const Box& box : shapes)
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) image.pixels[static_cast<size_t>(y) * size + x] = box.colour;
    return image;
}

}  // namespace

std::vector<tz::user::IconImage> TrayIconImages() { return {Draw(32, kLarge), Draw(16, kSmall)}; }

}  // namespace tz::monitor
