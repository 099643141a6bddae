// Where the wizard goes from its first page: when both print drivers are
// installed it can only remove them, when neither is it can only install
// them, and in those two cases the install-or-remove page is skipped.
#pragma once

namespace setup::wizard {

struct Route {
    bool choicePage;  // page 2 is shown and the user chooses
    int mode;         // the mode set when it is skipped
};

// From IsLocalPrinterInstalled and IsNetPrinterInstalled: only exactly 1
// and 1, or exactly 0 and 0, skip page 2 (an enumeration's error code
// counts as neither).
inline Route RouteAfterWelcome(int localInstalled, int netInstalled) {
    if (localInstalled == 1 && netInstalled == 1) return {false, 2};
    if (localInstalled == 0 && netInstalled == 0) return {false, 1};
    return {true, 0};
}

// Page 3's driver boxes: enabled when the mode can act on the driver (to
// install: not installed; to remove: installed, any value other than 0).
inline bool BoxEnabled(int mode, int installed) { return mode == 1 ? installed == 0 : installed != 0; }

}  // namespace setup::wizard
