// Menus, the notification-area icons and help requests.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/text/text.h"
#include "platform/user/help.h"
#include "platform/user/menu.h"
#include "platform/user/notification_area.h"
#include "platform/user/notify_icon.h"
#include "platform/user/window_model.h"

// Items and subMenus are kept in step: Build and AppendMenuW push exactly one subMenus entry per
// item. This is why GetSubMenu can index subMenus by an item's position. An HMENU is a raw pointer
// to one of these.
struct HMENU__ {
    std::vector<tz::user::MenuItem> items;
    std::vector<std::unique_ptr<HMENU__>> subMenus;  // one for each item, null unless MF_POPUP
};

namespace {

// All menu, icon and help state for the process lives here; ForgetShellState empties it. Top-level
// menus are owned by `menus`, and each submenu is owned by the subMenus of its parent.
struct ShellState {
    std::map<std::pair<HINSTANCE, WORD>, tz::user::MenuTemplate> menuTemplates;
    std::vector<std::unique_ptr<HMENU__>> menus;
    std::vector<tz::user::NotifyIcon> icons;
    std::vector<tz::user::HelpRequest> help;
};

ShellState& State() {
    static ShellState state;
    return state;
}

// Copies the items, then builds a separate menu for each MF_POPUP item from its popup list,
// recursing. Changes made later through a submenu handle touch only that submenu's copy, not the
// parent item's popup list.
std::unique_ptr<HMENU__> Build(const std::vector<tz::user::MenuItem>& items) {
    auto menu = std::make_unique<HMENU__>();
    menu->items = items;
    for (const auto& item : items)
        menu->subMenus.push_back((item.flags & MF_POPUP) ? Build(item.popup) : nullptr);
    return menu;
}

// A handle counts only if it is a top-level menu or lies somewhere in a top-level menu's submenu
// tree, searched depth first. Handles to destroyed or forgotten menus are refused before they are
// used.
bool Known(HMENU menu) {
    std::function<bool(const HMENU__&)> inside = [&](const HMENU__& m) {
        for (auto& s : m.subMenus)
            if (s && (s.get() == menu || inside(*s))) return true;
        return false;
    };
    for (auto& m : State().menus)
        if (m.get() == menu || inside(*m)) return true;
    return false;
}

// Here `flags` is the caller's enable or check argument. With MF_BYPOSITION, any item can be
// reached, separators and popups included. Otherwise the first plain item with that id wins. For
// example, (which 2, no MF_BYPOSITION) finds the first non-popup, non-separator item whose id is
// 2.
tz::user::MenuItem* ItemOf(HMENU menu, UINT which, UINT flags) {
    if (!Known(menu)) return nullptr;
    if (flags & MF_BYPOSITION) return which < menu->items.size() ? &menu->items[which] : nullptr;
    for (auto& item : menu->items)
        if (item.id == which && !(item.flags & (MF_POPUP | MF_SEPARATOR))) return &item;
    return nullptr;
}

}  // namespace

namespace tz::user {

// A second template with the same module and id replaces the first. Menus already loaded keep
// their own copies.
void RegisterMenuTemplate(HINSTANCE module, const MenuTemplate& t) { State().menuTemplates[{module, t.resourceId}] = t; }

// An unknown handle yields an empty list.
std::vector<MenuItem> MenuItems(HMENU menu) { return Known(menu) ? menu->items : std::vector<MenuItem>{}; }

std::vector<NotifyIcon> NotifyIcons() { return State().icons; }

// Only the first icon matching the window and id with a nonzero callback message is used. It posts
// that message with wParam = id and lParam = the mouse message, and returns false when no such
// icon exists.
bool ClickNotifyIcon(HWND window, UINT id, UINT mouseMessage) {
    for (const NotifyIcon& icon : State().icons)
        if (icon.window == window && icon.id == id && icon.callbackMessage)
            return PostMessageW(window, icon.callbackMessage, id, static_cast<LPARAM>(mouseMessage));
    return false;
}

std::vector<HelpRequest> HelpRequests() { return State().help; }

}  // namespace tz::user

