// Dialog templates, dialogs made from them, modal dialogs and the dialog
// item calls.

#include <algorithm>
#include <climits>
#include <map>

#include "platform/text/text.h"
#include "platform/user/window_model.h"

namespace tz::user {

namespace {
// Keeps one template per pair of module and resource id in a function-local static map, built on
// first use; registering the same pair again replaces the earlier template.
std::map<std::pair<HINSTANCE, WORD>, DialogTemplate>& Templates() {
    static std::map<std::pair<HINSTANCE, WORD>, DialogTemplate> templates;
    return templates;
}
}  // namespace

void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& t) {
    Templates()[{module, t.resourceId}] = t;
}

void UnregisterDialogTemplates(HINSTANCE module) {
    // Drops every template of the given module and leaves other modules' templates in place.
    std::erase_if(Templates(), [&](const auto& entry) { return entry.first.first == module; });
}

// Only integer resource names are looked up; a string name, or an id with no registered template,
// fails with ERROR_RESOURCE_NAME_NOT_FOUND.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        auto it = Templates().find({module, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))});
        if (it != Templates().end()) return &it->second;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

}  // namespace tz::user
namespace tz::user::detail {
void ForgetDialogTemplatesAll() { Templates().clear(); }
}  // namespace tz::user::detail
namespace tz::user {

BaseUnits DialogBaseUnits(const std::u16string& fontName, WORD pointSize) {
    // An empty font name falls back to "MS Shell Dlg" and a point size of 0 to 8, the same
    // defaults CreateFromTemplate applies.
    return CurrentBackend().Units(fontName.empty() ? u"MS Shell Dlg" : fontName, pointSize ? pointSize : 8);
}

}  // namespace tz::user

namespace tz::user::detail {

namespace {

// Computes a*b/c in 64 bits and rounds half away from zero: MulDivRound(7, 6, 4) = (42+2)/4 = 11,
// and MulDivRound(-7, 6, 4) = (-42-2)/4 = -11.
LONG MulDivRound(LONG a, LONG b, LONG c) {
    long long p = static_cast<long long>(a) * b;
    return static_cast<LONG>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

// Dialog units are quarters of the base width and eighths of the base height. With units 6x13,
// x=10 gives (60+2)/4 = 15 and y=8 gives (104+4)/8 = 13; the right and bottom edges are the
// rounded origin plus the separately rounded size.
RECT ToPixels(const BaseUnits& u, short x, short y, short cx, short cy) {
    LONG left = MulDivRound(x, u.cx, 4), top = MulDivRound(y, u.cy, 8);
    return RECT{left, top, left + MulDivRound(cx, u.cx, 4), top + MulDivRound(cy, u.cy, 8)};
}

}  // namespace


// Skips leading spaces and tabs, takes an optional '-' only when signed, then needs at least one
// digit and nothing after the digits, so "12 " and "" fail. A '-' given to an unsigned parse
// leaves no digits, so it fails too.
int TextToInt(const std::u16string& text, bool allowSign, bool* ok) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (allowSign && i < text.size() && text[i] == u'-') {
        negative = true;
        ++i;
    }
    long long value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        value = value * 10 + (text[i] - u'0');
        // Stops as soon as the value passes the widest it may reach: INT_MAX+1 when signed, so
        // "-2147483648" still parses, and UINT_MAX when unsigned.
        if (value > (allowSign ? static_cast<long long>(INT_MAX) + 1 : static_cast<long long>(UINT_MAX))) {
            *ok = false;
            return 0;
        }
    }
    // A signed positive value of exactly INT_MAX+1 passes the loop but is refused here.
    if (digits == 0 || i != text.size() || (allowSign && !negative && value > INT_MAX)) {
        *ok = false;
        return 0;
    }
    *ok = true;
    return static_cast<int>(negative ? -value : value);
}

