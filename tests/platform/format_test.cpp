/*
 * Tests tz::text::Format and tz::text::FormatV, which format printf-style into UTF-16 text from
 * wide formats or into code-page-936 bytes from narrow formats. Each test builds a table of cases
 * in which CASE calls Format at once. Check then compares every result with the wanted text and
 * names the failing case by index and format string. The cases cover the Windows size prefixes,
 * floating point, pointers, wide and narrow string arguments, null strings, unknown conversions
 * and long output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/text/text.h"

using tz::text::Format;

namespace {

// "其他" in code page 936 and in UTF-16.
const char kTwoCp936[] = "\xC6\xE4\xCB\xFB";
const char16_t kTwo[] = u"\u5176\u4ED6";

// The format is kept as an untyped pointer so one struct serves both char and char16_t tables;
// Check casts it back to the table's character type.
template <typename String>
struct Case {
    const void* format;  // for the failure message
    String got;
    String want;
};

// FormatV needs a va_list, so this variadic wrapper builds one for it and ends it with va_end only
// after the text is made.
std::u16string CallFormatV(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = tz::text::FormatV(format, args);
    va_end(args);
    return text;
}

// __VA_OPT__ drops the comma when a case has no arguments, as with "100%% %%"; fmt is used twice,
// once kept for the message and once passed to Format.
#define CASE(want, fmt, ...) {fmt, Format(fmt __VA_OPT__(, ) __VA_ARGS__), want}

template <typename String, size_t N>
void Check(const Case<String> (&cases)[N]) {
    for (size_t i = 0; i < N; ++i) {
        // Holds only if each case's format has the same character type as String.
        String format(static_cast<const typename String::value_type*>(cases[i].format));
        std::string shown;
        // Wide formats are turned into UTF-8 because the failure stream takes narrow text.
        if constexpr (sizeof(typename String::value_type) == 2)
            shown = tz::text::Utf16ToUtf8(format);
        else
            shown = format;
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i << ": \"" << shown << "\"";
    }
}

}  // namespace

TEST(FormatWide, IntegersFollowTheWindowsSizeRules) {
    // Length prefixes cut the argument to their width: %hd of 65535 keeps 16 bits and prints -1,
    // %hu of 65537 prints 1, %hx of 0x12345 prints 2345, and %u of -1 reads the 32-bit pattern as
    // 4294967295.
    const Case<std::u16string> cases[] = {
        CASE(u"42 -42", u"%d %i", 42, -42),
        CASE(u"   42|42   |00042", u"%5d|%-5d|%05d", 42, 42, 42),
        CASE(u"+5  5 +0", u"%+d % d %+d", 5, 5, 0),
        CASE(u"ff FF 0xff 0XFF 10 010 0", u"%x %X %#x %#X %o %#o %#x", 255, 255, 255, 255, 8, 8, 0),
        CASE(u"4294967295", u"%u", -1),
        // `l` is 32 bits as on Windows: the upper half of a 64-bit value is not read.
        CASE(u"-1 ffffffff", u"%ld %lx", static_cast<LONG>(-1), 0xFFFFFFFFu),
        CASE(u"-1 18446744073709551615 123456789abcdef", u"%lld %I64u %I64x", -1LL, ~0ULL, 0x123456789ABCDEFULL),
        CASE(u"-5 7", u"%I32d %I32u", -5, 7u),
        CASE(u"1099511627776 -1", u"%Iu %Id", static_cast<size_t>(1) << 40, static_cast<intptr_t>(-1)),
        CASE(u"-1 1 2345 -1", u"%hd %hu %hx %hhd", 65535, 65537, 0x12345, 255),
        CASE(u"005 | 0", u"%.3d |%.0d %d", 5, 0, 0),
        CASE(u"   7|7   |7   |007|7", u"%*d|%-*d|%*d|%.*d|%.*d", 4, 7, 4, 7, -4, 7, 3, 7, -1, 7),
        CASE(u"OEMUNI:  -->Tray:7, Size:9 ( 210x 297mm) \r\n", u"OEMUNI:  -->Tray:%d, Size:%d (%4dx%4dmm) \r\n", 7,
             9, 210, 297),
        CASE(u"OEMUNI:  \tdwMode = 2, pOemDMParam = 0x12ab.\r\n", u"OEMUNI:  \tdwMode = %d, pOemDMParam = %#lx.\r\n",
             2, static_cast<DWORD>(0x12AB)),
    };
    Check(cases);
}

TEST(FormatWide, FloatingPointPointersAndPercent) {
    const Case<std::u16string> cases[] = {
        CASE(u"1.500000 3.14", u"%f %.2f", 1.5, 3.14159),
        CASE(u"1.234568e+04 5.000000E-01", u"%e %E", 12345.678, 0.5),
        CASE(u"0.0001 1e-05 1E+20", u"%g %g %G", 0.0001, 0.00001, 1e20),
        CASE(u"   3.142|2.0     |-0001.50|+2.3|3.", u"%8.3f|%-8.1f|%08.2f|%+.1f|%#.0f", 3.14159, 2.0, -1.5, 2.3, 3.0),
        CASE(u"  1.50|", u"%*.*f|", 6, 2, 1.5),
        CASE(u"000000001234ABCD|0000000000000000", u"%p|%p", reinterpret_cast<void*>(0x1234ABCD), nullptr),
        CASE(u"000000000000000F  |", u"%-18p|", reinterpret_cast<void*>(0xF)),
        CASE(u"100% %", u"100%% %%"),
    };
    Check(cases);
}

TEST(FormatWide, CharactersAndStringsTakeWideOrNarrowArguments) {
    // In a wide format, %S and %hs take narrow code-page-936 strings and decode them, so kTwoCp936
    // prints as the two UTF-16 characters of kTwo.
    const Case<std::u16string> cases[] = {
        CASE(u"A\u5176 b x y z", u"%c%c %C %hc %lc %wc", u'A', u'\u5176', 'b', 'x', u'y', u'z'),
        CASE(u"wide \u5176\u4ED6 n w v", u"%s %S %hs %ls %ws", u"wide", kTwoCp936, "n", u"w", u"v"),
        CASE(u"C:\\Windows\\3\\TZ9050LB", u"%s\\3\\%s", u"C:\\Windows", u"TZ9050LB"),
        CASE(u"(null) (null) (nu", u"%s %S %.3s", static_cast<const char16_t*>(nullptr),
             static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)),
        CASE(u"      ab|ab      |000ab|  x", u"%8s|%-8s|%05s|%3c", u"ab", u"ab", u"ab", u'x'),
        // Precision counts characters of the output; a narrow double-byte
        // character is one.
        CASE(u"ab|\u5176\u4ED6x", u"%.2s|%.3S", u"abcdef", "\xC6\xE4\xCB\xFBxyz"),
        CASE(u"\u5176\u4ED6!", u"%s!", kTwo),
    };
    Check(cases);
}

TEST(FormatWide, OddConversionsLeaveTheArgumentsInStep) {
    // Any value other than 12345 after the checks would mean %n stored through its pointer.
    int written = 12345;
    const Case<std::u16string> cases[] = {
        // %n is not supported: it takes its pointer and writes nothing.
        CASE(u"ab5", u"a%nb%d", &written, 5),
        // Unknown conversions print as they are and take no argument.
        CASE(u"%y|%5.2k|3", u"%y|%5.2k|%d", 3),
        CASE(u"end%", u"end%"),
        CASE(u"end%-5", u"end%-5"),
    };
    Check(cases);
    EXPECT_EQ(written, 12345);
    // A null format gives empty text, and the extra argument is not read.
    EXPECT_EQ(CallFormatV(nullptr, 1), u"");
    EXPECT_EQ(CallFormatV(u"%d-%d", 1, 2), u"1-2");
}

TEST(FormatNarrow, StringsAndCharactersTakeNarrowOrWideArguments) {
    // Kept as std::string so the wanted text can be built by concatenation.
    const std::string two(kTwoCp936);
    // In a narrow format the roles swap: %S and %ls take wide strings and encode them to code page
    // 936.
    const Case<std::string> cases[] = {
        CASE("Key=-3;|Data#12=", "%s=%d;|%s#%d=", "Key", -3, "Data", 12),
        CASE(two + "|" + two + "|" + two + "|n", "%s|%S|%ls|%hs", kTwoCp936, kTwo, kTwo, "n"),
        CASE("A\xC6\xE4 \xC6\xE4 q", "%c%C %lc %hc", 'A', u'\u5176', u'\u5176', 'q'),
        CASE("(null)|(null)", "%s|%S", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)),
        // Narrow precision counts bytes; a wide argument is never cut inside
        // a double-byte character.
        CASE("\xC6\xE4\xCB|\xC6\xE4|", "%.3s|%.3S|", kTwoCp936, kTwo),
        CASE("2024\xC4\xEA" "03\xD4\xC2", "%04d\xC4\xEA%02d\xD4\xC2", 2024, 3),
        CASE("   -12|0x1f|00000000DEADBEEF|2.50", "%6d|%#x|%p|%.2f", -12, 31, reinterpret_cast<void*>(0xDEADBEEF),
             2.5),
        CASE("OEMUNI:  << Job=Start; >> \n", "OEMUNI:  << %s >> \n", "Job=Start;"),
    };
    Check(cases);
}

TEST(FormatNarrow, LongTextIsWrittenWhole) {
    const std::string longText(3000, 'x');
    const std::string got = Format("OEMUNI:  %s!", longText.c_str());
    EXPECT_EQ(got, "OEMUNI:  " + longText + "!");
    // The width alone sets the length here: 299 spaces and then "1".
    EXPECT_EQ(Format("%*d", 300, 1).size(), 300u);
}
