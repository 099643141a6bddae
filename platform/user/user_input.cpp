// What a user does to the controls, and what a person sees of the windows.

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/text/text.h"
#include "platform/user/window_model.h"

namespace tz::user::detail {
// Selects a node in a tree control and reports the action to the parent. Select passes TVC_BYMOUSE
// so that the selection reads as a user's click.
void SelectTreeNode(Window& w, TreeNode* node, UINT action);
}  // namespace tz::user::detail

namespace tz::user {

using namespace detail;

namespace {

// The control, or why a user cannot reach it.
std::string Reachable(HWND control, Window*& w) {
    // Find fails for an unknown handle and for the kept record of a destroyed modal window, so
    // neither can be reached.
    w = Find(control);
    if (!w) return "no such control";
    if (!IsWindowVisible(control)) return "the control is hidden";
    // Walks from the control up through the parents of child windows and stops after the first
    // top-level window. A disabled dialog therefore blocks every control inside it, not only the
    // control itself.
    for (Window* p = w; p; p = p->child ? Find(p->parent) : nullptr)
        if (p->style & WS_DISABLED) return "the control is disabled";
    return {};
}

// Flattens the tree depth first, each node before its children, whether or not it is expanded.
// Roots A (children A1, A2) and B give A:0, A1:1, A2:2, B:3 as pairs of node and depth. Select,
// Items and Selection all count positions in this same order.
void PreOrder(const std::vector<TreeNode*>& list, int depth, std::vector<std::pair<TreeNode*, int>>& out) {
    for (TreeNode* n : list) {
        out.emplace_back(n, depth);
        PreOrder(n->children, depth + 1, out);
    }
}

// "a check", "an edit": the kind with its article, for the reasons.
std::string AKind(Kind kind) {
    std::string name = KindName(kind);
    // Picks the article from the first letter of the kind's name, so "edit" gives "an edit" and
    // "check" gives "a check". KindName never returns an empty name, so name[0] always exists.
    return (std::string("aeiou").find(name[0]) != std::string::npos ? "an " : "a ") + name;
}

}  // namespace

Kind KindOf(HWND window) {
    Window* w = Find(window);
    return w ? w->kind : Kind::Window;
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Window: return "window";
    case Kind::Dialog: return "dialog";
    case Kind::Sheet: return "sheet";
    case Kind::Static: return "static";
    case Kind::Group: return "group";
    case Kind::PushButton: return "button";
    case Kind::CheckBox: return "check";
    case Kind::RadioButton: return "radio";
    case Kind::OwnerDraw: return "ownerdraw";
    case Kind::Edit: return "edit";
    case Kind::ScrollBar: return "scrollbar";
    case Kind::UpDown: return "updown";
    case Kind::ComboBox: return "combo";
    case Kind::ListBox: return "list";
    case Kind::Tree: return "tree";
    case Kind::Progress: return "progress";
    case Kind::IpAddress: return "ipaddress";
    }
    return "window";
}

std::string Click(HWND control) {
    Window* w = nullptr;
    // Every action starts with this check. A non-empty reason is returned to the caller as the
    // failure, and w is set only when the check passes.
    if (std::string why = Reachable(control, w); !why.empty()) return why;
    switch (w->kind) {
    case Kind::PushButton:
    case Kind::OwnerDraw:
        NotifyParent(*w, BN_CLICKED);
        return {};
    case Kind::CheckBox: {
        DWORD type = w->style & BS_TYPEMASK;
        // An auto check box flips between checked and unchecked. A plain BS_CHECKBOX keeps its
        // state and only notifies, so its parent must set the state itself.
        if (type == BS_AUTOCHECKBOX) w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        // Cycles unchecked, checked, indeterminate (0, 1, 2) and back to 0.
        if (type == BS_AUTO3STATE) w->check = (w->check + 1) % 3;
        NotifyParent(*w, BN_CLICKED);
        return {};
    }
    case Kind::RadioButton:
        if ((w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) CheckInGroup(*w);
        NotifyParent(*w, BN_CLICKED);
        return {};
    default:
        return AKind(w->kind) + " cannot be clicked";
    }
}

// The text replaces the edit's whole contents; it is not appended. Returns an empty string on
// success, or the reason the edit cannot be typed into.
std::string Type(HWND edit, const std::u16string& text) {
    Window* w = nullptr;
    if (std::string why = Reachable(edit, w); !why.empty()) return why;
    if (w->kind == Kind::IpAddress) return TypeAddress(*w, text);
    if (w->kind != Kind::Edit) return AKind(w->kind) + " takes no typing";
    if (w->style & ES_READONLY) return "the edit is read-only";
    std::u16string typed;
    bool refused = false;
    for (char16_t c : text) {
        // An ES_NUMBER edit silently drops any character that is not a digit, so "1a2" becomes
        // "12".
        if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) continue;
        // Stops at the text limit instead of skipping one character. With a limit of 3, "12345"
        // leaves "123", and EN_MAXTEXT follows the change notifications.
        if (static_cast<int>(typed.size()) >= w->textLimit) {
            refused = true;
            break;
        }
        typed.push_back(c);
    }
    // The text is stored directly, without WM_SETTEXT, so the edit's procedure does not see it.
    w->text = typed;
    ++TheModel().revision;
    NotifyParent(*w, EN_UPDATE);
    // The parent's handler for EN_UPDATE may destroy the edit, so the edit is looked up again
    // before each later notification.
    if ((w = Find(edit))) NotifyParent(*w, EN_CHANGE);
    if (refused && (w = Find(edit))) NotifyParent(*w, EN_MAXTEXT);
    return {};
}

