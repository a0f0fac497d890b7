// The process-wide prefetch queue: renderers queue the reading-ahead of
// media here, one worker thread runs the requests in order, and a mixer that
// jumps or stops cancels what has not started yet.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace SR {

class PrefetchRequest {
public:
    enum class State { Pending, Running, Done, Failed, Cancelled };

    // Blocks until the request has run or was cancelled; true when its work
    // ran to the end. Called on the worker thread itself (from inside another
    // request), a pending request runs at once instead of waiting.
    bool Wait();
    State GetState() const;

    struct Shared;
    explicit PrefetchRequest(std::shared_ptr<Shared> inShared) : mShared(std::move(inShared)) {}

private:
    std::shared_ptr<Shared> mShared;
};

class AudioPrefetch {
public:
    // Queues work for the prefetch thread. An exception thrown by the work
    // is caught there and the request counts as failed.
    static std::shared_ptr<PrefetchRequest> QueuePrefetchRequest(std::function<void()> inWork);
    // Drops every request that has not started; a running one finishes.
    static void CancelAllPendingPrefetchRequests();
    static size_t GetPendingPrefetchRequestCount();
};

} // namespace SR
