// The dialog class of the application framework: a program's dialog is a
// class derived from CDialog on a dialog template of its module, with
// virtual hooks for the opening (OnInitDialog), the data exchange between
// members and controls (DoDataExchange through UpdateData) and the two
// standard buttons (OnOK for IDOK, OnCancel for IDCANCEL and ESC), and a
// message map: a table of the messages the class handles, looked up in order.
//
// Dispatch of a message to the dialog:
//  - WM_INITDIALOG: m_hWnd is set, then OnInitDialog; its answer is the
//    message's (TRUE: the system sets the focus).
//  - Every other message: the first entry of GetMessageMap whose message
//    matches (and, for WM_COMMAND, whose id is the command's low word) runs
//    its handler. An entry marked kThenDefault leaves the message to the
//    default handling after its handler, as a handler that calls the base
//    class does. The WM_CTLCOLOR* messages answer the handler's result (a
//    brush) itself.
//  - WM_COMMAND IDOK / IDCANCEL without an entry: OnOK / OnCancel. The
//    defaults end the dialog with IDOK (after UpdateData(TRUE)) or IDCANCEL.
//  - Anything else: the default handling (WM_CLOSE becomes IDCANCEL).
// After WM_NCDESTROY m_hWnd is null again.
//
// A modal dialog without a parent is owned by the application's main window
// (CWinApp::m_pMainWnd) while that window exists, which is disabled while the
// dialog runs.
#pragma once

#include <string>

#include "platform/afx/wnd.h"
#include "platform/user/dialog.h"

class CDialog;

// One message the class handles; a map ends with an entry of message 0.
using DialogHandler = LRESULT (CDialog::*)(WPARAM, LPARAM);
struct MessageMapEntry {
    UINT message;
    UINT id;  // the command id of a WM_COMMAND entry, else 0
    DialogHandler handler;
    bool thenDefault = false;
};
constexpr bool kThenDefault = true;

// A handler of a derived class as a map entry's handler.
template <class Derived>
DialogHandler MapHandler(LRESULT (Derived::*handler)(WPARAM, LPARAM)) {
    return static_cast<DialogHandler>(handler);
}

// The direction and the dialog of one data exchange.
struct CDataExchange {
    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    HWND m_hWnd;
};
// Exchanges a control's text with a member (code page 936).
TZ_EXPORT void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);

class TZ_EXPORT CDialog : public CWnd {
public:
    // The template `templateId` of `module` (the program's own module
    // handle, under which it registered its templates).
    CDialog(HINSTANCE module, UINT templateId, HWND parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally: its EndDialog result, -1 when the template
    // is missing.
    INT_PTR DoModal();
    // Creates it modeless; FALSE when the template is missing or the
    // opening destroyed it.
    BOOL Create();

    void EndDialog(INT_PTR result) const { ::EndDialog(m_hWnd, result); }
    // Runs DoDataExchange: TRUE copies the controls into the members,
    // FALSE the members into the controls.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    virtual const MessageMapEntry* GetMessageMap() const;
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // The dialog procedure of the framework's dialogs: WM_INITDIALOG's
    // lParam is the CDialog.
    static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // One message to the dialog, by the rules above; the answer of the
    // dialog procedure.
    virtual INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HINSTANCE module_;
    UINT templateId_;
    HWND parent_;
};
