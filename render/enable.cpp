// The hook table, and the driver and PDEV set-up.
#include <new>

#include "common/debug_trace.h"
#include "common/oemdev.h"
#include "render/band_capture.h"
#include "render/banded_page.h"
#include "render/job_state.h"
#include "render/oempdev.h"

// Pairs a DDI index with the plug-in's hook; the cast to PFN lets hooks of different signatures
// share one DRVFN array, so each must be cast back to its real type before it is called.
#define HOOK(index, fn) {index, reinterpret_cast<PFN>(&fn)}

// The position of each entry is the hook position `pos` used by ForwardToUnidrv, because
// OEMEnablePDEV fills UnidrvProcs[pos] from OEMHookFuncs[pos].iFunc; any change of order must also
// change the `pos` each hook passes.
const DRVFN OEMHookFuncs[HOOK_COUNT] = {
    HOOK(INDEX_DrvRealizeBrush, OEMRealizeBrush),
    HOOK(INDEX_DrvDitherColor, OEMDitherColor),
    HOOK(INDEX_DrvCopyBits, OEMCopyBits),
    HOOK(INDEX_DrvBitBlt, OEMBitBlt),
    HOOK(INDEX_DrvStretchBlt, OEMStretchBlt),
    HOOK(INDEX_DrvTextOut, OEMTextOut),
    HOOK(INDEX_DrvStrokePath, OEMStrokePath),
    HOOK(INDEX_DrvFillPath, OEMFillPath),
    HOOK(INDEX_DrvStrokeAndFillPath, OEMStrokeAndFillPath),
    HOOK(INDEX_DrvPaint, OEMPaint),
    HOOK(INDEX_DrvLineTo, OEMLineTo),
    HOOK(INDEX_DrvStartPage, OEMStartPage),
    HOOK(INDEX_DrvSendPage, OEMSendPage),
    HOOK(INDEX_DrvEscape, OEMEscape),
    HOOK(INDEX_DrvStartDoc, OEMStartDoc),
    HOOK(INDEX_DrvEndDoc, OEMEndDoc),
    HOOK(INDEX_DrvNextBand, OEMNextBand),
    HOOK(INDEX_DrvStartBanding, OEMStartBanding),
    HOOK(INDEX_DrvQueryFont, OEMQueryFont),
    HOOK(INDEX_DrvQueryFontTree, OEMQueryFontTree),
    HOOK(INDEX_DrvQueryFontData, OEMQueryFontData),
    HOOK(INDEX_DrvQueryAdvanceWidths, OEMQueryAdvanceWidths),
    HOOK(INDEX_DrvFontManagement, OEMFontManagement),
    HOOK(INDEX_DrvGetGlyphMode, OEMGetGlyphMode),
    HOOK(INDEX_DrvStretchBltROP, OEMStretchBltROP),
    HOOK(INDEX_DrvPlgBlt, OEMPlgBlt),
    HOOK(INDEX_DrvTransparentBlt, OEMTransparentBlt),
    HOOK(INDEX_DrvAlphaBlend, OEMAlphaBlend),
    HOOK(INDEX_DrvGradientFill, OEMGradientFill),
};
#undef HOOK

// Hands UNIDRV the hook table; the const_cast only fits DRVENABLEDATA's field type, and the count
// is HOOK_COUNT, the same bound the table is declared with.
BOOL OEMEnableDriver(DWORD /*dwDriverVersion*/, DWORD /*cbSize*/, PDRVENABLEDATA pded) {
    VERBOSE(DLLTEXT("OEMEnableDriver() entry.\r\n"));
    pded->iDriverVersion = 0x00010000;
    pded->c = HOOK_COUNT;
    pded->pdrvfn = const_cast<DRVFN*>(OEMHookFuncs);
    return TRUE;
}

void OEMDisableDriver() { VERBOSE(DLLTEXT("OEMDisableDriver() entry.\r\n")); }

namespace {

// Linear search of UNIDRV's own DRVFN table for the DDI index. The result is null when pded or its
// table is null or no entry has the index, and ForwardToUnidrv then reports ERROR_NOT_SUPPORTED
// instead of calling it.
PFN FindUnidrvFunction(const DRVENABLEDATA* pded, ULONG iFunc) {
    if (pded == nullptr || pded->pdrvfn == nullptr) return nullptr;
    for (ULONG i = 0; i < pded->c; ++i)
        if (pded->pdrvfn[i].iFunc == iFunc) return pded->pdrvfn[i].pfn;
    return nullptr;
}

void TracePublicDevmode(const DEVMODEW* dm) {
    VERBOSE(DLLTEXT("<<< pPublicDM >>> \r\n"));
    VERBOSE(DLLTEXT("-->Orient:%d, Copies:%d, Collate:%d \r\n"), dm->dmOrientation, dm->dmCopies, dm->dmCollate);
    VERBOSE(DLLTEXT("-->Tray:%d, Size:%d (%4dx%4dmm) \r\n"), dm->dmDefaultSource, dm->dmPaperSize,
            dm->dmPaperWidth, dm->dmPaperLength);
}

void TraceGdiInfo(const GDIINFO* gi) {
    VERBOSE(DLLTEXT("<<< pGdiInfo >>> \r\n"));
    VERBOSE(DLLTEXT("-->ulHorzSize=%d, ulVertSize=%d \r\n"), static_cast<INT>(~gi->ulHorzSize),
            static_cast<INT>(~gi->ulVertSize));
    VERBOSE(DLLTEXT("-->ulHorzRes=%d, ulVertRes=%d\r\n"), gi->ulHorzRes, gi->ulVertRes);
    VERBOSE(DLLTEXT("-->ulLogPixelsX=%d, ulLogPixelsY=%d\r\n"), gi->ulLogPixelsX, gi->ulLogPixelsY);
    VERBOSE(DLLTEXT("-->ulAspectX=%d, ulAspectY=%d, ulAspectXY=%d\r\n"), gi->ulAspectX, gi->ulAspectY,
            gi->ulAspectXY);
    VERBOSE(DLLTEXT("-->xStyleStep=%d, ulAspectY=%d, denStyleStep=%d\r\n"), gi->xStyleStep, gi->yStyleStep,
            gi->denStyleStep);
    VERBOSE(DLLTEXT("-->ptlPhysOffset xy(%d,%d)\r\n"), gi->ptlPhysOffset.x, gi->ptlPhysOffset.y);
}

}  // namespace

