// The plug-ins' private DEVMODE: the 2408-byte OEMDEV record that UNIDRV keeps
// behind the public DEVMODE, with its two 876-byte mark records. It is a
// stored format shared by both plug-ins and both builds, so every offset is
// fixed here and checked at compile time.
#pragma once

#include <cstddef>

#include "platform/unidrv/ddi.h"

constexpr DWORD OEM_SIGNATURE = 0x4D534654;  // 'MSFT'
constexpr DWORD OEM_VERSION = 1;

#pragma pack(push, 2)

struct OEMSIZE {
    SHORT width;
    SHORT length;
    SHORT unit;
    SHORT wid_mm;  // tenths of a millimetre
    SHORT len_mm;
    SHORT wid_in;  // hundredths of an inch
    SHORT len_in;
};

struct OEMFORM {
    SHORT index;  // slot number
    SHORT unit;
    SHORT width;  // tenths of a millimetre
    SHORT length;
    WCHAR name[31];
};

// A letterhead or a watermark.
struct OEMMARK {
    BYTE printing;   // the mark is printed
    BYTE placement;  // 0 visible, 1 hidden
    BYTE type;       // 0 text, 1 bitmap
    BYTE firstonly;  // first page only
    SHORT intensity;  // 0..100
    BYTE reserved6[2];
    SHORT xoffset;
    SHORT yoffset;
    SHORT unit;
    BYTE reserved14[2];
    WCHAR text[121];
    WCHAR fontname[33];
    SHORT fontsize;  // points
    BYTE reserved326[2];
    DWORD fontcolor;  // COLORREF
    SHORT angle;      // degrees
    BYTE reserved334[2];
    CHAR underline;
    CHAR italic;
    CHAR bold;
    CHAR strikeout;
    CHAR outline;
    BYTE reserved341[7];
    WCHAR file[261];  // bitmap file of a bitmap mark
    BYTE format;      // 0 actual size, 1 fit to paper, 2 tile, 3 zoom
    BYTE reserved871;
    SHORT imagesize;
    BYTE reserved874[2];
};

struct OEMDEV {
    OEM_DMEXTRAHEADER dmOEMExtra;  // dwSize, dwSignature, dwVersion
    DWORD ulHorzRes;
    DWORD ulVertRes;
    DWORD Reserved20;
    WORD Reserved24;
    BYTE reserved26[6];
    BYTE Reserved32[8];
    SHORT Orientation;
    SHORT PrintQuality;
    SHORT xResolution;
    SHORT yResolution;
    SHORT ColorMode;
    SHORT PaperSize;
    SHORT PaperSource;
    SHORT Copies;
    SHORT Collate;
    SHORT PaperType;
    SHORT Dither;
    SHORT Dithering;
    SHORT Brightness;
    SHORT PageOrder;
    SHORT TonerSave;
    SHORT PrintLayout;
    SHORT NupPages;
    SHORT NupOrder;
    SHORT NupFrame;
    SHORT ZoomOptions;
    SHORT ZoomPaperSize;
    SHORT ZoomTo;
    SHORT ZoomRatio;
    SHORT ZoomLocation;
    SHORT Rotate180;
    SHORT Poster;
    SHORT DSided;
    SHORT ds_edge;
    SHORT TopMargin;
    SHORT LeftMargin;
    BYTE reserved100[2];
    SHORT UserWidth;
    SHORT UserLength;
    OEMSIZE UserMin;
    SHORT Advanced;
    SHORT Reserved122;
    BYTE reserved124[6];
    SHORT Contrast;
    WCHAR ContrastValue[10];
    SHORT ManuDblPrtFlag;
    SHORT index;
    SHORT last;
    OEMSIZE UserSize;
    WCHAR name[31];
    OEMFORM UserForms[6];
    BYTE reserved654[2];
    OEMMARK lh;
    OEMMARK wm;
};

#pragma pack(pop)

using POEMDEV = OEMDEV*;

