// Code page 936 <-> UTF-16 through iconv, UTF-8 <-> UTF-16 by hand, and the
// Windows conversion calls built on them.
#include "platform/text/text.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace tz::text {

// Only the 26 letters a to z change, each moved by the distance from 'a' to 'A'. For example, u'q'
// (0x71) becomes 0x51 'Q', while accented letters and any non-Latin unit pass through unchanged.
char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Strings of different length never match. Otherwise each unit pair is compared after folding, so
// "Key" matches "KEY", but a letter outside ASCII must match exactly.
bool SameAsciiNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Each char is widened through unsigned char, so bytes 0x80 to 0xFF keep their values and never
// fold. Code page 936 lead and trail bytes are therefore compared exactly.
bool SameAsciiNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
namespace {

// The choice of native UTF-16 name below needs a plain little- or big-endian platform; any other
// byte order fails to compile.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
// Naming an explicit byte order keeps iconv from writing or expecting a byte order mark, and
// matches how char16_t lies in memory.
constexpr const char* kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
// Written by the UTF-8 paths for a malformed sequence or a lone surrogate.
constexpr char16_t kReplacement = u'\uFFFD';

// One pair of iconv descriptors per thread: a descriptor keeps shift state
// and must not be shared between threads.
class Converters {
public:
    // Either open may fail and leave kInvalid in its field. The conversions test each descriptor
    // and, when it is invalid, convert only ASCII and replace everything else.
    Converters()
        : toWide_(::iconv_open(kUtf16Native, "CP936")), toNarrow_(::iconv_open("CP936", kUtf16Native)) {}
    // Only descriptors that opened are closed.
    ~Converters() {
        if (toWide_ != kInvalid) ::iconv_close(toWide_);
        if (toNarrow_ != kInvalid) ::iconv_close(toNarrow_);
    }
    // A copy would close the same descriptors a second time.
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    // Both accessors reset the descriptor before handing it out, so a partial sequence left by an
    // earlier text cannot affect the next one.
    iconv_t ToWide() { return Reset(toWide_); }
    iconv_t ToNarrow() { return Reset(toNarrow_); }

    // iconv_open reports failure as (iconv_t)-1, so that value marks a descriptor that did not
    // open.
    static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

private:
    // Calling iconv with a null input buffer returns the descriptor to its initial shift state.
    static iconv_t Reset(iconv_t cd) {
        if (cd != kInvalid) ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }
    // Converts code page 936 to native UTF-16; toNarrow_ converts the other way.
    iconv_t toWide_;
    iconv_t toNarrow_;
};

// Each thread opens its own pair on its first call and closes them when the thread ends.
Converters& ThreadConverters() {
    thread_local Converters converters;
    return converters;
}

// Returns true for empty input, so the conversions return an empty string without calling iconv.
bool IsAscii(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

bool IsAscii(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (s[i] >= 0x80) return false;
    return true;
}

std::u16string Cp936ToUtf16Impl(const char* src, size_t n) {
    std::u16string out;
    // Pure ASCII is widened byte for byte, without going through iconv.
    if (IsAscii(src, n)) {
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(src[i])));
        return out;
    }
    iconv_t cd = ThreadConverters().ToWide();
    // Without a converter, each byte of 0x80 or above becomes '?', so a two-byte character gives
    // two '?'.
    if (cd == Converters::kInvalid) {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(src[i]);
            out.push_back(c < 0x80 ? c : u'?');
        }
        return out;
    }
    // Every byte gives at most one UTF-16 unit.
    std::u16string buffer(n, u'\0');
    // iconv takes a non-const char** even though it only reads the input.
    char* in = const_cast<char*>(src);
    size_t inLeft = n;
    char* outPtr = reinterpret_cast<char*>(buffer.data());
    // iconv counts the output room in bytes, not in UTF-16 units.
    size_t outLeft = buffer.size() * sizeof(char16_t);
    while (inLeft > 0) {
        // Any result other than -1 means all input was consumed.
        if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;  // cannot happen: the buffer is large enough
        // An invalid or incomplete sequence: one '?' for its first byte.
        if (outLeft < sizeof(char16_t)) break;
        const char16_t q = u'?';
        std::memcpy(outPtr, &q, sizeof q);
        outPtr += sizeof q;
        outLeft -= sizeof q;
        // Only the first byte of the bad sequence is dropped, so a valid character that starts at
        // the next byte still converts.
        ++in;
        --inLeft;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // outLeft holds the unused bytes. For example, a 6-byte input that gives 3 units leaves 6
    // spare bytes, so 3 units are cut from the 6-unit buffer.
    buffer.resize(buffer.size() - outLeft / sizeof(char16_t));
    return buffer;
}

