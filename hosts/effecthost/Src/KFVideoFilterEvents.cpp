// Effect events and custom UI of a KF video filter: the drawing contexts
// (process-wide IDs from 1, never reused), the event command on private
// copies, the user-changed-parameter and update-UI commands, the layer hit
// test and the idle step that announces parameter UI changes.
//
// Lock order as in the render path: the Backend lock before mLock.
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "BE/Backend.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "Memory/Memory.h"
#include "QDR/CriticalSection.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/Catalogue.h"
#include "effecthost/EffectHost.h"
#include "effecthost/KFClipTime.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFVideoFilter.h"
#include "qelcore/Error.h"
#include "sdk/PFContext.h"

namespace Zq {
namespace {
constexpr uint32_t kOutFlagForceRerender = 0x400000;

struct ContextRegistry {
    QDR::CriticalSection lock;
    std::map<int32_t, PF_ContextH> contexts;
    int32_t next = 1;
};

ContextRegistry& Registry()
{
    static ContextRegistry registry;
    return registry;
}

PF_ContextH FindContext(int32_t id)
{
    ContextRegistry& r = Registry();
    QDR::CriticalSectionLock lock(r.lock);
    auto it = r.contexts.find(id);
    return it == r.contexts.end() ? nullptr : it->second;
}

void FreeContext(PF_ContextH h) { CwlDisposeHandle(reinterpret_cast<CwlHandle>(h)); }

// Each edge its low 16 bits, sign-extended.
PF_Rect Truncated(const KFRect& r)
{
    return PF_Rect{int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom)};
}

double Ratio(const qelmediatypes::PixelAspectRatio& par)
{
    return par.GetDenominator() ? double(par.GetNumerator()) / double(par.GetDenominator()) : 1.0;
}

std::vector<BE::IComponentParamRef> ComponentParams(const BE::IVideoFilter::Items& items, size_t count)
{
    std::vector<BE::IComponentParamRef> params;
    for (const auto& item : items)
        params.push_back(QDR::QueryInterfaceRef<BE::IComponentParam>(item));
    params.resize(count);
    return params;
}

template <class F>
PF_UtilFunc U(F f)
{
    return reinterpret_cast<PF_UtilFunc>(reinterpret_cast<void (*)()>(f));
}
KFHostHandles sNoHandles;
std::atomic<KFHostHandles*> sHandles{&sNoHandles};

int32_t Low16(int32_t v) { return int16_t(v); }

int32_t CursorNumber(int32_t n) { return n >= 0 && n < 80 ? n : 0; }

// The caller's click record into the event data and back.
void ClickToEvent(const KFClickRecord& c, PF_EventExtra& e)
{
    e.u[0] = c.when;
    e.u[1] = Low16(c.h);
    e.u[2] = Low16(c.v);
    e.u[3] = c.clickCount;
    e.u[4] = c.modifiers & kKFEventModifierMask;
    std::memcpy(&e.u[5], c.continuation, sizeof(c.continuation));
    auto* flags = reinterpret_cast<uint8_t*>(&e.u[9]);
    flags[0] = c.sendDrag ? 1 : 0;
    flags[1] = c.lastTime ? 1 : 0;
}

void EventToClick(const PF_EventExtra& e, KFClickRecord& c)
{
    c.when = e.u[0];
    c.h = e.u[1];
    c.v = e.u[2];
    c.clickCount = e.u[3];
    c.modifiers = e.u[4];
    std::memcpy(c.continuation, &e.u[5], sizeof(c.continuation));
    const auto* flags = reinterpret_cast<const uint8_t*>(&e.u[9]);
    c.sendDrag = flags[0] == 1 ? 1 : 0;
    c.lastTime = flags[1] == 1 ? 1 : 0;
}

void SetArea(PF_EventExtra& e, const KFRect& rect, int32_t area, int32_t paramIndex)
{
    if (area == 0)
        return;
    e.window_index = paramIndex + 1;
    e.area = area == 1 || area == 2 ? area : 0;
    const PF_Rect r = Truncated(rect);
    if (area == 2)
        e.control_frame = r;
    else if (area == 1)
        e.title_frame = r;
}

int32_t WindowType(PF_ContextH h) { return h && *h ? (*h)->windowType : -1; }
} // namespace

void SetKFHostHandles(KFHostHandles* handles) { sHandles.store(handles ? handles : &sNoHandles); }

