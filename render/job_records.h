// The records that the rendering plug-in keeps in the shared settings file:
// the job settings at every page, the mark records, and the audit record of
// the document.
#pragma once

#include "common/oemdev.h"

// Writes [JobInfo], then [LetterHead] and [WaterMark] when their marks print.
BOOL SetCurrentPage(SURFOBJ* pso, const DEVMODEW* pPublicDM, const OEMDEV* pOemDM);

// [PRINT] strDocmentName.
void WriteDocumentName(const WCHAR* pwszDocName);

// [PRINT] ComputerName, strPrintTime, PageNum and Copies, only when both the
// computer name and the user name can be read.
void WriteAuditRecord(const DEVMODEW* pPublicDM);

// Paper table rows that the printer cannot take and that are zoomed down.
bool IsOversizeRow(SHORT row);
// Pages a sheet for NupPages 0..5; 1 for any other value.
int PagesPerSheet(SHORT nupPages);
// Poster tiles for Poster 0..2; 1 for any other value.
int PosterTiles(SHORT poster);
