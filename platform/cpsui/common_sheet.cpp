// The common property sheet: its function block, and the item tree page.

#include "platform/cpsui/common_sheet.h"

#include <algorithm>

#include "platform/text/text.h"
#include "platform/user/controls.h"
#include "platform/user/model.h"

namespace tz::cpsui {

namespace {

// Resource id of the item tree template, registered under ThisModule().
constexpr WORD kTreeTemplate = 1;

// The module under which the item tree page's template is registered.
HINSTANCE ThisModule() {
    // Only the address matters: it gives this code a module handle of its own to register the
    // template under and look it up by. It is never read.
    static int anchor;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

// Registered again for every tree added, so that it is there also after a
// plug-in's templates were forgotten.
void RegisterTreeTemplate() {
    using tz::user::DialogItem;
    const DWORD radio = BS_AUTORADIOBUTTON | WS_TABSTOP;
    // The controls from the combo box onward share the area under the label, several at the same
    // place; ShowItemControl shows only those for the current item's type.
    tz::user::RegisterDialogTemplate(
        ThisModule(),
        {kTreeTemplate, WS_CHILD | DS_SETFONT, u"高级", 0, 0, 252, 218, u"MS Shell Dlg", 8,
         {
             DialogItem{kItemTree, u"SysTreeView32", TVS_HASLINES | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | WS_BORDER,
                        u"", 7, 7, 238, 150},
             DialogItem{kItemLabel, u"Static", SS_LEFT, u"", 7, 162, 238, 8},
             DialogItem{kItemCombo, u"ComboBox", CBS_DROPDOWNLIST | WS_TABSTOP, u"", 7, 174, 150, 100, true},
             DialogItem{kItemRadio0, u"Button", radio | WS_GROUP, u"", 7, 175, 75, 10, true},
             DialogItem{kItemRadio0 + 1, u"Button", radio, u"", 85, 175, 75, 10, true},
             DialogItem{kItemRadio0 + 2, u"Button", radio, u"", 163, 175, 75, 10, true},
             DialogItem{kItemEdit, u"Edit", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, u"", 7, 174, 40, 14, true},
             DialogItem{kItemUpDown, u"msctls_updown32", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, u"", 47,
                        174, 10, 14, true},
             DialogItem{kItemUnit, u"Static", SS_LEFT, u"", 60, 177, 60, 8, true},
             DialogItem{kItemCheck, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"", 7, 175, 200, 10, true},
             DialogItem{kItemExtCheck, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, u"", 7, 196, 200, 10, true},
         }});
}

// Null and integer resource ids give an empty string instead of being read as text.
std::u16string Text(LPCWSTR s) { return s && !IS_INTRESOURCE(s) ? std::u16string(s) : std::u16string(); }

// All three are shown as a number within a range, edited with the edit box and the up-down
// control.
bool IsRange(BYTE type) { return type == TVOT_UDARROW || type == TVOT_TRACKBAR || type == TVOT_SCROLLBAR; }

// What the tree shows after an item's name.
std::u16string ChoiceText(const OPTITEM& item) {
    const OPTTYPE* t = item.pOptType;
    if (!t || !t->pOptParam) return {};
    // The number plus the unit text in pOptParam[0]: Sel 300 shows "300" followed by that unit.
    if (IsRange(t->Type)) return tz::text::Format(u"%d", static_cast<int>(item.Sel)) + Text(t->pOptParam[0].pData);
    if (t->Type == TVOT_EDITBOX) return Text(item.pSel);
    // A checked box takes pOptParam[0]. An unchecked one takes pOptParam[1] when there are two
    // params, else pOptParam[0].
    if (t->Type == TVOT_CHKBOX) return Text(t->pOptParam[item.Sel ? 0 : 1 < t->Count ? 1 : 0].pData);
    // List types show pOptParam[Sel]; a Sel outside 0 to Count shows nothing.
    if (item.Sel >= 0 && item.Sel < t->Count) return Text(t->pOptParam[item.Sel].pData);
    return {};
}

}  // namespace

// One item tree page and what it shows.
struct TreePage {
    // A copy of the caller's structure, but its pointers, pOptItem above all, still point at the
    // caller's items, so choices made here are written straight into them.
    COMPROPSHEETUI ui{};
    HWND window = nullptr;
    std::vector<int> nodeItems;  // tree position -> item index
    int current = -1;            // the item whose control is shown
    bool showing = false;        // the page sets its controls itself: no reactions
    std::u16string title;
};

// One page of the sheet. handle is a counter value, not a pointer. page is owned until Show hands
// it to PropertySheetW. tree keeps a tree page's state at one address for as long as the sheet
// lives.
struct Added {
    HANDLE handle;
    HPROPSHEETPAGE page;
    LRESULT result = 0;
    std::unique_ptr<TreePage> tree;
};

struct Sheet::State {
    std::u16string caption;
    std::vector<Added> pages;
    // Starts at 1, so no page handle is 0, the value ComPropSheet answers on failure.
    uintptr_t nextHandle = 1;
    HANDLE startPage = nullptr;
};

namespace {

// Page-level reasons pass itemIndex -1, and pCurItem then points at the first item. With no
// callback, or for an item without OPTIF_CALLBACK, the answer is CPSUICB_ACTION_NONE without a
// call.
LONG Callback(TreePage& p, WORD reason, int itemIndex, LONG oldSel) {
    if (!p.ui.pfnCallBack || !p.ui.pOptItem) return CPSUICB_ACTION_NONE;
    POPTITEM item = itemIndex >= 0 ? &p.ui.pOptItem[itemIndex] : nullptr;
    if (item && !(item->Flags & OPTIF_CALLBACK)) return CPSUICB_ACTION_NONE;
    CPSUICBPARAM param{};
    param.cbSize = sizeof param;
    param.Reason = reason;
    param.hDlg = p.window;
    param.pOptItem = p.ui.pOptItem;
    param.cOptItem = p.ui.cOptItem;
    param.pCurItem = item ? item : p.ui.pOptItem;
    param.OldSel = oldSel;
    param.UserData = p.ui.UserData;
    return p.ui.pfnCallBack(&param);
}

void ShowItemControl(TreePage& p);

void FillTree(TreePage& p) {
    HWND tree = GetDlgItem(p.window, kItemTree);
    // While the tree is rebuilt, the selection notifications raised by the delete and by
    // TVM_SELECTITEM are ignored by TreePageProc and do not move current.
    p.showing = true;
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    p.nodeItems.clear();
    std::vector<HTREEITEM> levels;
    HTREEITEM select = nullptr;
    for (int i = 0; i < p.ui.cOptItem; ++i) {
        const OPTITEM& item = p.ui.pOptItem[i];
        if (item.Flags & OPTIF_HIDE) continue;
        std::u16string text = Text(item.pName);
        std::u16string choice = ChoiceText(item);
        if (!choice.empty()) text += u": " + choice;
        // levels holds the path of parents: once cut to the item's Level, its last entry is the
        // parent. For Levels 0,1,1,2,0, both level-1 items hang under the first item, the level-2
        // item under the second level-1 item, and the last item goes back to the root. A Level
        // more than one deeper than the one before hangs under the deepest node.
        levels.resize(std::min<size_t>(item.Level, levels.size()));
        TVINSERTSTRUCTW ins{};
        ins.hParent = levels.empty() ? TVI_ROOT : levels.back();
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.pszText = text.data();
        // The item index rides on the node, so TVN_SELCHANGED can map a node back to its item.
        ins.item.lParam = i;
        auto node = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
        levels.push_back(node);
        p.nodeItems.push_back(i);
        // The current item's node is selected again after the rebuild; a hidden current item
        // leaves no node selected.
        if (i == p.current) select = node;
    }
    if (select) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(select));
    p.showing = false;
    // The controls are set again because a rebuild can follow a change to the current item's
    // choice or flags.
    ShowItemControl(p);
}

void ShowItemControl(TreePage& p) {
    HWND page = p.window;
    p.showing = true;
    // Every per-item control starts hidden; each case below shows only its own.
    for (int id = kItemCombo; id <= kItemExtCheck; ++id) ShowWindow(GetDlgItem(page, id), SW_HIDE);
    SetDlgItemTextW(page, kItemLabel, u"");
    const OPTITEM* item = p.current >= 0 ? &p.ui.pOptItem[p.current] : nullptr;
    const OPTTYPE* t = item ? item->pOptType : nullptr;
    // Without a current item that has a type and parameters, only the empty label is left.
    if (!item || !t || !t->pOptParam) {
        p.showing = false;
        return;
    }
    std::u16string label = u"更改“" + Text(item->pName) + u"”设置:";
    SetDlgItemTextW(page, kItemLabel, label.c_str());
    bool enabled = !(item->Flags & OPTIF_DISABLED);
    auto show = [&](int id) {
        HWND c = GetDlgItem(page, id);
        ShowWindow(c, SW_SHOW);
        // Each control shown takes the item's enabled state.
        EnableWindow(c, enabled);
        return c;
    };
    switch (t->Type) {
    case TVOT_LISTBOX:
    case TVOT_COMBOBOX: {
        HWND combo = show(kItemCombo);
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (WORD k = 0; k < t->Count; ++k) {
            if (t->pOptParam[k].Flags & OPTPF_HIDE) continue;
            std::u16string choice = Text(t->pOptParam[k].pData);
            LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
            // The item data is the parameter index, so a choice maps back to its parameter even
            // though hidden parameters are skipped and the list positions shift.
            SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), k);
            if (k == item->Sel) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
        break;
    }
    case TVOT_2STATES:
    case TVOT_3STATES:
        // At most 2 or 3 radios, fewer when the type has fewer params; a param with OPTPF_DISABLED
        // greys only its own radio.
        for (WORD k = 0; k < std::min<WORD>(t->Count, t->Type == TVOT_2STATES ? 2 : 3); ++k) {
            HWND radio = show(kItemRadio0 + k);
            SetWindowTextW(radio, Text(t->pOptParam[k].pData).c_str());
            EnableWindow(radio, enabled && !(t->pOptParam[k].Flags & OPTPF_DISABLED));
            SendMessageW(radio, BM_SETCHECK, k == item->Sel ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        break;
    case TVOT_UDARROW:
    case TVOT_TRACKBAR:
    case TVOT_SCROLLBAR: {
        show(kItemEdit);
        HWND spin = show(kItemUpDown);
        // The range comes from pOptParam[1], IconID as the low end and lParam as the high end;
        // with a single param it is 0 to 0.
        int low = t->Count > 1 ? static_cast<int>(t->pOptParam[1].IconID) : 0;
        int high = t->Count > 1 ? static_cast<int>(t->pOptParam[1].lParam) : 0;
        SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
        SendMessageW(spin, UDM_SETPOS32, 0, item->Sel);
        SetDlgItemTextW(page, kItemUnit, Text(t->pOptParam[0].pData).c_str());
        show(kItemUnit);
        break;
    }
    case TVOT_CHKBOX: {
        HWND check = show(kItemCheck);
        SetWindowTextW(check, Text(t->pOptParam[0].pData).c_str());
        SendMessageW(check, BM_SETCHECK, item->Sel ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    }
    default:
        break;
    }
    // The extended check box is shown for any type, the default case included, unless it is
    // hidden; OPTIF_EXT_DISABLED greys it alone.
    if (item->pExtChkBox && !(item->Flags & OPTIF_EXT_HIDE)) {
        HWND ext = show(kItemExtCheck);
        EnableWindow(ext, enabled && !(item->Flags & OPTIF_EXT_DISABLED));
        SetWindowTextW(ext, Text(item->pExtChkBox->pTitle).c_str());
        SendMessageW(ext, BM_SETCHECK, (item->Flags & OPTIF_ECB_CHECKED) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    p.showing = false;
}

// After the callback: the items it changed are shown again.
void Answer(TreePage& p, LONG action) {
    // Only these two actions redraw the tree; after the redraw OPTIF_CHANGED is cleared on every
    // item, so any other action leaves the flags set.
    if (action == CPSUICB_ACTION_OPTIF_CHANGED || action == CPSUICB_ACTION_REINIT_ITEMS) {
        FillTree(p);
        for (int i = 0; i < p.ui.cOptItem; ++i) p.ui.pOptItem[i].Flags &= ~OPTIF_CHANGED;
    }
}

// A user's new choice for the current item.
void Choose(TreePage& p, LONG sel) {
    OPTITEM& item = p.ui.pOptItem[p.current];
    // The same value again changes nothing and calls nothing back.
    if (item.Sel == sel) return;
    LONG old = item.Sel;
    item.Sel = sel;
    item.Flags |= OPTIF_CHANGED;
    // Tells the sheet that a page changed, which enables its Apply button.
    SendMessageW(GetParent(p.window), PSM_CHANGED, reinterpret_cast<WPARAM>(p.window), 0);
    LONG action = Callback(p, CPSUICB_REASON_SEL_CHANGED, p.current, old);
    // The tree is rebuilt first so the node shows the new choice; Answer may rebuild it again for
    // the callback's action.
    FillTree(p);
    Answer(p, action);
}

INT_PTR TreePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // The sheet passes the page's PROPSHEETPAGEW, whose lParam is the TreePage set in
        // ComPropSheet; it is kept in DWLP_USER for every later message.
        auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        auto* p = reinterpret_cast<TreePage*>(psp->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
        p->window = page;
        // Picks the first item that is not hidden and has a type; the loop stops as soon as
        // current is set.
        for (int i = 0; i < p->ui.cOptItem && p->current < 0; ++i)
            if (!(p->ui.pOptItem[i].Flags & OPTIF_HIDE) && p->ui.pOptItem[i].pOptType) p->current = i;
        FillTree(*p);
        return TRUE;
    }
    auto* p = reinterpret_cast<TreePage*>(GetWindowLongPtrW(page, DWLP_USER));
    // Messages before WM_INITDIALOG find no TreePage; while showing is set, notifications come
    // from the page setting its own controls.
    if (!p || p->showing) return FALSE;
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        LONG_PTR result = 0;
        if (hdr->code == TVN_SELCHANGEDW) {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
            // The node's lParam is the item index that FillTree stored.
            p->current = static_cast<int>(nm->itemNew.lParam);
            ShowItemControl(*p);
            return TRUE;
        }
        if (hdr->code == PSN_SETACTIVE) Answer(*p, Callback(*p, CPSUICB_REASON_SETACTIVE, -1, 0));
        if (hdr->code == PSN_KILLACTIVE) Callback(*p, CPSUICB_REASON_KILLACTIVE, -1, 0);
        // CPSUICB_ACTION_NO_APPLY_EXIT keeps the sheet open on this page.
        if (hdr->code == PSN_APPLY &&
            Callback(*p, CPSUICB_REASON_APPLYNOW, -1, 0) == CPSUICB_ACTION_NO_APPLY_EXIT)
            result = PSNRET_INVALID_NOCHANGEPAGE;
        SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
        return TRUE;
    }
    if (msg == WM_VSCROLL && GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kItemUpDown) {
        // Only the final thumb position counts. HIWORD goes through SHORT so a negative position
        // keeps its sign: 0xFFFF gives -1.
        if (LOWORD(wParam) == SB_THUMBPOSITION) Choose(*p, static_cast<SHORT>(HIWORD(wParam)));
        return TRUE;
    }
    if (msg != WM_COMMAND || p->current < 0) return FALSE;
    int id = LOWORD(wParam);
    WORD code = HIWORD(wParam);
    if (id == kItemCombo && code == CBN_SELCHANGE) {
        LRESULT at = SendDlgItemMessageW(page, kItemCombo, CB_GETCURSEL, 0, 0);
        // The item data, not the list position, is the parameter index.
        Choose(*p, static_cast<LONG>(SendDlgItemMessageW(page, kItemCombo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0)));
    } else if (id >= kItemRadio0 && id <= kItemRadio0 + 2 && code == BN_CLICKED) {
        // The radio ids follow kItemRadio0, so the offset is the choice, 0 to 2.
        Choose(*p, id - kItemRadio0);
    } else if (id == kItemCheck && code == BN_CLICKED) {
        Choose(*p, IsDlgButtonChecked(page, kItemCheck) == BST_CHECKED ? 1 : 0);
    } else if (id == kItemEdit && code == EN_CHANGE) {
        BOOL ok = FALSE;
        int value = static_cast<int>(GetDlgItemInt(page, kItemEdit, &ok, TRUE));
        const OPTTYPE* t = p->ui.pOptItem[p->current].pOptType;
        // With no range param, low and high both equal the value, so any number is taken.
        int low = t->Count > 1 ? static_cast<int>(t->pOptParam[1].IconID) : value;
        int high = t->Count > 1 ? static_cast<int>(t->pOptParam[1].lParam) : value;
        // A number outside the range waits until it is one.
        if (ok && value >= low && value <= high) Choose(*p, value);
    } else if (id == kItemExtCheck && code == BN_CLICKED) {
        OPTITEM& item = p->ui.pOptItem[p->current];
        // Sel stays as it is and is passed as OldSel; the tree is rebuilt only if the callback
        // asks for it.
        item.Flags ^= OPTIF_ECB_CHECKED;
        item.Flags |= OPTIF_CHANGED;
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        Answer(*p, Callback(*p, CPSUICB_REASON_ECB_CHANGED, p->current, item.Sel));
    } else {
        return FALSE;
    }
    return TRUE;
}

// The handle handed to plug-ins is the State itself, set in Info.
Sheet::State* StateOf(HANDLE handle) { return static_cast<Sheet::State*>(handle); }

}  // namespace

// Answers 0 on every failure, including a null handle and an unknown function.
LONG_PTR ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    Sheet::State* s = StateOf(hComPropSheet);
    if (!s) return 0;
    auto add = [&](HPROPSHEETPAGE page, std::unique_ptr<TreePage> tree) -> LONG_PTR {
        // A null page gets no handle and no entry.
        if (!page) return 0;
        HANDLE handle = reinterpret_cast<HANDLE>(s->nextHandle++);
        s->pages.push_back(Added{handle, page, 0, std::move(tree)});
        return reinterpret_cast<LONG_PTR>(handle);
    };
    switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW:
        // The page is built from the caller's structure, while ADD_HPROPSHEETPAGE takes a page
        // already made; either way the sheet owns it from here on.
        return add(CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1)), nullptr);
    case CPSFUNC_ADD_HPROPSHEETPAGE:
        return add(reinterpret_cast<HPROPSHEETPAGE>(lParam1), nullptr);
    case CPSFUNC_ADD_PCOMPROPSHEETUIW: {
        auto* ui = reinterpret_cast<const COMPROPSHEETUI*>(lParam1);
        if (!ui || !ui->pOptItem || ui->cOptItem == 0) return 0;
        RegisterTreeTemplate();
        auto tree = std::make_unique<TreePage>();
        tree->ui = *ui;
        // The title is the first dialog page's tab name, else pOptItemName, else the default
        // below.
        tree->title = ui->pDlgPage && ui->cDlgPage ? Text(ui->pDlgPage[0].pTabName) : Text(ui->pOptItemName);
        if (tree->title.empty()) tree->title = u"高级";
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof psp;
        psp.dwFlags = PSP_USETITLE;
        psp.hInstance = ThisModule();
        psp.pszTemplate = MAKEINTRESOURCEW(kTreeTemplate);
        psp.pszTitle = tree->title.c_str();  // the tree page lives as long as the sheet
        psp.pfnDlgProc = TreePageProc;
        // The title string lives in the TreePage, and the unique_ptr keeps it at one address
        // however the pages vector grows.
        psp.lParam = reinterpret_cast<LPARAM>(tree.get());
        LONG_PTR handle = add(CreatePropertySheetPageW(&psp), std::move(tree));
        // lParam2, when given, receives 1 on success and 0 on failure.
        if (lParam2) *reinterpret_cast<DWORD*>(lParam2) = handle ? 1 : 0;
        return handle;
    }
    case CPSFUNC_GET_PAGECOUNT:
        return static_cast<LONG_PTR>(s->pages.size());
    case CPSFUNC_SET_RESULT:
        for (Added& a : s->pages)
            if (a.handle == reinterpret_cast<HANDLE>(lParam1)) {
                a.result = lParam2;
                return 1;
            }
        return 0;
    case CPSFUNC_SET_HSTARTPAGE:
        // Stored unchecked; Show starts on the first page when it matches no page.
        s->startPage = reinterpret_cast<HANDLE>(lParam1);
        return 1;
    default:
        return 0;
    }
}

