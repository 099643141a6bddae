// Windows printf formatting for wide and narrow formats. One formatter serves
// both: it walks the format, takes each argument with the Windows size rules
// and hands the numeric work to snprintf with a rebuilt conversion.
#include <climits>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace tz::text {
namespace {

// The length modifier read before the conversion character; kPointer comes from z, t and a bare I,
// kWide from w.
enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kPointer, kLongDouble, kWide };

struct FormatItem {
    bool left = false;
    bool plus = false;
    bool blank = false;
    bool zero = false;
    bool alternate = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Size size = Size::kDefault;
};

// snprintf into a string; an impossible request (a width beyond INT_MAX
// characters) gives nothing.
template <typename... Args>
std::string Snprintf(const char* format, Args... args) {
    // Tries a 128-byte stack buffer first; snprintf reports the full length even when truncated,
    // so a longer result is formatted again into a buffer of exactly that size.
    char small[128];
    const int n = std::snprintf(small, sizeof small, format, args...);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), format, args...);
    return std::string(big.data(), static_cast<size_t>(n));
}

// The conversion for snprintf: flags, width, precision, a length modifier and
// the conversion character.
std::string RebuildConversion(const FormatItem& s, bool withZero, std::string_view length, char conversion) {
    // Rebuilds a standard conversion: left, width 8, precision 3, length "ll" and 'd' give
    // "%-8.3lld". withZero false drops the 0 flag even when it was given.
    std::string out = "%";
    if (s.left) out += '-';
    if (s.plus) out += '+';
    if (s.blank) out += ' ';
    if (s.alternate) out += '#';
    if (withZero && s.zero) out += '0';
    if (s.width > 0) out += std::to_string(s.width);
    if (s.precision >= 0) {
        out += '.';
        out += std::to_string(s.precision);
    }
    out += length;
    out += conversion;
    return out;
}

template <typename Char>
bool IsDigit(Char c) {
    return c >= '0' && c <= '9';
}

// A narrow string argument: at most `limit` characters (code page 936 double
// byte characters count once) or up to its terminator.
std::string TakeNarrow(const char* s, int limit, bool limitCountsBytes) {
    // A negative limit means no precision: the whole string up to its terminator.
    size_t n = 0;
    if (limit < 0) {
        while (s[n] != '\0') ++n;
        return std::string(s, n);
    }
    int chars = 0;
    while (chars < limit && s[n] != '\0') {
        const unsigned char c = static_cast<unsigned char>(s[n]);
        // A byte from 0x81 to 0xFE followed by a non-zero byte is a double-byte lead, so with
        // limit 2 the bytes B0 A1 41 are all taken as two characters. limitCountsBytes makes each
        // byte count as one.
        if (!limitCountsBytes && c >= 0x81 && c <= 0xFE && s[n + 1] != '\0')
            n += 2;
        else
            n += 1;
        ++chars;
    }
    return std::string(s, n);
}

std::u16string TakeWide(const char16_t* s, int limit) {
    size_t n = 0;
    while ((limit < 0 || n < static_cast<size_t>(limit)) && s[n] != 0) ++n;
    return std::u16string(s, n);
}

// Cuts converted text to at most `limit` units without splitting a
// character (a code page 936 byte pair or a surrogate pair).
void CutNarrow(std::string& s, int limit) {
    if (limit < 0 || s.size() <= static_cast<size_t>(limit)) return;
    size_t n = 0;
    while (n < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[n]);
        // A lead byte at the very end stands alone as one unit.
        const size_t len = (c >= 0x81 && c <= 0xFE && n + 1 < s.size()) ? 2 : 1;
        // Stops before a pair that would cross the limit: limit 3 on two double-byte characters
        // keeps only the first two bytes.
        if (n + len > static_cast<size_t>(limit)) break;
        n += len;
    }
    s.resize(n);
}

