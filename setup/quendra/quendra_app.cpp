// Quendra's application: the dialog is created and never shown.
#include "platform/afx/afxwin.h"
#include "platform/process/exit_process.h"
#include "platform/process/image.h"
#include "platform/user/controls.h"
#include "platform/user/icon_resources.h"
#include "setup/common/ansi_text.h"
#include "setup/quendra/instavo_dlg.h"

TZ_PROGRAM_IMAGE(64);

namespace setup::quendra {

CInstavoDlg::CInstavoDlg(HINSTANCE module) : CDialog(module, kInstavoDialog) {}

// ExitProcess ends the whole process here, before the dialog appears. DoModal therefore never
// returns, and neither the rest of InitInstance nor ExitInstance runs. The install's result is
// dropped, and the exit code is always 0.
BOOL CInstavoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HICON icon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kInstavoIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    InstallPrinterPnpDriver();
    ExitProcess(0);
}

class CInstavoApp : public CWinApp {
public:
    BOOL InitInstance() override {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        AfxEnableControlContainer();
        // MFC keeps the application's profile settings under this key in
        // HKEY_CURRENT_USER\Software instead of in an INI file.
        SetRegistryKey(Ansi("应用程序向导生成的本地应用程序"));
        RegisterQuendraResources(m_hInstance);
        CInstavoDlg dialog(m_hInstance);
        dialog.DoModal();
        return FALSE;
    }
    int ExitInstance() override {
        CWinApp::ExitInstance();
        return 0;
    }
};

CInstavoApp theApp;

}  // namespace setup::quendra

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
