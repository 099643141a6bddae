// The procedures of the built-in controls: buttons, statics, edits, scroll
// bars, combo and list boxes, up-down controls and tree views (progress bars
// and IP address controls have files of their own).

#include <algorithm>
#include <cstring>

#include "platform/text/text.h"
#include "platform/user/painting.h"
#include "platform/user/window_model.h"

namespace tz::user::detail {

// Sends WM_COMMAND with the id in the low word and the code in the high word. It is sent
// synchronously and only for a child window that has a parent.
void NotifyParent(Window& control, WORD code) {
    if (!control.child || !control.parent) return;
    SendMessageW(control.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), code),
                 reinterpret_cast<LPARAM>(control.handle));
}

// hwndFrom and idFrom are filled even when there is no parent. The answer is the parent's reply,
// or 0 without a parent.
LRESULT NotifyParent(Window& control, NMHDR& header) {
    header.hwndFrom = control.handle;
    header.idFrom = static_cast<UINT_PTR>(control.id);
    if (!control.parent) return 0;
    return SendMessageW(control.parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// Checks `radio` whatever its style, then unchecks the other auto radio buttons of its group.
// Example: with siblings A (WS_GROUP), B, C, D (WS_GROUP), checking C walks back to A, unchecks A
// and B if they are auto radios, and stops at D.
void CheckInGroup(Window& radio) {
    radio.check = BST_CHECKED;
    Window* parent = Find(radio.parent);
    if (!parent) return;
    auto& sibs = parent->children;
    auto self = std::find(sibs.begin(), sibs.end(), radio.handle);
    if (self == sibs.end()) return;
    // The group runs from the control with WS_GROUP at or before this one to
    // the next control with WS_GROUP.
    auto first = self;
    // When no earlier sibling has WS_GROUP, the walk stops at the first child.
    while (first != sibs.begin()) {
        Window* w = Find(*first);
        if (w && (w->style & WS_GROUP)) break;
        --first;
    }
    for (auto it = first; it != sibs.end(); ++it) {
        Window* w = Find(*it);
        if (!w) continue;
        // The first control of the group may carry WS_GROUP itself; only a later one ends the
        // group.
        if (it != first && (w->style & WS_GROUP)) break;
        if (w != &radio && w->kind == Kind::RadioButton && (w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            w->check = BST_UNCHECKED;
    }
}

namespace {

// Copies at most max - 1 characters and a terminator, and returns the count copied. With max 5,
// "network" becomes "netw" and the answer is 4.
LRESULT CopyOut(const std::u16string& text, WPARAM max, LPARAM out) {
    auto* dst = reinterpret_cast<LPWSTR>(out);
    if (!dst || max == 0) return 0;
    size_t n = std::min<size_t>(text.size(), max - 1);
    std::memcpy(dst, text.data(), n * sizeof(WCHAR));
    dst[n] = 0;
    return static_cast<LRESULT>(n);
}

// One procedure serves combo boxes and list boxes, picking each message's combo or list form by
// kind. `index` comes from a sign-extended wParam, so -1 reads as -1.
LRESULT ListProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    const bool combo = w.kind == Kind::ComboBox;
    const LRESULT err = combo ? CB_ERR : LB_ERR;
    auto& e = w.entries;
    const int count = static_cast<int>(e.size());
    auto index = static_cast<int>(static_cast<intptr_t>(wParam));
    if (msg == (combo ? CB_ADDSTRING : LB_ADDSTRING)) {
        e.push_back(ListEntry{reinterpret_cast<LPCWSTR>(lParam), 0});
        // Entries are appended unsorted; the answer is the new entry's position.
        return count;
    }
    if (msg == (combo ? CB_INSERTSTRING : LB_INSERTSTRING)) {
        // -1 appends; any other index outside 0..count is refused.
        if (index < -1 || index > count) return err;
        if (index == -1) index = count;
        e.insert(e.begin() + index, ListEntry{reinterpret_cast<LPCWSTR>(lParam), 0});
        // Keeps the selection on the same entry: with cursel 2, an insert at 1 moves it to 3.
        if (w.cursel >= index) ++w.cursel;
        return index;
    }
    if (msg == (combo ? CB_DELETESTRING : LB_DELETESTRING)) {
        if (index < 0 || index >= count) return err;
        e.erase(e.begin() + index);
        // Deleting the selected entry clears the selection, and a later selection shifts down by
        // one. The answer is the count left.
        if (w.cursel == index)
            w.cursel = -1;
        else if (w.cursel > index)
            --w.cursel;
        return count - 1;
    }
    if (msg == (combo ? CB_RESETCONTENT : LB_RESETCONTENT)) {
        e.clear();
        w.cursel = -1;
        return combo ? CB_ERR + 1 : 0;
    }
    if (msg == (combo ? CB_GETCOUNT : LB_GETCOUNT)) return count;
    if (msg == (combo ? CB_GETCURSEL : LB_GETCURSEL)) return w.cursel;
    if (msg == (combo ? CB_SETCURSEL : LB_SETCURSEL)) {
        // Any position out of range, -1 included, clears the selection and answers the error
        // value.
        if (index < 0 || index >= count) {
            w.cursel = -1;
            return err;
        }
        w.cursel = index;
        return index;
    }
    if (msg == (combo ? CB_GETLBTEXT : LB_GETTEXT)) {
        // Copies the whole text with its terminator. The caller's buffer must hold the text length
        // plus 1 characters.
        if (index < 0 || index >= count || !lParam) return err;
        const auto& t = e[static_cast<size_t>(index)].text;
        std::memcpy(reinterpret_cast<LPWSTR>(lParam), t.c_str(), (t.size() + 1) * sizeof(WCHAR));
        return static_cast<LRESULT>(t.size());
    }
    if (msg == (combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN)) {
        if (index < 0 || index >= count) return err;
        return static_cast<LRESULT>(e[static_cast<size_t>(index)].text.size());
    }
    if (msg == (combo ? CB_GETITEMDATA : LB_GETITEMDATA)) {
        if (index < 0 || index >= count) return err;
        return e[static_cast<size_t>(index)].data;
    }
    if (msg == (combo ? CB_SETITEMDATA : LB_SETITEMDATA)) {
        if (index < 0 || index >= count) return err;
        e[static_cast<size_t>(index)].data = lParam;
        return TRUE;
    }
    // Only the whole text matches, compared case-insensitively for ASCII letters.
    if (msg == (combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT)) {
        std::u16string wanted = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        // The search starts after `index` and wraps round.
        for (int k = 1; k <= count; ++k) {
            // Example: with count 4 and index 2, the search tries 3, 0, 1, then 2. A negative
            // index starts at 0. An empty list skips the loop, so there is no modulo by zero.
            int i = ((index < 0 ? -1 : index) + k) % count;
            if (tz::text::SameAsciiNoCase(e[static_cast<size_t>(i)].text, wanted)) return i;
        }
        return err;
    }
    if (msg == WM_GETTEXTLENGTH || msg == WM_GETTEXT) {
        // The shown text is the selected entry's text, or else the window's own text when nothing
        // is selected.
        std::u16string shown = w.cursel >= 0 ? e[static_cast<size_t>(w.cursel)].text : w.text;
        if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(shown.size());
        return CopyOut(shown, wParam, lParam);
    }
    return DefWindowProcW(w.handle, msg, wParam, lParam);
}

// Clamps to the range in whichever order its ends were given. With UDS_SETBUDDYINT, the position
// is written as decimal into the buddy window.
void SetUpDownPos(Window& w, int pos) {
    int lo = std::min(w.rangeMin, w.rangeMax), hi = std::max(w.rangeMin, w.rangeMax);
    w.pos = std::clamp(pos, lo, hi);
    if (w.buddy && (w.style & UDS_SETBUDDYINT)) {
        std::u16string text = tz::text::Format(u"%d", w.pos);
        SetWindowTextW(w.buddy, text.c_str());
    }
}

LRESULT UpDownProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case UDM_SETRANGE:
        // In the 16-bit form the maximum is the low word and the minimum the high word, each
        // sign-extended through SHORT.
        w.rangeMax = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        w.rangeMin = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        return 0;
    case UDM_GETRANGE:
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(w.rangeMax), static_cast<WORD>(w.rangeMin)));
    case UDM_SETRANGE32:
        w.rangeMin = static_cast<int>(static_cast<intptr_t>(wParam));
        w.rangeMax = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = w.rangeMin;
        if (lParam) *reinterpret_cast<int*>(lParam) = w.rangeMax;
        return 0;
    case UDM_SETPOS: {
        int old = w.pos;
        // The position is the sign-extended low word of lParam. The answer is the position before
        // the change.
        SetUpDownPos(w, static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))));
        return old;
    }
    case UDM_GETPOS:
        // The position is truncated to its low 16 bits.
        return static_cast<LRESULT>(static_cast<WORD>(w.pos));
    case UDM_SETPOS32: {
        int old = w.pos;
        SetUpDownPos(w, static_cast<int>(lParam));
        return old;
    }
    case UDM_GETPOS32:
        // FALSE in the caller's BOOL reports that the position is valid.
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = FALSE;
        return w.pos;
    case UDM_SETBUDDY: {
        HWND old = w.buddy;
        w.buddy = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(w.buddy);
    default:
        return DefWindowProcW(w.handle, msg, wParam, lParam);
    }
}

