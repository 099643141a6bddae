// The notification-area icons (Shell_NotifyIconW). The model keeps each
// icon of this process (window, id, callback message, icon, tip); Qt shows
// it through the desktop's tray where there is one. A user's click on an
// icon posts the callback message to its window: wParam the icon's id,
// lParam the mouse message (WM_LBUTTONUP, WM_RBUTTONUP, WM_LBUTTONDBLCLK).
// Every change also changes the machine's notification area, which keeps
// the icons of all processes (notification_area.h).
#pragma once

#include <string>
#include <vector>

#include "platform/user/user.h"

struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    CHAR szInfo[256];
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;

constexpr DWORD NIM_ADD = 0x0;
constexpr DWORD NIM_MODIFY = 0x1;
constexpr DWORD NIM_DELETE = 0x2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

// NIM_ADD fails for an icon (window, id) that exists, NIM_MODIFY and
// NIM_DELETE for one that does not; each fails when the machine's area
// cannot be written. The tip is at most 127 characters, up to its
// terminator. The A form's tip is code page 936.
TZ_EXPORT BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData);
TZ_EXPORT BOOL Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData);

namespace tz::user {

struct NotifyIcon {
    HWND window;
    UINT id;
    UINT callbackMessage;
    HICON icon;
    std::u16string tip;
};
TZ_EXPORT std::vector<NotifyIcon> NotifyIcons();
TZ_EXPORT bool ClickNotifyIcon(HWND window, UINT id, UINT mouseMessage);

}  // namespace tz::user
