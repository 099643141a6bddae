// The once-a-day toner-low notice: with [DRVDRV] TonerLow 2 a toner-low row
// shows until the user dismisses it, and again from the first window opened
// on a later date. The mark and the date live in [DRVSET]; the date is the
// machine's local date.
#pragma once

#include <cstdint>

#include "monitor/settings_store.h"

namespace tz::monitor {

// reset false: whether [DRVSET] TonerLow is non-zero (dismissed today).
// reset true: when today's date differs from [DRVSET] Year, Month or Day,
// writes the three, then TonerLow "0" and PopupOrder "0"; returns true.
bool DailyMarks(const SettingsStore& store, bool reset);

// For 2006 and 6206 sets [DRVSET] TonerLow "1" unless it is already set and
// returns true; other codes: false.
bool MarkTonerLowNoticed(const SettingsStore& store, uint16_t code);

}  // namespace tz::monitor
