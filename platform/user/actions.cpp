// The actions runner: a backend whose user is a file of actions.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/machine/clock.h"
#include "platform/text/text.h"
#include "platform/user/actions.h"
#include "platform/user/message_box.h"
#include "platform/user/notification_area.h"
#include "platform/user/notify_icon.h"
#include "platform/user/propsheet.h"
#include "platform/user/window_model.h"

namespace tz::user {
void* LoadQtLibrary(std::string* error);
}  // namespace tz::user

namespace tz::user::actions {

namespace {

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool ToInt(const std::string& s, int* value) {
    if (s.empty()) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > 0x7FFFFFFF) return false;
    }
    *value = static_cast<int>(s[0] == '-' ? -v : v);
    return true;
}

const char* const kScrollCodes[] = {"lineup", "linedown", "pageup", "pagedown"};
// An `await` gives up once the program has waited this long for the user
// (idle in its loop, nothing due) without the control coming. The time the
// program works meanwhile does not count: the installation's waits (a
// spooler stop of up to 30 s, the device search's 2 x 7 s, the fixed waits
// of 3 and 5 s) keep it busy in its steps, however slow the machine, and no
// program of the package idles longer than its next timer (the status
// window's 3 s refresh) or a printer's answer (a finger, at most 20 s;
// the device timeout, 30 s) before what it shows changes. So 60 s idle
// without the control is a run that waits for what never comes.
constexpr DWORD kAwaitIdleLimitMs = 60 * 1000;
constexpr DWORD kAwaitStepMs = 100;  // how long an `await` sleeps between looks when nothing is due

// The wizard button a word names (next, back, finish); 0 for another word.
int WizardButton(const std::string& word) {
    if (word == "next") return ID_WIZNEXT;
    if (word == "back") return ID_WIZBACK;
    if (word == "finish") return ID_WIZFINISH;
    return 0;
}

// Shown, and neither it nor a window above it disabled.
bool Usable(HWND control) {
    if (!IsWindowVisible(control)) return false;
    for (HWND h = control; h; h = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
        if (!IsWindowEnabled(h)) return false;
    return true;
}

// The mouse messages of `tray`, by name; 0 for another name.
UINT TrayMouseMessage(const std::string& name) {
    if (name == "lbuttonup") return WM_LBUTTONUP;
    if (name == "rbuttonup") return WM_RBUTTONUP;
    if (name == "lbuttondblclk") return WM_LBUTTONDBLCLK;
    return 0;
}

void Escape(const std::u16string& text, std::string& out) {
    for (char c : tz::text::Utf16ToUtf8(text)) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
}

// The controls of a window; those of its child dialogs too when
// `intoDialogs` (a sheet's pages are dumped on their own).
void DumpControls(HWND window, std::string& out, bool intoDialogs) {
    for (HWND c : Children(window)) {
        Kind kind = KindOf(c);
        if (kind == Kind::Dialog) {
            if (intoDialogs) DumpControls(c, out, true);
            continue;
        }
        out += std::to_string(GetDlgCtrlID(c));
        out += '\t';
        out += KindName(kind);
        out += '\t';
        Escape(ShownText(c), out);
        out += '\t';
        std::string flags;
        auto flag = [&](const char* f) {
            if (!flags.empty()) flags += ' ';
            flags += f;
        };
        if ((kind == Kind::CheckBox || kind == Kind::RadioButton) && IsChecked(c)) flag("checked");
        if (GetWindowLongW(c, GWL_STYLE) & WS_DISABLED) flag("disabled");
        if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) flag("hidden");
        out += flags;
        out += '\n';
        if (kind == Kind::ComboBox || kind == Kind::ListBox || kind == Kind::Tree) {
            for (const Item& item : Items(c)) {
                out += '\t';
                out.append(static_cast<size_t>(item.depth), '\t');
                Escape(item.text, out);
                out += '\n';
            }
        }
    }
}

class Runner : public Backend {
public:
    Runner(std::vector<Action> actions, std::string dumpPath)
        : actions_(std::move(actions)), dumpPath_(std::move(dumpPath)) {
        if (!dumpPath_.empty()) std::ofstream(dumpPath_, std::ios::trunc);
    }

    bool Idle(DWORD waitMs) override { return Act(waitMs); }