constexpr DWORD OEMDEV_SIZE = 2408;
constexpr DWORD OEMMARK_SIZE = 876;

static_assert(sizeof(OEMSIZE) == 14);
static_assert(sizeof(OEMFORM) == 70);
static_assert(sizeof(OEMMARK) == OEMMARK_SIZE);
static_assert(sizeof(OEMDEV) == OEMDEV_SIZE);

#define TZ_CHECK_OFFSET(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field)
TZ_CHECK_OFFSET(OEMDEV, dmOEMExtra.dwSize, 0);
TZ_CHECK_OFFSET(OEMDEV, dmOEMExtra.dwSignature, 4);
TZ_CHECK_OFFSET(OEMDEV, dmOEMExtra.dwVersion, 8);
TZ_CHECK_OFFSET(OEMDEV, ulHorzRes, 12);
TZ_CHECK_OFFSET(OEMDEV, ulVertRes, 16);
TZ_CHECK_OFFSET(OEMDEV, Reserved20, 20);
TZ_CHECK_OFFSET(OEMDEV, Reserved24, 24);
TZ_CHECK_OFFSET(OEMDEV, reserved26, 26);
TZ_CHECK_OFFSET(OEMDEV, Reserved32, 32);
TZ_CHECK_OFFSET(OEMDEV, Orientation, 40);
TZ_CHECK_OFFSET(OEMDEV, PrintQuality, 42);
TZ_CHECK_OFFSET(OEMDEV, xResolution, 44);
TZ_CHECK_OFFSET(OEMDEV, yResolution, 46);
TZ_CHECK_OFFSET(OEMDEV, ColorMode, 48);
TZ_CHECK_OFFSET(OEMDEV, PaperSize, 50);
TZ_CHECK_OFFSET(OEMDEV, PaperSource, 52);
TZ_CHECK_OFFSET(OEMDEV, Copies, 54);
TZ_CHECK_OFFSET(OEMDEV, Collate, 56);
TZ_CHECK_OFFSET(OEMDEV, PaperType, 58);
TZ_CHECK_OFFSET(OEMDEV, Dither, 60);
TZ_CHECK_OFFSET(OEMDEV, Dithering, 62);
TZ_CHECK_OFFSET(OEMDEV, Brightness, 64);
TZ_CHECK_OFFSET(OEMDEV, PageOrder, 66);
TZ_CHECK_OFFSET(OEMDEV, TonerSave, 68);
TZ_CHECK_OFFSET(OEMDEV, PrintLayout, 70);
TZ_CHECK_OFFSET(OEMDEV, NupPages, 72);
TZ_CHECK_OFFSET(OEMDEV, NupOrder, 74);
TZ_CHECK_OFFSET(OEMDEV, NupFrame, 76);
TZ_CHECK_OFFSET(OEMDEV, ZoomOptions, 78);
TZ_CHECK_OFFSET(OEMDEV, ZoomPaperSize, 80);
TZ_CHECK_OFFSET(OEMDEV, ZoomTo, 82);
TZ_CHECK_OFFSET(OEMDEV, ZoomRatio, 84);
TZ_CHECK_OFFSET(OEMDEV, ZoomLocation, 86);
TZ_CHECK_OFFSET(OEMDEV, Rotate180, 88);
TZ_CHECK_OFFSET(OEMDEV, Poster, 90);
TZ_CHECK_OFFSET(OEMDEV, DSided, 92);
TZ_CHECK_OFFSET(OEMDEV, ds_edge, 94);
TZ_CHECK_OFFSET(OEMDEV, TopMargin, 96);
TZ_CHECK_OFFSET(OEMDEV, LeftMargin, 98);
TZ_CHECK_OFFSET(OEMDEV, reserved100, 100);
TZ_CHECK_OFFSET(OEMDEV, UserWidth, 102);
TZ_CHECK_OFFSET(OEMDEV, UserLength, 104);
TZ_CHECK_OFFSET(OEMDEV, UserMin, 106);
TZ_CHECK_OFFSET(OEMDEV, Advanced, 120);
TZ_CHECK_OFFSET(OEMDEV, Reserved122, 122);
TZ_CHECK_OFFSET(OEMDEV, reserved124, 124);
TZ_CHECK_OFFSET(OEMDEV, Contrast, 130);
TZ_CHECK_OFFSET(OEMDEV, ContrastValue, 132);
TZ_CHECK_OFFSET(OEMDEV, ManuDblPrtFlag, 152);
TZ_CHECK_OFFSET(OEMDEV, index, 154);
TZ_CHECK_OFFSET(OEMDEV, last, 156);
TZ_CHECK_OFFSET(OEMDEV, UserSize, 158);
TZ_CHECK_OFFSET(OEMDEV, name, 172);
TZ_CHECK_OFFSET(OEMDEV, UserForms, 234);
TZ_CHECK_OFFSET(OEMDEV, reserved654, 654);
TZ_CHECK_OFFSET(OEMDEV, lh, 656);
TZ_CHECK_OFFSET(OEMDEV, wm, 1532);

