// The system's font dialog: its template, the faces from fontconfig, the
// start from a LOGFONT, the sample drawn through GDI, and the result.

#include "platform/user/font_dialog.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/gdi/font_libraries.h"
#include "platform/text/text.h"
#include "platform/user/message_box.h"
#include "platform/user/window_model.h"

namespace {

// The error CommDlgExtendedError reports, kept per thread so one thread's refusal never shows in
// another's; Refuse sets it, and ChooseFontW clears it before and after the modal loop.
thread_local DWORD g_lastError = 0;

// The fixed faces, listed first and in this order; Faces appends the start face and the installed
// families after them, skipping any that match one already listed.
constexpr const char16_t* kPackageFaces[] = {u"Arial", u"宋体", u"黑体", u"Times New Roman"};
// Candidates for the size list; Init drops those outside sizeMin..sizeMax, so a list position
// indexes d.sizes only after that filtering.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// Without CF_LIMITSIZE, the sizes a LOGFONT can carry.
constexpr int kMinSize = 1, kMaxSize = 1638;

// A style's position in kStyles is its position in lst2. Init computes it as 2 for bold plus 1 for
// italic, and Chosen maps it back, so the order must match that arithmetic.
struct Style {
    const char16_t* name;
    LONG weight;
    BYTE italic;
};
constexpr Style kStyles[] = {
    {u"常规", FW_NORMAL, 0}, {u"倾斜", FW_NORMAL, 1}, {u"粗体", FW_BOLD, 0}, {u"粗偏斜体", FW_BOLD, 1}};

// A colour's position in kColours is its position in cmb4 and in d.colours, since Init adds the
// name and the value together.
struct Colour {
    const char16_t* name;
    COLORREF rgb;
};
constexpr Colour kColours[] = {
    {u"黑色", RGB(0, 0, 0)},       {u"褐红色", RGB(128, 0, 0)},   {u"绿色", RGB(0, 128, 0)},
    {u"橄榄色", RGB(128, 128, 0)}, {u"藏青色", RGB(0, 0, 128)},   {u"紫色", RGB(128, 0, 128)},
    {u"深青色", RGB(0, 128, 128)}, {u"灰色", RGB(128, 128, 128)}, {u"银色", RGB(192, 192, 192)},
    {u"红色", RGB(255, 0, 0)},     {u"酸橙色", RGB(0, 255, 0)},   {u"黄色", RGB(255, 255, 0)},
    {u"蓝色", RGB(0, 0, 255)},     {u"紫红色", RGB(255, 0, 255)}, {u"水绿色", RGB(0, 255, 255)},
    {u"白色", RGB(255, 255, 255)},
};

// Per-call state of one dialog, on ChooseFontW's stack; it reaches the procedure as
// WM_INITDIALOG's lParam and is kept in DWLP_USER. faces, sizes and colours turn list positions
// back into values, so they are filled in the same order as their controls.
struct FontDialog {
    CHOOSEFONTW* cf;
    std::vector<std::u16string> faces;
    std::vector<int> sizes;
    // kMinSize..kMaxSize, or nSizeMin..nSizeMax under CF_LIMITSIZE; both the size list and
    // Confirm's check use them.
    int sizeMin, sizeMax;
    std::vector<COLORREF> colours;  // by position of cmb4
    LOGFONTW start;                 // the caller's font with CF_INITTOLOGFONTSTRUCT, else all zero
};

std::u16string Decimal(int value) {
    // to_string yields only ASCII digits and '-', so widening each char to char16_t keeps the text
    // exact.
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The installed families, each by its first name, sorted; none when
// fontconfig cannot be loaded.
std::vector<std::u16string> InstalledFamilies() {
    std::vector<std::u16string> families;
    // fontconfig is loaded on demand; a null table means it is unavailable, and the dialog then
    // lists only the fixed faces.
    const tz::gdi::FontconfigCalls* fc = tz::gdi::Fontconfig();
    if (fc == nullptr) return families;
    FcPattern* pattern = fc->FcPatternCreate();
    FcObjectSet* objects = fc->FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = fc->FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            // Only the first family name (index 0) of each listed font is taken; fonts without one
            // are skipped.
            FcChar8* family = nullptr;
            if (fc->FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
                families.push_back(tz::text::Utf8ToUtf16(reinterpret_cast<const char*>(family)));
        }
        fc->FcFontSetDestroy(set);
    }
    fc->FcObjectSetDestroy(objects);
    fc->FcPatternDestroy(pattern);
    // Each family appears once per style in the font set, so sorting then unique collapses them.
    // The comparison is by code unit, hence case-sensitive.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

std::vector<std::u16string> Faces(const std::u16string& start) {
    std::vector<std::u16string> faces(std::begin(kPackageFaces), std::end(kPackageFaces));
    // Case-insensitive (ASCII) membership test, so "arial" as a start face does not add a second
    // entry beside "Arial"; the spelling listed first is kept.
    auto listed = [&](const std::u16string& face) {
        return std::any_of(faces.begin(), faces.end(),
                           [&](const std::u16string& f) { return tz::text::SameAsciiNoCase(f, face); });
    };
    if (!start.empty() && !listed(start)) faces.push_back(start);
    for (const std::u16string& family : InstalledFamilies())
        if (!listed(family)) faces.push_back(family);
    return faces;
}

// Points of a LOGFONT height at 96 dots per inch, whichever its sign, so
// that a height made from a size in points shows that size again.
int PointsOf(const LOGFONTW& lf) {
    // lfHeight 0 means a default height, shown as 12. Otherwise pixels x 72 / 96 rounded: -16
    // gives (1152 + 48) / 96 = 12, matching Chosen, which turns 12 points into -16. max keeps tiny
    // heights at 1.
    if (lf.lfHeight == 0) return 12;
    const LONG pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    return std::max(1, static_cast<int>((pixels * 72 + 48) / 96));
}

std::u16string Text(HWND dlg, int id) {
    // The buffer holds the text plus its terminator; resize then trims it to the count actually
    // copied.
    std::u16string s(static_cast<size_t>(GetWindowTextLengthW(GetDlgItem(dlg, id))) + 1, u'\0');
    s.resize(GetDlgItemTextW(dlg, id, s.data(), static_cast<int>(s.size())));
    return s;
}

// LB_GETCURSEL answers -1 when nothing is selected, so callers test pos >= 0 or clamp it.
int Listed(HWND dlg, int id) { return static_cast<int>(SendDlgItemMessageW(dlg, id, LB_GETCURSEL, 0, 0)); }

// The font the dialog shows now; false when the size is no number.
bool Chosen(HWND dlg, const FontDialog& d, LOGFONTW* lf, int* points) {
    BOOL ok = FALSE;
    *points = static_cast<int>(GetDlgItemInt(dlg, edt3, &ok, FALSE));
    // With no style selected, style 0 (regular) is used rather than indexing kStyles with -1.
    const int style = std::max(0, Listed(dlg, lst2));
    // Points x 96 / 72 rounded to nearest (36 is half of 72), negated so it is the character
    // height: 10 points gives (960 + 36) / 72 = 13, so -13.
    lf->lfHeight = -((*points * 96 + 36) / 72);
    lf->lfWidth = 0;
    lf->lfEscapement = 0;
    lf->lfOrientation = 0;
    lf->lfWeight = kStyles[style].weight;
    lf->lfItalic = kStyles[style].italic;
    // Without CF_EFFECTS underline and strikeout keep whatever lf held on entry, which is the
    // start font's values.
    if (d.cf->Flags & CF_EFFECTS) {
        lf->lfUnderline = IsDlgButtonChecked(dlg, chx2) == BST_CHECKED;
        lf->lfStrikeOut = IsDlgButtonChecked(dlg, chx1) == BST_CHECKED;
    }
    // At most LF_FACESIZE - 1 characters, and the zero fill before the copy leaves the name
    // terminated.
    std::u16string face = Text(dlg, edt1).substr(0, LF_FACESIZE - 1);
    std::fill(std::begin(lf->lfFaceName), std::end(lf->lfFaceName), u'\0');
    std::copy(face.begin(), face.end(), lf->lfFaceName);
    return ok != FALSE;
}

COLORREF ChosenColour(HWND dlg, const FontDialog& d) {
    int pos = static_cast<int>(SendDlgItemMessageW(dlg, cmb4, CB_GETCURSEL, 0, 0));
    // Without a selection, the caller's rgbColors stands.
    return pos >= 0 && pos < static_cast<int>(d.colours.size()) ? d.colours[static_cast<size_t>(pos)] : d.cf->rgbColors;
}

void DrawSample(HWND dlg, const FontDialog& d, const DRAWITEMSTRUCT& dis) {
    HBRUSH face = CreateSolidBrush(RGB(240, 240, 240));
    // The background is painted before any check, so an invalid size leaves an empty sample rather
    // than a stale one.
    FillRect(dis.hDC, &dis.rcItem, face);
    DeleteObject(face);
    LOGFONTW lf = d.start;
    int points = 0;
    // A size that is no number or 0 draws no text; CreateFontIndirectW is never reached with such
    // a height.
    if (!Chosen(dlg, d, &lf, &points) || points <= 0) return;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dis.hDC, font);
    SetBkMode(dis.hDC, TRANSPARENT);
    SetTextColor(dis.hDC, (d.cf->Flags & CF_EFFECTS) ? ChosenColour(dlg, d) : RGB(0, 0, 0));
    SetTextAlign(dis.hDC, TA_CENTER | TA_BASELINE);
    static const char16_t kSample[] = u"AaBb中文";
    TEXTMETRICW tm{};
    GetTextMetricsW(dis.hDC, &tm);
    const int x = (dis.rcItem.left + dis.rcItem.right) / 2;
    // TA_BASELINE puts y on the baseline; moving it down by half of (ascent - descent) from the
    // middle centres the glyphs vertically.
    const int y = (dis.rcItem.top + dis.rcItem.bottom) / 2 + (tm.tmAscent - tm.tmDescent) / 2;
    TextOutW(dis.hDC, x, y, kSample, static_cast<int>(std::char_traits<char16_t>::length(kSample)));
    // The old object is restored before the font is deleted, so the DC never holds a deleted font.
    SelectObject(dis.hDC, old);
    DeleteObject(font);
}

void SelectSize(HWND dlg, const FontDialog& d, int points) {
    auto it = std::find(d.sizes.begin(), d.sizes.end(), points);
    // A size not in the list clears the list's selection (-1), so the list never highlights a size
    // other than the one typed.
    const WPARAM pos = it == d.sizes.end() ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(it - d.sizes.begin());
    SendDlgItemMessageW(dlg, lst3, LB_SETCURSEL, pos, 0);
}

void Init(HWND dlg, FontDialog& d) {
    const CHOOSEFONTW& cf = *d.cf;
    const bool start = (cf.Flags & CF_INITTOLOGFONTSTRUCT) != 0;
    const LOGFONTW& lf = d.start;
    // Without CF_INITTOLOGFONTSTRUCT the start face is empty, so Faces adds nothing and facePos
    // stays 0.
    std::u16string startFace = start ? std::u16string(lf.lfFaceName) : std::u16string();
    d.faces = Faces(startFace);
    for (const std::u16string& f : d.faces)
        SendDlgItemMessageW(dlg, lst1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    int facePos = 0;
    // The last matching position wins; an empty start face leaves the first face selected.
    for (size_t i = 0; i < d.faces.size(); ++i)
        if (!startFace.empty() && tz::text::SameAsciiNoCase(d.faces[i], startFace))
            facePos = static_cast<int>(i);
    SendDlgItemMessageW(dlg, lst1, LB_SETCURSEL, static_cast<WPARAM>(facePos), 0);
    SetDlgItemTextW(dlg, edt1, d.faces[static_cast<size_t>(facePos)].c_str());

    for (const Style& s : kStyles) SendDlgItemMessageW(dlg, lst2, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.name));
    // Bold from a weight of 600 up: 700 with italic gives 2 + 1 = 3, 599 gives 0.
    int style = start ? (lf.lfWeight >= 600 ? 2 : 0) + (lf.lfItalic ? 1 : 0) : 0;
    SendDlgItemMessageW(dlg, lst2, LB_SETCURSEL, static_cast<WPARAM>(style), 0);

    // d.sizes is appended in step with the list, so list position i is d.sizes[i].
    for (int size : kSizes) {
        if (size < d.sizeMin || size > d.sizeMax) continue;
        d.sizes.push_back(size);
        SendDlgItemMessageW(dlg, lst3, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Decimal(size).c_str()));
    }
    // Four digits are enough for kMaxSize; anything out of range is still caught by Confirm.
    SendDlgItemMessageW(dlg, edt3, EM_LIMITTEXT, 4, 0);
    const int points = start ? PointsOf(lf) : 10;
    SetDlgItemInt(dlg, edt3, static_cast<UINT>(points), FALSE);
    SelectSize(dlg, d, points);

