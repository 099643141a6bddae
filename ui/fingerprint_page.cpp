#include "ui/fingerprint_page.h"

#include "platform/user/controls.h"
#include "platform/user/propsheet.h"
#include "ui/page_notify.h"

namespace {

constexpr int kLockedControls[] = {IDC_SWITCH_ON, IDC_SWITCH_OFF, IDC_SAVE,       IDC_NAME,   IDC_REGISTER,
                                   IDC_REFRESH,   IDC_IDENTIFY,   IDC_DELETE_ONE, IDC_DELETE_ALL, IDC_FINGER_LIST,
                                   IDC_DELETE,    IDC_CHANGE_PASSWORD};

}  // namespace

INT_PTR PaperQualityDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
            if (psp != nullptr) SetWindowLongPtrW(hDlg, GWLP_USERDATA, psp->lParam);
            for (const int id : kLockedControls) EnableWindow(GetDlgItem(hDlg, id), FALSE);
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
            return nm != nullptr ? PageNotifyHandler(hDlg, nm->code, PAGE_FINGERPRINT) : FALSE;
        }
        case WM_HELP:
        case WM_CONTEXTMENU:
            OpenContextHelp(hDlg, message, wParam, lParam);
            return TRUE;
        default:
            return FALSE;
    }
}

tz::user::DialogTemplate FingerprintTemplate() {
    using tz::user::DialogItem;
    constexpr DWORD kGroup = BS_GROUPBOX;
    constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
    constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP;
    constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
    return tz::user::DialogTemplate{
        IDD_FINGERPRINT, WS_CHILD | DS_SETFONT | DS_CONTROL, u"指纹识别", 0, 0, 320, 240, u"MS Shell Dlg", 8,
        {
            DialogItem{IDC_SWITCH_GROUP, u"Button", kGroup, u"指纹打印开关", 7, 7, 306, 32},
            DialogItem{IDC_SWITCH_ON, u"Button", kRadio | WS_GROUP, u"开启", 20, 20, 50, 10},
            DialogItem{IDC_SWITCH_OFF, u"Button", kRadio, u"关闭", 80, 20, 50, 10},
            DialogItem{IDC_SAVE, u"Button", kDefault, u"保存", 250, 18, 50, 14},
            DialogItem{IDC_REGISTER_GROUP, u"Button", kGroup, u"指纹注册", 7, 44, 306, 34},
            DialogItem{IDC_STATIC, u"Static", SS_LEFT, u"姓名", 20, 59, 24, 8},
            DialogItem{IDC_NAME, u"Edit", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, u"", 48, 56, 120, 14},
            DialogItem{IDC_REGISTER, u"Button", kDefault, u"注册", 190, 56, 50, 14},
            DialogItem{IDC_REFRESH, u"Button", kPush, u"刷新", 250, 56, 50, 14},
            DialogItem{IDC_STATIC, u"Button", kGroup, u"指纹识别", 7, 83, 306, 32},
            DialogItem{IDC_IDENTIFY, u"Button", kPush, u"识别", 250, 95, 50, 14},
            DialogItem{IDC_STATIC, u"Button", kGroup, u"指纹删除", 7, 120, 306, 50},
            DialogItem{IDC_DELETE_ONE, u"Button", kRadio | WS_GROUP, u"删除单个指纹", 20, 134, 80, 10},
            DialogItem{IDC_DELETE_ALL, u"Button", kRadio, u"删除所有指纹", 20, 150, 80, 10},
            DialogItem{IDC_FINGER_LIST, u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, u"", 110, 132, 120,
                       100},
            DialogItem{IDC_DELETE, u"Button", kPush, u"删除", 250, 132, 50, 14},
            DialogItem{IDC_STATIC, u"Button", kGroup, u"权限管理", 7, 175, 306, 32},
            DialogItem{IDC_CHANGE_PASSWORD, u"Button", kPush, u"修改密码", 130, 187, 80, 14},
            DialogItem{IDC_LOG_IN, u"Button", kPush, u"获得管理员权限", 220, 187, 80, 14},
        }};
}
