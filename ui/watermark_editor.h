// The watermark editor "Watermark" (dialog 129), opened modally by the
// "编辑(&E)" button of the "其他选项" page with the page's window as its
// creation parameter. It edits the watermark record `wm` of the page's
// working OEMDEV in place (Cancel undoes nothing already stored: the sheet's
// own Cancel discards the whole working DEVMODE), shows a live preview in the
// owner-drawn button 1294, and on OK with the text type renders the text into
// the six watermark bitmaps of the program folder.
//
// Contract:
// - Ends with 1 after OK and with 0 after Cancel or closing. A record that
//   arrives without a public DEVMODE or an OEMDEV leaves the controls empty.
// - The text holds at most 20 characters: a longer text typed is refused
//   (the edit shows the record's text again); a longer text arriving in the
//   record is cut to 20 before it is shown.
// - Size 5..150, brightness 0..100, angle 0..359: an edit's number is clamped
//   into its range (the edit keeps what was typed); a spin bar steps by 1
//   (line) or 10 (page) and wraps past either end.
// - The font dialog's choice is taken with its size clamped to 5..150; its
//   Cancel leaves the record as it was, apart from the size read from the
//   edit before it opened.
// - OK with the text type writes the six files in the order of
//   kWatermarkBitmapFiles. A file that cannot be written keeps its old
//   contents; then the watermark's printing switch is turned off (so no page
//   prints the old text as if it were the new one) and message 615 tells the
//   user. An empty text (bitmap type: an empty file name) asks message 605:
//   Yes turns printing off and ends with 1, No keeps the editor open.
#pragma once

#include "common/oemdev.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"

constexpr WORD IDD_WATERMARK_EDITOR = 129;

// Control ids of dialog 129.
enum : int {
    IDC_WM_TYPE_TEXT = 1292,
    IDC_WM_TYPE_BITMAP = 1293,
    IDC_WM_PREVIEW = 1294,
    IDC_WM_FIRST_ONLY = 1295,
    IDC_WM_TEXT = 1297,
    IDC_WM_FONT_NAME = 1299,
    IDC_WM_CHOOSE_FONT = 1300,
    IDC_WM_SIZE = 1302,
    IDC_WM_SIZE_SPIN = 1303,
    IDC_WM_INTENSITY = 1308,
    IDC_WM_INTENSITY_SPIN = 1309,
    IDC_WM_STYLE_GROUP = 1310,
    IDC_WM_UNDERLINE = 1311,
    IDC_WM_BOLD = 1312,
    IDC_WM_ITALIC = 1313,
    IDC_WM_ANGLE = 1324,
    IDC_WM_ANGLE_SPIN = 1325,
    IDC_WM_IMAGE_SIZE_GROUP = 1332,
    IDC_WM_IMAGE_SMALLER = 1333,
    IDC_WM_IMAGE_LARGER = 1334,
    IDC_WM_DEFAULTS = 1336,
    // The labels of the controls that one type hides or disables.
    IDC_WM_TEXT_LABEL = 1296,
    IDC_WM_FONT_LABEL = 1298,
    IDC_WM_SIZE_LABEL = 1301,
    IDC_WM_INTENSITY_LABEL = 1307,
    IDC_WM_ANGLE_LABEL = 1323,
    IDC_WM_DEGREES = 1326,
};

INT_PTR WatermarkDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// The system font dialog for a mark, owned by the editor, started from the
// mark's face, size, styles and colour; on OK the record takes the colour,
// the size (clamped to 5..150), bold (weight 700 exactly), italic,
// underline, strikeout and the face chosen. TRUE.
BOOL ChooseMarkFont(HWND hDlg, OEMMARK& wm);

// The previews of button 1294 for the editor's record: the text drawn small
// in its colour and angle, or the mark's bitmap file laid out by its format.
// A bitmap file that cannot be read leaves the framed white area. Both TRUE.
BOOL DrawTextWatermarkPreview(const DRAWITEMSTRUCT* item);
BOOL DrawBitmapWatermarkPreview(const DRAWITEMSTRUCT* item);

tz::user::DialogTemplate WatermarkEditorTemplate();