    // The program waits for its queue: the user acts as at a loop's wait;
    // with no action left, the wait runs its time.
    void AwaitInput(DWORD waitMs) override {
        if (!Act(waitMs)) Sleep(waitMs);
    }

    // The user's turn at a wait of at most `waitMs`: sleeps while a `wait`
    // or an `await` runs, else does the next action; false when no action
    // is left (the windows then open are pictured, once).
    bool Act(DWORD waitMs) {
        if (waiting_) {
            DWORD now = GetTickCount();
            int32_t left = static_cast<int32_t>(until_ - now);
            if (left > 0) {
                Sleep(std::min<DWORD>(waitMs, static_cast<DWORD>(left)));
                return true;
            }
            waiting_ = false;
        }
        if (awaiting_ && !AwaitOver()) {
            const DWORD before = GetTickCount();
            Sleep(std::min({waitMs, kAwaitIdleLimitMs - awaitIdleMs_, kAwaitStepMs}));
            awaitIdleMs_ = std::min(kAwaitIdleLimitMs, awaitIdleMs_ + (GetTickCount() - before));
            return true;
        }
        if (next_ >= actions_.size()) {
            if (!finished_) {
                finished_ = true;
                Screenshots();
            }
            return false;
        }
        Act(actions_[next_++]);
        return true;
    }

    // The program polls its queue: the user acts as at a wait, but is never
    // gone here (the program's next wait finds that out).
    void Poll() override {
        if (waiting_) {
            if (static_cast<int32_t>(until_ - GetTickCount()) > 0) return;
            waiting_ = false;
        }
        if (awaiting_ && !AwaitOver()) return;
        if (next_ >= actions_.size()) return;
        Act(actions_[next_++]);
    }