void CutWide(std::u16string& s, int limit) {
    if (limit < 0 || s.size() <= static_cast<size_t>(limit)) return;
    size_t n = static_cast<size_t>(limit);
    // A cut just after a high surrogate drops it as well, so limit 1 on a surrogate pair gives an
    // empty string.
    if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    s.resize(n);
}

template <typename Char>
struct Output;

template <>
struct Output<char> {
    using String = std::string;
    // The Output traits turn narrow, wide or ASCII text into the string type the format produces;
    // FromAscii carries snprintf's results.
    static String FromNarrow(const std::string& s) { return s; }
    static String FromWide(const std::u16string& s) { return Utf16ToCp936(s); }
    static String FromAscii(const std::string& s) { return s; }
};

template <>
struct Output<char16_t> {
    using String = std::u16string;
    static String FromNarrow(const std::string& s) { return Cp936ToUtf16(s); }
    static String FromWide(const std::u16string& s) { return s; }
    static String FromAscii(const std::string& s) { return String(s.begin(), s.end()); }
};

template <typename Char>
class Formatter {
public:
    using String = typename Output<Char>::String;

    Formatter(const Char* format, va_list* args) : p_(format), args_(args) {}

    String Run() {
        while (*p_ != 0) {
            if (*p_ != '%') {
                // Characters outside conversions are copied unchanged.
                out_ += *p_++;
                continue;
            }
            const Char* start = p_++;
            // When the conversion is not recognised, everything from '%' up to p_ is copied: "%5q"
            // prints "%5q", and a trailing "%5" prints "%5".
            if (!Conversion()) out_.append(start, p_);  // unknown: as it is
        }
        return std::move(out_);
    }

private:
    // One conversion after its '%'; false when it is not one (p_ is then
    // past the characters to print as they are).
    bool Conversion() {
        FormatItem s;
        // Flags are accepted in any order and may repeat.
        for (;; ++p_) {
            if (*p_ == '-')
                s.left = true;
            else if (*p_ == '+')
                s.plus = true;
            else if (*p_ == ' ')
                s.blank = true;
            else if (*p_ == '0')
                s.zero = true;
            else if (*p_ == '#')
                s.alternate = true;
            else
                break;
        }
        if (*p_ == '*') {
            ++p_;
            const int w = va_arg(*args_, int);
            // A negative '*' width means left-justified with its magnitude; INT_MIN cannot be
            // negated, so it becomes INT_MAX.
            if (w < 0) {
                s.left = true;
                s.width = w == INT_MIN ? INT_MAX : -w;
            } else {
                s.width = w;
            }
        } else {
            s.width = Number();
        }
        if (*p_ == '.') {
            ++p_;
            if (*p_ == '*') {
                ++p_;
                const int prec = va_arg(*args_, int);
                // A negative '*' precision counts as none given.
                s.precision = prec < 0 ? -1 : prec;
            } else {
                // A '.' without digits gives precision 0, so "%.f" prints no decimals.
                s.precision = Number();
            }
        }
        s.size = SizePrefix();

        const Char c = *p_;
        if (c == 0) return false;
        ++p_;
        switch (c) {
            case 'd':
            case 'i':
                Integer(s, true, static_cast<char>(c));
                return true;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                Integer(s, false, static_cast<char>(c));
                return true;
            case 'p':
                Pointer(s);
                return true;
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                Floating(s, static_cast<char>(c));
                return true;
            case 'c':
            case 'C':
                Character(s, IsWideArgument(s.size, c == 'C'));
                return true;
            case 's':
            case 'S':
                StringArg(s, IsWideArgument(s.size, c == 'S'));
                return true;
            case 'n':
                (void)va_arg(*args_, void*);  // not supported: the pointer is taken and nothing written
                return true;
            case '%':
                out_ += static_cast<Char>('%');
                return true;
            default:
                return false;
        }
    }

    int Number() {
        long long n = 0;
        while (IsDigit(*p_)) {
            // Long digit runs clamp at INT_MAX instead of overflowing; a width that large makes
            // Snprintf return nothing.
            n = n * 10 + (*p_++ - '0');
            if (n > INT_MAX) n = INT_MAX;
        }
        return static_cast<int>(n);
    }

