// The parameter list of a KF effect: the input layer (index 0) and the
// parameters the effect adds at parameter set-up, in index order. Entry k
// (k >= 1) is the effect's parameter k and component parameter k - 1.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effecthost/KFParameter.h"
#include "effecthost/MultiCompoundAction.h"
#include "sdk/KFEffect.h"

namespace Zq {

class KFEffectReference;
// What a checkout renders a layer from: the effect reference's sequence,
// render rectangle and the given render state.
void MakeRenderParams(KFLayerSource& out, const KFEffectReference& ref, const KFRenderState& state);
// The time of the effect's layer for a source time.
void GetLayerTime(qelmediatypes::TickTime& out, const KFEffectReference& ref, qelmediatypes::TickTime sourceTime);

class KFParameterList {
public:
    // The largest index an effect may give (its own parameters).
    static constexpr int32_t kMaxParamIndex = 4096;

    KFParameterList() = default;
    // A deep copy: every parameter is copied into a new one.
    KFParameterList(const KFParameterList& other);
    KFParameterList& operator=(const KFParameterList&) = delete;
    virtual ~KFParameterList() = default;

    // The count, the input layer included (`mNumParams`).
    int32_t GetCount() const { return mNumParams; }
    int32_t GetActivePoint() const { return mActivePoint; }
    void SetActivePoint(int32_t index) { mActivePoint = index; }
    // The effect's own parameters.
    int32_t GetParamCount() const { return mNumParams > 0 ? mNumParams - 1 : 0; }
    void Clear();
    void AddInputLayer();
    uint32_t GetAccumulatedFlags() const { return mHostFlags; }
    bool HasUnsupportedParam() const { return mHasUnsupported; }
    // Adds or replaces a parameter; index -1 appends. An index below -1 or
    // above kMaxParamIndex answers 513 and adds nothing.
    PF_Err AddParam(int32_t index, const PF_ParamDef* def, const QDR::InterfaceRef<QDR::QDRUnknown>& arbitrary,
                    bool geometry, bool colorCorrect);
    // The value of the group start just before `index` (-1: the end).
    PF_Err SetGroupValue(int32_t index, int32_t value);
    PF_Err SetGroupEnd(int32_t index, int32_t value) { return SetGroupValue(index, value); }
    PF_Err UpdateParam(int32_t index, const PF_ParamDef& def, KFParamChange& change);
    // The parameter at the list index; null outside the list or where none
    // was added.
    const KFParameter* GetParam(int32_t index) const;
    bool HasParam(int32_t index) const { return index >= 0 && index < mNumParams; }

    // Check-in by id, type and name; nothing when none matches.
    PF_Err Checkin(PF_ParamDef* def);
    // The stored definition with `id` 0, filled without a component
    // parameter (the instance's values come with the video filter).
    PF_Err Checkout(int32_t index, PF_ParamDef* out);
    // The definition at `time` from the instance's component parameter
    // (null: the stored one as above). A layer renders through `source`;
    // without a source, or a layer other than the input without its
    // component parameter, the stored definition as above.
    PF_Err Checkout(int32_t index, PF_ParamDef* out, qelmediatypes::TickTime time, BE::IComponentParam* param,
                    const PF_Rect& layerRect, const KFLayerSource* source);

    // One definition per list entry (null where none could be filled or no
    // parameter was added), then a null terminator.
    void BuildParamArray(const std::vector<BE::IComponentParamRef>& params, qelmediatypes::TickTime time,
                         const PF_Rect& layerRect, bool layerWanted, std::vector<PF_ParamDef*>& out,
                         const KFLayerSource* source = nullptr) const;
    void FreeParamArray(std::vector<PF_ParamDef*>& defs) const;
    // Each definition the effect marked changed (bit 0 of `id`) becomes one
    // compound action, appended under its parameter number minus one.
    // Null definitions and entries are skipped.
    void WriteBack(qelmediatypes::TickTime time, const std::vector<BE::IComponentParamRef>& params, uint32_t layerWidth,
                   uint32_t layerHeight, const std::vector<PF_ParamDef*>& defs, MultiCompoundAction& actions) const;
    void SetDisplayRange(int32_t index, BE::IComponentParam* param) const;

    // Per-parameter answers for the effect's parameter k (0-based, without
    // the input layer).
    int32_t GetComponentKind(int32_t k) const;
    int32_t GetGroupKind(int32_t k) const;
    bool IsVisible(int32_t k) const;
    bool IsEnabled(int32_t k) const;
    int32_t GetId(int32_t k) const;
    QDR::InterfaceRef<QDR::QDRUnknown> GetArbitraryDataObject(int32_t k) const;

private:
    const KFParameter* Own(int32_t k) const;

    int32_t mNumParams = 0;
    // The point parameter last found under the mouse; -1 for none.
    int32_t mActivePoint = -1;
    std::vector<std::shared_ptr<KFParameter>> mParams;
    bool mHasUnsupported = false;
    uint32_t mHostFlags = 0;
};
using KFParameterListPtr = std::shared_ptr<KFParameterList>;

} // namespace Zq
