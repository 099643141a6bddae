/*
 * Checks the conversions between code page 936, UTF-16 and UTF-8, through both the tz::text string
 * helpers and the Windows-style MultiByteToWideChar and WideCharToMultiByte calls. A
 * four-character phrase held in both encodings feeds many of the tests. Their expected counts
 * follow from it: two bytes per character in code page 936, three in UTF-8. The tests fix how
 * unconvertible or malformed input is replaced, how the count arguments behave with and without a
 * terminator, which arguments are refused with which last error, and that conversions on several
 * threads at once agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"

using tz::text::Cp936ToUtf16;
using tz::text::Utf16ToCp936;
using tz::text::Utf16ToUtf8;
using tz::text::Utf8ToUtf16;

namespace {
// "其他选项" (U+5176 U+4ED6 U+9009 U+9879) in code page 936.
const std::string kOptionsCp936 = "\xC6\xE4\xCB\xFB\xD1\xA1\xCF\xEE";
// Each of the four characters is one UTF-16 unit, so the code page 936 form is twice as long: 8
// bytes against 4 units.
const std::u16string kOptions = u"\u5176\u4ED6\u9009\u9879";
}  // namespace

TEST(TextCp936, RoundTripsChineseAndAscii) {
    EXPECT_EQ(Cp936ToUtf16(kOptionsCp936), kOptions);
    EXPECT_EQ(Utf16ToCp936(kOptions), kOptionsCp936);
    EXPECT_EQ(Cp936ToUtf16("Tray " + kOptionsCp936 + "=1"), u"Tray " + kOptions + u"=1");
    EXPECT_EQ(Utf16ToCp936(u"A\u20AC"), "A\x80");  // the single-byte euro sign
    // The explicit length makes the zero byte part of the input. Conversion does not stop at it
    // but yields a zero unit.
    EXPECT_EQ(Cp936ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(Cp936ToUtf16(""), u"");
}

TEST(TextCp936, UnconvertibleInputBecomesQuestionMarks) {
    // The literal is split before "b" so the hex escape ends at FF instead of taking the b into
    // it.
    EXPECT_EQ(Cp936ToUtf16("a\xFF" "b"), u"a?b");         // not a code page 936 byte
    EXPECT_EQ(Cp936ToUtf16("a\xC6"), u"a?");              // lead byte without its trail byte
    // The whole pair before the stray lead byte still converts. Only the tail becomes one question
    // mark.
    EXPECT_EQ(Cp936ToUtf16("\xC6\xE4\xC6"), u"\u5176?");
    EXPECT_EQ(Utf16ToCp936(u"a\u0E01b"), "a?b");          // Thai: no mapping in 936
    EXPECT_EQ(Utf16ToCp936(u"a\U0001F600b"), "a?b");      // a surrogate pair is one character
    EXPECT_EQ(Utf16ToCp936(std::u16string(u"a\xD800" "b")), "a?b");  // lone surrogate
}

TEST(TextCp936, ConvertsOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Each thread counts mismatches in its own slot, so the counts need no lock. The final
    // comparison shows which thread, if any, saw a wrong result.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 500; ++i)
                if (Cp936ToUtf16(kOptionsCp936) != kOptions || Utf16ToCp936(kOptions) != kOptionsCp936) ++bad[t];
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

TEST(TextUtf8, ConvertsBothWaysWithReplacementForMalformedInput) {
    EXPECT_EQ(Utf16ToUtf8(kOptions), "\xE5\x85\xB6\xE4\xBB\x96\xE9\x80\x89\xE9\xA1\xB9");
    EXPECT_EQ(Utf8ToUtf16("\xE5\x85\xB6\xE4\xBB\x96\xE9\x80\x89\xE9\xA1\xB9"), kOptions);
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");             // cut short
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFD" "b");      // never a UTF-8 byte
    // The overlong pair gives one replacement per byte, two in all, while the encoded surrogate
    // below gives only one.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");      // overlong form
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");        // encoded surrogate
    // A three-byte sequence cut off after two bytes becomes one replacement, and the x that
    // interrupted it is still decoded.
    EXPECT_EQ(Utf8ToUtf16("\xE5\x85" "x"), u"\uFFFDx");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a\xDC00")), "a\xEF\xBF\xBD");
}

TEST(TextWideLength, CountsToTheTerminator) {
    EXPECT_EQ(tz::text::WideLength(u"abc"), 3u);
    EXPECT_EQ(tz::text::WideLength(u""), 0u);
    EXPECT_EQ(tz::text::WideLength(nullptr), 0u);
}

TEST(TextMultiByteToWideChar, FollowsTheWindowsCountRules) {
    WCHAR buf[8] = {};
    // Two whole characters keep the counts small: 2 units, or 3 with the terminator.
    const std::string src = kOptionsCp936.substr(0, 4);  // "其他"
    // -1: zero-terminated input, the terminator counted.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src.c_str(), -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src.c_str(), -1, buf, 8), 3);
    EXPECT_EQ(std::u16string(buf, 3), std::u16string(u"\u5176\u4ED6\0", 3));
    // An explicit length: no terminator added.
    std::fill(std::begin(buf), std::end(buf), u'#');
    // buf was filled with '#', so an untouched buf[2] shows nothing, not even a terminator, was
    // written past the two characters.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src.c_str(), 4, buf, 8), 2);
    EXPECT_EQ(buf[2], u'#');
    // Too small.
    SetLastError(0);
    // Two units cannot hold the 3 needed with the terminator, so the call returns 0 instead of a
    // partial count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src.c_str(), -1, buf, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // UTF-8.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE5\x85\xB6", -1, buf, 8), 2);
    EXPECT_EQ(std::u16string(buf), u"\u5176");
}

TEST(TextMultiByteToWideChar, RefusesInvalidParameters) {
    WCHAR buf[4];
    const struct {
        UINT page;
        const char* src;
        int cb;
        WCHAR* dst;
        int cch;
    } cases[] = {
        {CP_ACP, "a", 0, buf, 4},        // empty input
        {CP_ACP, nullptr, -1, buf, 4},   // no input
        {CP_ACP, "a", -1, nullptr, 4},   // no output with a size
        {CP_ACP, "a", -1, buf, -1},      // negative output size
        {1252, "a", -1, buf, 4},         // a code page this machine lacks
    };
    // Each row breaks one argument rule. The last error is cleared before every call so a value
    // left by an earlier row cannot pass the check.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.page, 0, c.src, c.cb, c.dst, c.cch), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(TextWideCharToMultiByte, FollowsTheWindowsCountRules) {
    char buf[16] = {};
    // Four two-byte characters plus the terminator make 9 bytes, both as the size query and as the
    // count written.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kOptions.c_str(), -1, nullptr, 0, nullptr, nullptr), 9);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kOptions.c_str(), -1, buf, 16, nullptr, nullptr), 9);
    EXPECT_EQ(std::string(buf), kOptionsCp936);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kOptions.c_str(), 1, buf, 16, nullptr, nullptr), 2);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kOptions.c_str(), -1, buf, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u5176", -1, buf, 16, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(buf), "\xE5\x85\xB6");
}

TEST(TextWideCharToMultiByte, ReportsTheDefaultCharacter) {
    char buf[8] = {};
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u0E01", -1, buf, 8, "*", &used), 3);
    EXPECT_EQ(std::string(buf), "a*");
    EXPECT_EQ(used, TRUE);
    // used goes back to FALSE when every character maps, so the TRUE left by the call above does
    // not carry over.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", -1, buf, 8, nullptr, &used), 3);
    EXPECT_EQ(used, FALSE);
    // With no default given, '?' is used and still reported: one byte plus the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u0E01", -1, buf, 8, nullptr, &used), 2);
    EXPECT_EQ(std::string(buf), "?");
    EXPECT_EQ(used, TRUE);
    // UTF-8 has no default character: asking for one is an error.
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", -1, buf, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
