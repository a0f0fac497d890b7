// The process-wide register of the library whose entry each thread is
// calling, so that a plug-in's resources are found in its own file.
#pragma once

namespace QDR {
class ResourceCollection;
}

namespace Zq {

// The calling thread's module handle, or null.
void* GetThreadResourceModule();
// Stores the calling thread's module handle; answers the previous one.
void* SetThreadResourceModule(void* module);

// The resources that belong to the thread's module handle: the plug-in's
// resource module (its language twin, or its own file), which the string
// lists read. Null when the handle was registered without them or another
// handle has been registered since.
const QDR::ResourceCollection* GetThreadResourceCollection();
// Pairs the resources with a module handle for the calling thread; answers
// the previous resources.
const QDR::ResourceCollection* SetThreadResourceCollection(void* module, const QDR::ResourceCollection* resources);

// Sets the thread's module (and its resources) for a scope and restores the
// previous ones, also when an exception leaves the scope.
class ThreadResourceModuleScope {
public:
    explicit ThreadResourceModuleScope(void* module, const QDR::ResourceCollection* resources = nullptr)
        : mPrevious(SetThreadResourceModule(module))
    {
        mPreviousResources = SetThreadResourceCollection(module, resources);
    }
    ~ThreadResourceModuleScope()
    {
        SetThreadResourceModule(mPrevious);
        SetThreadResourceCollection(mPrevious, mPreviousResources);
    }
    ThreadResourceModuleScope(const ThreadResourceModuleScope&) = delete;
    ThreadResourceModuleScope& operator=(const ThreadResourceModuleScope&) = delete;

private:
    void* mPrevious;
    const QDR::ResourceCollection* mPreviousResources = nullptr;
};

} // namespace Zq
