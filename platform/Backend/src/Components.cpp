// Component parameters with keyframes, components, component chains, the
// component factory and the keyframe and colour helpers.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "BE/Component.h"
#include "BE/Sequence.h"
#include "Model.h"

namespace BE {
namespace detail {
namespace {

using qelmediatypes::TickTime;

ValueHolder MakeDefaultKeyframe(int32_t type)
{
    switch (type) {
    case Kvx::kValueType_Bool: return std::make_unique<Kvx::Keyframe<bool>>();
    case Kvx::kValueType_Int: return std::make_unique<Kvx::Keyframe<int32_t>>();
    case Kvx::kValueType_UInt: return std::make_unique<Kvx::Keyframe<uint32_t>>();
    case Kvx::kValueType_Int64: return std::make_unique<Kvx::Keyframe<int64_t>>();
    case Kvx::kValueType_Float: return std::make_unique<Kvx::Keyframe<float>>();
    case Kvx::kValueType_Double: return std::make_unique<Kvx::Keyframe<double>>();
    case Kvx::kValueType_Point: return std::make_unique<Kvx::PointKeyframe>();
    case Kvx::kValueType_Arbitrary: return std::make_unique<Kvx::ArbKeyframe>();
    default: return std::make_unique<Kvx::Keyframe<double>>();
    }
}

ValueHolder CloneKeyframe(const Kvx::KeyframeBase& k) { return ValueHolder(k.Clone()); }

template <class T>
ValueHolder Lerp(const Kvx::KeyframeBase& a, const Kvx::KeyframeBase& b, double f)
{
    const auto& ka = static_cast<const Kvx::Keyframe<T>&>(a);
    const auto& kb = static_cast<const Kvx::Keyframe<T>&>(b);
    auto out = std::make_unique<Kvx::Keyframe<T>>(ka);
    out->SetValue(T(double(ka.GetValue()) + (double(kb.GetValue()) - double(ka.GetValue())) * f));
    return out;
}

// Numbers and points move linearly between keyframes unless the first of
// the two holds; everything else holds.
ValueHolder Interpolate(const Kvx::KeyframeBase& a, const Kvx::KeyframeBase& b, double f)
{
    if (a.GetTemporalInterpolation() == Kvx::kKeyframeInterpolation_Hold)
        return CloneKeyframe(a);
    switch (a.GetKeyframeType()) {
    case Kvx::kValueType_Float: return Lerp<float>(a, b, f);
    case Kvx::kValueType_Double: return Lerp<double>(a, b, f);
    case Kvx::kValueType_Point: {
        const auto& pa = static_cast<const Kvx::PointKeyframe&>(a);
        const auto& pb = static_cast<const Kvx::PointKeyframe&>(b);
        auto out = std::make_unique<Kvx::PointKeyframe>(pa);
        out->SetValue({pa.GetValue().x + (pb.GetValue().x - pa.GetValue().x) * f,
                       pa.GetValue().y + (pb.GetValue().y - pa.GetValue().y) * f});
        return out;
    }
    default: return CloneKeyframe(a);
    }
}

class ComponentParam : public QDR::ObjectImpl<ComponentParam, IComponentParam> {
public:
    ComponentParam(int32_t type, int32_t kind, zereviz::UTF16String name, ValueHolder value, bool canInterpolate)
        : mType(type), mKind(kind), mName(std::move(name)), mCanInterpolate(canInterpolate)
    {
        if (!value || value->GetKeyframeType() != type)
            value = MakeDefaultKeyframe(type);
        value->SetTime(qelmediatypes::kTime_Zero);
        mKeyframes.push_back(std::move(value));
    }

    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == kIID_IComponentParamAlias ? static_cast<IComponentParam*>(this) : nullptr;
    }

    int32_t GetValueType() override { return mType; }

