// One parameter of a KF effect: the definition the effect gave at parameter
// set-up, and its translation to and from the component parameter that
// holds its value over time.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "BE/Action.h"
#include "BE/Component.h"
#include "FrameKit/FrameKit.h"
#include "QDR/InterfaceRef.h"
#include "qelcore/String.h"
#include "qelmediatypes/FrameRate.h"
#include "effecthost/KFRenderState.h"
#include "sdk/KFEffect.h"

namespace Zq {

// Host flag: the component model must not animate the parameter.
inline constexpr uint32_t kKFHostFlag_NoAnimation = 0x4000000;

// Where the input layer's pixels come from: the effect's input frame and
// the render state; `wrapFrame` when the effect takes pixel formats other
// than the preferred one (the world then shows the frame itself).
struct KFLayerSource {
    FK::VideoFrameRef inputFrame;
    KFRenderState state;
    bool wrapFrame = false;
    // Where tracks are rendered from: the sequence, the effect's own track
    // (its track identifier) and the render bounds (null: the
    // render state's size). Without a sequence no track is rendered (515).
    QDR::InterfaceRef<QDR::QDRUnknown> sequence;
    int32_t ownTrack = 0;
    bool hasBounds = false;
    int32_t bounds[4] = {};
};

// The change flags that UpdateFromDefinition sets.
struct KFParamChange {
    bool visibility = false;
    bool enabled = false;
    bool size = false;
    bool name = false;
    bool range = false;
    bool value = false;
};

class KFParameter {
public:
    KFParameter(const PF_ParamDef& def, QDR::InterfaceRef<QDR::QDRUnknown> arbitraryData);
    KFParameter(const KFParameter& other);
    KFParameter& operator=(const KFParameter&) = delete;
    virtual ~KFParameter();

    // The result of storing the definition: 514 for an unsupported type
    // that is refused (8 and above 16), 0 otherwise.
    PF_Err GetCopyResult() const { return mCopyResult; }

    // The stored definition with `id` 0 and the value at `time`. `param`
    // may be null only for the layer types and the types without a value.
    // The input layer with an input frame checks out a world made from it
    // (counted until check-in); a track (or the own input, -2, without an
    // input frame) is rendered through the track renderer from the source's
    // sequence, 515 without one; a layer of value -1 (or no layer wanted)
    // checks out all zero.
    PF_Err FillDefinition(qelmediatypes::TickTime time, BE::IComponentParam* param, const PF_Rect& layerRect,
                          bool layerWanted, PF_ParamDef& out, const KFLayerSource* source = nullptr) const;
    // A new definition (null when the fill fails); free it with
    // DeleteDefinition.
    PF_ParamDef* NewDefinition(qelmediatypes::TickTime time, BE::IComponentParam* param, const PF_Rect& layerRect,
                               bool layerWanted, const KFLayerSource* source = nullptr) const;
    void DeleteDefinition(PF_ParamDef* def) const;
    void Checkin(PF_ParamDef& def) const;
    // Records the definition's value at `time` in `target`. A point is
    // first rewritten into fractions of the layer (16.16).
    void WriteValue(qelmediatypes::TickTime time, BE::IComponentParam* param, PF_ParamDef& def, uint32_t layerWidth,
                    uint32_t layerHeight, const BE::ICompoundActionRef& target) const;

    BE::ValueHolder GetDefaultValue() const;
    // Empty holders for the types without a range.
    void GetValidRange(BE::ValueHolder& min, BE::ValueHolder& max) const;
    void GetSliderRange(BE::ValueHolder& min, BE::ValueHolder& max) const;
    // The slider range as the control's display range (types 1, 2, 10).
    void SetDisplayRange(BE::IComponentParam* param) const;
    void UpdateFromDefinition(const PF_ParamDef& def, KFParamChange& change);

    int32_t GetId() const { return mDef.id; }
    int32_t GetType() const { return mDef.param_type; }
    const PF_ParamDef& GetDefinition() const { return mDef; }
    int32_t GetComponentKind() const;
    int32_t GetValueKind() const;
    int32_t GetGroupKind() const;
    int32_t GetGroupValue() const { return mGroupValue; }
    void SetGroupValue(int32_t value) { mGroupValue = value; }
    zereviz::UTF16String GetDisplayName() const;
    zereviz::UTF16String GetExtraText() const;
    std::vector<zereviz::UTF16String> GetPopupNames() const;
    int32_t GetPrecision() const;
    int32_t GetDisplayStyle() const;
    bool GetFloatFlag() const;
    float GetFloatFactor() const;
    // (display code, frame rate) of a timecode.
    std::optional<std::pair<int32_t, qelmediatypes::FrameRate>> GetTimeDisplay() const;
    bool CanVary() const;
    bool IsVisible() const { return (mDef.ui_flags & PF_PUI_INVISIBLE) == 0; }
    bool IsEnabled() const { return (mDef.ui_flags & PF_PUI_DISABLED) == 0; }
    bool HoldsValue() const { return (mDef.flags & PF_ParamFlag_CANNOT_INTERP) != 0; }
    std::pair<int16_t, int16_t> GetUISize() const { return {mDef.ui_width, mDef.ui_height}; }
    bool Matches(const PF_ParamDef& def) const;
    bool IsUnsupported() const { return mUnsupported; }
    uint32_t GetHostFlags() const { return mHostFlags; }
    QDR::InterfaceRef<QDR::QDRUnknown> GetArbitraryDataObject() const { return mArbitraryData; }

private:
    PF_Err CopyDefinition(const PF_ParamDef& from);
    void FreeTexts();
    void ApplyDerivedFlags();

    PF_ParamDef mDef{};
    int32_t mGroupValue = 0;
    bool mUnsupported = false;
    uint32_t mHostFlags = 0;
    PF_Err mCopyResult = PF_Err_NONE;
    QDR::InterfaceRef<QDR::QDRUnknown> mArbitraryData;
};

// A world for the input layer from the source's frame, under the
// process-wide lock, counted in the world registry.
PF_Err MakeLayerWorld(const KFLayerSource& source, PF_LayerDef& world);

// 16.16 of a value, rounded half away from zero.
int32_t ToFixed(double value);

} // namespace Zq
