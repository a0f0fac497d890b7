// A completion port: completions posted by any thread are taken, in order,
// by the threads waiting on the port. A completion carries a key, an
// operation pointer (null for a plain wake-up) and a byte count.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace QDR {

class CompletionPort {
public:
    struct Completion {
        uintptr_t key = 0;
        void* operation = nullptr;
        uint32_t bytes = 0;
    };

    CompletionPort() = default;
    CompletionPort(const CompletionPort&) = delete;
    CompletionPort& operator=(const CompletionPort&) = delete;

    void Post(uintptr_t key, void* operation, uint32_t bytes = 0);
    // Waits without limit for the next completion.
    Completion Wait();
    // Completions posted and not yet taken.
    size_t Pending() const;

private:
    mutable std::mutex mMutex;
    std::condition_variable mPosted;
    std::deque<Completion> mQueue;
};

} // namespace QDR
