// Dialogs built from templates held as data. A template is C++ data in the
// program or plug-in that owns it, registered under its resource id for the
// module handle that owns it (RegisterDialogTemplate); CreateDialogParamW and
// DialogBoxParamW find it there by MAKEINTRESOURCEW(id).
//
// A dialog's places are in dialog units of the template's font: a horizontal
// unit is a quarter of the font's average character width, a vertical unit
// an eighth of its height (the base units; MapDialogRect). The base units
// come from the backend that shows the windows (model.h); headless, "MS
// Shell Dlg" 8 has 6 x 13 pixels, other sizes in proportion.
//
// The dialog procedure sees WM_INITDIALOG (wParam the first control that
// takes the focus, lParam the creation parameter) after every control is
// made; its answer to a message is its return value, except where the
// message has a result of its own, which it stores with
// SetWindowLongPtrW(DWLP_MSGRESULT). A FALSE answer leaves the message to the
// dialog's default handling, where WM_CLOSE becomes WM_COMMAND IDCANCEL; as
// on Windows, nothing ends a dialog but EndDialog (or DestroyWindow).
#pragma once

#include <string>
#include <vector>

#include "platform/user/user.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD DS_CENTER = 0x800;
constexpr DWORD DS_3DLOOK = 0x4;
constexpr DWORD DS_FIXEDSYS = 0x8;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Command ids of the standard buttons
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDC_STATIC = -1;

namespace tz::user {

// One control of a template: its class ("Button", "Static", "Edit",
// "ScrollBar", "ComboBox", "ListBox", "msctls_updown32", "SysTreeView32" or a
// class the owner registered), its style (WS_CHILD and WS_VISIBLE are added
// unless hidden is set), text and place in dialog units.
struct DialogItem {
    int id;
    std::u16string className;
    DWORD style;
    std::u16string text;
    short x, y, cx, cy;
    bool hidden = false;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    WORD resourceId;
    DWORD style;
    std::u16string caption;
    short x, y, cx, cy;
    std::u16string fontName;
    WORD pointSize;
    std::vector<DialogItem> items;
};

// Registers a template under (module, its resource id); a second template
// with the same id for the module replaces the first. Unregister removes
// every template of the module (a plug-in that is unloaded).
TZ_EXPORT void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& dialogTemplate);
TZ_EXPORT void UnregisterDialogTemplates(HINSTANCE module);
// The template, or nullptr (ERROR_RESOURCE_NAME_NOT_FOUND).
TZ_EXPORT const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCWSTR name);

// The base units in pixels of a template font.
struct BaseUnits {
    int cx;
    int cy;
};
TZ_EXPORT BaseUnits DialogBaseUnits(const std::u16string& fontName, WORD pointSize);

}  // namespace tz::user

// A modeless dialog, visible when the template has WS_VISIBLE; NULL when
// the template is missing or WM_INITDIALOG's handler destroyed it.
TZ_EXPORT HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                  DLGPROC lpDialogFunc, LPARAM dwInitParam);
// A modal dialog: the owner is disabled while the dialog's loop runs; the
// answer is EndDialog's result, -1 when the template is missing or the
// dialog cannot be made (then with the last error). Fault injection name:
// "DialogBoxParam" (-1 and the error, nothing shown).
TZ_EXPORT INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                  DLGPROC lpDialogFunc, LPARAM dwInitParam);
TZ_EXPORT BOOL EndDialog(HWND hDlg, INT_PTR nResult);
TZ_EXPORT LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Dialog units to pixels with the dialog's base units.
TZ_EXPORT BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);

TZ_EXPORT HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
TZ_EXPORT BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
TZ_EXPORT BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
TZ_EXPORT UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
TZ_EXPORT UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
TZ_EXPORT BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// The item's text read as a decimal number (leading blanks and, when
// bSigned, a minus sign allowed); *lpTranslated FALSE and 0 for no number,
// trailing characters or a value out of range.
TZ_EXPORT UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
TZ_EXPORT BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
TZ_EXPORT UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Checks nIDCheckButton and clears the other buttons from first to last.
TZ_EXPORT BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
TZ_EXPORT LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
