// The private DEVMODE operations that UNIDRV asks both plug-ins for through
// IPrintOemCommon::DevMode: size, default, convert and merge, the field-by-
// field copy of a record, the mark records, and the user-form fill from the
// spooler. Both plug-ins compile this once per build; where their rules
// differ, each passes its OemDevRules (render/devmode.cpp, ui/devmode.cpp),
// so the difference stands in one place.
#pragma once

#include "common/oemdev.h"

// How one plug-in's DevMode operations differ from the other's.
struct OemDevRules {
    // Default placement of the watermark: 1 (hidden) in the rendering
    // plug-in, 0 (visible) in the UI plug-in.
    BYTE wmPlacement;
    // The UI plug-in copies only a record that carries the signature 'MSFT'
    // (a record that is not ours is never copied, not even in the default
    // mode); the rendering plug-in copies whenever the incoming signature
    // equals the held one.
    bool ownRecordsOnly;
    // The rendering plug-in traces where a default record's fields come from.
    bool traceDefaultSource;
    // Fills the user-form slots and paper rows for a default record and
    // returns the count for `last`: `fromParamBlock` is set for the default
    // mode (the block's printer), clear for a conversion.
    SHORT (*loadUserForms)(POEMDEV pDst, HANDLE hPrinter, bool fromParamBlock);
    // The display name of the user-defined size (31 units with terminator).
    BOOL (*readUserSizeName)(WCHAR* pName, DWORD cchName);
    // The paper table row whose size the outgoing public DEVMODE takes: the
    // rendering plug-in's lookup (a number in no row is matched by its size),
    // or the UI plug-in's (the printer's own numbers, any other to row 0).
    SHORT (*publicPaperRow)(const DEVMODEW* pdm);
};

// DevMode(dwMode, pOemDMParam): the four modes; S_OK, or E_FAIL with
// ERROR_INVALID_PARAMETER for a null block or a mode outside 1 to 4.
HRESULT OemDevMode(DWORD dwMode, POEMDMPARAM pOemDMParam, const OemDevRules& rules);

// Validates the incoming record and builds the outgoing one: FALSE (traced)
// when either is null, else TRUE.
BOOL ConvertOemDev(const OEMDEV* pIn, POEMDEV pOut, HANDLE hPrinter, const OemDevRules& rules);

// Fills the outgoing record field by field from `pSrc`, or with the defaults
// and the printer's user forms when `pSrc` is null.
void SetDefaultOemDev(POEMDEV pDst, const OEMDEV* pSrc, HANDLE hPrinter, bool fromParamBlock,
                      const OemDevRules& rules);

// One mark record (0 the letterhead `lh`, 1 the watermark `wm`) copied from
// `pSrc` field by field, or defaulted when `pSrc` is null.
constexpr int MARK_LETTERHEAD = 0;
constexpr int MARK_WATERMARK = 1;
void SetMarkDefaults(POEMDEV pDst, const OEMDEV* pSrc, int which, BYTE wmPlacement);

// The spooler's user forms (level 1, flags FORM_USER, at most 18) into paper
// rows 22 and up and the first five slots; returns the number taken, 0 when
// the form list cannot be read. The printer handle stays open.
SHORT FillUserForms(POEMDEV pDst, HANDLE hPrinter);

// Makes dmPaperWidth and dmPaperLength agree with the paper table row that
// the rules' lookup gives for dmPaperSize; a null DEVMODE is left alone.
void SyncPaperSize(PDEVMODEW pdm, const OemDevRules& rules);

// The driver data file of a printer driver environment ("%s\3\%s" of its
// driver directory and this build's file name; null: the current
// environment).
std::u16string DriverDataFilePath(const WCHAR* environment);
