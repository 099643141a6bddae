// Page 4: runs the whole installation or uninstallation from a one-shot
// timer once the page is shown, then shows the results.
#include "platform/profile/profile.h"
#include "platform/user/controls.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/scan_driver.h"
#include "setup/wizard/install_sheet.h"
#include "setup/wizard/ip_address_dialog.h"
#include "setup/wizard/result_texts.h"
#include "setup/wizard/wizard_ids.h"

namespace setup::wizard {

C4thPage::C4thPage() : CWizardPage(kProgressPage, 3, kPageBitmap) {}

const MessageMapEntry* C4thPage::GetMessageMap() const {
    static const MessageMapEntry map[] = {
        {WM_TIMER, 0, MapHandler(&C4thPage::OnTimerRun)},
        {0, 0, nullptr},
    };
    return map;
}

// The timer is set once, when the page is created. Its 100 ms delay lets the page appear and paint
// before Run takes over the thread.
BOOL C4thPage::OnInitDialog() {
    CWizardPage::OnInitDialog();
    Sheet().SetWizardButtons(0);
    ::EnableWindow(Sheet().GetDlgItem(IDCANCEL), FALSE);
    SetTimer(0, 100);
    return TRUE;
}

// Each showing greys all buttons and Cancel again; only the end of Run enables Next.
BOOL C4thPage::OnSetActive() {
    CWizardPage::OnSetActive();
    Sheet().SetWizardButtons(0);
    ::EnableWindow(Sheet().GetDlgItem(IDCANCEL), FALSE);
    return TRUE;
}

// Timer 0 dies before Run, because Run's modal dialogs and waits dispatch messages. A further tick
// could otherwise start a second run inside the first.
LRESULT C4thPage::OnTimerRun(WPARAM id, LPARAM) {
    if (id != 0) return 0;
    KillTimer(0);
    Run();
    return 0;
}

// Points a driver object's step line, detail lines and progress bar at this page. It is called
// before each engine call, so whichever object runs next reports here.
void C4thPage::AttachTo(CDriver& installer) {
    installer.AttachStepLine(GetDlgItem(kStepLine));
    installer.AttachDetailLines(GetDlgItem(kDetailLine1), GetDlgItem(kDetailLine2));
    installer.AttachProgressBar(GetDlgItem(kProgressBar));
}

void C4thPage::SetLine(int id, const char* text) { SetDlgItemTextA(m_hWnd, id, text); }

void C4thPage::Run() {
    CInstallSheet& sheet = Sheet();
    const C3rdPage& choice = sheet.page3;
    CPrintDriver local;
    CPrintDriver network;
    CScanDriver companion;
    // Both print drivers reach the folder dialog and the chosen folder through the sheet.
    local.AttachLogFolder(&sheet);
    network.AttachLogFolder(&sheet);
    // A skipped step keeps kStepNotRun, so ApplyResult writes nothing for it. Otherwise each holds
    // the engine's code, 0 meaning success.
    int localInstall = kStepNotRun;
    int networkInstall = kStepNotRun;
    int localUninstall = kStepNotRun;
    int networkUninstall = kStepNotRun;
    local.ClassifyOs();
    HWND progress = GetDlgItem(kProgressBar);
    const auto rollBackPause = [] { Sleep(1000); };

    if (sheet.installMode == kModeUninstall) {
        if (choice.installLocal) {
            AttachTo(local);
            // The companion device is removed only after the local driver's removal succeeds, and
            // its code then becomes the local result.
            localUninstall = local.RunUninstall(kUsbBuild);
            if (localUninstall == 0) {
                AttachTo(companion);
                localUninstall = companion.RunCompanionUninstall(0);
            }
        }
        // The bar is reset between the two builds so the second starts from empty.
        SendMessageW(progress, PBM_SETPOS, 0, 0);
        if (choice.installNet) {
            AttachTo(network);
            networkUninstall = network.RunUninstall(kNetworkBuild);
        }
    } else {
        if (choice.installLocal) {
            // The folder is asked before anything is installed, so a Cancel there ends the process
            // with nothing changed.
            sheet.AskLogFolder(0);
            AttachTo(companion);
            // The companion device is installed only when present, and its outcome does not count
            // toward localInstall.
            if (companion.IsCompanionDevicePresent()) companion.RunCompanionInstall(0);
            AttachTo(local);
            localInstall = local.RunInstall(kUsbBuild);
            if (localInstall != 0) {
                SetLine(kStepLine, Ansi("本地打印驱动安装失败!"));
                SetLine(kTopLine, Ansi("正在清除驱动痕迹!"));
                // The one-second pause leaves the texts set just above readable before the removal
                // starts overwriting the lines.
                rollBackPause();
                local.RunUninstall(kUsbBuild);
                AttachTo(companion);
                companion.RunCompanionUninstall(0);
                // A later Plug-and-Play install by Windows must not find the
                // wizard still announcing its own.
                WriteProfileStringA("R7Setup", "AUTOSELECT", "0");
            }
        }
        // Only a USB printer that is there stays the default printer.
        InstallBoth = choice.installLocal && choice.installNet && localInstall == 0;
        SendMessageW(progress, PBM_SETPOS, 0, 0);
        network.ClassifyOs();
        if (choice.installNet) {
            AttachTo(network);
            // The address is zeroed before each dialog; a cancel ends the program before any port
            // exists.
            std::fill(std::begin(printerAddress), std::end(printerAddress), BYTE{0});
            CIPAddressDlg address(printerAddress, m_hWnd);
            if (address.DoModal() != IDOK) sheet.EndProgram();
            network.SetIpPortName(printerAddress[0], printerAddress[1], printerAddress[2], printerAddress[3]);
            // Even when adding the port fails, the rollback still runs a full network removal.
            networkInstall = network.AddIpPort();
            const auto rollBack = [&] {
                SetLine(kStepLine, Ansi("网络打印驱动安装失败!"));
                SetLine(kTopLine, Ansi("正在清除驱动痕迹!"));
                rollBackPause();
                network.RunUninstall(kNetworkBuild);
                SetLine(kTopLine, "");
            };
            if (networkInstall != 0) {
                rollBack();
            } else {
                // Cancelling the folder dialog ends the program: the port
                // this run added goes first.
                sheet.onCancelEnd = [&network] { network.DeleteIpPort(); };
                networkInstall = network.RunInstall(kNetworkBuild);
                // Cleared right after the install, because the lambda holds a reference to
                // network, a local of Run that is gone once Run returns.
                sheet.onCancelEnd = nullptr;
                if (networkInstall != 0) rollBack();
            }
        }
    }
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    ::ShowWindow(progress, SW_HIDE);

    ResultLines lines;
    ApplyResult(Result::LocalInstall, localInstall, lines);
    ApplyResult(Result::NetworkInstall, networkInstall, lines);
    ApplyResult(Result::LocalUninstall, localUninstall, lines);
    ApplyResult(Result::NetworkUninstall, networkUninstall, lines);
    // Only lines some result wrote are set; the others keep whatever the engine left on them.
    if (lines.line1030) SetLine(kTopLine, lines.line1030->c_str());
    if (lines.line1029) SetLine(kStepLine, lines.line1029->c_str());
    if (lines.line1015) SetLine(kDetailLine1, lines.line1015->c_str());
    if (lines.line1016) SetLine(kDetailLine2, lines.line1016->c_str());
    // Only Next is enabled, and Cancel stays grey, so the user can only go on to page 5.
    sheet.SetWizardButtons(PSWIZB_NEXT);
}

}  // namespace setup::wizard
