#include "afterjobhost/Module.h"
#include "afterjobhost/Services.h"

#include <QDR/CriticalSection.h>
#include <QDR/Language.h>
#include <QDR/Station.h>

#include <atomic>

namespace AfterJobHost {

namespace {

QDR::CriticalSection gModuleLock;
Pelorin::VUInt32 gStartCount = 0;
std::atomic<Pelorin::VUInt32> gLanguageIndex{0};

const QDR::StationID& EventStation()
{
    static const QDR::StationID station(kEventStationName);
    return station;
}

} // namespace

Pelorin::VUInt32 ComputeLanguageIndex(std::uint16_t id)
{
    using namespace QDR;
    struct Row {
        std::uint16_t primary, sub;
    };
    static constexpr Row kRows[] = {
        {kLanguage_German, kSubLanguage_German},
        {kLanguage_Spanish, kSubLanguage_Spanish},
        {kLanguage_French, kSubLanguage_French},
        {kLanguage_Japanese, kSubLanguage_Default},
        {kLanguage_Italian, kSubLanguage_Italian},
        {kLanguage_Swedish, kSubLanguage_Swedish},
        {kLanguage_Dutch, kSubLanguage_Dutch},
        {kLanguage_Czech, kSubLanguage_Default},
        {kLanguage_Korean, kSubLanguage_Korean},
        {kLanguage_Polish, kSubLanguage_Default},
        {kLanguage_Portuguese, kSubLanguage_Portuguese_Brazil},
        {kLanguage_Russian, kSubLanguage_Default},
        {kLanguage_Turkish, kSubLanguage_Default},
        {kLanguage_Chinese, kSubLanguage_Chinese_Simplified},
        {kLanguage_Chinese, kSubLanguage_Chinese_Traditional},
    };
    for (Pelorin::VUInt32 i = 0; i < std::size(kRows); ++i)
        if (MakeLanguageID(kRows[i].primary, kRows[i].sub) == id)
            return i + 1;
    return 0;
}

Pelorin::VUInt32 GetLanguageIndex() { return gLanguageIndex.load(); }

Pelorin::VUInt32 GetStartCount()
{
    QDR::CriticalSectionLock lock(gModuleLock);
    return gStartCount;
}

void RegisterClasses(); // PostEncoderFactory.cpp

void Initialize()
{
    QDR::CriticalSectionLock lock(gModuleLock);
    gLanguageIndex.store(ComputeLanguageIndex(QDR::GetLanguageID()));
    if (gStartCount++ == 0)
        RegisterClasses();
    QDR::StationRegistry::RegisterStation(EventStation());
}

void Terminate()
{
    QDR::StationRegistry::DisposeStation(EventStation());
    QDR::CriticalSectionLock lock(gModuleLock);
    if (gStartCount > 0 && --gStartCount == 0)
        Pelorin::DestroyProcessErrorManager();
}

} // namespace AfterJobHost