HWND CreateFromTemplate(const DialogTemplate& t, HINSTANCE instance, HWND parent, bool childPage, bool modal,
                        DLGPROC proc, LPARAM param) {
    const WindowClass* dialogClass = FindClass(u"#32770");
    std::u16string font = t.fontName.empty() ? u"MS Shell Dlg" : t.fontName;
    WORD size = t.pointSize ? t.pointSize : 8;
    BaseUnits units = DialogBaseUnits(font, size);
    RECT rect = ToPixels(units, t.x, t.y, t.cx, t.cy);
    DWORD style = t.style;
    // A child page loses its popup, caption, system menu and visibility, becomes WS_CHILD and sits
    // at 0,0 keeping its size.
    if (childPage) {
        style = (style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE)) | WS_CHILD;
        rect = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    } else {
        // A top-level dialog opens in the middle of the work area.
        RECT work = CurrentBackend().WorkArea();
        LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
        // Centring uses the whole pixel size; in a work area of 0,0,1920,1040 a 300-pixel-wide
        // dialog starts at x = 810. The max with 0 pins a dialog larger than the work area to its
        // left or top edge.
        LONG left = work.left + std::max<LONG>(0, (work.right - work.left - w) / 2);
        LONG top = work.top + std::max<LONG>(0, (work.bottom - work.top - h) / 2);
        rect = RECT{left, top, left + w, top + h};
    }
    // The dialog is created hidden so WM_INITDIALOG runs before anything is shown; visibility is
    // restored at the end only if the template asked for it.
    HWND dlg = CreateWindowInternal(0, *dialogClass, t.caption, style & ~WS_VISIBLE, rect, parent, 0, instance,
                                    nullptr, true);
    Window* d = Find(dlg);
    d->kind = Kind::Dialog;
    d->dlgProc = proc;
    d->units = units;
    d->fontName = font;
    d->pointSize = size;
    d->templateId = t.resourceId;
    d->modal = modal;
    HWND previous = nullptr;
    // Items whose class is not registered are skipped without failing the dialog and do not count
    // as the previous control.
    for (const DialogItem& item : t.items) {
        const WindowClass* cls = FindClass(item.className);
        if (!cls) continue;
        DWORD itemStyle = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
        if (item.hidden) itemStyle &= ~WS_VISIBLE;
        HWND control = CreateWindowInternal(item.exStyle, *cls, item.text, itemStyle,
                                            ToPixels(units, item.x, item.y, item.cx, item.cy), dlg, item.id,
                                            instance, nullptr, false);
        // An auto-buddy up-down takes the control created just before it in template order as its
        // buddy, or none when it is the first item.
        if (Window* c = Find(control); c && c->kind == Kind::UpDown && (c->style & UDS_AUTOBUDDY)) c->buddy = previous;
        previous = control;
    }
    HWND first = nullptr;
    // The first child with WS_TABSTOP becomes WM_INITDIALOG's wParam, or null when no child has
    // that style.
    for (HWND c : d->children)
        if (Window* cw = Find(c); cw && (cw->style & WS_TABSTOP)) {
            first = c;
            break;
        }
    SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The dialog procedure may destroy the dialog during WM_INITDIALOG; the caller then gets null.
    if (!IsWindow(dlg)) return nullptr;
    if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

namespace {

LRESULT DialogProcThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    INT_PTR answer = w->dlgProc ? w->dlgProc(hwnd, msg, wParam, lParam) : FALSE;
    // The window is looked up again because the dialog procedure may have destroyed it; the
    // procedure's answer is then returned as it stands.
    w = Find(hwnd);
    if (!w) return answer;
    // These answer with the dialog procedure's return value itself (a brush
    // for the WM_CTLCOLOR* messages, WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC).
    if (msg == WM_INITDIALOG || (msg >= 0x0132 && msg <= WM_CTLCOLORSTATIC)) return answer;
    // A non-zero answer means the procedure handled the message and the stored msgResult is the
    // reply; FALSE passes the message on to DefDlgProcW.
    if (answer) return w->msgResult;
    return DefDlgProcW(hwnd, msg, wParam, lParam);
}

// The built-in dialog class runs the dialogs' procedures.
[[maybe_unused]] const bool g_registered = RegisterDialogClassProc(DialogProcThunk);

}  // namespace
}  // namespace tz::user::detail

using namespace tz::user::detail;

// WM_CLOSE becomes a BN_CLICKED command for IDCANCEL, so closing goes through the dialog
// procedure's cancel path; messages not listed here answer 0.
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    if (msg == WM_SYSCOMMAND || msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH ||
        msg == WM_NCCREATE)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_HELP || msg == WM_CONTEXTMENU) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return 0;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const tz::user::DialogTemplate* t = tz::user::FindDialogTemplate(instance, name);
    if (!t) return nullptr;
    // A template with WS_CHILD is made as a child page of parent; the dialog is modeless either
    // way.
    return CreateFromTemplate(*t, instance, parent, (t->style & WS_CHILD) != 0, false, proc, param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    // When tz::fault::Take hands back a non-zero error code for this call, it becomes the last
    // error and the call fails with -1 before any template is looked up.
    if (const DWORD error = tz::fault::Take("DialogBoxParam")) {
        SetLastError(error);
        return -1;
    }
    const tz::user::DialogTemplate* t = tz::user::FindDialogTemplate(instance, name);
    if (!t) return -1;
    return RunModalDialog(*t, instance, parent, proc, param, false);
}

