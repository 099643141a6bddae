/*
 * Runs the other-options property page, which edits the plug-in's OEMDEV record and the public
 * DEVMODE through the parameter block that WM_INITDIALOG receives. OnInitDialog keeps a PageState
 * for each page window in a process-wide map and also stores the block in GWLP_USERDATA, where
 * PageNotifyHandler reads it. OnCommand and OnScroll then change the record in place and tell the
 * sheet with PSM_CHANGED. ShowRecord pushes every field into its control, and EnableOptionControls
 * greys the controls under each unchecked box. WM_DESTROY removes the map entry, after which the
 * handlers that read the state find none and do nothing.
 */
#include "ui/other_options_page.h"

#include <algorithm>
#include <map>
#include <string>

#include "common/debug_trace.h"
#include "common/oemdev.h"
#include "common/paper.h"
#include "platform/text/text.h"
#include "platform/user/controls.h"
#include "platform/user/help.h"
#include "platform/user/propsheet.h"
#include "ui/driver_data.h"
#include "ui/intrface.h"
#include "ui/page_notify.h"
#include "ui/paper_lookup.h"
#include "ui/watermark_editor.h"

namespace {

// Bounds of the zoom ratio in percent, applied both to typed values and to scroll steps.
constexpr int kMinRatio = 50;
constexpr int kMaxRatio = 200;
// The number of characters ContrastValue keeps from the edit box.
constexpr size_t kContrastChars = 9;

// What the page keeps while it lives.
struct PageState {
    // Taken from the page's PROPSHEETPAGEW lParam; dev and dm point at its private and public
    // records, which the page writes in place.
    POEMUIPSPARAM param = nullptr;
    POEMDEV dev = nullptr;
    PDEVMODEW dm = nullptr;
    // The same value SetDefaults gives ZoomPaperSize. It is replaced by the DEVMODE's dmPaperSize
    // at initialisation and is what FitRatio measures against.
    SHORT publicPaper = 9;  // the public paper number at initialisation
    // Once true, each command that ends in OnCommand's common tail sends PSM_CHANGED again.
    bool changed = false;
};

// A function-local static, so the map is built on first use; it is keyed by page window so that
// each open page has its own entry.
std::map<HWND, PageState>& States() {
    static std::map<HWND, PageState> states;
    return states;
}

// Null for a window that was never initialised or has already been destroyed.
PageState* StateOf(HWND hDlg) {
    const auto it = States().find(hDlg);
    return it == States().end() ? nullptr : &it->second;
}

// Sent to the parent property sheet with this page's handle, marking the page as changed.
void TellChanged(HWND hDlg) { SendMessageW(GetParent(hDlg), PSM_CHANGED, reinterpret_cast<WPARAM>(hDlg), 0); }

void Check(HWND hDlg, int id, bool on) { CheckDlgButton(hDlg, id, on ? BST_CHECKED : BST_UNCHECKED); }

// For this radio pair and the two below, a field value of 1 checks the second button and any other
// value checks the first.
void ShowLocation(HWND hDlg, const OEMDEV& dev) {
    CheckRadioButton(hDlg, IDC_UPPER_LEFT, IDC_CENTER, dev.ZoomLocation == 1 ? IDC_CENTER : IDC_UPPER_LEFT);
}
void ShowPlacement(HWND hDlg, const OEMDEV& dev) {
    CheckRadioButton(hDlg, IDC_VISIBLE, IDC_HIDDEN, dev.wm.placement == 1 ? IDC_HIDDEN : IDC_VISIBLE);
}
void ShowColorMode(HWND hDlg, const OEMDEV& dev) {
    CheckRadioButton(hDlg, IDC_RED_BLACK, IDC_GREEN_BLACK, dev.ColorMode == 1 ? IDC_GREEN_BLACK : IDC_RED_BLACK);
}

// Every control shows its field and the dependent controls follow their
// check boxes.
void ShowRecord(HWND hDlg, const OEMDEV& dev) {
    Check(hDlg, IDC_ZOOM, dev.ZoomOptions != 0);
    SendDlgItemMessageW(hDlg, IDC_OUTPUT_PAPER, CB_SETCURSEL, static_cast<WPARAM>(PaperIdToComboIndex(dev.ZoomPaperSize)), 0);
    SetDlgItemInt(hDlg, IDC_ZOOM_RATIO, static_cast<UINT>(dev.ZoomRatio), FALSE);
    ShowLocation(hDlg, dev);
    Check(hDlg, IDC_MANUAL_DUPLEX, dev.ManuDblPrtFlag != 0);
    Check(hDlg, IDC_WATERMARK, dev.wm.printing != 0);
    Check(hDlg, IDC_CONTRAST, dev.Contrast != 0);
    ShowPlacement(hDlg, dev);
    ShowColorMode(hDlg, dev);
    SetDlgItemTextW(hDlg, IDC_CONTRAST_VALUE, dev.ContrastValue);
    // Enabling comes after the values, so controls under an unchecked box still show the record,
    // greyed.
    EnableOptionControls(hDlg, IDC_ZOOM, dev.ZoomOptions != 0);
    EnableOptionControls(hDlg, IDC_WATERMARK, dev.wm.printing != 0);
    EnableOptionControls(hDlg, IDC_CONTRAST, dev.Contrast != 0);
}

// The ratio that fits the page's public paper onto the zoom paper.
SHORT FitRatio(const OEMDEV& dev, SHORT publicPaper) {
    // Example: target width 200 and length 300 against current width 100 and length 200 give
    // min(200, 150) = 150, the largest whole percentage at which both sides fit.
    const OEMPAPER& target = PaperTable[PaperIdToIndex(dev.ZoomPaperSize)];
    const OEMPAPER& current = PaperTable[PaperIdToIndex(publicPaper)];
    // A zero or negative current size would divide by zero, so the old ratio stands.
    if (current.width <= 0 || current.length <= 0) return dev.ZoomRatio;
    return static_cast<SHORT>(std::min(target.width * 100 / current.width, target.length * 100 / current.length));
}

// Also resets fields the page does not show: the letterhead, the duplex side and edge, the poster
// flag and the resolution.
void SetDefaults(OEMDEV& dev) {
    dev.ZoomPaperSize = 9;
    dev.ZoomOptions = 0;
    dev.ZoomTo = 0;
    dev.ZoomLocation = 0;
    dev.Poster = 0;
    dev.ZoomRatio = 100;
    dev.DSided = 0;
    dev.ds_edge = 0;
    dev.lh.printing = 0;
    dev.lh.placement = 1;
    dev.wm.printing = 0;
    dev.wm.placement = 0;
    dev.xResolution = 0;
    dev.ColorMode = 0;
    dev.Contrast = 0;
    dev.ManuDblPrtFlag = 0;
    CopyFieldText(dev.ContrastValue, std::size(dev.ContrastValue), u"1.0");
}

BOOL OnInitDialog(HWND hDlg, LPARAM lParam) {
    VERBOSE(DLLTEXT("OtherOptionsDlgProc - WM_INITDIALOG() \r\n"));
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    PageState& state = States()[hDlg];
    // The same lParam goes into GWLP_USERDATA so that PageNotifyHandler can find the records
    // without this map.
    if (psp != nullptr && psp->lParam != 0) {
        state.param = reinterpret_cast<POEMUIPSPARAM>(psp->lParam);
        SetWindowLongPtrW(hDlg, GWLP_USERDATA, psp->lParam);
        state.dev = static_cast<POEMDEV>(state.param->pOEMDM);
        state.dm = state.param->pPublicDM;
    }
    // Without both records the controls stay unfilled, and the map entry remains until WM_DESTROY.
    if (state.dm == nullptr) {
        VERBOSE(DLLTEXT("lpdm = NULL A\r\n"));
        return FALSE;
    }
    if (state.dev == nullptr) {
        VERBOSE(DLLTEXT("lpmy = NULL A\r\n"));
        return FALSE;
    }
    ReadHelpFileName();
    // Captured once; later zoom-paper choices fit against this paper.
    state.publicPaper = state.dm->dmPaperSize;
    OEMDEV& dev = *state.dev;

    FillOutputPaperCombo(hDlg);
    // At most three digits, so 999 at most, which the ratio handler clamps to 200.
    SendDlgItemMessageW(hDlg, IDC_ZOOM_RATIO, EM_LIMITTEXT, 3, 0);
    // With zoom off the record carries 100, so a leftover ratio is neither shown nor kept.
    if (dev.ZoomOptions == 0 && dev.ZoomRatio != 100) dev.ZoomRatio = 100;
    ShowRecord(hDlg, dev);
    return TRUE;
}

// A command of the page; TRUE when the sheet was told of the change at once.
BOOL OnCommand(HWND hDlg, int id, WORD code) {
    PageState* state = StateOf(hDlg);
    if (state == nullptr || state->dev == nullptr || state->dm == nullptr) return FALSE;
    OEMDEV& dev = *state->dev;
    switch (id) {
        case IDC_ZOOM:
            // Other notification codes from the button are answered as unhandled.
            if (code != BN_CLICKED) return FALSE;
            // IDC_ZOOM is a plain BS_CHECKBOX, so the page flips the field and sets the check
            // itself.
            dev.ZoomOptions = dev.ZoomOptions ? 0 : 1;
            Check(hDlg, IDC_ZOOM, dev.ZoomOptions != 0);
            EnableOptionControls(hDlg, IDC_ZOOM, dev.ZoomOptions != 0);
            state->changed = true;
            InvalidateRect(hDlg, nullptr, TRUE);
            break;
        case IDC_OUTPUT_PAPER: {
            if (code != CBN_SELENDOK) return FALSE;
            // CB_GETCURSEL answers -1 when nothing is selected, and picking the entry already in
            // the record changes nothing.
            const auto position = static_cast<SHORT>(SendDlgItemMessageW(hDlg, IDC_OUTPUT_PAPER, CB_GETCURSEL, 0, 0));
            if (position < 0 || position == PaperIdToComboIndex(dev.ZoomPaperSize)) break;
            dev.ZoomPaperSize = ComboIndexToPaperId(position);
            // Choosing a zoom paper recomputes the ratio so the page's paper fits it, replacing
            // any typed ratio.
            dev.ZoomRatio = FitRatio(dev, state->publicPaper);
            SetDlgItemInt(hDlg, IDC_ZOOM_RATIO, static_cast<UINT>(dev.ZoomRatio), FALSE);
            state->changed = true;
            break;
        }
        case IDC_ZOOM_RATIO: {
            BOOL number = FALSE;
            // Runs for every notification code of the edit box. A non-number keeps the old ratio
            // but still counts as a change; 30 becomes 50 and 999 becomes 200.
            const UINT value = GetDlgItemInt(hDlg, IDC_ZOOM_RATIO, &number, FALSE);
            if (number) dev.ZoomRatio = static_cast<SHORT>(std::clamp<UINT>(value, kMinRatio, kMaxRatio));
            state->changed = true;
            TellChanged(hDlg);
            return TRUE;
        }
        case IDC_UPPER_LEFT:
        case IDC_CENTER: {
            if (code != BN_CLICKED) return FALSE;
            // A value of 1 means centre and 0 means upper left; the radios are redrawn only while
            // the page holds a change.
            const SHORT location = id == IDC_CENTER ? 1 : 0;
            if (dev.ZoomLocation != location) state->changed = true;
            dev.ZoomLocation = location;
            if (state->changed) ShowLocation(hDlg, dev);
            break;
        }
        case IDC_WATERMARK:
            if (code != BN_CLICKED) return FALSE;
            dev.wm.printing = dev.wm.printing ? 0 : 1;
            Check(hDlg, IDC_WATERMARK, dev.wm.printing != 0);
            EnableOptionControls(hDlg, IDC_WATERMARK, dev.wm.printing != 0);
            state->changed = true;
            // A watermark and a letterhead never print together.
            if (dev.lh.printing) dev.lh.printing = 0;
            InvalidateRect(hDlg, nullptr, TRUE);
            break;
        case IDC_EDIT_WATERMARK: {
            if (code != BN_CLICKED) return FALSE;
            // A modal editor, owned by this page and given the page window as its parameter; an
            // answer of 1 counts as a change.
            const INT_PTR result = DialogBoxParamW(static_cast<HINSTANCE>(ModuleHandle()),
                                                   MAKEINTRESOURCEW(IDD_WATERMARK_EDITOR), hDlg, &WatermarkDlgProc,
                                                   reinterpret_cast<LPARAM>(hDlg));
            state->changed = result == 1;
            // After the editor returns, the check box and its controls are set again from
            // wm.printing.
            Check(hDlg, IDC_WATERMARK, dev.wm.printing != 0);
            EnableOptionControls(hDlg, IDC_WATERMARK, dev.wm.printing != 0);
            if (result == 1) InvalidateRect(hDlg, nullptr, TRUE);
            break;
        }
        case IDC_VISIBLE:
        case IDC_HIDDEN: {
            if (code != BN_CLICKED) return FALSE;
            const BYTE placement = id == IDC_HIDDEN ? 1 : 0;
            if (dev.wm.placement != placement) state->changed = true;
            dev.wm.placement = placement;
            // The hidden watermark is printed from text only.
            if (placement == 1) dev.wm.type = 0;
            if (state->changed) ShowPlacement(hDlg, dev);
            break;
        }
        case IDC_DEFAULTS:
            if (code != BN_CLICKED) return FALSE;
            // ShowRecord repaints every control, and its enable state, from the defaults.
            SetDefaults(dev);
            ShowRecord(hDlg, dev);
            state->changed = true;
            break;
        case IDC_RED_BLACK:
        case IDC_GREEN_BLACK: {
            if (code != BN_CLICKED) return FALSE;
            const SHORT mode = id == IDC_GREEN_BLACK ? 1 : 0;
            if (dev.ColorMode != mode) state->changed = true;
            dev.ColorMode = mode;
            ShowColorMode(hDlg, dev);
            break;
        }
        case IDC_MANUAL_DUPLEX:
            if (code != BN_CLICKED) return FALSE;
            // IDC_MANUAL_DUPLEX is a BS_AUTOCHECKBOX, so the system has already toggled the check
            // and only the field flips here.
            dev.ManuDblPrtFlag = dev.ManuDblPrtFlag ? 0 : 1;
            state->changed = true;
            TellChanged(hDlg);
            return TRUE;
        case IDC_CONTRAST:
            if (code != BN_CLICKED) return FALSE;
            dev.Contrast = dev.Contrast ? 0 : 1;
            EnableOptionControls(hDlg, IDC_CONTRAST, dev.Contrast != 0);
            state->changed = true;
            TellChanged(hDlg);
            return TRUE;
        case IDC_CONTRAST_VALUE: {
            // A longer text is cut to the nine characters the record keeps.
            WCHAR text[64] = {};
            GetDlgItemTextW(hDlg, IDC_CONTRAST_VALUE, text, static_cast<int>(std::size(text)));
            text[kContrastChars] = 0;
            CopyFieldText(dev.ContrastValue, std::size(dev.ContrastValue), text);
            break;
        }
        default:
            return FALSE;
    }
    // The common tail for commands that break out of the switch; the FALSE answer leaves the
    // message to default handling.
    if (state->changed) TellChanged(hDlg);
    return FALSE;
}

void OnScroll(HWND hDlg, HWND bar, WORD code) {
    PageState* state = StateOf(hDlg);
    // Only the zoom scroll bar counts here. Codes other than line and page moves leave a zero
    // step.
    if (state == nullptr || state->dev == nullptr || bar != GetDlgItem(hDlg, IDC_ZOOM_SCROLL) || code == SB_ENDSCROLL)
        return;
    int step = 0;
    switch (code) {
        // Up raises the ratio: SB_PAGEUP takes 100 to 110, and takes 195 to 205, which the clamp
        // turns into 200.
        case SB_LINEUP: step = 1; break;
        case SB_LINEDOWN: step = -1; break;
        case SB_PAGEUP: step = 10; break;
        case SB_PAGEDOWN: step = -10; break;
        default: break;
    }
    const int ratio = std::clamp(state->dev->ZoomRatio + step, kMinRatio, kMaxRatio);
    if (ratio != state->dev->ZoomRatio) {
        state->dev->ZoomRatio = static_cast<SHORT>(ratio);
        // Setting the edit text makes the edit box send EN_CHANGE, which reaches the ratio handler
        // in OnCommand and marks the change there.
        SetDlgItemInt(hDlg, IDC_ZOOM_RATIO, static_cast<UINT>(ratio), FALSE);
    }
}

}  // namespace

