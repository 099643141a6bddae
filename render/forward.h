// Calling UNIDRV's own DDI function from a hook.
#pragma once

#include "render/oempdev.h"

// Calls UNIDRV's function at hook position `pos` of the device context's
// record with the hook's own arguments. When UNIDRV exports no function for
// the position (or the context has no record), the call fails with `failure`
// and ERROR_NOT_SUPPORTED instead of calling through a null slot.
template <typename Fn, typename R, typename... Args>
R ForwardToUnidrv(PDEVOBJ pdevobj, int pos, R failure, Args... args) {
    POEMPDEV record = RecordOf(pdevobj);
    Fn fn = record != nullptr ? reinterpret_cast<Fn>(record->UnidrvProcs[pos]) : nullptr;
    if (fn == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return failure;
    }
    return fn(args...);
}