namespace tz::user::detail {
// Frees every menu tree, so any HMENU handed out earlier stops being known.
void ForgetShellState() {
    ShellState& s = State();
    s.menuTemplates.clear();
    s.menus.clear();
    s.icons.clear();
    s.help.clear();
}
}  // namespace tz::user::detail

// Only integer resource ids are looked up; string names fail at once. Each successful call builds
// a fresh, independent tree.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The id is the low word of the pointer value.
    auto it = State().menuTemplates.find({instance, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))});
    if (it == State().menuTemplates.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    State().menus.push_back(Build(it->second.items));
    return State().menus.back().get();
}

HMENU CreatePopupMenu() {
    State().menus.push_back(std::make_unique<HMENU__>());
    return State().menus.back().get();
}

// Separators, or a null text, get empty text. The null subMenus entry keeps the two vectors the
// same length.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    if (!Known(menu)) return FALSE;
    if (flags & MF_POPUP) return FALSE;  // submenus come from templates
    menu->items.push_back(tz::user::MenuItem{static_cast<UINT>(id), text && !(flags & MF_SEPARATOR) ? text : u"",
                                             flags, {}});
    menu->subMenus.push_back(nullptr);
    return TRUE;
}

// Gives null for a position out of range and for any item that is not a popup.
HMENU GetSubMenu(HMENU menu, int pos) {
    if (!Known(menu) || pos < 0 || static_cast<size_t>(pos) >= menu->subMenus.size()) return nullptr;
    return menu->subMenus[static_cast<size_t>(pos)].get();
}

int GetMenuItemCount(HMENU menu) { return Known(menu) ? static_cast<int>(menu->items.size()) : -1; }

// Only the MF_GRAYED and MF_DISABLED bits of `enable` replace the item's bits, and the old bits
// are returned. For example, an item with MF_GRAYED given MF_BYCOMMAND|MF_ENABLED (0) ends with
// neither bit and returns MF_GRAYED. A missing item gives (UINT)-1.
UINT EnableMenuItem(HMENU menu, UINT which, UINT enable) {
    tz::user::MenuItem* item = ItemOf(menu, which, enable);
    if (!item) return static_cast<UINT>(-1);
    UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT which, UINT check) {
    tz::user::MenuItem* item = ItemOf(menu, which, check);
    if (!item) return static_cast<DWORD>(-1);
    DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

// Only top-level handles are found, so a submenu handle returns FALSE. Erasing a menu frees its
// whole submenu tree.
BOOL DestroyMenu(HMENU menu) {
    auto& menus = State().menus;
    auto it = std::find_if(menus.begin(), menus.end(), [&](auto& m) { return m.get() == menu; });
    if (it == menus.end()) return FALSE;
    menus.erase(it);
    return TRUE;
}

// With TPM_RETURNCMD, the chosen id is returned (0 for none) and nothing is posted. Otherwise
// WM_COMMAND goes to the window only when an item was chosen, and TRUE is returned either way.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const RECT*) {
    if (!Known(menu) || !IsWindow(window)) return FALSE;
    UINT chosen = tz::user::CurrentBackend().ChooseMenuItem(menu->items, POINT{x, y});
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen) PostMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

