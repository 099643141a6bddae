// GDI as the plug-ins draw with it: memory drawing contexts over 24- and
// 32-bit device-independent sections, fonts, brushes and pens, text drawn
// through FreeType with faces chosen by fontconfig, fills and frames, and the
// block transfers.
//
// Contract, where it matters to callers:
// - Handles are checked on every call; a null, deleted or foreign handle is
//   refused with ERROR_INVALID_HANDLE and the call's failure value. Stock
//   objects are never deleted (DeleteObject answers TRUE and keeps them); an
//   object selected into a drawing context cannot be deleted (FALSE).
// - The only device is "DISPLAY" (CreateDCW / CreateICW): 96 dots per inch,
//   1920 x 1080, 32 bits. A memory context starts with a 1 x 1 monochrome
//   bitmap, the white brush, the black pen and the system font selected, black
//   text on an opaque white background, TA_LEFT | TA_TOP. Drawing into that
//   stock bitmap does nothing; drawing goes into a selected DIB section and
//   is clipped to it. Coordinates are device pixels, y downwards from the
//   top row whatever the section's row order.
// - Fonts (CreateFontIndirectW, CreateFontW; the A forms take the face name
//   in code page 936): the face name is matched through fontconfig,
//   which maps the Windows faces to metric-compatible families ("Arial" to
//   Liberation Sans), and no face name at all to the system's sans serif; a
//   character the face lacks is drawn from the installed
//   font that fontconfig names for it, so Chinese text draws in any face. A
//   positive lfHeight is the cell height (ascent + descent), a negative one
//   the character height, 0 a cell of 16; a non-zero lfWidth stretches the
//   glyphs so that the average character width is lfWidth. Weight 600 and
//   above asks for a bold face and italic for an italic one; a face that has
//   none is emboldened or slanted. lfEscapement (tenths of a degree) turns the
//   baseline counter-clockwise about the reference point, the glyphs with it;
//   lfOrientation is not used (as for TrueType faces in the compatible
//   graphics mode).
// - Text is drawn without antialiasing: every pixel is either the text colour
//   or left as it was (or the background colour inside the text's cell when
//   the background mode is OPAQUE). Advances are whole pixels along the
//   baseline.
#pragma once

#include <memory>

#include "platform/base/base.h"
#include "platform/base/windef.h"

struct DEVMODEW;

// Any GDI object (HFONT, HBITMAP, HBRUSH, HPEN of windef.h and this file).
using HGDIOBJ = void*;
struct HPEN__;
using HPEN = HPEN__*;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Bitmap files and device-independent bitmaps.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;  // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// What GetObjectW tells of a bitmap (bmBits: the section's pixels).
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// Fonts.
constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60);

// What GetObjectW tells of a brush.
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
// CreateFont's precision and quality: the defaults are what this GDI has.
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
// tmPitchAndFamily bits: set TMPF_FIXED_PITCH means a variable pitch.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// Text alignment and background modes.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// Raster operations and stretch modes. Every stretch mode stretches by
// taking the nearest source pixel; HALFTONE is accepted and drawn so.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Device capabilities.
constexpr int BITSPIXEL = 12;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Drawing contexts. Only the driver "DISPLAY" exists; others give null with
// ERROR_INVALID_PARAMETER.
TZ_EXPORT HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
TZ_EXPORT HDC CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
TZ_EXPORT HDC CreateCompatibleDC(HDC hdc);
TZ_EXPORT BOOL DeleteDC(HDC hdc);
TZ_EXPORT int GetDeviceCaps(HDC hdc, int index);

// A section of biWidth x |biHeight| pixels of 24 or 32 bits, BI_RGB, rows
// padded to 4 bytes, bottom-up for a positive height; its pixels (zeroed:
// black) at *ppvBits. Other formats: null with ERROR_INVALID_PARAMETER; no
// memory: null with ERROR_NOT_ENOUGH_MEMORY. The section handle and offset
// must be null and 0.
TZ_EXPORT HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                   DWORD offset);

