// GDI's device driver interface as UNIDRV and its plug-ins see it: surfaces,
// the DDI function table, GDIINFO, DEVINFO, DEVMODEW, DEVOBJ and the
// plug-in's DEVMODE parameter block.
#pragma once

#include "platform/base/base.h"
#include "platform/gdi/gdi.h"
#include "platform/spooler/spooler.h"

using HSURF = void*;
using DHSURF = void*;
using DHPDEV = void*;
using HDEV = void*;
using HPALETTE = void*;
using HGLYPH = ULONG;
using MIX = ULONG;
using ROP4 = ULONG;
using PFN = void (*)();

// Objects that UNIDRV passes through the hooks untouched by the plug-in.
struct BRUSHOBJ {
    // In GDI's DDI, 0xFFFFFFFF here marks a brush that is not a solid colour; pvRbrush then refers
    // to its realized form.
    ULONG iSolidColor;
    PVOID pvRbrush;
    FLONG flColorType;
};
// rclBounds encloses the whole clip region; iDComplexity tells whether clipping is trivial, a
// single rectangle or complex.
struct CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
};
struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    // The number of translation entries that pulXlate holds.
    ULONG cEntries;
    ULONG* pulXlate;
};
struct FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZEL sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
};
// cGlyphs glyphs are drawn; pwszOrg holds the text they came from, as Unicode.
struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    void* pgp;
    LPWSTR pwszOrg;
};
struct PATHOBJ {
    FLONG fl;
    ULONG cCurves;
};
struct XFORMOBJ {
    ULONG ulReserved;
};
struct LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    float elWidth;
    float eMiterLimit;
    // The number of floats in the pstyle dash array.
    ULONG cstyle;
    float* pstyle;
    float elStyleState;
};
struct COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
};
struct POINTFIX {
    // The low four bits hold sixteenths, so 24 means 1.5 device units and 16 means exactly 1.
    LONG x;  // 28.4 fixed point
    LONG y;
};
struct BLENDOBJ {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
struct TRIVERTEX {
    LONG x;
    LONG y;
    // 16-bit colour channels: an 8-bit value of 0xFF appears as 0xFF00.
    USHORT Red;
    USHORT Green;
    USHORT Blue;
    USHORT Alpha;
};
struct GLYPHDATA {
    void* gdf;
    HGLYPH hg;
    LONG fxD;
    LONG fxA;
    LONG fxAB;
    LONG fxInkTop;
    LONG fxInkBottom;
    RECTL rclInk;
    POINTL ptqD[2];
};
struct IFIMETRICS {
    // Size in bytes of the whole metrics record, extra data included.
    ULONG cjThis;
    ULONG cjIfiExtra;
};

// Bitmap formats and surface types.
constexpr ULONG BMF_1BPP = 1;
// Format codes rise with depth, from BMF_1BPP = 1 to BMF_32BPP = 6, and are stored in
// SURFOBJ.iBitmapFormat.
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
constexpr USHORT STYPE_BITMAP = 0;
// A device surface is drawn by the driver itself rather than as a memory bitmap.
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT BMF_TOPDOWN = 0x0001;

struct SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;  // the DEVOBJ of the device context, for a plug-in's hooks
    HDEV hdev;
    SIZEL sizlBitmap;
    // Size in bytes of the bitmap at pvBits.
    ULONG cjBits;
    PVOID pvBits;
    // lDelta is the signed byte step from one scan line to the next; it is negative for a
    // bottom-up bitmap, whose pvScan0 then points at the last line in pvBits.
    PVOID pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};

struct DRVFN {
    ULONG iFunc;
    // The hook for iFunc, cast to the untyped PFN; the caller casts it back to the matching
    // PFN_Drv type below.
    PFN pfn;
};
struct DRVENABLEDATA {
    // Set to DDI_DRIVER_VERSION_NT5 by a driver built against these definitions.
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};
using PDRVENABLEDATA = DRVENABLEDATA*;

constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00030000;