std::string Select(HWND control, int pos) {
    Window* w = nullptr;
    if (std::string why = Reachable(control, w); !why.empty()) return why;
    // For a combo box or list box, the position is an index into its entries. An out-of-range
    // position changes nothing.
    if (w->kind == Kind::ComboBox || w->kind == Kind::ListBox) {
        if (pos < 0 || pos >= static_cast<int>(w->entries.size()))
            return "position " + std::to_string(pos) + " is out of range (" + std::to_string(w->entries.size()) +
                   " items)";
        w->cursel = pos;
        ++TheModel().revision;
        // A combo box sends CBN_SELENDOK and then CBN_SELCHANGE. A list box notifies only when it
        // has LBS_NOTIFY.
        if (w->kind == Kind::ComboBox) {
            NotifyParent(*w, CBN_SELENDOK);
            if ((w = Find(control))) NotifyParent(*w, CBN_SELCHANGE);
        } else if (w->style & LBS_NOTIFY) {
            NotifyParent(*w, LBN_SELCHANGE);
        }
        return {};
    }
    if (w->kind == Kind::Tree) {
        std::vector<std::pair<TreeNode*, int>> order;
        PreOrder(w->roots, 0, order);
        if (pos < 0 || pos >= static_cast<int>(order.size()))
            return "position " + std::to_string(pos) + " is out of range (" + std::to_string(order.size()) +
                   " items)";
        // The position counts nodes in PreOrder's order, so collapsed nodes are counted too.
        SelectTreeNode(*w, order[static_cast<size_t>(pos)].first, TVC_BYMOUSE);
        return {};
    }
    return AKind(w->kind) + " has no positions";
}

std::string Scroll(HWND control, WORD code) {
    Window* w = nullptr;
    if (std::string why = Reachable(control, w); !why.empty()) return why;
    if (w->kind == Kind::ScrollBar) {
        // The message follows the bar's orientation. The control handle in lParam tells the parent
        // which bar scrolled, and SB_ENDSCROLL follows only if the first message left the bar
        // alive.
        UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        HWND parent = w->parent;
        SendMessageW(parent, msg, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(control));
        if (IsWindow(control)) SendMessageW(parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(control));
        return {};
    }
    if (w->kind == Kind::UpDown) {
        if (code != SB_LINEUP && code != SB_LINEDOWN) return "an up-down control has only its two arrows";
        // The up arrow moves towards the range's maximum.
        int toward = code == SB_LINEUP ? w->rangeMax : w->rangeMin;
        // Steps by one towards the target end. In a range of 0 to 10 at position 4, the up arrow
        // gives +1 and the down arrow gives −1.
        int delta = toward >= w->pos ? 1 : -1;
        // When the position is already at the target end and the control does not wrap, the
        // arrow's own direction is kept; the range check below then refuses the step.
        if (toward == w->pos && !(w->style & UDS_WRAP)) delta = code == SB_LINEUP ? 1 : -1;
        NMUPDOWN nm{};
        nm.iPos = w->pos;
        nm.iDelta = delta;
        nm.hdr.code = UDN_DELTAPOS;
        // A nonzero reply to UDN_DELTAPOS cancels the step. The parent may also rewrite nm.iDelta,
        // and the code below uses the rewritten value.
        if (NotifyParent(*w, nm.hdr) != 0) return {};
        if (!(w = Find(control))) return {};
        int lo = std::min(w->rangeMin, w->rangeMax), hi = std::max(w->rangeMin, w->rangeMax);
        // The bounds are ordered because the range may run either way; a fresh control runs from
        // 100 down to 0. At position 10 of 0 to 10 with UDS_WRAP, +1 gives 11, which wraps to 0.
        int next = w->pos + nm.iDelta;
        if (next < lo || next > hi) {
            if (!(w->style & UDS_WRAP)) return {};
            next = next < lo ? hi : lo;
        }
        SendMessageW(control, UDM_SETPOS32, 0, next);
        if (!(w = Find(control))) return {};
        UINT msg = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        HWND parent = w->parent;
        // The position travels in the high word as 16 bits, so a parent that needs a 32-bit
        // position must ask the control for it.
        SendMessageW(parent, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)),
                     reinterpret_cast<LPARAM>(control));
        if (IsWindow(control))
            SendMessageW(parent, msg, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(next)),
                         reinterpret_cast<LPARAM>(control));
        return {};
    }
    return AKind(w->kind) + " does not scroll";
}

