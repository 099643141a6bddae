// The look every page of the wizard shares: the step labels over the
// background bitmap, and black texts on white.
#include "platform/gdi/gdi.h"
#include "platform/user/painting.h"
#include "setup/common/ansi_text.h"
#include "setup/wizard/install_sheet.h"
#include "setup/wizard/wizard_bitmaps.h"
#include "setup/wizard/wizard_ids.h"

namespace setup::wizard {
namespace {

const char* const kStepTexts[4] = {Ansi("  1.欢迎"), Ansi("  2.选择驱动"), Ansi("  3.安装"), Ansi("  4.完成")};
constexpr COLORREF kCurrentStep = RGB(255, 255, 255);
constexpr COLORREF kOtherStep = RGB(195, 195, 195);

}  // namespace

CWizardPage::CWizardPage(UINT templateId, int step, WORD backgroundBitmap)
    : CPropertyPage(templateId), step_(step), backgroundBitmap_(backgroundBitmap) {}

CWizardPage::~CWizardPage() {
    if (labelFont_ != nullptr) DeleteObject(labelFont_);
    if (background_ != nullptr) DeleteObject(background_);
    if (white_ != nullptr) DeleteObject(white_);
}

CInstallSheet& CWizardPage::Sheet() const { return *static_cast<CInstallSheet*>(GetParent()); }

void CWizardPage::WaitPumping(DWORD milliseconds) { PumpMessagesFor(milliseconds); }

BOOL CWizardPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The background fills the page; its picture is drawn for the page's size.
    RECT page{};
    GetClientRect(m_hWnd, &page);
    background_ = DrawWizardBitmap(backgroundBitmap_, SIZE{page.right, page.bottom});
    HWND picture = GetDlgItem(kBackgroundPicture);
    MoveWindow(picture, 0, 0, page.right, page.bottom, FALSE);
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(background_));
    // Bold, 16 units high, of the Swiss family, no face name.
    labelFont_ = CreateFontA(16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, nullptr);
    for (int label = 0; label < 4; ++label)
        SendMessageW(GetDlgItem(kStepLabel1 + label), WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_), TRUE);
    white_ = CreateSolidBrush(RGB(255, 255, 255));
    return TRUE;
}

BOOL CWizardPage::OnSetActive() {
    for (int label = 0; label < 4; ++label) SetDlgItemTextA(m_hWnd, kStepLabel1 + label, kStepTexts[label]);
    return CPropertyPage::OnSetActive();
}

INT_PTR CWizardPage::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLOREDIT && message != WM_CTLCOLORDLG)
        return CPropertyPage::Dispatch(message, wParam, lParam);
    HDC dc = reinterpret_cast<HDC>(wParam);
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    if (id >= kStepLabel1 && id < kStepLabel1 + 4) {
        // Drawn over the bitmap: no background of their own.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, id - kStepLabel1 + 1 == step_ ? kCurrentStep : kOtherStep);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    }
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    return reinterpret_cast<INT_PTR>(white_);
}

}  // namespace setup::wizard
