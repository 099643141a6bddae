// The shell's task bar windows in this process's window model, the toolbar
// of the notification area (platform/user/toolbar.h), and finding windows.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/process/processes.h"
#include "platform/process/shell_process.h"
#include "platform/text/text.h"
#include "platform/user/notification_area.h"
#include "platform/user/toolbar.h"
#include "platform/user/window_model.h"

namespace tz::user::detail {
namespace {

LRESULT ShellProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
    case WM_CLOSE:
        return 0;  // the shell draws and stays by itself
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// ---- the toolbar's buttons -------------------------------------------------------

// A button's block in the shell's memory: the icon's record, then its tip.
constexpr size_t kRecordBytes = 24;
constexpr size_t kTipOffset = 64;
constexpr size_t kTipUnits = 256;
constexpr size_t kBlockBytes = kTipOffset + kTipUnits * sizeof(char16_t);
constexpr size_t kButtonBytes = 20;

using IconKey = std::tuple<DWORD, uint64_t, uint64_t, UINT>;  // process, its start, window, id
IconKey KeyOf(const AreaIcon& icon) { return {icon.processId, icon.processStart, icon.window, icon.id}; }

// The blocks this process's requests got, for the shell's memory of the
// machine root in force.
struct ButtonBlocks {
    std::string root;
    std::map<IconKey, uint32_t> blocks;
};
ButtonBlocks& Blocks() {
    static ButtonBlocks blocks;
    if (const std::string root = tz::machine::Root(); blocks.root != root) {
        blocks.blocks.clear();  // that memory is gone with its root
        blocks.root = root;
    }
    return blocks;
}

void PutDword(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

// The icon's record and tip in its block; 0 when the memory is full.
uint32_t BlockOf(const AreaIcon& icon) {
    uint32_t& block = Blocks().blocks[KeyOf(icon)];
    if (block == 0 || !tz::process::shell::IsOwnBlock(block)) block = tz::process::shell::Allocate(kBlockBytes);
    if (block == 0) return 0;
    uint8_t bytes[kBlockBytes] = {};
    PutDword(bytes, static_cast<uint32_t>(icon.window));
    PutDword(bytes + 4, icon.id);
    PutDword(bytes + 8, icon.callbackMessage);
    static_assert(kRecordBytes <= kTipOffset);
    if (icon.tip) {
        const size_t units = std::min(icon.tip->size(), kTipUnits - 1);
        std::memcpy(bytes + kTipOffset, icon.tip->data(), units * sizeof(char16_t));
    }
    tz::process::shell::Write(block, bytes, sizeof bytes);
    return block;
}

LRESULT GetButton(WPARAM index, LPARAM address) {
    const std::vector<AreaIcon> icons = NotificationArea();
    // The blocks of icons that have left the area go.
    auto& blocks = Blocks().blocks;
    for (auto it = blocks.begin(); it != blocks.end();) {
        const bool held = std::any_of(icons.begin(), icons.end(), [&](const AreaIcon& i) { return KeyOf(i) == it->first; });
        if (held) {
            ++it;
            continue;
        }
        tz::process::shell::FreeBlock(it->second);
        it = blocks.erase(it);
    }
    if (index >= icons.size() || address < 0 || static_cast<uint64_t>(address) > 0xFFFFFFFFu) return FALSE;
    const AreaIcon& icon = icons[index];
    const uint32_t block = BlockOf(icon);
    if (block == 0) return FALSE;
    uint8_t button[kButtonBytes] = {};
    PutDword(button, static_cast<uint32_t>(index));      // iBitmap
    PutDword(button + 4, static_cast<uint32_t>(index));  // idCommand
    button[8] = TBSTATE_ENABLED;
    button[9] = BTNS_BUTTON;
    PutDword(button + 12, block);  // dwData
    PutDword(button + 16, icon.tip ? block + static_cast<uint32_t>(kTipOffset) : 0xFFFFFFFFu);  // iString
    return tz::process::shell::Write(static_cast<uint32_t>(address), button, sizeof button) ? TRUE : FALSE;
}

LRESULT ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(NotificationArea().size());
    case TB_GETBUTTON:
        return GetButton(wParam, lParam);
    case TB_DELETEBUTTON:
        return DeleteAreaIconAt(wParam) ? TRUE : FALSE;
    default:
        return ShellProc(hwnd, msg, wParam, lParam);
    }
}

// ---- the windows --------------------------------------------------------------------

const WindowClass& ShellClass(int which) {
    static const WindowClass classes[] = {
        {u"Shell_TrayWnd", ShellProc, nullptr, 0, Kind::Window},
        {u"TrayNotifyWnd", ShellProc, nullptr, 0, Kind::Window},
        {u"SysPager", ShellProc, nullptr, 0, Kind::Window},
        {TOOLBARCLASSNAMEW, ToolbarProc, nullptr, 0, Kind::Window},
    };
    return classes[which];
}

HWND MakeShellWindow(int which, HWND parent, RECT rect) {
    const HWND handle = CreateWindowInternal(0, ShellClass(which), u"", parent ? WS_CHILD : WS_POPUP, rect, parent, 0,
                                             nullptr, nullptr, false);
    if (Window* w = Find(handle)) w->shell = true;
    return handle;
}

// The shell's windows, made when first looked for: the task bar along the
// bottom of a headless screen, the notification area at its right end.
void EnsureShellWindows() {
    for (const auto& [handle, w] : TheModel().windows)
        if (w->handle && w->shell) return;
    const HWND tray = MakeShellWindow(0, nullptr, RECT{0, 984, 1280, 1024});
    const HWND notify = MakeShellWindow(1, tray, RECT{1100, 2, 1276, 38});
    const HWND pager = MakeShellWindow(2, notify, RECT{0, 0, 120, 36});
    MakeShellWindow(3, pager, RECT{0, 0, 120, 36});
}

bool Matches(const Window& w, LPCWSTR cls, LPCWSTR title) {
    if (cls != nullptr) {
        if (IS_INTRESOURCE(cls)) {
            if (w.cls->atom == 0 || w.cls->atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(cls))) return false;
        } else if (!tz::text::SameAsciiNoCase(w.cls->name, cls)) {
            return false;
        }
    }
    return title == nullptr || tz::text::SameAsciiNoCase(w.text, title);
}