QDR::Result MapEffectResult(PF_Err result)
{
    switch (result) {
    case 0: return 0;
    case 4: return kResultOutOfMemory;
    case 512:
    case 513:
    case 515:
    case 516:
    case 518:
    case 1024:
    case 1025:
    case 1027:
    case 1028: return kResultNotImplemented;
    case 514: return kResultUnknownContext;
    case 517: return int32_t(0xA00F0007);
    case 1026: return int32_t(0xA00F0003);
    default: return 0;
    }
}

int32_t PeekNextContextID()
{
    ContextRegistry& r = Registry();
    QDR::CriticalSectionLock lock(r.lock);
    return r.next;
}

bool SetContextDrawingReference(int32_t id, void* drawingReference)
{
    ContextRegistry& r = Registry();
    QDR::CriticalSectionLock lock(r.lock);
    auto it = r.contexts.find(id);
    if (it == r.contexts.end() || !it->second || !*it->second)
        return false;
    (*it->second)->drawingReference = drawingReference;
    return true;
}

bool KFVideoFilter::IsMotionEffect()
{
    if (!mIsMotionKnown) {
        mIsMotion = GetMatchName() == QDR::ImmutableString(kMatchnameMotion);
        mIsMotionKnown = true;
    }
    return mIsMotion;
}

bool KFVideoFilter::HasPendingUIUpdates()
{
    for (const auto& r : *mEffectReference.GetUpdateRecords())
        if (r.visibility || r.enabled || r.size || r.name || r.range || r.value)
            return true;
    return mEffectReference.GetAndClearUIChanged();
}

PF_Err KFVideoFilter::SendEffectEvent(PF_EventExtra& event, const qelmediatypes::TickTime& time,
                                      MultiCompoundAction* actions, bool collectForMotion)
{
    const qelmediatypes::TickTime clipTime = GetOffsetFromClipStart(mEffectReference, time, false);
    KFEffectReference ref;
    KFInData in;
    KFRenderState state;
    Items linked;
    int64_t duration = 0;
    {
        QDR::CriticalSectionLock lock(mLock);
        duration = GetClipDurationInFrames(mEffectReference, mFrameRate);
        SetUpSequence(clipTime, duration);
        ref = mEffectReference;
        in = mInData;
        state = mRenderState;
        linked = mLinkedItems;
    }
    qelmediatypes::TickTime remainder;
    in.SetEffectReference(ref);
    in.SetTime(clipTime, duration, GetClipSpeed(ref), remainder);
    ref.SetTimes(time, ref.GetCheckoutTimeBase());
    ref.SetModuleID(Module().GetModuleID());
    in.SetEffectReference(ref);

    const KFRect layer = ref.GetLayerRect();
    const qelmediatypes::PixelAspectRatio owner = ref.GetEffectPixelAspect();
    int32_t width = layer.Width();
    const double layerRatio = Ratio(ref.GetClipPixelAspectRatio());
    if (layerRatio != Ratio(owner) && Ratio(owner) != 0)
        width = int32_t(std::lround(double(width) * layerRatio / Ratio(owner)));
    in.SetWidth(width);
    in.SetHeight(layer.Height());
    state.SetWidth(uint32_t(std::max(0, width)));
    state.SetHeight(uint32_t(std::max(0, layer.Height())));
    state.SetPixelAspectRatio(owner);

    const KFParameterList* list = ref.GetParamList().get();
    std::vector<BE::IComponentParamRef> components;
    std::vector<PF_ParamDef*> defs;
    if (list) {
        components = ComponentParams(linked, size_t(std::max(0, list->GetCount() - 1)));
        KFLayerSource source;
        MakeRenderParams(source, ref, state);
        list->BuildParamArray(components, time, PF_Rect{layer.left, layer.top, layer.right, layer.bottom}, false, defs,
                              &source);
        in.SetParamCount(list->GetCount());
    }
    struct Checkin {
        const KFParameterList* list;
        std::vector<PF_ParamDef*>& defs;
        ~Checkin()
        {
            if (list)
                list->FreeParamArray(defs);
        }
    } checkin{list, defs};
    PF_ParamDef** params = defs.empty() ? nullptr : defs.data();

    KFRect centred;
    ComputeCentredLayerRect(centred, ref, state);
    in.SetWidth(centred.Width());
    in.SetHeight(centred.Height());
    PF_OutData out{};
    event.callback_ref = ref.AsProgPtr();
    event.callbacks[0] = U(&LayerToCompFixed);
    event.callbacks[1] = U(&CompToLayerFixed);
    event.callbacks[2] = U(&GetCompToLayerTransform);
    event.callbacks[3] = U(&GetLayerToCompTransform);
    event.callbacks[4] = U(&SourceToFrameFixed);
    event.callbacks[5] = U(&FrameToSourceFixed);
    event.callbacks[6] = U(&NotImplementedStub);
    event.callbacks[7] = U(&NotImplementedStub);
    PF_Err result = CallEffect(PF_Cmd_EVENT, in.GetInData(), &out, params, nullptr, &event, false);
    DropRenderClones();
    if (list) {
        // The effect may leave entries of the array null: they are skipped.
        for (int32_t i = 1; i < list->GetCount() && size_t(i) < defs.size(); ++i)
            if (defs[size_t(i)] && (defs[size_t(i)]->id & PF_ParamFlag_VALUE_CHANGED))
                result = NotifyUserChangedParameter(i, params);
        if ((collectForMotion || !IsMotionEffect()) && actions)
            list->WriteBack(time, components, uint32_t(std::max(0, layer.Width())),
                            uint32_t(std::max(0, layer.Height())), defs, *actions);
    }
    if (result == PF_Err_NONE && (out.out_flags & kOutFlagForceRerender))
        RequestRerender(time);
    return result;
}

