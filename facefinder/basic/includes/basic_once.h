// Once-only calls and thread-local pointers.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace basic {

struct once_flag {
    std::atomic<std::uint64_t> _done{0};
};

void call_once(void (*function)(), once_flag* flag);

class thread_specific_ptr {
public:
    thread_specific_ptr();
    thread_specific_ptr(const thread_specific_ptr&) = delete;
    thread_specific_ptr& operator=(const thread_specific_ptr&) = delete;
    // The key is never given back: objects of this kind live for the process.
    ~thread_specific_ptr() = default;
    void* get() const { return pthread_getspecific(_index); }
    void set(void* value);

private:
    pthread_key_t _index;
};

} // namespace basic
