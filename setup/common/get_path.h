// The print-log folder dialog CGetPath: the user browses for the folder that
// receives the print log database. Two copies of it exist, the setup
// wizard's (dialog 136) and the vendor setup library's (dialog 3000); they
// differ only in what `GetPathRules` holds.
#pragma once

#include "platform/afx/dialog.h"

namespace setup {

struct GetPathRules {
    UINT templateId;   // 136 or 3000
    int browseButton;  // 1038 or 3000
    int folderText;    // 1039 or 3002
    // The wizard's copy: the window title names the build, OK is enabled
    // only for an accepted folder, a cancelled browse forgets the folder,
    // and an accepted path is kept in lower case. The vendor library's copy
    // keeps the path as the shell gave it and leaves OK enabled.
    bool wizard;
    // The OS code of a browse (major, minor, processor architecture); codes
    // 7 to 13 refuse folders in the system folder.
    BYTE (*osCodeOf)(DWORD major, DWORD minor, WORD architecture);
};

// The two copies' OS codes; a failed version query gives 5 in both.
BYTE WizardBrowseOsCode(DWORD major, DWORD minor, WORD architecture);
BYTE VendorBrowseOsCode(DWORD major, DWORD minor, WORD architecture);

extern const GetPathRules kWizardGetPath;
extern const GetPathRules kVendorGetPath;

// The copy's dialog template, for its module to register.
tz::user::DialogTemplate GetPathTemplate(const GetPathRules& rules);

class CGetPath : public CDialog {
public:
    CGetPath(HINSTANCE module, const GetPathRules& rules, HWND parent = nullptr);

    BYTE isNetwork = 0;             // the wizard asks for the network build's folder
    char folderPath[MAX_PATH] = {};  // the chosen folder
    int folderValid = 0;
    BYTE osCode = 0;

    LRESULT OnBrowse(WPARAM, LPARAM);

protected:
    const MessageMapEntry* GetMessageMap() const override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // The title of the window and of the shell's folder browser.
    const char* Title() const;
    void SetFolderText(const char* text);

    const GetPathRules& rules_;
};

}  // namespace setup
