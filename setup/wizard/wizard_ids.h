// The resource and control ids of the setup wizard.
#pragma once

namespace setup::wizard {

// Dialog templates.
constexpr unsigned kWelcomePage = 106;
constexpr unsigned kChoicePage = 107;
constexpr unsigned kDriverPage = 108;
constexpr unsigned kProgressPage = 110;
constexpr unsigned kFinishPage = 111;
constexpr unsigned kIpAddressDialog = 135;
constexpr unsigned kLogFolderDialog = 136;

// Bitmaps, drawn in code.
constexpr unsigned short kWelcomeBitmap = 131;
constexpr unsigned short kPageBitmap = 143;
constexpr unsigned short kPrinterBitmap = 138;

// Controls.
constexpr int kStepLabel1 = 1046;  // to 1049, one a step
constexpr int kInstallRadio = 1023;
constexpr int kRemoveRadio = 1024;
constexpr int kLocalBox = 1025;
constexpr int kNetBox = 1026;
constexpr int kStatusText = 1035;
constexpr int kTopLine = 1030;
constexpr int kStepLine = 1029;
constexpr int kDetailLine1 = 1015;
constexpr int kDetailLine2 = 1016;
constexpr int kProgressBar = 1004;
constexpr int kManualButton = 1038;
constexpr int kRestartBox = 1034;
constexpr int kIpAddressControl = 1031;
constexpr int kFolderText = 1039;
constexpr int kBrowseButton = 1038;
// The pictures of the templates (no id of their own in the flow).
constexpr int kBackgroundPicture = 1050;
constexpr int kPrinterPicture = 1051;

}  // namespace setup::wizard
