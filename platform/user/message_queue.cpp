// Sending and posting messages, the queue, timers on the stand-in's clock,
// and the waits that hand over to the user (modal loops, GetMessageW).

#include <algorithm>

#include "platform/machine/clock.h"
#include "platform/user/window_model.h"

using namespace tz::user::detail;

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    ++TheModel().revision;
    return CallWindowProcW(w->proc, hwnd, msg, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !Find(hwnd)) return FALSE;
    Model& m = TheModel();
    m.queue.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), POINT{0, 0}});
    ++m.revision;
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    Model& m = TheModel();
    m.quitPosted = true;
    m.quitCode = exitCode;
}

namespace {

bool Matches(const MSG& msg, HWND hwnd, UINT min, UINT max) {
    if (hwnd && msg.hwnd != hwnd) return false;
    if (min == 0 && max == 0) return true;
    return msg.message >= min && msg.message <= max;
}

// The next timer that is due now, or nullptr.
Timer* DueTimer() {
    Model& m = TheModel();
    DWORD now = GetTickCount();
    Timer* best = nullptr;
    for (Timer& t : m.timers) {
        if (static_cast<int32_t>(now - t.due) >= 0 && (!best || static_cast<int32_t>(t.due - best->due) < 0))
            best = &t;
    }
    return best;
}

// Milliseconds until the next timer is due: 0 when one is due now,
// INFINITE when no timer is set.
DWORD UntilNextTimer() {
    DWORD wait = tz::user::INFINITE;
    const DWORD now = GetTickCount();
    for (const Timer& t : TheModel().timers) {
        const int32_t left = static_cast<int32_t>(t.due - now);
        wait = std::min<DWORD>(wait, left > 0 ? static_cast<DWORD>(left) : 0);
    }
    return wait;
}

// Whether a look at the queue would find something: a message, the quit,
// a timer that is due.
bool InputWaiting() {
    const Model& m = TheModel();
    return !m.queue.empty() || m.quitPosted || UntilNextTimer() == 0;
}

// PeekMessageW without the hand-over to the user: what the model's own
// loops look at before they wait.
BOOL PeekQueue(LPMSG out, HWND hwnd, UINT min, UINT max, UINT remove) {
    Model& m = TheModel();
    for (auto it = m.queue.begin(); it != m.queue.end(); ++it) {
        if (!Matches(*it, hwnd, min, max)) continue;
        if (out) *out = *it;
        if (remove & PM_REMOVE) m.queue.erase(it);
        return TRUE;
    }
    if (m.quitPosted && (min == 0 || (WM_QUIT >= min && WM_QUIT <= max))) {
        if (out) *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m.quitCode), 0, GetTickCount(), POINT{0, 0}};
        if (remove & PM_REMOVE) m.quitPosted = false;
        return TRUE;
    }
    // What must be painted is painted before timers run, as WM_PAINT comes first.
    if ((min == 0 && max == 0) || (WM_PAINT >= min && WM_PAINT <= max)) PaintPending(hwnd);
    if (Timer* t = DueTimer()) {
        MSG msg{t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), GetTickCount(), POINT{0, 0}};
        if (!Matches(msg, hwnd, min, max)) return FALSE;
        if (out) *out = msg;
        // A timer that fell behind fires once and counts on from now.
        if (remove & PM_REMOVE) t->due = GetTickCount() + t->elapse;
        return TRUE;
    }
    return FALSE;
}

}  // namespace

BOOL PeekMessageW(LPMSG out, HWND hwnd, UINT min, UINT max, UINT remove) {
    if (PeekQueue(out, hwnd, min, max, remove)) return TRUE;
    // Nothing is there: the user may act while the program polls, and time
    // goes by as the program spins (model.h).
    tz::user::CurrentBackend().Poll();
    if (tz::clock::IsVirtual()) tz::clock::Advance(1);
    return FALSE;
}

