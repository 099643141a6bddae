// The progress bar: its range, position and step (controls.h).

#include <algorithm>

#include "platform/user/window_model.h"

namespace tz::user::detail {

namespace {

LRESULT PackedRange(const Window& w) {
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(w.rangeMin), static_cast<WORD>(w.rangeMax)));
}

// The top of the range the position is kept in (a range whose limits are
// the wrong way round holds its low limit only).
int High(const Window& w) { return std::max(w.rangeMin, w.rangeMax); }

void SetRange(Window& w, int low, int high) {
    w.rangeMin = low;
    w.rangeMax = high;
    w.pos = std::clamp(w.pos, low, High(w));
}

// PBM_STEPIT: past an end the position starts again from the other end by
// what it went past.
int Stepped(const Window& w) {
    const long long low = w.rangeMin, high = w.rangeMax;
    const long long width = high - low;
    long long next = static_cast<long long>(w.pos) + w.step;
    if (width <= 0) return w.rangeMin;
    if (next > high) next = low + (next - high) % width;
    if (next < low) next = high - (low - next) % width;
    return static_cast<int>(next);
}

}  // namespace

LRESULT ProgressProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int old = w.pos;
    switch (msg) {
    case PBM_SETRANGE: {
        const LRESULT before = PackedRange(w);
        const auto packed = static_cast<DWORD>(lParam);
        SetRange(w, static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed)));
        return before;
    }
    case PBM_SETRANGE32: {
        const LRESULT before = PackedRange(w);
        SetRange(w, static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
        return before;
    }
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{w.rangeMin, w.rangeMax};
        return wParam ? w.rangeMin : w.rangeMax;
    case PBM_SETPOS:
        w.pos = std::clamp(static_cast<int>(static_cast<intptr_t>(wParam)), w.rangeMin, High(w));
        return old;
    case PBM_DELTAPOS: {
        const long long moved = static_cast<long long>(w.pos) + static_cast<int>(static_cast<intptr_t>(wParam));
        w.pos = static_cast<int>(std::clamp<long long>(moved, w.rangeMin, High(w)));
        return old;
    }
    case PBM_SETSTEP: {
        const int before = w.step;
        w.step = static_cast<int>(static_cast<intptr_t>(wParam));
        return before;
    }
    case PBM_STEPIT:
        w.pos = Stepped(w);
        return old;
    case PBM_GETPOS:
        return w.pos;
    default:
        return DefWindowProcW(w.handle, msg, wParam, lParam);
    }
}

}  // namespace tz::user::detail
