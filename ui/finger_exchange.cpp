#include "ui/finger_exchange.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/class_factory.h"
#include "platform/user/user.h"

namespace {

// How long the page's thread waits for the worker between two looks at its
// queue: short enough that a user sees no delay.
constexpr auto kPumpSlice = std::chrono::milliseconds(10);

struct Exchange {
    // The release of the plug-in's object has joined the worker before the
    // library goes; only a process that ends with it still in flight
    // leaves it to the end of the process.
    ~Exchange() {
        if (worker.joinable()) worker.detach();
    }
    std::mutex lock;
    std::condition_variable ended;
    bool running = false;
    std::thread worker;
};

Exchange& TheExchange() {
    static Exchange exchange;
    return exchange;
}

// Whether the worker has ended within `slice`.
bool WaitEnded(std::chrono::milliseconds slice) {
    Exchange& e = TheExchange();
    std::unique_lock<std::mutex> hold(e.lock);
    return e.ended.wait_for(hold, slice, [&] { return !e.running; });
}

}  // namespace

bool StartFingerExchange(std::function<void()> command) {
    FinishFingerExchange();
    Exchange& e = TheExchange();
    {
        std::lock_guard<std::mutex> hold(e.lock);
        e.running = true;
    }
    tz::module::LockServer(TRUE);
    try {
        e.worker = std::thread([command = std::move(command)] {
            command();
            Exchange& ex = TheExchange();
            std::lock_guard<std::mutex> hold(ex.lock);
            ex.running = false;
            ex.ended.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> hold(e.lock);
        e.running = false;
        tz::module::LockServer(FALSE);
        return false;
    }
    return true;
}

bool PumpWhileFingerExchange(HWND page) {
    HWND sheet = GetParent(page);
    for (;;) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            if (!IsDialogMessageW(sheet, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (!IsWindow(page) || !IsWindowVisible(sheet)) return false;
        if (WaitEnded(kPumpSlice)) {
            FinishFingerExchange();
            return true;
        }
    }
}

void FinishFingerExchange() {
    Exchange& e = TheExchange();
    if (!e.worker.joinable()) return;
    e.worker.join();
    tz::module::LockServer(FALSE);
}
