// A 32-bit integer with atomic read-modify-write operations; also the
// counter policy of ObjectPtr.
#pragma once

#include <atomic>
#include <cstdint>

namespace QDR {

class AtomicValue {
public:
    constexpr AtomicValue(int32_t value = 0) noexcept : mValue(value) {}
    AtomicValue(const AtomicValue&) = delete;
    AtomicValue& operator=(const AtomicValue&) = delete;

    int32_t Get() const noexcept { return mValue.load(std::memory_order_acquire); }
    void Set(int32_t value) noexcept { mValue.store(value, std::memory_order_release); }
    // Each answers the new value.
    int32_t Increment() noexcept { return mValue.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32_t Decrement() noexcept { return mValue.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t Add(int32_t delta) noexcept { return mValue.fetch_add(delta, std::memory_order_acq_rel) + delta; }
    // Answers the old value.
    int32_t Exchange(int32_t value) noexcept { return mValue.exchange(value, std::memory_order_acq_rel); }
    // Sets `desired` when the value is `expected`; answers whether it did.
    bool CompareAndSet(int32_t expected, int32_t desired) noexcept
    {
        return mValue.compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
    }

    operator int32_t() const noexcept { return Get(); }

private:
    std::atomic<int32_t> mValue;
};

} // namespace QDR