// An HTREEITEM is the node's address. AsNode maps it back only after finding it among the nodes
// this tree owns, so a handle the tree does not own maps to null.
HTREEITEM AsItem(TreeNode* n) { return reinterpret_cast<HTREEITEM>(n); }

TreeNode* AsNode(Window& w, HTREEITEM item) {
    for (auto& n : w.nodes)
        if (AsItem(n.get()) == item) return n.get();
    return nullptr;
}

// Only the fields named in the mask are filled. The state reports only TVIS_EXPANDED, and
// cChildren is 1 when the node has any child.
void FillItem(const TreeNode& n, TVITEMW& item) {
    if ((item.mask & TVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        CopyOut(n.text, static_cast<WPARAM>(item.cchTextMax), reinterpret_cast<LPARAM>(item.pszText));
    if (item.mask & TVIF_PARAM) item.lParam = n.param;
    if (item.mask & TVIF_STATE) item.state = n.expanded ? TVIS_EXPANDED : 0;
    if (item.mask & TVIF_CHILDREN) item.cChildren = n.children.empty() ? 0 : 1;
}

// `expanded` changes only when stateMask includes TVIS_EXPANDED.
void TakeItem(TreeNode& n, const TVITEMW& item) {
    if ((item.mask & TVIF_TEXT) && item.pszText) n.text = item.pszText;
    if (item.mask & TVIF_PARAM) n.param = item.lParam;
    if ((item.mask & TVIF_STATE) && (item.stateMask & TVIS_EXPANDED)) n.expanded = (item.state & TVIS_EXPANDED) != 0;
}

// Removes the children first, iterating a copy because each recursive call erases from the list.
// It then unlinks the node from its parent's list or the roots, drops the selection if it pointed
// there, and destroys the node through `w.nodes`, which owns every node.
void RemoveNode(Window& w, TreeNode* n) {
    for (TreeNode* c : std::vector<TreeNode*>(n->children)) RemoveNode(w, c);
    auto& list = n->parent ? n->parent->children : w.roots;
    std::erase(list, n);
    if (w.selectedNode == n) w.selectedNode = nullptr;
    std::erase_if(w.nodes, [&](const std::unique_ptr<TreeNode>& p) { return p.get() == n; });
}

}  // namespace

// Selects a node and tells the parent, as TVM_SELECTITEM and a click do.
void SelectTreeNode(Window& w, TreeNode* node, UINT action) {
    // Selecting the node already selected sends nothing. The selection is updated before
    // TVN_SELCHANGEDW goes out, so a parent that asks for the caret sees the new node.
    if (w.selectedNode == node) return;
    NMTREEVIEWW nm{};
    nm.action = action;
    nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
    if (w.selectedNode) {
        nm.itemOld.hItem = AsItem(w.selectedNode);
        nm.itemOld.lParam = w.selectedNode->param;
    }
    w.selectedNode = node;
    if (node) {
        nm.itemNew.hItem = AsItem(node);
        nm.itemNew.lParam = node->param;
    }
    nm.hdr.code = TVN_SELCHANGEDW;
    NotifyParent(w, nm.hdr);
}

namespace {

LRESULT TreeProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TVM_INSERTITEMW: {
        auto* ins = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
        if (!ins) return 0;
        // A null parent or TVI_ROOT inserts at the top level; an unknown parent handle answers 0.
        TreeNode* parent = ins->hParent == TVI_ROOT || !ins->hParent ? nullptr : AsNode(w, ins->hParent);
        if (ins->hParent && ins->hParent != TVI_ROOT && !parent) return 0;
        auto node = std::make_unique<TreeNode>();
        node->parent = parent;
        TakeItem(*node, ins->item);
        auto& list = parent ? parent->children : w.roots;
        auto at = list.end();
        // TVI_FIRST inserts at the front. TVI_LAST, or an hInsertAfter not in this list, appends
        // at the end.
        if (ins->hInsertAfter == TVI_FIRST) {
            at = list.begin();
        } else if (ins->hInsertAfter != TVI_LAST) {
            auto after = std::find(list.begin(), list.end(), AsNode(w, ins->hInsertAfter));
            if (after != list.end()) at = after + 1;
        }
        TreeNode* raw = node.get();
        list.insert(at, raw);
        // The lists hold raw pointers, while `w.nodes` holds ownership.
        w.nodes.push_back(std::move(node));
        return reinterpret_cast<LRESULT>(AsItem(raw));
    }
    case TVM_DELETEITEM: {
        auto item = reinterpret_cast<HTREEITEM>(lParam);
        // A null item or TVI_ROOT empties the whole tree at once, without notifying the parent.
        if (item == TVI_ROOT || !item) {
            w.roots.clear();
            w.nodes.clear();
            w.selectedNode = nullptr;
            return TRUE;
        }
        TreeNode* n = AsNode(w, item);
        if (!n) return FALSE;
        RemoveNode(w, n);
        return TRUE;
    }
    case TVM_EXPAND: {
        TreeNode* n = AsNode(w, reinterpret_cast<HTREEITEM>(lParam));
        if (!n) return FALSE;
        // Each bit is applied in turn, so with both set the node ends collapsed.
        if (wParam & TVE_EXPAND) n->expanded = true;
        if (wParam & TVE_COLLAPSE) n->expanded = false;
        return TRUE;
    }
    case TVM_GETCOUNT:
        // Every node is counted, at any depth.
        return static_cast<LRESULT>(w.nodes.size());
    case TVM_GETNEXTITEM: {
        TreeNode* n = AsNode(w, reinterpret_cast<HTREEITEM>(lParam));
        switch (wParam) {
        case TVGN_ROOT:
            return w.roots.empty() ? 0 : reinterpret_cast<LRESULT>(AsItem(w.roots.front()));
        case TVGN_CARET:
            // With nothing selected, AsItem(nullptr) answers 0.
            return reinterpret_cast<LRESULT>(AsItem(w.selectedNode));
        case TVGN_PARENT:
            return n ? reinterpret_cast<LRESULT>(AsItem(n->parent)) : 0;
        case TVGN_CHILD:
            return n && !n->children.empty() ? reinterpret_cast<LRESULT>(AsItem(n->children.front())) : 0;
        case TVGN_NEXT: {
            if (!n) return 0;
            auto& list = n->parent ? n->parent->children : w.roots;
            auto it = std::find(list.begin(), list.end(), n);
            return it != list.end() && it + 1 != list.end() ? reinterpret_cast<LRESULT>(AsItem(*(it + 1))) : 0;
        }
        default:
            return 0;
        }
    }
    case TVM_SELECTITEM: {
        // Only TVGN_CARET is served. An lParam of 0 clears the selection, and a handle the tree
        // does not own fails.
        if (wParam != TVGN_CARET) return FALSE;
        TreeNode* n = lParam ? AsNode(w, reinterpret_cast<HTREEITEM>(lParam)) : nullptr;
        if (lParam && !n) return FALSE;
        SelectTreeNode(w, n, TVC_UNKNOWN);
        return TRUE;
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
        auto* item = reinterpret_cast<TVITEMW*>(lParam);
        TreeNode* n = item ? AsNode(w, item->hItem) : nullptr;
        if (!n) return FALSE;
        if (msg == TVM_GETITEMW)
            FillItem(*n, *item);
        else
            TakeItem(*n, *item);
        return TRUE;
    }
    default:
        return DefWindowProcW(w.handle, msg, wParam, lParam);
    }
}

