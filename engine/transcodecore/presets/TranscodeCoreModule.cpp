// The engine's counted start and stop, as far as the presets need them.
#include "QDR/ClassFactory.h"
#include "transcodecore/PresetManager.h"
#include "transcodecore/SystemPresetCache.h"
#include "transcodecore/TranscodeCore.h"

namespace TranscodeCore {

namespace {
int sUseCount = 0;
}

void Initialize()
{
    QDR::CriticalSectionLock lock(GetModuleLock());
    if (sUseCount++ > 0)
        return;
    QDR::ClassFactory::RegisterQDRClass(kQVTPresetClassID, "kQVTPresetClassID", "Preset",
                                        &detail::CreatePresetInstance, &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kPresetManagerFactoryClassID, "kPresetManagerFactoryClassID",
                                        "PresetManagerFactory", &detail::CreatePresetManagerFactoryInstance,
                                        &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kPresetDBClassID, "kPresetDBClassID", "PresetDb",
                                        &detail::CreatePresetDbInstance, &QDR::QDRGetClassCategories);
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
