// Status selection: one refresh's event list (the printer's reply records, or
// one code from the shared settings file) rewritten, filtered by the user's
// notice settings and reduced to the one status row the window shows.
//
// SelectStatus runs, in order:
//  1. RewriteCodes: 2006 -> 6206 on non-genuine supplies (a record 2011 or
//     3076, or the printer's GenuineToner value 0); 3065 -> 6365 and 3066 ->
//     6366 while another port prints (a record 6 or 1002); 3076 -> 6376 when
//     no job prints; 3078 -> 6378 while the running paper source is auto.
//  2. ApplyNoticeFilter: a record whose row carries a notice flag that the
//     settings switch off takes the replacement code (1001 while a job
//     prints, else 1). With WarnErr 0, codes 2010 and 3069 also send
//     "GoNextPage?" and record 0 takes the replacement too, unless record 0
//     carries an error or warning of its own (so no fault is hidden by
//     another record's notice). "GoNextPage?" goes out once, after the whole
//     list is filtered, and the filtered list stays the event list: the
//     command's reply does not replace it.
//  3. The scans, the first that finds a record wins: ScanSevere (first
//     severe code in reply order), ScanRanked (highest priority, the earlier
//     record on a tie), ScanWarnings (1012 first, then the other warnings),
//     ScanReadyFamily. The first two set the severe flag.
//  4. The shown code is the found record's code (record 0's when none).
//  5. Pop-up (not in alert mode): a row code that differs from the last one
//     sets pop-up pending; an error, a warning or a fingerprint message
//     then pops the window up once.
// Returns the found record's row, else the window's current row, or record
// 0's row while the window shows none yet (row 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "monitor/printer_link.h"
#include "monitor/reply.h"
#include "monitor/settings_store.h"
#include "monitor/status_view.h"

namespace tz::monitor {

void RewriteCodes(ReplyList& events, const StatusView& view, const SettingsStore& store);
void ApplyNoticeFilter(ReplyList& events, const StatusView& view, const SettingsStore& store, PrinterLink& printer);

// Each answers the index of the record found, or -1.
int ScanSevere(const ReplyList& events);
int ScanRanked(const ReplyList& events);
int ScanWarnings(const ReplyList& events);
int ScanReadyFamily(const ReplyList& events);

// The rank of a code in ScanRanked, 1 to 26 (higher wins); 0 for codes the
// scan does not take.
int StatusPriority(uint16_t code);

size_t SelectStatus(StatusView& view, ReplyList& events, MonitorState& state, const SettingsStore& store,
                    PrinterLink& printer, WindowActions& window);

// True for a code that the window shows straight from [DRVMSG] msgCode
// without asking the printer; 2006 and 6206 only while TonerLow is 2 and the
// day's toner-low mark is not set.
bool IsDriverReportedCode(uint16_t code, const NoticeSettings& notice, const SettingsStore& store);

}  // namespace tz::monitor