// DDI function indexes of the functions that a printer plug-in hooks.
enum : ULONG {
    INDEX_DrvRealizeBrush = 12,
    INDEX_DrvDitherColor = 13,
    INDEX_DrvStrokePath = 14,
    INDEX_DrvFillPath = 15,
    INDEX_DrvStrokeAndFillPath = 16,
    INDEX_DrvPaint = 17,
    INDEX_DrvBitBlt = 18,
    INDEX_DrvCopyBits = 19,
    INDEX_DrvStretchBlt = 20,
    INDEX_DrvTextOut = 23,
    INDEX_DrvEscape = 24,
    INDEX_DrvQueryFont = 26,
    INDEX_DrvQueryFontTree = 27,
    INDEX_DrvQueryFontData = 28,
    INDEX_DrvLineTo = 31,
    INDEX_DrvSendPage = 32,
    INDEX_DrvStartPage = 33,
    INDEX_DrvEndDoc = 34,
    INDEX_DrvStartDoc = 35,
    INDEX_DrvGetGlyphMode = 37,
    INDEX_DrvFontManagement = 47,
    INDEX_DrvQueryAdvanceWidths = 53,
    INDEX_DrvStartBanding = 57,
    INDEX_DrvNextBand = 58,
    INDEX_DrvGradientFill = 68,
    INDEX_DrvStretchBltROP = 69,
    INDEX_DrvPlgBlt = 70,
    INDEX_DrvAlphaBlend = 71,
    INDEX_DrvTransparentBlt = 74,
    // All the hook indexes listed above lie below this value.
    INDEX_LAST = 94,
};

// Signatures of the hooked DDI functions.
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                     XLATEOBJ*, ULONG iHatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV, ULONG iMode, ULONG rgb, ULONG* pul);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL* prclDest,
                                 POINTL* pptlSrc);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ*, XLATEOBJ*,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ*, POINTL* pptlBrush,
                               ROP4 rop4);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ*, XLATEOBJ*,
                                   COLORADJUSTMENT*, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                   POINTL* pptlMask, ULONG iMode);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL* prclExtra, RECTL* prclOpaque,
                                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL* pptlBrushOrg,
                                   LINEATTRS*, MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL* pptlBrushOrg, MIX mix,
                                 FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ* pboStroke,
                                          LINEATTRS*, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                          FLONG flOptions);
using PFN_DrvPaint = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL* pptlBrushOrg, MIX mix);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG x1, LONG y1, LONG x2, LONG y2,
                               RECTL* prclBounds, MIX mix);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ*);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ*);
using PFN_DrvEscape = ULONG (*)(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ*, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ*, FLONG fl);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ*, POINTL* pptl);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ*, POINTL* pptl);
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV, FONTOBJ*, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                                      ULONG cjSize);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV, FONTOBJ*, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                           ULONG cGlyphs);
using PFN_DrvFontManagement = ULONG (*)(SURFOBJ*, FONTOBJ*, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                        PVOID pvOut);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV, FONTOBJ*);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ*, XLATEOBJ*,
                                      COLORADJUSTMENT*, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                      POINTL* pptlMask, ULONG iMode, BRUSHOBJ*, DWORD rop4);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ*, XLATEOBJ*,
                               COLORADJUSTMENT*, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                               POINTL* pptl, ULONG iMode);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL* prclDst,
                                       RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL* prclDest,
                                   RECTL* prclSrc, BLENDOBJ*);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ* psoDest, CLIPOBJ*, XLATEOBJ*, TRIVERTEX* pVertex, ULONG nVertex,
                                     PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                                     ULONG ulMode);

struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;  // millimetres; a negative value (bit-inverted) means micrometres
    ULONG ulVertSize;
    ULONG ulHorzRes;  // pixels
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    // Dots per inch, used by GDI to map logical units to pixels.
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    // In GDI this is the length of the diagonal from X and Y; for 300 by 300 it is 424, since 300
    // × √2 ≈ 424.
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    // Offset in pixels of the printable area from the page corner; szlPhysSize is the whole page
    // in pixels.
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
};

