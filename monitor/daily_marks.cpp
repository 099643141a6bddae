/*
 * Keeps the [DRVSET] toner-low mark tied to the local date. The mark and PopupOrder go back to "0"
 * when the stored date is not today, and the mark is set on a toner-low code.
 */
#include "monitor/daily_marks.h"

#include "platform/machine/clock.h"

namespace tz::monitor {

bool DailyMarks(const SettingsStore& store, bool reset) {
    if (!reset) return store.ReadInt(DrvSet::TonerLow, 0) != 0;
    SYSTEMTIME today{};
    GetLocalTime(&today);
    if (store.ReadInt(DrvSet::Year, 0) != today.wYear || store.ReadInt(DrvSet::Month, 0) != today.wMonth ||
        store.ReadInt(DrvSet::Day, 0) != today.wDay) {
        store.WriteInt(DrvSet::Year, today.wYear);
        store.WriteInt(DrvSet::Month, today.wMonth);
        store.WriteInt(DrvSet::Day, today.wDay);
        store.WriteText(DrvSet::TonerLow, "0");
        store.WriteText(DrvSet::PopupOrder, "0");
    }
    return true;
}

bool MarkTonerLowNoticed(const SettingsStore& store, uint16_t code) {
    // Only codes 2006 and 6206 count. The mark is written only while it reads 0, so an existing
    // non-zero value is kept.
    if (code != 2006 && code != 6206) return false;
    if (store.ReadInt(DrvSet::TonerLow, 0) == 0) store.WriteText(DrvSet::TonerLow, "1");
    return true;
}

}  // namespace tz::monitor