BOOL GetMessageW(LPMSG out, HWND hwnd, UINT min, UINT max) {
    Model& m = TheModel();
    for (;;) {
        if (PeekQueue(out, hwnd, min, max, PM_REMOVE)) return out->message != WM_QUIT;
        if (m.userGone || !WaitForUser()) {
            if (!m.userGone) {
                m.userGone = true;
                for (HWND top : tz::user::TopLevelWindows()) CloseAsUser(top);
                continue;
            }
            // Nothing is left to wait for: the program ends as if it had quit.
            *out = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), POINT{0, 0}};
            return FALSE;
        }
    }
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE*, BOOL, DWORD dwMilliseconds, DWORD dwWakeMask) {
    if (nCount != 0 || dwWakeMask != QS_ALLINPUT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    Model& m = TheModel();
    const DWORD start = GetTickCount();
    for (;;) {
        if (InputWaiting()) return WAIT_OBJECT_0;
        const DWORD passed = GetTickCount() - start;
        if (dwMilliseconds != INFINITE && passed >= dwMilliseconds) return WAIT_TIMEOUT;
        const DWORD left = dwMilliseconds == INFINITE ? INFINITE : dwMilliseconds - passed;
        PaintPending(nullptr);  // the user sees every control as drawn
        const uint64_t before = m.revision;
        tz::user::CurrentBackend().AwaitInput(std::min(left, UntilNextTimer()));
        // What the user did reached the program's windows: that is input.
        if (m.revision != before) return WAIT_OBJECT_0;
    }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    // Keyboard navigation does not exist in the model, so a dialog's messages
    // are the ordinary ones addressed to it or its controls.
    if (!msg || !Find(dialog)) return FALSE;
    HWND h = msg->hwnd;
    while (h && h != dialog) {
        Window* w = Find(h);
        h = w && w->child ? w->parent : nullptr;
    }
    if (h != dialog) return FALSE;
    DispatchMessageW(msg);
    return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd && !Find(hwnd)) return 0;
    Model& m = TheModel();
    elapse = std::max<UINT>(elapse, 10);  // USER_TIMER_MINIMUM
    if (!hwnd) {
        // A timer without a window gets an id of its own.
        UINT_PTR next = 1;
        for (const Timer& t : m.timers)
            if (!t.window) next = std::max(next, t.id + 1);
        id = next;
    }
    for (Timer& t : m.timers) {
        if (t.window == hwnd && t.id == id) {
            t = Timer{hwnd, id, elapse, GetTickCount() + elapse, proc};
            return hwnd ? 1 : id;
        }
    }
    m.timers.push_back(Timer{hwnd, id, elapse, GetTickCount() + elapse, proc});
    return hwnd ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto& timers = TheModel().timers;
    auto n = std::erase_if(timers, [&](const Timer& t) { return t.window == hwnd && t.id == id; });
    return n ? TRUE : FALSE;
}

namespace tz::user::detail {

bool WaitForUser() {
    PaintPending(nullptr);  // the user sees every control as drawn
    return tz::user::CurrentBackend().Idle(UntilNextTimer());
}

void RunModalLoop(Window& window) {
    Model& m = TheModel();
    HWND handle = window.handle;
    m.modal.push_back(handle);
    bool closing = false;
    for (;;) {
        Window* w = m.windows.count(handle) ? m.windows[handle].get() : nullptr;
        if (!w || w->ended) break;
        MSG msg;
        if (PeekQueue(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit belongs to the outer loop: end this one and post it again.
                PostQuitMessage(static_cast<int>(msg.wParam));
                w->ended = true;
                w->endResult = 0;
                break;
            }
            DispatchMessageW(&msg);
            continue;
        }
        if (!closing && !m.userGone && WaitForUser()) continue;
        if (closing) {
            // The window did not end when closed: the user's close wins (a
            // sheet ends as cancelled, a dialog with IDCANCEL).
            w->ended = true;
            if (w->endResult == 0 && w->kind != tz::user::Kind::Sheet) w->endResult = IDCANCEL;
            break;
        }
        closing = true;
        CloseAsUser(handle);
    }
    std::erase(m.modal, handle);
}

}  // namespace tz::user::detail