struct DEVINFO {
    // GCAPS bits that tell GDI which drawing operations the driver handles itself.
    FLONG flGraphicsCaps;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
};

// Counts of WCHARs, terminator included.
constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

// The public DEVMODE, printer layout (220 bytes).
#pragma pack(push, 2)
struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // Size of this public part; dmDriverExtra counts the private bytes that follow it in the same
    // block.
    WORD dmSize;
    WORD dmDriverExtra;
    // Bit flags naming which of the following members hold valid values.
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;  // tenths of a millimetre
    // Same unit as dmPaperLength: an A4 sheet is 2100 wide.
    SHORT dmPaperWidth;
    // Scaling as a percentage: 100 prints at full size.
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmNup;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
#pragma pack(pop)
// 64 name bytes + 8 for four WORDs + 4 for dmFields + 26 for thirteen SHORTs + 64 form bytes + 2
// for dmLogPixels + 52 for thirteen DWORDs gives 220, so any added, removed or resized field fails
// here.
static_assert(sizeof(DEVMODEW) == 220);
using PDEVMODEW = DEVMODEW*;

constexpr SHORT DMORIENT_PORTRAIT = 1;
constexpr SHORT DMORIENT_LANDSCAPE = 2;
constexpr SHORT DMCOLOR_MONOCHROME = 1;
constexpr SHORT DMCOLOR_COLOR = 2;
constexpr SHORT DMCOLLATE_FALSE = 0;
constexpr SHORT DMCOLLATE_TRUE = 1;
constexpr SHORT DMPAPER_LETTER = 1;
constexpr SHORT DMPAPER_A4 = 9;
// Means the paper size is taken from dmPaperLength and dmPaperWidth instead of a paper code.
constexpr SHORT DMPAPER_USER = 256;

// Declared early because DRVPROCS refers to PDEVOBJ before DEVOBJ is complete.
struct DEVOBJ;
using PDEVOBJ = DEVOBJ*;

// UNIDRV's helper functions for plug-ins that do not use the COM interface.
struct DRVPROCS {
    // Sends cbSize bytes of printer data to the spool stream and returns the count written.
    DWORD (*DrvWriteSpoolBuf)(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize);
};
using PDRVPROCS = DRVPROCS*;

struct DEVOBJ {
    DWORD dwSize;
    PVOID pdevOEM;       // the plug-in's per-PDEV record
    HANDLE hEngine;
    HANDLE hPrinter;
    HANDLE hOEM;
    // The public DEVMODE of the job; the plug-in's own settings follow at pOEMDM.
    PDEVMODEW pPublicDM;
    PVOID pOEMDM;        // the plug-in's private DEVMODE
    PDRVPROCS pDrvProcs;
};

// The private DEVMODE's header.
struct OEM_DMEXTRAHEADER {
    // Size of the whole private DEVMODE, this header included; dwSignature and dwVersion let a
    // plug-in recognise its own data.
    DWORD dwSize;
    DWORD dwSignature;
    DWORD dwVersion;
};

struct OEMDMPARAM {
    DWORD cbSize;
    PVOID pdriverobj;
    HANDLE hPrinter;
    HANDLE hModule;
    PDEVMODEW pPublicDMIn;
    PDEVMODEW pPublicDMOut;
    PVOID pOEMDMIn;
    PVOID pOEMDMOut;
    // Size of the pOEMDMOut buffer that the plug-in may fill.
    DWORD cbBufSize;
};
using POEMDMPARAM = OEMDMPARAM*;

// Operation codes for a plug-in's DEVMODE callback: report the private size, write defaults,
// convert older private data, or merge the input into the output.
constexpr DWORD OEMDM_SIZE = 1;
constexpr DWORD OEMDM_DEFAULT = 2;
constexpr DWORD OEMDM_CONVERT = 3;
constexpr DWORD OEMDM_MERGE = 4;

// Selectors for a plug-in's information query: signature, interface version, plug-in version or
// publisher information.
constexpr DWORD OEMGI_GETSIGNATURE = 1;
constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
constexpr DWORD OEMGI_GETVERSION = 3;
constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;

