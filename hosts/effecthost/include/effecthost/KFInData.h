// The input record of a KF effect call with the utility table it points
// to. The constant part is filled at construction; the owner refreshes the
// time and render parts before each call.
#pragma once

#include <cstdint>

#include "effecthost/KFEffectReference.h"
#include "effecthost/KFRenderState.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/TickTime.h"
#include "sdk/KFEffect.h"

namespace Zq {

class KFInData {
public:
    KFInData();
    KFInData(const KFInData& other);
    KFInData& operator=(const KFInData& other);
    virtual ~KFInData() = default;

    PF_InData* GetInData() { return &mInData; }
    const PF_InData* GetInData() const { return &mInData; }
    const PF_UtilityCallbacks* GetUtilityCallbacks() const { return &mUtils; }

    // Contracts "inFilterTime >= qelmediatypes::kTime_Zero" and
    // "mWorkingFrameDuration != 0".
    void SetTime(qelmediatypes::TickTime filterTime, int64_t frameCount, double speed,
                 qelmediatypes::TickTime& remainder);
    // Contract: the field type is neither invalid nor unknown.
    void SetRenderState(KFEffectReference& effectRef, const KFRenderState& state, qelmediatypes::FrameRate rate);
    void SetEffectReference(KFEffectReference& effectRef);
    void SetQuality(int32_t hostQuality);
    // Each edge is its low 16 bits, sign-extended.
    void SetExtentHint(const KFRect& rect);
    void SetOutputOrigin(int32_t x, int32_t y);
    void SetSourceOrigin(int32_t x, int32_t y);
    void SetWidth(int32_t w) { mInData.width = w; }
    int32_t GetWidth() const { return mInData.width; }
    void SetHeight(int32_t h) { mInData.height = h; }
    int32_t GetHeight() const { return mInData.height; }
    void SetGlobalData(PF_Handle h) { mInData.global_data = h; }
    void SetSequenceData(PF_Handle h) { mInData.sequence_data = h; }
    PF_Handle GetSequenceData() const { return mInData.sequence_data; }
    void SetFrameData(PF_Handle h) { mInData.frame_data = h; }
    void SetParamCount(int32_t n) { mInData.num_params = n; }
    uint8_t GetSequenceFlag() const { return mSequenceFlag; }
    void SetSequenceFlag(uint8_t v) { mSequenceFlag = v; }
    uint8_t GetFineSampling() const { return mFineSampling; }
    void SetFineSampling(uint8_t v) { mFineSampling = v; }

    qelmediatypes::FrameRate GetTimeBase() const { return mTimeBase; }
    int32_t GetWorkingFrameDuration() const { return mWorkingFrameDuration; }

    // Utility slots whose bodies come with the pixel services: installed
    // there; until then the not-implemented stub.
    struct QualitySlots {
        PF_UtilFunc nearestSampler;
        PF_UtilFunc highQualitySampler;
        PF_UtilFunc highQualityAreaSampler;
        PF_UtilFunc composite;
        PF_UtilFunc copyLow;
        PF_UtilFunc copyHigh;
    };
    static void InstallQualitySlots(const QualitySlots& slots);

private:
    void RecomputeTimeBase();
    void ApplyQualitySlots(bool high);

    PF_InData mInData{};
    PF_UtilityCallbacks mUtils{};
    qelmediatypes::FrameRate mTimeBase;
    int32_t mWorkingFrameDuration = 0;
    qelmediatypes::FrameRate mWorkingFrameRate;
    int32_t mFieldType = qelmediatypes::kFieldType_Unknown;
    uint8_t mSequenceFlag = 1;
    uint8_t mFineSampling = 0;
};

// (num, den) of a resolution scale.
void ScaleToRatio(float scale, int32_t& num, uint32_t& den);
int32_t CountLeadingZeros(uint32_t value);

// Host callbacks and the localised-text slot, reachable for tests.
PF_Err CheckoutParamCallback(PF_ProgPtr effectRef, int32_t index, int32_t time, int32_t timeStep, uint32_t timeScale,
                             PF_ParamDef* out);
PF_Err CheckinParamCallback(PF_ProgPtr effectRef, PF_ParamDef* def);
PF_Err AddParamCallback(PF_ProgPtr effectRef, int32_t index, PF_ParamDef* def);
PF_Err RegisterUICallback(PF_ProgPtr effectRef, PF_CustomUIInfo* info);
const char* GetLocalizedStringCallback(const PF_TextTable* table, int32_t index, intptr_t, intptr_t);

} // namespace Zq
