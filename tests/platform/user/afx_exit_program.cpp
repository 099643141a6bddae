// A dialog program that ends itself from inside its windows, as setup
// programs do: with "dialog" its dialog ends the process in OnInitDialog,
// before it is shown; with "sheet" a wizard page's timer ends it while the
// wizard is open. Either way the exit code is 0; 5 tells that the windows
// did not end the process.
#include <string>

#include "platform/afx/afxwin.h"
#include "platform/afx/property_sheet.h"
#include "platform/process/exit_process.h"
#include "platform/user/controls.h"

namespace {

constexpr UINT kDialog = 102, kPage = 106;

class CQuietDlg : public CDialog {
public:
    CQuietDlg() : CDialog(AfxGetInstanceHandle(), kDialog) {}

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ExitProcess(0);
    }
};

class CEndingPage : public CPropertyPage {
public:
    CEndingPage() : CPropertyPage(kPage) {}
    BOOL OnSetActive() override {
        SetTimer(1, 100);
        return CPropertyPage::OnSetActive();
    }

protected:
    const MessageMapEntry* GetMessageMap() const override {
        static const MessageMapEntry map[] = {{WM_TIMER, 0, MapHandler(&CEndingPage::OnTimer)}, {0, 0, nullptr}};
        return map;
    }

private:
    LRESULT OnTimer(WPARAM, LPARAM) { ExitProcess(0); }
};

class CQuietApp : public CWinApp {
public:
    BOOL InitInstance() override {
        InitCommonControls();
        AfxEnableControlContainer();
        using tz::user::DialogItem;
        tz::user::RegisterDialogTemplate(
            m_hInstance, {static_cast<WORD>(kDialog), WS_POPUP | WS_CAPTION | DS_SETFONT, u"Instavo", 0, 0, 180, 60,
                          u"MS Shell Dlg", 8,
                          {DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON, u"确定", 20, 35, 50, 14},
                           DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON, u"取消", 100, 35, 50, 14}}});
        tz::user::RegisterDialogTemplate(
            m_hInstance, {static_cast<WORD>(kPage), WS_CHILD | DS_CONTROL, u"安装", 0, 0, 200, 100, u"宋体", 9,
                          {DialogItem{-1, u"Static", SS_LEFT, u"正在安装", 10, 10, 100, 10}}});
        if (std::string(m_lpCmdLine) == "sheet") {
            CPropertySheet sheet("\xb0\xb2\xd7\xb0");  // 安装
            CEndingPage page;
            sheet.AddPage(&page);
            sheet.SetWizardMode();
            m_pMainWnd = &sheet;
            sheet.DoModal();
            m_pMainWnd = nullptr;
        } else {
            CQuietDlg dialog;
            dialog.DoModal();
        }
        PostQuitMessage(5);
        return TRUE;
    }
};

CQuietApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
