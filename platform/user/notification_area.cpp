// The machine's notification area (platform/user/notification_area.h).
#include "platform/user/notification_area.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/machine/beneath.h"
#include "platform/machine/machine.h"
#include "platform/machine/state_lock.h"
#include "platform/process/process_table.h"

namespace tz::user {
namespace {

// Both paths are resolved through StatePath. The lock file serialises each process's read, change
// and write of the store in Edit, and the store itself is always replaced whole.
constexpr char kStore[] = "shell/notification_area.ini";
constexpr char kLock[] = "shell/notification_area.lock";
// Escapes are written with upper-case digits; HexDigit accepts either case when reading them back.
constexpr char kHex[] = "0123456789ABCDEF";

// ---- the tip's text -----------------------------------------------------------

void PutUtf8(uint32_t c, std::string& out) {
    // Encodes one code point in one to four bytes, chosen by its range. For example, U+00E9
    // becomes 0xC3 (0xC0 | 233 >> 6) and 0xA9 (0x80 | 0x29).
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 as the store writes it: UTF-8, with '%', control characters and
// blanks at the ends (which a reader trims) as %XX and a surrogate without
// its partner as %uXXXX, so that every tip comes back unit for unit.
std::string EscapeTip(const std::u16string& tip) {
    std::string out;
    for (size_t i = 0; i < tip.size(); ++i) {
        const char16_t u = tip[i];
        // Only the first and last units count as end blanks, because Parse trims the value. So " a
        // " is stored as "%20a%20", while a blank inside the tip stays literal.
        const bool endBlank = u == u' ' && (i == 0 || i + 1 == tip.size());
        // Escaping '\n' keeps the tip on one line, which Parse splits on. Escaping '%' keeps a
        // literal percent from reading as an escape. Every unit here is below 0x80, so two hex
        // digits hold it.
        if (u < 0x20 || u == 0x7F || u == u'%' || endBlank) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else if (IsHigh(u) && i + 1 < tip.size() && IsLow(tip[i + 1])) {
            // Joins a surrogate pair into one code point, and ++i skips the low half. For example,
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            PutUtf8(0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (tip[i + 1] - 0xDC00u), out);
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            out += "%u";
            // Writes four hex digits, from shift 12 down to 0. For example, a lone 0xD800 becomes
            // "%uD800".
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 15];
        } else {
            PutUtf8(u, out);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The hex number of `digits` digits at text[at], or -1.
long HexAt(const std::string& text, size_t at, size_t digits) {
    // A run that would pass the end of the text reads as -1, so a truncated escape is never
    // decoded.
    if (at + digits > text.size()) return -1;
    long value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = HexDigit(text[at + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

void PutUtf16(uint32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// The tip from its stored text; a byte that is no part of a UTF-8
// character (a person's edit) reads as U+FFFD.
std::u16string UnescapeTip(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '%') {
            // "%u" is tried before "%XX". A '%' that starts neither form falls through and is
            // decoded below as a plain byte.
            if (const long unit = HexAt(text, i + 2, 4); i + 1 < text.size() && text[i + 1] == 'u' && unit >= 0) {
                out += static_cast<char16_t>(unit);
                i += 6;
                continue;
            }
            if (const long c = HexAt(text, i + 1, 2); c >= 0) {
                out += static_cast<char16_t>(c);
                i += 3;
                continue;
            }
        }
        // The length is taken from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3 and 11110xxx gives 4. A continuation byte or 0xF8 and above gives 0. For
        // example, 0xE4 >> 4 == 14, so its length is 3.
        size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        uint32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < length; ++k) {
            // A sequence cut off by the end of the text reads 0 there, which fails the
            // continuation test.
            const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // A bad sequence yields one U+FFFD and advances a single byte, so decoding resumes at the
        // next byte. A four-byte sequence above U+10FFFF is also rejected.
        if (length == 0 || c > 0x10FFFF) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        PutUtf16(c, out);
        i += length;
    }
    return out;
}

// ---- the store ---------------------------------------------------------------------

uint64_t Unsigned(const std::string& text) {
    // Reads a decimal number. Empty text gives 0, and so does any non-digit or a value about to
    // overflow. For example, "12a" gives 0.
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// Stripping '\r' lets a store with CRLF line ends parse like one with LF.
std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Each line that starts with '[' opens an icon with default fields, whatever number the brackets
// hold. Lines before the first section, lines without '=' and unknown keys are skipped. A repeated
// key overwrites the earlier value.
std::vector<AreaIcon> Parse(const std::string& text) {
    std::vector<AreaIcon> icons;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(pos, end - pos));
        // After the last line, pos passes the end of the text, and the loop stops.
        pos = end + 1;
        if (!line.empty() && line.front() == '[') {
            icons.emplace_back();
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || icons.empty()) continue;
        const std::string key = Trimmed(line.substr(0, eq));
        const std::string value = Trimmed(line.substr(eq + 1));
        AreaIcon& icon = icons.back();
        // Numbers go through Unsigned, so a malformed value reads as 0.
        if (key == "process") icon.processId = static_cast<DWORD>(Unsigned(value));
        else if (key == "process_start") icon.processStart = Unsigned(value);
        else if (key == "boot") icon.boot = value;
        else if (key == "window") icon.window = Unsigned(value);
        else if (key == "id") icon.id = static_cast<UINT>(Unsigned(value));
        else if (key == "callback_message") icon.callbackMessage = static_cast<UINT>(Unsigned(value));
        else if (key == "tip") icon.tip = UnescapeTip(value);
    }
    return icons;
}

// Sections are numbered from 1 in list order, only as labels, and a blank line separates them. A
// tip line is written only for an icon with a tip. An empty tip writes "tip=" and reads back as an
// empty tip, not as no tip.
std::string Format(const std::vector<AreaIcon>& icons) {
    std::string out;
    for (size_t i = 0; i < icons.size(); ++i) {
        const AreaIcon& icon = icons[i];
        if (i > 0) out += '\n';
        out += "[" + std::to_string(i + 1) + "]\n";
        out += "process=" + std::to_string(icon.processId) + "\n";
        out += "process_start=" + std::to_string(icon.processStart) + "\n";
        out += "boot=" + icon.boot + "\n";
        out += "window=" + std::to_string(icon.window) + "\n";
        out += "id=" + std::to_string(icon.id) + "\n";
        out += "callback_message=" + std::to_string(icon.callbackMessage) + "\n";
        if (icon.tip) out += "tip=" + EscapeTip(*icon.tip) + "\n";
    }
    return out;
}

// The icons as stored, without those of an earlier boot.
std::vector<AreaIcon> ReadArea() {
    const std::string path = tz::machine::StatePath(kStore);
    std::string bytes;
    // With no state path, or when ReadWholeFile fails under its 1 << 22 byte cap, the area reads
    // as empty.
    if (path.empty() || !tz::machine::ReadWholeFile(path, bytes, 1 << 22)) return {};
    std::vector<AreaIcon> icons = Parse(bytes);
    const std::string boot = tz::process::table::BootId();
    // Icons of an earlier boot are dropped only from the list returned here. The store loses them
    // when an Edit next writes.
    std::erase_if(icons, [&](const AreaIcon& icon) { return icon.boot != boot; });
    return icons;
}


// Reads, changes and writes the area under its lock; `change` answers
// whether it changed anything. False when the area cannot be written.
bool Edit(const std::function<bool(std::vector<AreaIcon>&)>& change) {
    // The lock is held across the read, the change and the write, so two processes editing at once
    // cannot overwrite each other's change.
    const tz::machine::StateLock lock(tz::machine::StatePath(kLock));
    if (!lock.held()) return false;
    std::vector<AreaIcon> icons = ReadArea();
    // A change that reports nothing done skips the write and still answers true.
    if (!change(icons)) return true;
    return tz::machine::WriteFileAtomic(tz::machine::StatePath(kStore), Format(icons));
}

struct Self {
    DWORD id;
    uint64_t start;
};
// Computed once, on the first call. The pid and its start time together tell this process apart
// from an earlier one that had the same pid. s.start begins at 0 and keeps whatever StartTimeOf
// leaves in it.
const Self& ThisProcess() {
    static const Self self = [] {
        Self s{static_cast<DWORD>(::getpid()), 0};
        tz::process::table::StartTimeOf(::getpid(), s.start);
        return s;
    }();
    return self;
}

// An icon is this process's only when all four fields match; the window is compared as an integer.
bool IsMine(const AreaIcon& icon, HWND window, UINT id) {
    const Self& self = ThisProcess();
    return icon.processId == self.id && icon.processStart == self.start &&
           icon.window == reinterpret_cast<uintptr_t>(window) && icon.id == id;
}

}  // namespace

// Reads the store without taking the lock.
std::vector<AreaIcon> NotificationArea() { return ReadArea(); }

IconOwner OwnerOf(const AreaIcon& icon) {
    const Self& self = ThisProcess();
    if (icon.processId == self.id && icon.processStart == self.start) return IconOwner::ThisProcess;
    // The start time is passed along with the pid to decide whether the icon's process still runs.
    return tz::process::table::Running(static_cast<pid_t>(icon.processId), icon.processStart) ? IconOwner::Running
                                                                                           : IconOwner::Ended;
}

void PointAtNotificationArea() {
    Edit([](std::vector<AreaIcon>& icons) {
        // The store is rewritten only when at least one ended icon was removed.
        return std::erase_if(icons, [](const AreaIcon& icon) { return OwnerOf(icon) == IconOwner::Ended; }) > 0;
    });
}

}  // namespace tz::user

namespace tz::user::detail {

bool AddAreaIcon(HWND window, UINT id, UINT callbackMessage, const std::optional<std::u16string>& tip) {
    return Edit([&](std::vector<AreaIcon>& icons) {
        // An existing icon with the same window and id is removed first, so adding it again moves
        // it to the end. The change always reports true, so the store is always written.
        std::erase_if(icons, [&](const AreaIcon& icon) { return IsMine(icon, window, id); });
        AreaIcon icon;
        icon.processId = ThisProcess().id;
        icon.processStart = ThisProcess().start;
        icon.boot = tz::process::table::BootId();
        icon.window = reinterpret_cast<uintptr_t>(window);
        icon.id = id;
        icon.callbackMessage = callbackMessage;
        icon.tip = tip;
        icons.push_back(std::move(icon));
        return true;
    });
}

bool ModifyAreaIcon(HWND window, UINT id, const std::optional<UINT>& callbackMessage,
                    const std::optional<std::u16string>& tip) {
    return Edit([&](std::vector<AreaIcon>& icons) {
        for (AreaIcon& icon : icons) {
            // Only the first matching icon is changed. With no match the change reports false, and
            // Edit answers true without writing.
            if (!IsMine(icon, window, id)) continue;
            if (callbackMessage) icon.callbackMessage = *callbackMessage;
            if (tip) icon.tip = tip;
            return true;
        }
        return false;
    });
}

bool DeleteAreaIcon(HWND window, UINT id) {
    return Edit([&](std::vector<AreaIcon>& icons) {
        // When nothing matches, Edit still answers true, so the call succeeds without a change.
        return std::erase_if(icons, [&](const AreaIcon& icon) { return IsMine(icon, window, id); }) > 0;
    });
}

bool DeleteAreaIconAt(size_t index) {
    bool there = false;
    const bool written = Edit([&](std::vector<AreaIcon>& icons) {
        there = index < icons.size();
        // The index counts the icons left after those of earlier boots are dropped. For example,
        // index 2 with two icons removes nothing.
        if (there) icons.erase(icons.begin() + static_cast<std::ptrdiff_t>(index));
        return there;
    });
    // Success requires both that an icon was at the index and that the write succeeded.
    return written && there;
}

}  // namespace tz::user::detail
