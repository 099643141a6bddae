// What tests of both plug-ins share: the debugger output of a call, and
// byte access to the records that UNIDRV holds (little-endian fields by
// offset, text fields, the offsets where two records differ).
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/machine/machine.h"

namespace tz::test {

// The messages written to the debugger output while `run` runs, as UTF-8.
inline std::vector<std::string> TracesOf(const std::function<void()>& run) {
    tz::debug::StartCapture();
    run();
    std::vector<std::string> texts;
    for (const auto& m : tz::debug::StopCapture()) texts.push_back(m.Utf8());
    return texts;
}

// Little-endian fields of a byte record, by offset.
inline int Short(const BYTE* p, size_t off) {
    int16_t v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}
inline DWORD Dword(const BYTE* p, size_t off) {
    DWORD v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}
inline void PutShort(BYTE* p, size_t off, int v) {
    const auto s = static_cast<int16_t>(v);
    std::memcpy(p + off, &s, sizeof s);
}
inline void PutDword(BYTE* p, size_t off, DWORD v) { std::memcpy(p + off, &v, sizeof v); }
// A text field of `cch` code units: the units before the first terminator
// (all of them when it has none).
inline std::u16string TextAt(const BYTE* p, size_t off, size_t cch) {
    std::u16string s(cch, u'\0');
    std::memcpy(s.data(), p + off, cch * sizeof(char16_t));
    return s.substr(0, s.find(u'\0'));
}
// Writes a text and its terminator; the rest of the field is left as it is.
inline void PutText(BYTE* p, size_t off, const std::u16string& s) {
    std::memcpy(p + off, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

// The offsets that differ between two records, as text (empty when equal).
inline std::string Differences(const std::vector<BYTE>& actual, const std::vector<BYTE>& expected) {
    if (actual.size() != expected.size())
        return "sizes differ: " + std::to_string(actual.size()) + " vs " + std::to_string(expected.size());
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        if (++shown > 24) {
            out += " ...";
            break;
        }
        out += " [" + std::to_string(i) + "] " + std::to_string(actual[i]) + "!=" + std::to_string(expected[i]);
    }
    return out;
}

}  // namespace tz::test
