// Message boxes as modal dialogs made from a template built for the text.

#include <algorithm>

#include "platform/text/text.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "platform/user/window_model.h"

namespace {

struct Button {
    int id;
    const char16_t* text;
};

// Chooses the buttons by the low four bits of the type; MB_OK and any value without a case get a
// single OK button.
std::vector<Button> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, u"确定"}, {IDCANCEL, u"取消"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"中止(&A)"}, {IDRETRY, u"重试(&R)"}, {IDIGNORE, u"忽略(&I)"}};
    case MB_YESNOCANCEL: return {{IDYES, u"是(&Y)"}, {IDNO, u"否(&N)"}, {IDCANCEL, u"取消"}};
    case MB_YESNO: return {{IDYES, u"是(&Y)"}, {IDNO, u"否(&N)"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"重试(&R)"}, {IDCANCEL, u"取消"}};
    default: return {{IDOK, u"确定"}};
    }
}

// The answer of a close: Cancel where the box has it, else the safe answer.
int CloseAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

INT_PTR MessageBoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // lParam carries the box's type, which MessageBoxW hands to RunModalDialog; it is kept for
        // the close handling below.
        SetWindowLongPtrW(box, DWLP_USER, lParam);
        return TRUE;
    }
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    int id = LOWORD(wParam);
    UINT type = static_cast<UINT>(GetWindowLongPtrW(box, DWLP_USER));
    // A close arrives as IDCANCEL even when the box has no Cancel button; it is then turned into
    // the type's answer, so a closed MB_YESNO box answers IDNO.
    if (id == IDCANCEL && !GetDlgItem(box, IDCANCEL)) id = CloseAnswer(type);
    EndDialog(box, id);
    return TRUE;
}

// Width of a text in dialog units: a wide character takes two narrow places.
short TextWidth(const std::u16string& line) {
    int units = 0;
    // Characters below U+1100 take 4 units and others 8, so "ab" is 8 units wide.
    for (char16_t c : line) units += c < 0x1100 ? 4 : 8;
    return static_cast<short>(units);
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::u16string body = text ? text : u"";
    tz::user::DialogTemplate t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = caption ? caption : u"错误";
    t.fontName = u"MS Shell Dlg";
    t.pointSize = 8;
    short textWidth = 0, lines = 0;
    size_t start = 0;
    // The loop runs once more after the last newline, so an empty body counts as one line and
    // "a\n" as two; a trailing '\r' on each line is dropped.
    while (start <= body.size()) {
        size_t end = body.find(u'\n', start);
        if (end == std::u16string::npos) end = body.size();
        std::u16string line = body.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        textWidth = std::max(textWidth, TextWidth(line));
        ++lines;
        start = end + 1;
    }
    std::vector<Button> buttons = ButtonsOf(type);
    // Buttons are 50 units wide with 4 between them: three buttons take 158.
    short buttonsWidth = static_cast<short>(buttons.size() * 50 + (buttons.size() - 1) * 4);
    // The box is as wide as the widest line or the button row plus a 12-unit margin on each side,
    // and at least 120.
    t.cx = std::max<short>({static_cast<short>(textWidth + 24), static_cast<short>(buttonsWidth + 24), 120});
    short textHeight = static_cast<short>(lines * 8 + 2);
    // Top margin 12, the text, a 10-unit gap, a 14-unit button row and a bottom margin of 8: one
    // line of text (height 10) gives 54.
    t.cy = static_cast<short>(12 + textHeight + 10 + 14 + 8);
    t.items.push_back({IDC_STATIC, u"Static", SS_LEFT, body, 12, 12, static_cast<short>(t.cx - 24), textHeight});
    // The row is centred, and each button steps 54 units, its width plus the gap.
    short x = static_cast<short>((t.cx - buttonsWidth) / 2);
    for (const Button& b : buttons) {
        t.items.push_back({b.id, u"Button", WS_TABSTOP | BS_PUSHBUTTON, b.text, x,
                           static_cast<short>(12 + textHeight + 10), 50, 14});
        x = static_cast<short>(x + 54);
    }
    auto answer = tz::user::detail::RunModalDialog(t, nullptr, owner, MessageBoxProc, static_cast<LPARAM>(type), true);
    return static_cast<int>(answer);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::u16string wideText = tz::text::Cp936ToUtf16(text ? text : "");
    std::u16string wideCaption = tz::text::Cp936ToUtf16(caption ? caption : "");
    // A null caption stays null so the W form's default caption applies instead of an empty
    // converted one.
    return MessageBoxW(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}
