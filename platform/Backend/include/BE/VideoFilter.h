// The faces through which the render graph uses effects: video filters,
// video transitions, their render records and the plug-in dependency
// registry that filters and transitions derive from. The effect hosts
// implement the filters and transitions; the model only holds them.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "BE/Action.h"
#include "Kvx/Keyframe.h"
#include "Kvx/Interfaces.h"
#include "QDR/ImmutableString.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace Kvx {
// Declares the abstract interfaces through which a render graph describes, sets up and runs video
// effects, with one concrete base class that stores the files an effect depends on. A filter
// render takes source frames, times and a RenderParams and hands its result back through an output
// reference; a transition render takes two frames and a TransitionSettings together with a
// destination frame. Filters and transitions also hold state set by earlier calls, such as linked
// items, an owner, points and directions. Objects whose interface is not fixed here travel as
// ObjectRef and have to be queried before use. The dependency base offers one key-to-path map
// through two interfaces, a keyed one and a list one.
class IVideoFrame; // FrameKit's frames; the model passes them through.
}

namespace BE {

// Stays an incomplete type here, which is enough to name it in InterfaceRef signatures. Code that
// calls through such a reference needs the full definition.
class ISequence;

using qelmediatypes::FrameRate;
using VideoFrameRef = QDR::InterfaceRef<Kvx::IVideoFrame>;
using ObjectRef = QDR::InterfaceRef<QDR::QDRUnknown>;
// A parameter value of any keyframe type (ranges, defaults).
using ValueHolder = std::unique_ptr<Kvx::KeyframeBase>;

// Lies outside the non-negative numbers, so a parameter ID of 0 remains distinct from "no
// parameter".
inline constexpr int32_t kInvalidParameterID = -1;

// What the render graph asks of one frame render.
struct RenderParams {
    // Four edges, not a position and a size: a 1920 by 1080 area placed at (100, 50) has right
    // 2020 and bottom 1130. The defaults enclose no area, so a caller has to fill them in before
    // asking for a render.
    int32_t left = 0, top = 0, right = 0, bottom = 0; // output rectangle
    int32_t fieldType = 0;                            // requested field type
    int32_t quality = 0;
    qelmediatypes::PixelAspectRatio pixelAspectRatio;
    // A factor, not a percentage: at 0.5 a 1920 by 1080 frame corresponds to 960 by 540.
    float scale = 1.0f; // resolution factor, 1.0 full resolution
    bool composite = false;
    // This and the clip start are separate times. Keep both on the same time base before
    // subtracting one from the other to get a position within the clip.
    qelmediatypes::TickTime frameTime;
    qelmediatypes::TickTime clipStartTime;
};

// The render context of one render call, handed to effects.
class IRenderContext : public QDR::QDRUnknown {
public:
    // Each interface here declares its own ID. Left out, the name would resolve to whatever kIID a
    // base class supplies, and a query could then ask for the wrong interface.
    static constexpr QDR::IID kIID = kIID_IRenderContext;
    // The trailing numbers follow declaration order, starting at 4 in each interface. Common C++
    // ABIs lay out virtual functions in that order, so inserting, removing or moving a method
    // shifts those after it and breaks callers that were not rebuilt. The returned reference does
    // not extend the context's life; copy the parameters if they must outlast it.
    virtual const RenderParams& GetRenderParams() = 0;     // 4
    virtual QDR::InterfaceRef<Kvx::IAbort> GetAbort() = 0; // 5
};

// One effect applied to one clip component.
class IVideoFilter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoFilter;
    using Items = std::vector<ObjectRef>;

