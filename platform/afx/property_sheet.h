// Property sheets and wizards of the application framework: CPropertySheet,
// a window that holds pages in order and runs PropertySheetW modally, and
// CPropertyPage, a dialog on a template of the program's module that hears
// the sheet's notifications through virtual hooks (propsheet.h gives the
// rules the sheet follows).
//
// A page's notifications from its sheet (WM_NOTIFY whose hwndFrom is the
// sheet) become its hooks, and their answers the notification's result:
//   PSN_SETACTIVE   OnSetActive: FALSE refuses the page (-1)
//   PSN_KILLACTIVE  OnKillActive: FALSE keeps the page (TRUE)
//   PSN_APPLY       OnApply (by default OnOK, then TRUE): FALSE keeps the sheet
//                   open on the page (PSNRET_INVALID_NOCHANGEPAGE)
//   PSN_RESET       OnReset (by default OnCancel)
//   PSN_QUERYCANCEL OnQueryCancel: FALSE keeps the sheet open
//   PSN_WIZBACK     OnWizardBack, PSN_WIZNEXT OnWizardNext: 0 the neighbouring
//                   page, -1 stays, or the template id of the page to go to
//   PSN_WIZFINISH   OnWizardFinish: FALSE keeps the wizard open
// Every other message goes through the page's message map as a CDialog's.
// A page's OnOK and OnCancel end nothing (the sheet ends, not the page).
//
// CPropertySheet::DoModal answers IDOK after OK, ID_WIZFINISH after a
// wizard's Finish, IDCANCEL after Cancel and -1 when no page can be made.
// While it runs m_hWnd is the sheet's window (from OnInitDialog, before the
// first page is shown, until DoModal returns); the sheet's buttons are its
// dialog items (GetDlgItem(IDCANCEL), ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH,
// IDHELP). Without a parent the sheet is owned by the application's main
// window, unless it is that window itself. Texts are code page 936.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/dialog.h"
#include "platform/user/propsheet.h"

class CPropertySheet;

class TZ_EXPORT CPropertyPage : public CDialog {
public:
    // The template `templateId` of the program's module (AfxGetInstanceHandle
    // when the sheet runs), or of `module`.
    explicit CPropertyPage(UINT templateId);
    CPropertyPage(HINSTANCE module, UINT templateId);

    // The sheet the page was added to; null before. A page belongs to one
    // sheet and is not used after its sheet is gone.
    CWnd* GetParent() const;

    // The page's description; the sheet fills in the template, module,
    // dialog procedure and lParam when it runs.
    PROPSHEETPAGEW m_psp{};

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();

protected:
    void OnOK() override;
    void OnCancel() override;
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CPropertySheet;
    static INT_PTR PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Notified(UINT code);

    HINSTANCE module_;
    UINT templateId_;
    CPropertySheet* sheet_ = nullptr;
    bool firstSetActive_ = true;
};

class TZ_EXPORT CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    // The pages, in the order they were added; a page belongs to one sheet.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const;
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    // The page shown (the start page before the sheet runs) and its index.
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // PSM_SETCURSEL while the sheet runs (FALSE when the page is not
    // changed), else the start page.
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);

    // A wizard: Back, Next, Finish and Cancel instead of OK, Cancel, Apply.
    void SetWizardMode();
    BOOL IsWizard() const;
    // PSM_SETWIZBUTTONS with PSWIZB_BACK, PSWIZB_NEXT, PSWIZB_FINISH (0:
    // none), posted as PropSheet_SetWizButtons posts it: the buttons change
    // when the sheet's queue is next served (after the page's handler).
    void SetWizardButtons(DWORD flags);
    // PSM_SETFINISHTEXT.
    void SetFinishText(LPCSTR text);
    // The sheet's caption (PSM_SETTITLE while it runs).
    void SetTitle(LPCSTR text);

    virtual INT_PTR DoModal();

    // The sheet's description; DoModal fills in the pages, caption, owner,
    // module and callback. A program may set flags such as PSH_NOAPPLYNOW.
    PROPSHEETHEADERW m_psh{};

protected:
    // The sheet's window exists and no page is shown yet.
    virtual BOOL OnInitDialog();

private:
    static int SheetCallback(HWND hwnd, UINT message, LPARAM lParam);

    std::vector<CPropertyPage*> pages_;
    std::u16string caption_;
    CWnd* parent_;
};
