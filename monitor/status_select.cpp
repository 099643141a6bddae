/*
 * Turns one refresh's event list into the status row the window shows, and holds the code sets
 * that decide it. RewriteCodes and ApplyNoticeFilter change codes in place; the four scans only
 * read the list and answer an index, which SelectStatus turns into the shown code, the severe
 * flag, the pop-up and the returned row. Rewriting runs before filtering because the filter looks
 * up each code's row after the rewrite: a 2006 turned into 6206 is still hidden by its toner-low
 * flag, and otherwise the warning scan takes it under its new code.
 */
#include "monitor/status_select.h"

#include <initializer_list>

#include "common/job_language.h"
#include "monitor/daily_marks.h"
#include "monitor/status_table.h"

namespace tz::monitor {

namespace {

bool InRange(uint16_t code, uint16_t first, uint16_t last) { return code >= first && code <= last; }

bool IsOneOf(uint16_t code, std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes)
        if (c == code) return true;
    return false;
}

bool AnyRecord(const ReplyList& events, std::initializer_list<uint16_t> codes) {
    for (int i = 0; i < events.count; ++i)
        if (IsOneOf(events.records[i].code, codes)) return true;
    return false;
}

template <class Predicate>
int FirstRecord(const ReplyList& events, Predicate matches) {
    for (int i = 0; i < events.count; ++i)
        if (matches(events.records[i].code)) return i;
    return -1;
}

bool IsSevereCode(uint16_t c) {
    return IsOneOf(c, {4, 8, 3000, 3171, 3172, 4000, 4001, 6365, 6366}) || InRange(c, 3063, 3066) || c == 3068 ||
           InRange(c, 3071, 3074) || InRange(c, 5001, 5003);
}

}  // namespace

void RewriteCodes(ReplyList& events, const StatusView& view, const SettingsStore& store) {
    // Both tests look at the list as received, before the loop rewrites anything, so a 3076 that
    // is later turned into 6376 still marks the supplies as non-genuine for a 2006 in any record.
    const bool otherPort = AnyRecord(events, {6, 1002});
    const bool nonGenuine = AnyRecord(events, {2011, 3076}) || store.Values().genuineToner == 0;
    for (int i = 0; i < events.count; ++i) {
        uint16_t& code = events.records[i].code;
        if (code == 2006 && nonGenuine) code = 6206;
        if (code == 3065 && otherPort) code = 6365;
        if (code == 3066 && otherPort) code = 6366;
        if (code == 3076 && view.jobFlag == 0) code = 6376;
        if (code == 3078 && view.runPaperSourceIndex == 0) code = 6378;
    }
}

void ApplyNoticeFilter(ReplyList& events, const StatusView& view, const SettingsStore& store, PrinterLink& printer) {
    // Both replacements are normal, flagless ready-family codes (rows 1 and 10), so a hidden
    // record can only be picked by ScanReadyFamily, after every remaining warning or fault in the
    // list.
    const uint16_t replacement = view.jobFlag ? 1001 : 1;
    const NoticeSettings& n = view.notice;
    uint16_t before[kMaxReplyRecords];
    for (int i = 0; i < events.count; ++i) before[i] = events.records[i].code;
    bool goNextPage = false;
    for (int i = 0; i < events.count; ++i) {
        const uint16_t code = before[i];
        // The flags come from the code's row, so a code without a row of its own is filtered by
        // its fallback row: 6207 is hidden with OtherLow like 2007, and an unknown code, through
        // row 69, is never hidden.
        const uint8_t flags = kStatusTable[FindStatusRow(code)].notice;
        uint16_t& slot = events.records[i].code;
        if (n.CommErr == 0 && (flags & kNoticeCommErr)) slot = replacement;
        if (n.ConfErr == 0 && (flags & kNoticeConfErr)) slot = replacement;
        if (n.WarnErr == 0 && (flags & kNoticeWarnErr)) {
            if (code == 2010 || code == 3069) {
                goNextPage = true;
                slot = replacement;
                ReplyRecord& first = events.records[0];
                // Record 0 is tested as it stands now: with no job, {1005, 2010} becomes {1, 1},
                // while {3004, 2010} keeps the cover-open error in record 0.
                if (kStatusTable[FindStatusRow(first.code)].severity == kNormal) first.code = replacement;
            } else if (code == 2012) {
                slot = replacement;
            }
        }
        // TonerLow 0 always hides the toner-low rows, 2 hides them only when DailyMarks(store,
        // false) answers true, and any other value shows them.
        if ((flags & kNoticeTonerLow) && (n.TonerLow == 0 || (n.TonerLow == 2 && DailyMarks(store, false))))
            slot = replacement;
        if (n.OtherLow == 0 && (flags & kNoticeOtherLow)) slot = replacement;
    }
    if (goNextPage) {
        const ReplyList filtered = events;
        printer.QueryPrinter(JobLanguageKeys[JL_GoNextPage_Q], 3);
        events = filtered;
    }
}

int ScanSevere(const ReplyList& events) { return FirstRecord(events, IsSevereCode); }

