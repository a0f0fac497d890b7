// Component chains of track items: components that wrap video filters, their
// keyframed parameters, and the helpers that make and edit them.
#pragma once

#include <vector>

#include "BE/VideoFilter.h"

namespace BE {

class IClipTrackItem;

// One parameter of a component: a value, or keyframes once it varies over
// time. Values are read at a time; every change is an action. The object
// also answers kIID_IComponentParamAlias with this face.
class IComponentParam : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IComponentParam;
    // The keyframe type code of the value (Corestream's codes).
    virtual int32_t GetValueType() = 0; // 4
    // Switching time variation off keeps one keyframe: the value at time
    // zero, moved to time zero.
    virtual IActionRef CreateSetTimeVaryingAction(bool timeVarying) = 0; // 5
    // Without time variation the keyframe replaces the value (its time
    // becomes zero); with it, the keyframe at the same time is replaced or
    // a new one is added. A keyframe of another type is refused.
    virtual IActionRef CreateSetKeyframeAction(const Kvx::KeyframeBase& keyframe) = 0; // 6
    virtual bool IsTimeVarying() = 0;                                                  // 7
    // The value at `time` as a keyframe at that time: linear between
    // keyframes for numbers and points, held for the rest.
    virtual ValueHolder GetValueAtTime(qelmediatypes::TickTime time) = 0;            // 8
    virtual void GetKeyframes(std::vector<ValueHolder>& out) = 0;                    // 9
    virtual uint32_t GetKeyframeCount() = 0;                                         // 10
    virtual IActionRef CreateRemoveKeyframeAction(qelmediatypes::TickTime time) = 0; // 11
    virtual zereviz::UTF16String GetName() = 0;                                      // 12
    virtual bool CanInterpolate() = 0;                                               // 13
    virtual QDR::Result Reserved14() = 0;
    virtual QDR::Result Reserved15() = 0;
    virtual QDR::Result Reserved16() = 0;
    virtual QDR::Result Reserved17() = 0;
    virtual QDR::Result Reserved18() = 0;
    virtual QDR::Result Reserved19() = 0;
    // The parameter kind the component was made with (for offline
    // components, the kind given; otherwise the value type).
    virtual int32_t GetParameterKind() = 0; // 20
    virtual QDR::Result Reserved21() = 0;
    virtual QDR::Result Reserved22() = 0;
    // Automation written while playing (WriteAutomationValue) becomes
    // keyframes: the actions that set them go into `compound`, for the
    // values between start and end; the written values are then dropped.
    virtual void CommitAutomation(ICompoundActionRef compound, qelmediatypes::TickTime start,
                                  qelmediatypes::TickTime end) = 0; // 23
    // A new pass over the play range: values written before in it are
    // dropped.
    virtual void BeginAutomationPass(qelmediatypes::TickTime start, qelmediatypes::TickTime end) = 0; // 24
    virtual void WriteAutomationValue(const Kvx::KeyframeBase& keyframe) = 0;                         // 25
    // The range a control shows (values of the parameter's type); it does
    // not bound the value. Objects that keep none answer not supported.
    virtual QDR::Result SetDisplayRange(const Kvx::KeyframeBase& /*min*/, const Kvx::KeyframeBase& /*max*/) // 26
    {
        return QDR::kResultNotSupported;
    }
    // Copies of the range last set; false when none was.
    virtual bool GetDisplayRange(ValueHolder& /*min*/, ValueHolder& /*max*/) { return false; } // 27
};
using IComponentParamRef = QDR::InterfaceRef<IComponentParam>;

// One effect of a chain. Flag bit 1 is the intrinsic flag.
class IComponent : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IComponent;
    virtual QDR::ImmutableString GetMatchName() = 0;               // 4
    virtual zereviz::UTF16String GetDisplayName() = 0;             // 5
    virtual bool IsIntrinsic() = 0;                                // 6
    virtual void SetIntrinsic(bool intrinsic) = 0;                 // 7
    virtual bool IsDisabled() = 0;                                 // 8
    virtual IActionRef CreateSetDisabledAction(bool disabled) = 0; // 9
    // True when the renderer leaves the component out: disabled or offline.
    virtual bool ShouldSkip() = 0;                                    // 10
    virtual void GetParams(std::vector<IComponentParamRef>& out) = 0; // 11
    virtual uint32_t GetParamCount() = 0;                             // 12
    virtual IComponentParamRef GetParam(uint32_t index) = 0;          // 13
    virtual void SetFlag(uint32_t flag) = 0;                          // 14
    virtual uint32_t GetFlags() = 0;                                  // 15
    // Made for an effect that is not installed: no filter, parameters only.
    virtual bool IsOffline() = 0; // 16
};
using IComponentRef = QDR::InterfaceRef<IComponent>;

