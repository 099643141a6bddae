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

// Which of the named sizes a size lookup knows: all of them (the DEVMODE's
// paper lookup), or only those that the page hook finds again for a page
// on the user-defined paper (rows 8, 9, 10, 12, 13, 20, 21, and 19 as
// 1760 x 2501).
enum class NamedSizes { All, PageHook };

// The row of a paper named by its size in tenths of a millimetre (first
// match wins), or PAPER_USER_DEFINED when none matches. User forms are not
// looked at.
SHORT NamedPaperRow(LONG width, LONG length, NamedSizes sizes);

// The row of a paper number among rows 0-40, else ChangedPaperSize.
SHORT PaperRowFromNumber(const DEVMODEW* pdm, SHORT dmPaper);
// The row of the public DEVMODE's paper size.
SHORT ChangedPaperSize(const DEVMODEW* pdm);