    IActionRef CreateSetTimeVaryingAction(bool timeVarying) override
    {
        QDR::InterfaceRef<ComponentParam> self(this);
        auto saved = std::make_shared<State>();
        return CreateFunctionAction(
            [self, saved, timeVarying] {
                std::lock_guard lock(self->mMutex);
                *saved = self->Save();
                if (!timeVarying && self->mTimeVarying) {
                    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the holder owns the keyframe
                    ValueHolder v = self->ValueAt(qelmediatypes::kTime_Zero);
                    v->SetTime(qelmediatypes::kTime_Zero);
                    self->mKeyframes.clear();
                    self->mKeyframes.push_back(std::move(v));
                }
                self->mTimeVarying = timeVarying;
                return QDR::kSuccess;
            },
            [self, saved] {
                std::lock_guard lock(self->mMutex);
                self->Load(*saved);
                return QDR::kSuccess;
            });
    }

    IActionRef CreateSetKeyframeAction(const Kvx::KeyframeBase& keyframe) override
    {
        if (keyframe.GetKeyframeType() != mType)
            return {};
        QDR::InterfaceRef<ComponentParam> self(this);
        std::shared_ptr<const Kvx::KeyframeBase> k(keyframe.Clone());
        auto saved = std::make_shared<State>();
        return CreateFunctionAction(
            [self, saved, k] {
                std::lock_guard lock(self->mMutex);
                *saved = self->Save();
                ValueHolder copy = CloneKeyframe(*k);
                if (!self->mTimeVarying) {
                    copy->SetTime(qelmediatypes::kTime_Zero);
                    self->mKeyframes.clear();
                    self->mKeyframes.push_back(std::move(copy));
                    return QDR::kSuccess;
                }
                auto& ks = self->mKeyframes;
                auto it = std::lower_bound(ks.begin(), ks.end(), copy->GetTime(),
                                           [](const ValueHolder& a, TickTime t) { return a->GetTime() < t; });
                if (it != ks.end() && (*it)->GetTime() == copy->GetTime())
                    *it = std::move(copy);
                else
                    ks.insert(it, std::move(copy));
                return QDR::kSuccess;
            },
            [self, saved] {
                std::lock_guard lock(self->mMutex);
                self->Load(*saved);
                return QDR::kSuccess;
            });
    }

    bool IsTimeVarying() override { return mTimeVarying; }

    ValueHolder GetValueAtTime(TickTime time) override
    {
        std::lock_guard lock(mMutex);
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the holder owns the keyframe
        ValueHolder v = ValueAt(time);
        v->SetTime(time);
        return v;
    }

    void GetKeyframes(std::vector<ValueHolder>& out) override
    {
        std::lock_guard lock(mMutex);
        out.clear();
        for (const auto& k : mKeyframes)
            out.push_back(CloneKeyframe(*k));
    }
    uint32_t GetKeyframeCount() override
    {
        std::lock_guard lock(mMutex);
        return uint32_t(mKeyframes.size());
    }

    IActionRef CreateRemoveKeyframeAction(TickTime time) override
    {
        QDR::InterfaceRef<ComponentParam> self(this);
        auto saved = std::make_shared<State>();
        return CreateFunctionAction(
            [self, saved, time] {
                std::lock_guard lock(self->mMutex);
                auto& ks = self->mKeyframes;
                auto it =
                    std::find_if(ks.begin(), ks.end(), [&](const ValueHolder& k) { return k->GetTime() == time; });
                // The last keyframe is the value itself and stays.
                if (it == ks.end() || ks.size() == 1)
                    return kResultActionFailed;
                *saved = self->Save();
                ks.erase(it);
                return QDR::kSuccess;
            },
            [self, saved] {
                std::lock_guard lock(self->mMutex);
                self->Load(*saved);
                return QDR::kSuccess;
            });
    }

