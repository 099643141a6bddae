// Narrow strings in code page 936 and wide strings in UTF-16, and formatting
// with the Windows printf rules.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/base/base.h"

namespace tz::text {

// Code page 936 bytes <-> UTF-16. Bytes that do not convert become U+003F '?'
// (as the system's best-fit conversion does for unmapped input).
TZ_EXPORT std::u16string Cp936ToUtf16(const std::string& narrow);
TZ_EXPORT std::string Utf16ToCp936(const std::u16string& wide);

// UTF-8 <-> UTF-16, for text that leaves the machine (terminal, log files).
TZ_EXPORT std::u16string Utf8ToUtf16(const std::string& utf8);
TZ_EXPORT std::string Utf16ToUtf8(const std::u16string& wide);

// ASCII letters folded to upper case, and equality with ASCII letters of
// either case alike (names of keys, sections, controls, faces, programs).
TZ_EXPORT char16_t FoldAscii(char16_t c);
TZ_EXPORT bool SameAsciiNoCase(const std::u16string& a, const std::u16string& b);
TZ_EXPORT bool SameAsciiNoCase(const std::string& a, const std::string& b);

// Length of a zero-terminated wide string.
TZ_EXPORT size_t WideLength(const WCHAR* s);

// Windows printf formatting. Conversions: d i u x X o c s S p e E f g G and %%,
// flags - + 0 blank #, width and precision (also *), size prefixes h, l, ll,
// I32, I64 and I. Windows rules: `l` is 32 bits, `I` is pointer-sized, `h`
// with s/c means narrow, `l`/`w` with s/c means wide. In a wide format %s and
// %c take wide arguments and %S, %C narrow; in a narrow format the other way
// round. Narrow arguments are code page 936.
TZ_EXPORT std::u16string FormatV(const WCHAR* format, va_list args);
TZ_EXPORT std::string FormatV(const char* format, va_list args);
TZ_EXPORT std::u16string Format(const WCHAR* format, ...);
TZ_EXPORT std::string Format(const char* format, ...);

}  // namespace tz::text

// The Windows conversion calls, for code page 936 (CP_ACP) and UTF-8 (CP_UTF8).
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
TZ_EXPORT int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst);
TZ_EXPORT int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst,
                                  LPCSTR defaultChar, BOOL* usedDefault);
