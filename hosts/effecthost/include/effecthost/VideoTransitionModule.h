// Legacy video transitions ("xEffect" plug-ins): the record's construction
// values and direction masks, the per-call data the frame callback finds,
// the module of one plug-in (entry call, PiPL answers, the caches asked
// once, the render passes and the settings dialog) and the module factory.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/VideoFilter.h"
#include "FrameKit/FrameKit.h"
#include "QDR/CriticalSection.h"
#include "QDR/ObjectImpl.h"
#include "QDR/WeakReference.h"
#include "effecthost/FilterModules.h"
#include "effecthost/TransitionDecoration.h"
#include "effecthost/FilterPlugins.h"
#include "effecthost/SharedInstance.h"
#include "plugloader/PluginInterfaces.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/TickTime.h"
#include "sdk/LegacyFilter.h"

namespace Zq {

using DirectionList = std::vector<uint8_t>;
using VideoTransitionRef = QDR::InterfaceRef<BE::IVideoTransition>;
// The enumeration of pixel formats asks at most this many indexes.
inline constexpr int32_t kMaxTransitionFormatIndexes = 256;

// A new record: zeros, the frame callback, the process's `bottleneck` and
// `suites`, version 11, "badf", the instance number.
void InitTransitionRecord(TransitionRecord& record, int32_t instanceNumber);
// The elements that are exactly one of the eight bits, OR-ed; and back, in
// rising order.
uint8_t DirectionListToMask(const DirectionList& list);
DirectionList DirectionMaskToList(uint8_t mask);

// What the frame callback of one plug-in call needs: the preview clips of
// a settings dialog (mode 0) or the clips of a render (mode 1), the call's
// time and rate. Found through its callback instance ID.
class TransitionCallbackData final : public QDR::ObjectImpl<TransitionCallbackData, QDR::IWeakReferenceCapable> {
public:
    static constexpr QDR::IID kIID = kIID_TransitionCallbackData;
    using Ref = QDR::InterfaceRef<QDR::QDRUnknown>;

    static QDR::InterfaceRef<TransitionCallbackData>
    Create(int32_t mode, Ref secondPreview, Ref firstPreview, Ref secondClip, Ref firstClip,
           const qelmediatypes::TickTime& time, const qelmediatypes::FrameRate& rate, bool fieldFlag, bool halveFrames);
    void Set(int32_t mode, Ref secondPreview, Ref firstPreview, Ref secondClip, Ref firstClip,
             const qelmediatypes::TickTime& time, const qelmediatypes::FrameRate& rate, bool fieldFlag,
             bool halveFrames);
    qelmediatypes::TickTime GetTime() const { return mTime; }
    qelmediatypes::FrameRate GetFrameRate() const { return mFrameRate; }
    void* QueryOtherInterface(const QDR::IID& iid) { return iid == kIID ? this : nullptr; }

    int32_t mMode = 0;
    Ref mSecondPreview, mFirstPreview, mSecondClip, mFirstClip;
    qelmediatypes::TickTime mTime;
    qelmediatypes::FrameRate mFrameRate;
    bool mHalveFrames = false;
    bool mFieldFlag = false;
    // The sequence whose clips give a render's frames.
    QDR::WeakReference mSequence;
};

class IVideoTransitionModule : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoTransitionModule;
    virtual UTF16String GetTitle() = 0;                 // 4
    virtual QDR::ImmutableString GetMatchName() = 0;    // 5
    virtual UTF16String GetCategory() = 0;              // 6
    virtual UTF16String GetDescription() = 0;           // 7
    virtual DirectionList GetSupportedDirections() = 0; // 8
    virtual DirectionList GetDefaultDirections() = 0;   // 9
    virtual bool HasOption6Bit0() = 0;                  // 10
    virtual bool HasOption7() = 0;                      // 11
    virtual bool HasOption8() = 0;                      // 12
    virtual bool HasOption6Bit2() = 0;                  // 13
    virtual bool HasBorder() = 0;                       // 14
    virtual bool HasOption10() = 0;                     // 15
    virtual bool HasOption11() = 0;                     // 16
    virtual bool HasOption6Bit1() = 0;                  // 17
    virtual bool HasOption6Bit6() = 0;                  // 18
    virtual bool LacksOption6Bit3() = 0;                // 19
    virtual EffectTypeList GetEffectTypes() = 0;        // 20
};
using IVideoTransitionModuleRef = QDR::InterfaceRef<IVideoTransitionModule>;

