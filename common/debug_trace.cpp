/*
 * Formats debug messages and hands them to OutputDebugStringW or OutputDebugStringA. Wide messages
 * are cut to 260 characters, 8-bit messages get a buffer grown by doubling, and printer statements
 * are echoed through one static buffer. DebugLevel is defined here; the header's trace macros read
 * it before any message is formatted.
 */
#include "common/debug_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/machine/machine.h"
#include "platform/text/text.h"

INT DebugLevel = 1;

namespace {
constexpr size_t kWideChars = 260;     // characters of a wide message
constexpr size_t kNarrowStart = 1024;  // first size of the 8-bit buffer
constexpr size_t kEchoBytes = 260;     // the echo buffer, terminator included
// Static, so an echo allocates nothing.
char g_echoBuffer[kEchoBytes];
}  // namespace

BOOL TraceMessage(const WCHAR* format, ...) {
    if (format == nullptr) return FALSE;
    std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[kWideChars + 1]);
    if (!buffer) return FALSE;
    va_list args;
    va_start(args, format);
    std::u16string text = tz::text::FormatV(format, args);
    va_end(args);
    // A message that does not fit is cut, keeping its line end.
    const bool endsLine = text.size() >= 2 && text.compare(text.size() - 2, 2, u"\r\n") == 0;
    if (text.size() > kWideChars) {
        text.resize(kWideChars);
        // Example: a 300-character message ending in \r\n keeps its first 258 characters and then
        // \r\n, 260 in all.
        if (endsLine) text.replace(kWideChars - 2, 2, u"\r\n");
    }
    std::memcpy(buffer.get(), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    OutputDebugStringW(buffer.get());
    return TRUE;
}

BOOL TraceMessageA(const char* format, ...) {
    if (format == nullptr) return FALSE;
    va_list args;
    va_start(args, format);
    std::string text = tz::text::FormatV(format, args);
    va_end(args);
    size_t size = kNarrowStart;
    while (text.size() > size) size *= 2;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size + 1]);
    if (!buffer) return FALSE;
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    OutputDebugStringA(buffer.get());
    return TRUE;
}

void EchoStatement(const char* statement) {
    if (statement == nullptr) return;
    static constexpr char kOpen[] = DLLTEXTA("<< ");
    static constexpr char kClose[] = " >> \n";
    // What is left for the statement once the prefixed opening, the closing and the closing's
    // terminator are counted; a longer statement is cut to this length.
    constexpr size_t room = kEchoBytes - 1 - (sizeof kOpen - 1) - (sizeof kClose - 1);
    const size_t n = std::min(std::strlen(statement), room);
    char* out = g_echoBuffer;
    std::memcpy(out, kOpen, sizeof kOpen - 1);
    out += sizeof kOpen - 1;
    std::memcpy(out, statement, n);
    out += n;
    std::memcpy(out, kClose, sizeof kClose);
    OutputDebugStringA(g_echoBuffer);
}
