/*
 * Edits the watermark record that lives in the driver's private DEVMODE, in place, through a modal
 * dialog. At WM_INITDIALOG the procedure takes the UI parameters from the page window passed in
 * lParam and keeps the DEVMODE pointers in a map keyed by the dialog window. Each later handler
 * finds the record through MarkOf, so nothing changes the record when that lookup failed. Commands
 * and spin bars store into the record and repaint. The owner-drawn preview draws either the text
 * in its print colour or the bitmap file toned by its brightness. OK renders the six bitmap files
 * for a text mark, and WM_DESTROY drops the map entry.
 */
#include "ui/watermark_editor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "common/debug_trace.h"
#include "platform/gdi/gdi.h"
#include "platform/machine/files.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/font_dialog.h"
#include "platform/user/painting.h"
#include "ui/message_box.h"
#include "ui/tone_curve.h"
#include "ui/watermark_bitmap.h"

namespace {

// Longest text kept; OnInitDialog cuts a stored text to this length, and the change handler
// refuses longer input.
constexpr size_t kTextChars = 20;      // what the text may hold
// Buffer size for reading the edit, so a paste of up to 119 characters is seen whole and is still
// refused for being over 20.
constexpr int kTextRead = 120;         // 119 characters read from the edit
constexpr int kMessageNoText = 605;    // a watermark without text or file
constexpr int kMessageNotSaved = 615;  // the bitmaps could not be written
// 64 MiB; a larger file is not read at all, so the preview stays white.
constexpr DWORD kMaxPreviewFile = 64u << 20;

// A number of the editor: its edit, its spin bar, its range and field.
struct NumberField {
    int edit;
    int spin;
    int min;
    int max;
    SHORT OEMMARK::*field;
};
// Size must stay first: the choose-font command reads kNumbers[0] as the size edit.
constexpr NumberField kNumbers[] = {
    {IDC_WM_SIZE, IDC_WM_SIZE_SPIN, 5, 150, &OEMMARK::fontsize},
    {IDC_WM_INTENSITY, IDC_WM_INTENSITY_SPIN, 0, 100, &OEMMARK::intensity},
    {IDC_WM_ANGLE, IDC_WM_ANGLE_SPIN, 0, 359, &OEMMARK::angle},
};

// The controls of each type.
constexpr int kTextControls[] = {IDC_WM_TEXT_LABEL,  IDC_WM_TEXT,        IDC_WM_FONT_LABEL, IDC_WM_FONT_NAME,
                                 IDC_WM_CHOOSE_FONT, IDC_WM_SIZE_LABEL,  IDC_WM_SIZE,       IDC_WM_SIZE_SPIN,
                                 IDC_WM_STYLE_GROUP, IDC_WM_UNDERLINE,   IDC_WM_BOLD,       IDC_WM_ITALIC,
                                 IDC_WM_ANGLE_LABEL, IDC_WM_ANGLE,       IDC_WM_ANGLE_SPIN, IDC_WM_DEGREES};
// Shown only for a bitmap mark, and enabled only when its format is 3, the one case where
// imagesize scales the image.
constexpr int kBitmapControls[] = {IDC_WM_IMAGE_SIZE_GROUP, IDC_WM_IMAGE_SMALLER, IDC_WM_IMAGE_LARGER};
constexpr int kBrightnessControls[] = {IDC_WM_INTENSITY_LABEL, IDC_WM_INTENSITY, IDC_WM_INTENSITY_SPIN,
                                       IDC_WM_FIRST_ONLY};

// What the editor keeps while it is open.
struct EditorState {
    POEMUIPSPARAM param = nullptr;
    PDEVMODEW dm = nullptr;
    POEMDEV dev = nullptr;
};

// Function-static map, built on first use; each open editor window has its own entry.
std::map<HWND, EditorState>& States() {
    static std::map<HWND, EditorState> states;
    return states;
}

// find never adds an entry. Null when init never ran, or when it found no public or private
// DEVMODE.
OEMMARK* MarkOf(HWND hDlg) {
    const auto it = States().find(hDlg);
    if (it == States().end() || it->second.dm == nullptr || it->second.dev == nullptr) return nullptr;
    return &it->second.dev->wm;
}

void Check(HWND hDlg, int id, bool on) { CheckDlgButton(hDlg, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Erases and repaints the whole dialog; the preview is repainted through WM_DRAWITEM.
void Redraw(HWND hDlg) { InvalidateRect(hDlg, nullptr, TRUE); }

// Linear search; null for any other control, which lets OnCommand fall through to its switch.
const NumberField* NumberOfEdit(int id) {
    for (const NumberField& n : kNumbers)
        if (n.edit == id) return &n;
    return nullptr;
}
const NumberField* NumberOfSpin(int id) {
    for (const NumberField& n : kNumbers)
        if (n.spin == id) return &n;
    return nullptr;
}

// Strikeout has no check box; only the font dialog changes it.
void ShowStyles(HWND hDlg, const OEMMARK& wm) {
    Check(hDlg, IDC_WM_UNDERLINE, wm.underline != 0);
    Check(hDlg, IDC_WM_BOLD, wm.bold != 0);
    Check(hDlg, IDC_WM_ITALIC, wm.italic != 0);
}

// Shows the controls of the record's type and enables those that depend on
// it.
void ShowTypeControls(HWND hDlg, const OEMMARK& wm) {
    // Type 0 is text; every other value is handled as a bitmap.
    const bool text = wm.type == 0;
    for (const int id : kTextControls) ShowWindow(GetDlgItem(hDlg, id), text ? SW_SHOW : SW_HIDE);
    for (const int id : kBitmapControls) ShowWindow(GetDlgItem(hDlg, id), text ? SW_HIDE : SW_SHOW);
    const bool hasFile = wm.file[0] != 0;
    // Brightness applies to any text mark, but to a bitmap mark only once a file name is set.
    for (const int id : kBrightnessControls) EnableWindow(GetDlgItem(hDlg, id), text || hasFile);
    for (const int id : kBitmapControls) EnableWindow(GetDlgItem(hDlg, id), !text && wm.format == 3);
}

// Every control shows its field of the record.
void ShowRecord(HWND hDlg, const OEMMARK& wm) {
    // Any nonzero type checks the bitmap radio button.
    CheckRadioButton(hDlg, IDC_WM_TYPE_TEXT, IDC_WM_TYPE_BITMAP, wm.type == 0 ? IDC_WM_TYPE_TEXT : IDC_WM_TYPE_BITMAP);
    Check(hDlg, IDC_WM_FIRST_ONLY, wm.firstonly != 0);
    SetDlgItemTextW(hDlg, IDC_WM_TEXT, wm.text);
    SetDlgItemTextW(hDlg, IDC_WM_FONT_NAME, wm.fontname);
    // Each edit's change stores its number back, clamped.
    for (const NumberField& n : kNumbers) SetDlgItemInt(hDlg, n.edit, static_cast<UINT>(wm.*n.field), FALSE);
    ShowStyles(hDlg, wm);
    ShowTypeControls(hDlg, wm);
}

// The number of an edit as stored: the edit's unsigned number (0 when it
// holds none) clamped into the field's range.
SHORT ClampedNumber(HWND hDlg, const NumberField& n) {
    // GetDlgItemInt reads unsigned here, so "-5", "" or "7x" all count as 0 and clamp to the
    // minimum. Examples for size: "3" gives 5, "999" gives 150, "40" stays 40.
    BOOL number = FALSE;
    const UINT value = GetDlgItemInt(hDlg, n.edit, &number, FALSE);
    return static_cast<SHORT>(std::clamp<UINT>(number ? value : 0, static_cast<UINT>(n.min), static_cast<UINT>(n.max)));
}

// Restores the defaults but keeps printing, the on/off switch set on the page.
void SetEditorDefaults(OEMMARK& wm) {
    const BYTE printing = wm.printing;  // the page's switch stays
    SetWatermarkDefaults(wm, 0);
    wm.printing = printing;
}

// Writes the six bitmaps in the table's order; FALSE when any of them could
// not be written (the others are still attempted).
bool WriteAllBitmaps(const OEMMARK& wm) {
    // No short-circuit, so one failed file does not stop the remaining ones from being written.
    bool all = true;
    for (const WatermarkBitmapFile& file : kWatermarkBitmapFiles)
        if (!WriteWatermarkBitmap(file, wm)) all = false;
    return all;
}

// Only a text mark renders files, and it does so even with an empty text. A failed write turns
// printing off but still closes when the text is set. With no text or file, the dialog closes only
// on IDYES, with printing off; any other answer leaves it open.
void OnOk(HWND hDlg, OEMMARK& wm) {
    if (wm.type == 0 && !WriteAllBitmaps(wm)) {
        // The old files stay; the watermark does not print until it is saved.
        wm.printing = 0;
        ShowDlgMsgBox(kMessageNotSaved);
    }
    const WCHAR first = wm.type == 0 ? wm.text[0] : wm.file[0];
    if (first != 0) {
        EndDialog(hDlg, 1);
        return;
    }
    if (ShowDlgMsgBox(kMessageNoText) == IDYES) {
        wm.printing = 0;
        EndDialog(hDlg, 1);
    }
}

BOOL OnInitDialog(HWND hDlg, LPARAM lParam) {
    // operator[] adds the entry even when init fails, so WM_DESTROY always has one to erase.
    EditorState& state = States()[hDlg];
    const auto page = reinterpret_cast<HWND>(lParam);
    // lParam is the property page window, whose user data holds the OEMUIPSPARAM.
    state.param = reinterpret_cast<POEMUIPSPARAM>(GetWindowLongPtrW(page, GWLP_USERDATA));
    if (state.param != nullptr) {
        state.dm = state.param->pPublicDM;
        state.dev = static_cast<POEMDEV>(state.param->pOEMDM);
    }
    // Without a record every control keeps its template state. TRUE lets the system set the
    // default focus.
    if (state.dm == nullptr) {
        VERBOSE(DLLTEXT("lpdm = NULL A\r\n"));
        return TRUE;
    }
    if (state.dev == nullptr) {
        VERBOSE(DLLTEXT("lpmy = NULL A\r\n"));
        return TRUE;
    }
    OEMMARK& wm = state.dev->wm;
    // A longer text from another program would be put back by the edit's
    // change handler again and again.
    wm.text[kTextChars] = 0;
    // Three characters, so an edit never holds more than 999 before it is clamped.
    for (const NumberField& n : kNumbers) SendDlgItemMessageW(hDlg, n.edit, EM_LIMITTEXT, 3, 0);
    ShowRecord(hDlg, wm);
    return TRUE;
}

BOOL OnCommand(HWND hDlg, int id, WORD code) {
    // Closes with 0 without touching the record.
    if (id == IDCANCEL) {
        EndDialog(hDlg, 0);
        return TRUE;
    }
    OEMMARK* mark = MarkOf(hDlg);
    // Without a record, OK still closes with 1, and all other commands are left unhandled.
    if (mark == nullptr) {
        if (id == IDOK) EndDialog(hDlg, 1);
        return id == IDOK;
    }
    OEMMARK& wm = *mark;
    if (const NumberField* n = NumberOfEdit(id)) {
        // Only content changes store the value; focus and other notifications go back to the
        // system.
        if (code != EN_CHANGE) return FALSE;
        wm.*n->field = ClampedNumber(hDlg, *n);
        if (id == IDC_WM_ANGLE) TraceMessageA("angle : %d\n", wm.angle);
        Redraw(hDlg);
        return TRUE;
    }
    switch (id) {
        case IDC_WM_TYPE_TEXT:
            if (wm.type == 0) return TRUE;
            wm.type = 0;
            ShowTypeControls(hDlg, wm);
            Redraw(hDlg);
            return TRUE;
        case IDC_WM_FIRST_ONLY:
            // The check boxes are BS_CHECKBOX, not automatic, so the handler toggles the field and
            // sets the check mark itself.
            wm.firstonly = wm.firstonly ? 0 : 1;
            Check(hDlg, IDC_WM_FIRST_ONLY, wm.firstonly != 0);
            return TRUE;
        // Runs for every notification of the edit. Putting the stored text back raises another
        // change, which reads the short text and stores it again unchanged.
        case IDC_WM_TEXT: {
            WCHAR text[kTextRead] = {};
            GetDlgItemTextW(hDlg, IDC_WM_TEXT, text, kTextRead);
            if (std::char_traits<char16_t>::length(text) > kTextChars)
                SetDlgItemTextW(hDlg, IDC_WM_TEXT, wm.text);
            else
                CopyFieldText(wm.text, std::size(wm.text), text);
            Redraw(hDlg);
            return TRUE;
        }
        case IDC_WM_UNDERLINE:
        case IDC_WM_BOLD:
        case IDC_WM_ITALIC: {
            // Toggled by hand as with the first-page box, because these buttons do not check
            // themselves.
            CHAR& style = id == IDC_WM_UNDERLINE ? wm.underline : id == IDC_WM_BOLD ? wm.bold : wm.italic;
            style = style ? 0 : 1;
            Check(hDlg, id, style != 0);
            Redraw(hDlg);
            return TRUE;
        }
        case IDC_WM_CHOOSE_FONT:
            // The dialog starts from the size in the edit, clamped. Writing the size back
            // afterwards raises EN_CHANGE, which stores it once more.
            wm.fontsize = ClampedNumber(hDlg, kNumbers[0]);
            ChooseMarkFont(hDlg, wm);
            SetDlgItemTextW(hDlg, IDC_WM_FONT_NAME, wm.fontname);
            SetDlgItemInt(hDlg, IDC_WM_SIZE, static_cast<UINT>(wm.fontsize), FALSE);
            ShowStyles(hDlg, wm);
            return TRUE;
        case IDC_WM_DEFAULTS:
            SetEditorDefaults(wm);
            ShowRecord(hDlg, wm);
            Redraw(hDlg);
            return TRUE;
        case IDOK:
            OnOk(hDlg, wm);
            return TRUE;
        default:
            return FALSE;
    }
}

// The spin bars are plain vertical scroll bars with no range, so the step is applied to the field
// itself. Thumb codes and SB_ENDSCROLL do nothing.
void OnSpin(HWND hDlg, HWND bar, WORD code) {
    OEMMARK* wm = MarkOf(hDlg);
    const NumberField* n = NumberOfSpin(GetDlgCtrlID(bar));
    if (wm == nullptr || n == nullptr || code == SB_ENDSCROLL) return;
    int step = 0;
    switch (code) {
        case SB_LINEUP: step = 1; break;
        case SB_LINEDOWN: step = -1; break;
        case SB_PAGEUP: step = 10; break;
        case SB_PAGEDOWN: step = -10; break;
        default: return;
    }
    // Wraps to the opposite end, not modulo. Size 150 + 1 gives 5, intensity 0 - 10 gives 100,
    // angle 355 + 10 gives 0. Writing the edit raises EN_CHANGE, which stores the value and
    // redraws.
    int value = wm->*n->field + step;
    if (value > n->max) value = n->min;
    if (value < n->min) value = n->max;
    wm->*n->field = static_cast<SHORT>(value);
    SetDlgItemInt(hDlg, n->edit, static_cast<UINT>(value), FALSE);
}

// What a preview changes in the drawing context, put back when it is done.
class SavedContext {
public:
    explicit SavedContext(HDC hdc)
        : hdc_(hdc),
          font_(SelectObject(hdc, GetStockObject(SYSTEM_FONT))),
          mode_(SetBkMode(hdc, TRANSPARENT)),
          color_(SetTextColor(hdc, 0)),
          back_(SetBkColor(hdc, RGB(255, 255, 255))),
          align_(SetTextAlign(hdc, TA_LEFT | TA_TOP)) {
        // Selecting is the one way to learn the selected font: it goes back.
        SelectObject(hdc, font_);
    }
    ~SavedContext() {
        SelectObject(hdc_, font_);
        SetBkMode(hdc_, mode_);
        SetTextColor(hdc_, color_);
        SetBkColor(hdc_, back_);
        SetTextAlign(hdc_, align_);
    }
    SavedContext(const SavedContext&) = delete;
    SavedContext& operator=(const SavedContext&) = delete;

private:
    HDC hdc_;
    HGDIOBJ font_;
    int mode_;
    COLORREF color_;
    COLORREF back_;
    UINT align_;
};

// One-pixel black border, drawn last so that neither text nor image covers it.
void FrameItem(const DRAWITEMSTRUCT& item) {
    FrameRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The font of the text preview: the context's font made small, in the
// record's angle and styles.
LOGFONTW PreviewFont(HDC hdc, const OEMMARK& wm) {
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    LOGFONTW lf{};
    lf.lfCharSet = tm.tmCharSet;
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    lf.lfWeight = tm.tmWeight;
    lf.lfPitchAndFamily = tm.tmPitchAndFamily;
    const int size = wm.fontsize;
    const int b = size >= 10 ? size / 10 : 1;
    const int a = b >= 2 ? b / 2 : 1;
    lf.lfHeight = b + 8;
    lf.lfWidth = a + 4;
    lf.lfEscapement = wm.angle * 10;
    lf.lfItalic = static_cast<BYTE>(wm.italic);
    lf.lfUnderline = static_cast<BYTE>(wm.underline);
    lf.lfStrikeOut = static_cast<BYTE>(wm.strikeout);
    lf.lfWeight = wm.bold ? FW_BOLD : FW_NORMAL;
    CopyFieldText(lf.lfFaceName, LF_FACESIZE, wm.fontname);
    return lf;
}

// A device-independent bitmap read from a bitmap file: its header and
// palette, and its pixels.
struct FileBitmap {
    std::vector<BYTE> info;  // BITMAPINFOHEADER and the colour table
    std::vector<BYTE> bits;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(info.data()); }
};

// Fills bitmap only on success; a failed read leaves it as it was.
bool ReadBitmapFile(const WCHAR* path, FileBitmap& bitmap) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(file, nullptr);
    std::vector<BYTE> data;
    DWORD read = 0;
    if (size != INVALID_FILE_SIZE && size <= kMaxPreviewFile) {
        data.resize(size);
        if (!ReadFile(file, data.data(), size, &read, nullptr)) read = 0;
    }
    CloseHandle(file);
    // A file over the limit or of unknown size leaves read at 0, which cannot equal its size. An
    // empty file fails the minimum-size test.
    if (read != size || size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return false;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    std::memcpy(&fh, data.data(), sizeof fh);
    std::memcpy(&ih, data.data() + sizeof fh, sizeof ih);
    if (fh.bfType != 0x4D42 || ih.biSize < sizeof ih || ih.biCompression != BI_RGB || ih.biWidth <= 0 ||
        ih.biHeight == 0 || ih.biWidth > 65536 || ih.biHeight > 65536 || ih.biHeight < -65536)
        return false;
    const int depth = ih.biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return false;
    DWORD colors = 0;
    // Paletted images get biClrUsed entries when that is below the full count, otherwise 1 <<
    // depth. So an 8-bit file with 0 or 300 gets 256.
    if (depth <= 8) colors = ih.biClrUsed != 0 && ih.biClrUsed < (1u << depth) ? ih.biClrUsed : 1u << depth;
    const size_t infoEnd = sizeof fh + ih.biSize + colors * sizeof(RGBQUAD);
    // Rows are padded to 4 bytes: a width of 100 at 1 bit gives 16 bytes, and at 24 bits gives
    // 300.
    const size_t stride = ((static_cast<size_t>(ih.biWidth) * depth + 31) / 32) * 4;
    // A negative height is a top-down image; the row count is its absolute value.
    const size_t rows = static_cast<size_t>(ih.biHeight < 0 ? -ih.biHeight : ih.biHeight);
    // The palette, and all rows starting at bfOffBits, must lie inside the bytes read.
    if (infoEnd > data.size() || fh.bfOffBits > data.size() || data.size() - fh.bfOffBits < stride * rows) return false;
    // A longer header is cut to 40 bytes. Its palette is taken from just after the header's own
    // size.
    ih.biSize = sizeof ih;
    ih.biClrUsed = colors;
    bitmap.info.resize(sizeof ih + colors * sizeof(RGBQUAD));
    std::memcpy(bitmap.info.data(), &ih, sizeof ih);
    std::memcpy(bitmap.info.data() + sizeof ih, data.data() + infoEnd - colors * sizeof(RGBQUAD),
                colors * sizeof(RGBQUAD));
    bitmap.bits.assign(data.begin() + fh.bfOffBits, data.begin() + fh.bfOffBits + static_cast<long>(stride * rows));
    return true;
}

// Lightens or darkens the image's colours through the tone table.
void ToneBitmap(FileBitmap& bitmap, const BYTE (&table)[256]) {
    const BITMAPINFOHEADER& ih = bitmap.Header();
    if (ih.biBitCount <= 8) {
        auto* colors = reinterpret_cast<RGBQUAD*>(bitmap.info.data() + sizeof(BITMAPINFOHEADER));
        for (DWORD i = 0; i < ih.biClrUsed; ++i) {
            colors[i].rgbRed = table[colors[i].rgbRed];
            colors[i].rgbGreen = table[colors[i].rgbGreen];
            colors[i].rgbBlue = table[colors[i].rgbBlue];
        }
    } else if (ih.biBitCount == 24) {
        for (BYTE& b : bitmap.bits) b = table[b];
    }
}

// a x b / c rounded to the nearest, as the system's MulDiv.
LONG MulDivRounded(LONG a, LONG b, LONG c) {
    // Computed in 64 bits, then half of c is added away from zero. 10 x 96 / 72 gives 996 / 72 =
    // 13; -10 gives -13. c must be nonzero.
    const int64_t product = static_cast<int64_t>(a) * b;
    return static_cast<LONG>((product + (product < 0 ? -c / 2 : c / 2)) / c);
}

struct Place {
    int x, y, cx, cy;
};

// Where the image goes in the preview's client area of W x H pixels.
std::vector<Place> BitmapPlaces(const OEMMARK& wm, const RECT& client, int w, int h) {
    const int W = client.right - client.left;
    const int H = client.bottom - client.top;
    int bw = w / 30;
    if (bw < 1) bw = 2;
    int bh = h / 30;
    if (bh < 2) bh = 3;
    const int s = wm.imagesize;
    // Centred, moved by the offsets in steps of a sixth of the free room.
    auto centred = [&](int u, int v) {
        int x = client.left, y = client.top;
        if (W - u > 0) x += (W - u) / 2;
        if (H - v > 0) y += (H - v) / 2;
        // An offset of 30 moves by a sixth of the free room: W 200 and u 20 leave 180, so +30
        // pixels.
        x += wm.xoffset * ((W - u) / 6) / 30;
        y += wm.yoffset * ((H - v) / 6) / 30;
        return Place{x, y, u, v};
    };
    switch (wm.format) {
        case 1:
            return {Place{client.left, client.top, W, H}};
        case 2: {
            std::vector<Place> tiles;
            for (int y = client.top; y < client.bottom; y += bh)
                for (int x = client.left; x < client.right; x += bw) {
                    // Once less than two tiles' width is left, the tile spans the rest and the row
                    // ends. W 25 and bw 10 give tiles of 10 and 15. Rows keep full height, so the
                    // last row may pass the bottom edge.
                    const int width = client.right - x < 2 * bw ? client.right - x : bw;
                    tiles.push_back(Place{x, y, width, bh});
                    if (width != bw) break;
                }
            return tiles;
        }
        case 3: {
            if (s == 100) return {Place{client.left, client.top, W, H}};
            const int u = bw + s * (s < 0 ? bw / 3 : (W - bw) / 3) / 30;
            const int v = bh + s * (s < 0 ? bh / 3 : (H - bh) / 3) / 30;
            return {centred(u, v)};
        }
        default:
            return {centred(bw, bh)};
    }
}

}  // namespace

// A screen Arial of wm.fontsize logical units is created and read back, giving a complete LOGFONT
// to start the dialog from. Its height is then set to the point size in pixels: 20 pt at 96 dpi
// gives 27. Cancelling leaves the record unchanged; the result is always TRUE.
BOOL ChooseMarkFont(HWND hDlg, OEMMARK& wm) {
    const HDC hdc = GetDC(hDlg);
    LOGFONTW start{};
    start.lfHeight = wm.fontsize;
    start.lfWeight = FW_DONTCARE;
    start.lfCharSet = ANSI_CHARSET;
    start.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    CopyFieldText(start.lfFaceName, LF_FACESIZE, u"Arial");
    const HFONT arial = CreateFontIndirectW(&start);
    const HGDIOBJ old = SelectObject(hdc, arial);
    LOGFONTW lf{};
    GetObjectW(arial, sizeof lf, &lf);
    lf.lfHeight = MulDivRounded(wm.fontsize, GetDeviceCaps(hdc, LOGPIXELSY), 72);
    lf.lfCharSet = ANSI_CHARSET;
    if (wm.bold) lf.lfWeight = FW_BOLD;
    lf.lfItalic = static_cast<BYTE>(wm.italic);
    lf.lfUnderline = static_cast<BYTE>(wm.underline);
    lf.lfStrikeOut = static_cast<BYTE>(wm.strikeout);
    CopyFieldText(lf.lfFaceName, LF_FACESIZE, wm.fontname);

    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = hDlg;
    cf.hDC = hdc;
    cf.lpLogFont = &lf;
    // CF_INITTOLOGFONTSTRUCT opens the dialog on lf; CF_EFFECTS adds colour, underline and
    // strikeout.
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf.rgbColors = wm.fontcolor;
    if (ChooseFontW(&cf)) {
        wm.fontcolor = cf.rgbColors;
        // The dialog offers sizes beyond what the bitmaps are made for.
        wm.fontsize = static_cast<SHORT>(std::clamp(cf.iPointSize / 10, 5, 150));
        // Bold only at exactly 700; a weight of 600 clears it.
        wm.bold = lf.lfWeight == FW_BOLD ? 1 : 0;
        wm.italic = static_cast<CHAR>(lf.lfItalic != 0);
        wm.underline = static_cast<CHAR>(lf.lfUnderline != 0);
        wm.strikeout = static_cast<CHAR>(lf.lfStrikeOut != 0);
        CopyFieldText(wm.fontname, std::size(wm.fontname), lf.lfFaceName);
    }
    SelectObject(hdc, old);
    DeleteObject(arial);
    ReleaseDC(hDlg, hdc);
    return TRUE;
}

BOOL DrawTextWatermarkPreview(const DRAWITEMSTRUCT* item) {
    // When there is no record, only the white fill and the frame are drawn.
    const OEMMARK* wm = MarkOf(GetParent(item->hwndItem));
    const HDC hdc = item->hDC;
    SavedContext saved(hdc);
    FillRect(hdc, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(hdc, TRANSPARENT);
    if (wm != nullptr) {
        const LOGFONTW lf = PreviewFont(hdc, *wm);
        const HFONT font = CreateFontIndirectW(&lf);
        SelectObject(hdc, font);
        SetTextColor(hdc, WatermarkTextColor(*wm));
        // The button's window rectangle in its own client coordinates, grown
        // by one pixel on every side.
        RECT r{};
        GetClientRect(item->hwndItem, &r);
        r = RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
        // Centred across, with its top at mid-height. xoffset moves it right and yoffset moves it
        // up. A client area of 0..100 becomes -1..101, which gives x = 50.
        SetTextAlign(hdc, TA_CENTER | TA_TOP);
        const int x = r.left + (r.right - r.left) / 2 + wm->xoffset;
        const int y = r.top + (r.bottom - r.top) / 2 - wm->yoffset;
        TextOutW(hdc, x, y, wm->text, static_cast<int>(std::char_traits<char16_t>::length(wm->text)));
        // The created font must be deselected before DeleteObject.
        SelectObject(hdc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    FrameItem(*item);
    return TRUE;
}

BOOL DrawBitmapWatermarkPreview(const DRAWITEMSTRUCT* item) {
    const OEMMARK* wm = MarkOf(GetParent(item->hwndItem));
    const HDC hdc = item->hDC;
    SavedContext saved(hdc);
    FillRect(hdc, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // HALFTONE keeps detail when a large image is shrunk. The old mode is put back after the
    // frame.
    const int oldStretch = SetStretchBltMode(hdc, HALFTONE);
    SetBkMode(hdc, TRANSPARENT);
    SetBkColor(hdc, RGB(255, 255, 255));
    FileBitmap bitmap;
    if (wm != nullptr && ReadBitmapFile(wm->file, bitmap)) {
        BYTE table[256];
        std::iota(std::begin(table), std::end(table), 0);
        // Intensity 100 gives -100, 50 gives 0, 0 gives 100; the table starts as the identity.
        const SHORT tone = static_cast<SHORT>(2 * (50 - WatermarkIntensity(*wm)));
        BuildToneCurve(table, 256, tone, tone);
        ToneBitmap(bitmap, table);
        RECT client{};
        GetClientRect(item->hwndItem, &client);
        const BITMAPINFOHEADER& ih = bitmap.Header();
        const int w = ih.biWidth, h = ih.biHeight < 0 ? -ih.biHeight : ih.biHeight;
        for (const Place& p : BitmapPlaces(*wm, client, w, h))
            StretchDIBits(hdc, p.x, p.y, p.cx, p.cy, 0, 0, w, h, bitmap.bits.data(), bitmap.Info(), DIB_RGB_COLORS,
                          SRCCOPY);
    }
    FrameItem(*item);
    SetStretchBltMode(hdc, oldStretch);
    return TRUE;
}

// WM_VSCROLL carries the scroll bar's window in lParam. WM_DESTROY erases the entry and returns
// FALSE, leaving the message to the default handling.
INT_PTR WatermarkDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(hDlg, lParam);
        case WM_COMMAND:
            return OnCommand(hDlg, LOWORD(wParam), HIWORD(wParam));
        case WM_VSCROLL:
            OnSpin(hDlg, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
            return TRUE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            const OEMMARK* wm = MarkOf(hDlg);
            // Only full redraws of the preview are painted here; focus and selection drawing
            // return FALSE.
            if (item == nullptr || item->CtlID != IDC_WM_PREVIEW || (item->itemAction & ODA_DRAWENTIRE) == 0 ||
                wm == nullptr)
                return FALSE;
            return wm->type == 0 ? DrawTextWatermarkPreview(item) : DrawBitmapWatermarkPreview(item);
        }
        case WM_CLOSE:
            EndDialog(hDlg, 0);
            return TRUE;
        case WM_DESTROY:
            States().erase(hDlg);
            return FALSE;
        default:
            return FALSE;
    }
}

// Positions are in dialog units. The style group and the image size group share the same
// rectangle, since only one set is shown at a time. The preview is an owner-drawn button, so it is
// painted through WM_DRAWITEM, and the spin bars are plain scroll bars that report through
// WM_VSCROLL.
tz::user::DialogTemplate WatermarkEditorTemplate() {
    using tz::user::DialogItem;
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    constexpr DWORD kLabel = SS_LEFT;
    constexpr DWORD kEdit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
    constexpr DWORD kSpin = SBS_VERT;
    constexpr DWORD kCheck = BS_CHECKBOX | WS_TABSTOP;
    constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
    constexpr DWORD kGroup = BS_GROUPBOX;
    return tz::user::DialogTemplate{
        IDD_WATERMARK_EDITOR, kStyle, u"Watermark", 0, 0, 300, 190, u"MS Shell Dlg", 8,
        {
            DialogItem{IDC_WM_PREVIEW, u"Button", BS_OWNERDRAW, u"", 7, 7, 110, 145},
            DialogItem{IDC_STATIC, u"Static", kLabel, u"类型:", 126, 9, 40, 8},
            DialogItem{IDC_WM_TYPE_TEXT, u"Button", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, u"文本", 172, 8, 50, 10},
            DialogItem{IDC_WM_TYPE_BITMAP, u"Button", BS_RADIOBUTTON | WS_TABSTOP, u"Bitmap", 226, 8, 50, 10, true},
            DialogItem{IDC_WM_TEXT_LABEL, u"Static", kLabel, u"内容:", 126, 27, 40, 8},
            DialogItem{IDC_WM_TEXT, u"Edit", kEdit, u"", 172, 25, 120, 14},
            DialogItem{IDC_WM_FONT_LABEL, u"Static", kLabel, u"字体:", 126, 46, 40, 8},
            DialogItem{IDC_WM_FONT_NAME, u"Static", kLabel, u"", 172, 46, 62, 8},
            DialogItem{IDC_WM_CHOOSE_FONT, u"Button", kPush, u"&字体设置", 238, 43, 54, 14},
            DialogItem{IDC_WM_SIZE_LABEL, u"Static", kLabel, u"字体大小:", 126, 65, 44, 8},
            DialogItem{IDC_WM_SIZE, u"Edit", kEdit, u"", 172, 63, 32, 14},
            DialogItem{IDC_WM_SIZE_SPIN, u"ScrollBar", kSpin, u"", 204, 63, 10, 14},
            DialogItem{IDC_WM_INTENSITY_LABEL, u"Static", kLabel, u"亮度:", 126, 84, 40, 8},
            DialogItem{IDC_WM_INTENSITY, u"Edit", kEdit, u"", 172, 82, 32, 14},
            DialogItem{IDC_WM_INTENSITY_SPIN, u"ScrollBar", kSpin, u"", 204, 82, 10, 14},
            DialogItem{IDC_WM_STYLE_GROUP, u"Button", kGroup, u"字形", 126, 100, 166, 28},
            DialogItem{IDC_WM_UNDERLINE, u"Button", kCheck, u"下划线", 134, 112, 46, 10},
            DialogItem{IDC_WM_BOLD, u"Button", kCheck, u"加粗", 186, 112, 40, 10},
            DialogItem{IDC_WM_ITALIC, u"Button", kCheck, u"斜体", 234, 112, 40, 10},
            DialogItem{IDC_WM_IMAGE_SIZE_GROUP, u"Button", kGroup, u"Image Size", 126, 100, 166, 28, true},
            DialogItem{IDC_WM_IMAGE_SMALLER, u"Static", kLabel, u"-", 134, 113, 10, 8, true},
            DialogItem{IDC_WM_IMAGE_LARGER, u"Static", kLabel, u"+", 278, 113, 10, 8, true},
            DialogItem{IDC_WM_ANGLE_LABEL, u"Static", kLabel, u"旋转:", 126, 137, 40, 8},
            DialogItem{IDC_WM_ANGLE, u"Edit", kEdit, u"", 172, 135, 32, 14},
            DialogItem{IDC_WM_ANGLE_SPIN, u"ScrollBar", kSpin, u"", 204, 135, 10, 14},
            DialogItem{IDC_WM_DEGREES, u"Static", kLabel, u"度", 218, 137, 12, 8},
            DialogItem{IDC_WM_FIRST_ONLY, u"Button", kCheck, u"只在第一页打印水印", 7, 158, 110, 10},
            DialogItem{IDC_WM_DEFAULTS, u"Button", kPush, u"&恢复默认值", 126, 168, 58, 14},
            DialogItem{IDOK, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"&确认", 188, 168, 50, 14},
            DialogItem{IDCANCEL, u"Button", kPush, u"&取消", 242, 168, 50, 14},
        }};
}
