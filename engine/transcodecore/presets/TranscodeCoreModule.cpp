// The engine's counted start and stop, as far as the presets need them.
#include "QDR/ClassFactory.h"
#include "transcodecore/PresetManager.h"
#include "transcodecore/SystemPresetCache.h"
#include "transcodecore/TranscodeCore.h"

namespace TranscodeCore {

namespace {
int sUseCount = 0;

// Registers a class under the names the engine's class table gives it.
void Register(const QDR::CLSID& classID, QDR::ClassCreator creator)
{
    for (const EngineClass& c : kEngineClasses)
        if (c.classID == classID)
            QDR::ClassFactory::RegisterQDRClass(c.classID, c.constantName, c.className, creator,
                                                &QDR::QDRGetClassCategories);
}
} // namespace

void Initialize()
{
    QDR::CriticalSectionLock lock(GetModuleLock());
    if (sUseCount++ > 0)
        return;
    Register(kQVTPresetClassID, &detail::CreatePresetInstance);
    Register(kPresetManagerFactoryClassID, &detail::CreatePresetManagerFactoryInstance);
    Register(kPresetDBClassID, &detail::CreatePresetDbInstance);
    FileBasedPresetHandler::Initialize();
}

void Terminate()
{
    QDR::CriticalSectionLock lock(GetModuleLock());
    if (sUseCount == 0 || --sUseCount > 0)
        return;
    {
        QDR::CriticalSectionLock cacheLock(SystemPresetCacheLock());
        SystemPresetCache::DestroyInstance();
    }
    FileBasedPresetHandler::Terminate();
}

} // namespace TranscodeCore