    zereviz::UTF16String GetName() override { return mName; }
    bool CanInterpolate() override { return mCanInterpolate; }
    QDR::Result SetDisplayRange(const Kvx::KeyframeBase& min, const Kvx::KeyframeBase& max) override
    {
        std::lock_guard lock(mMutex);
        mDisplayMin = CloneKeyframe(min);
        mDisplayMax = CloneKeyframe(max);
        return QDR::kSuccess;
    }
    bool GetDisplayRange(ValueHolder& min, ValueHolder& max) override
    {
        std::lock_guard lock(mMutex);
        if (!mDisplayMin)
            return false;
        min = CloneKeyframe(*mDisplayMin);
        max = CloneKeyframe(*mDisplayMax);
        return true;
    }
    QDR::Result Reserved14() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved15() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved16() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved17() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved18() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved19() override { return QDR::kResultNotSupported; }
    int32_t GetParameterKind() override { return mKind; }
    QDR::Result Reserved21() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved22() override { return QDR::kResultNotSupported; }
    void CommitAutomation(ICompoundActionRef compound, TickTime start, TickTime end) override
    {
        std::vector<ValueHolder> values;
        {
            std::lock_guard lock(mMutex);
            values.swap(mAutomation);
        }
        if (!compound)
            return;
        bool any = false;
        for (const ValueHolder& v : values) {
            if (v->GetTime() < start || end < v->GetTime())
                continue;
            if (!any)
                compound->AddAction(CreateSetTimeVaryingAction(true));
            any = true;
            // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the caller's reference keeps this object
            compound->AddAction(CreateSetKeyframeAction(*v));
        }
    }
    void BeginAutomationPass(TickTime start, TickTime end) override
    {
        std::lock_guard lock(mMutex);
        std::erase_if(mAutomation,
                      [&](const ValueHolder& v) { return !(v->GetTime() < start) && !(end < v->GetTime()); });
    }
    void WriteAutomationValue(const Kvx::KeyframeBase& keyframe) override
    {
        if (keyframe.GetKeyframeType() != mType)
            return;
        std::lock_guard lock(mMutex);
        mAutomation.push_back(CloneKeyframe(keyframe));
    }

private:
    struct State {
        bool timeVarying = false;
        std::vector<std::shared_ptr<Kvx::KeyframeBase>> keyframes;
    };
    State Save() const
    {
        State s;
        s.timeVarying = mTimeVarying;
        for (const auto& k : mKeyframes)
            s.keyframes.emplace_back(k->Clone());
        return s;
    }
    void Load(const State& s)
    {
        mTimeVarying = s.timeVarying;
        mKeyframes.clear();
        for (const auto& k : s.keyframes)
            mKeyframes.push_back(CloneKeyframe(*k));
    }
public:
    // The float value at `time` without making a keyframe.
    bool FloatAt(TickTime time, float& out)
    {
        if (mType != Kvx::kValueType_Float)
            return false;
        std::lock_guard lock(mMutex);
        auto value = [](const ValueHolder& k) { return static_cast<const Kvx::Keyframe<float>&>(*k).GetValue(); };
        if (!mTimeVarying || mKeyframes.size() == 1 || !(mKeyframes.front()->GetTime() < time)) {
            out = value(mKeyframes.front());
            return true;
        }
        if (!(time < mKeyframes.back()->GetTime())) {
            out = value(mKeyframes.back());
            return true;
        }
        auto next = std::upper_bound(mKeyframes.begin(), mKeyframes.end(), time,
                                     [](TickTime t, const ValueHolder& k) { return t < k->GetTime(); });
        const Kvx::KeyframeBase& b = **next;
        const Kvx::KeyframeBase& a = **(next - 1);
        if (!mCanInterpolate || a.GetTemporalInterpolation() == Kvx::kKeyframeInterpolation_Hold) {
            out = value(*(next - 1));
            return true;
        }
        const double span = double(b.GetTime().GetTicks() - a.GetTime().GetTicks());
        const double f = span > 0 ? double(time.GetTicks() - a.GetTime().GetTicks()) / span : 0.0;
        out = float(double(value(*(next - 1))) + (double(value(*next)) - double(value(*(next - 1)))) * f);
        return true;
    }

private:
    ValueHolder ValueAt(TickTime time) const
    {
        if (!mTimeVarying || mKeyframes.size() == 1 || !(mKeyframes.front()->GetTime() < time))
            return CloneKeyframe(*mKeyframes.front());
        if (!(time < mKeyframes.back()->GetTime()))
            return CloneKeyframe(*mKeyframes.back());
        auto next = std::upper_bound(mKeyframes.begin(), mKeyframes.end(), time,
                                     [](TickTime t, const ValueHolder& k) { return t < k->GetTime(); });
        const Kvx::KeyframeBase& b = **next;
        const Kvx::KeyframeBase& a = **(next - 1);
        const double span = double(b.GetTime().GetTicks() - a.GetTime().GetTicks());
        const double f = span > 0 ? double(time.GetTicks() - a.GetTime().GetTicks()) / span : 0.0;
        return mCanInterpolate ? Interpolate(a, b, f) : CloneKeyframe(a);
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the holder owns the keyframe
    }

