/*
 * Implements the application object's life cycle. The constructor records the object in a
 * process-wide pointer; AfxWinMain fills in the command line, name and module handle, then runs
 * InitInstance followed by either ExitInstance or the message loop. The Afx helpers read that
 * pointer, so they answer null or an empty caption before an application object exists or after it
 * is destroyed.
 */
#include "platform/afx/afxwin.h"
#include "platform/process/modules.h"
#include "platform/process/processes.h"

#include "platform/user/message_box.h"

namespace {

// The process's application; a CWinApp constructed later replaces it.
CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName) { g_app = this; }

CWinApp::~CWinApp() {
    // The pointer is cleared only while it still refers to this object, so destroying an older,
    // replaced application leaves the newer one in place.
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // GetMessageW returns zero only for WM_QUIT, so the kept message is the WM_QUIT whose wParam
    // ExitInstance returns.
    m_msgCur = msg;
    return ExitInstance();
}

// Without Run, m_msgCur stays zero-initialised and the result is 0.
int CWinApp::ExitInstance() { return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0; }

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
    // Copies are held in members so the exposed pointers outlive the caller's string; the profile
    // name is the application name as it stands at this call.
    registryKey_ = lpszRegistryKey != nullptr ? lpszRegistryKey : "";
    profileName_ = m_pszAppName != nullptr ? m_pszAppName : "";
    m_pszRegistryKey = registryKey_.c_str();
    m_pszProfileName = profileName_.c_str();
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

void AfxEnableControlContainer() {}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT) {
    CWnd* main = AfxGetMainWnd();
    HWND owner = main != nullptr && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
    const char* caption = g_app != nullptr && g_app->m_pszAppName != nullptr ? g_app->m_pszAppName : "";
    return ::MessageBoxA(owner, lpszText, caption, nType);
}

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
    // m_lpCmdLine points into commandLine_, so it stays valid while the application object lives
    // and the string is left unchanged.
    app->m_lpCmdLine = app->commandLine_.data();
    if (app->m_pszAppName == nullptr) {
        // Without a name of its own the application is named by its program
        // file, without folder and extension.
        std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
        // Without a separator, find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole
        // text. Example: C:\tz\monitor.exe becomes monitor.exe, then monitor.
        name = name.substr(name.find_last_of("/\\") + 1);
        // A dot at position 0 is kept, so a name such as .profile does not become empty.
        if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
        app->appName_ = name;
        app->m_pszAppName = app->appName_.c_str();
    }
    // The program's module: the instance handle under which the program
    // registers its templates.
    app->m_hInstance = GetModuleHandleW(nullptr);
    // ExitInstance still runs after a failed InitInstance; with no WM_QUIT seen, it gives 0.
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
