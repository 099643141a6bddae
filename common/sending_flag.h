// [DRVMSG] msgSending of the shared settings file: "1" while a program holds
// the printer exchange for a command of its own (the fingerprint page while
// its query is in flight), "0" when it is free. Whoever holds it writes
// [DRVMSG] msgSendingTime, the local time in whole seconds, before the "1"
// and clears it after the "0", so that a "1" of a holder is never seen
// without its time.
//
// A "1" older than kStaleSendingSeconds counts as free: its holder ended
// without giving it back (it was killed), and neither the fingerprint page
// nor the status monitor may stay blocked by it for good. The bound is above
// the longest exchange the language monitor holds, one printer-data query of
// a fingerprint command, which waits at most the device timeout (30 s) for
// the printer's answer. A "1" found without a time (another writer), or with
// a time still to come (the clock was set back since), gets the time it is
// first seen, and its age counts from then.
#pragma once

#include <string>

namespace tz::common {

inline constexpr long long kStaleSendingSeconds = 60;

// Writes the flag and its time into the settings file `settingsFile` (a
// code page 936 path).
void WriteSending(const std::string& settingsFile, bool busy);

// Whether another holder holds the exchange now: msgSending non-zero and not
// stale. A stale "1" answers false and sets `staleSeconds` (when given) to
// its age; otherwise `staleSeconds` is left as it was.
bool SendingHeld(const std::string& settingsFile, long long* staleSeconds = nullptr);

}  // namespace tz::common