void Close(HWND window) {
    if (Find(window)) SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Lists windows in map order, which is creation order. A window counts only if it is not a child,
// has WS_VISIBLE in its own style and is not a shell window. Kept records of ended modal windows
// are left out because their handle is null.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> out;
    for (auto& [h, w] : TheModel().windows)
        if (w->handle && !w->child && (w->style & WS_VISIBLE) && !w->shell) out.push_back(h);
    return out;
}

std::vector<HWND> Children(HWND window) {
    Window* w = Find(window);
    return w ? w->children : std::vector<HWND>{};
}

std::u16string ShownText(HWND window) {
    Window* w = Find(window);
    if (!w) return {};
    // A password edit shows one '*' for each character, so its length is visible but its text is
    // not.
    if (w->kind == Kind::Edit && (w->style & ES_PASSWORD)) return std::u16string(w->text.size(), u'*');
    if (w->kind == Kind::ComboBox || w->kind == Kind::ListBox)
        return w->cursel >= 0 ? w->entries[static_cast<size_t>(w->cursel)].text : std::u16string();
    if (w->kind == Kind::Tree) return w->selectedNode ? w->selectedNode->text : std::u16string();
    if (w->kind == Kind::Progress) return tz::text::Utf8ToUtf16(std::to_string(w->pos));
    if (w->kind == Kind::IpAddress) return AddressText(*w);
    return w->text;
}

// Returns only the font for a top-level window. For a child, asks the parent for the colours
// through a scratch memory DC, as the parent would answer before painting.
TextLook TextLookOf(HWND control) {
    TextLook look;
    Window* w = Find(control);
    if (!w) return look;
    look.font = w->font;
    if (!w->child || !w->parent) return look;
    const UINT message = w->kind == Kind::Edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
    const HWND parent = w->parent;
    HDC dc = CreateCompatibleDC(nullptr);
    // The parent's reply is the brush. The text colour and background mode are read back from the
    // DC the parent may have changed.
    const auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    const DWORD color = GetTextColor(dc);
    look.color = color == CLR_INVALID ? 0 : color;
    LOGBRUSH lb{};
    // A solid brush fills with its own colour. Any other brush fills with the DC's background
    // colour unless the mode is TRANSPARENT. With no brush, or one GetObjectW cannot read, neither
    // flag is set.
    if (brush && GetObjectW(brush, sizeof lb, &lb) == sizeof lb) {
        if (lb.lbStyle == BS_SOLID) {
            look.filled = true;
            look.background = lb.lbColor;
        } else if (GetBkMode(dc) == TRANSPARENT) {
            look.transparent = true;
        } else {
            look.filled = true;
            look.background = GetBkColor(dc);
        }
    }
    DeleteDC(dc);
    return look;
}

// A tree yields its nodes in PreOrder's order with their depth. Any other control yields its
// entries at depth 0, so a control without entries yields an empty list.
std::vector<Item> Items(HWND control) {
    std::vector<Item> out;
    Window* w = Find(control);
    if (!w) return out;
    if (w->kind == Kind::Tree) {
        std::vector<std::pair<TreeNode*, int>> order;
        PreOrder(w->roots, 0, order);
        for (auto& [n, depth] : order) out.push_back(Item{n->text, depth});
    } else {
        for (const ListEntry& e : w->entries) out.push_back(Item{e.text, 0});
    }
    return out;
}

// A tree's selection is its index in the same pre-order that Select uses, or −1 when no node is
// selected.
int Selection(HWND control) {
    Window* w = Find(control);
    if (!w) return -1;
    if (w->kind == Kind::Tree) {
        std::vector<std::pair<TreeNode*, int>> order;
        PreOrder(w->roots, 0, order);
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i].first == w->selectedNode) return static_cast<int>(i);
        return -1;
    }
    return w->cursel;
}

bool IsChecked(HWND button) {
    Window* w = Find(button);
    return w && w->check == BST_CHECKED;
}

RECT PlaceInParent(HWND window) {
    Window* w = Find(window);
    return w ? w->rect : RECT{};
}

ScrollState ScrollOf(HWND control) {
    Window* w = Find(control);
    return w ? ScrollState{w->rangeMin, w->rangeMax, w->pos} : ScrollState{};
}

// A copy of the stack of modal windows, so the caller can keep it while dialogs open and close.
std::vector<HWND> ModalWindows() { return TheModel().modal; }

// Increases on each change this code makes to the model. A caller can compare two readings to
// learn whether anything changed between them.
uint64_t Revision() { return TheModel().revision; }

}  // namespace tz::user

namespace tz::user::detail {

void CloseAsUser(HWND window) {
    Window* w = Find(window);
    if (!w) return;
    // A property sheet is closed through its Cancel button, so its pages hear of it as they would
    // from a user.
    if (w->kind == Kind::Sheet) {
        PressSheetButton(*w, IDCANCEL);
        return;
    }
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace tz::user::detail
