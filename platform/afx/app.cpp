#include "platform/afx/afxwin.h"
#include "platform/process/modules.h"
#include "platform/process/processes.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName) { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    m_msgCur = msg;
    return ExitInstance();
}

int CWinApp::ExitInstance() { return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0; }

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() { return g_app != nullptr ? g_app->m_hInstance : nullptr; }

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return -1;
    app->commandLine_.clear();
    if (tz::process::StartedOnMachine()) {
        app->commandLine_ = tz::process::CommandLineTail();
    } else {
        for (int i = 1; i < argc; ++i) {
            if (i > 1) app->commandLine_ += ' ';
            app->commandLine_ += argv[i];
        }
    }
    app->m_lpCmdLine = app->commandLine_.data();
    // The program's module: the instance handle under which the program
    // registers its templates.
    app->m_hInstance = GetModuleHandleW(nullptr);
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