    std::mutex mMutex;
    int32_t mType, mKind;
    zereviz::UTF16String mName;
    bool mCanInterpolate;
    bool mTimeVarying = false;
    std::vector<ValueHolder> mKeyframes; // time order; never empty
    ValueHolder mDisplayMin, mDisplayMax;
    std::vector<ValueHolder> mAutomation; // written while playing, not yet committed
};

class Component : public QDR::ObjectImpl<Component, IComponent, IVideoFilterComponent> {
public:
    Component(IVideoFilterRef filter, QDR::ImmutableString matchName, zereviz::UTF16String displayName,
              std::vector<IComponentParamRef> params)
        : mFilter(std::move(filter)), mMatchName(std::move(matchName)), mDisplayName(std::move(displayName)),
          mParams(std::move(params))
    {
    }

    // Only components with a filter answer the video-filter face.
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (iid == IVideoFilterComponent::kIID && !mFilter) {
            if (out)
                *out = nullptr;
            return QDR::kResultNotSupported;
        }
        return ObjectImpl::QueryInterface(iid, out);
    }

    QDR::ImmutableString GetMatchName() override { return mMatchName; }
    zereviz::UTF16String GetDisplayName() override { return mDisplayName; }
    bool IsIntrinsic() override { return (mFlags & 1u) != 0; }
    void SetIntrinsic(bool intrinsic) override { mFlags = intrinsic ? (mFlags | 1u) : (mFlags & ~1u); }
    bool IsDisabled() override { return mDisabled; }
    IActionRef CreateSetDisabledAction(bool disabled) override
    {
        QDR::InterfaceRef<Component> self(this);
        return MakeSetAction<bool>([self] { return self->mDisabled; }, [self](bool v) { self->mDisabled = v; },
                                   disabled);
    }
    bool ShouldSkip() override { return mDisabled || !mFilter; }
    void GetParams(std::vector<IComponentParamRef>& out) override { out = mParams; }
    uint32_t GetParamCount() override { return uint32_t(mParams.size()); }
    IComponentParamRef GetParam(uint32_t index) override
    {
        return index < mParams.size() ? mParams[index] : IComponentParamRef();
    }
    void SetFlag(uint32_t flag) override { mFlags |= flag; }
    uint32_t GetFlags() override { return mFlags; }
    bool IsOffline() override { return !mFilter; }

