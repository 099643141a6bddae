// The actions runner: a file of user actions stands for the user, headless,
// for every program of the package (TZ9050LB_UI_ACTIONS=FILE, or a command's
// --actions FILE). One action a line, on the control ids of the active page
// or dialog (the innermost modal window, else the last window opened):
//
//   page ID|TITLE        activate the page made from template ID, or with that title
//   click ID             click a button (push, check box, radio)
//   type ID TEXT         replace an edit's text with TEXT (the rest of the line) as a user typing it;
//                        an IP address control takes A.B.C.D, an empty part a blank field
//   select ID POS        choose position POS of a list or combo box (or tree)
//   scroll ID CODE       lineup, linedown, pageup or pagedown on a scroll bar (or up-down control)
//   answer ok|cancel|yes|no   answer the open message box
//   wait MS              let MS milliseconds of timers run
//   await ID|next|back|finish   let the program run until that control (or the
//                        wizard's button) is in the active window, shown and
//                        enabled; once the program has waited 60 s of the
//                        machine's clock for the user without it (the time it
//                        works meanwhile does not count), the run stops
//   tray ID MOUSE        click the notification-area icon ID: lbuttonup, rbuttonup or lbuttondblclk
//   ok | apply | cancel  the sheet's or the dialog's buttons (a sheet's Cancel
//                        also when it is hidden, not while it is disabled)
//   next | back | finish a wizard's buttons, refused while hidden or disabled
//   dump                 every open window and its controls (DumpWindows); while a
//                        menu is open (TrackPopupMenu) its items instead:
//                          menu
//                          <id> TAB menuitem TAB <text> TAB <flags>   one line an item
//                          separator
//                        (flags: checked disabled; a submenu's items indented by a TAB),
//                        which `click ID` then chooses
//
// The user acts whenever the program waits for the user (a modal loop,
// GetMessageW with nothing to do), while it waits for its queue
// (MsgWaitForMultipleObjects, as a wait that dispatches messages until its
// time has passed does) and also while it polls its queue (PeekMessageW
// finding nothing): one action each time, none while a `wait` or `await` is
// still running. So `await` sees windows and buttons that come and go while
// the program works on a timer of its own.
//
// A line whose first character that is not blank is '#' is a comment, and
// so is the rest of a line from a '#' after a blank, except in `type`, whose
// text runs to the end of the line. An action that cannot be done stops the
// run: "actions: line N: <action>: <reason>" (the action as written, without
// its comment) on standard error and exit status 2. When the actions run out the user is gone and the windows are
// closed as a user closes them (model.h).
//
// Screenshots (UseScreenshots): a wizard is pictured while it shows each
// page, with that page's own buttons: before every action that acts on the
// wizard (not dump, wait, await, tray or answer), into the file of that
// showing of the page (a page shown again gets a file of its own), so a
// page's file shows it as the user left it.
// When the actions run out, every window still open is pictured: a wizard
// on the page it shows, another property sheet once for each page made so
// far (as it looks when its tab is chosen), any other window as it is. The
// files are numbered in the order of their first picture: `path` for the
// first, <stem>-2.png, <stem>-3.png... for the rest.
#pragma once

#include <string>
#include <vector>

#include "platform/user/model.h"

namespace tz::user::actions {

struct Action {
    int line;
    std::string text;  // the action as written, without its comment, for messages
    std::string verb;
    std::string argument;
    std::string rest;  // after the argument: type's text, select's position, scroll's code
};

// The actions of a file's text; a line that is not an action is an error
// (thrown as std::runtime_error with its line number).
TZ_EXPORT std::vector<Action> Parse(const std::string& text);

// Makes the user the actions of `path` (UTF-8); dumps go to `dumpPath`
// (truncated first) or, when empty, to standard output. A file that cannot
// be read or parsed stops the program with exit status 2.
TZ_EXPORT void UseActionsFile(const std::string& path, const std::string& dumpPath);
// The same with actions given as text (tests).
TZ_EXPORT void UseActions(const std::string& text, const std::string& dumpPath);
// Pictures the windows as PNGs through Qt's offscreen platform, as the
// header above says, into `path` and <stem>-N.png. Call it after UseActions
// and before the windows open, so that they are laid out with the fonts the
// pictures show.
TZ_EXPORT void UseScreenshots(const std::string& path);
// While the actions run, every change of the text of a static control
// whose id is one of `ids` to another text that is not empty is written to
// standard output as the line "<prefix>: <text>" (UTF-8): what a person
// watching the window reads as the program works through its steps.
TZ_EXPORT void EchoTexts(const std::string& prefix, const std::vector<int>& ids);

// A command's --actions FILE and --screenshot FILE.png, either may be
// empty: the run on the actions (none when only screenshots are asked for)
// dumps to TZ9050LB_UI_DUMP or standard output, as the environment's switch
// does. Nothing happens when both are empty.
TZ_EXPORT void UseCommandOptions(const std::string& actionsPath, const std::string& screenshotPath);

// The dump of every open window, in UTF-8:
//   window <caption>
//   <id> TAB <kind> TAB <text> TAB <flags>       one line a control
//   TAB <item>                                   the items of a list, combo box or tree
//   tray <id> TAB <tip>                          one line an icon of the machine's notification area
//                                                (notification_area.h), after the windows, in the
//                                                area's order; an icon of another process ends in
//                                                TAB "process <pid>" while that process runs, TAB
//                                                "ended <pid>" once it has ended
// flags: checked disabled hidden, space-separated; \r \n \t and \\ in texts
// as those escapes. A property sheet lists the active page's controls, then
// its own buttons.
TZ_EXPORT std::string DumpWindows();

// Reads TZ9050LB_UI_ACTIONS, TZ9050LB_UI_SCREENSHOT and TZ9050LB_UI_DUMP,
// as a command's --actions, --screenshot and the dump's file: true when a
// run on actions was set up from them. So a program whose command line is
// its own (the status monitor) is run and pictured the same way.
// TZ9050LB_UI_ECHO=PREFIX:ID,ID,... makes such a run echo those controls'
// texts (EchoTexts). The first choice of the backend (model.h), which
// reaches it through its registration (window_model.h).
bool UseEnvironment();

}  // namespace tz::user::actions