TZ_CHECK_OFFSET(OEMMARK, printing, 0);
TZ_CHECK_OFFSET(OEMMARK, placement, 1);
TZ_CHECK_OFFSET(OEMMARK, type, 2);
TZ_CHECK_OFFSET(OEMMARK, firstonly, 3);
TZ_CHECK_OFFSET(OEMMARK, intensity, 4);
TZ_CHECK_OFFSET(OEMMARK, xoffset, 8);
TZ_CHECK_OFFSET(OEMMARK, yoffset, 10);
TZ_CHECK_OFFSET(OEMMARK, unit, 12);
TZ_CHECK_OFFSET(OEMMARK, text, 16);
TZ_CHECK_OFFSET(OEMMARK, fontname, 258);
TZ_CHECK_OFFSET(OEMMARK, fontsize, 324);
TZ_CHECK_OFFSET(OEMMARK, fontcolor, 328);
TZ_CHECK_OFFSET(OEMMARK, angle, 332);
TZ_CHECK_OFFSET(OEMMARK, underline, 336);
TZ_CHECK_OFFSET(OEMMARK, italic, 337);
TZ_CHECK_OFFSET(OEMMARK, bold, 338);
TZ_CHECK_OFFSET(OEMMARK, strikeout, 339);
TZ_CHECK_OFFSET(OEMMARK, outline, 340);
TZ_CHECK_OFFSET(OEMMARK, file, 348);
TZ_CHECK_OFFSET(OEMMARK, format, 870);
TZ_CHECK_OFFSET(OEMMARK, imagesize, 872);

TZ_CHECK_OFFSET(OEMFORM, index, 0);
TZ_CHECK_OFFSET(OEMFORM, unit, 2);
TZ_CHECK_OFFSET(OEMFORM, width, 4);
TZ_CHECK_OFFSET(OEMFORM, length, 6);
TZ_CHECK_OFFSET(OEMFORM, name, 8);
#undef TZ_CHECK_OFFSET

// Writes the header: size, signature and version.
void WriteOemHeader(POEMDEV pOemDM);

// The defaults of every field that has one (the record is cleared first, the
// header left as it is); the user forms and the user-defined size are filled
// by the caller. The plug-ins differ only in the watermark's placement.
void SetOemDefaults(POEMDEV pOemDM, BYTE wmPlacement);

// The defaults of one mark record: only the fields that have one (the
// letterhead's type, intensity, offsets, angle, file and bitmap mode, and
// either mark's `outline`, keep their bytes).
void SetLetterheadDefaults(OEMMARK& lh);
void SetWatermarkDefaults(OEMMARK& wm, BYTE placement);

// Copies a zero-terminated text into a field of `cch` code units, cut to fit
// with its terminator.
void CopyFieldText(WCHAR* dst, size_t cch, const WCHAR* src);
