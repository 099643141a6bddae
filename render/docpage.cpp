// The document and page hooks.
#include "common/debug_trace.h"
#include "render/forward.h"

BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    VERBOSE(DLLTEXT("OEMStartDoc() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvStartDoc>(DevObjOf(pso), UD_DrvStartDoc, BOOL{FALSE}, pso, pwszDocName, dwJobId);
}

BOOL OEMEndDoc(SURFOBJ* pso, FLONG fl) {
    VERBOSE(DLLTEXT("OEMEndDoc() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvEndDoc>(DevObjOf(pso), UD_DrvEndDoc, BOOL{FALSE}, pso, fl);
}

BOOL OEMStartPage(SURFOBJ* pso) {
    VERBOSE(DLLTEXT("OEMStartPage() entry.\r\n"));
    if (POEMPDEV record = RecordOf(DevObjOf(pso)); record != nullptr) record->bBanding = 0;
    return ForwardToUnidrv<PFN_DrvStartPage>(DevObjOf(pso), UD_DrvStartPage, BOOL{FALSE}, pso);
}

// The page leaves through the plug-in's own writers, never UNIDRV's DrvSendPage.
BOOL OEMSendPage(SURFOBJ* /*pso*/) {
    VERBOSE(DLLTEXT("OEMSendPage() entry.\r\n"));
    return TRUE;
}
