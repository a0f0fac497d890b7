// Two threads write one counter with nothing ordering them: the race the
// ThreadSanitizer build must report (its test expects the report).
#include <atomic>
#include <cstdio>
#include <thread>

namespace {
int gCounter = 0;
std::atomic<int> gReady{0};

void Bump()
{
    // Both threads start writing together, so their writes overlap.
    gReady.fetch_add(1, std::memory_order_relaxed);
    while (gReady.load(std::memory_order_relaxed) < 2) {
    }
    for (int i = 0; i < 10000; ++i)
        gCounter = gCounter + 1;
}
} // namespace

int main()
{
    std::thread a(Bump), b(Bump);
    a.join();
    b.join();
    std::printf("counter %d\n", gCounter);
    return 0;
}