QDR::Result KFVideoFilter::NewContext(int32_t windowValue, int32_t windowType, int32_t* outID,
                                      const qelmediatypes::TickTime& time, MultiCompoundAction& actions)
{
    CwlHandle handle = CwlNewHandleClear(uint32_t(sizeof(PF_Context)));
    if (!handle)
        return kResultOutOfMemory;
    auto* context = reinterpret_cast<PF_Context*>(*handle);
    context->magic = kPF_ContextMagic;
    context->windowType = windowType >= -1 && windowType <= 3 ? windowType : -1;
    context->windowValue = windowValue;
    PF_EventExtra event{};
    event.contextH = reinterpret_cast<PF_ContextH>(handle);
    event.e_type = PF_Event_NEW_CONTEXT;
    PF_Err result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    try {
        result = SendEffectEvent(event, time, &actions, true);
    } catch (...) {
        FreeContext(event.contextH);
        throw;
    }
    if (result == PF_Err_NONE) {
        ContextRegistry& r = Registry();
        QDR::CriticalSectionLock lock(r.lock);
        const int32_t id = r.next++;
        if (!r.contexts.emplace(id, event.contextH).second) {
            result = PF_Err_OUT_OF_MEMORY;
            FreeContext(event.contextH);
        } else if (outID) {
            *outID = id;
        }
    } else {
        FreeContext(event.contextH);
    }
    return MapEffectResult(result);
}

QDR::Result KFVideoFilter::CloseContext(int32_t id, const qelmediatypes::TickTime& time, MultiCompoundAction& actions)
{
    PF_ContextH handle = nullptr;
    {
        ContextRegistry& r = Registry();
        QDR::CriticalSectionLock lock(r.lock);
        auto it = r.contexts.find(id);
        if (it == r.contexts.end())
            return kResultUnknownContext;
        handle = it->second;
        r.contexts.erase(it);
    }
    PF_EventExtra event{};
    event.contextH = handle;
    event.e_type = PF_Event_CLOSE_CONTEXT;
    struct Free {
        PF_ContextH h;
        ~Free() { FreeContext(h); }
    } release{handle};
    return MapEffectResult(SendEffectEvent(event, time, &actions, true));
}

QDR::Result KFVideoFilter::ActivateContext(int32_t id, const qelmediatypes::TickTime& time,
                                           MultiCompoundAction& actions)
{
    PF_ContextH handle = FindContext(id);
    if (!handle)
        return kResultUnknownContext;
    PF_EventExtra event{};
    event.contextH = handle;
    event.e_type = PF_Event_ACTIVATE;
    return MapEffectResult(SendEffectEvent(event, time, &actions, true));
}

QDR::Result KFVideoFilter::DeactivateContext(int32_t id, const qelmediatypes::TickTime& time,
                                             MultiCompoundAction& actions)
{
    PF_ContextH handle = FindContext(id);
    if (!handle)
        return kResultUnknownContext;
    PF_EventExtra event{};
    event.contextH = handle;
    event.e_type = PF_Event_DEACTIVATE;
    return MapEffectResult(SendEffectEvent(event, time, &actions, true));
}

