// Two TBB tasks, on two of TBB's threads at once, write one counter with
// nothing ordering them: what the suppressions excuse of TBB's own code must
// not hide a race in project code that a TBB worker runs. Its test expects the
// report, and that it names the counter.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <thread>

namespace {
int gSharedTally = 0;
std::atomic<int> gEntered{0};

void Bump()
{
    // Each task waits until the other has started, so they run on two
    // threads; the bound only keeps a broken pool from hanging the test.
    gEntered.fetch_add(1, std::memory_order_relaxed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (gEntered.load(std::memory_order_relaxed) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    for (int i = 0; i < 10000; ++i)
        gSharedTally = gSharedTally + 1;
}
} // namespace

int main()
{
    // Two threads however few processors the machine has.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 2);
    tbb::task_arena arena(2);
    arena.execute([] {
        tbb::task_group group;
        group.run([] { Bump(); });
        group.run([] { Bump(); });
        group.wait();
    });
    std::printf("tally %d, tasks %d\n", gSharedTally, gEntered.load());
    return 0;
}
