// The UI plug-in's private DEVMODE: the shared DevMode operations of
// common/devmode_ops.h with this plug-in's rules (the watermark visible by
// default, user forms from the printer named in the driver data file when no
// handle serves, the user-defined size's name from the x86 driver data file,
// foreign records never copied), and the copy of the seven fields that the
// public DEVMODE and OEMDEV share.
#pragma once

#include "common/devmode_ops.h"

HRESULT hrOEMDevMode(DWORD dwMode, POEMDMPARAM pOemDMParam);
BOOL ConvertOEMDevmode(const OEMDEV* pOEMDMIn, POEMDEV pOEMDMOut, HANDLE hPrinter);
void SetDefault_OemDev(POEMDEV pOEMDMOut, const OEMDEV* pOEMDMSource, HANDLE hPrinter);
void SetMarkDefaults(POEMDEV pOEMDMOut, const OEMDEV* pMarkSource, int which);

// The spooler's user forms of the printer `hPrinter` (LoadUserForms) or of
// the printer named by the process-wide printer name, opened and closed here
// (LoadUserFormsByName; 0 when it cannot be opened); the count taken.
SHORT LoadUserForms(HANDLE hPrinter, POEMDEV pOEMDev);
SHORT LoadUserFormsByName(POEMDEV pOEMDev);

// The user-defined size's display name ([SETDRV] PAPER_USERDEFINED, default
// "User Defined Size") from the driver data file of the "Windows NT x86"
// environment, whose [COMMON] PRINTER_NAME also becomes the printer name.
BOOL ReadUserSizeName(WCHAR* pName, DWORD cchName);

// Copies Orientation, PrintQuality, yResolution, PaperSize, PaperSource,
// Copies and Collate between the public DEVMODE and OEMDEV: direction 1 from
// OEMDEV into the public DEVMODE (the public paper source excepted), 0 the
// other way; traced.
constexpr int SYNC_TO_PRIVATE = 0;
constexpr int SYNC_TO_PUBLIC = 1;
void SyncPublicPrivate(PDEVMODEW pPublicDM, POEMDEV pOEMDev, int direction);