// A component that wraps a video filter. Its sequence and clip track item
// are handed on to the filter (as owner item and clip track item).
class IVideoFilterComponent : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoFilterComponent;
    virtual IVideoFilterRef GetVideoFilter() = 0;                                                // 4
    virtual IActionRef CreateSetSequenceAction(QDR::InterfaceRef<ISequence> sequence) = 0;       // 5
    virtual IActionRef CreateSetClipTrackItemAction(QDR::InterfaceRef<IClipTrackItem> item) = 0; // 6
    virtual QDR::InterfaceRef<ISequence> GetSequence() = 0;                                      // 7
    virtual QDR::InterfaceRef<IClipTrackItem> GetClipTrackItem() = 0;                            // 8
};

// The components of a track item, in render order.
class IComponentChain : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IComponentChain;
    virtual IActionRef CreateAddComponentAction(IComponentRef component) = 0;    // 4
    virtual IActionRef CreateRemoveComponentAction(IComponentRef component) = 0; // 5
    virtual void GetComponents(std::vector<IComponentRef>& out) = 0;             // 6
    virtual uint32_t GetComponentCount() = 0;                                    // 7
};
using IComponentChainRef = QDR::InterfaceRef<IComponentChain>;

// The component-chain face of a track item.
class IComponentChainOwner : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IComponentChainOwner;
    virtual IComponentChainRef GetComponentChain() = 0; // 4
};

// Makes the built-in effects every clip carries.
class IIntrinsicVideoFilterFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IIntrinsicVideoFilterFactory;
    virtual void CreateMotionComponent(IComponentRef& out) = 0;  // 4
    virtual void CreateOpacityComponent(IComponentRef& out) = 0; // 5
};

// A parameter of an offline component: its kind and a flag kept with it.
struct OfflineComponentParam {
    int32_t kind = 0;
    bool flag = false;
};

namespace ComponentFactory {
// A component for the filter, with one parameter per filter parameter (its
// value type, name and default); empty for an empty filter.
IComponentRef CreateVideoFilterComponent(const IVideoFilterRef& filter);
IComponentRef CreateOfflineVideoFilterComponent(const QDR::ImmutableString& matchName, int32_t filterKind,
                                                const std::vector<OfflineComponentParam>& params);
// An empty reference removes the factory.
void RegisterIntrinsicVideoFilterFactory(QDR::InterfaceRef<IIntrinsicVideoFilterFactory> factory);
QDR::InterfaceRef<IIntrinsicVideoFilterFactory> GetIntrinsicVideoFilterFactory();
} // namespace ComponentFactory

namespace KeyframeUtils {
// Hold for values that do not interpolate (booleans, integers, arbitrary
// data, or a parameter that cannot interpolate), linear for the rest.
void InitializeKeyframeTemporalInterpolationMode(const IComponentParamRef& param, Kvx::KeyframeBase& keyframe);
} // namespace KeyframeUtils

namespace PointKeyframeUtils {
// New point keyframes move in straight lines.
void InitializeKeyframeSpatialInterpolationMode(const IComponentParamRef& param, Kvx::PointKeyframe& keyframe);
// Points the other tangent opposite the dragged one (out when
// `outTangentDragged`, else in), keeping its own length.
void ForceContinuousBezierTangent(bool outTangentDragged, Kvx::PointKeyframe& keyframe);
} // namespace PointKeyframeUtils

// Colour parameters hold 16 bits per channel, alpha highest; channels are
// given and taken as 0 to 255.
void ConvertValueToColorParameter(float alpha, float red, float green, float blue, uint64_t& outColor);
void ConvertColorParameterToValue(uint64_t color, float& alpha, float& red, float& green, float& blue);

} // namespace BE
