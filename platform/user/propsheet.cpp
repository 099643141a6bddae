// Property sheets and wizards: the frame, its pages and buttons, and the
// notifications of showing, leaving, applying and cancelling.

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/text/text.h"
#include "platform/user/propsheet.h"
#include "platform/user/window_model.h"

// Builds property sheets and wizards on the window model. PropertySheetW copies each page
// description into a _PSP handle, measures the page templates to size the frame and place its
// buttons, and attaches a PropertySheetState to the sheet window, which SheetProc reads for every
// message. Button clicks and PSM_ messages become the steps Activate, Apply, Cancel and
// WizardStep, each of which asks the pages through Notify and stops at the first objection.
// MakePage creates a page's window the first time it is shown; after that the page is only hidden
// and shown. End records the result: a modal sheet is hidden for PropertySheetW to destroy after
// its loop, and a modeless one is destroyed at once.
struct _PSP {
    std::vector<std::max_align_t> storage;  // the copy of the description, dwSize bytes
    PROPSHEETPAGEW* page() { return reinterpret_cast<PROPSHEETPAGEW*>(storage.data()); }
};

namespace tz::user::detail {

// One accepted page. window stays null until MakePage creates it, templateId and title come from
// the page's template, and a PSP_USETITLE title replaces the template caption.
struct SheetPage {
    HPROPSHEETPAGE handle;
    HWND window = nullptr;
    std::u16string title;
    int templateId = 0;
    const DialogTemplate* dialogTemplate = nullptr;
};

// The sheet's state, owned by its Window through the sheet member once PropertySheetW moves it
// there. pages keeps the header's order minus skipped handles, and current stays -1 until a page
// is first shown.
struct PropertySheetState final : SheetState {
    PropertySheetState() = default;
    PropertySheetState(const PropertySheetState&) = delete;
    PropertySheetState& operator=(const PropertySheetState&) = delete;
    // The page copies still held when the window model goes at the process's
    // end (a program that ends itself with its sheet open) go with the
    // sheet, without callbacks, as a process's end calls none.
    ~PropertySheetState() override {
        // DestroyPages leaves released handles null, so a page that has already been released is
        // never freed a second time here.
        for (SheetPage& p : pages) delete p.handle;
    }
    // Releases every page through DestroyPropertySheetPage, which runs PSPCB_RELEASE and lowers
    // the parent count. It then nulls each handle so that the destructor finds nothing left to
    // free.
    void DestroyPages() override {
        for (SheetPage& p : pages) {
            DestroyPropertySheetPage(p.handle);
            p.handle = nullptr;
        }
    }
    std::vector<SheetPage> pages;
    int current = -1;
    // Holds the windows of pages that sent PSM_CHANGED and no PSM_UNCHANGED since. Apply stays
    // enabled while this set is not empty, and a completed Apply empties it.
    std::set<HWND> changed;
    DWORD flags = 0;
    bool wizard = false;
    // Measured in the sheet's client pixels: its corner is where every page window is placed, and
    // its size is that of the largest page.
    RECT pageArea{};
};

namespace {

// Values in dialog units of the sheet's font, which px and py in PropertySheetW turn into pixels:
// the frame margin, the tab strip height kept above a non-wizard's pages, and each button's size
// and gap.
constexpr short kMargin = 7, kTabHeight = 14, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4;

// Returns null for an unknown window or one without sheet state. The cast holds because the only
// sheet state this file stores is a PropertySheetState.
PropertySheetState* StateOf(HWND sheet) {
    Window* w = Find(sheet);
    return w && w->sheet ? static_cast<PropertySheetState*>(w->sheet.get()) : nullptr;
}

// Sends one PSHNOTIFY to a page and returns its answer. A page that was never made (null window)
// answers 0, which every caller takes as no objection.
LRESULT Notify(HWND sheet, HWND page, UINT code, LPARAM lParam) {
    if (!IsWindow(page)) return 0;
    PSHNOTIFY nm{};
    nm.hdr.hwndFrom = sheet;
    nm.hdr.idFrom = 0;
    nm.hdr.code = code;
    nm.lParam = lParam;
    // Clears the page's DWLP_MSGRESULT so that an answer left over from an earlier message does
    // not stand as this one's answer.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

// Creates the window of page index on first use and returns true once it exists. A PSPCB_CREATE
// callback answering 0, a missing template or a failed creation all give false and leave window
// null, so a later attempt tries again. The dialog procedure receives the page's copy of its
// description as its creation parameter.
bool MakePage(HWND sheet, PropertySheetState& s, int index) {
    SheetPage& p = s.pages[static_cast<size_t>(index)];
    if (p.window) return true;
    PROPSHEETPAGEW* psp = p.handle->page();
    if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback && psp->pfnCallback(nullptr, PSPCB_CREATE, psp) == 0)
        return false;
    if (!p.dialogTemplate) return false;
    HWND page = CreateFromTemplate(*p.dialogTemplate, psp->hInstance, sheet, true, false, psp->pfnDlgProc,
                                   reinterpret_cast<LPARAM>(psp));
    if (!page) return false;
    s.pages[static_cast<size_t>(index)].window = page;
    // The page starts hidden and is moved to the page area's corner, keeping its template's size;
    // Activate decides when it shows.
    ShowWindow(page, SW_HIDE);
    SetWindowPos(page, nullptr, s.pageArea.left, s.pageArea.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return true;
}

// Ignores an id the sheet has no button for, such as Help when neither PSH_HASHELP nor any
// PSP_HASHELP was given.
void SetButton(HWND sheet, int id, bool enabled, bool shown) {
    HWND b = GetDlgItem(sheet, id);
    if (!b) return;
    EnableWindow(b, enabled);
    ShowWindow(b, shown ? SW_SHOW : SW_HIDE);
}

// Shows page `index`; false when the page left or the new page refuses.
bool Activate(HWND sheet, PropertySheetState& s, int index) {
    // An index outside the pages fails without notifying anyone. The current page's own index
    // succeeds, also without notifying anyone.
    if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
    if (index == s.current) return true;
    // The page being left may keep the focus by answering non-zero to PSN_KILLACTIVE, and then
    // nothing else happens.
    if (s.current >= 0 && Notify(sheet, s.pages[static_cast<size_t>(s.current)].window, PSN_KILLACTIVE, 0))
        return false;
    if (!MakePage(sheet, s, index)) return false;
    HWND page = s.pages[static_cast<size_t>(index)].window;
    // The new page may still refuse with -1 after the old one agreed to leave. In that case the
    // old page stays shown and current is unchanged, although the new page's window now exists.
    if (Notify(sheet, page, PSN_SETACTIVE, 0) == -1) return false;
    // Only now, with both pages agreeing, is the old page hidden and the new one shown, so the
    // sheet never shows two pages or none.
    if (s.current >= 0) ShowWindow(s.pages[static_cast<size_t>(s.current)].window, SW_HIDE);
    ShowWindow(page, SW_SHOW);
    s.current = index;
    return true;
}

// ok becomes lParam of PSN_APPLY: TRUE for OK, FALSE for Apply and PSM_APPLY. The current page is
// first asked to be left, then made pages hear PSN_APPLY in index order and unmade ones are
// skipped. The first PSNRET_INVALID shows that page and stops the rest. For example, with pages 0
// and 2 made and page 2 invalid, page 0 has already applied and page 2 comes to the front.
bool Apply(HWND sheet, PropertySheetState& s, bool ok) {
    if (s.current >= 0 && Notify(sheet, s.pages[static_cast<size_t>(s.current)].window, PSN_KILLACTIVE, 0))
        return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        if (!s.pages[i].window) continue;
        LRESULT r = Notify(sheet, s.pages[i].window, PSN_APPLY, ok ? TRUE : FALSE);
        if (r == PSNRET_INVALID) {
            Activate(sheet, s, static_cast<int>(i));
            return false;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    // The changed set is cleared and Apply disabled only if the sheet window still has its state
    // after the pages' notifications.
    if (StateOf(sheet)) {
        s.changed.clear();
        if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
    }
    return true;
}

// Records the result for PropertySheetW to read after its modal loop. A modal sheet is only
// hidden, so its Window and result remain until that loop returns.
void End(HWND sheet, INT_PTR result) {
    Window* w = Find(sheet);
    if (!w) return;
    w->ended = true;
    w->endResult = result;
    if (w->modal)
        ShowWindow(sheet, SW_HIDE);
    else
        DestroyWindow(sheet);
}

void Cancel(HWND sheet, PropertySheetState& s) {
    // A non-zero PSN_QUERYCANCEL from the current page keeps the sheet open. Otherwise every made
    // page hears PSN_RESET with lParam FALSE and the sheet ends with 0.
    if (s.current >= 0 && Notify(sheet, s.pages[static_cast<size_t>(s.current)].window, PSN_QUERYCANCEL, 0)) return;
    for (SheetPage& p : s.pages)
        if (p.window) Notify(sheet, p.window, PSN_RESET, FALSE);
    End(sheet, 0);
}

// A wizard's answer to Back or Next: -1 stays, 0 the neighbour, else the
// page made from that template.
void WizardStep(HWND sheet, PropertySheetState& s, UINT code, int direction) {
    // Expects a current page. PropertySheetW destroys a sheet on which no page could be shown, so
    // a running sheet always has one.
    LRESULT r = Notify(sheet, s.pages[static_cast<size_t>(s.current)].window, code, 0);
    if (r == -1) return;
    int target = s.current + direction;
    // A non-zero answer is taken as a template id; the last page with that id wins, and an id no
    // page has leaves the neighbour as target.
    if (r != 0)
        for (size_t i = 0; i < s.pages.size(); ++i)
            if (s.pages[i].templateId == static_cast<int>(r)) target = static_cast<int>(i);
    // For example, Next on the last of three pages with answer 0 gives target 3, which lies
    // outside the pages, so the wizard stays where it is.
    if (target < 0 || target >= static_cast<int>(s.pages.size())) return;
    // A wizard's Back and Next do not ask the page to be left.
    if (!MakePage(sheet, s, target)) return;
    HWND page = s.pages[static_cast<size_t>(target)].window;
    if (Notify(sheet, page, PSN_SETACTIVE, 0) == -1) return;
    ShowWindow(s.pages[static_cast<size_t>(s.current)].window, SW_HIDE);
    ShowWindow(page, SW_SHOW);
    s.current = target;
}

// Carries out the action of one of the sheet's button ids and ignores any other id.
void Press(HWND sheet, PropertySheetState& s, int id) {
    switch (id) {
    case IDOK:
        // OK ends the sheet with 1 only after every made page accepted PSN_APPLY; a refusal leaves
        // it open.
        if (Apply(sheet, s, true)) End(sheet, 1);
        break;
    case IDCANCEL:
        Cancel(sheet, s);
        break;
    case ID_APPLY_NOW:
        // Apply Now applies with lParam FALSE and keeps the sheet open whatever the pages answer.
        Apply(sheet, s, false);
        break;
    case IDHELP:
        if (s.current >= 0) Notify(sheet, s.pages[static_cast<size_t>(s.current)].window, PSN_HELP, 0);
        break;
    case ID_WIZBACK:
        WizardStep(sheet, s, PSN_WIZBACK, -1);
        break;
    case ID_WIZNEXT:
        WizardStep(sheet, s, PSN_WIZNEXT, 1);
        break;
    case ID_WIZFINISH:
        // Finish ends the sheet with 1 only when the current page answers 0 to PSN_WIZFINISH; no
        // page is sent PSN_APPLY.
        if (Notify(sheet, s.pages[static_cast<size_t>(s.current)].window, PSN_WIZFINISH, 0) == 0) End(sheet, 1);
        break;
    default:
        break;
    }
}

// The sheet's window procedure. A window that no longer has its state falls back to
// DefWindowProcW.
LRESULT SheetProc(HWND sheet, UINT msg, WPARAM wParam, LPARAM lParam) {
    PropertySheetState* s = StateOf(sheet);
    if (!s) return DefWindowProcW(sheet, msg, wParam, lParam);
    switch (msg) {
    case WM_COMMAND:
        // Only a button's BN_CLICKED counts, but every WM_COMMAND is consumed.
        if (HIWORD(wParam) == BN_CLICKED) Press(sheet, *s, LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        // A disabled Cancel takes the close box with it.
        if (HWND cancel = GetDlgItem(sheet, IDCANCEL); cancel && !IsWindowEnabled(cancel)) return 0;
        Cancel(sheet, *s);
        return 0;
    case PSM_SETCURSEL: {
        // When lParam equals one of the sheet's page handles, that page overrides the index in
        // wParam; an unmatched handle leaves wParam as the index.
        int index = static_cast<int>(wParam);
        for (size_t i = 0; lParam && i < s->pages.size(); ++i)
            if (reinterpret_cast<LPARAM>(s->pages[i].handle) == lParam) index = static_cast<int>(i);
        // Answers 1 when the page is shown or was already current, and 0 when it could not be
        // shown.
        return Activate(sheet, *s, index);
    }
    case PSM_CHANGED:
        // Reporting the same page twice keeps a single entry, so one PSM_UNCHANGED undoes both
        // reports.
        s->changed.insert(reinterpret_cast<HWND>(wParam));
        if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, TRUE);
        return 0;
    case PSM_UNCHANGED:
        s->changed.erase(reinterpret_cast<HWND>(wParam));
        // For example, with pages A and B both changed, PSM_UNCHANGED for A leaves B in the set
        // and Apply enabled; the one for B then disables it.
        if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW); apply && s->changed.empty()) EnableWindow(apply, FALSE);
        return 0;
    case PSM_APPLY:
        return Apply(sheet, *s, false);
    case PSM_CANCELTOCLOSE:
        // Only Cancel's text changes; the button keeps its id and still cancels.
        SetDlgItemTextW(sheet, IDCANCEL, u"关闭");
        return 0;
    case PSM_SETWIZBUTTONS: {
        // Either finish flag puts Finish in Next's place, and only PSWIZB_FINISH enables it. For
        // example, PSWIZB_BACK | PSWIZB_DISABLEDFINISH enables Back, hides Next and shows a
        // disabled Finish.
        bool finish = (lParam & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
        // Back is enabled or disabled where it is (PSM_SETFINISHTEXT may have hidden it).
        if (HWND back = GetDlgItem(sheet, ID_WIZBACK)) EnableWindow(back, (lParam & PSWIZB_BACK) != 0);
        SetButton(sheet, ID_WIZNEXT, (lParam & PSWIZB_NEXT) != 0, !finish);
        SetButton(sheet, ID_WIZFINISH, (lParam & PSWIZB_FINISH) != 0, finish);
        return 0;
    }
    case PSM_SETFINISHTEXTW:
    case PSM_SETFINISHTEXTA: {
        if (!lParam) return 0;
        // The A form's text is read as code page 936 and converted; the W form is copied as it is.
        const std::u16string text = msg == PSM_SETFINISHTEXTA
                                        ? tz::text::Cp936ToUtf16(reinterpret_cast<LPCSTR>(lParam))
                                        : std::u16string(reinterpret_cast<LPCWSTR>(lParam));
        SetDlgItemTextW(sheet, ID_WIZFINISH, text.c_str());
        SetButton(sheet, ID_WIZFINISH, true, true);
        for (int id : {ID_WIZBACK, ID_WIZNEXT})
            if (HWND b = GetDlgItem(sheet, id)) ShowWindow(b, SW_HIDE);
        return 0;
    }
    case PSM_PRESSBUTTON: {
        // Indexed by the PSBTN_ values 0 to 6, so wParam 5 (PSBTN_CANCEL) presses IDCANCEL; larger
        // values do nothing.
        static const int ids[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
        if (wParam < 7) Press(sheet, *s, ids[wParam]);
        return 0;
    }
    case PSM_GETCURRENTPAGEHWND:
        // Null before any page has been shown.
        return s->current >= 0 ? reinterpret_cast<LRESULT>(s->pages[static_cast<size_t>(s->current)].window) : 0;
    case PSM_SETTITLEW:
        // A title given as a resource id is ignored; only a string pointer becomes the caption.
        if (lParam && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(lParam)))
            SetWindowTextW(sheet, reinterpret_cast<LPCWSTR>(lParam));
        return 0;
    default:
        return DefWindowProcW(sheet, msg, wParam, lParam);
    }
}

// Adds one visible push button that is a tab stop. The Button class must already be registered,
// because its lookup is dereferenced without a check.
void AddButton(HWND sheet, int id, const char16_t* text, RECT place) {
    const WindowClass* button = FindClass(u"Button");
    CreateWindowInternal(0, *button, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, place, sheet, id,
                         nullptr, nullptr, false);
}

}  // namespace

// Presses the sheet's button id as a user would. It returns an empty string on success, a sentence
// saying why the button could not be pressed, or whatever Click returns.
std::string PressSheetButton(Window& sheet, int id) {
    HWND handle = sheet.handle;
    if (id == IDCANCEL && sheet.sheet) {
        // A user closes the sheet also where its Cancel is hidden, but not
        // while it is disabled.
        HWND b = GetDlgItem(handle, IDCANCEL);
        if (b && !IsWindowEnabled(b)) return "the sheet's Cancel is disabled";
        // A visible Cancel is clicked so that it goes through the button and SheetProc like any
        // click; a hidden one cancels directly.
        if (b && IsWindowVisible(b)) return Click(b);
        Cancel(handle, static_cast<PropertySheetState&>(*sheet.sheet));
        return {};
    }
    HWND button = GetDlgItem(handle, id);
    if (!button) return "the sheet has no such button";
    return Click(button);
}

}  // namespace tz::user::detail

using namespace tz::user::detail;

// Copies a page description into a new handle and counts the reference. A null description, or one
// whose dwSize does not reach pszHeaderTitle, fails with ERROR_INVALID_PARAMETER.
HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
    if (!page || page->dwSize < offsetof(PROPSHEETPAGEW, pszHeaderTitle)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* h = new _PSP;
    // The copy spans at least a whole PROPSHEETPAGEW, stored in max_align_t elements for
    // alignment. resize zero-fills it, so fields past a short dwSize read as zero. For example,
    // with a 16-byte max_align_t, 100 bytes need 7 elements holding 112 bytes.
    size_t bytes = std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW));
    h->storage.resize((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    std::memcpy(h->storage.data(), page, page->dwSize);
    PROPSHEETPAGEW* copy = h->page();
    // DestroyPropertySheetPage undoes the PSPCB_ADDREF call and the parent count raised here.
    if ((copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback) copy->pfnCallback(nullptr, PSPCB_ADDREF, copy);
    if ((copy->dwFlags & PSP_USEREFPARENT) && copy->pcRefParent) ++*copy->pcRefParent;
    return h;
}

// Returns FALSE only for a null handle. Otherwise it runs PSPCB_RELEASE, lowers the parent count
// and frees the copy, so the handle must not be used afterwards.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    if (!page) return FALSE;
    PROPSHEETPAGEW* copy = page->page();
    if ((copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback) copy->pfnCallback(nullptr, PSPCB_RELEASE, copy);
    if ((copy->dwFlags & PSP_USEREFPARENT) && copy->pcRefParent) --*copy->pcRefParent;
    delete page;
    return TRUE;
}

const PROPSHEETPAGEW* PropertySheetPageOf(HPROPSHEETPAGE page) { return page ? page->page() : nullptr; }

// Returns -1 for a null or empty header, when no page is usable, or when no page can be shown.
// With PSH_MODELESS it returns the sheet window; otherwise it returns the result End recorded, 1
// after OK or Finish and 0 after Cancel.
INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
    if (!header || header->nPages == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto state = std::make_unique<PropertySheetState>();
    state->flags = header->dwFlags;
    state->wizard = (header->dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
    bool help = (header->dwFlags & PSH_HASHELP) != 0;
    LONG pageWidth = 0, pageHeight = 0;  // pixels: each page in its own template's font
    for (UINT i = 0; i < header->nPages; ++i) {
        // With PSH_PROPSHEETPAGE the descriptions lie back to back, each as long as the first
        // one's dwSize; otherwise the caller's handles are used. In both cases the sheet owns the
        // handles from then on and frees them together with itself.
        HPROPSHEETPAGE h = (header->dwFlags & PSH_PROPSHEETPAGE)
                               ? CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(
                                     reinterpret_cast<const BYTE*>(header->ppsp) +
                                     static_cast<size_t>(i) * header->ppsp->dwSize))
                               : header->phpage[i];
        // A null handle is skipped, so a page's index in the sheet can be lower than its index in
        // the header.
        if (!h) continue;
        const PROPSHEETPAGEW* p = h->page();
        SheetPage page;
        page.handle = h;
        page.dialogTemplate = (p->dwFlags & PSP_DLGINDIRECT) ? p->pResource
                                                             : tz::user::FindDialogTemplate(p->hInstance, p->pszTemplate);
        if (page.dialogTemplate) {
            page.templateId = page.dialogTemplate->resourceId;
            page.title = page.dialogTemplate->caption;
            const tz::user::DialogTemplate& t = *page.dialogTemplate;
            const tz::user::BaseUnits pu = tz::user::DialogBaseUnits(t.fontName, t.pointSize);
            // Converts template units to pixels in the template's own font, rounded. For example,
            // cx 212 with pu.cx 6 gives (1272 + 2) / 4 = 318, and cy 188 with pu.cy 13 gives (2444
            // + 4) / 8 = 306. The largest page sets the size of the page area.
            pageWidth = std::max<LONG>(pageWidth, (t.cx * pu.cx + 2) / 4);
            pageHeight = std::max<LONG>(pageHeight, (t.cy * pu.cy + 4) / 8);
        }
        if ((p->dwFlags & PSP_USETITLE) && p->pszTitle && !IS_INTRESOURCE(p->pszTitle)) page.title = p->pszTitle;
        // A single page with PSP_HASHELP is enough to give the whole sheet a Help button.
        if (p->dwFlags & PSP_HASHELP) help = true;
        state->pages.push_back(std::move(page));
    }
    // This is also where the function returns when every handle was null.
    if (state->pages.empty()) return -1;

    // The frame: margins and buttons in dialog units of the sheet's font
    // around the largest page, each page measured in its own template's font.
    tz::user::BaseUnits u = tz::user::DialogBaseUnits(u"MS Shell Dlg", 8);
    auto px = [&](int dlu) { return static_cast<LONG>((dlu * u.cx + 2) / 4); };
    auto py = [&](int dlu) { return static_cast<LONG>((dlu * u.cy + 4) / 8); };
    // A non-wizard keeps kTabHeight free above its pages for the tab strip. For example, with u.cx
    // 6 and u.cy 13, px(7) = 11 and py(21) = 34.
    const LONG pageLeft = px(kMargin), pageTop = py(state->wizard ? kMargin : kMargin + kTabHeight);
    const LONG buttonTop = pageTop + pageHeight + py(kMargin);
    state->pageArea = RECT{pageLeft, pageTop, pageLeft + pageWidth, pageTop + pageHeight};
    RECT work = tz::user::CurrentBackend().WorkArea();
    const LONG w = pageWidth + 2 * px(kMargin), h = buttonTop + py(kButtonHeight) + py(kMargin);
    // The sheet is centred in the work area, or placed at its top-left corner when the sheet is
    // larger than the work area.
    LONG left = work.left + std::max<LONG>(0, (work.right - work.left - w) / 2);
    LONG top = work.top + std::max<LONG>(0, (work.bottom - work.top - h) / 2);
    std::u16string caption = header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : u"";
    // PSH_PROPTITLE adds its suffix only to a caption that is not empty.
    if ((header->dwFlags & PSH_PROPTITLE) && !caption.empty()) caption += u" 属性";
    HWND sheet = CreateWindowInternal(0, *FindClass(u"#32770"), caption, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                      RECT{left, top, left + w, top + h}, header->hwndParent, 0, header->hInstance,
                                      nullptr, true);
    Window* sw = Find(sheet);
    sw->kind = tz::user::Kind::Sheet;
    sw->proc = SheetProc;
    sw->units = u;
    sw->fontName = u"MS Shell Dlg";
    // A sheet is modal unless PSH_MODELESS is set; End hides a modal sheet and destroys a modeless
    // one.
    sw->modal = !(header->dwFlags & PSH_MODELESS);
    // The reference stays valid after the move, because moving the unique_ptr does not move the
    // state object itself.
    PropertySheetState& s = *state;
    sw->sheet = std::move(state);

    std::vector<std::pair<int, const char16_t*>> buttons;
    if (s.wizard) {
        buttons = {{ID_WIZBACK, u"< 上一步(&B)"}, {ID_WIZNEXT, u"下一步(&N) >"}, {ID_WIZFINISH, u"完成"},
                   {IDCANCEL, u"取消"}};
    } else {
        buttons = {{IDOK, u"确定"}, {IDCANCEL, u"取消"}};
        if (!(header->dwFlags & PSH_NOAPPLYNOW)) buttons.push_back({ID_APPLY_NOW, u"应用(&A)"});
    }
    if (help) buttons.push_back({IDHELP, u"帮助"});
    // A wizard's four buttons take three places, because Finish sits on Next's place; OK, Cancel
    // and Apply plus Help take four places.
    int shownButtons = static_cast<int>(buttons.size()) - (s.wizard ? 1 : 0);  // Next and Finish share a place
    const LONG step = px(kButtonWidth) + px(kButtonGap);
    // x starts so that the last place ends at the right margin. For example, with three places x =
    // w - margin - 3 * step + gap, and the third button's right edge lands at w - margin.
    LONG x = w - px(kMargin) - shownButtons * step + px(kButtonGap);
    for (auto& [id, text] : buttons) {
        // Finish steps back onto Next's place, and Cancel then follows in the next place.
        if (id == ID_WIZFINISH) x -= step;
        AddButton(sheet, id, text, RECT{x, buttonTop, x + px(kButtonWidth), buttonTop + py(kButtonHeight)});
        x += step;
    }
    if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
    // A wizard starts with Back and Next enabled and Finish hidden, until a page sends
    // PSM_SETWIZBUTTONS.
    if (s.wizard) SendMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);

    // The callback sees the frame and its buttons before any page window is made.
    if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback) header->pfnCallback(sheet, PSCB_INITIALIZED, 0);
    int start = 0;
    // PSH_USEPSTARTPAGE picks the last page whose title equals pStartPage. With no match, or with
    // nStartPage out of range, the first page is chosen.
    if (header->dwFlags & PSH_USEPSTARTPAGE) {
        for (size_t i = 0; i < s.pages.size(); ++i)
            if (s.pages[i].title == (header->pStartPage ? header->pStartPage : u"")) start = static_cast<int>(i);
    } else if (header->nStartPage < s.pages.size()) {
        start = static_cast<int>(header->nStartPage);
    }
    // If the start page cannot be shown, the pages are tried in order from the first until one
    // shows; if none does, the sheet is destroyed.
    if (!Activate(sheet, s, start)) {
        bool any = false;
        for (size_t i = 0; i < s.pages.size() && !any; ++i) any = Activate(sheet, s, static_cast<int>(i));
        if (!any) {
            DestroyWindow(sheet);
            return -1;
        }
    }
    if (!sw->modal) {
        ShowWindow(sheet, SW_SHOW);
        return reinterpret_cast<INT_PTR>(sheet);
    }
    ShowWindow(sheet, SW_SHOW);
    HWND owner = header->hwndParent;
    // The owner is disabled for the modal loop and enabled again afterwards only if it was enabled
    // before.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    RunModalLoop(*sw);
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    Model& m = TheModel();
    auto it = m.windows.find(sheet);
    INT_PTR result = 0;
    if (it != m.windows.end()) {
        result = it->second->endResult;
        // A sheet that still has its window is destroyed the way a modeless one would be;
        // otherwise its state and its model entry are removed here.
        if (it->second->handle) {
            it->second->modal = false;
            DestroyWindow(sheet);
        } else {
            DestroySheetState(*it->second);
            m.windows.erase(it);
        }
    }
    return result;
}

