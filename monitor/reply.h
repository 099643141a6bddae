// The printer's reply to a query: records of a code, a text and a rest,
// written "code,text,rest;" one after another. The first two commas of a
// record separate its fields; later commas belong to the rest. The value of a
// record is the part of its rest after the last "=".
//
// The record list is also the event list that the status selection rewrites
// in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tz::monitor {

struct ReplyRecord {
    uint16_t code;
    char text[16];  // at most 15 characters, zero-terminated
    char rest[32];  // at most 31 characters, zero-terminated
};

inline constexpr int kMaxReplyRecords = 30;

struct ReplyList {
    ReplyRecord records[kMaxReplyRecords];
    int8_t count;
};

// Request kinds that CheckReply judges: the key's row in the monitor's key
// table.
inline constexpr int kKindCommandLine = 23;
inline constexpr int kKindStatus = 49;

// Fills `list` from the reply text: at most `length` bytes, up to the first
// zero byte. Returns 0 for length 0 (the list is then empty), else 1. At most
// 30 records count; text ending inside a record counts that record too, with
// an empty rest. An empty code field reads as 1, a code without leading
// digits or one above 65535 as 0, which is no status code. A text or rest
// longer than its room is cut to its room.
int ParseReply(ReplyList& list, const char* text, size_t length);

// True when some record carries a code that leaves the printer unusable:
// 3030, 3039 to 3064, 3071 to 3074, 3171, 3172 or 4000.
bool IsFatalReply(const ReplyList& list);

// Judges a reply to a request of `kind`. No record, or a fatal one: the
// transport becomes unusable (*usable := false) and the answer is false.
// Command lines: true when a record has code 20 or 21. "Status?": the first
// record, in order, whose code is 1, 3, 4, 5 or 19 gives true, one with 1001
// gives false; neither gives false. Other kinds are not judged: false.
bool CheckReply(const ReplyList& list, int kind, bool* usable);

// The value of a record: its rest after the last "=", or "" when the rest
// holds none.
std::string RecordValue(const ReplyRecord& record);

// The decimal value of a text: its leading digits after an optional sign, 0
// when there are none; at most 4294967295 either way.
int64_t DecimalValue(const char* text);

// Sets the list to the one record `code` (empty text and rest), as the
// window does for a code it takes from the shared settings file.
void SetSingleEvent(ReplyList& list, uint16_t code);

}  // namespace tz::monitor
