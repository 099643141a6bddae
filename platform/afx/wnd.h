// A window of the application framework: the object that stands for one
// window of the program, its handle m_hWnd (null while the window does not
// exist), and the window calls made on it. Dialogs, property pages and
// property sheets are windows; the application's main window is one
// (CWinApp::m_pMainWnd). Texts are code page 936. Each call is the Windows
// call of the same name on m_hWnd, with its answer.
#pragma once

#include "platform/base/base.h"
#include "platform/user/user.h"

class TZ_EXPORT CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // A child window of this one by its control id (a dialog's control, a
    // sheet's buttons), NULL when there is none.
    HWND GetDlgItem(int id) const;
    BOOL ShowWindow(int command) const { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) const { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void SetWindowText(LPCSTR text) const { ::SetWindowTextA(m_hWnd, text); }
    BOOL SetDlgItemText(int id, LPCSTR text) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) const { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL KillTimer(UINT_PTR id) const { return ::KillTimer(m_hWnd, id); }
    void Invalidate() const { ::InvalidateRect(m_hWnd, nullptr, TRUE); }
};
