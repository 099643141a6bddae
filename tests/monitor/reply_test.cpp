// The reply parser and judge, on hand-written replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "monitor/reply.h"

namespace {

using tz::monitor::CheckReply;
using tz::monitor::IsFatalReply;
using tz::monitor::ParseReply;
using tz::monitor::RecordValue;
using tz::monitor::ReplyList;

ReplyList Parse(const std::string& text) {
    ReplyList list;
    ParseReply(list, text.data(), text.size());
    return list;
}

struct ParseCase {
    const char* reply;
    int count;
    int record;  // the record checked below
    uint16_t code;
    const char* text;
    const char* rest;
};

TEST(ReplyParse, RecordsFromReplyText) {
    const ParseCase cases[] = {
        {"1001,Printing,State=Busy;", 1, 0, 1001, "Printing", "State=Busy"},
        {"5;", 1, 0, 0, "", "5"},                           // no comma: all rest, code 0
        {",a,b;", 1, 0, 1, "a", "b"},                       // empty code field reads 1
        {"x12,a,b;", 1, 0, 0, "a", "b"},                    // no leading digits
        {"65535,a,b;", 1, 0, 65535, "a", "b"},
        {"65536,a,b;", 1, 0, 0, "a", "b"},                  // past 16 bits: no code, not a wrapped one
        {"65537,a,b;", 1, 0, 0, "a", "b"},
        {"99999999999,a,b;", 1, 0, 0, "a", "b"},
        {"4,Cancel", 1, 0, 4, "Cancel", ""},                // no final ";"
        {"4", 0, 0, 0, "", ""},                             // a code field alone never ends a record
        {"1,a,b;4,Cancel,Job=7", 2, 1, 4, "Cancel", ""},    // cut inside the rest: the rest stays empty
        {"1,a,b,c=d;", 1, 0, 1, "a", "b,c=d"},              // later commas belong to the rest
        {"1001,a,b;3,c,d;", 2, 1, 3, "c", "d"},
        {"3,,;", 1, 0, 3, "", ""},
        {"2,0123456789abcdefXYZ,r;", 1, 0, 2, "0123456789abcde", "r"},  // text cut to 15
        {"2,t,0123456789012345678901234567890123456789;", 1, 0, 2, "t", "0123456789012345678901234567890"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.reply);
        const ReplyList list = Parse(c.reply);
        ASSERT_EQ(list.count, c.count);
        EXPECT_EQ(list.records[c.record].code, c.code);
        EXPECT_STREQ(list.records[c.record].text, c.text);
        EXPECT_STREQ(list.records[c.record].rest, c.rest);
    }
}

TEST(ReplyParse, EmptyReplyZeroByteAndThirtyRecordLimit) {
    ReplyList list;
    std::memset(&list, 0x5A, sizeof list);
    EXPECT_EQ(ParseReply(list, "", 0), 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.records[0].code, 0);

    const char withZero[] = "1,a,b;\0" "2,c,d;";
    EXPECT_EQ(ParseReply(list, withZero, sizeof withZero - 1), 1);
    EXPECT_EQ(list.count, 1);

    std::string many;
    for (int i = 1; i <= 31; ++i) many += std::to_string(i) + ",t,r;";
    list = Parse(many);
    EXPECT_EQ(list.count, 30);
    EXPECT_EQ(list.records[29].code, 30);

    // A reply of exactly 30 records cut inside a 31st: still 30.
    list = Parse(many.substr(0, many.size() - 1));
    EXPECT_EQ(list.count, 30);
}

TEST(ReplyParse, ValueIsTheRestAfterTheLastEquals) {
    EXPECT_EQ(RecordValue(Parse("1001,Printing,State=Busy;").records[0]), "Busy");
    EXPECT_EQ(RecordValue(Parse("1,a,x=y=z;").records[0]), "z");
    EXPECT_EQ(RecordValue(Parse("1,a,novalue;").records[0]), "");
}

struct FatalCase {
    uint16_t code;
    bool fatal;
};

TEST(ReplyJudge, FatalCodesAtTheirBounds) {
    const FatalCase cases[] = {{3029, false}, {3030, true},  {3038, false}, {3039, true},  {3064, true},
                               {3065, false}, {3070, false}, {3071, true},  {3074, true},  {3075, false},
                               {3170, false}, {3171, true},  {3172, true},  {3999, false}, {4000, true},
                               {4001, false}};
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IsFatalReply(Parse("1,a,b;" + std::to_string(c.code) + ",c,d;")), c.fatal);
    }
}

struct CheckCase {
    const char* reply;
    int kind;
    bool accepted;
    bool usableAfter;
};

TEST(ReplyJudge, StatusAndCommandReplies) {
    const CheckCase cases[] = {
        {"1001,a,b;3,c,d;", 49, false, true},  // 1001 comes before an accepted code
        {"3,c,d;1001,a,b;", 49, true, true},
        {"2,a,b;19,c,d;", 49, true, true},
        {"2,a,b;6,c,d;", 49, false, true},     // the walk ends without an answer
        {"1,a,b;3042,c,d;", 49, false, false},  // fatal anywhere: unusable
        {"", 49, false, false},                 // no record: unusable
        {"7,a,b;21,c,d;", 23, true, true},
        {"20,ok,;", 23, true, true},
        {"1,a,b;", 23, false, true},
        {"21,a,b;3042,c,d;", 23, false, false},
        {"1,a,b;", 44, false, true},            // other requests are not judged
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " kind " + std::to_string(c.kind));
        bool usable = true;
        EXPECT_EQ(CheckReply(Parse(c.reply), c.kind, &usable), c.accepted);
        EXPECT_EQ(usable, c.usableAfter);
    }
}

}  // namespace
