// The window model seen from outside the programs: what a user does to a
// control, what a person sees of a window, and the backend that stands for
// the user and the screen. The programs never call this; the actions
// runner, the Qt backend and the tests do.
//
// A modal loop (DialogBoxParamW, MessageBoxW, PropertySheetW,
// TrackPopupMenu) and GetMessageW, when nothing is queued and no timer is
// due, hand over to the backend: Idle(wait) lets the user act or waits for
// at most `wait` milliseconds (the next timer), and answers false when the
// user is gone (the actions ran out, the display closed). A program's own
// PeekMessageW that finds nothing hands over too, without waiting: Poll()
// lets the user act while the program polls its queue, and on the virtual
// clock each such empty peek lets one millisecond pass, so that a wait that
// polls the queue until GetTickCount has moved ends. A program that waits
// for its queue (MsgWaitForMultipleObjects, a pumping wait) hands over with
// AwaitInput(wait), which lets the user act or sleeps until the user's next
// act, the next timer or the wait's end; the user is never gone there (the
// program's next loop finds that out). When the user is gone, the windows
// are closed as a user closes them: dialogs and message boxes with Cancel
// (WM_COMMAND IDCANCEL), property sheets with their Cancel button, other
// windows with WM_CLOSE; GetMessageW then answers FALSE.
//
// The backend is chosen at the first wait: the one set with SetBackend; else
// the actions of $TZ9050LB_UI_ACTIONS (actions.h); else, for a program that
// another started on this machine (platform/process/processes.h) while
// there is no display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), an
// unattended one whose Idle waits for the next timer and never ends a loop;
// else Qt (libtzuiqt.so beside this library); else none, which ends every
// loop at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/menu.h"