class ITransitionModule : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ITransitionModule;
    virtual QDR::GUID GetMediaType() = 0; // 4
};

class VideoTransitionModule final : public IPluginModule, public IVideoTransitionModule, public ITransitionModule {
public:
    static constexpr QDR::IID kIID = kIID_VideoTransitionModule;
    static constexpr char16_t kDisplayName[] = u"Cutwell Video Transition";
    using VideoFrameRef = FK::VideoFrameRef;

    static QDR::InterfaceRef<VideoTransitionModule> Make();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // IPluginModule: selector 8 without a record decides the cache flag.
    UTF16String GetDisplayName() override { return kDisplayName; }
    QDR::Result WriteToCache(QDR::RegistryKey& key, bool* cacheable) override;
    QDR::Result ReadFromCache(QDR::RegistryKey& key) override;
    QDR::InterfaceRef<IPluginModule> GetSelfReference() { return this; }
    // The plug-in's formats (selector 7), enumerated once; a null record
    // before the first enumeration gives and keeps nothing.
    void GetPixelFormats(TransitionRecord* record, PixelFormatList& list);
    // The 'aPAR' values of the 'aFLT' parameters ({0} for none).
    bool GetAnimatedParams(std::vector<int32_t>& list);
    // One output frame: square-pixel copies when needed, one pass per
    // field, each plain (selector 0 once) or decorated (border and edge
    // smoothing around two calls). 0 or -1 (the last pass's), or a frame
    // creation's failure. A decorated pass works in `scratch` (the
    // caller's, kept across frames) or in blocks of its own without one.
    int32_t Render(TransitionRecord* record, const VideoFrameRef& first, const VideoFrameRef& second,
                   const VideoFrameRef& destination, float borderWidth, int32_t borderColor, int32_t antiAlias,
                   const Kvx::FrameRect* frameRect, int32_t part, int32_t total, const qelmediatypes::FrameRate& rate,
                   DecorationScratch* scratch = nullptr);
    // Selector 1 on the record with the preview clips behind the frame
    // callback: 0, or 0xA00F0007 when the plug-in refuses.
    int32_t RunSetup(TransitionRecord* record, QDR::InterfaceRef<QDR::QDRUnknown> secondPreview,
                     QDR::InterfaceRef<QDR::QDRUnknown> firstPreview, const qelmediatypes::TickTime& start,
                     const qelmediatypes::FrameRate& rate);

    // IVideoTransitionModule
    UTF16String GetTitle() override;
    QDR::ImmutableString GetMatchName() override;
    UTF16String GetCategory() override;
    UTF16String GetDescription() override;
    DirectionList GetSupportedDirections() override;
    DirectionList GetDefaultDirections() override;
    bool HasOption6Bit0() override;
    bool HasOption7() override;
    bool HasOption8() override;
    bool HasOption6Bit2() override;
    bool HasBorder() override;
    bool HasOption10() override;
    bool HasOption11() override;
    bool HasOption6Bit1() override;
    bool HasOption6Bit6() override;
    bool LacksOption6Bit3() override;
    EffectTypeList GetEffectTypes() override;

    // ITransitionModule
    QDR::GUID GetMediaType() override;

    // Contracts "inPlugin != NULL" and "IVideoTransitionPluginRef(inPlugin)
    // != NULL".
    void SetPlugin(const QDR::InterfaceRef<QDR::QDRUnknown>& plugin);
    QDR::InterfaceRef<PluginImpl> GetPlugin() const { return mPlugin; }
    // The loader's stress hook first; "badf" before every selector but 7
    // when there is a record; -1 without a transition record. A C++
    // exception leaving the plug-in goes to the loader's filter (-1 when
    // it runs the handler).
    int32_t CallEntry(int32_t selector, TransitionRecord* record);
    int32_t DisposePluginData(TransitionRecord* record) { return CallEntry(kTransitionSelectorDispose, record); }
    // Selector 6 at most once.
    int32_t GetCapabilities(TransitionRecord* record);
    bool NeedsSquarePixels(TransitionRecord* record, double pixelAspect, int32_t width, float borderWidth,
                           bool* setupSquare);
    void ResolveSquarePixels(TransitionRecord* record);
    static int16_t FrameCallback(int32_t frame, int16_t source, VOviHandle destination, const LegacyFrameRect* area,
                                 int32_t callbackDataID);
    static void SetStressTest(int32_t type, int32_t argument);

private:
    VideoTransitionModule() = default;
    ~VideoTransitionModule() override = default;

