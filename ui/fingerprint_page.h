// The fingerprint page of the printer's properties (template 112, "指纹识别"):
// the fingerprint printing switch, registration, identification, deletion
// and the administrator's log-in.
#pragma once

#include "platform/user/dialog.h"

constexpr WORD IDD_FINGERPRINT = 112;
enum : int {
    IDC_SWITCH_GROUP = 1122,
    IDC_SWITCH_ON = 1542,
    IDC_SWITCH_OFF = 1543,
    IDC_SAVE = 1523,
    IDC_REGISTER_GROUP = 1121,
    IDC_NAME = 1526,
    IDC_REGISTER = 1520,
    IDC_REFRESH = 1538,
    IDC_IDENTIFY = 1521,
    IDC_DELETE_ONE = 1528,
    IDC_DELETE_ALL = 1529,
    IDC_FINGER_LIST = 1527,
    IDC_DELETE = 1522,
    IDC_CHANGE_PASSWORD = 1539,
    IDC_LOG_IN = 1126,
};

// The page's dialog procedure. Until the administrator's log-in exists the
// page is shown locked: every control but the log-in disabled.
INT_PTR PaperQualityDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
tz::user::DialogTemplate FingerprintTemplate();