    IVideoFilterRef GetVideoFilter() override { return mFilter; }
    IActionRef CreateSetSequenceAction(QDR::InterfaceRef<ISequence> sequence) override
    {
        QDR::InterfaceRef<Component> self(this);
        // Weakly held: the sequence owns the chain that owns this component.
        QDR::WeakReference weak = sequence ? QDR::MakeWeakReference(sequence.Get()) : QDR::WeakReference();
        return MakeSetAction<QDR::WeakReference>([self] { return self->mSequence; },
                                                 [self](const QDR::WeakReference& w) {
                                                     self->mSequence = w;
                                                     if (self->mFilter)
                                                         self->mFilter->SetOwnerItem(w.Upgrade());
                                                 },
                                                 weak);
    }
    IActionRef CreateSetClipTrackItemAction(QDR::InterfaceRef<IClipTrackItem> item) override
    {
        QDR::InterfaceRef<Component> self(this);
        QDR::WeakReference weak = item ? QDR::MakeWeakReference(item.Get()) : QDR::WeakReference();
        return MakeSetAction<QDR::WeakReference>([self] { return self->mClipTrackItem; },
                                                 [self](const QDR::WeakReference& w) {
                                                     self->mClipTrackItem = w;
                                                     if (self->mFilter)
                                                         self->mFilter->SetClipTrackItem(w.Upgrade());
                                                 },
                                                 weak);
    }
    QDR::InterfaceRef<ISequence> GetSequence() override { return mSequence.Upgrade<ISequence>(); }
    QDR::InterfaceRef<IClipTrackItem> GetClipTrackItem() override { return mClipTrackItem.Upgrade<IClipTrackItem>(); }

private:
    IVideoFilterRef mFilter;
    QDR::ImmutableString mMatchName;
    zereviz::UTF16String mDisplayName;
    std::vector<IComponentParamRef> mParams;
    uint32_t mFlags = 0;
    bool mDisabled = false;
    QDR::WeakReference mSequence, mClipTrackItem;
};

std::mutex& IntrinsicMutex()
{
    static std::mutex sMutex;
    return sMutex;
}
QDR::InterfaceRef<IIntrinsicVideoFilterFactory>& IntrinsicFactory()
{
    static QDR::InterfaceRef<IIntrinsicVideoFilterFactory> sFactory;
    return sFactory;
}

} // namespace

IActionRef ComponentChain::CreateAddComponentAction(IComponentRef component)
{
    if (!component)
        return {};
    QDR::InterfaceRef<ComponentChain> self(this);
    return CreateFunctionAction(
        [self, component] {
            std::lock_guard lock(self->mMutex);
            self->mComponents.push_back(component);
            return QDR::kSuccess;
        },
        [self, component] {
            std::lock_guard lock(self->mMutex);
            auto& c = self->mComponents;
            auto it = std::find(c.rbegin(), c.rend(), component);
            if (it == c.rend())
                return kResultActionFailed;
            c.erase(std::next(it).base());
            return QDR::kSuccess;
        });
}

IActionRef ComponentChain::CreateRemoveComponentAction(IComponentRef component)
{
    QDR::InterfaceRef<ComponentChain> self(this);
    auto position = std::make_shared<size_t>(0);
    return CreateFunctionAction(
        [self, component, position] {
            std::lock_guard lock(self->mMutex);
            auto& c = self->mComponents;
            auto it = std::find(c.begin(), c.end(), component);
            if (it == c.end())
                return kResultActionFailed;
            *position = size_t(it - c.begin());
            c.erase(it);
            return QDR::kSuccess;
        },
        [self, component, position] {
            std::lock_guard lock(self->mMutex);
            auto& c = self->mComponents;
            c.insert(c.begin() + std::ptrdiff_t(std::min(*position, c.size())), component);
            return QDR::kSuccess;
        });
}

void ComponentChain::GetComponents(std::vector<IComponentRef>& out)
{
    std::lock_guard lock(mMutex);
    out = mComponents;
}

uint32_t ComponentChain::GetComponentCount()
{
    std::lock_guard lock(mMutex);
    return uint32_t(mComponents.size());
}

} // namespace detail

namespace ComponentFactory {

IComponentRef CreateVideoFilterComponent(const IVideoFilterRef& filter)
{
    if (!filter)
        return {};
    std::vector<IComponentParamRef> params;
    const int32_t count = filter->GetParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = filter->GetParameterValueType(i);
        ValueHolder value;
        filter->GetParameterDefault(i, value);
        params.emplace_back(new detail::ComponentParam(type, type, filter->GetParameterName(i), std::move(value),
                                                       !filter->CannotParameterInterpolate(i)));
    }
    return IComponentRef(static_cast<IComponent*>(
        new detail::Component(filter, filter->GetMatchName(), filter->GetTitle(), std::move(params))));
}