QDR::Result KFVideoFilter::DrawContext(int32_t id, const KFRect& update, int32_t area,
                                       const qelmediatypes::TickTime& time, int32_t areaIndex,
                                       MultiCompoundAction& actions, const AdornSafeAreasParams* safeAreas,
                                       bool drawControls)
{
    PF_ContextH handle = FindContext(id);
    if (!handle)
        return kResultUnknownContext;
    PF_EventExtra event{};
    event.contextH = handle;
    event.e_type = PF_Event_DRAW;
    if (!drawControls)
        event.in_flags |= PF_EI_DONT_DRAW;
    PF_Err result = PF_Err_NONE;
    KFHostHandles& handles = *sHandles.load();
    // The motion effect gets the host's box instead of a draw event.
    if (IsMotionEffect()) {
        handles.DrawMotionBox(*this, handle, time);
    } else {
        const PF_Rect r = Truncated(update);
        event.u[0] = r.left;
        event.u[1] = r.top;
        event.u[2] = r.right;
        event.u[3] = r.bottom;
        event.u[4] = 0;
        if (area != 0) {
            event.window_index = areaIndex + 1;
            event.area = area == 1 || area == 2 ? area : 0;
            if (area == 2)
                event.control_frame = r;
            else if (area == 1)
                event.title_frame = r;
        }
        result = SendEffectEvent(event, time, &actions, true);
    }
    if (WindowType(handle) != 2)
        handles.DrawControls(*this, handle, time);
    if (safeAreas) {
        const QDR::ParamRect<CRect> frame(mLayerOffset.left, mLayerOffset.top, mLayerOffset.right, mLayerOffset.bottom);
        DrawSafeAreas(HoneybellSupport::SDKCallback_GetHBBasicSuite(), handle, safeAreas, &frame);
    }
    return MapEffectResult(result);
}

QDR::Result KFVideoFilter::UserChangedParameter(const qelmediatypes::TickTime& time, int32_t index,
                                                MultiCompoundAction& actions)
{
    std::lock_guard backend(BE::GetBackendLock());
    QDR::CriticalSectionLock lock(mLock);
    SetUpSequence(GetOffsetFromClipStart(mEffectReference, time, false),
                  GetClipDurationInFrames(mEffectReference, mFrameRate));
    const KFParameterList* list = Params();
    if (!list)
        return 0;
    auto components = ComponentParams(mLinkedItems, size_t(std::max(0, list->GetCount() - 1)));
    KFLayerSource source;
    MakeRenderParams(source, mEffectReference, mRenderState);
    const KFRect layer = mEffectReference.GetLayerRect();
    std::vector<PF_ParamDef*> defs;
    list->BuildParamArray(components, time, PF_Rect{layer.left, layer.top, layer.right, layer.bottom}, false, defs,
                          &source);
    struct Checkin {
        const KFParameterList* list;
        std::vector<PF_ParamDef*>& defs;
        ~Checkin() { list->FreeParamArray(defs); }
    } checkin{list, defs};
    mInData.SetParamCount(list->GetCount());
    if (index + 1 < int32_t(defs.size()))
        (void)NotifyUserChangedParameter(index + 1, defs.data());
    list->WriteBack(time, components, uint32_t(std::max(0, layer.Width())), uint32_t(std::max(0, layer.Height())), defs,
                    actions);
    return 0;
}

