// The paper table that both plug-ins compile, and the lookups from a public
// DEVMODE to one of its rows.
#pragma once

#include "platform/unidrv/ddi.h"

struct OEMPAPER {
    SHORT index;    // equal to the row number
    SHORT dmPaper;  // DEVMODE paper number
    SHORT width;    // tenths of a millimetre
    SHORT length;
};

constexpr int PAPER_ROWS = 43;
constexpr int PAPER_FIRST_USER_FORM = 22;  // rows 22-39 hold the spooler's user forms
constexpr int PAPER_USER_FORM_ROWS = 18;
constexpr int PAPER_USER_DEFINED = 40;

// Process-wide; rows 22-39 are rewritten by every user-form fill.
extern OEMPAPER PaperTable[PAPER_ROWS];

// The row of a paper number among rows 0-40, else ChangedPaperSize.
SHORT PaperRowFromNumber(const DEVMODEW* pdm, SHORT dmPaper);
// The row of the public DEVMODE's paper size.
SHORT ChangedPaperSize(const DEVMODEW* pdm);
