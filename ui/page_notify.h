// What the plug-in's property pages share: the property sheet
// notifications (PageNotifyHandler) and the context help of their controls.
#pragma once

#include "platform/user/user.h"

// Page types of PageNotifyHandler.
constexpr int PAGE_FINGERPRINT = 1;
constexpr int PAGE_OTHER_OPTIONS = 4;
constexpr int PAGE_ABOUT = 7;

// Handles a property sheet notification of a page; the answer is also the
// dialog's message result. Set active copies the seven shared fields (the
// "其他选项" page from OEMDEV into the public DEVMODE, the other pages the
// other way); help opens the help file at context 1003.
LRESULT PageNotifyHandler(HWND hDlg, UINT code, int pageType);
// WM_HELP and WM_CONTEXTMENU: the help file with the pages' control table.
void OpenContextHelp(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
