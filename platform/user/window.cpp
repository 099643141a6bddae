// Window classes and windows: creation with WM_NCCREATE / WM_CREATE,
// destruction, the window longs, visibility, enabling, texts and places.

#include <algorithm>
#include <cstring>

#include "platform/text/text.h"
#include "platform/user/window_model.h"

namespace tz::user::detail {

// Built on first use, so any static initialiser that reaches the model finds it ready.
Model& TheModel() {
    static Model model;
    return model;
}

// Qt's own state is gone by the time this library's state is destroyed at
// the process's end (Qt was loaded later), so the Qt backend is left as it
// is, still reachable.
Backend* g_qtBackendAtExit = nullptr;

Model::~Model() {
    // The Qt backend is released instead of deleted, so its destructor never runs after Qt's own
    // state is gone.
    if (backendIsQt) g_qtBackendAtExit = backend.release();
}

void TextSet(HWND window) {
    // Before the first wait no backend is chosen yet, and none is chosen
    // for this: a program sets its texts before it waits.
    Model& m = TheModel();
    if (m.backendChosen && m.backend) m.backend->TextChanged(window);
}

Window* Find(HWND handle) {
    auto& windows = TheModel().windows;
    auto it = windows.find(handle);
    // A record with a null handle is a destroyed modal window kept for its loop, and it counts as
    // no window.
    if (it == windows.end() || it->second->handle == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

namespace {

std::u16string ClassNameOf(LPCWSTR name) {
    // An atom is looked up among the registered classes and gives an empty name if none matches. A
    // string name is copied as it is.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& c : TheModel().classes)
            if (c->atom == atom) return c->name;
        return {};
    }
    return std::u16string(name);
}

}  // namespace

// Compares names without regard to ASCII case and returns the first match. Program classes are
// inserted at the front, so they win over built-in classes of the same name.
const WindowClass* FindClass(const std::u16string& name) {
    RegisterControlClasses();
    for (auto& c : TheModel().classes)
        if (tz::text::SameAsciiNoCase(c->name, name)) return c.get();
    return nullptr;
}

namespace {

// A function-local static is initialised on first call, so dialog.cpp can register from its own
// static initialiser whatever the order of initialisation.
WNDPROC& DialogClassProc() {
    static WNDPROC proc = nullptr;
    return proc;
}

}  // namespace

bool RegisterDialogClassProc(WNDPROC proc) {
    // Must run before RegisterControlClasses, because the "#32770" class copies the procedure when
    // it is made and a later registration does not reach it.
    DialogClassProc() = proc;
    return true;
}

void RegisterControlClasses() {
    Model& m = TheModel();
    // Runs only once. UnregisterClassW removes only program classes, and RegisterClassW calls this
    // function first, so a non-empty list always holds the built-in classes.
    if (!m.classes.empty()) return;
    struct Builtin {
        const char16_t* name;
        Kind kind;
    };
    static const Builtin builtins[] = {
        {u"Button", Kind::PushButton},     {u"Static", Kind::Static},       {u"Edit", Kind::Edit},
        {u"ScrollBar", Kind::ScrollBar},   {u"ComboBox", Kind::ComboBox},   {u"ListBox", Kind::ListBox},
        {u"msctls_updown32", Kind::UpDown}, {u"SysTreeView32", Kind::Tree}, {u"#32770", Kind::Dialog},
        {PROGRESS_CLASSW, Kind::Progress}, {WC_IPADDRESSW, Kind::IpAddress},
    };
    for (const Builtin& b : builtins) {
        auto c = std::make_unique<WindowClass>();
        c->name = b.name;
        c->proc = b.kind == Kind::Dialog ? DialogClassProc() : ControlProc;
        // Atoms are numbered from 0xC000 upwards, so the 11 built-in classes take 0xC000 to 0xC00A
        // and program classes follow them.
        c->atom = m.nextAtom++;
        c->kind = b.kind;
        m.classes.push_back(std::move(c));
    }
}

// The kind of a built-in control follows its style.
static Kind KindFor(const WindowClass& cls, DWORD style) {
    // A "Button" window's kind comes from its BS_ type, so a check box, radio button, group box or
    // owner-drawn button each behaves as its own kind.
    if (cls.kind == Kind::PushButton) {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return Kind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return Kind::RadioButton;
        case BS_GROUPBOX:
            return Kind::Group;
        case BS_OWNERDRAW:
            return Kind::OwnerDraw;
        default:
            return Kind::PushButton;
        }
    }
    if (cls.kind == Kind::Static && (style & SS_TYPEMASK) == SS_OWNERDRAW) return Kind::OwnerDraw;
    return cls.kind;
}

HWND CreateWindowInternal(DWORD exStyle, const WindowClass& cls, const std::u16string& text, DWORD style, RECT rect,
                          HWND parent, int id, HINSTANCE instance, LPVOID param, bool dialog) {
    Model& m = TheModel();
    auto w = std::make_unique<Window>();
    // Handles start at 0x10000, step by 0x10 and are never reused. The map keyed by handle
    // therefore stays in creation order, and a stale handle never reaches a newer window.
    HWND handle = reinterpret_cast<HWND>(m.nextHandle);
    m.nextHandle += 0x10;
    w->handle = handle;
    w->cls = &cls;
    w->kind = KindFor(cls, style);
    // An HWND_MESSAGE parent is stored as no parent. Only a child keeps its control id.
    w->parent = parent == HWND_MESSAGE ? nullptr : parent;
    w->child = (style & WS_CHILD) != 0;
    w->style = style;
    w->exStyle = exStyle;
    w->text = text;
    w->rect = rect;
    w->id = w->child ? id : 0;
    w->proc = cls.proc;
    w->instance = instance;
    w->dialog = dialog;
    if (w->kind == Kind::ScrollBar) w->rangeMax = 100;
    if (w->kind == Kind::UpDown) {
        w->rangeMin = 100;  // a fresh up-down control counts from 100 down to 0, as on Windows
        w->rangeMax = 0;
    }
    Window* raw = w.get();
    // The window is in the map, and in its parent's children, before WM_NCCREATE. During creation
    // the procedure can therefore use Find, GetWindowLongPtrW and its parent's lists.
    m.windows.emplace(handle, std::move(w));
    if (raw->child) {
        if (Window* p = Find(parent)) p->children.push_back(handle);
    }
    ++m.revision;

    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<intptr_t>(id));
    cs.hwndParent = parent;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = raw->text.c_str();
    cs.lpszClass = cls.name.c_str();
    cs.dwExStyle = exStyle;
    // Dialog windows skip the creation messages here. If WM_NCCREATE answers 0 or WM_CREATE
    // answers −1, the half-made window is destroyed and creation fails with nullptr.
    if (!dialog) {
        if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
            SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
            DestroyWindow(handle);
            return nullptr;
        }
    }
    // Looked up again because the creation messages may have destroyed the window. A control that
    // keeps a picture is marked to be painted once.
    if (Window* made = Find(handle); made && KeepsPicture(*made)) made->needsPaint = true;
    return handle;
}

