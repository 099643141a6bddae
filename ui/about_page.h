// The about page of the printer's properties (template 122): the product's
// picture, name, version and rights notice.
#pragma once

#include "platform/user/dialog.h"

constexpr WORD IDD_ABOUT = 122;
enum : int {
    IDC_ABOUT_PICTURE = 1221,
    IDC_PRODUCT = 1222,
    IDC_VERSION = 1223,
    IDC_RIGHTS1 = 1224,
    IDC_RIGHTS2 = 1225,
};

INT_PTR VersionDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
