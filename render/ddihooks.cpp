// The DDI hooks that trace their entry and hand the call to UNIDRV, and the
// two that do more: OEMRealizeBrush and OEMTextOut.
#include <algorithm>
#include <cstring>

#include "common/debug_trace.h"
#include "render/forward.h"

namespace {
// -1 as a LONG, the failure value OEMQueryFontData passes to ForwardToUnidrv, in the place where
// the other hooks pass FALSE, 0 or a null pointer.
constexpr LONG FD_ERROR = -1;
// The font and dither hooks receive a DHPDEV rather than a surface; this cast turns it into the
// PDEVOBJ that ForwardToUnidrv takes, while the surface hooks call DevObjOf with their SURFOBJ
// instead.
PDEVOBJ DevObjOf(DHPDEV dhpdev) { return static_cast<PDEVOBJ>(dhpdev); }
}  // namespace

// Answers TRUE without calling UNIDRV's DrvRealizeBrush and reads none of its arguments, so no
// brush is realized by this hook.
BOOL OEMRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    VERBOSE(DLLTEXT("OEMRealizeBrush() entry.\r\n"));
    return TRUE;
}

// Hands the mode, colour and output pointer to UNIDRV unchanged; ULONG 0 is the failure value
// given for this hook.
ULONG OEMDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
    VERBOSE(DLLTEXT("OEMDitherColor() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvDitherColor>(DevObjOf(dhpdev), UD_DrvDitherColor, ULONG{0}, dhpdev, iMode, rgb,
                                               pul);
}

// As in each blit hook below, the device object is taken from the destination surface and every
// argument goes to UNIDRV in its DDI order, with FALSE as the failure value.
BOOL OEMCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    VERBOSE(DLLTEXT("OEMCopyBits() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvCopyBits>(DevObjOf(psoDest), UD_DrvCopyBits, BOOL{FALSE}, psoDest, psoSrc, pco,
                                            pxlo, prclDest, pptlSrc);
}

