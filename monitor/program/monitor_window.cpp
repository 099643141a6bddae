// The status window's dialog 140 as an empty template: a window with the
// caption and size of the status window and no controls yet, ended by ESC
// or closing it.
#include "monitor/program/monitor_window.h"

#include "platform/afx/afxwin.h"
#include "platform/user/dialog.h"

namespace {

constexpr WORD IDD_MONITOR = 140;

#if defined(TZ9050LB_NET)
constexpr char16_t kCaption[] = u"TZ9050LB_NET状态监视";
#else
constexpr char16_t kCaption[] = u"TZ9050LB状态监视";
#endif

INT_PTR MonitorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

INT_PTR RunMonitorWindow(const MonitorWindowStart&) {
    HINSTANCE module = AfxGetInstanceHandle();
    tz::user::RegisterDialogTemplate(
        module, tz::user::DialogTemplate{IDD_MONITOR, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU |
                                                          WS_VISIBLE,
                                         kCaption, 0, 0, 300, 190, u"MS Shell Dlg", 8, {}});
    return DialogBoxParamW(module, MAKEINTRESOURCEW(IDD_MONITOR), nullptr, &MonitorDialogProc, 0);
}