LRESULT EditProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT:
        // Any WM_SETTEXT, including the program's own, stores the text and then sends EN_CHANGE to
        // the parent.
        w.text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        TextSet(w.handle);
        NotifyParent(w, EN_CHANGE);
        return TRUE;
    case EM_LIMITTEXT:
        // 0 means the largest limit, 0x7FFFFFFE; larger requests are clamped to it.
        w.textLimit = wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return w.textLimit;
    case EM_SETREADONLY:
        if (wParam)
            w.style |= ES_READONLY;
        else
            w.style &= ~ES_READONLY;
        return TRUE;
    case EM_GETPASSWORDCHAR:
        return (w.style & ES_PASSWORD) ? u'*' : 0;
    // No selection is kept, so both messages answer 0.
    case EM_SETSEL:
    case EM_GETSEL:
        return 0;
    default:
        return DefWindowProcW(w.handle, msg, wParam, lParam);
    }
}

LRESULT ButtonProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case BM_SETCHECK:
        // Only check boxes and radio buttons keep a check state; other kinds ignore BM_SETCHECK.
        if (w.kind == Kind::CheckBox || w.kind == Kind::RadioButton) w.check = static_cast<UINT>(wParam);
        return 0;
    case BM_GETCHECK:
        return w.check;
    case BM_CLICK:
        // BM_CLICK goes through Click, the same path as a user's click.
        tz::user::Click(w.handle);
        return 0;
    default:
        return DefWindowProcW(w.handle, msg, wParam, lParam);
    }
}

