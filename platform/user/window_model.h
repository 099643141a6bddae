// The process-wide window model behind the Win32 calls: windows with their
// class, place, texts and control state, the message queue and the timers.
// Private to platform/user.
//
// The room's main files call one way, lowest first: window.cpp (the model,
// windows and classes), backend.cpp (the backend's choice, the headless
// defaults, the screen), dialog.cpp, propsheet.cpp, actions.cpp. Where a
// lower one must reach a higher one, the higher one registers with it (the
// dialog class's procedure, the backend of the environment's actions) or
// implements its interface (SheetState); model_reset.cpp stands above them.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/model.h"

namespace tz::user::detail {

struct WindowClass {
    std::u16string name;
    WNDPROC proc;
    HINSTANCE instance;
    ATOM atom;
    Kind kind;  // the built-in controls; Window for a program's class
};

struct TreeNode {
    std::u16string text;
    LPARAM param = 0;
    TreeNode* parent = nullptr;
    std::vector<TreeNode*> children;
    bool expanded = false;
};

struct ListEntry {
    std::u16string text;
    LPARAM data = 0;
};

struct Window;
// What a property sheet keeps besides its window (propsheet.cpp), owned by
// the window. DestroySheetState gives back its pages (their callbacks told)
// when the window is destroyed; a state still held when the model goes at
// the process's end is deleted without callbacks, as a process's end calls
// none.
struct SheetState {
    virtual ~SheetState() = default;
    virtual void DestroyPages() = 0;
};

struct Window {
    HWND handle = nullptr;
    const WindowClass* cls = nullptr;
    Kind kind = Kind::Window;
    HWND parent = nullptr;  // the parent of a child, the owner of a top-level window
    bool child = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    RECT rect{};  // in the parent's client area (a child) or on the screen
    int id = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<HWND> children;
    bool destroying = false;
    bool shell = false;  // a window of the machine's shell (toolbar.h)

    // dialogs
    bool dialog = false;
    DLGPROC dlgProc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    BaseUnits units{6, 13};
    std::u16string fontName;
    WORD pointSize = 8;
    bool modal = false;
    bool ended = false;
    INT_PTR endResult = 0;
    int templateId = 0;
    bool messageBox = false;

    // controls
    UINT check = BST_UNCHECKED;
    int textLimit = 30000;
    std::vector<ListEntry> entries;
    int cursel = -1;
    int rangeMin = 0, rangeMax = 100, pos = 0;
    HWND buddy = nullptr;
    std::vector<std::unique_ptr<TreeNode>> nodes;
    std::vector<TreeNode*> roots;
    TreeNode* selectedNode = nullptr;
    int step = 10;  // a progress bar's step
    // an IP address control's fields (-1: blank) and their ranges
    std::array<int, 4> fields{-1, -1, -1, -1};
    std::array<BYTE, 4> fieldLow{0, 0, 0, 0};
    std::array<BYTE, 4> fieldHigh{255, 255, 255, 255};
    HFONT font = nullptr;  // WM_SETFONT's, the caller's

    std::unique_ptr<SheetState> sheet;

    // controls that keep a picture (painting.h): its pixels, 32 bits a pixel,
    // rows top first, shared with the drawing contexts made over them
    std::shared_ptr<std::vector<uint32_t>> picture;
    LONG pictureWidth = 0, pictureHeight = 0;
    bool needsPaint = false;
    HBITMAP image = nullptr;  // a bitmap static's image (STM_SETIMAGE)
    bool ownsImage = false;   // loaded by the static from its template text; deleted with it
};

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    DWORD due;
    TIMERPROC proc;
};

struct Model {
    ~Model();
    std::map<HWND, std::unique_ptr<Window>> windows;  // handles grow, so this is creation order
    uintptr_t nextHandle = 0x10000;
    std::vector<std::unique_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    std::vector<HWND> modal;
    std::unique_ptr<Backend> backend;
    bool backendChosen = false;
    bool backendIsQt = false;  // loaded from libtzuiqt: outlives the process's end (backend.cpp)
    bool userGone = false;
    uint64_t revision = 0;
    HWND focus = nullptr;
};

