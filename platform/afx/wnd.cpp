/*
 * Two CWnd calls, each passed to the Win32 call on m_hWnd.
 */
#include "platform/afx/wnd.h"

#include "platform/user/dialog.h"

HWND CWnd::GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

BOOL CWnd::SetDlgItemText(int id, LPCSTR text) const { return ::SetDlgItemTextA(m_hWnd, id, text); }
