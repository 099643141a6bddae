// The application framework of the dialog programs: the application object
// CWinApp with its life cycle, the one application of the process
// (AfxGetApp) and the program entry that runs it (AfxWinMain).
//
// A program defines one object of a class derived from CWinApp at namespace
// scope; its constructor makes it the process's application. AfxWinMain then
//   1. sets m_hInstance and m_lpCmdLine,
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
#pragma once

#include <string>

#include "platform/base/base.h"
#include "platform/user/user.h"

class CWnd;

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

    LPCSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    // The program's main window (set by the program, read by the windows).
    CWnd* m_pMainWnd = nullptr;

protected:
    MSG m_msgCur{};

private:
    std::string commandLine_;
    friend int AfxWinMain(int argc, char** argv);
};

// The process's application object; null before one was constructed.
TZ_EXPORT CWinApp* AfxGetApp();
// The module handle of the program (m_hInstance of the application).
TZ_EXPORT HINSTANCE AfxGetInstanceHandle();

// Runs the application object from a program's main(): answers the exit
// code (above); -1 when the program defined no application object.
TZ_EXPORT int AfxWinMain(int argc, char** argv);
