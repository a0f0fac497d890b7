/*
 * Runs a function once per flag and wraps pthread thread-specific slots. call_once tests the flag
 * without a lock, then takes a mutex looked up by the flag's address, so callers arriving during
 * the first run wait until it ends.
 */
#include "basic_once.h"
#include "basic_assure.h"

#include <map>

namespace basic {

namespace {

// One lock per flag, private to the process: a once-function may itself make
// other once-calls without meeting its own lock.
pthread_mutex_t g_registry = PTHREAD_MUTEX_INITIALIZER;

pthread_mutex_t* flag_mutex(once_flag* flag)
{
    static std::map<once_flag*, pthread_mutex_t*>* locks = nullptr;
    pthread_mutex_lock(&g_registry);
    if (!locks)
        locks = new std::map<once_flag*, pthread_mutex_t*>();
    // A new flag gets a null entry here, and its mutex is made while the registry is locked, so
    // two first callers share one mutex.
    pthread_mutex_t*& m = (*locks)[flag];
    if (!m) {
        m = new pthread_mutex_t;
        pthread_mutex_init(m, nullptr);
    }
    pthread_mutex_t* result = m;
    pthread_mutex_unlock(&g_registry);
    return result;
}

} // namespace

void call_once(void (*function)(), once_flag* flag)
{
    if (flag->_done.load(std::memory_order_acquire) != 0)
        return;
    pthread_mutex_t* m = flag_mutex(flag);
    int r = pthread_mutex_lock(m);
    BASIC_ASSURE_TEXT(r == 0, "pthread_mutex_lock(mutex) == 0");
    // Tested again under the lock, since another thread may have run the function meanwhile. The
    // release store below pairs with the acquire load above, so the fast path sees what the
    // function wrote.
    if (flag->_done.load(std::memory_order_relaxed) == 0) {
        try {
            function();
        } catch (...) {
            assure_failed("unexpected exception", __FILE__, __LINE__);
        }
        flag->_done.store(1, std::memory_order_release);
    }
    r = pthread_mutex_unlock(m);
    BASIC_ASSURE_TEXT(r == 0, "pthread_mutex_unlock(mutex) == 0");
}

thread_specific_ptr::thread_specific_ptr()
{
    int r = pthread_key_create(&_index, nullptr);
    BASIC_ASSURE_TEXT(r == 0, "pthread_key_create(&index, 0) == 0");
}

void thread_specific_ptr::set(void* value)
{
    int r = pthread_setspecific(_index, value);
    BASIC_ASSURE_TEXT(r == 0, "pthread_setspecific(index, value) == 0");
}

} // namespace basic