QDR::Result KFVideoFilter::UpdateParametersUI(const qelmediatypes::TickTime& time, bool isSequenceTime)
{
    QDR::CriticalSectionLock lock(mLock);
    if ((Module().GetFlags() & PF_OutFlag_SEND_UPDATE_PARAMS_UI) == 0)
        return 0;
    mEffectReference.SetModuleID(Module().GetModuleID());
    mInData.SetEffectReference(mEffectReference);
    const qelmediatypes::TickTime clipTime = isSequenceTime ? SequenceToClipTime(mEffectReference, time) : time;
    SetUpSequence(GetOffsetFromClipStart(mEffectReference, time, isSequenceTime),
                  GetClipDurationInFrames(mEffectReference, mFrameRate));
    const KFParameterList* list = Params();
    std::vector<PF_ParamDef*> defs;
    if (list) {
        auto components = ComponentParams(mLinkedItems, size_t(std::max(0, list->GetCount() - 1)));
        KFLayerSource source;
        MakeRenderParams(source, mEffectReference, mRenderState);
        const KFRect layer = mEffectReference.GetLayerRect();
        list->BuildParamArray(components, clipTime, PF_Rect{layer.left, layer.top, layer.right, layer.bottom}, false,
                              defs, &source);
        mInData.SetParamCount(list->GetCount());
    }
    struct Checkin {
        const KFParameterList* list;
        std::vector<PF_ParamDef*>& defs;
        ~Checkin()
        {
            if (list)
                list->FreeParamArray(defs);
        }
    } checkin{list, defs};
    PF_OutData out{};
    const PF_Err result = CallEffect(PF_Cmd_UPDATE_PARAMS_UI, mInData.GetInData(), &out,
                                     defs.empty() ? nullptr : defs.data(), nullptr, nullptr, false);
    DropRenderClones();
    if (HasPendingUIUpdates())
        mIdleTimer.Start();
    return MapEffectResult(result);
}

bool KFVideoFilter::IsPointInsideLayer(KFPoint point, const KFRect& first, const KFRect& second,
                                       const qelmediatypes::TickTime& time)
{
    KFEffectReference ref;
    {
        QDR::CriticalSectionLock lock(mLock);
        ref = mEffectReference;
    }
    ref.SetTimes(SequenceToClipTime(ref, time), ref.GetCheckoutTimeBase());
    ref.SetAuxRect(first);
    ref.SetRenderRect(second);
    ref.SetSequenceRect(GetClipFrameBounds(ref));
    ref.SetEffectPixelAspect(GetOwnerPixelAspectRatio(ref));
    double x = point.h, y = point.v;
    ref.FrameToSource(x, y);
    ref.CompToLayerPoint(x, y);
    const int32_t px = int32_t(x), py = int32_t(y);
    const KFRect layer = ref.GetLayerRect();
    return layer.left <= px && px <= layer.right && layer.top <= py && py <= layer.bottom;
}

void KFVideoFilter::OnIdle(const QDR::Message&)
{
    mIdleCount.fetch_add(1, std::memory_order_relaxed);
    auto records = std::make_shared<VideoFilterUpdateUIMessage::Records>();
    {
        QDR::CriticalSectionLock lock(mLock);
        for (auto& r : *mEffectReference.GetUpdateRecords()) {
            const bool changed = r.visibility || r.enabled || r.size || r.name || r.range || r.value;
            if (!changed)
                continue;
            const int32_t kind = r.param ? r.param->GetParameterKind() : 0;
            if (r.param && kind != 10 && kind != 12 && kind != 17)
                records->push_back(r);
            r.visibility = r.enabled = r.size = r.name = r.range = r.value = false;
        }
    }
    QDR::StationUtils::BroadcastMessage(
        QDR::StationID(EffectHost::kVideoFilterNotifierStation),
        VideoFilterUpdateUIMessage(QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<VideoFilter*>(this)), records));
}

bool KFVideoFilter::SendEvent(int32_t type, PF_ContextH context, const KFRect& rect, int32_t area, KFClickRecord* click,
                              const qelmediatypes::TickTime& time, int32_t paramIndex, MultiCompoundAction& actions,
                              bool writeBack)
{
    zereviz::config::CheckInputContract(context != nullptr, "inContext", "KFVideoFilterEvents", 1);
    PF_EventExtra event{};
    event.contextH = context;
    event.e_type = type;
    if (click)
        ClickToEvent(*click, event);
    SetArea(event, rect, area, paramIndex);
    if (SendEffectEvent(event, time, &actions, writeBack) == PF_Err_NONE && click)
        EventToClick(event, *click);
    return (event.out_flags & PF_EO_HANDLED_EVENT) != 0;
}