    virtual QDR::ImmutableString GetMatchName() = 0; // 4
    virtual zereviz::UTF16String GetTitle() = 0;     // 5
    virtual int32_t GetInstanceNumber() = 0;         // 6
    // 1 legacy filters, 2 effect plug-ins.
    virtual int32_t GetFilterKind() = 0; // 7
    // Besides the result code, the dialog can hand back an action through outAction. Clip time and
    // sequence time have the same type, so swapping them compiles without complaint.
    virtual QDR::Result ShowOptionsDialog(const qelmediatypes::TickTime& clipTime,
                                          const qelmediatypes::TickTime& sequenceTime, VideoFrameRef source,
                                          ObjectRef setupSource, int64_t durationFrames, ObjectRef reserved,
                                          IActionRef& outAction) = 0; // 8
    // Parameter time and effect time are passed separately, so do not assume they are equal. The
    // params argument is a pointer, whose type permits null, while the rate and times are
    // references. The finished picture comes back in outFrame; there is no destination frame
    // argument as there is in a transition's Render.
    virtual QDR::Result RenderFrame(const qelmediatypes::TickTime& parameterTime,
                                    const qelmediatypes::TickTime& effectTime, const FrameRate& rate,
                                    int64_t frameNumber, int64_t durationFrames, VideoFrameRef source,
                                    VideoFrameRef convertedSource, ObjectRef renderContext, const RenderParams* params,
                                    const Items& linkedItems,
                                    VideoFrameRef& outFrame) = 0;                             // 9
    virtual bool IsIdentityAtTime(qelmediatypes::TickTime time, const Items& hostParams) = 0; // 10
    // True is the cautious answer: it says that opaque source pixels might be altered, not that
    // they will be.
    virtual bool MayChangeOpaquePixels() = 0;                                                 // 11
    virtual bool SupportsTransferMode(int32_t first, int32_t second) = 0;                     // 12
    virtual bool VariesOverTime() = 0;                                                        // 13
    virtual bool WantsSquarePixels() = 0;                                                     // 14
    virtual bool IsVelmarFilter() = 0;                                                        // 15
    // The calls below that take an index address parameters by position. That index is not the
    // parameter's ID; GetParameterID maps the first to the second.
    virtual int32_t GetParameterCount() = 0;                                                  // 16
    virtual void GetParameterDataTypes(std::vector<int32_t>& out) = 0;                        // 17
    // The keyframe type code (Corestream's value codes) of a parameter.
    virtual int32_t GetParameterValueType(int32_t index) = 0;                                          // 18
    // The holders are unique_ptrs, so the caller owns what is put into them, and assigning to one
    // deletes its previous value. Test for null before use, and go by the parameter's value type
    // before casting from the keyframe base.
    virtual void GetParameterValidRange(int32_t index, ValueHolder& outMin, ValueHolder& outMax) = 0;  // 19
    virtual void GetParameterSliderRange(int32_t index, ValueHolder& outMin, ValueHolder& outMax) = 0; // 20
    virtual void GetParameterDefault(int32_t index, ValueHolder& outValue) = 0;                        // 21
    virtual zereviz::UTF16String GetParameterName(int32_t index) = 0;                                  // 22
    virtual zereviz::UTF16String GetParameterLabel(int32_t index) = 0;                                 // 23
    virtual uint8_t GetParameterControlKind(int32_t index) = 0;                                        // 24
    virtual int32_t GetParameterDisplayStyle(int32_t index) = 0;                                       // 25
    virtual int32_t GetParameterPrecision(int32_t index) = 0;                                          // 26
    // Ask this before using GetParameterExponent, which returns a plain double and has no way to
    // report that no exponent applies.
    virtual bool UsesParameterExponent(int32_t index) = 0;                                             // 27
    virtual double GetParameterExponent(int32_t index) = 0;                                            // 28
    virtual bool GetParameterFrameRate(int32_t index, FrameRate& outRate, int32_t reserved) = 0;       // 29
    virtual bool CanParameterVaryOverTime(int32_t index) = 0;                                          // 30
    virtual int32_t GetParameterDisplayUnit(int32_t index) = 0;                                        // 31
    // The sense is negative, unlike CanParameterVaryOverTime. A parameter that can be animated
    // smoothly answers true there and false here.
    virtual bool CannotParameterInterpolate(int32_t index) = 0;                                        // 32
    virtual int32_t GetParameterID(int32_t index) = 0;                                                 // 33
    // RenderFrame also receives linked items as an argument, so a list set here and the list of a
    // given render are two separate inputs.
    virtual void SetLinkedItems(const Items& items) = 0;                                               // 34
    virtual void GetPixelFormats(std::vector<qelmediatypes::PixelFormat>& out) = 0;                    // 35
    // Returns a general object reference; query it for the needed interface and allow for an empty
    // result.
    virtual ObjectRef GetParameterObject(int32_t index) = 0;                                           // 36
    // Negative sense again: false means that a dialog request is there.
    virtual bool HasNoDialogRequest() = 0;                                                             // 37
    virtual void ClearDialogRequest() = 0;                                                             // 38
    // Holds slot 39 so that HasOptionsDialog stays at slot 40. As a pure virtual it still needs a
    // body in each concrete filter.
    virtual void Reserved39() = 0;                                                                     // 39
    virtual bool HasOptionsDialog() = 0;                                                               // 40
    virtual bool Reserved41() = 0;                                                                     // 41
    virtual QDR::InterfaceRef<IVideoFilter> Clone() = 0;                                               // 42
    virtual QDR::InterfaceRef<ISequence> GetOwnerItem() = 0;                                           // 43
    // Takes a general object while GetOwnerItem returns an ISequence reference, so an
    // implementation has to query one from the other. An owner that is not a sequence cannot come
    // back through the getter.
    virtual void SetOwnerItem(ObjectRef owner) = 0;                                                    // 44
    virtual ObjectRef GetClipTrackItem() = 0;                                                          // 45
    virtual void SetClipTrackItem(ObjectRef item) = 0;                                                 // 46
    // The result follows the sign convention of the serialisation layer, where negative codes are
    // failures and a positive one such as kResultKeyNotFound (1) is a success. Test for less than
    // 0, not for nonzero.
    virtual QDR::Result GetSequenceData(std::vector<uint8_t>& out) = 0;                                // 47
    // The vector belongs to the caller and may be gone after the call, so an implementation that
    // keeps the data needs its own copy.
    virtual QDR::Result SetSequenceData(const std::vector<uint8_t>& data) = 0;                         // 48
    // True is the restrictive answer; code that wants a clone for rendering has to check for false
    // first.
    virtual bool ForbidsRenderClones() = 0;                                                            // 49
};
using IVideoFilterRef = QDR::InterfaceRef<IVideoFilter>;

