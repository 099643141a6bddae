/*
 * Keeps one queue's per-user record in an INI store and reads it back. The section is named from
 * the printer and the machine profile's user name. SaveUserDevmode writes the two byte records as
 * upper-case hexadecimal and the options as a comma-separated decimal list, and LoadUserDevmode
 * decodes the same three keys. Loading needs a non-empty Public value; Private may be empty and
 * then decodes to no bytes.
 */
#include "platform/spooler/user_devmode.h"

#include <cstdio>
#include <sstream>

#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace tz::spooler {
namespace {

constexpr const char16_t* kStore = kUserDevmodeStore;
// Upper bound on each byte record; Save refuses anything larger, and Read's buffer is sized so a
// record of this size fits as hexadecimal text.
constexpr size_t kMaxRecordBytes = 65536;

// One section per printer and user, joined by a blank: printer "Laser" and user "u1" give "Laser
// u1".
std::u16string Section(const std::u16string& printer) {
    return printer + u" " + tz::text::Utf8ToUtf16(tz::machine::ReadProfile().userName);
}

std::u16string Hex(const std::vector<BYTE>& bytes) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(bytes.size() * 2);
    for (const BYTE b : bytes) {
        // High nibble first, so byte 0x3C becomes "3C".
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

bool FromHex(const std::u16string& text, std::vector<BYTE>& bytes) {
    // Only pairs of upper-case digits are accepted, the form Hex writes; "3c" or an odd length
    // fails.
    if (text.size() % 2 != 0) return false;
    auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

std::u16string Read(const std::u16string& section, const char16_t* key) {
    // Two characters per byte plus room for the terminator. The call answers the count of
    // characters copied without the terminator, so the resize trims the buffer to the value.
    std::u16string value(2 * kMaxRecordBytes + 2, u'\0');
    const DWORD n = GetPrivateProfileStringW(section.c_str(), key, u"", value.data(),
                                             static_cast<DWORD>(value.size()), kStore);
    value.resize(n);
    return value;
}

}  // namespace

bool LoadUserDevmode(const std::u16string& printer, UserDevmode& devmode) {
    const std::u16string section = Section(printer);
    const std::u16string publicText = Read(section, u"Public");
    // An empty Public value is taken as nothing kept for this queue and user.
    if (publicText.empty() || !FromHex(publicText, devmode.publicDm) || !FromHex(Read(section, u"Private"), devmode.privateDm))
        return false;
    devmode.options.clear();
    // An empty Options value gives no items and an empty list; "5,-2" gives 5 and -2, while "5x"
    // or an empty item as in "5,,6" fails.
    std::istringstream list(tz::text::Utf16ToUtf8(Read(section, u"Options")));
    std::string item;
    while (std::getline(list, item, ',')) {
        char* end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        if (end == item.c_str() || *end != 0) return false;
        devmode.options.push_back(static_cast<LONG>(v));
    }
    return true;
}

bool SaveUserDevmode(const std::u16string& printer, const UserDevmode& devmode) {
    // Checked before any write, so an oversized record leaves the store as it was.
    if (devmode.publicDm.size() > kMaxRecordBytes || devmode.privateDm.size() > kMaxRecordBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::u16string options;
    for (size_t i = 0; i < devmode.options.size(); ++i)
        options += (i ? u"," : u"") + tz::text::Format(u"%d", devmode.options[i]);
    const std::u16string section = Section(printer);
    // The writes run in order and stop at the first that fails, whose last error the caller sees.
    return WritePrivateProfileStringW(section.c_str(), u"Public", Hex(devmode.publicDm).c_str(), kStore) &&
           WritePrivateProfileStringW(section.c_str(), u"Private", Hex(devmode.privateDm).c_str(), kStore) &&
           WritePrivateProfileStringW(section.c_str(), u"Options", options.c_str(), kStore);
}

}  // namespace tz::spooler
