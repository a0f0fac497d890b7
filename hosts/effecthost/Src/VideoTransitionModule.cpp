// The legacy transition module: the entry call, the PiPL answers ('pOPT'
// options, the 'TEXT' description, 'aFLT'/'aPAR'), the caches asked once
// (capabilities, square pixels, pixel formats, effect types) and the
// settings dialog; the record's construction values and direction masks.
#include "effecthost/VideoTransitionModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Kvx/Catalogue.h"
#include "Kvx/MediaTypes.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/StringUtils.h"
#include "effecthost/KFVideoFilterModule.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/ComModule.h"
#include "plugloader/MetaPlugin.h"
#include "plugloader/PlugLoader.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "zq/EffectType.h"

namespace Zq {
namespace {
std::atomic<int32_t> sStressType{ModuleStressTester::kStress_None};
std::atomic<int32_t> sStressArgument{0};
constexpr QDR::Result kDone = 0x20070000;
constexpr QDR::Result kSetupCancelled = int32_t(0xA00F0007);
constexpr int32_t kOptionsKey = int32_t(PIPL_FOURCC('p', 'O', 'P', 'T'));
constexpr int32_t kDescriptionKey = int32_t(PIPL_FOURCC('T', 'E', 'X', 'T'));
constexpr uint32_t kNeverSquare = 0x10000, kAlwaysSquare = 0x20000;
constexpr char kTransitionKind[] = "VideoTransition";
} // namespace

void InitTransitionRecord(TransitionRecord& r, int32_t instanceNumber)
{
    std::memset(&r, 0, sizeof(r));
    r.frameCallback = &VideoTransitionModule::FrameCallback;
    r.bottleneck = GetBottleneckSuitePtr();
    r.version = 11;
    r.suites = GetPluginSuitePtr();
    r.pixelFormat = kFilterFormatMarker;
    r.instanceNumber = instanceNumber;
}

uint8_t DirectionListToMask(const DirectionList& list)
{
    uint8_t mask = 0;
    for (uint8_t v : list)
        if (v != 0 && (v & (v - 1)) == 0)
            mask |= v;
    return mask;
}

DirectionList DirectionMaskToList(uint8_t mask)
{
    DirectionList list;
    for (int bit = 0; bit < 8; ++bit)
        if (mask & (1u << bit))
            list.push_back(uint8_t(1u << bit));
    return list;
}

QDR::InterfaceRef<TransitionCallbackData>
TransitionCallbackData::Create(int32_t mode, Ref secondPreview, Ref firstPreview, Ref secondClip, Ref firstClip,
                               const qelmediatypes::TickTime& time, const qelmediatypes::FrameRate& rate,
                               bool fieldFlag, bool halveFrames)
{
    auto* made = new (std::nothrow) TransitionCallbackData();
    if (!made)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<TransitionCallbackData> ref(made);
    made->Set(mode, std::move(secondPreview), std::move(firstPreview), std::move(secondClip), std::move(firstClip),
              time, rate, fieldFlag, halveFrames);
    return ref;
}

void TransitionCallbackData::Set(int32_t mode, Ref secondPreview, Ref firstPreview, Ref secondClip, Ref firstClip,
                                 const qelmediatypes::TickTime& time, const qelmediatypes::FrameRate& rate,
                                 bool fieldFlag, bool halveFrames)
{
    mMode = mode;
    mSecondPreview = std::move(secondPreview);
    mFirstPreview = std::move(firstPreview);
    mSecondClip = std::move(secondClip);
    mFirstClip = std::move(firstClip);
    mTime = time;
    mFrameRate = rate;
    mFieldFlag = fieldFlag;
    mHalveFrames = halveFrames;
}

QDR::InterfaceRef<VideoTransitionModule> VideoTransitionModule::Make()
{
    return QDR::InterfaceRef<VideoTransitionModule>(new (std::nothrow) VideoTransitionModule());
}

uint32_t VideoTransitionModule::AddRef() { return mCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t VideoTransitionModule::Release()
{
    const uint32_t left = mCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

QDR::Result VideoTransitionModule::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    void* face = nullptr;
    if (iid == IPluginModule::kIID || iid == kIID || iid == QDR::QDRUnknown::kIID)
        face = static_cast<IPluginModule*>(this);
    else if (iid == IVideoTransitionModule::kIID)
        face = static_cast<IVideoTransitionModule*>(this);
    else if (iid == ITransitionModule::kIID)
        face = static_cast<ITransitionModule*>(this);
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

void VideoTransitionModule::SetStressTest(int32_t type, int32_t argument)
{
    sStressType.store(type);
    sStressArgument.store(argument);
}

void VideoTransitionModule::SetPlugin(const QDR::InterfaceRef<QDR::QDRUnknown>& plugin)
{
    zereviz::config::CheckInputContract(bool(plugin), "inPlugin != NULL", "Src/VideoTransitionModule", 1);
    zereviz::config::CheckInputContract(bool(QDR::QueryInterfaceRef<IVideoTransitionPlugin>(plugin)),
                                        "IVideoTransitionPluginRef(inPlugin) != NULL", "Src/VideoTransitionModule", 2);
    mPlugin = QDR::QueryInterfaceRef<PluginImpl>(plugin);
}

int32_t VideoTransitionModule::CallEntry(int32_t selector, TransitionRecord* record)
{
    if (int stress = ModuleStressTester::DoStressTest(
            int16_t(selector), ModuleStressTester::StressType(sStressType.load()), sStressArgument.load()))
        return stress;
    if (int16_t(selector) != kTransitionSelectorPixelFormat && record)
        record->pixelFormat = kFilterFormatMarker;
    auto entry = QDR::QueryInterfaceRef<IVideoTransitionPlugin>(mPlugin);
    if (!entry)
        return -1;
    TransitionRecord* handle = record;
    try {
        return entry->CallEntry(selector, record ? static_cast<void*>(&handle) : nullptr);
    } catch (...) {
        if (FilterWin32ExceptionThrownWhileCallingPlugin(kKFCppExceptionCode, kTransitionKind, mPlugin->GetTitle()) ==
            1)
            return -1;
        throw;
    }
}

QDR::Result VideoTransitionModule::WriteToCache(QDR::RegistryKey&, bool* cacheable)
{
    const int32_t answer = CallEntry(kTransitionSelectorCacheQuery, nullptr);
    if (cacheable)
        *cacheable = answer != kTransitionCacheQueryDoNotCache;
    return kDone;
}

QDR::Result VideoTransitionModule::ReadFromCache(QDR::RegistryKey&) { return kDone; }

QDR::InterfaceRef<IPiPL> VideoTransitionModule::GetPiPL()
{
    if (!mPlugin)
        throw QDR::NullInterfaceException();
    return mPlugin->GetPiPL();
}

UTF16String VideoTransitionModule::GetTitle()
{
    if (!mPlugin)
        throw QDR::NullInterfaceException();
    return mPlugin->GetTitle();
}

QDR::ImmutableString VideoTransitionModule::GetMatchName()
{
    if (!mPlugin)
        throw QDR::NullInterfaceException();
    return mPlugin->GetMatchName();
}

UTF16String VideoTransitionModule::GetCategory()
{
    if (!mPlugin)
        throw QDR::NullInterfaceException();
    return mPlugin->GetCategory();
}

QDR::GUID VideoTransitionModule::GetMediaType() { return Kvx::kMediaType_Video; }

UTF16String VideoTransitionModule::GetDescription()
{
    auto pipl = GetPiPL();
    std::vector<char> data;
    if (!pipl || pipl->IsEmpty() || pipl->GetProperty(kDescriptionKey, data) < 0 || data.empty())
        return {};
    // The length byte counts no further than the property's own bytes.
    const size_t length = std::min<size_t>(uint8_t(data[0]), data.size() - 1);
    const std::string text(data.data() + 1, length);
    if (text.size() >= 4 && text.compare(0, 4, "$$$/") == 0)
        return zereviz::config::Localizer::Get().Localize(text);
    return QDR::StringUtils::CodePageMultiByteToUnicode16(text);
}

bool VideoTransitionModule::ReadOptions(uint8_t (&bytes)[16])
{
    std::memset(bytes, 0, sizeof(bytes));
    auto pipl = GetPiPL();
    std::vector<char> data;
    if (!pipl || pipl->IsEmpty() || pipl->GetProperty(kOptionsKey, data) < 0)
        return false;
    // A short property reads its missing bytes as 0.
    std::memcpy(bytes, data.data(), std::min(data.size(), sizeof(bytes)));
    return true;
}

bool VideoTransitionModule::OptionBit(int byte, int bit)
{
    uint8_t o[16];
    return ReadOptions(o) && ((o[byte] >> bit) & 1) != 0;
}

bool VideoTransitionModule::OptionByte(int byte)
{
    uint8_t o[16];
    return ReadOptions(o) && o[byte] != 0;
}

DirectionList VideoTransitionModule::GetSupportedDirections()
{
    uint8_t o[16];
    return ReadOptions(o) ? DirectionMaskToList(o[4]) : DirectionList{};
}

DirectionList VideoTransitionModule::GetDefaultDirections()
{
    uint8_t o[16];
    return ReadOptions(o) ? DirectionMaskToList(o[5]) : DirectionList{};
}

bool VideoTransitionModule::HasOption6Bit0() { return OptionBit(6, 0); }
bool VideoTransitionModule::HasOption7() { return OptionByte(7); }
bool VideoTransitionModule::HasOption8() { return OptionByte(8); }
bool VideoTransitionModule::HasOption6Bit2() { return OptionBit(6, 2); }
bool VideoTransitionModule::HasBorder() { return OptionByte(9); }
bool VideoTransitionModule::HasOption10() { return OptionByte(10); }
bool VideoTransitionModule::HasOption11() { return OptionByte(11); }
bool VideoTransitionModule::HasOption6Bit1() { return OptionBit(6, 1); }
bool VideoTransitionModule::HasOption6Bit6() { return OptionBit(6, 6); }

bool VideoTransitionModule::LacksOption6Bit3()
{
    uint8_t o[16];
    return ReadOptions(o) && ((o[6] >> 3) & 1) == 0;
}

bool VideoTransitionModule::GetAnimatedParams(std::vector<int32_t>& list)
{
    list.clear();
    auto pipl = GetPiPL();
    if (!pipl || pipl->IsEmpty())
        return false;
    ANIM_FilterInfo info{};
    if (pipl->GetAnimFilterInfo(&info) < 0)
        return false;
    if (info.numParameters == 0) {
        list.push_back(0);
        return true;
    }
    ANIM_ParamAtom atom{};
    for (int32_t i = 0; i < info.numParameters; ++i) {
        if (pipl->GetAnimParamProperty(i, &atom) < 0)
            continue;
        int32_t value;
        std::memcpy(&value, reinterpret_cast<const char*>(&atom) + 80, 4);
        list.push_back(value);
    }
    return true;
}

int32_t VideoTransitionModule::GetCapabilities(TransitionRecord* record)
{
    QDR::CriticalSectionLock lock(mOnceLock);
    if (mCapabilities == 0 && !mCapabilitiesAsked) {
        mCapabilities = CallEntry(kTransitionSelectorCapabilities, record);
        mCapabilitiesAsked = true;
    }
    return mCapabilities;
}

void VideoTransitionModule::ResolveSquarePixels(TransitionRecord* record)
{
    {
        QDR::CriticalSectionLock lock(mOnceLock);
        if (mSquareResolved)
            return;
    }
    bool render = false, setup = false;
    auto pipl = GetPiPL();
    if (pipl && !pipl->IsEmpty()) {
        uint8_t o[16];
        uint32_t flags = 0;
        if (ReadOptions(o))
            std::memcpy(&flags, o + 12, 4);
        if (flags & kNeverSquare) {
        } else if (flags & kAlwaysSquare) {
            render = setup = true;
        } else {
            const int32_t answer = GetCapabilities(record);
            if ((answer & 0xFFFF) != 0 && (answer & kTransitionCapValid)) {
                setup = (answer & kTransitionCapSquareSetup) != 0;
                render = (answer & kTransitionCapSquareRender) != 0;
            }
        }
    }
    QDR::CriticalSectionLock lock(mOnceLock);
    if (!mSquareResolved) {
        mSquareRender = render;
        mSquareSetup = setup;
        mSquareResolved = true;
    }
}

bool VideoTransitionModule::NeedsSquarePixels(TransitionRecord* record, double pixelAspect, int32_t width,
                                              float borderWidth, bool* setupSquare)
{
    if (setupSquare)
        *setupSquare = false;
    if (pixelAspect == 0.0 || pixelAspect == 1.0 || double(width) * pixelAspect == double(width))
        return false;
    // A border whose width the aspect conversion would change forces
    // square pixels.
    if (borderWidth != 0.0f && std::trunc(pixelAspect * borderWidth + 0.5) != double(borderWidth)) {
        if (setupSquare)
            *setupSquare = true;
        return true;
    }
    ResolveSquarePixels(record);
    QDR::CriticalSectionLock lock(mOnceLock);
    if (setupSquare)
        *setupSquare = mSquareSetup;
    return mSquareRender;
}

void VideoTransitionModule::GetPixelFormats(TransitionRecord* record, PixelFormatList& list)
{
    QDR::CriticalSectionLock lock(mOnceLock);
    if (!mPixelFormats.empty()) {
        list.insert(list.end(), mPixelFormats.begin(), mPixelFormats.end());
        return;
    }
    if (!record)
        return;
    // The marker goes in once for the whole enumeration, so a plug-in that
    // answers 0 without writing leaves the previous index's code there:
    // that ends the list, as does the index limit.
    record->pixelFormat = kFilterFormatMarker;
    record->pixelFormatIndex = 0;
    PixelFormatList found;
    uint32_t previous = kFilterFormatMarker;
    for (int32_t asked = 0; asked < kMaxTransitionFormatIndexes; ++asked) {
        const int32_t answer = CallEntry(kTransitionSelectorPixelFormat, record);
        const uint32_t code = record->pixelFormat;
        if (answer != 0 || code == kFilterFormatMarker || (record->pixelFormatIndex > 0 && code == previous))
            break;
        found.push_back(FK::SDKToBEPixelFormat(code));
        record->pixelFormatIndex += 1;
        previous = code;
    }
    if (found.empty())
        found.push_back(Kvx::kPixelFormat_BGRA_4444_8u);
    mPixelFormats = found;
    list.insert(list.end(), found.begin(), found.end());
}

EffectTypeList VideoTransitionModule::GetEffectTypes()
{
    {
        QDR::CriticalSectionLock lock(mOnceLock);
        if (mEffectTypesKnown)
            return mEffectTypes;
    }
    // The cache read appends: read into a cleared list, and a hit is known
    // from then on.
    EffectTypeList types;
    if (!ReadFromRegistry(GetMatchName(), types)) {
        // Without the cache: the formats a transition of this module answers.
        auto factory = QDR::CreateClassInstanceRef<IVideoTransitionFactory>(kVideoTransitionFactoryClassID);
        if (!factory)
            throw QDR::NullInterfaceException();
        auto transition = factory->CreateVideoTransitionFromModule(
            IVideoTransitionModuleRef(static_cast<IVideoTransitionModule*>(this)));
        if (!transition)
            throw QDR::NullInterfaceException();
        PixelFormatList formats;
        transition->GetPixelFormats(formats);
        AddPixelFormatEffects(formats, types);
    }
    QDR::CriticalSectionLock lock(mOnceLock);
    mEffectTypes = types;
    mEffectTypesKnown = true;
    return mEffectTypes;
}

int32_t VideoTransitionModule::RunSetup(TransitionRecord* record, QDR::InterfaceRef<QDR::QDRUnknown> secondPreview,
                                        QDR::InterfaceRef<QDR::QDRUnknown> firstPreview,
                                        const qelmediatypes::TickTime& start, const qelmediatypes::FrameRate& rate)
{
    zereviz::config::CheckInputContract(record != nullptr, "inRecord != NULL", "Src/VideoTransitionModule", 3);
    ResolveSquarePixels(record);
    bool setupSquare;
    {
        QDR::CriticalSectionLock lock(mOnceLock);
        setupSquare = mSquareSetup;
    }
    auto data = TransitionCallbackData::Create(0, std::move(secondPreview), std::move(firstPreview), {}, {}, start,
                                               rate, setupSquare, false);
    const int id = CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(data));
    record->callbackDataID = id;
    record->frameCallback = &FrameCallback;
    int32_t answer;
    try {
        answer = CallEntry(kTransitionSelectorSetup, record);
    } catch (...) {
        RemoveIDFromInstanceIDMap(id);
        throw;
    }
    RemoveIDFromInstanceIDMap(id);
    return answer == 0 ? 0 : kSetupCancelled;
}

} // namespace Zq
