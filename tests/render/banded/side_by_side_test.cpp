// The worker threads of the plug-in: every task runs once, tasks that hand
// on work of their own finish, and a task beside its caller is done when
// waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "render/side_by_side.h"

TEST(SideBySide, EveryTaskRunsOnceAndNestedWorkFinishes) {
    std::vector<std::atomic<int>> runs(24);
    std::vector<std::function<void()>> tasks;
    for (size_t i = 0; i < 8; ++i) {
        tasks.emplace_back([&runs, i] {
            ++runs[i];
            // Each task spreads work of its own over the same threads.
            std::vector<std::function<void()>> inner;
            for (size_t j = 0; j < 2; ++j) inner.emplace_back([&runs, i, j] { ++runs[8 + 2 * i + j]; });
            RunSideBySide(inner);
        });
    }
    for (int round = 0; round < 50; ++round) RunSideBySide(tasks);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 50) << "task " << i;
}

TEST(SideBySide, ATaskBesideIsDoneWhenWaitedForOrDestroyed) {
    std::atomic<bool> done{false};
    TaskBeside slow([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
    });
    slow.Wait();
    EXPECT_TRUE(done.load());

    std::atomic<int> count{0};
    {
        TaskBeside a([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++count;
        });
    }
    EXPECT_EQ(count.load(), 1) << "the destructor waits for the task";
}