// Converts to code page 936; characters without a mapping (and lone
// surrogates) become `defaultChar`, and `usedDefault` tells whether any did.
std::string Utf16ToCp936Impl(const char16_t* src, size_t n, const std::string& defaultChar, bool* usedDefault) {
    // The flag is cleared first, so it reads false for ASCII and empty input.
    if (usedDefault != nullptr) *usedDefault = false;
    std::string out;
    if (IsAscii(src, n)) {
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(src[i]));
        return out;
    }
    // The descriptor may be kInvalid; the loop below then keeps ASCII units and replaces all
    // others itself.
    iconv_t cd = ThreadConverters().ToNarrow();
    // Every unit gives at most two bytes; a default of two bytes for one
    // unit fits as well.
    std::string buffer(n * 2, '\0');
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(src));
    size_t inLeft = n * sizeof(char16_t);
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    while (inLeft > 0) {
        size_t skip = 1;  // units of the unconvertible character
        if (cd != Converters::kInvalid) {
            // Success consumes the whole input. When iconv stops instead, `in` points at the unit
            // it could not convert.
            if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) break;
            const char16_t* at = reinterpret_cast<const char16_t*>(in);
            // A well-formed surrogate pair without a mapping is one character, so it is skipped as
            // two units and gets a single default.
            if (inLeft >= 2 * sizeof(char16_t) && at[0] >= 0xD800 && at[0] <= 0xDBFF && at[1] >= 0xDC00 &&
                at[1] <= 0xDFFF)
                skip = 2;
        } else {
            // Without a converter, units below 0x80 are copied as bytes; any other unit falls
            // through to the replacement below.
            const char16_t c = *reinterpret_cast<const char16_t*>(in);
            if (c < 0x80) {
                *outPtr++ = static_cast<char>(c);
                --outLeft;
                in += sizeof(char16_t);
                inLeft -= sizeof(char16_t);
                continue;
            }
        }
        if (skip * sizeof(char16_t) > inLeft) skip = inLeft / sizeof(char16_t);
        if (skip == 0) break;
        // A default that no longer fits ends the conversion, keeping the text produced so far.
        if (outLeft < defaultChar.size()) break;
        std::memcpy(outPtr, defaultChar.data(), defaultChar.size());
        outPtr += defaultChar.size();
        outLeft -= defaultChar.size();
        if (usedDefault != nullptr) *usedDefault = true;
        in += skip * sizeof(char16_t);
        inLeft -= skip * sizeof(char16_t);
        // The shift state is reset after each replacement, as on the reading side.
        if (cd != Converters::kInvalid) ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Cuts the buffer to the bytes actually written.
    buffer.resize(buffer.size() - outLeft);
    return buffer;
}

std::u16string Utf8ToUtf16Impl(const char* s, size_t n) {
    std::u16string out;
    // Each input byte yields at most one unit, because a 4-byte sequence gives two units.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // 0xC0 and 0xC1 are excluded because they could only start overlong forms of ASCII, and
        // 0xF5 and above would exceed U+10FFFF. A bare continuation byte keeps len at 0.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        size_t got = 1;
        if (len != 0) {
            // Each continuation byte adds 6 bits. Reading stops at a non-continuation byte or at
            // the end of input.
            while (got < len && i + got < n && (static_cast<unsigned char>(s[i + got]) & 0xC0) == 0x80) {
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + got]) & 0x3F);
                ++got;
            }
        }
        // Rejects overlong forms (E0 80 80 gives 0, below min 0x800), values past the range (F4 90
        // 80 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
        if (len == 0 || got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // A malformed sequence: one replacement character for the bytes
            // that were taken as its start and continuation.
            out.push_back(kReplacement);
            // Only the bytes actually read are consumed. So E4 B8 41 gives U+FFFD and then 'A',
            // while an overlong sequence is consumed whole.
            i += got;
            continue;
        }
        // Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 is 0x3D, giving 0xD83D, and
        // 0xF600 & 0x3FF is 0x200, giving 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8Impl(const char16_t* s, size_t n) {
    std::string out;
    // This is a lower bound; non-ASCII units take two to four bytes each.
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // lone surrogate
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace

std::u16string Cp936ToUtf16(const std::string& narrow) { return Cp936ToUtf16Impl(narrow.data(), narrow.size()); }

