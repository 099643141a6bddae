// The private DEVMODE operations that UNIDRV asks for through DevMode.
#pragma once

#include "common/oemdev.h"

HRESULT hrOEMDevMode(DWORD dwMode, POEMDMPARAM pOemDMParam);
BOOL ConvertOEMDevmode(const OEMDEV* pOEMDevIn, POEMDEV pOEMDevOut, HANDLE hPrinter);
void SetDefault_OemDev(POEMDEV pDst, const OEMDEV* pSrc, HANDLE hPrinter);
SHORT FillUserForms(POEMDEV pDst, HANDLE hPrinter);
BOOL ReadUserSizeName(WCHAR* pName, DWORD cchName);
void SyncPaperSize(PDEVMODEW pdm);
