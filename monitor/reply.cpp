/*
 * Parses the printer's "code,text,rest;" reply text into the fixed-size ReplyList and judges it.
 * ParseReply fills the list, IsFatalReply and CheckReply read its codes, and RecordValue and
 * DecimalValue turn a record's rest into a number. Each write of a list starts by zeroing all of
 * it, and fields are cut to their fixed rooms.
 */
#include "monitor/reply.h"

#include <cstring>

namespace tz::monitor {

namespace {

// Copies a field into its room, cut to the room less the terminator.
template <size_t N>
void PutField(char (&room)[N], const char* field, size_t length) {
    // E.g. for the 16-byte text room, a 20-character field keeps its first 15 characters and the
    // terminator.
    const size_t n = length < N - 1 ? length : N - 1;
    std::memcpy(room, field, n);
    room[n] = 0;
}

uint16_t CodeOf(const char* field, size_t length) {
    if (length == 0) return 1;
    // A number past 16 bits is no status code: it reads as 0 rather than
    // wrapping round to some real code.
    uint32_t value = 0;
    // Digits are read up to the first non-digit: "12a" gives 12, "abc" gives 0, and "70000"
    // returns 0 once it passes 65535.
    for (size_t i = 0; i < length && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint32_t>(field[i] - '0');
        if (value > 0xFFFF) return 0;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace

int ParseReply(ReplyList& list, const char* text, size_t length) {
    std::memset(&list, 0, sizeof list);
    if (length == 0) return 0;
    const size_t end = strnlen(text, length);
    size_t fieldStart = 0;
    int field = 0;
    for (size_t i = 0; i < end && list.count < kMaxReplyRecords; ++i) {
        ReplyRecord& record = list.records[list.count];
        const char c = text[i];
        // Only the first two commas split fields: "5,Ready,a,b=2;" gives code 5, text "Ready" and
        // rest "a,b=2". A record with no comma before its ";" keeps code 0 and puts everything
        // into rest.
        if (c == ',' && field < 2) {
            if (field == 0)
                record.code = CodeOf(text + fieldStart, i - fieldStart);
            else
                PutField(record.text, text + fieldStart, i - fieldStart);
            ++field;
            fieldStart = i + 1;
        } else if (c == ';') {
            PutField(record.rest, text + fieldStart, i - fieldStart);
            field = 0;
            fieldStart = i + 1;
            ++list.count;
        }
    }
    // A reply cut before its last ";" still counts the record begun, with the
    // text it reached; its rest stays empty.
    if (field != 0 && list.count < kMaxReplyRecords) {
        // A trailing "7" with no comma is dropped rather than counted; at field 2 the text was
        // already stored.
        if (field == 1) PutField(list.records[list.count].text, text + fieldStart, end - fieldStart);
        ++list.count;
    }
    return 1;
}

bool IsFatalReply(const ReplyList& list) {
    for (int i = 0; i < list.count; ++i) {
        const uint16_t code = list.records[i].code;
        if (code == 3030 || (code >= 3039 && code <= 3064) || (code >= 3071 && code <= 3074) || code == 3171 ||
            code == 3172 || code == 4000)
            return true;
    }
    return false;
}

bool CheckReply(const ReplyList& list, int kind, bool* usable) {
    // Emptiness and fatality are checked first, so they lower *usable for every kind, including
    // the kinds that are not judged.
    if (list.count <= 0 || IsFatalReply(list)) {
        if (usable) *usable = false;
        return false;
    }
    if (kind == kKindCommandLine) {
        for (int i = 0; i < list.count; ++i)
            if (list.records[i].code == 20 || list.records[i].code == 21) return true;
        return false;
    }
    if (kind == kKindStatus) {
        // The first decisive code wins: records 4 then 1001 give true, and 1001 then 4 give false.
        for (int i = 0; i < list.count; ++i) {
            switch (list.records[i].code) {
                case 1:
                case 3:
                case 4:
                case 5:
                case 19:
                    return true;
                case 1001:
                    return false;
                default:
                    break;
            }
        }
        return false;
    }
    return false;
}

std::string RecordValue(const ReplyRecord& record) {
    // The last "=" counts: rest "a=b=c" gives "c".
    const char* equals = std::strrchr(record.rest, '=');
    return equals ? std::string(equals + 1) : std::string();
}

int64_t DecimalValue(const char* text) {
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // Saturates at the largest value a reply field can hold (32 bits).
    constexpr int64_t kMax = 0xFFFFFFFF;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > kMax) value = kMax;
    }
    return negative ? -value : value;
}

void SetSingleEvent(ReplyList& list, uint16_t code) {
    std::memset(&list, 0, sizeof list);
    list.records[0].code = code;
    list.count = 1;
}

}  // namespace tz::monitor