// Bytes of an arbitrary-data parameter that only the effect understands.
class IVideoFilterArbData : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoFilterArbData;
    // A live value is the effect's own handle, passed through unread; a
    // flat value is bytes the caller owns.
    virtual void DisposeValue(void* handle) = 0; // 4
    // Takes and returns flat bytes, not live handles. To blend two live values, flatten both,
    // interpolate, then unflatten the result.
    virtual void InterpolateValue(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, double t,
                                  std::vector<uint8_t>& out) = 0; // 5
    // The effect's answer; 3 when it gives none.
    virtual int32_t CompareValues(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) = 0; // 6
    virtual void FlattenValue(void* handle, std::vector<uint8_t>& out) = 0;                          // 7
    // Returns a bare pointer that no destructor will clean up. Pass the handle to DisposeValue of
    // the effect that made it, once and after its last use.
    virtual void* UnflattenValue(const std::vector<uint8_t>& flat) = 0;                              // 8
};

// Render takes this by reference, so the declaration suffices here. Code that reads or fills the
// fields includes BE/TransitionSettings.h.
struct TransitionSettings;

// A transition of any media type.
class ITransition : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ITransition;
    virtual QDR::GUID GetMediaType() = 0;               // 4
    virtual zereviz::UTF16String GetTitle() = 0;        // 5
    virtual QDR::ImmutableString GetMatchName() = 0;    // 6
    // The clone arrives as ITransition. A caller that needs the video calls has to query it for
    // IVideoTransition.
    virtual QDR::InterfaceRef<ITransition> Clone() = 0; // 7
};

// One legacy transition in one place of a sequence.
class IVideoTransition : public QDR::QDRUnknown {
public:
    // This interface derives from QDRUnknown and not from ITransition, so a cast does not lead
    // from one to the other; use an interface query. Media type, match name and Clone are reached
    // through ITransition.
    static constexpr QDR::IID kIID = kIID_IVideoTransition;
    using Point = std::pair<float, float>;

