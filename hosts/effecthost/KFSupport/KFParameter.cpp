#include "effecthost/KFParameter.h"

#include "effecthost/KFWorlds.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "Kvx/Keyframe.h"
#include "Memory/Memory.h"
#include "QDR/Exceptions.h"
#include "effecthost/KFTrackRender.h"
#include "effecthost/KFWorlds.h"

namespace Zq {

namespace {

using qelmediatypes::TickTime;

// A layer value naming the effect's own input; the flag that keeps a layer
// at or above the effect's own track.
constexpr int32_t kLayerOwnInput = -2;
constexpr int32_t kParamFlagLayerRestriction = 0x80;

bool IsUnsupportedType(int32_t type) { return type == 8 || type == 12 || type > 16 || type < 0; }

// A copy of a plug-in text in a block of its own (the text plus two bytes).
const char* DuplicateText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(CwlNewPtr(uint32_t(length + 2)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text, length);
    copy[length] = 0;
    copy[length + 1] = 0;
    return copy;
}

void FreeText(const char* text)
{
    if (text)
        CwlDisposePtr(const_cast<char*>(text));
}

zereviz::UTF16String FromCodePage(const char* text, size_t max)
{
    return zereviz::utility::UTF8to16(std::string_view(text, strnlen(text, max)));
}

template <class T>
const Kvx::Keyframe<T>* As(const BE::ValueHolder& v)
{
    return dynamic_cast<const Kvx::Keyframe<T>*>(v.get());
}

template <class T>
BE::ValueHolder Make(T value, TickTime time = qelmediatypes::kTime_Zero)
{
    return std::make_unique<Kvx::Keyframe<T>>(time, value);
}

BE::ValueHolder MakePoint(double x, double y, TickTime time = qelmediatypes::kTime_Zero)
{
    return std::make_unique<Kvx::PointKeyframe>(time, Kvx::KeyframePoint{x, y});
}

BE::ValueHolder Require(BE::IComponentParam* param, TickTime time)
{
    if (!param)
        throw QDR::NullInterfaceException();
    return param->GetValueAtTime(time);
}

} // namespace

namespace {

std::mutex& WorldLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

PF_Err MakeLayerWorld(const KFLayerSource& source, PF_LayerDef& world)
{
    const FK::VideoFrameRef& frame = source.inputFrame;
    const KFRenderState& state = source.state;
    std::lock_guard lock(WorldLock());
    PF_LayerDef made;
    std::memset(&made, 0, sizeof(made));
    if (!source.wrapFrame) {
        const Kvx::FrameRect b = frame->GetBounds();
        const int32_t height = state.GetHalfHeight() ? b.Height() / 2 : b.Height();
        // The copy below writes every line of the world.
        if (!NewRenderWorld(b.Width(), height, frame->GetPixelAspectRatio(), false, &made))
            return PF_Err_OUT_OF_MEMORY;
        CopyFrameToWorld(frame, &made, state);
    } else {
        if (!FK::NewPF_WorldFromExistingFrameKit(frame, &made, state.GetHalfHeight(), state.GetFieldType(),
                                                 state.GetRenderedField() == 1 ? 1 : 0))
            return PF_Err_OUT_OF_MEMORY;
        // FrameKit counted this wrap too; the registry holds the one count
        // it ends with, so a world wrapped again gives its count back.
        if (GetCheckedOutWorldCount(made.data) > 0)
            FK::DisposePF_WorldFromFrameKit(made.data);
    }
    made.world_flags |= kKFWorldFlag_HostMade;
    RegisterCheckedOutWorld(made.data);
    std::memcpy(&world, &made, sizeof(world));
    return PF_Err_NONE;
}

// The world of one track's frame at a time.
static PF_Err RenderTrackWorld(const KFLayerSource* source, int32_t track, TickTime time, PF_LayerDef& world)
{
    if (!source || !source->sequence)
        return PF_Err_NOT_IMPLEMENTED;
    KFRect bounds{};
    if (source->hasBounds)
        bounds = KFRect{source->bounds[0], source->bounds[1], source->bounds[2], source->bounds[3]};
    KFLayerSource rendered;
    rendered.state = source->state;
    rendered.wrapFrame = source->wrapFrame;
    KFTrackRender render;
    render.RenderFrame(rendered.inputFrame, source->sequence, track, time, source->state,
                       source->hasBounds ? &bounds : nullptr);
    if (!rendered.inputFrame)
        return PF_Err_OUT_OF_MEMORY;
    return MakeLayerWorld(rendered, world);
}

int32_t ToFixed(double value) { return int32_t(std::lround(value * 65536.0)); }

KFParameter::KFParameter(const PF_ParamDef& def, QDR::InterfaceRef<QDR::QDRUnknown> arbitraryData)
    : mArbitraryData(std::move(arbitraryData))
{
    mCopyResult = CopyDefinition(def);
    ApplyDerivedFlags();
}

KFParameter::KFParameter(const KFParameter& other)
    : mGroupValue(other.mGroupValue), mArbitraryData(other.mArbitraryData)
{
    mCopyResult = CopyDefinition(other.mDef);
    mHostFlags = other.mHostFlags;
}

KFParameter::~KFParameter() { FreeTexts(); }

PF_Err KFParameter::CopyDefinition(const PF_ParamDef& from)
{
    std::memcpy(&mDef, &from, sizeof(mDef));
    mUnsupported = false;
    switch (mDef.param_type) {
    case PF_Param_SLIDER:
    case PF_Param_FIX_SLIDER:
        mDef.u.sd.value_str[0] = 0;
        mDef.u.sd.value_desc[0] = 0;
        break;
    case PF_Param_CHECKBOX: mDef.u.bd.label = DuplicateText(from.u.bd.label); break;
    case PF_Param_POPUP: {
        mDef.u.pd.names = DuplicateText(from.u.pd.names);
        const int16_t count = mDef.u.pd.num_choices;
        int16_t d = mDef.u.pd.dephault;
        if (d < 1)
            d = 1;
        if (d > count)
            d = count;
        mDef.u.pd.dephault = d;
        break;
    }
    case PF_Param_FLOAT_SLIDER: mDef.u.fs_d.value_desc[0] = 0; break;
    case PF_Param_BUTTON: mDef.u.button_d.label = DuplicateText(from.u.button_d.label); break;
    case 12: mUnsupported = true; break;
    default:
        if (IsUnsupportedType(mDef.param_type)) {
            mUnsupported = true;
            return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        }
        break;
    }
    return PF_Err_NONE;
}

void KFParameter::FreeTexts()
{
    switch (mDef.param_type) {
    case PF_Param_CHECKBOX:
        FreeText(mDef.u.bd.label);
        mDef.u.bd.label = nullptr;
        break;
    case PF_Param_POPUP:
        FreeText(mDef.u.pd.names);
        mDef.u.pd.names = nullptr;
        break;
    case PF_Param_BUTTON:
        FreeText(mDef.u.button_d.label);
        mDef.u.button_d.label = nullptr;
        break;
    default: break;
    }
}

void KFParameter::ApplyDerivedFlags()
{
    mDef.name[PF_MAX_PARAM_NAME - 1] = 0;
    if (mDef.ui_flags & PF_PUI_NO_ANIMATION) {
        mDef.flags |= PF_ParamFlag_CANNOT_TIME_VARY;
        mHostFlags |= kKFHostFlag_NoAnimation;
    }
    if (mDef.param_type == PF_Param_NO_DATA)
        mDef.flags |= PF_ParamFlag_CANNOT_TIME_VARY;
    if (mDef.param_type == PF_Param_POPUP)
        mDef.flags |= PF_ParamFlag_CANNOT_INTERP;
    if (mDef.flags & PF_ParamFlag_NO_ANIMATION)
        mHostFlags |= kKFHostFlag_NoAnimation;
}

PF_Err KFParameter::FillDefinition(TickTime time, BE::IComponentParam* param, const PF_Rect& rect, bool layerWanted,
                                   PF_ParamDef& out, const KFLayerSource* source) const
{
    std::memcpy(&out, &mDef, sizeof(out));
    out.id = 0;
    // The value read at the time, kept alive for the conversion below.
    BE::ValueHolder held;
    auto Value = [&]() -> const BE::ValueHolder& {
        held = Require(param, time);
        return held;
    };
    switch (mDef.param_type) {
    case PF_Param_LAYER: {
        if (param) {
            BE::ValueHolder v = param->GetValueAtTime(time);
            const auto* layer = As<uint32_t>(v);
            if (!layer || int32_t(layer->GetValue()) == -1) {
                std::memset(&out, 0, sizeof(out));
                return PF_Err_NONE;
            }
            int32_t track = int32_t(layer->GetValue());
            if (track == kLayerOwnInput) {
                if (source && source->inputFrame)
                    return MakeLayerWorld(*source, out.u.ld);
                track = source ? source->ownTrack : 0;
            } else if ((mDef.flags & kParamFlagLayerRestriction) && source && track <= source->ownTrack) {
                // Restricted layers see nothing below the effect's own track.
                track = source->ownTrack;
            }
            return RenderTrackWorld(source, track, time, out.u.ld);
        }
        if (!layerWanted) {
            std::memset(&out, 0, sizeof(out));
            return PF_Err_NONE;
        }
        if (!source || !source->inputFrame)
            return RenderTrackWorld(source, source ? source->ownTrack : 0, time, out.u.ld);
        return MakeLayerWorld(*source, out.u.ld);
    }
    case PF_Param_SLIDER:
        if (const auto* k = As<int32_t>(Value()))
            out.u.sd.value = k->GetValue();
        break;
    case PF_Param_FIX_SLIDER:
        if (const auto* k = As<float>(Value()))
            out.u.fd.value = ToFixed(k->GetValue());
        break;
    case PF_Param_ANGLE:
        if (const auto* k = As<float>(Value()))
            out.u.ad.value = ToFixed(k->GetValue());
        break;
    case PF_Param_CHECKBOX:
        if (const auto* k = As<bool>(Value()))
            out.u.bd.value = k->GetValue() ? 1 : 0;
        break;
    case PF_Param_COLOR:
        if (const auto* k = As<uint64_t>(Value())) {
            float a = 0, r = 0, g = 0, b = 0;
            BE::ConvertColorParameterToValue(k->GetValue(), a, r, g, b);
            out.u.cd.value = PF_Pixel{255, uint8_t(r), uint8_t(g), uint8_t(b)};
        }
        break;
    case PF_Param_POINT: {
        if (const auto* k = dynamic_cast<const Kvx::PointKeyframe*>(Value().get())) {
            const double x = k->GetValue().x;
            const double y = k->GetValue().y;
            const double w = double(rect.right) - rect.left;
            const double h = double(rect.bottom) - rect.top;
            if (w == 0 || h == 0) {
                out.u.td.x_value = ToFixed(x);
                out.u.td.y_value = ToFixed(y);
            } else {
                out.u.td.x_value = ToFixed(x * w + std::max(rect.left, 0));
                out.u.td.y_value = ToFixed(y * h + std::max(rect.top, 0));
            }
        }
        break;
    }
    case PF_Param_POPUP:
        if (const auto* k = As<int32_t>(Value()))
            out.u.pd.value = k->GetValue() + 1;
        break;
    case PF_Param_FLOAT_SLIDER:
        if (const auto* k = As<double>(Value()))
            out.u.fs_d.value = k->GetValue();
        break;
    case PF_Param_BUTTON: out.u.button_d.value = 0; break;
    case PF_Param_TIMECODE:
        if (const auto* k = As<int32_t>(Value()))
            out.u.tc_d.value = k->GetValue();
        break;
    default:
        // No value, the group marks, arbitrary data (its object comes with
        // the arbitrary-data class) and the unsupported types keep the
        // stored union.
        break;
    }
    return PF_Err_NONE;
}

PF_ParamDef* KFParameter::NewDefinition(TickTime time, BE::IComponentParam* param, const PF_Rect& rect,
                                        bool layerWanted, const KFLayerSource* source) const
{
    auto* def = reinterpret_cast<PF_ParamDef*>(CwlNewPtrClear(sizeof(PF_ParamDef)));
    if (!def)
        throw std::bad_alloc();
    PF_Err code = PF_Err_NONE;
    try {
        code = FillDefinition(time, param, rect, layerWanted, *def, source);
    } catch (...) {
        CwlDisposePtr(reinterpret_cast<CwlPtr>(def));
        throw;
    }
    if (code != PF_Err_NONE) {
        CwlDisposePtr(reinterpret_cast<CwlPtr>(def));
        return nullptr;
    }
    return def;
}

void KFParameter::DeleteDefinition(PF_ParamDef* def) const
{
    if (!def)
        return;
    Checkin(*def);
    CwlDisposePtr(reinterpret_cast<CwlPtr>(def));
}

void KFParameter::Checkin(PF_ParamDef& def) const
{
    if (def.param_type == PF_Param_LAYER && def.u.ld.data != nullptr) {
        ReleaseCheckedOutWorld(def.u.ld.data);
        std::memset(&def, 0, sizeof(def));
    }
}

void KFParameter::WriteValue(TickTime time, BE::IComponentParam* param, PF_ParamDef& def, uint32_t layerWidth,
                             uint32_t layerHeight, const BE::ICompoundActionRef& target) const
{
    BE::ValueHolder value;
    switch (mDef.param_type) {
    case PF_Param_LAYER: value = Make<uint32_t>(0, time); break;
    case PF_Param_SLIDER: value = Make<int32_t>(def.u.sd.value, time); break;
    case PF_Param_FIX_SLIDER: value = Make<float>(float(def.u.fd.value / 65536.0), time); break;
    case PF_Param_ANGLE: value = Make<float>(float(def.u.ad.value / 65536.0), time); break;
    case PF_Param_CHECKBOX: value = Make<bool>(def.u.bd.value != 0, time); break;
    case PF_Param_COLOR: {
        const PF_Pixel p = def.u.cd.value;
        uint64_t color = 0;
        BE::ConvertValueToColorParameter(p.alpha, p.red, p.green, p.blue, color);
        value = Make<uint64_t>(color, time);
        break;
    }
    case PF_Param_POINT: {
        // Layer pixels become fractions of the layer, in 16.16.
        if (layerWidth != 0)
            def.u.td.x_value = int32_t(std::lround(double(def.u.td.x_value) / double(layerWidth)));
        if (layerHeight != 0)
            def.u.td.y_value = int32_t(std::lround(double(def.u.td.y_value) / double(layerHeight)));
        value = MakePoint(def.u.td.x_value / 65536.0, def.u.td.y_value / 65536.0, time);
        break;
    }
    case PF_Param_POPUP: value = Make<int32_t>(def.u.pd.value - 1, time); break;
    case PF_Param_FLOAT_SLIDER: value = Make<double>(def.u.fs_d.value, time); break;
    case PF_Param_BUTTON: value = Make<bool>(false, time); break;
    case PF_Param_TIMECODE: value = Make<int32_t>(def.u.tc_d.value, time); break;
    default: return;
    }
    if (!param)
        throw QDR::NullInterfaceException();
    BE::IActionRef action = param->CreateSetKeyframeAction(*value);
    if (target)
        target->AddAction(action);
}

BE::ValueHolder KFParameter::GetDefaultValue() const
{
    const auto& u = mDef.u;
    switch (mDef.param_type) {
    case PF_Param_LAYER: {
        const int32_t d = u.ld.dephault;
        int32_t v;
        if (d == -1)
            v = -2;
        else if (d == 0)
            v = uint32_t(u.ld.reserved1) == 0xFFFF0000u ? -2 : -1;
        else
            v = d - 1;
        return Make<uint32_t>(uint32_t(v));
    }
    case PF_Param_SLIDER: return Make<int32_t>(u.sd.dephault);
    case PF_Param_FIX_SLIDER: return Make<float>(float(u.fd.dephault / 65536.0));
    case PF_Param_ANGLE: return Make<float>(float(u.ad.dephault / 65536.0));
    case PF_Param_CHECKBOX: return Make<bool>(u.bd.dephault != 0);
    case PF_Param_COLOR: {
        const PF_Pixel p = u.cd.dephault;
        uint64_t color = 0;
        BE::ConvertValueToColorParameter(p.alpha, p.red, p.green, p.blue, color);
        return Make<uint64_t>(color);
    }
    case PF_Param_POINT: return MakePoint(u.td.x_dephault / 65536.0 / 100.0, u.td.y_dephault / 65536.0 / 100.0);
    case PF_Param_POPUP: return Make<int32_t>(int32_t(u.pd.dephault) - 1);
    case PF_Param_NO_DATA:
    case PF_Param_GROUP_START:
    case PF_Param_GROUP_END:
    case PF_Param_BUTTON: return Make<bool>(false);
    case PF_Param_FLOAT_SLIDER: return Make<double>(double(u.fs_d.dephault));
    case PF_Param_TIMECODE: return Make<int32_t>(u.tc_d.dephault);
    default: return {};
    }
}

namespace {
void Range(BE::ValueHolder& min, BE::ValueHolder& max, BE::ValueHolder a, BE::ValueHolder b)
{
    min = std::move(a);
    max = std::move(b);
}
} // namespace

void KFParameter::GetValidRange(BE::ValueHolder& min, BE::ValueHolder& max) const
{
    const auto& u = mDef.u;
    switch (mDef.param_type) {
    case PF_Param_SLIDER: return Range(min, max, Make<int32_t>(u.sd.valid_min), Make<int32_t>(u.sd.valid_max));
    case PF_Param_FIX_SLIDER:
        return Range(min, max, Make<float>(float(u.fd.valid_min / 65536.0)),
                     Make<float>(float(u.fd.valid_max / 65536.0)));
    case PF_Param_FLOAT_SLIDER: return Range(min, max, Make<float>(u.fs_d.valid_min), Make<float>(u.fs_d.valid_max));
    default: return GetSliderRange(min, max);
    }
}

void KFParameter::GetSliderRange(BE::ValueHolder& min, BE::ValueHolder& max) const
{
    const auto& u = mDef.u;
    switch (mDef.param_type) {
    case PF_Param_LAYER: return Range(min, max, Make<uint32_t>(0), Make<uint32_t>(0xFFFFFFFFu));
    case PF_Param_SLIDER: return Range(min, max, Make<int32_t>(u.sd.slider_min), Make<int32_t>(u.sd.slider_max));
    case PF_Param_FIX_SLIDER:
        return Range(min, max, Make<float>(float(u.fd.slider_min / 65536.0)),
                     Make<float>(float(u.fd.slider_max / 65536.0)));
    case PF_Param_ANGLE: return Range(min, max, Make<float>(-32768.0f), Make<float>(32767.0f));
    case PF_Param_CHECKBOX:
    case PF_Param_BUTTON: return Range(min, max, Make<bool>(false), Make<bool>(true));
    case PF_Param_COLOR:
        return Range(min, max, Make<uint64_t>(0), Make<uint64_t>(std::numeric_limits<uint64_t>::max()));
    case PF_Param_POINT: return Range(min, max, MakePoint(-DBL_MAX, -DBL_MAX), MakePoint(DBL_MAX, DBL_MAX));
    case PF_Param_POPUP: return Range(min, max, Make<int32_t>(0), Make<int32_t>(int32_t(u.pd.num_choices) - 1));
    case PF_Param_NO_DATA:
    case PF_Param_GROUP_START:
    case PF_Param_GROUP_END: return Range(min, max, Make<bool>(false), Make<bool>(false));
    case PF_Param_FLOAT_SLIDER: return Range(min, max, Make<float>(u.fs_d.slider_min), Make<float>(u.fs_d.slider_max));
    case PF_Param_TIMECODE:
        return Range(min, max, Make<int32_t>(std::numeric_limits<int32_t>::min()),
                     Make<int32_t>(std::numeric_limits<int32_t>::max()));
    default: return;
    }
}

void KFParameter::SetDisplayRange(BE::IComponentParam* param) const
{
    if (!param)
        return;
    BE::ValueHolder min, max;
    switch (mDef.param_type) {
    case PF_Param_SLIDER:
        min = Make<int32_t>(mDef.u.sd.slider_min);
        max = Make<int32_t>(mDef.u.sd.slider_max);
        break;
    case PF_Param_FIX_SLIDER:
        min = Make<float>(float(mDef.u.fd.slider_min / 65536.0));
        max = Make<float>(float(mDef.u.fd.slider_max / 65536.0));
        break;
    case PF_Param_FLOAT_SLIDER:
        min = Make<double>(double(mDef.u.fs_d.slider_min));
        max = Make<double>(double(mDef.u.fs_d.slider_max));
        break;
    default: return;
    }
    param->SetDisplayRange(*min, *max);
}

void KFParameter::UpdateFromDefinition(const PF_ParamDef& def, KFParamChange& change)
{
    const uint32_t oldUi = mDef.ui_flags;
    change.visibility = ((oldUi ^ def.ui_flags) & PF_PUI_INVISIBLE) != 0;
    change.enabled = ((oldUi ^ def.ui_flags) & PF_PUI_DISABLED) != 0;
    mDef.ui_flags = def.ui_flags;
    change.size = mDef.ui_width != def.ui_width || mDef.ui_height != def.ui_height;
    mDef.ui_width = def.ui_width;
    mDef.ui_height = def.ui_height;
    change.name = std::memcmp(mDef.name, def.name, sizeof(mDef.name)) != 0;
    std::memcpy(mDef.name, def.name, sizeof(mDef.name));
    mDef.flags = def.flags;
    change.range = false;
    change.value = false;
    auto& u = mDef.u;
    switch (mDef.param_type) {
    case PF_Param_SLIDER:
        change.range = u.sd.slider_min != def.u.sd.slider_min || u.sd.slider_max != def.u.sd.slider_max;
        u.sd.slider_min = def.u.sd.slider_min;
        u.sd.slider_max = def.u.sd.slider_max;
        break;
    case PF_Param_FIX_SLIDER:
        change.range = u.fd.slider_min != def.u.fd.slider_min || u.fd.slider_max != def.u.fd.slider_max ||
                       u.fd.precision != def.u.fd.precision || u.fd.display_flags != def.u.fd.display_flags;
        u.fd.slider_min = def.u.fd.slider_min;
        u.fd.slider_max = def.u.fd.slider_max;
        u.fd.precision = def.u.fd.precision;
        u.fd.display_flags = def.u.fd.display_flags;
        break;
    case PF_Param_FLOAT_SLIDER:
        change.range = u.fs_d.slider_min != def.u.fs_d.slider_min || u.fs_d.slider_max != def.u.fs_d.slider_max ||
                       u.fs_d.precision != def.u.fs_d.precision || u.fs_d.display_flags != def.u.fs_d.display_flags;
        u.fs_d.slider_min = def.u.fs_d.slider_min;
        u.fs_d.slider_max = def.u.fs_d.slider_max;
        u.fs_d.precision = def.u.fs_d.precision;
        u.fs_d.display_flags = def.u.fs_d.display_flags;
        break;
    case PF_Param_TIMECODE:
        change.value = u.tc_d.display != def.u.tc_d.display;
        u.tc_d.display = def.u.tc_d.display;
        break;
    default: break;
    }
    if ((oldUi & PF_PUI_NO_ANIMATION) && (def.id & PF_ParamFlag_VALUE_CHANGED))
        change.value = true;
    ApplyDerivedFlags();
}

int32_t KFParameter::GetComponentKind() const
{
    if (mDef.ui_flags & PF_PUI_CONTROL)
        return 10;
    static constexpr int32_t kKinds[17] = {13, 1, 2, 3, 4, 5, 6, 7, 17, 9, 8, 9, 17, 11, 12, 16, 14};
    const int32_t t = mDef.param_type;
    return t >= 0 && t <= 16 ? kKinds[t] : 17;
}

int32_t KFParameter::GetValueKind() const
{
    static constexpr int32_t kKinds[17] = {6, 5, 9, 9, 12, 8, 15, 5, -1, 12, 10, 14, -1, 12, 12, 12, 5};
    const int32_t t = mDef.param_type;
    return t >= 0 && t <= 16 ? kKinds[t] : -1;
}

int32_t KFParameter::GetGroupKind() const
{
    if (mGroupValue >= 0 && mGroupValue <= 14)
        return mGroupValue;
    if (mGroupValue >= 15 && mGroupValue <= 20)
        return mGroupValue + 3;
    return 0;
}

zereviz::UTF16String KFParameter::GetDisplayName() const
{
    const int32_t t = mDef.param_type;
    if (IsUnsupportedType(t))
        return {};
    if ((t == PF_Param_SLIDER || t == PF_Param_FIX_SLIDER) && mDef.u.sd.value_desc[0] != 0)
        return FromCodePage(mDef.u.sd.value_desc, sizeof(mDef.u.sd.value_desc));
    if (t == PF_Param_FLOAT_SLIDER && mDef.u.fs_d.value_desc[0] != 0)
        return FromCodePage(mDef.u.fs_d.value_desc, sizeof(mDef.u.fs_d.value_desc));
    return FromCodePage(mDef.name, sizeof(mDef.name));
}

zereviz::UTF16String KFParameter::GetExtraText() const
{
    const char* text = nullptr;
    if (mDef.param_type == PF_Param_CHECKBOX)
        text = mDef.u.bd.label;
    else if (mDef.param_type == PF_Param_BUTTON)
        text = mDef.u.button_d.label;
    return text ? zereviz::utility::UTF8to16(text) : zereviz::UTF16String();
}

std::vector<zereviz::UTF16String> KFParameter::GetPopupNames() const
{
    std::vector<zereviz::UTF16String> names;
    const char* text = mDef.param_type == PF_Param_POPUP ? mDef.u.pd.names : nullptr;
    if (!text)
        return names;
    const zereviz::UTF16String all = zereviz::utility::UTF8to16(text);
    size_t pos = 0;
    while (pos < all.size()) {
        const size_t bar = all.find(u'|', pos);
        const size_t end = bar == zereviz::UTF16String::npos ? all.size() : bar;
        if (end == pos)
            break; // an empty piece ends the names
        names.push_back(all.substr(pos, end - pos));
        if (bar == zereviz::UTF16String::npos)
            break;
        pos = all.find_first_not_of(u'|', bar);
        if (pos == zereviz::UTF16String::npos)
            break;
    }
    return names;
}

int32_t KFParameter::GetPrecision() const
{
    if (mDef.param_type == PF_Param_FIX_SLIDER)
        return mDef.u.fd.precision;
    if (mDef.param_type == PF_Param_FLOAT_SLIDER)
        return mDef.u.fs_d.precision;
    return 1;
}

int32_t KFParameter::GetDisplayStyle() const
{
    if (mDef.param_type == PF_Param_FIX_SLIDER)
        return (mDef.u.fd.display_flags & 1) ? 2 : 1;
    if (mDef.param_type == PF_Param_FLOAT_SLIDER)
        return (mDef.u.fs_d.display_flags & 1) ? 2 : 1;
    return 1;
}

bool KFParameter::GetFloatFlag() const
{
    return mDef.param_type == PF_Param_FLOAT_SLIDER && mDef.u.fs_d.float_flag == 1;
}

float KFParameter::GetFloatFactor() const
{
    return mDef.param_type == PF_Param_FLOAT_SLIDER ? mDef.u.fs_d.factor : 1.0f;
}

std::optional<std::pair<int32_t, qelmediatypes::FrameRate>> KFParameter::GetTimeDisplay() const
{
    using namespace qelmediatypes;
    if (mDef.param_type != PF_Param_TIMECODE)
        return std::nullopt;
    switch (mDef.u.tc_d.display) {
    case 1: return std::make_pair(100, kFrameRate_Film24);
    case 2: return std::make_pair(101, kFrameRate_VideoPAL);
    case 3: return std::make_pair(102, kFrameRate_VideoNTSC);
    case 4: return std::make_pair(103, kFrameRate_VideoNTSC);
    case 5: return std::make_pair(105, kFrameRate_VideoPAL_HD);
    case 6: return std::make_pair(106, kFrameRate_VideoNTSC_HD);
    case 7: return std::make_pair(108, kFrameRate_Video60);
    default: return std::nullopt;
    }
}

bool KFParameter::CanVary() const
{
    return mDef.param_type != PF_Param_LAYER && (mDef.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0;
}

bool KFParameter::Matches(const PF_ParamDef& def) const
{
    return def.id == mDef.id && def.param_type == mDef.param_type &&
           std::strncmp(def.name, mDef.name, sizeof(mDef.name)) == 0;
}

} // namespace Zq
