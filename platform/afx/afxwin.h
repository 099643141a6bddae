// The application framework of the dialog programs: the application object
// CWinApp with its life cycle, the one application of the process
// (AfxGetApp) and the program entry that runs it (AfxWinMain).
//
// A program defines one object of a class derived from CWinApp at namespace
// scope; its constructor makes it the process's application. AfxWinMain then
//   1. sets m_hInstance and m_lpCmdLine, and m_pszAppName when the
//      application gave none: the program file's name without its folder and
//      extension,
//   2. calls InitInstance; when it answers FALSE, the exit code is what
//      ExitInstance answers (so ExitInstance runs after every InitInstance);
//   3. else calls Run, which dispatches the thread's messages until WM_QUIT
//      and answers ExitInstance's result.
// The exit code of the process is that result.
//
// m_lpCmdLine is the command line after the program's name, as Windows
// hands it to a program: for a program started by another on this machine
// (platform/process/processes.h), the part of its Windows command line after
// the program's token as the C runtime cuts it (the token ends at the first
// blank outside quotes); otherwise the arguments joined by single blanks,
// each as it stands, so that the caller's text comes back unchanged (an
// empty last argument leaves the line ending with a blank). The text is code
// page 936. m_hInstance is the program's module, GetModuleHandle(NULL).
//
// The calls a dialog program makes at its start: SetRegistryKey names the
// registry key of the program's settings (the framework keeps the name in
// m_pszRegistryKey and the application's name in m_pszProfileName; this
// framework has no settings calls of its own that would read them);
// AfxEnableControlContainer lets dialogs hold OLE controls, of which the
// templates here have none, so it has nothing to change; AfxMessageBox shows
// a message box over the main window with the application's name as its
// caption.
#pragma once

#include <string>

#include "platform/afx/wnd.h"
#include "platform/base/base.h"
#include "platform/user/message_box.h"
#include "platform/user/user.h"

class TZ_EXPORT CWinApp {
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The program's start; FALSE ends the program without a message loop.
    // The framework's own answers TRUE.
    virtual BOOL InitInstance();
    // The message loop: GetMessageW, TranslateMessage, DispatchMessageW until
    // WM_QUIT, whose wParam becomes the exit code; then ExitInstance.
    virtual int Run();
    // The program's end; answers the exit code: the wParam of the WM_QUIT
    // that ended Run, 0 when none came.
    virtual int ExitInstance();

    void SetRegistryKey(LPCSTR lpszRegistryKey);

    LPCSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    // The program's main window (set by the program, read by the windows).
    CWnd* m_pMainWnd = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;

protected:
    MSG m_msgCur{};

private:
    std::string commandLine_;
    std::string appName_;
    std::string registryKey_;
    std::string profileName_;
    friend int AfxWinMain(int argc, char** argv);
};

// The process's application object; null before one was constructed.
TZ_EXPORT CWinApp* AfxGetApp();
// The module handle of the program (m_hInstance of the application).
TZ_EXPORT HINSTANCE AfxGetInstanceHandle();
// The application's main window; null without an application or main window.
TZ_EXPORT CWnd* AfxGetMainWnd();
TZ_EXPORT void AfxEnableControlContainer();
// MessageBoxA over the main window (while it exists), captioned with the
// application's name; the answer is MessageBoxA's.
TZ_EXPORT int AfxMessageBox(LPCSTR lpszText, UINT nType = 0, UINT nIDHelp = 0);

// Runs the application object from a program's main(): answers the exit
// code (above); -1 when the program defined no application object.
TZ_EXPORT int AfxWinMain(int argc, char** argv);
