// One legacy transition in one place of the render graph: its settings,
// its record, its sequence and the renders and dialogs it hands to its
// module.
#pragma once

#include <atomic>
#include <memory>

#include "BE/Sequence.h"
#include "BE/TransitionSettings.h"
#include "BE/VideoFilter.h"
#include "QDR/CriticalSection.h"
#include "QDR/WeakReference.h"
#include "effecthost/VideoTransitionModule.h"
#include "plugloader/TimelineSuiteObject.h"

namespace Zq {

// Joins one use of a legacy transition to the module of its plug-in. Create makes the object
// without a module and Init binds one, after which questions about the plug-in's abilities and
// names are forwarded there. What belongs to this one use stays here: setters fill either the
// record that the plug-in sees or separate members for points, border and anti-aliasing. Render
// and RunSetup bring that state together with the caller's clips and times. Lifetime is by
// reference count, with weak references for holders that must not keep the transition alive.
class VideoTransition final : public BE::IVideoTransition,
                              public BE::ITransition,
                              public QDR::IWeakReferenceCapable,
                              public BE::Utils::PluginDependencyRegistry {
public:
    // Hides any kIID of the bases, so asking by this one means the concrete class and not one of
    // its interfaces.
    static constexpr QDR::IID kIID = kIID_VideoTransition;

    // A new transition without a module.
    static QDR::InterfaceRef<VideoTransition> Create();
    // Binds the module: registers the transition's callback ID, takes the
    // default directions and lets the module learn the pixel formats.
    void Init(const VideoTransitionModuleRef& module);

    // One override serves each interface base that declares it, so references held through
    // different bases share a single count.
    uint32_t AddRef() override;
    uint32_t Release() override;
    // Each base can sit at its own address inside the object, so the pointer must be cast to the
    // requested interface before it is stored in the void pointer.
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // BE::IVideoTransition
    zereviz::UTF16String GetDescription() override { return Module().GetDescription(); }
    // Cannot simply forward: the module lists directions as bytes, this interface as 32-bit
    // integers.
    void GetSupportedDirections(std::vector<int32_t>& out) override;
    void GetDefaultDirections(std::vector<int32_t>& out) override;
    // The option answers come from the module alone; nothing set on this transition changes them.
    bool HasOption6Bit0() override { return Module().HasOption6Bit0(); }
    bool HasOption7() override { return Module().HasOption7(); }
    bool HasOption8() override { return Module().HasOption8(); }
    bool HasOption6Bit2() override { return Module().HasOption6Bit2(); }
    bool HasBorder() override { return Module().HasBorder(); }
    bool HasOption10() override { return Module().HasOption10(); }
    void GetPoint1(Point& out) override { out = mPoints[0]; }
    void GetPoint2(Point& out) override { out = mPoints[1]; }
    void GetPoint3(Point& out) override { out = mPoints[2]; }
    bool HasOption11() override { return Module().HasOption11(); }
    bool ReservedSlot17() override { return false; }
    void GetPixelFormats(std::vector<qelmediatypes::PixelFormat>& out) override;
    std::vector<uint8_t> GetSettingsData() override;
    bool GetAnimatedParams(std::vector<int32_t>& out) override { return Module().GetAnimatedParams(out); }
    QDR::Result SetSettingsData(const std::vector<uint8_t>& bytes) override;
    void SetPoint1(const Point& p) override { mPoints[0] = p; }
    void SetPoint2(const Point& p) override { mPoints[1] = p; }
    void SetPoint3(const Point& p) override { mPoints[2] = p; }
    // This and the next four setters write straight into the record, while points and anti-alias
    // level go to members outside it.
    void SetPart(int32_t part) override { mRecord.part = part; }
    void SetTotal(int32_t total) override { mRecord.total = total; }
    void SetReverse(uint8_t reverse) override { mRecord.reverse = reverse; }
    void SetSourceOrder(uint8_t order) override { mRecord.sourceOrder = order; }
    // One bit per direction: directions 1 and 4 together are mask 5. The byte is stored as given.
    void SetDirectionMask(uint8_t mask) override { mRecord.directions = mask; }
    void SetDirections(const std::vector<int32_t>& list) override;
    void GetDirections(std::vector<int32_t>& out) override;
    void SetBorderWidth(float width) override;
    void SetBorderColor(uint32_t color) override;
    void SetAntiAliasLevel(int32_t level) override { mAntiAlias = level; }
    int32_t ReservedSlot35() override { return -1; }
    // Mind the order: frames come first then second, but clips come second then first. Both clips
    // have the same type, so the compiler does not notice a swap.
    QDR::Result Render(BE::TransitionSettings& settings, BE::VideoFrameRef first, BE::VideoFrameRef second,
                       BE::VideoFrameRef destination, BE::ObjectRef secondClip, BE::ObjectRef firstClip, int32_t part,
                       int32_t total, const qelmediatypes::TickTime& time, const qelmediatypes::FrameRate& rate,
                       int32_t quality) override;
    bool HasOption6Bit1() override { return Module().HasOption6Bit1(); }
    bool HasOption6Bit6() override { return Module().HasOption6Bit6(); }
    bool LacksOption6Bit3() override { return Module().LacksOption6Bit3(); }
    // The clips are again second before first, as in the module's own RunSetup, which takes a
    // single time and no duration or sequence.
    QDR::Result RunSetup(const qelmediatypes::TickTime& start, const qelmediatypes::TickTime& current,
                         const qelmediatypes::TickTime& duration, const qelmediatypes::FrameRate& rate,
                         BE::ObjectRef secondClip, BE::ObjectRef firstClip,
                         QDR::InterfaceRef<BE::ISequence> sequence) override;
    QDR::InterfaceRef<BE::ISequence> GetSequence() override;
    void SetSequence(QDR::InterfaceRef<BE::ISequence> sequence) override;
    int32_t GetInstanceNumber() override { return mInstanceNumber; }
    QDR::InterfaceRef<BE::IVideoTransition> GetSelfReference() { return this; }

    // BE::ITransition
    QDR::GUID GetMediaType() override;
    zereviz::UTF16String GetTitle() override { return Module().GetTitle(); }
    QDR::ImmutableString GetMatchName() override { return Module().GetMatchName(); }
    QDR::InterfaceRef<BE::ITransition> Clone() override;

    // QDR::IWeakReferenceCapable
    QDR::WeakReference GetWeakReference() override { return QDR::WeakReference(mWeakReference); }

    // A clip's frame through the frame renderer, at the sequence's rate
    // (empty when it cannot be rendered).
    static FK::VideoFrameRef RenderSourceFrame(const BE::ObjectRef& clip,
                                               const QDR::InterfaceRef<BE::ISequence>& sequence,
                                               qelmediatypes::TickTime time, const BE::FrameRect& rect,
                                               qelmediatypes::PixelAspectRatio pixelAspect);

    // The record, for the render graph's tests and the factory.
    const TransitionRecord& GetRecord() const { return mRecord; }
    float GetBorderWidth() const { return mBorderWidth; }
    uint32_t GetBorderColor() const { return mBorderColor; }
    int32_t GetAntiAliasLevel() const { return mAntiAlias; }

private:
    VideoTransition();
    ~VideoTransition() override;
    // Answers a reference and so cannot express "no module"; call Init before any method that
    // forwards.
    VideoTransitionModule& Module();
    QDR::InterfaceRef<TimelineSuiteObject> TimelineObject();

    // Shared ownership lets this record outlive the transition while a weak reference still holds
    // it.
    std::shared_ptr<QDR::WeakReferenceRecord> mWeakReference;
    std::atomic<bool> mDestroying{false};
    VideoTransitionModuleRef mModule;
    QDR::CriticalSection mLock;
    // Module calls take this by non-const pointer, so the plug-in can change it during a call.
    TransitionRecord mRecord;
    int32_t mTimelineID = 0;
    QDR::InterfaceRef<TimelineSuiteObject> mTimeline;
    // Weak, so the transition does not keep its sequence alive; readers must expect it to be gone.
    QDR::WeakReference mSequence;
    // The only plain number here without an initializer, so the constructor has to set it.
    int32_t mInstanceNumber;
    float mBorderWidth = 0.0f;
    // The module's Render takes the colour as a signed integer; the conversion keeps the same 32
    // bits.
    uint32_t mBorderColor = 0;
    int32_t mAntiAlias = 0;
    // Index 0 is Point1, and so on; all three start at 0.5, 0.5.
    Point mPoints[3] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    // The decorated pass's blocks, kept from frame to frame (under mLock).
    DecorationScratch mScratch;
};

} // namespace Zq
