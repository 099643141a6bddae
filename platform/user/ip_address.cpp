// The IP address control: four fields, their ranges, the packed address and
// a user's typing (controls.h).

#include <algorithm>

#include "platform/text/text.h"
#include "platform/user/message_box.h"
#include "platform/user/window_model.h"

namespace tz::user::detail {

namespace {

// Field count, kept with the digit limit below as the two bounds TypeAddress checks typed text
// against.
constexpr size_t kFields = 4;
constexpr size_t kDigits = 3;

// Packs the fields into one DWORD with the first field in the top byte; a blank field (-1) packs
// as 0, so fields 192, 168, blank, 1 give 0xC0A80001.
DWORD Packed(const Window& w) {
    DWORD address = 0;
    for (size_t i = 0; i < kFields; ++i)
        address = (address << 8) | static_cast<DWORD>(std::max(w.fields[i], 0) & 0xFF);
    return address;
}

// Counts the fields that hold a value: 0 for a blank control, up to 4.
int Filled(const Window& w) {
    return static_cast<int>(std::count_if(w.fields.begin(), w.fields.end(), [](int f) { return f >= 0; }));
}

// The system's box for a typed value out of a field's range, over the
// control's owner and with the owner's caption.
void WarnOutOfRange(const Window& w, int value, int low, int high) {
    const HWND owner = GetParent(w.handle);
    // The buffer holds the owner's text length plus one for the terminator, then shrinks to the
    // count GetWindowTextW copied; a negative length counts as 0.
    std::u16string caption(static_cast<size_t>(std::max(GetWindowTextLengthW(owner), 0)) + 1, u'\0');
    caption.resize(static_cast<size_t>(GetWindowTextW(owner, caption.data(), static_cast<int>(caption.size()))));
    const std::u16string text = tz::text::Format(u"%d 不是有效项。请指定一个介于 %d 和 %d 之间的值。", value, low, high);
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// Blank fields stay empty between their dots, so fields 10, blank, 0, 7 read "10..0.7".
std::u16string AddressText(const Window& w) {
    std::u16string text;
    for (size_t i = 0; i < kFields; ++i) {
        if (i > 0) text += u'.';
        if (w.fields[i] < 0) continue;
        for (char c : std::to_string(w.fields[i])) text += static_cast<char16_t>(c);
    }
    return text;
}

LRESULT IpAddressProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case IPM_CLEARADDRESS:
        w.fields.fill(-1);
        return 0;
    case IPM_SETADDRESS: {
        const auto address = static_cast<DWORD>(lParam);
        // Field i takes byte 3 - i, so 0xC0A80001 sets the fields to 192, 168, 0, 1.
        for (size_t i = 0; i < kFields; ++i) w.fields[i] = static_cast<int>((address >> (8 * (3 - i))) & 0xFF);
        return TRUE;
    }
    case IPM_GETADDRESS:
        if (auto* out = reinterpret_cast<DWORD*>(lParam)) *out = Packed(w);
        // The answer is the count of filled fields, not a success flag.
        return Filled(w);
    case IPM_ISBLANK:
        return Filled(w) == 0;
    case IPM_SETRANGE: {
        // The low byte of lParam is the field's lowest value and the next byte its highest: 0x6401
        // allows 1 to 100.
        const auto low = static_cast<BYTE>(lParam & 0xFF), high = static_cast<BYTE>((lParam >> 8) & 0xFF);
        if (wParam >= kFields || low > high) return FALSE;
        w.fieldLow[wParam] = low;
        w.fieldHigh[wParam] = high;
        return TRUE;
    }
    case IPM_SETFOCUS:
        SetFocus(w.handle);
        return 0;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(AddressText(w).size());
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!out || wParam == 0) return 0;
        const std::u16string text = AddressText(w);
        // The copy is cut to wParam - 1 characters so the terminator always fits; the answer
        // leaves the terminator out.
        const size_t n = std::min<size_t>(text.size(), wParam - 1);
        std::copy_n(text.begin(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    default:
        return DefWindowProcW(w.handle, msg, wParam, lParam);
    }
}

// Every check on the text runs before any field changes, so a returned reason leaves the control
// as it was; characters other than digits and dots are skipped, and the answer is also empty when
// the control is destroyed partway.
std::string TypeAddress(Window& w, const std::u16string& text) {
    // The typed value of each field: -1 blank, else its digits' value.
    std::array<int, 4> typed{-1, -1, -1, -1};
    size_t field = 0, digits = 0;
    for (char16_t c : text) {
        if (c == u'.') {
            if (++field == kFields) return "an IP address has four fields";
            digits = 0;
            continue;
        }
        if (c < u'0' || c > u'9') continue;  // a field takes digits only
        if (++digits > kDigits) return "a field of an IP address takes at most three digits";
        // A value can pass 255 here ("999" gives 999); the range check below brings it back.
        typed[field] = std::max(typed[field], 0) * 10 + (c - u'0');
    }
    const HWND handle = w.handle;
    for (size_t i = 0; i < kFields; ++i) {
        // Each notification and the warning box can destroy the control, so its window is looked
        // up again after each, and the typing stops quietly once it is gone.
        Window* self = Find(handle);
        if (!self) return {};
        if (typed[i] == self->fields[i]) continue;
        NMIPADDRESS nm{};
        nm.hdr.code = IPN_FIELDCHANGED;
        nm.iField = static_cast<int>(i);
        nm.iValue = typed[i];
        NotifyParent(*self, nm.hdr);
        if (!(self = Find(handle))) return {};
        const int low = self->fieldLow[i], high = self->fieldHigh[i];
        int value = typed[i];
        // The parent may rewrite iValue while handling IPN_FIELDCHANGED; its value is kept only
        // when it differs from the typed one and lies in range. A blank typed field (-1) skips the
        // range check and stays blank.
        if (nm.iValue != typed[i] && nm.iValue >= low && nm.iValue <= high) {
            value = nm.iValue;  // the parent's choice
        } else if (value >= 0 && (value < low || value > high)) {
            // The user is told before the field takes the range's nearer end.
            WarnOutOfRange(*self, value, low, high);
            if (!(self = Find(handle))) return {};
            value = std::clamp(value, low, high);
        }
        // Each changed field bumps the revision and sends its own EN_CHANGE, so retyping all four
        // fields sends four.
        self->fields[i] = value;
        ++TheModel().revision;
        NotifyParent(*self, EN_CHANGE);
    }
    return {};
}

}  // namespace tz::user::detail
