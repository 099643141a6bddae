// The administrator's dialogs of the fingerprint page: the log-in (dialog
// 840) and the change of the password (dialog 841), both modal, owned by the
// page. Their checks are in ui/admin_password.h.
#pragma once

#include "platform/user/dialog.h"

constexpr WORD IDD_ADMIN_LOGIN = 840;
constexpr WORD IDD_CHANGE_PASSWORD = 841;
enum : int {
    IDC_LOGIN_PASSWORD = 1530,
    IDC_LOGIN_OK = 1531,
    IDC_LOGIN_CANCEL = 1532,
    IDC_OLD_PASSWORD = 1533,
    IDC_NEW_PASSWORD = 1534,
    IDC_REPEAT_PASSWORD = 1535,
    IDC_CHANGE_OK = 1536,
    IDC_CHANGE_CANCEL = 1537,
};

// Ends with 1 when the password matches, 0 on "取消" or when closed.
INT_PTR AdminAuthDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Ends with 1 after a change, 0 on "取消" or when closed.
INT_PTR ChangePasswordDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

tz::user::DialogTemplate AdminLoginTemplate();
tz::user::DialogTemplate ChangePasswordTemplate();
