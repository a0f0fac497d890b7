#include "appground/Foundation.h"

#include <mutex>

#include "QDR/CriticalSection.h"
#include "appground/Preferences.h"

namespace QVT::foundation {

namespace {

QDR::CriticalSection& ModuleLock()
{
    static QDR::CriticalSection sModuleLock;
    return sModuleLock;
}

int32_t sModuleStartCount = 0;
std::shared_ptr<zereviz::threads::AsyncExecutor> sSharedExecutor;

} // namespace

void Initialize()
{
    std::lock_guard<QDR::CriticalSection> lock(ModuleLock());
    // The count goes up before the work: a failed start is not retried, and
    // its caller still pairs it with Terminate.
    if (sModuleStartCount++ != 0)
        return;
    CPreferences::GetInstance();
    SyncCacheSideBySideKey();
    QVTSharedAsyncExecutor::Initialize();
}

void Terminate()
{
    std::lock_guard<QDR::CriticalSection> lock(ModuleLock());
    if (--sModuleStartCount != 0)
        return;
    CPreferences::DestroyInstance();
    QVTSharedAsyncExecutor::Terminate();
}

std::shared_ptr<zereviz::threads::AsyncExecutor> QVTSharedAsyncExecutor::GetInstance()
{
    if (!sSharedExecutor)
        sSharedExecutor = zereviz::threads::RegisterCurrentThreadAsMainThread();
    return sSharedExecutor;
}

void QVTSharedAsyncExecutor::Initialize() { GetInstance(); }

void QVTSharedAsyncExecutor::Terminate() { sSharedExecutor.reset(); }

} // namespace QVT::foundation