namespace tz::user {

// Returns the page windows in sheet order, with null for pages not yet made, and an empty list for
// anything that is not a sheet.
std::vector<HWND> SheetPages(HWND sheet) {
    std::vector<HWND> out;
    if (PropertySheetState* s = StateOf(sheet))
        for (auto& p : s->pages) out.push_back(p.window);
    return out;
}

std::vector<std::u16string> SheetPageTitles(HWND sheet) {
    std::vector<std::u16string> out;
    if (PropertySheetState* s = StateOf(sheet))
        for (auto& p : s->pages) out.push_back(p.title);
    return out;
}

std::vector<int> SheetPageTemplates(HWND sheet) {
    std::vector<int> out;
    if (PropertySheetState* s = StateOf(sheet))
        for (auto& p : s->pages) out.push_back(p.templateId);
    return out;
}

// Returns -1 for a window that is not a sheet, and also before any page has been shown.
int ActivePage(HWND sheet) {
    PropertySheetState* s = StateOf(sheet);
    return s ? s->current : -1;
}

bool IsWizard(HWND sheet) {
    PropertySheetState* s = StateOf(sheet);
    return s && s->wizard;
}

// Chooses a tab as a user would. An empty string means the choice reached Activate, whether or not
// the pages let it happen; any other string says why it was refused.
std::string ChoosePage(HWND sheet, int index) {
    PropertySheetState* s = StateOf(sheet);
    if (!s) return "not a property sheet";
    if (s->wizard) return "a wizard's pages are not chosen by tab";
    if (index < 0 || index >= static_cast<int>(s->pages.size())) return "no such page";
    if (!IsWindowEnabled(sheet)) return "the sheet is disabled";
    Activate(sheet, *s, index);
    return {};
}

}  // namespace tz::user
