// The application foundation's counted start-up and the shared executor
// that runs work on the UI thread.
#pragma once

#include <memory>

#include "qelcore/Threads.h"

namespace QVT::foundation {

// Counted under a module lock: the first Initialize loads the preferences,
// brings "CacheSideBySideKey" into line with the Backend and makes the
// calling thread the UI thread; the last Terminate saves the preferences
// and drops the shared executor. The Backend must be started first.
void Initialize();
void Terminate();

// The UI thread's event loop seen as an executor. The first GetInstance
// registers its caller's thread as the main thread.
class QVTSharedAsyncExecutor {
public:
    QVTSharedAsyncExecutor() = delete;

    static std::shared_ptr<zereviz::threads::AsyncExecutor> GetInstance();
    static void Initialize();
    // Gives up the process's own reference; holders keep the executor alive.
    static void Terminate();
};

} // namespace QVT::foundation
