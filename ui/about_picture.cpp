/*
 * Builds the about bitmap in memory from a letter drawing: each letter of kDrawing names an entry
 * of kInks, whose position is its palette index. AboutPicture writes a BITMAPINFOHEADER, then the
 * palette in kInks order, then one byte per pixel with the last drawing row first, giving a packed
 * bitmap with no file header.
 */
#include "ui/about_picture.h"

#include <cstring>
#include <string_view>

#include "platform/gdi/gdi.h"

namespace {

// One letter a pixel, rows top first: '.' the dialog face, 'k' black, 'd'
// dark grey, 'g' grey, 'l' light grey, 'w' white, 'r' red.
constexpr std::string_view kDrawing[kAboutPictureSize] = {
    "................................",
    "................................",
    "..........dddddddddddd..........",
    "..........dwwwwwwwwwwd..........",
    "..........dwkkkkkkkkwd..........",
    "..........dwwwwwwwwwwd..........",
    "..........dwrrrrrrwwwd..........",
    "..........dwwwwwwwwwwd..........",
    "....dddddddwwwwwwwwwwddddddd....",
    "...dlllllllllllllllllllllllld...",
    "...dlllllllllllllllllllllllld...",
    "...dggggggggggggggggggggggggd...",
    "...dggggggggggggggggggggggggd...",
    "...drrrrrrrrrrrrrrrrrrrrrrrrd...",
    "...dggggggggggggggggggggggggd...",
    "...dgggggggggggggggggkkkkgggd...",
    "...dgggggggggggggggggkkkkgrgd...",
    "...dggggggggggggggggggggggggd...",
    "...dggggggggggggggggggggggggd...",
    "...dggkkkkkkkkkkkkkkkkkkkkggd...",
    "...dggggggggggggggggggggggggd...",
    "...dggggggggggggggggggggggggd...",
    "...dddddddddddddddddddddddddd...",
    "......dwwwwwwwwwwwwwwwwwwd......",
    "......dwkkkkkkkkkkkkkkkkwd......",
    "......dwwwwwwwwwwwwwwwwwwd......",
    "......dwrrrrrrrrrrrwwwwwwd......",
    "......dwwwwwwwwwwwwwwwwwwd......",
    "......dddddddddddddddddddd......",
    "................................",
    "................................",
    "................................",
};

// A palette entry and the drawing letter that selects it.
struct Ink {
    char letter;
    RGBQUAD colour;  // blue, green, red
};
// The order here fixes the palette indexes: '.' is 0, 'k' 1 and so on up to 'r' at 6.
constexpr Ink kInks[] = {
    {'.', {240, 240, 240, 0}}, {'k', {0, 0, 0, 0}},       {'d', {64, 64, 64, 0}}, {'g', {150, 150, 150, 0}},
    {'l', {210, 210, 210, 0}}, {'w', {255, 255, 255, 0}}, {'r', {0, 0, 200, 0}},
};
constexpr size_t kInkCount = sizeof(kInks) / sizeof(kInks[0]);

// Linear search over the seven inks; a letter not in the table maps to index 0, the dialog-face
// colour.
BYTE InkIndex(char letter) {
    for (size_t i = 0; i < kInkCount; ++i)
        if (kInks[i].letter == letter) return static_cast<BYTE>(i);
    return 0;
}

}  // namespace

std::vector<BYTE> AboutPicture() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = kAboutPictureSize;
    h.biHeight = kAboutPictureSize;  // bottom-up
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = BI_RGB;
    // Seven palette entries of four bytes follow the 40-byte header, so the pixels start at byte
    // 68; with 32 by 32 one-byte pixels the whole result is 68 + 1024 = 1092 bytes.
    h.biClrUsed = kInkCount;
    std::vector<BYTE> dib(sizeof(h) + kInkCount * sizeof(RGBQUAD));
    std::memcpy(dib.data(), &h, sizeof(h));
    for (size_t i = 0; i < kInkCount; ++i)
        std::memcpy(dib.data() + sizeof(h) + i * sizeof(RGBQUAD), &kInks[i].colour, sizeof(RGBQUAD));
    // 32 pixels of 8 bits fill whole 32-bit words: no row padding.
    for (LONG row = kAboutPictureSize - 1; row >= 0; --row)
        for (char letter : kDrawing[row]) dib.push_back(InkIndex(letter));
    return dib;
}