    Size SizePrefix() {
        switch (*p_) {
            case 'h':
                ++p_;
                if (*p_ == 'h') {
                    ++p_;
                    return Size::kChar;
                }
                return Size::kShort;
            case 'l':
                ++p_;
                if (*p_ == 'l') {
                    ++p_;
                    return Size::kLongLong;
                }
                return Size::kLong;
            case 'w':
                ++p_;
                return Size::kWide;
            case 'L':
                ++p_;
                return Size::kLongDouble;
            case 'j':
                ++p_;
                return Size::kLongLong;
            case 'z':
            case 't':
                ++p_;
                return Size::kPointer;
            case 'I':
                if (p_[1] == '6' && p_[2] == '4') {
                    p_ += 3;
                    return Size::kLongLong;
                }
                if (p_[1] == '3' && p_[2] == '2') {
                    p_ += 3;
                    return Size::kLong;
                }
                ++p_;
                return Size::kPointer;
            default:
                return Size::kDefault;
        }
    }

    // Whether a c/s argument is wide: `h` says narrow, `l`/`w` wide, else
    // the format's own kind (swapped for C and S).
    static bool IsWideArgument(Size size, bool upper) {
        // The 'h' modifier (kShort) forces narrow, while 'hh' falls through to the format's own
        // kind. In a wide format %s is wide and %S narrow; in a narrow format the reverse.
        if (size == Size::kShort) return false;
        if (size == Size::kLong || size == Size::kWide) return true;
        const bool formatIsWide = sizeof(Char) == sizeof(char16_t);
        return upper ? !formatIsWide : formatIsWide;
    }

    void Integer(const FormatItem& s, bool isSigned, char conversion) {
        unsigned long long bits = 0;
        // Default 32 bits covers no modifier, l and I32 (long is 32 bits on Windows) and any other
        // size not listed.
        int widthBits = 32;
        switch (s.size) {
            case Size::kChar:
                widthBits = 8;
                break;
            case Size::kShort:
                widthBits = 16;
                break;
            case Size::kLongLong:
                widthBits = 64;
                break;
            case Size::kPointer:
                widthBits = sizeof(void*) * 8;
                break;
            default:
                break;
        }
        // Only 64-bit sizes read an unsigned long long; every narrower argument arrives promoted
        // and is read as unsigned int.
        if (widthBits == 64)
            bits = va_arg(*args_, unsigned long long);
        else
            bits = va_arg(*args_, unsigned int);
        // Masks to the type's width: %hhu of 300 prints 44.
        if (widthBits < 64) bits &= (1ULL << widthBits) - 1;
        std::string text;
        if (isSigned) {
            long long value = static_cast<long long>(bits);
            // Sign-extends from the narrower type: %hd of 0xFFFF has its top bit set, so 65535 -
            // 65536 = -1 is printed.
            if (widthBits < 64 && (bits >> (widthBits - 1)) != 0)
                value = static_cast<long long>(bits) - (1LL << widthBits);  // sign of the narrower type
            text = Snprintf(RebuildConversion(s, true, "ll", conversion).c_str(), value);
        } else {
            FormatItem u = s;
            // The + and blank flags are dropped because they apply only to signed conversions.
            u.plus = u.blank = false;
            text = Snprintf(RebuildConversion(u, true, "ll", conversion).c_str(), bits);
        }
        out_ += Output<Char>::FromAscii(text);
    }

