// The paper lookups of the document items and the "其他选项" page: a DEVMODE
// paper number to a paper table row, and to and from a position of the
// output-paper list. The list holds the 17 rows 0, 2, 4, 5, 6, 7, 8, 9, 11,
// 12, 13, 14, 15, 16, 17, 18, 19 at positions 0 to 16 (the oversized rows are
// left out), then the user forms at positions 17 and up (row = position + 5).
#pragma once

#include "platform/base/base.h"

constexpr int OUTPUT_PAPER_ROWS = 17;
// The paper rows of positions 0 to 16 of the output-paper list.
extern const SHORT OutputPaperRows[OUTPUT_PAPER_ROWS];

// The first of rows 0 to 40 with the paper number, else the fixed mapping of
// the printer's own numbers 121-124, 126, 131, 132, else row 0.
SHORT PaperIdToIndex(SHORT paperNumber);
// The list position of a paper number (0 for a paper the list does not hold).
SHORT PaperIdToComboIndex(SHORT paperNumber);
// The paper number of a list position (row 0's for a position past the list).
SHORT ComboIndexToPaperId(SHORT position);
