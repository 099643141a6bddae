// The system's font dialog: ChooseFontW with CHOOSEFONTW and LOGFONTW, a
// modal dialog of the window stand-in (caption "字体") that actions drive
// headless and Qt shows.
//
// Contract:
// - The faces are the Windows faces the package draws with ("Arial", "宋体",
//   "黑体", "Times New Roman"), then the installed families as fontconfig
//   lists them, sorted; a start face not among them is listed after the
//   first four, since every face is matched through fontconfig. The styles
//   are 常规, 倾斜, 粗体, 粗偏斜体 (weight 400 or 700, italic or not). The
//   sizes list the usual point sizes (within nSizeMin to nSizeMax under
//   CF_LIMITSIZE); any whole size can be typed into the size edit.
// - CF_INITTOLOGFONTSTRUCT starts from *lpLogFont: its face, its style
//   (bold from a weight of 600 up), and its size: |lfHeight| pixels at 96
//   dots per inch in points, rounded (a height of 0 shows 12), so that a
//   height made as points x 96 / 72 shows those points again, whether the
//   caller made it positive or negative. Without the flag the dialog starts on the first face, regular,
//   10 points. CF_EFFECTS shows strikeout, underline and the colour (the 16
//   standard colours, and rgbColors as "自定义" when it is none of them).
// - OK with a size that is no number, or outside nSizeMin to nSizeMax under
//   CF_LIMITSIZE, tells the user so in a message box and keeps the dialog
//   open. Otherwise *lpLogFont gets the face (at most 31 characters),
//   lfHeight = -(points x 96 / 72, rounded), lfWidth, lfEscapement and
//   lfOrientation 0, the weight, italic, and under CF_EFFECTS underline and
//   strikeout; the other fields stay as they came in (zero without
//   CF_INITTOLOGFONTSTRUCT). iPointSize = points x 10, rgbColors the colour
//   (CF_EFFECTS), nFontType SCREEN_FONTTYPE with BOLD_FONTTYPE or
//   REGULAR_FONTTYPE and ITALIC_FONTTYPE. The answer is TRUE.
// - Cancel or closing: FALSE, nothing changed, CommDlgExtendedError 0.
// - Refused (FALSE, nothing shown): no structure (CDERR_INITIALIZATION), a
//   wrong lStructSize (CDERR_STRUCTSIZE), no lpLogFont, a hook or template
//   (CDERR_INITIALIZATION, neither is provided), nSizeMax below nSizeMin
//   under CF_LIMITSIZE (CFERR_MAXLESSTHANMIN).
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

using LPCFHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSEFONTW {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LOGFONTW* lpLogFont;
    INT iPointSize;
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    HINSTANCE hInstance;
    LPWSTR lpszStyle;
    WORD nFontType;
    WORD ___MISSING_ALIGNMENT__;
    INT nSizeMin;
    INT nSizeMax;
};
using LPCHOOSEFONTW = CHOOSEFONTW*;

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_BOTH = CF_SCREENFONTS | CF_PRINTERFONTS;
constexpr DWORD CF_SHOWHELP = 0x00000004;
constexpr DWORD CF_ENABLEHOOK = 0x00000008;
constexpr DWORD CF_ENABLETEMPLATE = 0x00000010;
constexpr DWORD CF_ENABLETEMPLATEHANDLE = 0x00000020;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_USESTYLE = 0x00000080;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_APPLY = 0x00000200;
constexpr DWORD CF_LIMITSIZE = 0x00002000;
constexpr DWORD CF_FORCEFONTEXIST = 0x00010000;
constexpr DWORD CF_TTONLY = 0x00040000;
constexpr DWORD CF_NOSCRIPTSEL = 0x00800000;

constexpr WORD BOLD_FONTTYPE = 0x0100;
constexpr WORD ITALIC_FONTTYPE = 0x0200;
constexpr WORD REGULAR_FONTTYPE = 0x0400;
constexpr WORD SCREEN_FONTTYPE = 0x2000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CFERR_MAXLESSTHANMIN = 0x2002;

// The font dialog's controls (the system's ids).
constexpr int chx1 = 0x0410;  // strikeout
constexpr int chx2 = 0x0411;  // underline
constexpr int grp1 = 0x0430;  // effects
constexpr int grp2 = 0x0431;  // sample
constexpr int stc1 = 0x0440;
constexpr int stc2 = 0x0441;
constexpr int stc3 = 0x0442;
constexpr int stc4 = 0x0443;
constexpr int stc5 = 0x0444;  // the sample, drawn through GDI
constexpr int lst1 = 0x0460;  // faces
constexpr int lst2 = 0x0461;  // styles
constexpr int lst3 = 0x0462;  // sizes
constexpr int cmb4 = 0x0473;  // colours
constexpr int edt1 = 0x0480;  // the face
constexpr int edt3 = 0x0482;  // the size

TZ_EXPORT BOOL ChooseFontW(LPCHOOSEFONTW lpcf);
// The error of the last common dialog call of the thread; 0 after a success
// or a cancel.
TZ_EXPORT DWORD CommDlgExtendedError();
