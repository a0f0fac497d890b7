/*
 * A first-in, first-out queue of completion records shared between threads under one mutex, where
 * Wait blocks until Post has added a record.
 */
#include "QDR/CompletionPort.h"

namespace QDR {

void CompletionPort::Post(uintptr_t key, void* operation, uint32_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back({key, operation, bytes});
    }
    mPosted.notify_one();
}

CompletionPort::Completion CompletionPort::Wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The condition is tested again after each wake-up, so a spurious one, or a record already
    // taken by another waiter, sends the thread back to waiting.
    mPosted.wait(lock, [this] { return !mQueue.empty(); });
    Completion c = mQueue.front();
    mQueue.pop_front();
    return c;
}

size_t CompletionPort::Pending() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueue.size();
}

} // namespace QDR