POEMPDEV OEMEnablePDEV(PDEVOBJ pdevobj, PWSTR /*pPrinterName*/, ULONG /*cPatterns*/, HSURF* /*phsurfPatterns*/,
                       ULONG /*cjGdiInfo*/, GDIINFO* pGdiInfo, ULONG /*cjDevInfo*/, DEVINFO* /*pDevInfo*/,
                       DRVENABLEDATA* pded) {
    VERBOSE(DLLTEXT("OEMEnablePDEV() entry.\r\n"));

    // With nothrow new, an allocation failure gives null, which IOemUni::EnablePDEV turns into
    // E_FAIL.
    POEMPDEV record = new (std::nothrow) OEMPDEV();
    if (record == nullptr) return nullptr;

    // One-shot restart of the shared page counter: the flag is cleared at once, so only the first
    // PDEV enabled after it was set starts sPageNum again at 0.
    if (bResetPageNum) {
        sPageNum = 0;
        bResetPageNum = 0;
    }

    // These fields start empty; OEMDisablePDEV later releases whatever is left in them through
    // ReleasePlaneLock and ReleaseTextSnapshot.
    record->pTextSnapshot = nullptr;
    record->pPlaneAppend = nullptr;
    record->bTextDrawn = 0;

    // Slot pos gets UNIDRV's function for the same DDI index as OEMHookFuncs[pos], or null when
    // UNIDRV exports none, so the two arrays stay aligned by position.
    for (int pos = 0; pos < HOOK_COUNT; ++pos) record->UnidrvProcs[pos] = FindUnidrvFunction(pded, OEMHookFuncs[pos].iFunc);

    POEMDEV pOemDM = nullptr;
    if (pdevobj != nullptr) {
        pOemDM = static_cast<POEMDEV>(pdevobj->pOEMDM);
        if (pdevobj->pPublicDM != nullptr) {
            TracePublicDevmode(pdevobj->pPublicDM);
            if (pOemDM != nullptr) {
                // The public devmode's paper width and length become the OEM devmode's user size,
                // which SetCurrentPage later records as UserWidth and UserLength.
                pOemDM->UserWidth = pdevobj->pPublicDM->dmPaperWidth;
                pOemDM->UserLength = pdevobj->pPublicDM->dmPaperLength;
            }
        }
    }

    // Without GDI info the resolution is zeroed rather than left as it was, and the record is
    // still returned, so the PDEV is enabled anyway.
    if (pGdiInfo == nullptr) {
        VERBOSE(DLLTEXT("pGdiInfo is NULL\r\n"));
        if (pOemDM != nullptr) {
            pOemDM->ulHorzRes = 0;
            pOemDM->ulVertRes = 0;
        }
        return record;
    }

    TraceGdiInfo(pGdiInfo);
    if (pOemDM != nullptr) {
        pOemDM->ulHorzRes = pGdiInfo->ulHorzRes;
        pOemDM->ulVertRes = pGdiInfo->ulVertRes;
        VERBOSE(DLLTEXT("-->ulHorzRes=%d, ulVertRes=%d (pOemDM)\r\n"), pOemDM->ulHorzRes, pOemDM->ulVertRes);
    }
    return record;
}

void OEMDisablePDEV(PDEVOBJ pdevobj) {
    VERBOSE(DLLTEXT("OEMDisablePDEV() entry.\r\n"));
    // A context with no record, because none was enabled or it was already disabled, is left
    // alone.
    POEMPDEV record = RecordOf(pdevobj);
    if (record == nullptr) return;
    ReleasePlaneLock(record);  // a banded page that never ended
    ReleaseTextSnapshot(record);
    delete record;
    // Cleared after the delete so the context no longer points at the freed record and a second
    // disable finds nothing to release.
    pdevobj->pdevOEM = nullptr;
}

// Nothing is moved from the old PDEV to the new one; each keeps the record its own OEMEnablePDEV
// made.
BOOL OEMResetPDEV(PDEVOBJ /*pdevobjOld*/, PDEVOBJ /*pdevobjNew*/) {
    VERBOSE(DLLTEXT("OEMResetPDEV() entry.\r\n"));
    return TRUE;
}