std::string Utf16ToCp936(const std::u16string& wide) {
    // Uses '?' as the default and does not report whether it was used.
    return Utf16ToCp936Impl(wide.data(), wide.size(), "?", nullptr);
}

std::u16string Utf8ToUtf16(const std::string& utf8) { return Utf8ToUtf16Impl(utf8.data(), utf8.size()); }

std::string Utf16ToUtf8(const std::u16string& wide) { return Utf16ToUtf8Impl(wide.data(), wide.size()); }

// A null pointer counts as length 0; the terminator is not counted.
size_t WideLength(const WCHAR* s) {
    if (s == nullptr) return 0;
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace tz::text

namespace {

// The code pages that this machine serves: its ANSI and OEM code page are
// both 936.
enum class Page { kCp936, kUtf8, kUnknown };

// Every page not listed, such as 1252, makes both conversion calls fail with
// ERROR_INVALID_PARAMETER.
Page PageOf(UINT codePage) {
    switch (codePage) {
        case CP_ACP:
        case 1:  // CP_OEMCP
        case 3:  // CP_THREAD_ACP
        case 936:
            return Page::kCp936;
        case CP_UTF8:
            return Page::kUtf8;
        default:
            return Page::kUnknown;
    }
}

// The default character for unmapped input: the first character of the
// caller's string (one byte, or a lead and a trail byte), else '?'.
std::string DefaultCharOf(LPCSTR defaultChar) {
    // A null or empty default string means '?'.
    if (defaultChar == nullptr || defaultChar[0] == '\0') return "?";
    const unsigned char lead = static_cast<unsigned char>(defaultChar[0]);
    // A lead byte directly before the terminator is used alone, as one byte.
    if (lead >= 0x81 && lead <= 0xFE && defaultChar[1] != '\0') return std::string(defaultChar, 2);
    return std::string(defaultChar, 1);
}

// The Windows answer for a converted text: the size needed when the output
// size is 0, else the units written, or 0 with ERROR_INSUFFICIENT_BUFFER when
// they do not fit (the part that fits is still written).
template <typename Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* dst, int dstSize) {
    const size_t n = converted.size();
    // A length above INT32_MAX cannot be returned as an int.
    if (n > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A size query leaves dst untouched.
    if (dstSize == 0) return static_cast<int>(n);
    if (n > static_cast<size_t>(dstSize)) {
        // Example: 10 units into a 4-unit buffer copies 4 units and returns 0.
        std::memcpy(dst, converted.data(), static_cast<size_t>(dstSize) * sizeof(Unit));
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, converted.data(), n * sizeof(Unit));
    return static_cast<int>(n);
}

}  // namespace

// The flags are ignored.
int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst) {
    const Page page = PageOf(codePage);
    if (src == nullptr || cbSrc == 0 || cchDst < 0 || (dst == nullptr && cchDst != 0) || page == Page::kUnknown) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length: zero-terminated input, terminator included.
    const size_t n = cbSrc < 0 ? std::strlen(src) + 1 : static_cast<size_t>(cbSrc);
    // Example: "ab" with cbSrc -1 gives n = 3, so three units are written, the last one 0, and 3
    // is returned.
    const std::u16string wide = page == Page::kUtf8 ? tz::text::Utf8ToUtf16Impl(src, n)
                                                    : tz::text::Cp936ToUtf16Impl(src, n);
    return Deliver(wide, dst, cchDst);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst,
                        LPCSTR defaultChar, BOOL* usedDefault) {
    const Page page = PageOf(codePage);
    // For UTF-8, passing a default character or a used-default flag is rejected.
    if (src == nullptr || cchSrc == 0 || cbDst < 0 || (dst == nullptr && cbDst != 0) || page == Page::kUnknown ||
        (page == Page::kUtf8 && (defaultChar != nullptr || usedDefault != nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t n = cchSrc < 0 ? tz::text::WideLength(src) + 1 : static_cast<size_t>(cchSrc);
    if (page == Page::kUtf8) return Deliver(tz::text::Utf16ToUtf8Impl(src, n), dst, cbDst);
    bool used = false;
    const std::string narrow = tz::text::Utf16ToCp936Impl(src, n, DefaultCharOf(defaultChar), &used);
    // The flag is stored even when Deliver then fails for lack of room.
    if (usedDefault != nullptr) *usedDefault = used ? TRUE : FALSE;
    return Deliver(narrow, dst, cbDst);
}
