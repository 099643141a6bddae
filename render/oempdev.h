// The per-PDEV record of the rendering plug-in and the DDI hooks it serves.
#pragma once

#include "common/oemdev.h"
#include "platform/unidrv/ddi.h"

// Equals the number of HookPosition entries, 0 through 28, so it sizes OEMHookFuncs and bounds the
// UnidrvProcs slots that the positions reach; adding a hook means adding an entry and raising this
// count together.
constexpr int HOOK_COUNT = 29;
// The hook positions use only the first HOOK_COUNT of these slots.
constexpr int UNIDRV_PROC_SLOTS = 94;
constexpr size_t TEXT_SNAPSHOT_BYTES = 7000000;

// Positions in the hook table, which are also the slots of UNIDRV's functions.
enum HookPosition : int {
    // Starts at 0 and counts up with no gaps, so UD_DrvGradientFill is 28, HOOK_COUNT minus one.
    // Each position indexes both the hook table and UnidrvProcs, so inserting or reordering an
    // entry shifts every later slot.
    UD_DrvRealizeBrush = 0,
    UD_DrvDitherColor,
    UD_DrvCopyBits,
    UD_DrvBitBlt,
    UD_DrvStretchBlt,
    UD_DrvTextOut,
    UD_DrvStrokePath,
    UD_DrvFillPath,
    UD_DrvStrokeAndFillPath,
    UD_DrvPaint,
    UD_DrvLineTo,
    UD_DrvStartPage,
    UD_DrvSendPage,
    UD_DrvEscape,
    UD_DrvStartDoc,
    UD_DrvEndDoc,
    UD_DrvNextBand,
    UD_DrvStartBanding,
    UD_DrvQueryFont,
    UD_DrvQueryFontTree,
    UD_DrvQueryFontData,
    UD_DrvQueryAdvanceWidths,
    UD_DrvFontManagement,
    UD_DrvGetGlyphMode,
    UD_DrvStretchBltROP,
    UD_DrvPlgBlt,
    UD_DrvTransparentBlt,
    UD_DrvAlphaBlend,
    UD_DrvGradientFill,
};

// Only declared here, so OEMPDEV can hold it only by pointer.
class TaskBeside;

// One record for each device context, found through the DEVOBJ's pdevOEM field (see RecordOf).
struct OEMPDEV {
    PFN UnidrvProcs[UNIDRV_PROC_SLOTS];  // slots 0-28: UNIDRV's function at each hook position
    BYTE* pTextSnapshot;                 // band surface after the last text drawn; null when not held
    BYTE bTextDrawn;                     // text was drawn into the current band surface
    BYTE bBanding;                       // the page is being banded
    HANDLE hPlaneLock;                   // the machine's plane-file mutex, owned while a banded page is built; null when not held
    TaskBeside* pPlaneAppend;            // the last band's planes going to the plane files; null when none
};
using POEMPDEV = OEMPDEV*;

// The hook table handed to UNIDRV.
extern const DRVFN OEMHookFuncs[HOOK_COUNT];

// Driver-wide entry points first, then the per-device-context ones: OEMEnablePDEV returns the
// record, and OEMResetPDEV receives both the old and the new DEVOBJ.
BOOL OEMEnableDriver(DWORD dwDriverVersion, DWORD cbSize, PDRVENABLEDATA pded);
void OEMDisableDriver();
POEMPDEV OEMEnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                       ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded);
void OEMDisablePDEV(PDEVOBJ pdevobj);
BOOL OEMResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew);

// The DEVOBJ of a hook's surface, and its record.
inline PDEVOBJ DevObjOf(SURFOBJ* pso) { return pso != nullptr ? static_cast<PDEVOBJ>(pso->dhpdev) : nullptr; }
// Gives null for null at each step, so RecordOf(DevObjOf(pso)) can be chained straight from a
// hook's surface with no check in between; only the final result needs testing.
inline POEMPDEV RecordOf(PDEVOBJ pdevobj) {
    return pdevobj != nullptr ? static_cast<POEMPDEV>(pdevobj->pdevOEM) : nullptr;
}
// The device context's private and public DEVMODEs; null when it has none.
inline POEMDEV PrivateDevmode(PDEVOBJ pdevobj) {
    // The private DEVMODE is viewed through the OEMDEV layout. The pipeline checks the result
    // before reading fields such as ZoomOptions or Rotate180.
    return pdevobj != nullptr ? static_cast<POEMDEV>(pdevobj->pOEMDM) : nullptr;
}
// Follows the same null rule as PrivateDevmode, for the public DEVMODE that carries orientation,
// resolution and paper size.
inline const DEVMODEW* PublicDevmode(PDEVOBJ pdevobj) { return pdevobj != nullptr ? pdevobj->pPublicDM : nullptr; }

// The hooked DDI functions.
BOOL OEMRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch);
// Here and in the font hooks the DHPDEV comes in directly, with no surface, so DevObjOf does not
// apply.
ULONG OEMDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
BOOL OEMCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL OEMBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL OEMStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
BOOL OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
BOOL OEMStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix);
BOOL OEMFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL OEMStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions);
BOOL OEMPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL OEMLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix);
// StartPage through StartBanding take positions 11 to 17 of HookPosition.
BOOL OEMStartPage(SURFOBJ* pso);
BOOL OEMSendPage(SURFOBJ* pso);
ULONG OEMEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL OEMEndDoc(SURFOBJ* pso, FLONG fl);
BOOL OEMNextBand(SURFOBJ* pso, POINTL* pptl);
BOOL OEMStartBanding(SURFOBJ* pso, POINTL* pptl);
// The font query hooks occupy positions 18 to 21.
IFIMETRICS* OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID OEMQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG OEMQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
BOOL OEMQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs);
ULONG OEMFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
ULONG OEMGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
BOOL OEMStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL OEMPlgBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
BOOL OEMTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                       RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
BOOL OEMAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj);
BOOL OEMGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
