/*
 * Holds per-thread state for calls into modules: the current resource module, its resource
 * collection, and the innermost call scope that collects exceptions. The module sits in a locked
 * map keyed by thread id, the rest in thread-local variables.
 */
#include "effecthost/ResourceModule.h"

#include <map>
#include <thread>

#include "QDR/CriticalSection.h"
#include "effecthost/CallGuard.h"

namespace Zq {
namespace {
QDR::CriticalSection& RegisterLock()
{
    static QDR::CriticalSection lock;
    return lock;
}
// Entries are added or overwritten, never removed.
std::map<std::thread::id, void*>& Register()
{
    static std::map<std::thread::id, void*> modules;
    return modules;
}

thread_local EntryCallScope* tCurrentCall = nullptr;
struct ThreadResources {
    void* module = nullptr;
    const QDR::ResourceCollection* resources = nullptr;
};
thread_local ThreadResources tResources;
} // namespace

void* GetThreadResourceModule()
{
    QDR::CriticalSectionLock lock(RegisterLock());
    auto it = Register().find(std::this_thread::get_id());
    // A thread with no entry and one whose module was set to null look the same to the caller.
    return it == Register().end() ? nullptr : it->second;
}

void* SetThreadResourceModule(void* module)
{
    QDR::CriticalSectionLock lock(RegisterLock());
    void*& slot = Register()[std::this_thread::get_id()];
    void* previous = slot;
    slot = module;
    return previous;
}

const QDR::ResourceCollection* GetThreadResourceCollection()
{
    void* module = GetThreadResourceModule();
    // The collection counts just while its module is still the current one. After a switch from A
    // to B, A's collection is hidden, and setting A again brings it back.
    return module && module == tResources.module ? tResources.resources : nullptr;
}

const QDR::ResourceCollection* SetThreadResourceCollection(void* module, const QDR::ResourceCollection* resources)
{
    const QDR::ResourceCollection* previous = tResources.resources;
    tResources = {module, resources};
    return previous;
}

// Scopes form a stack through mPrevious, so they must end in reverse order on the thread that
// began them.
EntryCallScope::EntryCallScope() : mPrevious(tCurrentCall) { tCurrentCall = this; }

EntryCallScope::~EntryCallScope() { tCurrentCall = mPrevious; }

void RecordCallbackException(std::exception_ptr e)
{
    // The first exception of a scope wins and later ones are dropped, as is one recorded outside a
    // scope.
    if (tCurrentCall && !tCurrentCall->mCaught)
        tCurrentCall->mCaught = std::move(e);
}

} // namespace Zq