// The windows FindWindowExW looks at, in its order.
std::vector<HWND> Candidates(HWND parent) {
    std::vector<HWND> out;
    if (parent != nullptr) {
        if (const Window* p = Find(parent)) out = p->children;
        return out;
    }
    const auto& windows = TheModel().windows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (it->second->handle && !it->second->child) out.push_back(it->first);
    return out;
}

HWND FindIn(HWND parent, HWND after, LPCWSTR cls, LPCWSTR title) {
    EnsureShellWindows();
    if (parent != nullptr && Find(parent) == nullptr) return nullptr;
    const std::vector<HWND> candidates = Candidates(parent);
    auto it = candidates.begin();
    if (after != nullptr) {
        it = std::find(candidates.begin(), candidates.end(), after);
        if (it == candidates.end()) return nullptr;
        ++it;
    }
    for (; it != candidates.end(); ++it)
        if (const Window* w = Find(*it); w && Matches(*w, cls, title)) return *it;
    return nullptr;
}

// A class name or title of the A form, widened; a class atom stays one.
struct WideName {
    WideName(LPCSTR name, bool classAtom) {
        if (name == nullptr) return;
        if (classAtom && IS_INTRESOURCE(name)) {
            pointer = reinterpret_cast<LPCWSTR>(name);
            return;
        }
        text = tz::text::Cp936ToUtf16(name);
        pointer = text.c_str();
    }
    std::u16string text;
    LPCWSTR pointer = nullptr;
};

}  // namespace
}  // namespace tz::user::detail

using namespace tz::user::detail;

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    return FindIn(nullptr, nullptr, lpClassName, lpWindowName);
}

HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    const WideName cls(lpClassName, true);
    const WideName title(lpWindowName, false);
    return FindIn(nullptr, nullptr, cls.pointer, title.pointer);
}

HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow) {
    return FindIn(hWndParent, hWndChildAfter, lpszClass, lpszWindow);
}

HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
    const WideName cls(lpszClass, true);
    const WideName title(lpszWindow, false);
    return FindIn(hWndParent, hWndChildAfter, cls.pointer, title.pointer);
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    const Window* w = Find(hWnd);
    if (w == nullptr) return 0;
    // This process's windows are made on its first thread, whose id is the process id.
    const DWORD process = w->shell ? tz::process::shell::ProcessId() : GetCurrentProcessId();
    if (lpdwProcessId != nullptr) *lpdwProcessId = process;
    return w->shell ? tz::process::shell::ThreadId() : process;
}