    void TextChanged(HWND window) override {
        if (echoPrefix_.empty() || KindOf(window) != Kind::Static) return;
        if (std::find(echoIds_.begin(), echoIds_.end(), GetDlgCtrlID(window)) == echoIds_.end()) return;
        const std::u16string text = ShownText(window);
        std::u16string& last = echoed_[window];
        if (text.empty() || text == last) return;
        last = text;
        const std::string line = echoPrefix_ + ": " + tz::text::Utf16ToUtf8(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

    UINT ChooseMenuItem(const std::vector<MenuItem>& items, POINT) override {
        // A dump while the menu is open shows its items, which a click then
        // chooses by their ids.
        if (next_ < actions_.size() && actions_[next_].verb == "dump") {
            ++next_;
            std::string text = "menu\n";
            DumpMenu(items, 0, text);
            Write(text);
        }
        if (next_ >= actions_.size() || actions_[next_].verb != "click") return 0;
        int id = 0;
        ToInt(actions_[next_].argument, &id);
        for (const MenuItem& item : items)
            if (static_cast<int>(item.id) == id && !(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) {
                ++next_;
                return item.id;
            }
        return 0;
    }

    BaseUnits Units(const std::u16string& fontName, WORD pointSize) override {
        if (shotsPath_.empty()) return HeadlessUnits(pointSize);
        using UnitsFn = void (*)(const char16_t*, WORD, int*, int*);
        auto units = reinterpret_cast<UnitsFn>(QtSymbol("TzUiQtUnits"));
        if (!units) return HeadlessUnits(pointSize);
        BaseUnits u{};
        units(fontName.c_str(), pointSize, &u.cx, &u.cy);
        return u;
    }

    void SetScreenshots(const std::string& path) { shotsPath_ = path; }
    void SetEcho(const std::string& prefix, const std::vector<int>& ids) {
        echoPrefix_ = prefix;
        echoIds_ = ids;
    }

private:
    // Does one action; one that cannot be done stops the run.
    void Act(const Action& a) {
        if (a.verb != "await" && a.verb != "wait" && a.verb != "dump" && a.verb != "tray" && a.verb != "answer")
            PictureWizard();
        if (std::string why = Run(a); !why.empty()) Fail(a, why);
    }

    [[noreturn]] void Fail(const Action& a, const std::string& why) {
        std::fflush(stdout);
        std::fprintf(stderr, "actions: line %d: %s: %s\n", a.line, a.text.c_str(), why.c_str());
        std::fflush(stderr);
        _exit(2);
    }

    void* QtSymbol(const char* name) {
        std::string error;
        void* library = LoadQtLibrary(&error);
        return library ? dlsym(library, name) : nullptr;
    }

    // The name of the next picture: the path given, then <stem>-2.png, ...
    std::string NextShotName() {
        const size_t n = ++shotsTaken_;
        if (n == 1) return shotsPath_;
        std::string stem = shotsPath_;
        if (stem.size() >= 4 && tz::text::SameAsciiNoCase(stem.substr(stem.size() - 4), std::string(".png")))
            stem.resize(stem.size() - 4);
        return stem + "-" + std::to_string(n) + ".png";
    }

    // A picture of a top-level window (page -1: as it shows now; else that
    // page of a property sheet) into `file`.
    void Shoot(HWND window, int page, const std::string& file) {
        using ShotFn = int (*)(HWND, int, const char*);
        auto shot = reinterpret_cast<ShotFn>(QtSymbol("TzUiQtScreenshot"));
        if (!shot || shot(window, page, file.c_str()) < 0) {
            std::fflush(stdout);
            std::fprintf(stderr, "actions: screenshots cannot be written to %s\n", file.c_str());
            _exit(2);
        }
    }

    static bool IsWizardSheet(HWND window) { return KindOf(window) == Kind::Sheet && IsWizard(window); }

    // The file of the wizard's showing of its active page: the one it has
    // while the page stays, a new one once another page is shown.
    std::string ShowingFile(HWND wizard) {
        const int page = ActivePage(wizard);
        std::erase_if(showings_, [](const Showing& s) { return !IsWindow(s.wizard); });
        auto it =
            std::find_if(showings_.begin(), showings_.end(), [&](const Showing& s) { return s.wizard == wizard; });
        if (it == showings_.end()) it = showings_.insert(showings_.end(), Showing{wizard, -1, {}});
        if (it->page != page) {
            it->page = page;
            it->file = NextShotName();
        }
        return it->file;
    }

    // Before the user acts on a wizard (not before a wait, which may start
    // while the page is still at work after the last deed): the wizard as
    // the user sees it now.
    void PictureWizard() {
        if (shotsPath_.empty()) return;
        HWND target = Target();
        if (target && IsWizardSheet(target) && ActivePage(target) >= 0) Shoot(target, -1, ShowingFile(target));
    }

    // When the actions have run out: every window still open.
    void Screenshots() {
        if (shotsPath_.empty()) return;
        for (HWND top : TopLevelWindows()) {
            if (IsWizardSheet(top)) {
                if (ActivePage(top) >= 0) Shoot(top, -1, ShowingFile(top));
            } else if (KindOf(top) == Kind::Sheet) {
                const std::vector<HWND> pages = SheetPages(top);
                for (size_t i = 0; i < pages.size(); ++i)
                    if (pages[i]) Shoot(top, static_cast<int>(i), NextShotName());
            } else {
                Shoot(top, -1, NextShotName());
            }
        }
    }

    static HWND Target() {
        std::vector<HWND> modal = ModalWindows();
        for (auto it = modal.rbegin(); it != modal.rend(); ++it)
            if (IsWindow(*it) && IsWindowVisible(*it)) return *it;
        std::vector<HWND> tops = TopLevelWindows();
        return tops.empty() ? nullptr : tops.back();
    }

    static HWND FindIn(HWND window, int id) {
        for (HWND c : Children(window)) {
            if (KindOf(c) == Kind::Dialog) {
                if (!IsWindowVisible(c)) continue;
                if (HWND found = FindIn(c, id)) return found;
                continue;
            }
            if (GetDlgCtrlID(c) == id) return c;
        }
        return nullptr;
    }

    static HWND Control(HWND target, int id) {
        if (KindOf(target) == Kind::Sheet) {
            int active = ActivePage(target);
            if (active >= 0)
                if (HWND c = FindIn(SheetPages(target)[static_cast<size_t>(active)], id)) return c;
        }
        return FindIn(target, id);
    }

    // Whether the awaited control is in the active window, shown and enabled.
    bool Awaited() {
        HWND target = Target();
        if (!target) return false;
        if (int button = WizardButton(awaited_)) {
            if (KindOf(target) != Kind::Sheet) return false;
            HWND b = GetDlgItem(target, button);
            return b && Usable(b);
        }
        int id = 0;
        ToInt(awaited_, &id);
        HWND c = Control(target, id);
        return c && Usable(c);
    }

    // True when the `await` is over: the control came. One that the program
    // has waited for too long stops the run.
    bool AwaitOver() {
        if (Awaited()) {
            awaiting_ = false;
            return true;
        }
        if (awaitIdleMs_ >= kAwaitIdleLimitMs)
            Fail(awaitAction_, "it did not come in " + std::to_string(kAwaitIdleLimitMs / 1000) +
                                   " s of waiting for the user");
        return false;
    }

    static void DumpMenu(const std::vector<MenuItem>& items, size_t depth, std::string& out) {
        for (const MenuItem& item : items) {
            out.append(depth, '\t');
            if (item.flags & MF_SEPARATOR) {
                out += "separator\n";
                continue;
            }
            out += std::to_string(item.id) + "\tmenuitem\t";
            Escape(item.text, out);
            out += '\t';
            std::string flags;
            if (item.flags & MF_CHECKED) flags += "checked";
            if (item.flags & (MF_GRAYED | MF_DISABLED)) flags += flags.empty() ? "disabled" : " disabled";
            out += flags + '\n';
            if (item.flags & MF_POPUP) DumpMenu(item.popup, depth + 1, out);
        }
    }

    void Dump() { Write(DumpWindows()); }

    void Write(const std::string& text) {
        if (dumpPath_.empty()) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        } else {
            std::ofstream(dumpPath_, std::ios::app | std::ios::binary) << text;
        }
    }

    std::string Run(const Action& a) {
        const std::string& v = a.verb;
        if (v == "dump") {
            Dump();
            return {};
        }
        if (v == "wait") {
            int ms = 0;
            ToInt(a.argument, &ms);
            waiting_ = true;
            until_ = GetTickCount() + static_cast<DWORD>(ms);
            return {};
        }
        if (v == "await") {
            awaiting_ = true;
            awaited_ = a.argument;
            awaitAction_ = a;
            awaitIdleMs_ = 0;
            return {};
        }
        if (v == "tray") {
            int id = 0;
            ToInt(a.argument, &id);
            for (const NotifyIcon& icon : NotifyIcons())
                if (static_cast<int>(icon.id) == id)
                    return ClickNotifyIcon(icon.window, icon.id, TrayMouseMessage(a.rest)) ? "" : "the click was lost";
            return "no notification-area icon " + a.argument;
        }
        HWND target = Target();
        if (!target) return "no window is open";
        bool box = false;
        if (detail::Window* w = detail::Find(target)) box = w->messageBox;
        if (v == "answer") {
            if (!box) return "no message box is open";
            static const std::pair<const char*, int> answers[] = {
                {"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
            for (auto& [word, id] : answers)
                if (a.argument == word) {
                    HWND button = GetDlgItem(target, id);
                    if (!button) return "the message box has no " + a.argument + " button";
                    return Click(button);
                }
            return "no such answer";
        }
        if (box) return "a message box is open";
        if (v == "page") {
            if (KindOf(target) != Kind::Sheet) return "no property sheet is open";
            std::string wanted = a.rest.empty() ? a.argument : a.argument + " " + a.rest;
            int id = 0;
            bool byId = ToInt(wanted, &id);
            std::vector<int> templates = SheetPageTemplates(target);
            std::vector<std::u16string> titles = SheetPageTitles(target);
            for (size_t i = 0; i < templates.size(); ++i)
                if ((byId && templates[i] == id) || (!byId && tz::text::Utf16ToUtf8(titles[i]) == wanted))
                    return ChoosePage(target, static_cast<int>(i));
            return "no such page";
        }
        if (int button = WizardButton(v)) {
            if (KindOf(target) != Kind::Sheet || !IsWizard(target)) return "no wizard is open";
            HWND b = GetDlgItem(target, button);
            if (!b) return "the wizard has no " + v + " button";
            return tz::user::Click(b);
        }
        if (v == "ok" || v == "apply" || v == "cancel") {
            int id = v == "ok" ? IDOK : v == "cancel" ? IDCANCEL : ID_APPLY_NOW;
            if (KindOf(target) == Kind::Sheet) {
                if (detail::Window* w = detail::Find(target)) return detail::PressSheetButton(*w, id);
            }
            if (v == "apply") return "the dialog has no apply button";
            HWND button = GetDlgItem(target, id);
            if (button) return Click(button);
            SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
            return {};
        }
        int id = 0;
        ToInt(a.argument, &id);
        HWND control = Control(target, id);
        if (!control) return "no control " + a.argument;
        if (v == "click") return tz::user::Click(control);
        if (v == "type") return tz::user::Type(control, tz::text::Utf8ToUtf16(a.rest));
        if (v == "select") {
            int pos = 0;
            ToInt(a.rest, &pos);
            return tz::user::Select(control, pos);
        }
        if (v == "scroll") {
            for (WORD code = 0; code < 4; ++code)
                if (a.rest == kScrollCodes[code]) return tz::user::Scroll(control, code);
        }
        return "unknown action";
    }

    std::vector<Action> actions_;
    size_t next_ = 0;
    std::string dumpPath_;
    std::string shotsPath_;
    bool waiting_ = false;
    DWORD until_ = 0;
    bool awaiting_ = false;
    std::string awaited_;
    Action awaitAction_{};
    DWORD awaitIdleMs_ = 0;  // how long the program has waited for the user during the `await`
    bool finished_ = false;
    // The pictures: how many were taken, and each wizard's page showing.
    struct Showing {
        HWND wizard;
        int page;
        std::string file;
    };
    size_t shotsTaken_ = 0;
    std::vector<Showing> showings_;
    // The echoed controls and the text each showed last.
    std::string echoPrefix_;
    std::vector<int> echoIds_;
    std::map<HWND, std::u16string> echoed_;
};

Runner* g_runner = nullptr;

[[noreturn]] void Stop(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "actions: %s\n", message.c_str());
    _exit(2);
}

}  // namespace

std::vector<Action> Parse(const std::string& text) {
    std::vector<Action> out;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        Action a{number, line.substr(start), {}, {}, {}};
        std::string body = line.substr(start);
        size_t verbEnd = body.find_first_of(" \t");
        a.verb = body.substr(0, verbEnd);
        auto fail = [&](const std::string& why) {
            throw std::runtime_error("line " + std::to_string(number) + ": " + a.text + ": " + why);
        };
        if (a.verb == "type") {
            std::string after = verbEnd == std::string::npos ? "" : body.substr(verbEnd + 1);
            size_t idEnd = after.find(' ');
            a.argument = after.substr(0, idEnd);
            a.rest = idEnd == std::string::npos ? "" : after.substr(idEnd + 1);
            int id = 0;
            if (!ToInt(a.argument, &id)) fail("a control id is needed");
            out.push_back(a);
            continue;
        }
        for (size_t i = 1; i < body.size(); ++i)
            if (body[i] == '#' && (body[i - 1] == ' ' || body[i - 1] == '\t')) {
                body.resize(i);
                break;
            }
        // A message names the action without its comment.
        a.text = body.substr(0, body.find_last_not_of(" \t") + 1);
        std::vector<std::string> words = Words(body);
        if (words.size() > 1) a.argument = words[1];
        for (size_t i = 2; i < words.size(); ++i) a.rest += (i > 2 ? " " : "") + words[i];
        int value = 0;
        const std::string& v = a.verb;
        if (v == "ok" || v == "apply" || v == "cancel" || v == "dump" || WizardButton(v)) {
            if (words.size() != 1) fail("takes nothing more");
        } else if (v == "await") {
            if (words.size() != 2 || (!ToInt(a.argument, &value) && !WizardButton(a.argument)))
                fail("a control id, next, back or finish is needed");
        } else if (v == "page") {
            if (words.size() < 2) fail("a template id or a title is needed");
        } else if (v == "click") {
            if (words.size() != 2 || !ToInt(a.argument, &value)) fail("a control id is needed");
        } else if (v == "select") {
            if (words.size() != 3 || !ToInt(a.argument, &value) || !ToInt(a.rest, &value))
                fail("a control id and a position are needed");
        } else if (v == "scroll") {
            bool known = false;
            for (const char* code : kScrollCodes) known = known || a.rest == code;
            if (words.size() != 3 || !ToInt(a.argument, &value) || !known)
                fail("a control id and lineup, linedown, pageup or pagedown are needed");
        } else if (v == "answer") {
            if (words.size() != 2 || (a.argument != "ok" && a.argument != "cancel" && a.argument != "yes" &&
                                      a.argument != "no"))
                fail("ok, cancel, yes or no is needed");
        } else if (v == "tray") {
            if (words.size() != 3 || !ToInt(a.argument, &value) || TrayMouseMessage(a.rest) == 0)
                fail("an icon id and lbuttonup, rbuttonup or lbuttondblclk are needed");
        } else if (v == "wait") {
            if (words.size() != 2 || !ToInt(a.argument, &value) || value < 0) fail("milliseconds are needed");
        } else {
            fail("unknown action");
        }
        out.push_back(a);
    }
    return out;
}

void UseActions(const std::string& text, const std::string& dumpPath) {
    std::vector<Action> actions;
    try {
        actions = Parse(text);
    } catch (const std::exception& e) {
        Stop(e.what());
    }
    auto runner = std::make_unique<Runner>(std::move(actions), dumpPath);
    g_runner = runner.get();
    SetBackend(std::move(runner));
}

void UseActionsFile(const std::string& path, const std::string& dumpPath) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Stop("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    UseActions(text.str(), dumpPath);
}

void UseScreenshots(const std::string& path) {
    if (g_runner && &CurrentBackend() == g_runner) g_runner->SetScreenshots(path);
}

void EchoTexts(const std::string& prefix, const std::vector<int>& ids) {
    if (g_runner && &CurrentBackend() == g_runner) g_runner->SetEcho(prefix, ids);
}

void UseCommandOptions(const std::string& actionsPath, const std::string& screenshotPath) {
    if (actionsPath.empty() && screenshotPath.empty()) return;
    const char* dump = std::getenv("TZ9050LB_UI_DUMP");
    if (actionsPath.empty())
        UseActions("", dump ? dump : "");
    else
        UseActionsFile(actionsPath, dump ? dump : "");
    if (!screenshotPath.empty()) UseScreenshots(screenshotPath);
}

bool UseEnvironment() {
    const char* path = std::getenv("TZ9050LB_UI_ACTIONS");
    const char* screenshot = std::getenv("TZ9050LB_UI_SCREENSHOT");
    if ((!path || !*path) && (!screenshot || !*screenshot)) return false;
    UseCommandOptions(path ? path : "", screenshot ? screenshot : "");
    // PREFIX:ID,ID,...
    if (const char* echo = std::getenv("TZ9050LB_UI_ECHO")) {
        const std::string setting = echo;
        const size_t colon = setting.find(':');
        std::vector<int> ids;
        std::istringstream list(colon == std::string::npos ? "" : setting.substr(colon + 1));
        for (std::string item; std::getline(list, item, ',');)
            if (int id = 0; ToInt(item, &id)) ids.push_back(id);
        if (colon != std::string::npos && colon > 0 && !ids.empty()) EchoTexts(setting.substr(0, colon), ids);
    }
    return true;
}

namespace {

// The backend's first choice.
[[maybe_unused]] const bool g_registered = detail::RegisterEnvironmentBackend(UseEnvironment);

}  // namespace

std::string DumpWindows() {
    std::string out;
    for (HWND top : TopLevelWindows()) {
        out += "window ";
        std::u16string caption(static_cast<size_t>(GetWindowTextLengthW(top)) + 1, u'\0');
        caption.resize(static_cast<size_t>(GetWindowTextW(top, caption.data(), static_cast<int>(caption.size()))));
        Escape(caption, out);
        out += '\n';
        if (KindOf(top) == Kind::Sheet) {
            int active = ActivePage(top);
            if (active >= 0) DumpControls(SheetPages(top)[static_cast<size_t>(active)], out, true);
            DumpControls(top, out, false);
        } else {
            DumpControls(top, out, true);
        }
    }
    // The machine's notification area; an icon of another process names it.
    for (const AreaIcon& icon : NotificationArea()) {
        out += "tray " + std::to_string(icon.id) + '\t';
        Escape(icon.tip.value_or(u""), out);
        const IconOwner owner = OwnerOf(icon);
        if (owner != IconOwner::ThisProcess)
            out += std::string(owner == IconOwner::Running ? "\tprocess " : "\tended ") +
                   std::to_string(icon.processId);
        out += '\n';
    }
    return out;
}

}  // namespace tz::user::actions
