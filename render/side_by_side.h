// Work shared between threads: a page's planes are separated and encoded on
// several cores at once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

// Runs every task and returns when all are done: the first on the calling
// thread, each other on a thread of its own. A task whose thread cannot be
// started runs on the calling thread after the first.
void RunSideBySide(const std::vector<std::function<void()>>& tasks);

// A task run on a worker while its caller goes on. Wait (and destruction)
// return when it is done; a task that no thread can take runs at once.
class TaskBeside {
public:
    explicit TaskBeside(std::function<void()> task);
    ~TaskBeside();
    TaskBeside(const TaskBeside&) = delete;
    TaskBeside& operator=(const TaskBeside&) = delete;
    void Wait();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// How many threads a piece of work may spread over: the cores the process
// may run on, at least 1 and at most `most`.
unsigned WorkerCount(unsigned most);
