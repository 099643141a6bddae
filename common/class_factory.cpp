/*
 * Holds the module's lock and live-object counts; CanUnloadNow gives S_OK only when both are zero,
 * and LockServer's decrement never takes the lock count below zero.
 */
#include "common/class_factory.h"

namespace tz::module {

LONG ServerLockCount = 0;
LONG LiveObjectCount = 0;

void LockServer(BOOL fLock) {
    if (fLock) {
        InterlockedIncrement(&ServerLockCount);
        return;
    }
    // Retries with the value the exchange saw, so a concurrent change is never lost; at zero it
    // stops without decrementing.
    LONG seen = ServerLockCount;
    while (seen > 0) {
        const LONG before = InterlockedCompareExchange(&ServerLockCount, seen - 1, seen);
        if (before == seen) return;
        seen = before;
    }
}

HRESULT CanUnloadNow() { return (ServerLockCount != 0 || LiveObjectCount != 0) ? S_FALSE : S_OK; }

}  // namespace tz::module
