// The setup wizard TZ9050LBSetup: one property sheet in wizard mode with
// five pages (welcome, install or remove, which drivers, progress, finish).
// Everything that changes the system runs on page 4, from a one-shot timer
// after the page is shown, on the program's one thread.
#pragma once

#include <functional>
#include <string>

#include "platform/afx/property_sheet.h"
#include "setup/engine/driver.h"

namespace setup::wizard {

// The installation modes of the wizard.
constexpr int kModeNotChosen = 0;
constexpr int kModeInstall = 1;
constexpr int kModeUninstall = 2;

// A page of the wizard: its step labels (1046 to 1049, left of the page)
// drawn in a bold font over its background bitmap, white for the page's own
// step and light grey for the others; its other texts black on white.
class CWizardPage : public CPropertyPage {
public:
    CWizardPage(UINT templateId, int step, WORD backgroundBitmap);
    ~CWizardPage() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    // The colours of every page's controls, before the page's own map.
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The sheet, the wizard's own class.
    class CInstallSheet& Sheet() const;
    // The wait of the pages: `milliseconds` with the thread's messages
    // dispatched meanwhile, so the window repaints.
    void WaitPumping(DWORD milliseconds);

private:
    int step_;
    WORD backgroundBitmap_;
    HFONT labelFont_ = nullptr;
    HBITMAP background_ = nullptr;
    HBRUSH white_ = nullptr;
};

class C1stPage : public CWizardPage {
public:
    C1stPage();

protected:
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
};

class C2ndPage : public CWizardPage {
public:
    C2ndPage();

protected:
    const MessageMapEntry* GetMessageMap() const override;
    BOOL OnSetActive() override;
    LRESULT OnInstall(WPARAM, LPARAM);
    LRESULT OnRemove(WPARAM, LPARAM);
};

class C3rdPage : public CWizardPage {
public:
    C3rdPage();
    ~C3rdPage() override;
    int installLocal = 0;
    int installNet = 0;

protected:
    const MessageMapEntry* GetMessageMap() const override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    LRESULT OnLocalBox(WPARAM, LPARAM);
    LRESULT OnNetBox(WPARAM, LPARAM);

private:
    // The page stays: its buttons and the sheet's Cancel back as they were.
    LRESULT Stay();
    HBITMAP printerPicture_ = nullptr;
};

class C4thPage : public CWizardPage {
public:
    C4thPage();
    BYTE printerAddress[4] = {};

protected:
    const MessageMapEntry* GetMessageMap() const override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnTimerRun(WPARAM id, LPARAM);

private:
    void Run();
    void AttachTo(CDriver& installer);
    void SetLine(int id, const char* text);
};

class C5thPage : public CWizardPage {
public:
    C5thPage();

protected:
    const MessageMapEntry* GetMessageMap() const override;
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;
    LRESULT OnManual(WPARAM, LPARAM);
};

class CInstallSheet : public CPropertySheet, public LogFolderChooser {
public:
    explicit CInstallSheet(LPCSTR caption);

    int installMode = kModeNotChosen;
    int localInstalled = 0;
    int netInstalled = 0;
    char printLogFolder[MAX_PATH] = {};

    C1stPage page1;
    C2ndPage page2;
    C3rdPage page3;
    C4thPage page4;
    C5thPage page5;

    // The print-log folder dialog (network flag 0 or 1): 0 with the folder
    // kept in printLogFolder, 57344 when it ends otherwise than with OK;
    // Cancel ends the program.
    int AskLogFolder(int network) override;
    std::string PrintLogFolder() const override { return printLogFolder; }
    // What must be undone when a dialog's Cancel ends the program in the
    // middle of a run (a port the run added); none by default.
    std::function<void()> onCancelEnd;

    // Ends the program at once (a dialog's Cancel), after onCancelEnd.
    [[noreturn]] void EndProgram();

protected:
    BOOL OnInitDialog() override;
};

}  // namespace setup::wizard