    QDR::InterfaceRef<IPiPL> GetPiPL();
    // The 16 option bytes of 'pOPT' (missing bytes read as 0), or false.
    bool ReadOptions(uint8_t (&bytes)[16]);
    bool OptionBit(int byte, int bit);
    bool OptionByte(int byte);
    int32_t Execute(TransitionRecord* record, const VideoFrameRef& first, const VideoFrameRef& second,
                    const VideoFrameRef& destination, float borderWidth, int32_t borderColor, int32_t antiAlias,
                    const Kvx::FrameRect* frameRect, int32_t part, int32_t total, const qelmediatypes::FrameRate& rate,
                    qelmediatypes::FieldType field, bool firstPass, DecorationScratch& scratch);

    std::atomic<uint32_t> mCount{0};
    QDR::InterfaceRef<PluginImpl> mPlugin;
    // Guards the answers asked once (held while the plug-in answers).
    QDR::CriticalSection mOnceLock;
    PixelFormatList mPixelFormats;
    int32_t mCapabilities = 0;
    bool mCapabilitiesAsked = false;
    bool mEffectTypesKnown = false;
    EffectTypeList mEffectTypes;
    bool mSquareResolved = false;
    bool mSquareRender = false;
    bool mSquareSetup = false;
};
using VideoTransitionModuleRef = QDR::InterfaceRef<VideoTransitionModule>;

class IVideoTransitionFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoTransitionFactory;
    // Appends every loaded module (the list is not cleared).
    virtual void GetModules(std::vector<IVideoTransitionModuleRef>& list) = 0; // 4
    // The first loaded module of the interned match name, or empty.
    virtual IVideoTransitionModuleRef FindModule(const QDR::ImmutableString& matchName) = 0; // 5
    // A new transition of the module of that name, or empty; an empty name
    // is the input contract "!inMatchName.empty()".
    virtual VideoTransitionRef CreateVideoTransition(const QDR::ImmutableString& matchName) = 0; // 6
    // Contracts "inModule != NULL" and "VideoTransitionModuleRef(inModule) != NULL".
    virtual VideoTransitionRef CreateVideoTransitionFromModule(IVideoTransitionModuleRef module) = 0; // 7
};

class VideoTransitionFactory final : public IPluginModuleFactory, public IVideoTransitionFactory {
public:
    static constexpr QDR::IID kIID = kVideoTransitionModuleFactoryID;
    using Shared = SharedInstance<VideoTransitionFactory>;

    VideoTransitionFactory() = default;
    ~VideoTransitionFactory() override = default;

    using Leftovers = std::vector<VideoTransitionModuleRef>;
    Leftovers TakeLeftovers();

    uint32_t AddRef() override { return Shared::AddRef(); }
    uint32_t Release() override { return Shared::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    void CreateModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin) override;
    // A file exporting "xEffect": one module, status 2.
    void LoadModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin,
                    uint32_t index, uint32_t* loadResult) override;
    void ModuleLoaded(const QDR::InterfaceRef<IPluginModule>& module) override;
    QDR::InterfaceRef<VideoTransitionFactory> GetSelfReference() { return this; }

    void GetModules(std::vector<IVideoTransitionModuleRef>& list) override;
    IVideoTransitionModuleRef FindModule(const QDR::ImmutableString& matchName) override;
    VideoTransitionRef CreateVideoTransition(const QDR::ImmutableString& matchName) override;
    VideoTransitionRef CreateVideoTransitionFromModule(IVideoTransitionModuleRef module) override;

private:
    QDR::InterfaceRef<IPluginModule> Bind(const QDR::InterfaceRef<IPlugin>& plugin);

    QDR::CriticalSection mListLock;
    std::vector<VideoTransitionModuleRef> mModules;
};

// The shared factory through its class; output contract "instance != NULL".
QDR::InterfaceRef<VideoTransitionFactory> GetVideoTransitionFactory();
void CreateVideoTransitionFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);

} // namespace Zq