IComponentRef CreateOfflineVideoFilterComponent(const QDR::ImmutableString& matchName, int32_t,
                                                const std::vector<OfflineComponentParam>& params)
{
    std::vector<IComponentParamRef> list;
    list.reserve(params.size());
    for (const OfflineComponentParam& p : params)
        list.emplace_back(new detail::ComponentParam(Kvx::kValueType_Double, p.kind, {}, nullptr, true));
    return IComponentRef(
        static_cast<IComponent*>(new detail::Component({}, matchName, matchName.ToUTF16String(), std::move(list))));
}

void RegisterIntrinsicVideoFilterFactory(QDR::InterfaceRef<IIntrinsicVideoFilterFactory> factory)
{
    std::lock_guard lock(detail::IntrinsicMutex());
    detail::IntrinsicFactory() = std::move(factory);
}

QDR::InterfaceRef<IIntrinsicVideoFilterFactory> GetIntrinsicVideoFilterFactory()
{
    std::lock_guard lock(detail::IntrinsicMutex());
    return detail::IntrinsicFactory();
}

} // namespace ComponentFactory

namespace KeyframeUtils {
void InitializeKeyframeTemporalInterpolationMode(const IComponentParamRef& param, Kvx::KeyframeBase& keyframe)
{
    const int32_t type = keyframe.GetKeyframeType();
    const bool numeric =
        type == Kvx::kValueType_Float || type == Kvx::kValueType_Double || type == Kvx::kValueType_Point;
    const bool interpolates = numeric && (!param || param->CanInterpolate());
    keyframe.SetTemporalInterpolation(interpolates ? Kvx::kKeyframeInterpolation_Linear
                                                   : Kvx::kKeyframeInterpolation_Hold);
}
} // namespace KeyframeUtils

namespace PointKeyframeUtils {
void InitializeKeyframeSpatialInterpolationMode(const IComponentParamRef&, Kvx::PointKeyframe& keyframe)
{
    keyframe.SetSpatialInterpolation(0);
}

void ForceContinuousBezierTangent(bool outTangentDragged, Kvx::PointKeyframe& keyframe)
{
    const Kvx::KeyframePoint dragged = outTangentDragged ? keyframe.GetOutTangent() : keyframe.GetInTangent();
    const Kvx::KeyframePoint other = outTangentDragged ? keyframe.GetInTangent() : keyframe.GetOutTangent();
    const double draggedLength = std::hypot(dragged.x, dragged.y);
    if (draggedLength == 0.0)
        return; // no direction to follow
    const double scale = std::hypot(other.x, other.y) / draggedLength;
    const Kvx::KeyframePoint opposite{-dragged.x * scale, -dragged.y * scale};
    if (outTangentDragged)
        keyframe.SetInTangent(opposite);
    else
        keyframe.SetOutTangent(opposite);
}
} // namespace PointKeyframeUtils

namespace {
uint64_t ToChannel(float v)
{
    const float clamped = std::clamp(v, 0.0f, 255.0f);
    return uint64_t(std::lround(double(clamped) * 257.0));
}
} // namespace

void ConvertValueToColorParameter(float alpha, float red, float green, float blue, uint64_t& outColor)
{
    outColor = (ToChannel(alpha) << 48) | (ToChannel(red) << 32) | (ToChannel(green) << 16) | ToChannel(blue);
}

void ConvertColorParameterToValue(uint64_t color, float& alpha, float& red, float& green, float& blue)
{
    alpha = float(double((color >> 48) & 0xFFFF) / 257.0);
    red = float(double((color >> 32) & 0xFFFF) / 257.0);
    green = float(double((color >> 16) & 0xFFFF) / 257.0);
    blue = float(double(color & 0xFFFF) / 257.0);
}

} // namespace BE

namespace BE::detail {

IComponentParamRef CreateParam(int32_t type, zereviz::UTF16String name, ValueHolder value, bool canInterpolate)
{
    return IComponentParamRef(
        QDR::MakeObject<ComponentParam>(type, type, std::move(name), std::move(value), canInterpolate).Get());
}

bool ReadFloatAt(IComponentParam* param, TickTime time, float& out)
{
    auto* own = dynamic_cast<ComponentParam*>(param);
    return own && own->FloatAt(time, out);
}

} // namespace BE::detail
