// A component parameter of the media model holding one 32-bit value, for
// the tests that hand an effect's filter its linked items.
#pragma once

#include <memory>

#include "BE/Action.h"
#include "BE/Component.h"
#include "Kvx/Keyframe.h"
#include "Kvx/ValueTypes.h"

namespace fxtest {

using qelmediatypes::TickTime;

// Holds one boxed 32-bit keyframe and serves it as a component parameter. The value changes only
// through a set-keyframe action, and readers get a clone or the plain integer. The remaining
// interface methods are stubs that return empty refs, zero or success.
class ValueParam : public QDR::ObjectImpl<ValueParam, BE::IComponentParam> {
public:
    explicit ValueParam(int32_t value, int32_t kind = Kvx::kValueType_Int, bool varies = false)
        : mValue(std::make_unique<Kvx::Keyframe<int32_t>>(qelmediatypes::kTime_Zero, value)), mKind(kind),
          mVaries(varies)
    {
    }
    // Comes from the held keyframe, while GetParameterKind returns the constructor's number;
    // nothing ties the two together.
    int32_t GetValueType() override { return mValue->GetKeyframeType(); }
    BE::IActionRef CreateSetTimeVaryingAction(bool) override { return {}; }
    BE::IActionRef CreateSetKeyframeAction(const Kvx::KeyframeBase& k) override
    {
        // Cloned now, because the caller's keyframe is only borrowed for this call and the action
        // may run later.
        std::shared_ptr<Kvx::KeyframeBase> kf(k.Clone());
        return BE::CreateFunctionAction(
            [this, kf] {
                // Clones again so the action keeps its own copy and can run more than once.
                mValue.reset(kf->Clone());
                return QDR::kSuccess;
            },
            [] { return QDR::kSuccess; });
    }
    bool IsTimeVarying() override { return mVaries; }
    // The time is ignored: even with mVaries set there is one value. The caller owns the clone, so
    // changing it leaves mValue alone.
    BE::ValueHolder GetValueAtTime(TickTime) override { return BE::ValueHolder(mValue->Clone()); }
    void GetKeyframes(std::vector<BE::ValueHolder>&) override {}
    uint32_t GetKeyframeCount() override { return 1; }
    BE::IActionRef CreateRemoveKeyframeAction(TickTime) override { return {}; }
    zereviz::UTF16String GetName() override { return u"value"; }
    bool CanInterpolate() override { return true; }
    QDR::Result Reserved14() override { return 0; }
    QDR::Result Reserved15() override { return 0; }
    QDR::Result Reserved16() override { return 0; }
    QDR::Result Reserved17() override { return 0; }
    QDR::Result Reserved18() override { return 0; }
    QDR::Result Reserved19() override { return 0; }
    int32_t GetParameterKind() override { return mKind; }
    QDR::Result Reserved21() override { return 0; }
    QDR::Result Reserved22() override { return 0; }
    void CommitAutomation(BE::ICompoundActionRef, TickTime, TickTime) override {}
    void BeginAutomationPass(TickTime, TickTime) override {}
    void WriteAutomationValue(const Kvx::KeyframeBase&) override {}
    QDR::Result SetDisplayRange(const Kvx::KeyframeBase&, const Kvx::KeyframeBase&) override { return 0; }

    // The cast is unchecked, so the held keyframe must be a Keyframe<int32_t>, as the constructor
    // makes it.
    int32_t Value() const { return static_cast<const Kvx::Keyframe<int32_t>*>(mValue.get())->GetValue(); }

private:
    BE::ValueHolder mValue;
    int32_t mKind;
    bool mVaries;
};

} // namespace fxtest