namespace tz::user {

enum class Kind {
    Window,       // a window of a program's own class
    Dialog,       // a dialog, a property sheet's page or a message box
    Sheet,        // a property sheet or wizard frame
    Static,
    Group,
    PushButton,
    CheckBox,
    RadioButton,
    OwnerDraw,    // owner-drawn button or static
    Edit,
    ScrollBar,
    UpDown,
    ComboBox,
    ListBox,
    Tree,
    Progress,
    IpAddress,
};
TZ_EXPORT Kind KindOf(HWND window);
// "window", "dialog", "sheet", "static", "group", "button", "check",
// "radio", "ownerdraw", "edit", "scrollbar", "updown", "combo", "list",
// "tree", "progress", "ipaddress".
TZ_EXPORT const char* KindName(Kind kind);

// What a user does. Each answers an empty string when done, else why it
// cannot be done (no such window, hidden, disabled, wrong kind, position out
// of range); nothing happens then.
// Click: a push, check, radio or owner-drawn button (BN_CLICKED; auto
// buttons change their state first) or an up-down arrow is pressed.
TZ_EXPORT std::string Click(HWND control);
// Type: an edit's text is replaced as typing it would: characters past the
// text limit are refused, ES_NUMBER refuses what is not a digit; EN_CHANGE
// follows the change. An IP address control takes "A.B.C.D" into its four
// fields (controls.h).
TZ_EXPORT std::string Type(HWND edit, const std::u16string& text);
// Select: position `pos` of a combo box (CBN_SELENDOK, CBN_SELCHANGE), a list
// box (LBN_SELCHANGE when LBS_NOTIFY) or a tree in display order
// (TVN_SELCHANGEDW).
TZ_EXPORT std::string Select(HWND control, int pos);
// Scroll: a scroll bar's arrow or page area (WM_VSCROLL / WM_HSCROLL with the
// code, then SB_ENDSCROLL), or an up-down control's arrow (SB_LINEUP: up).
TZ_EXPORT std::string Scroll(HWND control, WORD code);
// Closes a window as its close box does.
TZ_EXPORT void Close(HWND window);

// What a person sees.
// Visible top-level windows of this process (not the shell's), in the
// order they were made (the last is on top).
TZ_EXPORT std::vector<HWND> TopLevelWindows();
// A window's children in the order they were made.
TZ_EXPORT std::vector<HWND> Children(HWND window);
// The window's text as shown: an edit with ES_PASSWORD shows '*' for each
// character; a combo or list box shows its selected item; a progress bar
// its position in decimal; an IP address control "A.B.C.D" (blank fields
// empty).
TZ_EXPORT std::u16string ShownText(HWND window);
// How a control's text is drawn: what its parent does to a fresh context in
// answer to WM_CTLCOLORSTATIC (WM_CTLCOLOREDIT for an edit; statics, check
// boxes, radio buttons and group boxes ask with WM_CTLCOLORSTATIC), and the
// font WM_SETFONT gave the control.
// The system's colour of grey (disabled) text, 0x00BBGGRR.
inline constexpr DWORD kGrayTextColor = 0x006D6D6D;
struct TextLook {
    // The text colour, 0x00BBGGRR: black when the parent sets none, the grey
    // text colour for a disabled control.
    DWORD color = 0;
    // No background at all: the parent answers a hollow brush (NULL_BRUSH)
    // and sets SetBkMode(TRANSPARENT), so what lies below shows (a bitmap).
    bool transparent = false;
    // A background of one colour: the parent's solid brush, or, with a
    // hollow brush and an opaque background mode, the context's background
    // colour. Neither: the parent answers no brush and the control has the
    // dialog's own background.
    bool filled = false;
    DWORD background = 0;
    HFONT font = nullptr;  // NULL: the dialog's font
};
TZ_EXPORT TextLook TextLookOf(HWND control);
// The items of a list, combo box or tree (a tree's in display order, each
// with its depth).
struct Item {
    std::u16string text;
    int depth;
};
TZ_EXPORT std::vector<Item> Items(HWND control);
TZ_EXPORT int Selection(HWND control);
TZ_EXPORT bool IsChecked(HWND button);
// The place of a window in its parent's client area, in pixels.
TZ_EXPORT RECT PlaceInParent(HWND window);
// The range and position of a scroll bar or up-down control.
struct ScrollState {
    int min, max, pos;
};
TZ_EXPORT ScrollState ScrollOf(HWND control);
// The picture of a control that keeps one (painting.h): width x height
// pixels 0x00RRGGBB, rows top first; empty for other windows.
struct Picture {
    LONG width = 0;
    LONG height = 0;
    std::vector<uint32_t> pixels;
};
TZ_EXPORT Picture PictureOf(HWND control);
// The modal window a loop runs for, innermost last.
TZ_EXPORT std::vector<HWND> ModalWindows();
// A counter that moves with every message sent or posted, so that a
// backend can tell when to show the model again.
TZ_EXPORT uint64_t Revision();

// A property sheet: its pages' windows (NULL for a page not yet made) and
// titles, the active page, and activating a page as a user choosing its tab.
TZ_EXPORT std::vector<HWND> SheetPages(HWND sheet);
TZ_EXPORT std::vector<std::u16string> SheetPageTitles(HWND sheet);
TZ_EXPORT std::vector<int> SheetPageTemplates(HWND sheet);
TZ_EXPORT int ActivePage(HWND sheet);
// A wizard steps with Back and Next and shows no tabs.
TZ_EXPORT bool IsWizard(HWND sheet);
TZ_EXPORT std::string ChoosePage(HWND sheet, int index);

class Backend {
public:
    virtual ~Backend() = default;
    // Lets the user act, or waits for at most `waitMs` milliseconds (INFINITE:
    // no timer is set); false when the user is gone.
    virtual bool Idle(DWORD waitMs) = 0;
    // The base units of a template font.
    virtual BaseUnits Units(const std::u16string& fontName, WORD pointSize);
    // The screen's size and its work area (headless: 1280 x 1024 above a
    // 40-pixel task bar).
    virtual SIZE ScreenSize();
    virtual RECT WorkArea();
    // The pointer's place (headless: the bottom right of the work area).
    virtual POINT CursorPos();
    // A help request (WinHelpW): shown when the backend can.
    virtual void Help(const std::u16string& file, UINT command, DWORD context);
    // A popup menu: the id the user chooses, 0 for none (the default).
    virtual UINT ChooseMenuItem(const std::vector<MenuItem>& items, POINT where);
    // The notification-area icons changed (notify_icon.h).
    virtual void IconsChanged();
    // The program set a window's text (WM_SETTEXT): ShownText tells the new
    // one (the default does nothing).
    virtual void TextChanged(HWND window);
    // The program polled its queue and found nothing (PeekMessageW): the user
    // may act now, without being waited for (the default does nothing).
    virtual void Poll();
    // The program waits for input (MsgWaitForMultipleObjects) at most
    // `waitMs` milliseconds, the next timer included: the user may act now,
    // else the backend waits for the user's next act or the time, on the
    // machine's clock, without using the processor. The default lets the
    // user act as at a poll and sleeps the time.
    virtual void AwaitInput(DWORD waitMs);
};
constexpr DWORD INFINITE = 0xFFFFFFFF;
TZ_EXPORT void SetBackend(std::unique_ptr<Backend> backend);
TZ_EXPORT Backend& CurrentBackend();
// Headless base units: "MS Shell Dlg" 8 is 6 x 13, other sizes scale.
TZ_EXPORT BaseUnits HeadlessUnits(WORD pointSize);

// Destroys every window, timer, queued message and template and forgets the
// backend (tests).
TZ_EXPORT void ResetModel();

}  // namespace tz::user
