// The six watermark bitmaps of the program folder: the watermark's text
// rendered once for each page raster into a 1-bit bitmap file, which the
// rendering plug-in lays over the black plane of the pages that carry the
// watermark.
//
// File layout: a 62-byte header (file header, information header of a
// bottom-up 1-bit BI_RGB image, palette white then black), then `height` rows
// of width / 8 bytes. Data row r is row r of the rendered page counted from
// the top, its pixels in reverse order: bit k of the row (k = 0 the most
// significant bit of its first byte) is the rendered pixel x = width - 1 - k;
// 1 is black. The text is drawn in the watermark's colour, lightened by its
// brightness, on white, and reduced to one bit by its luminance against a 4 x
// 4 threshold matrix at the file's own coordinates.
#pragma once

#include <string>

#include "common/oemdev.h"
#include "platform/gdi/gdi.h"

// One row of the file table: name in the program folder, size in pixels and
// the text's reference point (the top centre of the text).
struct WatermarkBitmapFile {
    const WCHAR* name;
    LONG width;
    LONG height;
    LONG anchorX;
    LONG anchorY;
};

// The six files in the order the editor writes them: A4, B5 and 16K at 600
// dpi, then the same at 1200 dpi.
inline constexpr WatermarkBitmapFile kWatermarkBitmapFiles[6] = {
    {u"WaterMarkA4.bmp", 4960, 7072, 2386, 3436},       {u"WaterMarkB5.bmp", 4288, 6136, 2000, 2800},
    {u"WaterMarkC16K.bmp", 4576, 6384, 2200, 3000},     {u"WaterMarkA4_1200.bmp", 9920, 14144, 4772, 6872},
    {u"WaterMarkB5_1200.bmp", 8576, 12272, 4000, 5600}, {u"WaterMarkC16K_1200.bmp", 9152, 12760, 4400, 6000},
};

// The mark's brightness as used: intensity clamped to 0..100, so that a
// foreign DEVMODE cannot push the tone map out of its range.
SHORT WatermarkIntensity(const OEMMARK& wm);

// The text colour: fontcolor, each of its channels put through the tone map
// of contrast 0 and lightness 100 - intensity when the intensity is below
// 100. The editor's text preview uses the same colour.
COLORREF WatermarkTextColor(const OEMMARK& wm);

// The font of the bitmaps: height (fontsize x 5) / 2 + 210 pixels at either
// resolution (the size taken within the editor's 5 to 150 points), width
// half the height, escapement angle x 10, weight 700 when bold else 400,
// italic, underline and strikeout from the record, DEFAULT_CHARSET, face
// fontname (at most 31 characters), the rest 0.
LOGFONTW WatermarkLogFont(const OEMMARK& wm);

// The program folder's path of a file: KESTRO, TZ9050LB and the name below
// the 32-bit Program Files folder.
std::u16string WatermarkBitmapFilePath(const WCHAR* name);

// Renders the record's text for one row of the table and writes the file.
// The file is written under a temporary name in the same folder and then
// renamed over the old one, so a job never reads a half-written watermark.
// Returns TRUE when the file is in place; FALSE with the last error when it
// could not be written (folder missing or not writable: the Win32 error of
// the create; no memory: ERROR_NOT_ENOUGH_MEMORY; the old file open without
// delete sharing: ERROR_SHARING_VIOLATION), in which case the file as it was
// stays untouched and no temporary file is left.
BOOL WriteWatermarkBitmap(const WatermarkBitmapFile& file, const OEMMARK& wm);