LRESULT ScrollBarProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case SBM_SETPOS: {
        int old = w.pos;
        // Clamps to rangeMin..max(rangeMin, rangeMax), so a range with its ends reversed pins the
        // position to rangeMin.
        w.pos = std::clamp(static_cast<int>(static_cast<intptr_t>(wParam)), w.rangeMin, std::max(w.rangeMin, w.rangeMax));
        return old;
    }
    case SBM_GETPOS:
        return w.pos;
    case SBM_SETRANGE:
        w.rangeMin = static_cast<int>(static_cast<intptr_t>(wParam));
        w.rangeMax = static_cast<int>(lParam);
        w.pos = std::clamp(w.pos, w.rangeMin, std::max(w.rangeMin, w.rangeMax));
        return TRUE;
    case SBM_GETRANGE:
        if (wParam) *reinterpret_cast<int*>(wParam) = w.rangeMin;
        if (lParam) *reinterpret_cast<int*>(lParam) = w.rangeMax;
        return 0;
    default:
        return DefWindowProcW(w.handle, msg, wParam, lParam);
    }
}

}  // namespace

// Shared procedure for every built-in control. Messages common to all kinds are handled first,
// then the rest go to the procedure for the control's kind. A handle that is not a known window
// answers 0.
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // Only a control that keeps a picture paints here; any other WM_PAINT goes on to its kind's
    // procedure.
    if (msg == WM_PAINT && KeepsPicture(*w)) {
        PaintControl(*w);
        return 0;
    }
    if ((msg == STM_SETIMAGE || msg == STM_GETIMAGE) && w->kind == Kind::Static)
        return StaticImage(*w, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        if (w->kind == Kind::Static) LoadNamedImage(*w);
        return 0;
    case WM_NCDESTROY:
        FreeOwnedImage(*w);
        return 0;
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        // Repaints only when the low word of lParam asks for it.
        if (LOWORD(static_cast<DWORD_PTR>(lParam))) Invalidate(*w);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    default:
        break;
    }
    switch (w->kind) {
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::RadioButton:
    case Kind::OwnerDraw:
    case Kind::Group:
        return ButtonProc(*w, msg, wParam, lParam);
    case Kind::Edit:
        return EditProc(*w, msg, wParam, lParam);
    case Kind::ScrollBar:
        return ScrollBarProc(*w, msg, wParam, lParam);
    case Kind::ComboBox:
    case Kind::ListBox:
        return ListProc(*w, msg, wParam, lParam);
    case Kind::UpDown:
        return UpDownProc(*w, msg, wParam, lParam);
    case Kind::Tree:
        return TreeProc(*w, msg, wParam, lParam);
    case Kind::Progress:
        return ProgressProc(*w, msg, wParam, lParam);
    case Kind::IpAddress:
        return IpAddressProc(*w, msg, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace tz::user::detail

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    constexpr DWORD kKnown = 0xFFFF;  // ICC_LISTVIEW_CLASSES up to ICC_LINK_CLASS
    // dwSize must match and no class bit above the low 16 may be set. The bits are not otherwise
    // examined: every control class is registered.
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX) || (picce->dwICC & ~kKnown) != 0) return FALSE;
    tz::user::detail::RegisterControlClasses();
    return TRUE;
}

// Registers every control class, with no arguments to check.
void InitCommonControls() { tz::user::detail::RegisterControlClasses(); }
