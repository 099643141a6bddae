#include "ui/about_page.h"

#include "platform/base/base.h"
#include "platform/machine/machine.h"
#include "platform/user/controls.h"
#include "ui/page_notify.h"

INT_PTR VersionDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OutputDebugStringA("VersionDlgProc\n");
            return TRUE;
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
            return nm != nullptr ? PageNotifyHandler(hDlg, nm->code, PAGE_ABOUT) : FALSE;
        }
        case WM_HELP:
        case WM_CONTEXTMENU:
            OpenContextHelp(hDlg, message, wParam, lParam);
            return TRUE;
        default:
            return FALSE;
    }
}
