// The banding hooks.
#include <cstring>
#include <new>

#include "common/debug_trace.h"
#include "render/forward.h"

BOOL OEMStartBanding(SURFOBJ* pso, POINTL* pptl) {
    VERBOSE(DLLTEXT("OEMStartBanding() entry.\r\n"));
    PDEVOBJ pdevobj = DevObjOf(pso);
    if (POEMPDEV record = RecordOf(pdevobj); record != nullptr) {
        if (record->pTextSnapshot == nullptr) record->pTextSnapshot = new (std::nothrow) BYTE[TEXT_SNAPSHOT_BYTES];
        if (record->pTextSnapshot != nullptr) std::memset(record->pTextSnapshot, 0, TEXT_SNAPSHOT_BYTES);
        record->bTextDrawn = 0;
        record->bBanding = 1;
    }
    return ForwardToUnidrv<PFN_DrvStartBanding>(pdevobj, UD_DrvStartBanding, BOOL{FALSE}, pso, pptl);
}

BOOL OEMNextBand(SURFOBJ* pso, POINTL* pptl) {
    VERBOSE(DLLTEXT("OEMNextBand() entry.\r\n"));
    return ForwardToUnidrv<PFN_DrvNextBand>(DevObjOf(pso), UD_DrvNextBand, BOOL{FALSE}, pso, pptl);
}