TZ_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* lplf);
TZ_EXPORT HFONT CreateFontIndirectA(const LOGFONTA* lplf);
// A font from the fields of a LOGFONT, in its order.
TZ_EXPORT HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                            DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                            DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
TZ_EXPORT HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                            DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                            DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
TZ_EXPORT HBRUSH CreateSolidBrush(COLORREF color);
TZ_EXPORT HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
TZ_EXPORT HGDIOBJ GetStockObject(int i);
// Selects a font, bitmap, brush or pen and returns the one it replaces;
// null on failure (a bitmap already selected into another context, or not
// a section of the context's kind).
TZ_EXPORT HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
TZ_EXPORT BOOL DeleteObject(HGDIOBJ ho);
// For a font: its LOGFONTW; for a bitmap: its BITMAP (the stock bitmap is
// 1 x 1 of 1 bit); for a brush: its LOGBRUSH (BS_SOLID with its colour, or
// BS_NULL for the hollow brush). cbBuffer must be at least the size; a null
// buffer asks for the size. Other objects: 0 with ERROR_INVALID_PARAMETER.
TZ_EXPORT int GetObjectW(HGDIOBJ h, int cbBuffer, LPVOID pv);

TZ_EXPORT COLORREF SetTextColor(HDC hdc, COLORREF color);
TZ_EXPORT COLORREF GetTextColor(HDC hdc);
TZ_EXPORT COLORREF SetBkColor(HDC hdc, COLORREF color);
TZ_EXPORT int SetBkMode(HDC hdc, int mode);
TZ_EXPORT COLORREF GetBkColor(HDC hdc);
TZ_EXPORT int GetBkMode(HDC hdc);
TZ_EXPORT UINT SetTextAlign(HDC hdc, UINT align);
TZ_EXPORT int SetStretchBltMode(HDC hdc, int mode);

// Text: the reference point (x, y) is placed by the alignment: TA_LEFT,
// TA_CENTER or TA_RIGHT of the advance, TA_TOP, TA_BASELINE or TA_BOTTOM of
// the cell, all along the turned baseline. The extent is the sum of the
// advances by the cell height, before any turn.
TZ_EXPORT BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
TZ_EXPORT BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
TZ_EXPORT BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl);

// Fills and frames: FillRect fills left..right-1 by top..bottom-1;
// FrameRect draws a one-pixel border of that area with the brush; Rectangle
// fills with the selected brush and outlines with the selected pen (inside
// the area, the pen's width).
TZ_EXPORT int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
TZ_EXPORT int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
TZ_EXPORT BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);

// Block transfers with SRCCOPY between the sections of two contexts, and from
// a device-independent bitmap of 1, 4, 8, 24 or 32 bits (the source
// rectangle's y counted from the bottom row of a bottom-up bitmap, as on
// Windows). StretchDIBits returns the number of source rows, 0 on failure.
TZ_EXPORT BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
TZ_EXPORT BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                          int wSrc, int hSrc, DWORD rop);
TZ_EXPORT int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                            int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                            DWORD rop);

namespace tz::gdi {
// A drawing context over the pixels a window keeps (the window stand-in's
// GetDC and the context of WM_DRAWITEM): `width` x `height` pixels of 32 bits
// (blue, green, red, unused), rows top first, `width` x 4 bytes a row; `keep`
// holds the pixels alive as long as the context does. Null pixels give a
// context that draws nothing (a window that keeps no picture). It is not a
// memory context: no bitmap can be selected into it. DeleteDC frees it.
TZ_EXPORT HDC CreateWindowDc(std::shared_ptr<void> keep, BYTE* pixels, LONG width, LONG height);
// Whether the handle is a live context made by CreateWindowDc.
TZ_EXPORT bool IsWindowDc(HDC hdc);
// GDI objects and drawing contexts not yet deleted in this process (stock
// objects not counted), for leak checks in tests.
TZ_EXPORT int LiveObjectCount();
}  // namespace tz::gdi