void DestroySheetState(Window& sheet) {
    if (!sheet.sheet) return;
    // The state is moved out of the window first, so a nested call during DestroyPages finds no
    // sheet and returns. The state is deleted when this function returns.
    const std::unique_ptr<SheetState> state = std::move(sheet.sheet);
    state->DestroyPages();
}

}  // namespace tz::user::detail

using namespace tz::user::detail;

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    RegisterControlClasses();
    Model& m = TheModel();
    // A class named by an atom gets an empty name.
    std::u16string name = IS_INTRESOURCE(wc->lpszClassName) ? std::u16string() : std::u16string(wc->lpszClassName);
    // Refuses a name already registered for the same instance. Built-in classes have a null
    // instance, so a program registering "Button" with a null instance is refused.
    if (const WindowClass* existing = FindClass(name); existing && existing->instance == wc->hInstance) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->proc = wc->lpfnWndProc;
    c->instance = wc->hInstance;
    c->atom = m.nextAtom++;
    c->kind = tz::user::Kind::Window;
    ATOM atom = c->atom;
    // A program's class is found before a built-in one of the same name.
    m.classes.insert(m.classes.begin(), std::move(c));
    return atom;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance) {
    Model& m = TheModel();
    std::u16string n = IS_INTRESOURCE(name) ? std::u16string() : std::u16string(name);
    for (auto it = m.classes.begin(); it != m.classes.end(); ++it) {
        // Only program classes are removed, and their names must match exactly, including case.
        if ((*it)->instance == instance && (*it)->kind == tz::user::Kind::Window && (*it)->name == n) {
            for (auto& w : m.windows)
                if (w.second->cls == it->get()) return FALSE;  // still in use
            m.classes.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    RegisterControlClasses();
    const WindowClass* cls = FindClass(ClassNameOf(className));
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // A child window needs a live parent.
    if ((style & WS_CHILD) && !Find(parent)) return nullptr;
    // CW_USEDEFAULT in x places the window at (0, 0), whatever y holds. CW_USEDEFAULT in width
    // gives 640 by 480.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    RECT rect{x, y, x + width, y + height};
    int id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
    return CreateWindowInternal(exStyle, *cls, windowName ? std::u16string(windowName) : std::u16string(), style,
                                rect, parent, id, instance, param, false);
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    // Returns FALSE for an unknown handle. A nested call on a window already being destroyed does
    // nothing and reports TRUE.
    if (!w || w->destroying) return w != nullptr;
    if (w->shell) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Model& m = TheModel();
    w->destroying = true;
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    // Children after their parent, as Windows sends them.
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) DestroyWindow(k);
    // Owned top-level windows go with their owner.
    std::vector<HWND> owned;
    for (auto& [h, other] : m.windows)
        if (!other->child && other->parent == hwnd && !other->destroying) owned.push_back(h);
    for (HWND o : owned) DestroyWindow(o);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    // Looked up again after the messages before the record is changed.
    w = Find(hwnd);
    if (!w) return TRUE;
    if (w->sheet) DestroySheetState(*w);
    if (w->child)
        if (Window* p = Find(w->parent)) std::erase(p->children, hwnd);
    std::erase_if(m.timers, [&](const Timer& t) { return t.window == hwnd; });
    std::erase_if(m.queue, [&](const MSG& msg) { return msg.hwnd == hwnd; });
    if (m.focus == hwnd) m.focus = nullptr;
    // A modal window keeps its record until its loop has seen the end.
    if (std::find(m.modal.begin(), m.modal.end(), hwnd) != m.modal.end()) {
        w->ended = true;
        // A null handle makes Find and IsWindow treat the window as gone, while the record stays
        // in the map for RunModalLoop to see.
        w->handle = nullptr;
        return TRUE;
    }
    m.windows.erase(hwnd);
    ++m.revision;
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    auto& windows = TheModel().windows;
    auto it = windows.find(hwnd);
    return it != windows.end() && it->second->handle != nullptr;
}

HWND GetParent(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->parent : nullptr;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT:
        // A null text pointer sets an empty text. TextSet tells the backend, once one is chosen.
        w->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        TextSet(hwnd);
        return TRUE;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!out || wParam == 0) return 0;
        // Copies at most wParam − 1 characters and then the terminator. With "Hello" and wParam 4,
        // the buffer holds "Hel" and 3 is returned.
        size_t n = std::min<size_t>(w->text.size(), wParam - 1);
        std::memcpy(out, w->text.data(), n * sizeof(WCHAR));
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before the comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_HELP:
    case WM_CONTEXTMENU:
        // Unanswered help goes to the parent, as on Windows.
        if (w->child && w->parent) return SendMessageW(w->parent, msg, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // The DWLP_ indices are checked only for dialog windows, so any other window reads them as
    // ordinary indices.
    if (w->dialog) {
        if (index == DWLP_MSGRESULT) return w->msgResult;
        if (index == DWLP_USER) return w->dlgUser;
        if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlgProc);
    }
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // Styles pass through a LONG, so a style with the top bit set comes back sign-extended.
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // The old value is read first so that it can be returned. The revision grows even when the
    // index is invalid.
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    ++TheModel().revision;
    if (w->dialog) {
        if (index == DWLP_MSGRESULT) return w->msgResult = value, old;
        if (index == DWLP_USER) return w->dlgUser = value, old;
        if (index == DWLP_DLGPROC) return w->dlgProc = reinterpret_cast<DLGPROC>(value), old;
    }
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_ID:
        w->id = static_cast<int>(value);
        break;
    case GWL_STYLE:
        // The style is stored directly; no message is sent and nothing is painted again.
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return old;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->id : 0;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    BOOL was = (w->style & WS_VISIBLE) != 0;
    // Every command except SW_HIDE shows the window.
    bool show = cmd != SW_HIDE;
    // WM_SHOWWINDOW is sent only when visibility changes, and the window is marked to be painted
    // only when it becomes visible.
    if (show != static_cast<bool>(was)) {
        if (show)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        SendMessageW(hwnd, WM_SHOWWINDOW, show, 0);
        if (show)
            if (Window* shown = Find(hwnd)) Invalidate(*shown);
    }
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED)
        w->style |= WS_MINIMIZE;
    else if (show)
        w->style &= ~WS_MINIMIZE;
    ++TheModel().revision;
    // Answers the previous visibility, not the new one.
    return was;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = Find(hwnd);
    while (w) {
        // A child is visible only if it and each parent up to its top-level window are visible. A
        // missing parent makes the child invisible.
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!w->child) return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // Sent only on a change: when the window was disabled and is being enabled, or was enabled and
    // is being disabled. Returns the previous disabled state.
    if (static_cast<bool>(wasDisabled) == static_cast<bool>(enable)) {
        SendMessageW(hwnd, WM_ENABLE, enable, 0);
        // An owner-drawn control shows its state: it is drawn again.
        if (Window* changed = Find(hwnd); changed && KeepsPicture(*changed)) changed->needsPaint = true;
    }
    ++TheModel().revision;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && !(w->style & WS_DISABLED);
}

