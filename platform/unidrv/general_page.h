// UNIDRV's general page of a printer's properties: the printer's name, its
// driver and its port.
#pragma once

#include "platform/unidrv/printoemui.h"
#include "platform/user/propsheet.h"

namespace tz::unidrv {

// The page for the printer of the page block (which must outlive the sheet).
PROPSHEETPAGEW GeneralPage(OEMUIPSPARAM& pageBlock);

}  // namespace tz::unidrv
