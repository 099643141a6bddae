// Menus from templates held as data (registered by resource id per module,
// as dialog templates are) and popup menus. TrackPopupMenu asks the user:
// in an actions run the next action chooses an item when it is `click ID`
// of an enabled item (else the menu is dismissed and that action runs
// next); Qt shows the menu. With TPM_RETURNCMD the chosen id (0: none) is
// the answer, else WM_COMMAND with the id is posted to the window.
#pragma once

#include <string>
#include <vector>

#include "platform/user/user.h"

constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_UNCHECKED = 0x0;
constexpr UINT TPM_LEFTALIGN = 0x0;
constexpr UINT TPM_RIGHTBUTTON = 0x2;
constexpr UINT TPM_NONOTIFY = 0x80;
constexpr UINT TPM_RETURNCMD = 0x100;

namespace tz::user {

struct MenuItem {
    UINT id;
    std::u16string text;
    UINT flags;  // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    std::vector<MenuItem> popup;
};
struct MenuTemplate {
    WORD resourceId;
    std::vector<MenuItem> items;
};
TZ_EXPORT void RegisterMenuTemplate(HINSTANCE module, const MenuTemplate& menuTemplate);
// The items of a menu as a user sees them.
TZ_EXPORT std::vector<MenuItem> MenuItems(HMENU menu);

}  // namespace tz::user

TZ_EXPORT HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
TZ_EXPORT HMENU CreatePopupMenu();
TZ_EXPORT BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
TZ_EXPORT HMENU GetSubMenu(HMENU hMenu, int nPos);
TZ_EXPORT int GetMenuItemCount(HMENU hMenu);
TZ_EXPORT UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
TZ_EXPORT DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
TZ_EXPORT BOOL DestroyMenu(HMENU hMenu);
TZ_EXPORT BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
