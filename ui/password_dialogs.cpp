/*
 * Runs the administrator's log-in and password-change dialogs from in-memory templates. The
 * procedures read the edit controls through TextOf and hand the text to VerifyAdminPassword or
 * ChangeAdminPassword. Each dialog ends with 1 on success, or with 0 on cancel or close. The
 * control IDs in the templates must match those the procedures read, or the checks receive empty
 * text.
 */
#include "ui/password_dialogs.h"

#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "ui/admin_password.h"

namespace {

// GetDlgItemTextW cuts longer input to fit and always terminates it.
constexpr int kTextChars = 260;  // 259 characters and the terminator
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
// ES_PASSWORD masks the typed characters. WS_TABSTOP puts each edit in the tab order.
constexpr DWORD kPassword = WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP;

// The zeroed buffer means a missing or empty control yields an empty string.
std::u16string TextOf(HWND hDlg, int id) {
    WCHAR text[kTextChars] = {};
    GetDlgItemTextW(hDlg, id, text, kTextChars);
    return text;
}

}  // namespace

INT_PTR AdminAuthDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // Returning TRUE lets the system focus the first tab-stop control, which is the
            // password edit, since the static labels have no tab stop.
            return TRUE;
        case WM_CLOSE:
            EndDialog(hDlg, 0);
            return TRUE;
        case WM_DESTROY:
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                // The dialog's own button and IDOK run the same check.
                case IDC_LOGIN_OK:
                case IDOK:
                    if (VerifyAdminPassword(TextOf(hDlg, IDC_LOGIN_PASSWORD).c_str())) {
                        EndDialog(hDlg, 1);
                        return TRUE;
                    }
                    // On a failed check the dialog stays open for another attempt. There is no
                    // count of attempts.
                    MessageBoxW(hDlg, kLoginFailedText, kLoginFailedCaption, MB_OK | MB_ICONWARNING);
                    SetFocus(GetDlgItem(hDlg, IDC_LOGIN_PASSWORD));
                    // The field is emptied so the next try starts blank.
                    SetDlgItemTextW(hDlg, IDC_LOGIN_PASSWORD, u"");
                    return TRUE;
                case IDC_LOGIN_CANCEL:
                // Escape arrives as IDCANCEL, so it closes the dialog like the cancel button.
                case IDCANCEL:
                    EndDialog(hDlg, 0);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

INT_PTR ChangePasswordDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_CLOSE:
            EndDialog(hDlg, 0);
            return TRUE;
        case WM_DESTROY:
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_CHANGE_OK:
                case IDOK: {
                    // All three fields go to ChangeAdminPassword, which alone decides the outcome.
                    // ChangePasswordMessage gives the text for success and for every failure
                    // alike.
                    const ChangePasswordResult result =
                        ChangeAdminPassword(TextOf(hDlg, IDC_OLD_PASSWORD).c_str(), TextOf(hDlg, IDC_NEW_PASSWORD).c_str(),
                                            TextOf(hDlg, IDC_REPEAT_PASSWORD).c_str());
                    if (result == kPasswordChanged) {
                        MessageBoxW(hDlg, ChangePasswordMessage(result), kChangePasswordCaption, MB_OK);
                        // MessageBoxW is modal, so the dialog ends only after the user dismisses
                        // the confirmation.
                        EndDialog(hDlg, 1);
                    } else {
                        // The dialog stays open with the fields as typed.
                        MessageBoxW(hDlg, ChangePasswordMessage(result), kChangePasswordCaption,
                                    MB_OK | MB_ICONWARNING);
                    }
                    return TRUE;
                }
                case IDC_CHANGE_CANCEL:
                case IDCANCEL:
                    EndDialog(hDlg, 0);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

tz::user::DialogTemplate AdminLoginTemplate() {
    using tz::user::DialogItem;
    return tz::user::DialogTemplate{
        IDD_ADMIN_LOGIN, kDialogStyle, u"管理员权限认证", 0, 0, 186, 62, u"MS Shell Dlg", 8,
        {
            DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"请输入密码", 10, 12, 60, 8},
            DialogItem{IDC_LOGIN_PASSWORD, u"Edit", kPassword, u"", 72, 10, 104, 14},
            DialogItem{IDC_LOGIN_OK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 72, 38, 50, 14},
            DialogItem{IDC_LOGIN_CANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 126, 38, 50, 14},
        }};
}

tz::user::DialogTemplate ChangePasswordTemplate() {
    using tz::user::DialogItem;
    return tz::user::DialogTemplate{
        IDD_CHANGE_PASSWORD, kDialogStyle, u"更改密码", 0, 0, 196, 100, u"MS Shell Dlg", 8,
        {
            DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"旧密码", 10, 12, 70, 8},
            DialogItem{IDC_OLD_PASSWORD, u"Edit", kPassword, u"", 82, 10, 104, 14},
            DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"新密码", 10, 32, 70, 8},
            DialogItem{IDC_NEW_PASSWORD, u"Edit", kPassword, u"", 82, 30, 104, 14},
            DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"请再输入一次", 10, 52, 70, 8},
            DialogItem{IDC_REPEAT_PASSWORD, u"Edit", kPassword, u"", 82, 50, 104, 14},
            DialogItem{IDC_CHANGE_OK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 82, 76, 50, 14},
            DialogItem{IDC_CHANGE_CANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 136, 76, 50, 14},
        }};
}
