// The rendering plug-in's DevMode operations: the shared operations of
// common/devmode_ops.h with this plug-in's rules.
#pragma once

#include "common/devmode_ops.h"

HRESULT hrOEMDevMode(DWORD dwMode, POEMDMPARAM pOemDMParam);
BOOL ConvertOEMDevmode(const OEMDEV* pOEMDevIn, POEMDEV pOEMDevOut, HANDLE hPrinter);
void SetDefault_OemDev(POEMDEV pDst, const OEMDEV* pSrc, HANDLE hPrinter);
// The user-defined size's display name from the driver data file of the
// current environment.
BOOL ReadUserSizeName(WCHAR* pName, DWORD cchName);
