#include "render/side_by_side.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Threads kept for the life of the plug-in, so that a page's bands do not
// each start threads of their own. A task handed to them is run by the first
// free one.
class Workers {
public:
    ~Workers() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Hands the task over; false when no thread could take it.
    bool Hand(const std::function<void()>* task, std::function<void()> done) {
        std::lock_guard<std::mutex> hold(lock_);
        // A forked child has none of its parent's threads.
        if (owner_ != ::getpid()) return false;
        // Every task queued has a thread waiting for it: a busy thread may be
        // waiting for this very task.
        if (idle_ == queue_.size()) {
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                return false;
            }
            ++idle_;
        }
        queue_.push_back({task, std::move(done)});
        wake_.notify_one();
        return true;
    }

private:
    struct Item {
        const std::function<void()>* task;
        std::function<void()> done;
    };

    void Serve() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Item item = std::move(queue_.front());
            queue_.pop_front();
            --idle_;
            hold.unlock();
            (*item.task)();
            item.done();
            hold.lock();
            ++idle_;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;  // threads waiting for work
    bool stopping_ = false;
    const pid_t owner_ = ::getpid();
};

Workers& Pool() {
    static Workers workers;
    return workers;
}

}  // namespace

void RunSideBySide(const std::vector<std::function<void()>>& tasks) {
    if (tasks.empty()) return;
    std::mutex lock;
    std::condition_variable finished;
    size_t pending = 0;
    std::vector<size_t> leftOver;
    for (size_t i = 1; i < tasks.size(); ++i) {
        {
            std::lock_guard<std::mutex> hold(lock);
            ++pending;
        }
        const bool handed = Pool().Hand(&tasks[i], [&] {
            std::lock_guard<std::mutex> hold(lock);
            if (--pending == 0) finished.notify_all();
        });
        if (!handed) {
            std::lock_guard<std::mutex> hold(lock);
            --pending;
            leftOver.push_back(i);
        }
    }
    tasks[0]();
    for (const size_t i : leftOver) tasks[i]();
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [&] { return pending == 0; });
}

struct TaskBeside::State {
    std::function<void()> task;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

TaskBeside::TaskBeside(std::function<void()> task) : state_(std::make_shared<State>()) {
    state_->task = std::move(task);
    const std::shared_ptr<State> state = state_;
    const bool handed = Pool().Hand(&state->task, [state] {
        std::lock_guard<std::mutex> hold(state->lock);
        state->done = true;
        state->finished.notify_all();
    });
    if (!handed) {
        state_->task();
        state_->done = true;
    }
}

TaskBeside::~TaskBeside() { Wait(); }

void TaskBeside::Wait() {
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->finished.wait(hold, [this] { return state_->done; });
}

unsigned WorkerCount(unsigned most) {
    // The cores this process may run on, which may be fewer than the
    // machine's.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const unsigned usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0
                                ? static_cast<unsigned>(CPU_COUNT(&cores))
                                : std::thread::hardware_concurrency();
    return std::clamp(usable, 1u, std::max(most, 1u));
}
