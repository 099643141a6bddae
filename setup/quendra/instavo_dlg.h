// The 64-bit Plug-and-Play installer Quendra: a dialog program whose dialog
// (102) is never shown. While it initialises, it installs the USB print
// driver on the printer's device through Plug and Play, then the process
// ends with exit code 0 whatever happened.
#pragma once

#include "platform/afx/dialog.h"

namespace setup::quendra {

constexpr UINT kInstavoDialog = 102;
constexpr WORD kInstavoIcon = 128;

class CInstavoDlg : public CDialog {
public:
    explicit CInstavoDlg(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
};

// The driver update for the printer's device from the INF in the current
// directory: 0, or the Win32 error of the failed step (not used).
int InstallPrinterPnpDriver();

// The dialog's template and icon under the program's module.
void RegisterQuendraResources(HINSTANCE module);

}  // namespace setup::quendra
