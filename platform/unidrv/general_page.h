// UNIDRV's general page (常规) of a printer's properties, as Windows shows it:
// the printer's name, its location and comment, the model (the driver's
// name), the features of the printer (colour, two-sided, staple, speed,
// highest resolution and the papers it takes), and the buttons 首选项(E)…,
// which opens the printer's Printing Preferences over the properties, and
// 打印测试页(T), which prints a test page through the printer's queue. The
// name, location and comment are shown read-only: the stand-in's spooler
// changes no printer after it was added.
#pragma once

#include <functional>
#include <string>

#include "platform/unidrv/printoemui.h"
#include "platform/user/propsheet.h"

namespace tz::unidrv {

// The page's printer and what its buttons do, given by the sheet's host:
// `preferences` shows Printing Preferences over the page; `printTestPage`
// answers false with a message for the user when the page was not printed.
// A button without its function does nothing.
struct GeneralPageSite {
    OEMUIPSPARAM* block = nullptr;
    std::function<void(HWND page)> preferences;
    std::function<bool(std::u16string& error)> printTestPage;
};

// The page's control ids.
enum GeneralPageControl : int {
    kGeneralName = 101,
    kGeneralLocation = 104,
    kGeneralComment = 105,
    kGeneralModel = 106,
    kGeneralColor = 110,
    kGeneralDuplex = 111,
    kGeneralStaple = 112,
    kGeneralSpeed = 113,
    kGeneralResolution = 114,
    kGeneralPapers = 116,
    kGeneralPreferences = 120,
    kGeneralTestPage = 121,
};

// The page for the site's printer; the site must outlive the sheet.
PROPSHEETPAGEW GeneralPage(GeneralPageSite& site);

}  // namespace tz::unidrv