    const bool effects = (cf.Flags & CF_EFFECTS) != 0;
    // The effect controls are hidden but still filled, so Chosen and ChosenColour read them only
    // under CF_EFFECTS.
    for (int id : {grp1, chx1, chx2, stc4, cmb4}) ShowWindow(GetDlgItem(dlg, id), effects ? SW_SHOW : SW_HIDE);
    CheckDlgButton(dlg, chx1, start && lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, chx2, start && lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    int colourPos = -1;
    for (const Colour& c : kColours) {
        // The high byte of rgbColors is masked off before matching, and it is also dropped from
        // the custom entry below.
        if (c.rgb == (cf.rgbColors & 0x00FFFFFF)) colourPos = static_cast<int>(d.colours.size());
        d.colours.push_back(c.rgb);
        SendDlgItemMessageW(dlg, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
    }
    // A colour that is none of the 16 gets one extra entry at position 16, so the caller's colour
    // can be reselected.
    if (colourPos < 0) {
        colourPos = static_cast<int>(d.colours.size());
        d.colours.push_back(cf.rgbColors & 0x00FFFFFF);
        SendDlgItemMessageW(dlg, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"自定义"));
    }
    SendDlgItemMessageW(dlg, cmb4, CB_SETCURSEL, static_cast<WPARAM>(colourPos), 0);
}

// OK: the result, or a message and the dialog stays.
void Confirm(HWND dlg, FontDialog& d) {
    LOGFONTW lf = d.start;
    int points = 0;
    // A non-number is reported before the range, so "abc" never produces the range message.
    if (!Chosen(dlg, d, &lf, &points)) {
        MessageBoxW(dlg, u"大小必须是数字。", u"字体", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Without CF_LIMITSIZE the range is kMinSize..kMaxSize, so 0 or 2000 points are also refused
    // here.
    if (points < d.sizeMin || points > d.sizeMax) {
        std::u16string text = u"大小必须介于 " + Decimal(d.sizeMin) + u" 和 " +
                              Decimal(d.sizeMax) + u" 磅之间。";
        MessageBoxW(dlg, text.c_str(), u"字体", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CHOOSEFONTW& cf = *d.cf;
    *cf.lpLogFont = lf;
    // iPointSize is in tenths of a point.
    cf.iPointSize = points * 10;
    if (cf.Flags & CF_EFFECTS) cf.rgbColors = ChosenColour(dlg, d);
    // The style list only yields 400 or 700, so BOLD_FONTTYPE exactly follows the bold styles.
    cf.nFontType = static_cast<WORD>(SCREEN_FONTTYPE | (lf.lfWeight >= FW_BOLD ? BOLD_FONTTYPE : REGULAR_FONTTYPE) |
                                     (lf.lfItalic ? ITALIC_FONTTYPE : 0));
    EndDialog(dlg, IDOK);
}

INT_PTR FontDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the state, so every other case checks d first.
    auto* d = reinterpret_cast<FontDialog*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        // Stored before Init so notifications the controls send while Init fills them already find
        // the state.
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        Init(dlg, *reinterpret_cast<FontDialog*>(lParam));
        return TRUE;
    case WM_DRAWITEM:
        // Only the sample control is owner-drawn here; other WM_DRAWITEM messages go to default
        // handling.
        if (d && wParam == static_cast<WPARAM>(stc5)) {
            DrawSample(dlg, *d, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND: {
        if (!d) return FALSE;
        const int id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        if (id == lst1 && code == LBN_SELCHANGE) {
            int pos = Listed(dlg, lst1);
            // Picking a face copies it into the edit, which Chosen reads; the edit rather than the
            // list is the face's source.
            if (pos >= 0) SetDlgItemTextW(dlg, edt1, d->faces[static_cast<size_t>(pos)].c_str());
        } else if (id == lst3 && code == LBN_SELCHANGE) {
            int pos = Listed(dlg, lst3);
            if (pos >= 0) SetDlgItemInt(dlg, edt3, static_cast<UINT>(d->sizes[static_cast<size_t>(pos)]), FALSE);
        } else if (id == edt3 && code == EN_CHANGE) {
            BOOL ok = FALSE;
            int points = static_cast<int>(GetDlgItemInt(dlg, edt3, &ok, FALSE));
            // A size that is no number passes -1, which SelectSize uses to clear the list's
            // selection.
            SelectSize(dlg, *d, ok ? points : -1);
        } else if (id == IDOK) {
            Confirm(dlg, *d);
            return TRUE;
        } else if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        } else if (!(id == edt1 && code == EN_CHANGE) && !(id == lst2 && code == LBN_SELCHANGE) &&
                   !(id == cmb4 && code == CBN_SELCHANGE) && !((id == chx1 || id == chx2) && code == BN_CLICKED)) {
            return FALSE;
        }
        // The sample follows every change.
        InvalidateRect(GetDlgItem(dlg, stc5), nullptr, FALSE);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// The resource id 0 is never registered; the template goes straight to RunModalDialog. Places are
// in dialog units of the template's font.
tz::user::DialogTemplate FontTemplate() {
    using tz::user::DialogItem;
    const DWORD list = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
    return {0, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, u"字体", 0, 0, 274, 196,
            u"MS Shell Dlg", 8,
            {
                DialogItem{stc1, u"Static", SS_LEFT, u"字体(&F):", 7, 7, 98, 9},
                DialogItem{edt1, u"Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, u"", 7, 16, 98, 12},
                DialogItem{lst1, u"ListBox", list, u"", 7, 29, 98, 76},
                DialogItem{stc2, u"Static", SS_LEFT, u"字形(&Y):", 110, 7, 74, 9},
                DialogItem{lst2, u"ListBox", list, u"", 110, 16, 74, 89},
                DialogItem{stc3, u"Static", SS_LEFT, u"大小(&S):", 189, 7, 30, 9},
                DialogItem{edt3, u"Edit", ES_NUMBER | WS_BORDER | WS_TABSTOP, u"", 189, 16, 30, 12},
                DialogItem{lst3, u"ListBox", list, u"", 189, 29, 30, 76},
                DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"确定", 226, 16, 42, 14},
                DialogItem{IDCANCEL, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"取消", 226, 33, 42, 14},
                DialogItem{grp1, u"Button", BS_GROUPBOX, u"效果", 7, 110, 98, 76},
                DialogItem{chx1, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"删除线(&K)", 13, 124, 80, 10},
                DialogItem{chx2, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"下划线(&U)", 13, 138, 80, 10},
                DialogItem{stc4, u"Static", SS_LEFT, u"颜色(&C):", 13, 154, 80, 9},
                DialogItem{cmb4, u"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, u"", 13, 164, 82, 100},
                DialogItem{grp2, u"Button", BS_GROUPBOX, u"示例", 110, 110, 158, 76},
                DialogItem{stc5, u"Static", SS_OWNERDRAW, u"", 116, 122, 146, 58},
            }};
}

// Records the error and answers FALSE, letting each refusal in ChooseFontW be one return.
BOOL Refuse(DWORD error) {
    g_lastError = error;
    return FALSE;
}

}  // namespace

BOOL ChooseFontW(LPCHOOSEFONTW cf) {
    if (!cf) return Refuse(CDERR_INITIALIZATION);
    // Structure and flags are checked before anything is shown; hooks and custom templates are
    // refused outright.
    if (cf->lStructSize != sizeof(CHOOSEFONTW)) return Refuse(CDERR_STRUCTSIZE);
    if (!cf->lpLogFont || (cf->Flags & (CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_ENABLETEMPLATEHANDLE)))
        return Refuse(CDERR_INITIALIZATION);
    // The caller's font changes only on OK.
    FontDialog d{cf, {}, {}, kMinSize, kMaxSize, {}, cf->Flags & CF_INITTOLOGFONTSTRUCT ? *cf->lpLogFont : LOGFONTW{}};
    if (cf->Flags & CF_LIMITSIZE) {
        if (cf->nSizeMax < cf->nSizeMin) return Refuse(CFERR_MAXLESSTHANMIN);
        d.sizeMin = cf->nSizeMin;
        d.sizeMax = cf->nSizeMax;
    }
    g_lastError = 0;
    // Built once, on the first call, and reused afterwards.
    static const tz::user::DialogTemplate kTemplate = FontTemplate();
    INT_PTR result = tz::user::detail::RunModalDialog(kTemplate, nullptr, cf->hwndOwner, FontDialogProc,
                                                      reinterpret_cast<LPARAM>(&d), false);
    // Cleared again after the loop, so OK, Cancel and closing all leave CommDlgExtendedError at 0.
    g_lastError = 0;
    return result == IDOK ? TRUE : FALSE;
}

DWORD CommDlgExtendedError() { return g_lastError; }