Model& TheModel();
// The window, or nullptr with ERROR_INVALID_WINDOW_HANDLE.
Window* Find(HWND handle);
// Registers the built-in control classes once.
void RegisterControlClasses();
const WindowClass* FindClass(const std::u16string& name);
// Tells the backend, once one is chosen, that the program set a window's text.
void TextSet(HWND window);
// The first choice of the backend (backend.cpp): the run on the actions
// that the environment asks for (actions::UseEnvironment, which sets that
// backend and answers true). actions.cpp registers it once while the
// library loads (the initialiser of a constant there), so that choosing the
// backend does not call up into the actions runner.
bool RegisterEnvironmentBackend(bool (*useEnvironment)());
// Sends WM_COMMAND with a notification code from a control to its parent.
void NotifyParent(Window& control, WORD code);
// Sends WM_NOTIFY from a control to its parent with the header filled in.
LRESULT NotifyParent(Window& control, NMHDR& header);
// The procedures of the built-in classes.
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT IpAddressProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
// An IP address control's text, "A.B.C.D" with blank fields empty.
std::u16string AddressText(const Window& w);
// A user typing "A.B.C.D" into an IP address control (controls.h): empty
// when done, else why it cannot be.
std::string TypeAddress(Window& w, const std::u16string& text);
// The procedure of the built-in dialog class "#32770", which dialog.cpp
// registers once while the library loads (the initialiser of a constant
// there), before any class is made: so the window code reaches the
// dialogs' procedure without calling up into them.
bool RegisterDialogClassProc(WNDPROC proc);
// Creates a dialog window from a template (pages and message boxes too).
// A modal dialog is hidden by EndDialog and destroyed by its loop.
HWND CreateFromTemplate(const DialogTemplate& dialogTemplate, HINSTANCE instance, HWND parent, bool childPage,
                        bool modal, DLGPROC proc, LPARAM param);
HWND CreateWindowInternal(DWORD exStyle, const WindowClass& cls, const std::u16string& text, DWORD style, RECT rect,
                          HWND parent, int id, HINSTANCE instance, LPVOID param, bool dialog);
// Sets the checked state of a radio button and clears the other radio
// buttons of its group.
void CheckInGroup(Window& radio);
void ForgetDialogTemplatesAll();
void ForgetBitmapResourcesAll();
// Forgets the icon resources and destroys the icons LoadImageW made.
void ForgetIconResourcesAll();
// LoadImageW(IMAGE_ICON) (icon_resources.h).
HANDLE LoadIconImage(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT fuLoad);
// Forgets the notification-area icons, the help requests and the menus.
void ForgetShellState();
// Makes a modal dialog from a template, runs its loop and answers
// EndDialog's result.
INT_PTR RunModalDialog(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param,
                       bool messageBox);
// Runs a modal loop until the window ends (EndDialog or the sheet's end).
void RunModalLoop(Window& window);
// One wait for the user (the backend's Idle with the next timer's distance);
// false when the user is gone.
bool WaitForUser();
// Ends a window as a user closing it would (Cancel).
void CloseAsUser(HWND window);
// Called by the sheet code: the user presses a sheet button.
std::string PressSheetButton(Window& sheet, int buttonId);
// Takes the sheet's state from its window and gives back its pages
// (window.cpp).
void DestroySheetState(Window& sheet);
int TextToInt(const std::u16string& text, bool allowSign, bool* ok);
// Painting (paint.cpp). Whether the window keeps a picture; marks the window
// and the windows below it to be painted; paints what is marked and visible,
// in the window `within` and below it (null: every window); paints one
// control now (its WM_PAINT).
bool KeepsPicture(const Window& w);
void Invalidate(Window& w);
void PaintPending(HWND within);
void PaintControl(Window& w);
// STM_SETIMAGE / STM_GETIMAGE of a static.
LRESULT StaticImage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
// A bitmap static made with a text that names a bitmap of its module ("#131")
// shows that bitmap; the static deletes it when it is destroyed.
void LoadNamedImage(Window& w);
void FreeOwnedImage(Window& w);

}  // namespace tz::user::detail