HWND SetFocus(HWND hwnd) {
    Model& m = TheModel();
    HWND old = m.focus;
    // A null handle clears the focus. An unknown handle leaves the focus as it was but still
    // returns it. No focus messages are sent.
    if (!hwnd || Find(hwnd)) m.focus = hwnd;
    return old;
}

HWND GetFocus() { return TheModel().focus; }

// Only reports whether the window exists; it changes nothing.
BOOL SetForegroundWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!Find(hwnd)) return FALSE;
    // Goes through WM_SETTEXT so that the window's procedure sees the new text. A null text is
    // sent as an empty one.
    return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    // The narrow text is read as code page 936.
    std::u16string wide = tz::text::Cp936ToUtf16(text ? text : "");
    return SetWindowTextW(hwnd, wide.c_str());
}

int GetWindowTextLengthW(HWND hwnd) {
    if (!Find(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetWindowTextW(HWND hwnd, LPWSTR out, int max) {
    if (!out || max <= 0 || !Find(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextA(HWND hwnd, LPSTR out, int max) {
    if (!out || max <= 0 || !Find(hwnd)) return 0;
    // The buffer holds the text and its terminator, and is then cut to the length actually copied.
    std::u16string wide(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    wide.resize(static_cast<size_t>(GetWindowTextW(hwnd, wide.data(), static_cast<int>(wide.size()))));
    std::string narrow = tz::text::Utf16ToCp936(wide);
    size_t n = std::min<size_t>(narrow.size(), static_cast<size_t>(max) - 1);
    // A double-byte character is never cut in half.
    if (n < narrow.size()) {
        size_t i = 0;
        while (i < n) i += static_cast<unsigned char>(narrow[i]) >= 0x81 ? 2 : 1;
        if (i > n) n = i - 2;
    }
    std::memcpy(out, narrow.data(), n);
    out[n] = 0;
    return static_cast<int>(n);
}

// Adds the top-left corner of each parent up the child chain. A top-level window's rect is already
// on the screen. A child at (5, 5, 25, 15) in a top-level window at (100, 200) gives (105, 205,
// 125, 215).
static RECT ScreenRect(const Window& w) {
    RECT r = w.rect;
    const Window* p = w.child ? Find(w.parent) : nullptr;
    while (p) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
        p = p->child ? Find(p->parent) : nullptr;
    }
    return r;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = Find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = Find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = ScreenRect(*w);
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (!(flags & SWP_NOMOVE)) {
        LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        // A move keeps the current size.
        w->rect = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        // A resize keeps the left and top edges. The window is painted again only when its size
        // really changes.
        const bool resized = w->rect.right - w->rect.left != cx || w->rect.bottom - w->rect.top != cy;
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
        if (resized) Invalidate(*w);
    }
    if (!(flags & SWP_NOZORDER)) {
        // Only the topmost flag follows insertAfter; no other z-order is kept.
        if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    ++TheModel().revision;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    // The repaint flag is ignored.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

void* LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    // Only the system's own cursors exist: their handle is their id.
    if (hInstance != nullptr || lpCursorName == nullptr || !IS_INTRESOURCE(lpCursorName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The returned handle is the id pointer itself, so a cursor handle compares equal to the id it
    // was loaded with.
    return const_cast<WCHAR*>(lpCursorName);
}
