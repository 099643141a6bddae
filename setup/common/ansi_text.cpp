/*
 * Converts each UTF-8 text to code page 936 once and hands out storage that lasts, and lowercases
 * or compares paths so that ASCII letters fold but the bytes of two-byte characters stay
 * untouched.
 */
#include "setup/common/ansi_text.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/text/text.h"

namespace setup {
namespace {

// A byte in 0x81..0xFE starts a two-byte character, so the byte after it is a trail and is never
// treated as a letter.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

unsigned char LowerLetter(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

const char* Ansi(const char* utf8) {
    static std::mutex lock;
    // Node-based: a text's storage stays where it is when others are added.
    static std::unordered_map<std::string, std::string> texts;
    const std::lock_guard<std::mutex> hold(lock);
    // Only a text's first request converts it; later calls return the same pointer.
    auto [entry, added] = texts.try_emplace(utf8);
    if (added) entry->second = tz::text::Utf16ToCp936(tz::text::Utf8ToUtf16(utf8));
    return entry->second.c_str();
}

void LowerAnsi(char* text) {
    for (auto* p = reinterpret_cast<unsigned char*>(text); *p != '\0'; ++p) {
        if (IsLeadByte(*p)) {
            // A lead byte right before the terminator has no trail; stopping keeps the loop from
            // stepping past the end.
            if (p[1] == '\0') break;
            ++p;  // the trail byte
            continue;
        }
        *p = LowerLetter(*p);
    }
}

bool SameAnsiPath(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (; *p != '\0' && *q != '\0'; ++p, ++q) {
        if (IsLeadByte(*p)) {
            // A two-byte character matches only itself.
            if (*p != *q || p[1] != q[1]) return false;
            // Both trails are equal here, so both texts end together.
            if (p[1] == '\0') return true;
            ++p;
            ++q;
            continue;
        }
        if (LowerLetter(*p) != LowerLetter(*q)) return false;
    }
    // One text has ended; a mere prefix of the other does not match.
    return *p == *q;
}

}  // namespace setup