// Only the fields flagged in uFlags are applied. The tip is read up to its terminator or 127
// units, so a tip with no terminator still stops inside szTip. IconsChanged is called only after a
// change succeeds.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
    if (!data) return FALSE;
    auto& icons = State().icons;
    auto it = std::find_if(icons.begin(), icons.end(),
                           [&](const tz::user::NotifyIcon& i) { return i.window == data->hWnd && i.id == data->uID; });
    std::optional<std::u16string> tip;
    if (data->uFlags & NIF_TIP) {
        size_t n = 0;
        while (n < 127 && data->szTip[n]) ++n;
        tip.emplace(data->szTip, n);
    }
    std::optional<UINT> callback;
    if (data->uFlags & NIF_MESSAGE) callback = data->uCallbackMessage;
    auto apply = [&](tz::user::NotifyIcon& icon) {
        if (callback) icon.callbackMessage = *callback;
        if (data->uFlags & NIF_ICON) icon.icon = data->hIcon;
        if (tip) icon.tip = *tip;
    };
    // The machine's area first: a change it cannot keep is not made at all.
    switch (message) {
    // A duplicate window/id pair or a dead window fails. A new icon starts with callback 0, no
    // icon and an empty tip before the flagged fields are applied.
    case NIM_ADD: {
        if (it != icons.end() || !IsWindow(data->hWnd)) return FALSE;
        if (!tz::user::detail::AddAreaIcon(data->hWnd, data->uID, callback.value_or(0), tip)) return FALSE;
        tz::user::NotifyIcon icon{data->hWnd, data->uID, 0, nullptr, {}};
        apply(icon);
        icons.push_back(icon);
        break;
    }
    // The optional values let the area change only the fields the caller flagged.
    case NIM_MODIFY:
        if (it == icons.end() || !tz::user::detail::ModifyAreaIcon(data->hWnd, data->uID, callback, tip)) return FALSE;
        apply(*it);
        break;
    case NIM_DELETE:
        if (it == icons.end() || !tz::user::detail::DeleteAreaIcon(data->hWnd, data->uID)) return FALSE;
        icons.erase(it);
        break;
    default:
        return FALSE;
    }
    tz::user::CurrentBackend().IconsChanged();
    return TRUE;
}

// Zero-initialised, so unflagged fields and the tip's tail are empty. The tip is converted from
// code page 936 and capped at 127 UTF-16 units, which leaves room for the terminator written at
// index `units`.
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    if (!data) return FALSE;
    NOTIFYICONDATAW wide{};
    wide.cbSize = sizeof wide;
    wide.hWnd = data->hWnd;
    wide.uID = data->uID;
    wide.uFlags = data->uFlags;
    wide.uCallbackMessage = data->uCallbackMessage;
    wide.hIcon = data->hIcon;
    if (data->uFlags & NIF_TIP) {
        size_t n = 0;
        while (n < 127 && data->szTip[n]) ++n;
        const std::u16string tip = tz::text::Cp936ToUtf16(std::string(data->szTip, n));
        const size_t units = std::min<size_t>(tip.size(), 127);
        std::copy_n(tip.begin(), units, wide.szTip);
        wide.szTip[units] = 0;
    }
    return Shell_NotifyIconW(message, &wide);
}

// For HELP_WM_HELP and HELP_CONTEXTMENU, `data` is a list of DWORD pairs (control id, context)
// ended by a zero id. For example, {101, 5, 102, 9, 0} with a window whose control id is 102 gives
// context 9. Every request is recorded, but HELP_QUIT never reaches the backend.
BOOL WinHelpW(HWND window, LPCWSTR file, UINT command, ULONG_PTR data) {
    DWORD context = 0;
    if (command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP) context = static_cast<DWORD>(data);
    if ((command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data) {
        int control = GetDlgCtrlID(window);
        for (const DWORD* pair = reinterpret_cast<const DWORD*>(data); pair[0]; pair += 2)
            if (static_cast<int>(pair[0]) == control) {
                context = pair[1];
                break;
            }
    }
    std::u16string name = file ? file : u"";
    State().help.push_back(tz::user::HelpRequest{name, command, context});
    if (command != HELP_QUIT) tz::user::CurrentBackend().Help(name, command, context);
    return TRUE;
}

// The file name is converted from code page 936; everything else passes through unchanged.
BOOL WinHelpA(HWND window, LPCSTR file, UINT command, ULONG_PTR data) {
    std::u16string wide = tz::text::Cp936ToUtf16(file ? file : "");
    return WinHelpW(window, wide.c_str(), command, data);
}