    // Windows style: the value's hexadecimal digits in upper case, as many
    // as a pointer has, without a prefix.
    void Pointer(const FormatItem& s) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(va_arg(*args_, void*));
        FormatItem p;
        p.left = s.left;
        p.width = s.width;
        // The precision zero-fills to a pointer's full digit count: on a 64-bit build 0x1A prints
        // "000000000000001A". Only left and width are kept from the caller's flags.
        p.precision = static_cast<int>(sizeof(void*) * 2);
        const std::string text = Snprintf(RebuildConversion(p, false, "ll", 'X').c_str(),
                                          static_cast<unsigned long long>(value));
        out_ += Output<Char>::FromAscii(text);
    }

    void Floating(const FormatItem& s, char conversion) {
        std::string text;
        // Only L reads a long double; every other size reads a double, the promoted form of float.
        if (s.size == Size::kLongDouble) {
            const long double value = va_arg(*args_, long double);
            text = Snprintf(RebuildConversion(s, true, "L", conversion).c_str(), value);
        } else {
            const double value = va_arg(*args_, double);
            text = Snprintf(RebuildConversion(s, true, "", conversion).c_str(), value);
        }
        out_ += Output<Char>::FromAscii(text);
    }

    void Character(const FormatItem& s, bool wide) {
        // Character arguments arrive promoted to int; the wide form keeps the low 16 bits and the
        // narrow form the low 8.
        const int value = va_arg(*args_, int);
        String text;
        if (wide)
            text = Output<Char>::FromWide(std::u16string(1, static_cast<char16_t>(value)));
        else
            text = Output<Char>::FromNarrow(std::string(1, static_cast<char>(value)));
        Pad(s, text);
    }

    void StringArg(const FormatItem& s, bool wide) {
        const void* arg = va_arg(*args_, const void*);
        String text;
        if (arg == nullptr) {
            // A null string prints "(null)", still cut to the precision: %.3s gives "(nu".
            text = Output<Char>::FromAscii("(null)");
            if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision)) text.resize(s.precision);
        } else if (wide) {
            // A wide argument is first limited to precision UTF-16 units, then, in a narrow
            // output, cut again by bytes after conversion to code page 936.
            text = Output<Char>::FromWide(TakeWide(static_cast<const char16_t*>(arg), s.precision));
            // In a narrow output a wide character gives one or two bytes:
            // the precision counts bytes and never splits a character.
            if constexpr (sizeof(Char) == sizeof(char)) CutNarrow(text, s.precision);
        } else {
            constexpr bool same = sizeof(Char) == sizeof(char);
            // A narrow argument in a wide output counts double-byte characters as one, then
            // CutWide trims the converted text to precision units.
            text = Output<Char>::FromNarrow(TakeNarrow(static_cast<const char*>(arg), s.precision, same));
            if constexpr (!same) CutWide(text, s.precision);
        }
        Pad(s, text);
    }

    // Width for characters and strings: blanks, or zeros with the 0 flag
    // (as the Windows library does), left or right.
    void Pad(const FormatItem& s, const String& text) {
        // Width is padding only; text longer than the width is never cut here.
        const size_t width = s.width > 0 ? static_cast<size_t>(s.width) : 0;
        const size_t fill = width > text.size() ? width - text.size() : 0;
        // The 0 flag has no effect on left-justified text, which is always padded with blanks on
        // the right.
        const Char padChar = static_cast<Char>((s.zero && !s.left) ? '0' : ' ');
        if (!s.left) out_.append(fill, padChar);
        out_ += text;
        if (s.left) out_.append(fill, padChar);
    }

    const Char* p_;
    va_list* args_;
    String out_;
};

template <typename Char>
typename Output<Char>::String FormatWith(const Char* format, va_list args) {
    // A null format gives an empty string without reading any argument.
    if (format == nullptr) return {};
    va_list copy;
    // Works on a copy so the caller's list is not consumed. The Formatter holds a pointer to the
    // copy, so every helper advances the same position through the arguments.
    va_copy(copy, args);
    auto text = Formatter<Char>(format, &copy).Run();
    va_end(copy);
    return text;
}

}  // namespace

std::u16string FormatV(const WCHAR* format, va_list args) { return FormatWith<char16_t>(format, args); }

std::string FormatV(const char* format, va_list args) { return FormatWith<char>(format, args); }

std::u16string Format(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = FormatV(format, args);
    va_end(args);
    return text;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

}  // namespace tz::text
