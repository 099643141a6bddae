// The shell's task bar windows and the toolbar of its notification area,
// as another process reaches them.
//
// The shell's windows are in every process's window model, made when
// FindWindowW / FindWindowExW (user.h) first look: the top-level window of
// class "Shell_TrayWnd", its child "TrayNotifyWnd", in that "SysPager", and
// in that the toolbar "ToolbarWindow32", whose buttons are the icons of the
// machine's notification area (notification_area.h) in the order of adding.
// They are invisible, never among the windows a person sees
// (tz::user::TopLevelWindows), not this process's to destroy, and
// GetWindowThreadProcessId answers the shell's process and thread
// (platform/process/shell_process.h). WM_PAINT and InvalidateRect on them
// show nothing; WM_CLOSE does nothing.
//
// The toolbar's messages, sent to it with SendMessageW:
//   TB_BUTTONCOUNT              the icons of the area
//   TB_GETBUTTON(i, address)    writes button i as the shell's 32-bit TBBUTTON
//                               (20 bytes) to an address of the shell's memory
//                               (VirtualAllocEx): iBitmap i, idCommand i,
//                               fsState TBSTATE_ENABLED, fsStyle BTNS_BUTTON,
//                               two reserved bytes 0, dwData, iString. iString
//                               is the address, in the shell's memory, of the
//                               icon's tip as UTF-16 with its terminator, in
//                               a block of 256 units that zeros fill after it
//                               (-1: the icon has no tip); dwData the address of
//                               the icon's record there, 32-bit fields: its
//                               window, id, callback message, two reserved 0
//                               and its icon 0. TRUE; FALSE for an index the
//                               area has not, or an address that does not
//                               take the 20 bytes (nothing written then).
//   TB_DELETEBUTTON(i)          removes icon i from the area: TRUE, FALSE for
//                               an index the area has not
// The records of one process's requests stay in the shell's memory while
// their icon is in the area.
#pragma once

#include "platform/user/user.h"

constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;

constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE BTNS_BUTTON = 0x00;

constexpr const char16_t TOOLBARCLASSNAMEW[] = u"ToolbarWindow32";
