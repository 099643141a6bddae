// The network printer's address (dialog 135): four fields that must all be
// filled; Cancel ends the program.
#pragma once

#include "platform/afx/dialog.h"

namespace setup::wizard {

class CIPAddressDlg : public CDialog {
public:
    // `address`: the caller's four bytes, written in the order of the fields.
    CIPAddressDlg(BYTE* address, HWND parent);

protected:
    void OnOK() override;
    void OnCancel() override;

private:
    BYTE* address_;
};

}  // namespace setup::wizard
