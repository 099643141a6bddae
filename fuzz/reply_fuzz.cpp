// Feeds arbitrary bytes to the printer reply parser and its judges, as a
// printer (or a device that only claims to be one) could send them. Traps
// when a result breaks the parser's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "monitor/reply.h"

using namespace tz::monitor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A reply is at most one read of 512 bytes.
    if (size > 512) size = 512;
    ReplyList list;
    ParseReply(list, reinterpret_cast<const char*>(data), size);
    if (list.count < 0 || list.count > kMaxReplyRecords) std::abort();
    for (int i = 0; i < kMaxReplyRecords; ++i) {
        const ReplyRecord& r = list.records[i];
        if (strnlen(r.text, sizeof r.text) == sizeof r.text || strnlen(r.rest, sizeof r.rest) == sizeof r.rest)
            std::abort();
        if (i >= list.count && (r.code != 0 || r.text[0] != 0 || r.rest[0] != 0)) std::abort();
        if (RecordValue(r).size() >= sizeof r.rest) std::abort();
    }
    bool usable = true;
    const bool accepted = CheckReply(list, kKindStatus, &usable);
    if (IsFatalReply(list) && (accepted || usable)) std::abort();
    DecimalValue(list.records[0].rest);
    return 0;
}
