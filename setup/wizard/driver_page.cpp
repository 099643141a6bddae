// Page 3: which print drivers to install or remove; for a USB install the
// printer must be found first.
#include "platform/devices/cfgmgr.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "platform/user/painting.h"
#include "setup/common/ansi_text.h"
#include "setup/engine/scan_driver.h"
#include "setup/wizard/install_sheet.h"
#include "setup/wizard/wizard_bitmaps.h"
#include "setup/wizard/wizard_ids.h"
#include "setup/wizard/wizard_routing.h"

namespace setup::wizard {

// Step 2, the same as page 2, so both pages light the same side label.
C3rdPage::C3rdPage() : CWizardPage(kDriverPage, 2, kPageBitmap) {}

// The page keeps the bitmap made in OnInitDialog for its whole life, so the picture the static
// shows stays valid until here.
C3rdPage::~C3rdPage() {
    if (printerPicture_ != nullptr) DeleteObject(printerPicture_);
}

BOOL C3rdPage::OnInitDialog() {
    CWizardPage::OnInitDialog();
    // The printer's picture, drawn for the size its static has.
    HWND picture = GetDlgItem(kPrinterPicture);
    // A client rectangle starts at 0,0, so right and bottom are the width and height. For example,
    // a static 120 wide and 90 high gets a 120 by 90 bitmap.
    RECT frame{};
    GetClientRect(picture, &frame);
    printerPicture_ = DrawWizardBitmap(kPrinterBitmap, SIZE{frame.right, frame.bottom});
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(printerPicture_));
    return TRUE;
}

const MessageMapEntry* C3rdPage::GetMessageMap() const {
    static const MessageMapEntry map[] = {
        {WM_COMMAND, kLocalBox, MapHandler(&C3rdPage::OnLocalBox)},
        {WM_COMMAND, kNetBox, MapHandler(&C3rdPage::OnNetBox)},
        {0, 0, nullptr},
    };
    return map;
}

// Runs on every arrival. It clears the status line and relabels the boxes for the mode. BoxEnabled
// then decides each box from the mode and whether that build is installed.
BOOL C3rdPage::OnSetActive() {
    CWizardPage::OnSetActive();
    CInstallSheet& sheet = Sheet();
    sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    SetDlgItemTextA(m_hWnd, kStatusText, "");
    const bool install = sheet.installMode == kModeInstall;
    SetDlgItemTextA(m_hWnd, kLocalBox, install ? Ansi("安装本地打印驱动") : Ansi("卸载本地打印驱动"));
    SetDlgItemTextA(m_hWnd, kNetBox, install ? Ansi("安装网络打印驱动") : Ansi("卸载网络打印驱动"));
    const bool localEnabled = BoxEnabled(sheet.installMode, sheet.localInstalled);
    const bool netEnabled = BoxEnabled(sheet.installMode, sheet.netInstalled);
    // A box the mode cannot act on is never left chosen: a driver that is
    // installed is not installed again, one that is not is not removed.
    if (!localEnabled) installLocal = 0;
    if (!netEnabled) installNet = 0;
    ::EnableWindow(GetDlgItem(kLocalBox), localEnabled);
    ::EnableWindow(GetDlgItem(kNetBox), netEnabled);
    // The boxes are set from installLocal and installNet, the fields page 4 reads, so the screen
    // shows exactly what will run.
    CheckDlgButton(m_hWnd, kLocalBox, installLocal ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, kNetBox, installNet ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

LRESULT C3rdPage::OnLocalBox(WPARAM, LPARAM) {
    // Flips the field on each command from the box. It matches the box only because OnSetActive
    // set the box from this field.
    installLocal = installLocal ? 0 : 1;
    return 0;
}

LRESULT C3rdPage::OnNetBox(WPARAM, LPARAM) {
    installNet = installNet ? 0 : 1;
    return 0;
}

// When RouteAfterWelcome says page 1 fixed the mode itself, page 1 jumped straight here. Back then
// skips page 2 the same way.
LRESULT C3rdPage::OnWizardBack() {
    const Route route = RouteAfterWelcome(Sheet().localInstalled, Sheet().netInstalled);
    return route.choicePage ? kChoicePage : kWelcomePage;
}

// Returning -1 keeps the wizard on this page. OnWizardNext greyed Back, Next and Cancel first, so
// they come back here.
LRESULT C3rdPage::Stay() {
    Sheet().SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    ::EnableWindow(Sheet().GetDlgItem(IDCANCEL), TRUE);
    return -1;
}

LRESULT C3rdPage::OnWizardNext() {
    CInstallSheet& sheet = Sheet();
    // Everything goes grey while the checks and the hardware wait below run, so the user can
    // neither move nor cancel mid-scan.
    sheet.SetWizardButtons(0);
    ::EnableWindow(sheet.GetDlgItem(IDCANCEL), FALSE);
    if (!installLocal && !installNet) {
        MessageBoxA(m_hWnd, Ansi("未选择任何操作！请选择安装/卸载本地打印驱动选项"), "TZ9050LBSetup",
                    MB_OK | MB_ICONWARNING);
        return Stay();
    }
    // Only an install looks for hardware; a removal goes straight on.
    if (sheet.installMode == kModeInstall) {
        CPrintDriver printer;
        printer.ClassifyOs();
        CScanDriver companion;
        // The rescan runs only for a local install whose companion device is not already visible.
        // It asks Plug and Play to re-enumerate from the root node.
        if (installLocal && !companion.IsCompanionDevicePresent()) {
            SetDlgItemTextA(m_hWnd, kStatusText, Ansi("正在更新硬件信息!"));
            DEVINST root = 0;
            if (CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS)
                CM_Reenumerate_DevNode(root, 0);
            // Two pumped waits of 7000 ms, 14 seconds in all, give enumeration time while the
            // window repaints. The printer then counts as found if either device is present.
            WaitPumping(7000);
            WaitPumping(7000);
            if (!companion.IsCompanionDevicePresent() && !printer.IsPrinterDevicePresent()) {
                MessageBoxA(m_hWnd,
                            Ansi("未找到KESTRO红黑激光打印机！请确认打印机通电且USB线正确连接后，重新安装驱动软件，"
                                 "并关闭系统弹出的找到新的硬件向导。"),
                            Ansi("KESTRO红黑激光打印机驱动安装"), MB_OK | MB_ICONWARNING);
                return Stay();
            }
            SetDlgItemTextA(m_hWnd, kStatusText, "");
        }
    }
    // 0 lets the sheet go on to page 4, which does the work.
    return 0;
}

}  // namespace setup::wizard