namespace tz::user::detail {

INT_PTR RunModalDialog(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param,
                       bool messageBox) {
    // A copy without WS_VISIBLE keeps CreateFromTemplate from showing the dialog, so it is shown
    // here only if WM_INITDIALOG did not already end it.
    DialogTemplate shown = t;
    shown.style &= ~WS_VISIBLE;
    HWND dlg = CreateFromTemplate(shown, instance, parent, false, true, proc, param);
    if (!dlg) return -1;
    Window* d = Find(dlg);
    d->messageBox = messageBox;
    // EndDialog may already have run in WM_INITDIALOG.
    if (!d->ended) ShowWindow(dlg, SW_SHOW);
    // The owner is disabled for the loop only if it was enabled, and only then re-enabled, so an
    // owner that was already disabled stays disabled.
    bool ownerWasEnabled = parent && IsWindowEnabled(parent);
    if (ownerWasEnabled) EnableWindow(parent, FALSE);
    RunModalLoop(*d);
    if (ownerWasEnabled) EnableWindow(parent, TRUE);
    Model& m = TheModel();
    auto it = m.windows.find(dlg);
    // If the dialog's record is gone, the result is IDCANCEL.
    INT_PTR result = it != m.windows.end() ? it->second->endResult : IDCANCEL;
    if (it != m.windows.end()) {
        // A record whose handle is already cleared is only removed from the model; a live window
        // has its modal flag cleared and is then destroyed.
        if (it->second->handle) {
            it->second->modal = false;
            DestroyWindow(dlg);
        } else {
            m.windows.erase(it);
        }
    }
    return result;
}

}  // namespace tz::user::detail

BOOL EndDialog(HWND hwnd, INT_PTR result) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // The ended flag and result are read by RunModalDialog; a modeless dialog is destroyed right
    // away.
    w->ended = true;
    w->endResult = result;
    // Windows hides the dialog at once; the loop destroys it.
    if (w->modal)
        ShowWindow(hwnd, SW_HIDE);
    else
        DestroyWindow(hwnd);
    return TRUE;
}

BOOL MapDialogRect(HWND hwnd, LPRECT rect) {
    Window* w = Find(hwnd);
    // Works only on windows marked as dialogs. Each coordinate is converted on its own, unlike
    // ToPixels: with 6x13 units, left 1 gives (6+2)/4 = 2 and right 3 gives (18+2)/4 = 5.
    if (!w || !w->dialog || !rect) return FALSE;
    *rect = RECT{MulDivRound(rect->left, w->units.cx, 4), MulDivRound(rect->top, w->units.cy, 8),
                 MulDivRound(rect->right, w->units.cx, 4), MulDivRound(rect->bottom, w->units.cy, 8)};
    return TRUE;
}

HWND GetDlgItem(HWND dlg, int id) {
    Window* d = Find(dlg);
    if (!d) return nullptr;
    // Searches only the dialog's direct children and returns the first with a matching id; an
    // unknown dialog handle returns null without setting the last error.
    for (HWND c : d->children)
        if (Window* w = Find(c); w && w->id == id) return c;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dlg, id), text); }
BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) { return SetWindowTextA(GetDlgItem(dlg, id), text); }

UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR out, int max) {
    HWND item = GetDlgItem(dlg, id);
    if (!item) {
        // A missing item still leaves an empty string in a usable buffer.
        if (out && max > 0) out[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, out, max));
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR out, int max) {
    HWND item = GetDlgItem(dlg, id);
    if (!item) {
        if (out && max > 0) out[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, out, max));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    // A signed value is reinterpreted as int, so 0xFFFFFFFF is written as "-1".
    std::u16string text = isSigned ? tz::text::Format(u"%d", static_cast<int>(value)) : tz::text::Format(u"%u", value);
    return SetDlgItemTextW(dlg, id, text.c_str());
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
    // translated is cleared first so every early return reports failure.
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(dlg, id);
    if (!item) return 0;
    // One extra character leaves room for the terminator; the string is then cut to the count
    // actually copied.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
    bool ok = false;
    int value = TextToInt(text, isSigned != 0, &ok);
    if (translated) *translated = ok;
    return ok ? static_cast<UINT>(value) : 0;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND item = GetDlgItem(dlg, id);
    if (!item) return FALSE;
    // BM_SETCHECK sends no notification, so no BN_CLICKED reaches the dialog; the call reports
    // TRUE whenever the item exists.
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    Window* d = Find(dlg);
    if (!d) return FALSE;
    // Every child with an id in [first, last] is set, checked if it matches check and unchecked
    // otherwise; a check outside the range unchecks them all.
    for (HWND c : d->children) {
        Window* w = Find(c);
        if (w && w->id >= first && w->id <= last)
            SendMessageW(c, BM_SETCHECK, w->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dlg, id);
    // A missing item answers 0, which callers cannot tell apart from a real 0 answer.
    return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}