// group is the id of the check box that leads the controls; any other id does nothing.
void EnableOptionControls(HWND hDlg, int group, BOOL on) {
    static constexpr int kZoom[] = {IDC_OUTPUT_PAPER_LABEL, IDC_OUTPUT_PAPER, IDC_ZOOM_RATIO_LABEL, IDC_ZOOM_RATIO,
                                    IDC_PERCENT,            IDC_LOCATION_LABEL, IDC_UPPER_LEFT,    IDC_CENTER};
    static constexpr int kWatermark[] = {IDC_EDIT_WATERMARK, IDC_WATERMARK_TYPE, IDC_VISIBLE, IDC_HIDDEN};
    static constexpr int kContrast[] = {IDC_CONTRAST_VALUE};
    // A generic lambda, so the three arrays of different lengths share one loop.
    auto enable = [&](const auto& ids) {
        for (const int id : ids) EnableWindow(GetDlgItem(hDlg, id), on);
    };
    if (group == IDC_ZOOM) enable(kZoom);
    if (group == IDC_WATERMARK) enable(kWatermark);
    if (group == IDC_CONTRAST) enable(kContrast);
}

void FillOutputPaperCombo(HWND hDlg) {
    PageState* state = StateOf(hDlg);
    if (state == nullptr || state->dev == nullptr) return;
    const OEMDEV& dev = *state->dev;
    TraceMessageA("display ZoomPaperSize:%d, USER index:%d, last:%d \r\n", dev.ZoomPaperSize, dev.index, dev.last);
    // Cleared first, so repeated calls do not add duplicate entries.
    SendDlgItemMessageW(hDlg, IDC_OUTPUT_PAPER, CB_RESETCONTENT, 0, 0);
    // The fixed rows come first, so combo indexes 0 to OUTPUT_PAPER_ROWS-1 line up with
    // OutputPaperRows, and the user forms follow.
    for (int position = 0; position < OUTPUT_PAPER_ROWS; ++position)
        SendDlgItemMessageW(hDlg, IDC_OUTPUT_PAPER, CB_INSERTSTRING, static_cast<WPARAM>(position),
                            reinterpret_cast<LPARAM>(PaperLongName(OutputPaperRows[position])));
    // dev.last is clamped to 0..5: a negative value lists no forms and 9 lists five.
    const int forms = std::clamp<int>(dev.last, 0, 5);
    for (int slot = 0; slot < forms; ++slot) {
        WCHAR name[32] = {};
        CopyFieldText(name, std::size(name), dev.UserForms[slot].name);
        SendDlgItemMessageW(hDlg, IDC_OUTPUT_PAPER, CB_INSERTSTRING, static_cast<WPARAM>(OUTPUT_PAPER_ROWS + slot),
                            reinterpret_cast<LPARAM>(name));
    }
}

