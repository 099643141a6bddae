// The status table: every status code the monitor knows, with its severity,
// the notice setting that can hide it, the four buttons of the status window
// it shows while a job prints (1424, 1425, 1426, 1427) and its message, whose
// texts lie under the message name in the driver data file's [FW_MSG].
//
// The table is data: 97 rows in a fixed order, the same in both builds. Code
// 8 has two rows; the lookup finds the first. The message names are indexed
// by a row's message index.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tz::monitor {

enum Severity : uint8_t { kNormal = 0, kError = 1, kWarning = 2 };

// Notice flags of a row: which [DRVDRV] setting, when 0, hides the row.
enum NoticeFlag : uint8_t {
    kNoticeCommErr = 0x01,
    kNoticeConfErr = 0x02,
    kNoticeWarnErr = 0x04,
    kNoticeTonerLow = 0x08,
    kNoticeOtherLow = 0x10,
};

// Ids of the status window's buttons, in the order of StatusRow::buttons.
inline constexpr int kButtonIds[4] = {1424, 1425, 1426, 1427};

struct StatusRow {
    uint16_t code;
    uint8_t severity;
    uint8_t notice;
    uint8_t buttons[4];  // 1 shows the button 1424, 1425, 1426, 1427
    uint16_t message;    // index into kMessageNames
};

inline constexpr size_t kStatusRowCount = 97;
inline constexpr size_t kMessageCount = 77;

extern const StatusRow kStatusTable[kStatusRowCount];
extern const char* const kMessageNames[kMessageCount];

// Message indexes that the monitor's logic names.
inline constexpr uint16_t kMsgReady = 0;
inline constexpr uint16_t kMsgPrinting = 1;
inline constexpr uint16_t kMsgGeneralError = 28;
inline constexpr uint16_t kMsgFatalError = 46;
inline constexpr uint16_t kMsgFirstFinger = 58;  // this and later: fingerprint results

// The row index of a code: the first row whose code equals it. Row 0 is
// what the window holds while it shows nothing yet (and what it is set to
// for a redisplay), so no code is shown with it: code 0, which is what a
// reply record without a numeric code or with one past 16 bits reads as,
// gives the unknown-error row. Codes without a row of their own: 10, 20 and
// 21 (ready states that the ready scan takes) give the ready row 1; 6207
// (the drum-low warning on non-genuine supplies, taken by the warning scan)
// gives the row of 2007; any other code gives the unknown-error row 69
// (code 6365), so that no unknown code ever shows or pops up as one
// particular printer fault.
size_t FindStatusRow(uint16_t code);

}  // namespace tz::monitor