    virtual zereviz::UTF16String GetDescription() = 0;                              // 4
    virtual void GetSupportedDirections(std::vector<int32_t>& out) = 0;             // 5
    virtual void GetDefaultDirections(std::vector<int32_t>& out) = 0;               // 6
    virtual bool HasOption6Bit0() = 0;                                              // 7
    virtual bool HasOption7() = 0;                                                  // 8
    virtual bool HasOption8() = 0;                                                  // 9
    virtual bool HasOption6Bit2() = 0;                                              // 10
    virtual bool HasBorder() = 0;                                                   // 11
    virtual bool HasOption10() = 0;                                                 // 12
    // TransitionSettings holds points as fractions of the frame size, with (0.5, 0.5) as default.
    // In a 1920 by 1080 frame that is pixel position (960, 540).
    virtual void GetPoint1(Point& out) = 0;                                         // 13
    virtual void GetPoint2(Point& out) = 0;                                         // 14
    virtual void GetPoint3(Point& out) = 0;                                         // 15
    virtual bool HasOption11() = 0;                                                 // 16
    // Keeps slot 17 occupied so the methods after it hold their positions.
    virtual bool ReservedSlot17() = 0;                                              // 17
    virtual void GetPixelFormats(std::vector<qelmediatypes::PixelFormat>& out) = 0; // 18
    virtual std::vector<uint8_t> GetSettingsData() = 0;                             // 19
    virtual bool GetAnimatedParams(std::vector<int32_t>& out) = 0;                  // 20
    // Takes the same kind of bytes that GetSettingsData returns and can refuse them, so check the
    // result for a negative code.
    virtual QDR::Result SetSettingsData(const std::vector<uint8_t>& data) = 0;      // 21
    virtual void SetPoint1(const Point& p) = 0;                                     // 22
    virtual void SetPoint2(const Point& p) = 0;                                     // 23
    virtual void SetPoint3(const Point& p) = 0;                                     // 24
    // Part and total are set by separate calls. Between the two the transition holds a new part
    // beside an old total, so finish both before anything reads them. Render also takes a part and
    // a total as arguments.
    virtual void SetPart(int32_t part) = 0;                                         // 25
    virtual void SetTotal(int32_t total) = 0;                                       // 26
    virtual void SetReverse(uint8_t reverse) = 0;                                   // 27
    virtual void SetSourceOrder(uint8_t order) = 0;                                 // 28
    // Eight bits wide, whereas SetDirections takes a list of 32-bit values. TransitionSettings
    // carries the list form and has no field for a mask.
    virtual void SetDirectionMask(uint8_t mask) = 0;                                // 29
    virtual void SetDirections(const std::vector<int32_t>& directions) = 0;         // 30
    virtual void GetDirections(std::vector<int32_t>& out) = 0;                      // 31
    virtual void SetBorderWidth(float width) = 0;                                   // 32
    // TransitionSettings packs its border colour as 0x00RRGGBB: 0x00FF8000 is red 255, green 128,
    // blue 0, with the top byte zero.
    virtual void SetBorderColor(uint32_t color) = 0;                                // 33
    // By the scale in TransitionSettings, 1 and not 0 means no anti-aliasing.
    virtual void SetAntiAliasLevel(int32_t level) = 0;                              // 34
    virtual int32_t ReservedSlot35() = 0;                                           // 35
    // The frames come first then second, but the clips come second then first. Both clips are
    // ObjectRef, so the compiler does not notice a swap. The settings are a non-const reference,
    // which lets an implementation change them; give concurrent renders a copy each.
    virtual QDR::Result Render(TransitionSettings& settings, VideoFrameRef first, VideoFrameRef second,
                               VideoFrameRef destination, ObjectRef secondClip, ObjectRef firstClip, int32_t part,
                               int32_t total, const qelmediatypes::TickTime& time, const FrameRate& rate,
                               int32_t quality) = 0; // 36
    virtual bool HasOption6Bit1() = 0;               // 37
    virtual bool HasOption6Bit6() = 0;               // 38
    // The only option query here with inverted sense: true means the bit is not set.
    virtual bool LacksOption6Bit3() = 0;             // 39
    // Clips are again passed second before first, and start, current and duration share one type,
    // so check the argument order at each call. No TransitionSettings is passed, unlike in Render.
    virtual QDR::Result RunSetup(const qelmediatypes::TickTime& start, const qelmediatypes::TickTime& current,
                                 const qelmediatypes::TickTime& duration, const FrameRate& rate, ObjectRef secondClip,
                                 ObjectRef firstClip, QDR::InterfaceRef<ISequence> sequence) = 0; // 40
    virtual QDR::InterfaceRef<ISequence> GetSequence() = 0;                                       // 41
    virtual void SetSequence(QDR::InterfaceRef<ISequence> sequence) = 0;                          // 42
    virtual int32_t GetInstanceNumber() = 0;                                                      // 43
};

// The files an effect depends on, by key.
class IPluginDependencyRegistry : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPluginDependencyRegistry;
    virtual bool HasDependencies() = 0;                                                                // 4
    // Yields keys without paths; call GetDependency for each key to get its path.
    virtual void GetDependencies(std::vector<zereviz::UTF16String>& outKeys) = 0;                      // 5
    virtual void SetDependency(const zereviz::UTF16String& key, const zereviz::UTF16String& path) = 0; // 6
    // Returns an action object for the change, where SetDependency takes the same key and path and
    // returns nothing.
    virtual IActionRef CreateSetDependencyAction(const zereviz::UTF16String& key,
                                                 const zereviz::UTF16String& path) = 0;                  // 7
    // A string is the sole answer, with no result code. To tell a missing key from an empty path,
    // look for the key in GetDependencies.
    virtual zereviz::UTF16String GetDependency(const zereviz::UTF16String& key) = 0;                     // 8
    virtual void GetAllowableFileTypes(const zereviz::UTF16String& key, std::vector<uint32_t>& out) = 0; // 9
    virtual void GetAllowableExtensions(const zereviz::UTF16String& key,
                                        std::vector<zereviz::UTF16String>& out) = 0; // 10
    virtual void DeleteDependency(const zereviz::UTF16String& key) = 0;              // 11
    // Pair each call with one EndChanges, on error paths too; otherwise the registry keeps
    // reporting that changes are open.
    virtual void StartChanges() = 0;                                                 // 12
    virtual void EndChanges() = 0;                                                   // 13
    virtual bool GetTrackingFlag() = 0;                                              // 14
    virtual void SetTrackingFlag(bool on) = 0;                                       // 15
    virtual void Reserved16() = 0;                                                   // 16
};

