/*
 * Defines the 97 status rows, the 77 message names and the lookup from a status code to a row
 * index. The lookup is a linear first-match scan, so the row order decides which row a repeated
 * code gets. A row's position is what other code holds, not its code: the shown row, kReadyRow and
 * kUnknownErrorRow are indexes. A row's message field indexes kMessageNames, whose entry is the
 * key the window reads the texts under. Codes without a row are mapped by fixed fallbacks in the
 * lookup and are not added to the table.
 */
#include "monitor/status_table.h"

namespace tz::monitor {

// Row: code, severity, notice flags, buttons 1424 1425 1426 1427, message.
const StatusRow kStatusTable[kStatusRowCount] = {
    {0, kNormal, 0, {0,0,0,1}, 0},  // 0 V_READY
    {1, kNormal, 0, {0,0,0,1}, 0},  // 1 V_READY
    {3, kNormal, 0, {0,0,0,1}, 0},  // 2 V_READY
    {8, kNormal, 0, {0,0,0,1}, 0},  // 3 V_READY
    {16, kNormal, 0, {0,0,0,1}, 0},  // 4 V_READY
    {17, kNormal, 0, {0,0,0,1}, 0},  // 5 V_READY
    {2, kNormal, 0, {0,0,1,1}, 1},  // 6 V_PRINTING
    {4, kNormal, 0, {0,0,1,1}, 2},  // 7 V_CANCEL
    {5, kNormal, 0, {0,0,1,1}, 1},  // 8 V_PRINTING
    {9, kNormal, 0, {0,0,1,1}, 1},  // 9 V_PRINTING
    {1001, kNormal, 0, {0,0,1,1}, 1},  // 10 V_PRINTING
    {1005, kNormal, 0, {0,0,1,1}, 1},  // 11 V_PRINTING
    {1010, kNormal, 0, {0,0,0,1}, 50},  // 12 V_PRINTER_BUSY
    {1011, kNormal, 0, {0,0,0,1}, 50},  // 13 V_PRINTER_BUSY
    {1012, kWarning, 0, {0,0,0,1}, 56},  // 14 V_INSTALL_TONER
    {1003, kNormal, 0, {0,0,1,1}, 3},  // 15 V_WARMINGUP
    {2009, kNormal, 0, {0,0,0,1}, 4},  // 16 V_POWER_SAVE
    {6, kNormal, 0, {0,0,0,1}, 5},  // 17 V_PRT_OTHER_PORT
    {1002, kNormal, 0, {0,0,0,1}, 5},  // 18 V_PRT_OTHER_PORT
    {2010, kWarning, kNoticeWarnErr, {0,0,1,1}, 6},  // 19 V_INCOR_PAPER_WR
    {3069, kWarning, kNoticeWarnErr, {0,0,1,1}, 6},  // 20 V_INCOR_PAPER_WR
    {2012, kWarning, kNoticeWarnErr, {0,0,1,1}, 7},  // 21 V_NOT_ALL_PRINT
    {6212, kError, 0, {0,1,1,0}, 7},  // 22 V_NOT_ALL_PRINT
    {2006, kWarning, kNoticeTonerLow, {0,0,1,1}, 9},  // 23 V_N_END_TONER
    {2007, kWarning, kNoticeOtherLow, {0,0,1,1}, 10},  // 24 V_N_END_OPC
    {2011, kWarning, 0, {0,0,1,1}, 11},  // 25 V_N_GENUINE_INST
    {6206, kWarning, kNoticeTonerLow, {0,0,1,1}, 13},  // 26 V_N_END_NONTONER
    {3038, kError, 0, {1,0,1,0}, 15},  // 27 V_NO_MEMORY
    {6338, kError, 0, {0,1,1,0}, 15},  // 28 V_NO_MEMORY
    {2008, kError, 0, {1,0,1,0}, 16},  // 29 V_SIZE_TYPE_ERR
    {3026, kError, 0, {1,0,1,0}, 16},  // 30 V_SIZE_TYPE_ERR
    {3016, kError, 0, {1,0,1,0}, 45},  // 31 V_INCORRECT_MEDI
    {3004, kError, 0, {0,0,1,1}, 17},  // 32 V_COVER_OPEN
    {3070, kError, 0, {0,0,1,1}, 18},  // 33 V_JAM_PRINT
    {3019, kError, 0, {1,0,1,0}, 19},  // 34 V_FEED_JAM
    {3020, kError, 0, {0,0,1,0}, 20},  // 35 V_FEED_JAM_PAP
    {6319, kError, 0, {0,0,0,1}, 20},  // 36 V_FEED_JAM_PAP
    {6320, kError, 0, {0,0,0,1}, 20},  // 37 V_FEED_JAM_PAP
    {3025, kError, 0, {0,0,1,1}, 21},  // 38 V_JAM_OUTPUT
    {3078, kError, 0, {0,1,1,0}, 47},  // 39 V_CST_N_PAPER
    {3079, kError, 0, {0,0,1,0}, 48},  // 40 V_MAN_N_PAPER
    {6378, kError, 0, {0,1,1,0}, 49},  // 41 V_AUTO_N_PAPER
    {6379, kError, 0, {0,1,1,0}, 49},  // 42 V_AUTO_N_PAPER
    {5012, kError, 0, {0,0,1,1}, 22},  // 43 V_OUTPUT_C_OPEN
    {3009, kError, 0, {0,0,1,1}, 23},  // 44 V_TONER_OUT_ERR
    {3010, kError, 0, {0,0,1,1}, 44},  // 45 V_DRUM_END
    {3030, kError, 0, {0,0,1,1}, 24},  // 46 V_NO_CARTRIGE
    {3075, kError, 0, {0,0,1,1}, 25},  // 47 V_TONER_ID_ERR
    {3077, kError, 0, {0,0,1,1}, 26},  // 48 V_TONER_RW_ERR
    {3076, kError, 0, {1,0,1,0}, 27},  // 49 V_NGENUINE_TONER
    {6376, kError, 0, {0,0,0,1}, 27},  // 50 V_NGENUINE_TONER
    {3071, kError, 0, {0,0,1,1}, 32},  // 51 V_LSU_ERROR_002
    {3072, kError, 0, {0,0,1,1}, 31},  // 52 V_LSU_ERROR_001
    {3171, kError, 0, {0,0,1,1}, 34},  // 53 V_BLSU_ERROR_002
    {3172, kError, 0, {0,0,1,1}, 33},  // 54 V_BLSU_ERROR_001
    {3073, kError, 0, {0,0,1,1}, 29},  // 55 V_TEMP_ERROR_001
    {3074, kError, 0, {0,0,1,1}, 30},  // 56 V_TEMP_ERROR_002
    {3063, kError, 0, {0,0,1,1}, 46},  // 57 V_FATAL_ERROR
    {3064, kError, 0, {0,0,1,1}, 46},  // 58 V_FATAL_ERROR
    {3000, kError, 0, {0,0,1,1}, 35},  // 59 V_PRT_INTERRUPT
    {3065, kError, 0, {0,0,1,1}, 35},  // 60 V_PRT_INTERRUPT
    {3066, kError, 0, {0,0,1,1}, 35},  // 61 V_PRT_INTERRUPT
    {3068, kError, 0, {0,0,1,1}, 35},  // 62 V_PRT_INTERRUPT
    {6368, kError, 0, {0,1,1,0}, 35},  // 63 V_PRT_INTERRUPT
    {4000, kError, 0, {0,0,1,1}, 35},  // 64 V_PRT_INTERRUPT
    {5013, kWarning, 0, {0,0,0,1}, 36},  // 65 V_ERR_OTHER_PC
    {5014, kWarning, 0, {0,0,0,1}, 38},  // 66 V_ERR_OTHER_PORT
    {6006, kNormal, 0, {0,0,1,1}, 1},  // 67 V_PRINTING
    {6102, kNormal, 0, {0,0,1,1}, 1},  // 68 V_PRINTING
    {6365, kError, 0, {0,0,0,1}, 39},  // 69 V_UNKNOWN_ERROR
    {6366, kError, 0, {0,0,0,1}, 39},  // 70 V_UNKNOWN_ERROR
    {5001, kError, kNoticeCommErr, {0,0,0,1}, 40},  // 71 V_COMM_ERROR
    {8, kError, kNoticeCommErr, {0,0,0,1}, 40},  // 72 V_COMM_ERROR
    {5002, kError, kNoticeConfErr, {0,0,0,1}, 41},  // 73 V_S_CONFIRM_ERR
    {5003, kError, 0, {0,0,0,1}, 42},  // 74 V_DIFF_DEVICE
    {5004, kNormal, 0, {0,0,0,1}, 43},  // 75 V_SEARCHING
    {1013, kNormal, 0, {0,0,0,1}, 51},  // 76 V_TEST_MODE
    {4001, kError, 0, {0,0,0,1}, 52},  // 77 V_TEST_MODE_ERR
    {6000, kNormal, 0, {0,0,0,1}, 58},  // 78 V_FINGER_OK
    {6001, kError, 0, {0,0,0,1}, 59},  // 79 V_FINGER_FAIL
    {6002, kNormal, 0, {0,0,0,1}, 60},  // 80 V_FINGER_NEEDSWEEP
    {6018, kError, 0, {0,0,1,1}, 61},  // 81 V_FINGER_ERRORIDENTIFY
    {6019, kError, 0, {0,0,1,1}, 62},  // 82 V_FINGER_TEMPLATEEMPTY
    {6020, kError, 0, {0,0,1,1}, 63},  // 83 V_FINGER_TEMPLATENOTEMPTY
    {6021, kError, 0, {0,0,1,1}, 64},  // 84 V_FINGER_ALLTEMPLATEEMPTY
    {6022, kError, 0, {0,0,1,1}, 65},  // 85 V_FINGER_EMPTYIDNOEXIST
    {6025, kError, 0, {0,0,1,1}, 66},  // 86 V_FINGER_DUPLICATIONID
    {6033, kError, 0, {0,0,1,1}, 67},  // 87 V_FINGER_BADQUALITY
    {6035, kError, 0, {0,0,1,1}, 68},  // 88 V_FINGER_TIMEOUT
    {6065, kError, 0, {0,0,1,1}, 69},  // 89 V_FINGER_FPCANCEL
    {6096, kError, 0, {0,0,1,1}, 70},  // 90 V_FINGER_INVALIDTEMPNO
    {6176, kNormal, 0, {0,0,1,1}, 71},  // 91 V_FINGER_IDENTIFYSUCCESS
    {6177, kNormal, 0, {0,0,1,1}, 72},  // 92 V_FINGER_REGISTERSUCCESS
    {6178, kNormal, 0, {0,0,1,1}, 73},  // 93 V_FINGER_DELETESINGLESUCCESS
    {6179, kNormal, 0, {0,0,1,1}, 74},  // 94 V_FINGER_DELETEALLSUCCESS
    {6244, kNormal, 0, {0,0,0,1}, 75},  // 95 V_FINGER_NEEDRELEASE
    {6245, kError, 0, {0,0,1,1}, 76},  // 96 V_FINGER_UARTERROR
};

// A name's position is its message index: kMsgReady 0, kMsgPrinting 1, kMsgGeneralError 28,
// kMsgFatalError 46 and kMsgFirstFinger 58 name V_READY, V_PRINTING, V_GENERAL_ERROR,
// V_FATAL_ERROR and V_FINGER_OK. A name inserted before the end shifts every later index in the
// table and those constants. Every index from 58 on counts as a fingerprint message for the
// pop-up, and that includes any name appended at the end.
const char* const kMessageNames[kMessageCount] = {
    "V_READY", "V_PRINTING", "V_CANCEL", "V_WARMINGUP",
    "V_POWER_SAVE", "V_PRT_OTHER_PORT", "V_INCOR_PAPER_WR", "V_NOT_ALL_PRINT",
    "V_CONSUM_N_END", "V_N_END_TONER", "V_N_END_OPC", "V_N_GENUINE_INST",
    "V_CONSUM_WARNING", "V_N_END_NONTONER", "V_TOO_MUCH_DATA", "V_NO_MEMORY",
    "V_SIZE_TYPE_ERR", "V_COVER_OPEN", "V_JAM_PRINT", "V_FEED_JAM",
    "V_FEED_JAM_PAP", "V_JAM_OUTPUT", "V_OUTPUT_C_OPEN", "V_TONER_OUT_ERR",
    "V_NO_CARTRIGE", "V_TONER_ID_ERR", "V_TONER_RW_ERR", "V_NGENUINE_TONER",
    "V_GENERAL_ERROR", "V_TEMP_ERROR_001", "V_TEMP_ERROR_002", "V_LSU_ERROR_001",
    "V_LSU_ERROR_002", "V_BLSU_ERROR_001", "V_BLSU_ERROR_002", "V_PRT_INTERRUPT",
    "V_ERR_OTHER_PC", "V_OTHER_PC_PRINT", "V_ERR_OTHER_PORT", "V_UNKNOWN_ERROR",
    "V_COMM_ERROR", "V_S_CONFIRM_ERR", "V_DIFF_DEVICE", "V_SEARCHING",
    "V_DRUM_END", "V_INCORRECT_MEDI", "V_FATAL_ERROR", "V_CST_N_PAPER",
    "V_MAN_N_PAPER", "V_AUTO_N_PAPER", "V_PRINTER_BUSY", "V_TEST_MODE",
    "V_TEST_MODE_ERR", "V_OPC_N_END", "V_TONER_N_END", "V_PRINT_FAILURE",
    "V_INSTALL_TONER", "V_ENDOFMESSAGE", "V_FINGER_OK", "V_FINGER_FAIL",
    "V_FINGER_NEEDSWEEP", "V_FINGER_ERRORIDENTIFY", "V_FINGER_TEMPLATEEMPTY", "V_FINGER_TEMPLATENOTEMPTY",
    "V_FINGER_ALLTEMPLATEEMPTY", "V_FINGER_EMPTYIDNOEXIST", "V_FINGER_DUPLICATIONID", "V_FINGER_BADQUALITY",
    "V_FINGER_TIMEOUT", "V_FINGER_FPCANCEL", "V_FINGER_INVALIDTEMPNO", "V_FINGER_IDENTIFYSUCCESS",
    "V_FINGER_REGISTERSUCCESS", "V_FINGER_DELETESINGLESUCCESS", "V_FINGER_DELETEALLSUCCESS", "V_FINGER_NEEDRELEASE",
    "V_FINGER_UARTERROR",
};

namespace {

// Both constants are positions in kStatusTable, so a row inserted above either of them must move
// it.
constexpr size_t kReadyRow = 1;  // code 1; row 0 is never shown for a code
// This row is an error with no notice flag, so a code that falls back to it is never hidden by a
// notice setting, and it pops the window up when it is newly shown.
constexpr size_t kUnknownErrorRow = 69;

// It answers kStatusRowCount, one past the last row, for a code that is not found; callers compare
// against it before they index the table.
size_t FirstRowOf(uint16_t code) {
    for (size_t row = 0; row < kStatusRowCount; ++row)
        if (kStatusTable[row].code == code) return row;
    return kStatusRowCount;
}

}  // namespace

// It always answers an index below kStatusRowCount, so callers index kStatusTable with it
// directly.
size_t FindStatusRow(uint16_t code) {
    // Code 0 is not searched for, so row 0's code 0 never matches it; code 0 takes the default
    // below, and FindStatusRow(0) is 69.
    const size_t row = code != 0 ? FirstRowOf(code) : kStatusRowCount;
    if (row < kStatusRowCount) return row;
    // Traced: 20 has no row and gives row 1; 6207 gives FirstRowOf(2007), row 24, which is in the
    // table; 7 gives 69.
    switch (code) {
        case 10:
        case 20:
        case 21:
            return kReadyRow;
        case 6207:
            return FirstRowOf(2007);
        default:
            return kUnknownErrorRow;
    }
}

}  // namespace tz::monitor
