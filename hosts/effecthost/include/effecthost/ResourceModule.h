// The process-wide register of the library whose entry each thread is
// calling, so that a plug-in's resources are found in its own file.
#pragma once

namespace Zq {

// The calling thread's module handle, or null.
void* GetThreadResourceModule();
// Stores the calling thread's module handle; answers the previous one.
void* SetThreadResourceModule(void* module);

// Sets the thread's module for a scope and restores the previous one,
// also when an exception leaves the scope.
class ThreadResourceModuleScope {
public:
    explicit ThreadResourceModuleScope(void* module) : mPrevious(SetThreadResourceModule(module)) {}
    ~ThreadResourceModuleScope() { SetThreadResourceModule(mPrevious); }
    ThreadResourceModuleScope(const ThreadResourceModuleScope&) = delete;
    ThreadResourceModuleScope& operator=(const ThreadResourceModuleScope&) = delete;

private:
    void* mPrevious;
};

} // namespace Zq
