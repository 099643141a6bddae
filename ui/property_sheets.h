// The initialisation of the two property sheets that UNIDRV shows with the
// plug-in's pages: Printing Preferences (the document sheet) and the
// printer's properties (the device sheet). Both bring OEMDEV up to date from
// the public DEVMODE, read the item texts, and record the queue's name and
// port in the shared settings file for the status monitor.
#pragma once

#include "platform/unidrv/printoemui.h"

// The INIT reason of DocumentPropertySheets and DevicePropertySheets; the
// page parameter block comes in the sheet block's lParamInit. Answers the
// value that the common property sheet returned for the last page added.
ULONG_PTR hrOEMDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
ULONG_PTR hrOEMDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

// [DRVSPA] zPort of the shared settings file: the queue's port (at most 31
// characters), or this build's default port when it cannot be read.
void WritePortName(HANDLE hPrinter);