bool KFVideoFilter::MouseDown(int32_t id, const KFRect& rect, int32_t area, KFClickRecord* click,
                              const qelmediatypes::TickTime& time, int32_t paramIndex, MultiCompoundAction& actions)
{
    PF_ContextH context = FindContext(id);
    (void)IsMotionEffect();
    KFHostHandles& handles = *sHandles.load();
    const KFClickRecord empty;
    const KFClickRecord& record = click ? *click : empty;
    using Hit = KFHostHandles::Hit;
    if (handles.Offer(Hit::Tangent, *this, context, record, time, actions)) {
        mInteraction[1] = true;
        return true;
    }
    if (context && WindowType(context) != 2 &&
        handles.Offer(Hit::PointControls, *this, context, record, time, actions)) {
        mInteraction[0] = true;
        (void)SendEvent(PF_Event_DO_CLICK, context, rect, area, click, time, paramIndex, actions, true);
        return true;
    }
    const struct {
        Hit hit;
        int mark;
    } rest[] = {{Hit::Keyframe, 2}, {Hit::Rotation, 5}, {Hit::Scale, 3}, {Hit::Position, 4}};
    for (const auto& r : rest)
        if (handles.Offer(r.hit, *this, context, record, time, actions)) {
            mInteraction[r.mark] = true;
            return true;
        }
    if (!context)
        return false;
    return SendEvent(PF_Event_DO_CLICK, context, rect, area, click, time, paramIndex, actions, true);
}

QDR::Result KFVideoFilter::MouseDrag(int32_t id, const KFRect& rect, int32_t area, KFClickRecord* click,
                                     const qelmediatypes::TickTime& time, int32_t paramIndex,
                                     MultiCompoundAction& actions, bool writeBack)
{
    PF_ContextH context = FindContext(id);
    const KFClickRecord empty;
    const bool hostDrag =
        mInteraction[0] || mInteraction[1] || mInteraction[2] || mInteraction[3] || mInteraction[4] || mInteraction[5];
    if (hostDrag) {
        // The point-control drag needs a view that shows them.
        if (!mInteraction[0] || (context && WindowType(context) != 2))
            (void)sHandles.load()->Drag(*this, context, click ? *click : empty, time, actions);
        return 0;
    }
    if (context)
        (void)SendEvent(PF_Event_DRAG, context, rect, area, click, time, paramIndex, actions, writeBack);
    return 0;
}

QDR::Result KFVideoFilter::Idle(int32_t id, const qelmediatypes::TickTime& time, MultiCompoundAction& actions)
{
    PF_ContextH context = FindContext(id);
    if (!context)
        return kResultUnknownContext;
    PF_EventExtra event{};
    event.contextH = context;
    event.e_type = PF_Event_IDLE;
    return MapEffectResult(SendEffectEvent(event, time, &actions, true));
}

QDR::Result KFVideoFilter::KeyDown(int32_t id, const KFKeyRecord* key, const qelmediatypes::TickTime& time,
                                   MultiCompoundAction& actions)
{
    PF_ContextH context = FindContext(id);
    if (!context)
        return kResultUnknownContext;
    PF_EventExtra event{};
    event.contextH = context;
    event.e_type = PF_Event_KEYDOWN;
    if (key) {
        event.u[0] = key->when;
        event.u[1] = Low16(key->h);
        event.u[2] = Low16(key->v);
        event.u[3] = key->keyCode;
        event.u[4] = key->modifiers & kKFEventModifierMask;
    }
    return MapEffectResult(SendEffectEvent(event, time, &actions, true));
}

QDR::Result KFVideoFilter::AdjustCursor(int32_t id, const KFRect& rect, int32_t area, KFCursorRecord* cursor,
                                        const qelmediatypes::TickTime& time, int32_t paramIndex,
                                        MultiCompoundAction& actions)
{
    const KFCursorRecord empty;
    if (IsMotionEffect()) {
        const int32_t choice = sHandles.load()->MotionCursor(*this, cursor ? *cursor : empty);
        if (cursor)
            cursor->cursor = CursorNumber(choice);
        return 0;
    }
    PF_ContextH context = FindContext(id);
    if (!context)
        return kResultUnknownContext;
    PF_EventExtra event{};
    event.contextH = context;
    event.e_type = PF_Event_ADJUST_CURSOR;
    if (cursor) {
        event.u[0] = Low16(cursor->h);
        event.u[1] = Low16(cursor->v);
        event.u[2] = cursor->modifiers & kKFEventModifierMask;
        event.u[3] = CursorNumber(cursor->cursor);
    }
    SetArea(event, rect, area, paramIndex);
    const PF_Err result = SendEffectEvent(event, time, &actions, true);
    if (cursor)
        cursor->cursor = CursorNumber(event.u[3]);
    return MapEffectResult(result);
}

} // namespace Zq