INT_PTR OtherOptionsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // The BOOL becomes the dialog's answer, and TRUE lets the system set the default
            // focus.
            return OnInitDialog(hDlg, lParam);
        case WM_COMMAND:
            return OnCommand(hDlg, LOWORD(wParam), HIWORD(wParam));
        case WM_VSCROLL:
            OnScroll(hDlg, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (nm == nullptr) return FALSE;
            TraceMessageA("WM_NOTIFY - w:%d, l.h:%d, l.id:%d, l.c:%d [%d]\r\n", static_cast<int>(wParam),
                          static_cast<int>(reinterpret_cast<intptr_t>(nm->hwndFrom)), static_cast<int>(nm->idFrom),
                          static_cast<int>(nm->code), PAGE_OTHER_OPTIONS);
            // The handler also stores its answer in DWLP_MSGRESULT.
            return PageNotifyHandler(hDlg, nm->code, PAGE_OTHER_OPTIONS);
        }
        case WM_HELP:
        case WM_CONTEXTMENU:
            OpenContextHelp(hDlg, message, wParam, lParam);
            return TRUE;
        case WM_DESTROY:
            // Drops this page's state, so a later window with the same handle starts fresh.
            States().erase(hDlg);
            return FALSE;
        default:
            return FALSE;
    }
}
