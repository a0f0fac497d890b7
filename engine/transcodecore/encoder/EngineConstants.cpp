// The engine's exported data.
#include "transcodecore/EngineConstants.h"

#include <atomic>

namespace TranscodeCore {

namespace {
constexpr char16_t kPresetExtensionText[] = u"epr";
}

// Each is built from literals alone, so the order in which the two are
// constructed never matters.
const zereviz::UTF16String kPresetFileExtensionOnly(kPresetExtensionText);
const zereviz::UTF16String kPresetFileExtension = zereviz::UTF16String(u".") + kPresetExtensionText;
const zereviz::UTF16String kSyntheticImporterPrefix(u"Synthetic:");

QDR::CriticalSection& GetModuleLock()
{
    static QDR::CriticalSection lock;
    return lock;
}

QDR::CriticalSection& GetSingletonLock()
{
    static std::atomic<QDR::CriticalSection*> sLock{nullptr};
    QDR::CriticalSection* lock = sLock.load(std::memory_order_acquire);
    if (!lock) {
        auto* mine = new QDR::CriticalSection;
        if (sLock.compare_exchange_strong(lock, mine, std::memory_order_acq_rel))
            lock = mine;
        else
            delete mine;
    }
    return *lock;
}

const PresetCacheKeys& GetPresetCacheKeys()
{
    static const PresetCacheKeys keys{
        QDR::ImmutableString::CreateDynamic(std::string_view("DirectoryPath")),
        QDR::ImmutableString::CreateDynamic(std::string_view("PresetName")),
        QDR::ImmutableString::CreateDynamic(std::string_view("PresetID")),
        QDR::ImmutableString::CreateDynamic(std::string_view("PresetClassID")),
        QDR::ImmutableString::CreateDynamic(std::string_view("PresetFileType")),
        QDR::ImmutableString::CreateDynamic(std::string_view("PresetPath")),
        QDR::ImmutableString::CreateDynamic(std::string_view("PresetModifiedTime")),
        QDR::ImmutableString::CreateDynamic(std::string_view("Key")),
    };
    return keys;
}

} // namespace TranscodeCore
