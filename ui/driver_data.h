// The UI plug-in's side of the driver data file TZ9050LB_RES.DAT (network
// build TZ9050LB_NET_RES.DAT) and of the shared settings file: their paths,
// the printer name, the help file, the display texts of [DLG_MSG] and the
// item choice texts of [ITEM]. All of it is process-wide and lives as long as
// the loaded plug-in; every read goes through the wide profile functions.
#pragma once

#include "platform/base/base.h"

// Builds the paths of the driver data file (current environment's driver
// directory) and of the shared settings file (KESTRO\TZ9050LB in the 32-bit
// Program Files folder), reads [COMMON] PRINTER_NAME into the printer name
// and clears the read-only attribute of both files; TRUE.
BOOL InitSettingsPaths();
// Whether InitSettingsPaths has run in this process.
bool SettingsPathsBuilt();

// The paths as built (empty before InitSettingsPaths, or when the driver
// directory or the Program Files folder could not be had).
const WCHAR* DriverDataFile();
const WCHAR* SharedSettingsFile();

// The process-wide printer name: at most 31 characters, default "TZ9050LB"
// (network build "TZ9050LB_NET"); names the printer whose forms are read when
// no printer handle comes with a request.
const WCHAR* PrinterName();
void SetPrinterName(const WCHAR* name);
// Reads [COMMON] PRINTER_NAME of a driver data file into the printer name.
void ReadPrinterName(const WCHAR* dataFile);

// A [DLG_MSG] text on `heap`: key "T%03d" below id 180, else "I%03d", with
// row `defaultRow` of the built-in table as default; null (traced) when the
// key holds an empty value or the heap has no room.
PWSTR GetStringResource(HANDLE heap, HANDLE module, INT defaultRow, DWORD id);
// The built-in row texts of GetStringResource.
constexpr INT STRING_ROWS = 10;
const WCHAR* DefaultStringRow(INT row);

// Reads [ITEM] into the item value tables, once per process.
void GetItemValues();

// The choice texts that the pages and items use (after GetItemValues, the
// driver data file's; before it, the built-in ones).
const WCHAR* BrightnessText(int choice);    // iv802 to iv804, choices 0-2
const WCHAR* RotateText(int choice);        // iv701, iv702, choices 0-1
const WCHAR* PaperLongName(int row);        // iv711 to iv730, iv739 to iv761: paper rows 0-42
const WCHAR* PaperShortName(int row);       // the same keys with "s"
// Any value of the [ITEM] table by its key ("iv805", "iv711s"); null for a
// key that is not in the table. The first of two entries of one key is found.
const WCHAR* ItemValue(const WCHAR* key);

// The help file path: the system directory, a backslash and [FILENAME]
// FN_DRV_HLP (at most 15 characters, default "PRNUIHLP.HLP"); traced.
void ReadHelpFileName();
const WCHAR* HelpFile();