BOOL OEMBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    VERBOSE(DLLTEXT("OEMBitBlt() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvBitBlt>(DevObjOf(psoTrg), UD_DrvBitBlt, BOOL{FALSE}, psoTrg, psoSrc, psoMask, pco,
                                          pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL OEMStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
    VERBOSE(DLLTEXT("OEMStretchBlt() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvStretchBlt>(DevObjOf(psoDest), UD_DrvStretchBlt, BOOL{FALSE}, psoDest, psoSrc,
                                              psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

// Besides forwarding, this hook records that text was drawn and copies the band into the record's
// text snapshot, which OEMStartBanding holds for a banded page.
BOOL OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    VERBOSE(DLLTEXT("OEMTextOut() entry.\r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    POEMPDEV record = RecordOf(pdevobj);
    // Set before forwarding, so the flag is set for the band even when UNIDRV's DrvTextOut fails;
    // OEMStartBanding clears it at each banded page.
    if (record != nullptr) record->bTextDrawn = 1;
    const BOOL result = ForwardToUnidrv<PFN_DrvTextOut>(pdevobj, UD_DrvTextOut, BOOL{FALSE}, pso, pstro, pfo, pco,
                                                        prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    // Keep the band as it looks after this text; never more than the snapshot holds.
    if (record != nullptr && record->pTextSnapshot != nullptr && pso->pvBits != nullptr) {
        // Example: a band of 4000 bytes with a larger snapshot copies 4000 bytes and the rest of
        // the snapshot keeps what it held; a band larger than TEXT_SNAPSHOT_BYTES is cut to the
        // snapshot's size. The copy runs whatever UNIDRV returned.
        const size_t bytes = std::min<size_t>(pso->cjBits, TEXT_SNAPSHOT_BYTES);
        std::memcpy(record->pTextSnapshot, pso->pvBits, bytes);
    }
    // The result is UNIDRV's own; the snapshot copy never changes it.
    return result;
}

// The three path hooks hand the path, clip, brush and line objects through unchanged; in this file
// only OEMTextOut touches the device record.
BOOL OEMStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
    VERBOSE(DLLTEXT("OEMStokePath() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvStrokePath>(DevObjOf(pso), UD_DrvStrokePath, BOOL{FALSE}, pso, ppo, pco, pxo, pbo,
                                              pptlBrushOrg, plineattrs, mix);
}

BOOL OEMFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
    VERBOSE(DLLTEXT("OEMFillPath() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvFillPath>(DevObjOf(pso), UD_DrvFillPath, BOOL{FALSE}, pso, ppo, pco, pbo,
                                            pptlBrushOrg, mix, flOptions);
}

BOOL OEMStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
    VERBOSE(DLLTEXT("OEMStrokeAndFillPath() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvStrokeAndFillPath>(DevObjOf(pso), UD_DrvStrokeAndFillPath, BOOL{FALSE}, pso, ppo,
                                                     pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                                                     flOptions);
}

// The fill brush, brush origin and mix go to UNIDRV unchanged.
BOOL OEMPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    VERBOSE(DLLTEXT("OEMPaint() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvPaint>(DevObjOf(pso), UD_DrvPaint, BOOL{FALSE}, pso, pco, pbo, pptlBrushOrg, mix);
}

// Both end points and the bounds rectangle are forwarded as given; nothing is clipped or checked
// here.
BOOL OEMLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix) {
    VERBOSE(DLLTEXT("OEMLineTo() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvLineTo>(DevObjOf(pso), UD_DrvLineTo, BOOL{FALSE}, pso, pco, pbo, x1, y1, x2, y2,
                                          prclBounds, mix);
}

// Every escape code, with its input and output buffers, goes to UNIDRV unchanged; 0 is the failure
// value, the same result the DDI uses for an unsupported escape.
ULONG OEMEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    VERBOSE(DLLTEXT("OEMEscape() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvEscape>(DevObjOf(pso), UD_DrvEscape, ULONG{0}, pso, iEsc, cjIn, pvIn, cjOut, pvOut);
}

// The font queries locate the device through the DHPDEV; a null IFIMETRICS pointer is this hook's
// failure value.
IFIMETRICS* OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
    VERBOSE(DLLTEXT("OEMQueryFont() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvQueryFont>(DevObjOf(dhpdev), UD_DrvQueryFont, static_cast<IFIMETRICS*>(nullptr),
                                             dhpdev, iFile, iFace, pid);
}

// A null tree pointer is the failure value; the mode and the identifier pointer go to UNIDRV
// untouched.
PVOID OEMQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
    VERBOSE(DLLTEXT("OEMQueryFontTree() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvQueryFontTree>(DevObjOf(dhpdev), UD_DrvQueryFontTree, static_cast<PVOID>(nullptr),
                                                 dhpdev, iFile, iFace, iMode, pid);
}

// FD_ERROR is the DDI's error result for DrvQueryFontData, held here as -1 in a LONG so it matches
// the hook's return type.
LONG OEMQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
    VERBOSE(DLLTEXT("OEMQueryFontData() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvQueryFontData>(DevObjOf(dhpdev), UD_DrvQueryFontData, FD_ERROR, dhpdev, pfo, iMode,
                                                 hg, pgd, pv, cjSize);
}

// The glyph handles and the widths buffer are passed through; filling the cGlyphs widths is left
// to UNIDRV.
BOOL OEMQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
    VERBOSE(DLLTEXT("OEMQueryAdvanceWidths() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvQueryAdvanceWidths>(DevObjOf(dhpdev), UD_DrvQueryAdvanceWidths, BOOL{FALSE}, dhpdev,
                                                      pfo, iMode, phg, pvWidths, cGlyphs);
}

// Font management calls share OEMEscape's layout of input and output buffers and its failure value
// of 0.
ULONG OEMFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    VERBOSE(DLLTEXT("OEMFontManagement() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvFontManagement>(DevObjOf(pso), UD_DrvFontManagement, ULONG{0}, pso, pfo, iMode,
                                                  cjIn, pvIn, cjOut, pvOut);
}

// ULONG 0 is the failure value when the glyph mode comes from UNIDRV.
ULONG OEMGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
    VERBOSE(DLLTEXT("OEMGetGlyphMode() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvGetGlyphMode>(DevObjOf(dhpdev), UD_DrvGetGlyphMode, ULONG{0}, dhpdev, pfo);
}

// The brush and ROP come after the stretch parameters, in DrvStretchBltROP's order, and reach
// UNIDRV unchanged.
BOOL OEMStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    VERBOSE(DLLTEXT("OEMStretchBltROP() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvStretchBltROP>(DevObjOf(psoDest), UD_DrvStretchBltROP, BOOL{FALSE}, psoDest, psoSrc,
                                                 psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                                                 iMode, pbo, rop4);
}

// The parallelogram points and source rectangle are forwarded unchanged; no transform is applied
// by the plug-in.
BOOL OEMPlgBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
    VERBOSE(DLLTEXT("OEMPlgBlt() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvPlgBlt>(DevObjOf(psoDst), UD_DrvPlgBlt, BOOL{FALSE}, psoDst, psoSrc, psoMask, pco,
                                          pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
}

// The transparent colour and the reserved value are handed on as received.
BOOL OEMTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                       RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
    VERBOSE(DLLTEXT("OEMTransparentBlt() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvTransparentBlt>(DevObjOf(psoDst), UD_DrvTransparentBlt, BOOL{FALSE}, psoDst,
                                                  psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
}

// The blend object goes to UNIDRV unchanged; FALSE is the failure value.
BOOL OEMAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj) {
    VERBOSE(DLLTEXT("OEMAlphaBlend() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvAlphaBlend>(DevObjOf(psoDest), UD_DrvAlphaBlend, BOOL{FALSE}, psoDest, psoSrc, pco,
                                              pxlo, prclDest, prclSrc, pBlendObj);
}

// Vertex and mesh counts go to UNIDRV unchanged, along with the extents and dither origin.
BOOL OEMGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
    VERBOSE(DLLTEXT("OEMGradientFill() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvGradientFill>(DevObjOf(psoDest), UD_DrvGradientFill, BOOL{FALSE}, psoDest, pco,
                                                pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg,
                                                ulMode);
}