namespace Deprecated {
// The same dependencies as one list of (key, path) pairs.
class IPluginDependency : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPluginDependency;
    using Dependencies = std::vector<std::pair<zereviz::UTF16String, zereviz::UTF16String>>;
    // A list can hold a key twice, while the registry's map holds one path per key. The pairs
    // ("a", "x") and ("a", "y") therefore cannot both survive being stored.
    virtual void GetPluginDependencies(Dependencies& out) = 0;        // 4
    virtual void SetPluginDependencies(const Dependencies& deps) = 0; // 5
};
} // namespace Deprecated

namespace Utils {
// The base that filters and transitions derive from for their dependency
// faces. The derived class supplies the reference counting and calls
// QueryDependencyInterface from its QueryInterface.
class PluginDependencyRegistry : public IPluginDependencyRegistry, public Deprecated::IPluginDependency {
public:
    // Both base interfaces derive from QDRUnknown without virtual inheritance, so an object has
    // two such subobjects and a direct conversion to QDRUnknown is ambiguous. Choose one face
    // first, and use the same one for identity. QueryDependencyInterface returns void*, so its
    // pointer must be cast back to exactly the face asked for, and the derived QueryInterface adds
    // the reference itself.
    PluginDependencyRegistry();
    // Copying matters because filters and transitions are cloned. Besides the dependencies there
    // is the change depth: a copy that took over a depth of 1 would need an EndChanges that its
    // own callers have no reason to make.
    PluginDependencyRegistry(const PluginDependencyRegistry& other);
    PluginDependencyRegistry& operator=(const PluginDependencyRegistry& other);
    ~PluginDependencyRegistry() override;

    bool HasDependencies() override;
    void GetDependencies(std::vector<zereviz::UTF16String>& outKeys) override;
    void SetDependency(const zereviz::UTF16String& key, const zereviz::UTF16String& path) override;
    IActionRef CreateSetDependencyAction(const zereviz::UTF16String& key, const zereviz::UTF16String& path) override;
    zereviz::UTF16String GetDependency(const zereviz::UTF16String& key) override;
    void GetAllowableFileTypes(const zereviz::UTF16String& key, std::vector<uint32_t>& out) override;
    void GetAllowableExtensions(const zereviz::UTF16String& key, std::vector<zereviz::UTF16String>& out) override;
    void DeleteDependency(const zereviz::UTF16String& key) override;
    void StartChanges() override;
    void EndChanges() override;
    bool GetTrackingFlag() override;
    void SetTrackingFlag(bool on) override;
    // Has an empty body so that derived effects need not supply one for a slot that does nothing.
    void Reserved16() override {}

    void GetPluginDependencies(Dependencies& out) override;
    void SetPluginDependencies(const Dependencies& deps) override;

    // The face for the registry's IDs (its interface, its own identity, the
    // list face), without AddRef; null for any other ID.
    void* QueryDependencyInterface(const QDR::IID& iid);
    // Whether StartChanges is open (changes are being collected).
    bool IsChanging() const { return mChangeDepth > 0; }

private:
    // Sorted by key, so iteration follows key order and not the order of insertion. Look keys up
    // with find: operator[] would add an empty path for a missing key and make the map non-empty.
    std::map<zereviz::UTF16String, zereviz::UTF16String> mDependencies;
    // A count and not a flag, so that change blocks can nest: at depth 2, closing the inner block
    // leaves 1 and IsChanging stays true until the outer one closes. It must not fall below 0, or
    // the next opened block would go unnoticed.
    int32_t mChangeDepth = 0;
    // Separate from the change depth; IsChanging does not look at it.
    bool mTracking = false;
};
} // namespace Utils

} // namespace BE
