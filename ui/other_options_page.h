// The "其他选项" page of Printing Preferences (template 113): zoom, colour
// pair, contrast, watermark and manual duplex, written straight into OEMDEV.
// Each page window keeps its own state (the parameter block, its records,
// the public paper at initialisation and the changed flag), so that two
// sheets open in one process never write into each other's records.
#pragma once

#include "platform/user/dialog.h"
#include "platform/unidrv/printoemui.h"

// Control ids of template 113.
enum : int {
    IDC_MANUAL_DUPLEX = 1550,
    IDC_PICTURE = 1131,
    IDC_ZOOM = 1133,
    IDC_OUTPUT_PAPER_LABEL = 1134,
    IDC_OUTPUT_PAPER = 1135,
    IDC_ZOOM_RATIO_LABEL = 1136,
    IDC_ZOOM_RATIO = 1137,
    IDC_ZOOM_SCROLL = 1138,
    IDC_PERCENT = 1139,
    IDC_LOCATION_LABEL = 1140,
    IDC_UPPER_LEFT = 1142,
    IDC_CENTER = 1143,
    IDC_COLOR_GROUP = 1122,
    IDC_RED_BLACK = 1542,
    IDC_GREEN_BLACK = 1543,
    IDC_CONTRAST_GROUP = 1552,
    IDC_CONTRAST = 1553,
    IDC_CONTRAST_LABEL = 1551,
    IDC_CONTRAST_VALUE = 1556,
    IDC_WATERMARK_GROUP = 1156,
    IDC_WATERMARK = 1157,
    IDC_WATERMARK_TYPE = 1159,
    IDC_VISIBLE = 1160,
    IDC_HIDDEN = 1161,
    IDC_EDIT_WATERMARK = 1158,
    IDC_DEFAULTS = 1169,
};

constexpr WORD IDD_OTHER_OPTIONS = 113;

INT_PTR OtherOptionsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Enables or disables the controls that follow a check box (1133 zoom,
// 1157 watermark, 1553 contrast).
void EnableOptionControls(HWND hDlg, int group, BOOL on);
// Fills list 1135: the long names of the listed paper rows, then the names
// of the record's user form slots.
void FillOutputPaperCombo(HWND hDlg);

// The page's template, as the plug-in registers it.
tz::user::DialogTemplate OtherOptionsTemplate();