int StatusPriority(uint16_t c) {
    if (IsOneOf(c, {3038, 6338})) return 1;
    if (IsOneOf(c, {2012, 6212})) return 2;
    if (c == 3069) return 3;
    if (c == 2010) return 4;
    if (c == 6368) return 5;
    if (c == 2008) return 6;
    if (c == 3016) return 7;
    if (c == 3026) return 8;
    if (c == 5012) return 9;
    if (c == 3004) return 10;
    if (c == 3010) return 11;
    if (c == 3009) return 12;
    if (c == 3077) return 13;
    if (IsOneOf(c, {3076, 6376})) return 14;
    if (c == 3075) return 15;
    if (c == 3030) return 16;
    if (IsOneOf(c, {3079, 6379})) return 17;
    if (IsOneOf(c, {3078, 6378})) return 18;
    if (c == 3025) return 19;
    if (IsOneOf(c, {3020, 6320})) return 20;
    if (IsOneOf(c, {3019, 6319})) return 21;
    if (c == 3070) return 22;
    if (c == 4 || InRange(c, 3071, 3074) || IsOneOf(c, {3171, 3172})) return 23;
    if (IsOneOf(c, {8, 4001}) || InRange(c, 5001, 5003)) return 24;
    if (IsOneOf(c, {3000, 4000, 6365, 6366}) || InRange(c, 3063, 3066)) return 25;
    if (IsOneOf(c, {6001, 6025, 6033, 6035, 6065, 6096, 6245}) || InRange(c, 6018, 6022)) return 26;
    return 0;
}

// A record must beat the starting 0, so an unranked code never wins; the strict comparison keeps
// the earlier of equal ranks: {3004, 2012} answers 0 (ranks 10 and 2).
int ScanRanked(const ReplyList& events) {
    int best = -1;
    int bestPriority = 0;
    for (int i = 0; i < events.count; ++i) {
        const int priority = StatusPriority(events.records[i].code);
        if (priority > bestPriority) {
            best = i;
            bestPriority = priority;
        }
    }
    return best;
}

int ScanWarnings(const ReplyList& events) {
    const int busy = FirstRecord(events, [](uint16_t c) { return c == 1012; });
    if (busy >= 0) return busy;
    return FirstRecord(events,
                       [](uint16_t c) { return IsOneOf(c, {1003, 1005, 2006, 2007, 2011, 5013, 5014, 6206, 6207}); });
}

int ScanReadyFamily(const ReplyList& events) {
    return FirstRecord(events, [](uint16_t c) {
        return c <= 6 || IsOneOf(c, {9, 10, 20, 21, 1001, 1002, 1010, 1011, 1013, 2009, 5004, 6000, 6002, 6006, 6102,
                                     6244}) ||
               InRange(c, 6176, 6179);
    });
}

size_t SelectStatus(StatusView& view, ReplyList& events, MonitorState& state, const SettingsStore& store,
                    PrinterLink& printer, WindowActions& window) {
    state.severe = false;
    RewriteCodes(events, view, store);
    ApplyNoticeFilter(events, view, store, printer);

    view.selectedRecord = 0;
    int found = ScanSevere(events);
    if (found < 0) found = ScanRanked(events);
    if (found >= 0) state.severe = true;
    if (found < 0) found = ScanWarnings(events);
    if (found < 0) found = ScanReadyFamily(events);
    if (found >= 0) view.selectedRecord = found;

    // An empty list gives code 0, which FindStatusRow maps to the unknown-error row 69.
    view.shownCode = events.count > 0 ? events.records[view.selectedRecord].code : 0;
    const size_t row = FindStatusRow(view.shownCode);
    const StatusRow& r = kStatusTable[row];

    if (!view.alert) {
        // Row codes are compared, not shown codes: 10 and 1 both use row 1, so a switch between
        // them sets nothing, and 6207 compares as 2007.
        if (state.lastShownCode != r.code) {
            view.popupPending = 1;
            state.lastShownCode = r.code;
        }
        if ((r.severity == kError || r.severity == kWarning || r.message >= kMsgFirstFinger) && view.popupPending) {
            window.PopUp();
            view.popupPending = 0;
        }
    }
    // When nothing is found the current row is kept: an empty list while row 14 is shown answers
    // 14, but with row 0 it answers 69.
    return found >= 0 || view.shownRow == 0 ? row : view.shownRow;
}

bool IsDriverReportedCode(uint16_t c, const NoticeSettings& notice, const SettingsStore& store) {
    if (IsOneOf(c, {8, 2008, 2010, 2012, 3000, 3016, 3026, 3038, 3068, 3069, 3076, 3171, 3172, 4000, 4001, 6212, 6338,
                    6365, 6366, 6368}) ||
        InRange(c, 3063, 3066) || InRange(c, 3071, 3074) || InRange(c, 5001, 5003))
        return true;
    // With TonerLow 0 or 1, 2006 and 6206 are never driver-reported.
    return (c == 2006 || c == 6206) && notice.TonerLow == 2 && !DailyMarks(store, false);
}

}  // namespace tz::monitor
