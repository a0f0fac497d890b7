// The legacy filter module: the entry call with its marker and guard, the
// cache answers, and the capability and pixel-format questions asked once
// per plug-in.
#include "effecthost/CutwellVideoFilterModule.h"

#include "effecthost/CutwellVideoFilter.h"

#include "FrameKit/FrameKit.h"
#include "Kvx/MediaTypes.h"
#include "QDR/Exceptions.h"
#include "effecthost/KFVideoFilterModule.h"
#include "plugloader/ComModule.h"
#include "plugloader/MetaPlugin.h"

namespace Zq {
namespace {
std::atomic<int32_t> sStressType{ModuleStressTester::kStress_None};
std::atomic<int32_t> sStressArgument{0};
constexpr QDR::Result kDone = 0x20070000;
} // namespace

QDR::InterfaceRef<CutwellVideoFilterModule> CutwellVideoFilterModule::Make()
{
    return QDR::InterfaceRef<CutwellVideoFilterModule>(new (std::nothrow) CutwellVideoFilterModule());
}

uint32_t CutwellVideoFilterModule::AddRef() { return mCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t CutwellVideoFilterModule::Release()
{
    const uint32_t left = mCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

QDR::Result CutwellVideoFilterModule::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    void* face = nullptr;
    if (iid == IPluginModule::kIID || iid == kIID || iid == QDR::QDRUnknown::kIID)
        face = static_cast<IPluginModule*>(this);
    else if (iid == IVideoFilterModule::kIID)
        face = static_cast<IVideoFilterModule*>(this);
    else if (iid == IFilterModule::kIID)
        face = static_cast<IFilterModule*>(this);
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

QDR::Result CutwellVideoFilterModule::WriteToCache(QDR::RegistryKey&, bool* cacheable)
{
    const int32_t answer = CallEntry(kFilterSelectorCacheQuery, nullptr);
    if (cacheable)
        *cacheable = answer != kFilterCacheQueryDoNotCache;
    return kDone;
}

QDR::Result CutwellVideoFilterModule::ReadFromCache(QDR::RegistryKey&) { return kDone; }

QDR::Result CutwellVideoFilterModule::CreateVideoFilter(BE::IVideoFilterRef& out)
{
    out = nullptr;
    out = CutwellVideoFilter::CreateForModule(CutwellVideoFilterModuleRef(this));
    return QDR::kSuccess;
}

void CutwellVideoFilterModule::SetStressTest(int32_t type, int32_t argument)
{
    sStressType.store(type);
    sStressArgument.store(argument);
}

int32_t CutwellVideoFilterModule::CallEntry(int16_t selector, FilterRecord* record)
{
    if (int stress = ModuleStressTester::DoStressTest(selector, ModuleStressTester::StressType(sStressType.load()),
                                                      sStressArgument.load()))
        return stress;
    if (selector != kFilterSelectorPixelFormat && record)
        record->pixelFormat = kFilterFormatMarker;
    QDR::InterfaceRef<PluginImpl> plugin = GetPlugin();
    auto entry = QDR::QueryInterfaceRef<IVideoFilterPlugin>(plugin);
    if (!entry)
        return -1;
    // The plug-in gets a handle: the address of the variable holding the
    // record's address (null for the cache query).
    FilterRecord* handle = record;
    try {
        return entry->CallEntry(selector, &handle);
    } catch (...) {
        if (FilterWin32ExceptionThrownWhileCallingPlugin(kKFCppExceptionCode, kCutwellPluginKind, plugin->GetTitle()) ==
            1)
            return -1;
        throw;
    }
}

int32_t CutwellVideoFilterModule::GetCapabilities(FilterRecord& record)
{
    // A zero answer is asked again next time.
    QDR::CriticalSectionLock lock(mOnceLock);
    if (mCapabilities == 0)
        mCapabilities = CallEntry(kFilterSelectorCapabilities, &record);
    return mCapabilities;
}

void CutwellVideoFilterModule::GetPixelFormats(PixelFormatList& list, FilterRecord& record)
{
    QDR::CriticalSectionLock lock(mOnceLock);
    if (mPixelFormatsKnown) {
        list.insert(list.end(), mPixelFormats.begin(), mPixelFormats.end());
        return;
    }
    // Selector 6 goes with the record as handed in: the marker is not
    // stamped again, so a plug-in that answers 0 without writing leaves the
    // previous index's code there; that ends the list, as does the index
    // limit.
    PixelFormatList found;
    uint32_t previous = record.pixelFormat;
    for (int32_t asked = 0; asked < kMaxPixelFormatIndexes; ++asked) {
        const int32_t answer = CallEntry(kFilterSelectorPixelFormat, &record);
        const uint32_t code = record.pixelFormat;
        if (answer != 0 || code == kFilterFormatMarker || (record.pixelFormatIndex > 0 && code == previous))
            break;
        found.push_back(FK::SDKToBEPixelFormat(code));
        record.pixelFormatIndex = record.pixelFormatIndex + 1;
        previous = code;
    }
    if (found.empty())
        found.push_back(Kvx::kPixelFormat_BGRA_4444_8u);
    mPixelFormats = found;
    mPixelFormatsKnown = true;
    list.insert(list.end(), found.begin(), found.end());
}

} // namespace Zq
