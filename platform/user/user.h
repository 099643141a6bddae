// Windows, window classes, messages and the thread's message queue, with the
// Windows semantics the programs depend on: SendMessageW calls the window
// procedure at once, PostMessageW queues, GetMessageW waits (for timers on
// the stand-in's clock, or for the user: the actions of a run, or Qt's
// events) and answers FALSE for WM_QUIT. Windows live in one process-wide
// model that knows nothing of how they are shown (see model.h).
#pragma once

#include "platform/base/base.h"
#include "platform/base/windef.h"
#include "platform/machine/events.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Class styles
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// The system's cursors; windows here show the desktop's pointer, so a cursor
// is only a handle a class keeps.
#define IDC_ARROW (reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32512)))
TZ_EXPORT void* LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    void* hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

// Messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_SETICON's wParam
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))

// GetWindowLongPtrW / SetWindowLongPtrW indexes
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// ShowWindow commands
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// WM_SIZE's wParam
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;

// SetWindowPos flags
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// PeekMessageW
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// SystemParametersInfoW
constexpr UINT SPI_GETWORKAREA = 0x0030;

// WM_SYSCOMMAND
constexpr WPARAM SC_CLOSE = 0xF060;

// Classes. A class name is matched without regard to case; RegisterClassW
// answers its atom, 0 with ERROR_CLASS_ALREADY_EXISTS for a name the module
// registered already. A window of an unknown class is not created
// (ERROR_CANNOT_FIND_WND_CLASS).
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
TZ_EXPORT ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
TZ_EXPORT BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);

// CreateWindowExW sends WM_NCCREATE and WM_CREATE (lParam: the
// CREATESTRUCTW) before it returns; an answer of -1 to WM_CREATE destroys the
// window again and returns NULL. A child's hMenu is its control id.
// HWND_MESSAGE as parent makes a message-only window.
TZ_EXPORT HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                               int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                               LPVOID lpParam);
// Destroys the window and its children (children first get WM_DESTROY after
// their parent, as on Windows), sending WM_DESTROY and WM_NCDESTROY; the
// handle is then invalid. A window of the shell is not this process's to
// destroy: ERROR_ACCESS_DENIED.
TZ_EXPORT BOOL DestroyWindow(HWND hWnd);
TZ_EXPORT BOOL IsWindow(HWND hWnd);
TZ_EXPORT HWND GetParent(HWND hWnd);

// The windows of this process and of the machine's shell (toolbar.h). A
// class name (or atom) and a window title are matched without regard to
// case; a null one matches every window. FindWindowW looks at the top-level
// windows, the last made first; FindWindowExW at the children of hWndParent
// (null: the top-level windows) in the order they were made, from the one
// after hWndChildAfter (null: from the first). NULL when none matches.
TZ_EXPORT HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
TZ_EXPORT HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
TZ_EXPORT HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow);
TZ_EXPORT HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow);
// The thread that made the window, and its process into *lpdwProcessId
// when given: this process's first thread (whose id is the process id) for
// its own windows, the shell's for the shell's. 0 with
// ERROR_INVALID_WINDOW_HANDLE for a window there is none of.
TZ_EXPORT DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
TZ_EXPORT LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
TZ_EXPORT LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

TZ_EXPORT LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
TZ_EXPORT LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
TZ_EXPORT LONG GetWindowLongW(HWND hWnd, int nIndex);
TZ_EXPORT LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
TZ_EXPORT int GetDlgCtrlID(HWND hWnd);

TZ_EXPORT BOOL ShowWindow(HWND hWnd, int nCmdShow);
TZ_EXPORT BOOL IsWindowVisible(HWND hWnd);
TZ_EXPORT BOOL EnableWindow(HWND hWnd, BOOL bEnable);
TZ_EXPORT BOOL IsWindowEnabled(HWND hWnd);
TZ_EXPORT BOOL UpdateWindow(HWND hWnd);
TZ_EXPORT BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
TZ_EXPORT HWND SetFocus(HWND hWnd);
TZ_EXPORT HWND GetFocus();
TZ_EXPORT BOOL SetForegroundWindow(HWND hWnd);

// Texts: WM_SETTEXT / WM_GETTEXT through the window procedure. The A forms
// convert with code page 936. GetWindowTextW copies at most nMaxCount - 1
// characters and a terminator and answers the characters copied.
TZ_EXPORT BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
TZ_EXPORT BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
TZ_EXPORT int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
TZ_EXPORT int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
TZ_EXPORT int GetWindowTextLengthW(HWND hWnd);

// Places in pixels: a window rectangle in screen coordinates, a client
// rectangle from (0, 0). SetWindowPos with HWND_TOPMOST / HWND_NOTOPMOST
// sets or clears WS_EX_TOPMOST.
TZ_EXPORT BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
TZ_EXPORT BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
TZ_EXPORT BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
TZ_EXPORT BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
TZ_EXPORT BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
// The screen's size in pixels (the work area lies inside it, the task bar
// beside it); other metrics answer 0.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
TZ_EXPORT int GetSystemMetrics(int nIndex);
// The pointer's place on the screen.
TZ_EXPORT BOOL GetCursorPos(LPPOINT lpPoint);

// Messages and the queue. The queue belongs to the process (the programs
// run their windows on one thread). A PeekMessageW that finds nothing lets
// the user act meanwhile and, on the virtual clock, one millisecond pass
// (model.h), so that a wait that polls the queue until the tick count has
// moved comes to its end.
TZ_EXPORT LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
TZ_EXPORT BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
TZ_EXPORT void PostQuitMessage(int nExitCode);
TZ_EXPORT BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
TZ_EXPORT BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
TZ_EXPORT BOOL TranslateMessage(const MSG* lpMsg);
TZ_EXPORT LRESULT DispatchMessageW(const MSG* lpMsg);
TZ_EXPORT BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);

// Waits until the queue holds input or the time is up, without using the
// processor meanwhile: a message is queued, WM_QUIT is posted, a timer is
// due, or the user acts (an action of a run, a Qt event), which answers
// WAIT_OBJECT_0 + nCount; WAIT_TIMEOUT after dwMilliseconds. Input already
// in the queue answers at once, whether or not the thread has looked at it.
// While it waits, the user may act and sees the windows as drawn. The wait
// is on the machine's clock: on the virtual clock it moves the clock to the
// next timer or to its end. Only the queue is waited for (what the
// programs use): nCount must be 0 and dwWakeMask QS_ALLINPUT, else
// WAIT_FAILED with ERROR_NOT_SUPPORTED.
constexpr DWORD QS_ALLINPUT = 0x04FF;
TZ_EXPORT DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                          DWORD dwMilliseconds, DWORD dwWakeMask);

// Timers on the stand-in's clock (GetTickCount): WM_TIMER (wParam the id,
// lParam the TIMERPROC) is made by GetMessageW / PeekMessageW when a timer
// is due and nothing else is queued; a timer that falls behind fires once.
// SetTimer with an id the window has already replaces that timer.
TZ_EXPORT UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
TZ_EXPORT BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
