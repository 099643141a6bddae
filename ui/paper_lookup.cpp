/*
 * Maps paper numbers to paper-table rows, and converts between those rows and output-list
 * positions, by linear searches of PaperTable. PaperIdToComboIndex builds on PaperIdToIndex, and
 * ComboIndexToPaperId runs the other way. Each falls back to row 0 or position 0.
 */
#include "ui/paper_lookup.h"

#include "common/paper.h"

const SHORT OutputPaperRows[OUTPUT_PAPER_ROWS] = {0, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};

namespace {

constexpr int kFirstUserPosition = OUTPUT_PAPER_ROWS;             // 17
constexpr int kLastUserPosition = 37;                             // row 42
// Position 17 lands on PAPER_FIRST_USER_FORM. For example, position 20 gives row 25, and row 25
// gives position 20.
constexpr int kUserRowOffset = PAPER_FIRST_USER_FORM - kFirstUserPosition;  // 5

// Paper numbers of the printer that no row carries.
struct NumberRow {
    SHORT number;
    SHORT row;
};
constexpr NumberRow kUnlistedNumbers[] = {{121, 15}, {122, 16}, {123, 17}, {124, 18}, {126, 13}, {131, 12}, {132, 19}};

}  // namespace

// Answers the row's index field, not the loop counter. The first match wins, so a paper number
// held by two rows resolves to the lower one.
SHORT PaperIdToIndex(SHORT paperNumber) {
    for (int row = 0; row <= PAPER_USER_DEFINED; ++row)
        if (PaperTable[row].dmPaper == paperNumber) return PaperTable[row].index;
    for (const NumberRow& m : kUnlistedNumbers)
        if (m.number == paperNumber) return PaperTable[m.row].index;
    return PaperTable[0].index;
}

SHORT PaperIdToComboIndex(SHORT paperNumber) {
    const SHORT row = PaperIdToIndex(paperNumber);
    // User-form rows are converted arithmetically and never looked up in OutputPaperRows.
    if (row >= PAPER_FIRST_USER_FORM && row < PAPER_ROWS) return static_cast<SHORT>(row - kUserRowOffset);
    for (int position = 0; position < OUTPUT_PAPER_ROWS; ++position)
        if (OutputPaperRows[position] == row) return static_cast<SHORT>(position);
    return 0;
}

SHORT ComboIndexToPaperId(SHORT position) {
    SHORT row = 0;
    // Position 0 is left out, but it still yields row 0 because row starts at 0. Negative
    // positions also yield row 0.
    if (position >= 1 && position < OUTPUT_PAPER_ROWS)
        row = OutputPaperRows[position];
    else if (position >= kFirstUserPosition && position <= kLastUserPosition)
        row = static_cast<SHORT>(position + kUserRowOffset);
    // Positions 36 and 37 name rows 41 and 42, which the search below never
    // finds: they answer row 0's paper.
    for (int r = 0; r <= PAPER_USER_DEFINED; ++r)
        if (PaperTable[r].index == row) return PaperTable[r].dmPaper;
    return PaperTable[0].dmPaper;
}