Sheet::Sheet(std::u16string caption) : state_(std::make_unique<State>()) { state_->caption = std::move(caption); }

Sheet::~Sheet() {
    // Pages never shown are freed here; PropertySheetW frees those it showed.
    for (Added& a : state_->pages)
        if (a.page) DestroyPropertySheetPage(a.page);
}

// The block a plug-in gets at PROPSHEETUI_REASON_INIT: it adds pages by calling pfnComPropSheet
// with hComPropSheet.
PROPSHEETUI_INFO Sheet::Info(LPARAM lParamInit) {
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Reason = PROPSHEETUI_REASON_INIT;
    info.hComPropSheet = state_.get();
    info.pfnComPropSheet = ComPropSheet;
    info.lParamInit = lParamInit;
    return info;
}

int Sheet::PageCount() const { return static_cast<int>(state_->pages.size()); }

// 0 for a handle of no page, the same as for a page whose result was never set.
LRESULT Sheet::ResultOf(HANDLE page) const {
    for (const Added& a : state_->pages)
        if (a.handle == page) return a.result;
    return 0;
}

INT_PTR Sheet::Show(HWND parent) {
    std::vector<HPROPSHEETPAGE> pages;
    UINT start = 0;
    for (Added& a : state_->pages) {
        // The start page's position among the pages passed; it stays 0 when no page matches.
        if (a.handle == state_->startPage) start = static_cast<UINT>(pages.size());
        pages.push_back(a.page);
    }
    // With no pages, the answer is -1 and nothing is shown.
    if (pages.empty()) return -1;
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_HASHELP;
    h.hwndParent = parent;
    h.pszCaption = state_->caption.c_str();
    h.nPages = static_cast<UINT>(pages.size());
    h.nStartPage = start;
    h.phpage = pages.data();
    INT_PTR result = PropertySheetW(&h);
    // The sheet took the pages over and freed them.
    for (Added& a : state_->pages) a.page = nullptr;
    return result;
}

}  // namespace tz::cpsui
