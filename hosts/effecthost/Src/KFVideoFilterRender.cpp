// Rendering a frame through a KF effect: the one place that calls the
// effect, the render state, the lazy sequence set-up, the options dialog,
// the render instances (clones), the field decision and the effect step
// with its worlds, frame set-up, expanded outputs, render and set-down.
//
// Lock order: the Backend lock before the filter's mLock, on every path
// that takes both. A render on the filter itself (bit 15 of the second
// flags word) takes the Backend lock first, since its effect may reach the
// action executor while mLock is held.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "BE/Backend.h"
#include "BE/Sequence.h"
#include "IngestHost/MediaUtils.h"
#include "Memory/Memory.h"
#include "Kvx/MediaTypes.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "effecthost/KFClipTime.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFVideoFilter.h"
#include "effecthost/KFWorlds.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
constexpr char kSource[] = "KFVideoFilter";
// The buffer flags (0x40 and 0x200) are tested against the module's fixed flags, while the dialog,
// refresh and rerender flags are tested against the out_flags that a single call returns. Mixing
// up the two sources would miss the request.
constexpr uint32_t kOutFlagOutputExtent = 0x40;
constexpr uint32_t kOutFlagDialogRequest = 0x80;
constexpr uint32_t kOutFlagExpandsBuffer = 0x200;
constexpr uint32_t kOutFlagRefreshUI = 0x20000;
constexpr uint32_t kOutFlagForceRerender = 0x400000;
constexpr int32_t kWorldFlags = 2;
constexpr int32_t kBackgroundModeAlternative = 2;
// A linked item of this parameter kind makes an interlaced render run field by field even when
// nothing varies over time.
constexpr int32_t kLinkedItemFieldKind = 13;
// A parameter whose changes the effect wants to hear of (command 13).
constexpr uint32_t kParamFlagSupervise = 0x40;

// Keeps the position of each item, since parameter definitions are matched to components by index:
// an item without the interface still takes up an entry. The result has exactly count entries, so
// 3 items with a count of 5 end in two null references, and surplus items are cut off.
std::vector<BE::IComponentParamRef> ComponentParams(const BE::IVideoFilter::Items& items, size_t count)
{
    std::vector<BE::IComponentParamRef> params;
    params.reserve(count);
    for (const auto& item : items)
        params.push_back(QDR::QueryInterfaceRef<BE::IComponentParam>(item));
    params.resize(count);
    return params;
}

// A zero denominator counts as square pixels, so callers can divide by the result without checking
// for an unset aspect.
double Ratio(const qelmediatypes::PixelAspectRatio& par)
{
    return par.GetDenominator() ? double(par.GetNumerator()) / double(par.GetDenominator()) : 1.0;
}

PF_Rect AsPF(const KFRect& r) { return PF_Rect{r.left, r.top, r.right, r.bottom}; }

// One negative coordinate discards both: (-4, 10) becomes the default point, not (0, 10).
Kvx::FramePoint NonNegative(Kvx::FramePoint p) { return (p.x < 0 || p.y < 0) ? Kvx::FramePoint{} : p; }

// A frame that doesn't offer the buffer state interface is left as it is, without an error.
void ClearFrame(const FK::VideoFrameRef& frame)
{
    if (auto state = QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(frame))
        state->Clear();
}

// Zero bytes (transparent black in RGB) everywhere in a frame made to be
// overwritten but the rectangle a copy has just written.
void ClearAround(const FK::VideoFrameRef& frame, const Kvx::FrameRect& kept)
{
    // The offsets below count 4 bytes a pixel, so this suits only the two 8-bit four-channel RGB
    // formats for which RunEffect calls it. With a frame 1100 wide and columns 50 to 1050 kept,
    // each kept row loses bytes 0 to 199 and 4200 to 4399.
    const Kvx::FrameRect b = frame->GetBounds();
    const int32_t w = b.Width(), h = b.Height(), rb = frame->GetRowBytes();
    auto* base = static_cast<uint8_t*>(frame->GetPixels());
    // An empty rectangle means that no copy was made, and then every row is zeroed whole.
    const bool any = kept.Width() > 0 && kept.Height() > 0;
    for (int32_t y = 0; y < h; ++y) {
        // The product is formed in ptrdiff_t so that a large frame's row offset isn't computed in
        // 32 bits.
        uint8_t* row = base + ptrdiff_t(y) * rb;
        if (!any || y < kept.top || y >= kept.bottom) {
            std::memset(row, 0, size_t(w) * 4);
            continue;
        }
        // Both edges are clamped to the frame, so a rectangle reaching past a side can't make a
        // memset length negative or run off the row.
        std::memset(row, 0, size_t(std::clamp(kept.left, 0, w)) * 4);
        const int32_t right = std::clamp(kept.right, 0, w);
        std::memset(row + ptrdiff_t(right) * 4, 0, size_t(w - right) * 4);
    }
}

void TraceSetupFailure(PF_Err code)
{
    if (zereviz::debug::TraceEnabled("EffectHost", 1))
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
            "EffectHost", 1, "frame set-up failed with " + std::to_string(code) + "; nothing rendered"));
}

// A world for an effect call: a new ARGB world (transparent black when the
// host does not overwrite it whole) or one wrapping the frame, counted so
// that the clean-up disposes it once.
struct World {
    PF_LayerDef def{};
    bool made = false;

    bool MakeNew(int32_t width, int32_t height, qelmediatypes::PixelAspectRatio par, bool clear)
    {
        if (!NewRenderWorld(width, height, par, clear, &def))
            return false;
        made = true;
        return true;
    }
    // Gives the effect the frame's own pixels, so what it draws needs no copying back. Field 2
    // stands for the whole frame, 0 and 1 for one of its two fields, the same numbering as in
    // RunArgs.
    bool Wrap(const FK::VideoFrameRef& frame, int32_t field, qelmediatypes::FieldType fieldType)
    {
        if (!FK::NewPF_WorldFromExistingFrameKit(frame, &def, field != 2, fieldType, field != 0 ? 1 : 0))
            return false;
        made = true;
        return true;
    }
    // Does nothing to the data on a second call, because the first one resets both made and def.
    // RunEffect relies on this: it disposes the output early when enlarging or after a failed
    // render, and again at its end. There is no destructor, so the owner has to call this itself.
    void Dispose()
    {
        if (made && def.data)
            FK::DisposePF_WorldFromFrameKit(def.data);
        made = false;
        def = PF_LayerDef{};
    }
};
} // namespace

// Shrinks an oversized output by one factor for both axes, which keeps its shape, and moves the
// origin by half of what each axis loses, but not below 0. A width of twice the limit gives f =
// 0.5, so a height of 1000 becomes 500 and an origin.y of 300 becomes 300 - 250 = 50. A size
// exactly at the limit gives f = 1 and passes unchanged.
void LimitExpandedOutput(int32_t& width, int32_t& height, Kvx::FramePoint& origin)
{
    double f = 1.0;
    if (width >= kMaxExpandedWidth)
        f = std::min(f, double(kMaxExpandedWidth) / width);
    if (height >= kMaxExpandedHeight)
        f = std::min(f, double(kMaxExpandedHeight) / height);
    if (f >= 1.0)
        return;
    const int32_t w = int32_t(width * f), h = int32_t(height * f);
    origin.x = std::max(0, origin.x - (width - w) / 2);
    origin.y = std::max(0, origin.y - (height - h) / 2);
    width = w;
    height = h;
}

// Every effect command in these methods goes through here, so the module is cached on the effect
// reference before the effect can call back. The refresh flag is read whatever the return code,
// and is answered with a message posted to the UI thread because the caller may be a render
// holding mLock.
PF_Err KFVideoFilter::CallEffect(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                                 PF_LayerDef* output, void* extra, bool lastFlag)
{
    zereviz::config::CheckInputContract(in != nullptr, "in_data != NULL", kSource, 30);
    zereviz::config::CheckInputContract(out != nullptr, "out_data != NULL", kSource, 31);
    KFVideoFilterModule& module = Module();
    mEffectReference.SetCachedModule(mModule);
    const PF_Err code = module.CallEntryWithHandles(command, in, out, params, output, extra, lastFlag);
    if (out->out_flags & kOutFlagRefreshUI)
        QDR::StationUtils::PostMessageToUIThread(GetStationName(), KFFilterRefreshUIMessage(), false);
    return code;
}

// For callers that already know the frame size. Only the first sequence set-up may go on without
// one, through the unchecked variant.
void KFVideoFilter::ApplyRenderState()
{
    zereviz::config::CheckInputContract(mRenderState.GetWidth() > 0 && mRenderState.GetHeight() > 0,
                                        "mRenderState.GetWidth() > 0 && mRenderState.GetHeight() > 0", kSource, 32);
    ApplyRenderStateUnchecked();
}

// Copies mRenderState into both places an effect can read it from: its in-data and the effect
// reference. A change to mRenderState has no effect on them until this runs again, so each group
// of setters is followed by a call. The field type must be a real one even when the size is still
// zero.
void KFVideoFilter::ApplyRenderStateUnchecked()
{
    using namespace qelmediatypes;
    zereviz::config::CheckInputContract(mRenderState.GetFieldType() != kFieldType_Invalid &&
                                            mRenderState.GetFieldType() != kFieldType_Unknown,
                                        "mRenderState.GetFieldType() != qelmediatypes::kFieldType_Invalid && "
                                        "mRenderState.GetFieldType() != qelmediatypes::kFieldType_Unknown",
                                        kSource, 33);
    mInData.SetRenderState(mEffectReference, mRenderState, mFrameRate);
    mInData.SetQuality(mRenderState.GetQuality());
    mEffectReference.SetRenderState(mRenderState);
}

// Makes the sequence ready once and is cheap to call again, so the render and dialog paths both
// call it each time. They already hold mLock, so the lock has to be re-entrant. It may overwrite
// mRenderState, which is why those callers fill in their own state afterwards.
void KFVideoFilter::SetUpSequence(qelmediatypes::TickTime time, int64_t durationFrames)
{
    QDR::CriticalSectionLock lock(mLock);
    if (mSequenceSetUp) {
        // Set-up has been done but the data is in its flat form, so it has to be unflattened
        // before the effect is called. The render state is brought up to date first, from the
        // layer's size if it has one, since unflattening may call the effect.
        if (IsSequenceDataFlat()) {
            const KFRect layer = mEffectReference.GetLayerRect();
            if (layer.Width() > 0 && layer.Height() > 0) {
                mRenderState.SetWidth(uint32_t(layer.Width()));
                mRenderState.SetHeight(uint32_t(layer.Height()));
            }
            if (mRenderState.GetWidth() > 0 && mRenderState.GetHeight() > 0)
                ApplyRenderState();
            UnflattenSequenceData();
        }
        return;
    }
    // The in-data and the effect reference are filled before the set-up command below, because the
    // effect may read any of this while handling it.
    KFVideoFilterModule& module = Module();
    mInData.SetGlobalData(module.GetGlobalData());
    mEffectReference.SetModuleID(module.GetModuleID());
    mEffectReference.SetSequenceRect(GetClipFrameBounds(mEffectReference));
    mEffectReference.SetEffectPixelAspect(GetOwnerPixelAspectRatio(mEffectReference));
    if (mRenderState.GetWidth() == 0 || mRenderState.GetHeight() == 0) {
        // No render has given a size yet, so the layer rectangle stands in, or the render
        // rectangle if the layer is empty. Negative sizes are raised to 0 before the unsigned
        // cast, which would otherwise turn them into huge values.
        KFRect r = mEffectReference.GetLayerRect();
        if (r.Width() <= 0 || r.Height() <= 0)
            r = mEffectReference.GetRenderRect();
        mRenderState.SetWidth(uint32_t(std::max(0, r.Width())));
        mRenderState.SetHeight(uint32_t(std::max(0, r.Height())));
        mRenderState.SetFieldType(qelmediatypes::kFieldType_Progressive);
        mRenderState.SetRenderedField(2);
        mRenderState.SetQuality(4);
        // A filter without a clip or rectangles (the render graph sets
        // neither) learns its size from the render that follows.
        if (mRenderState.GetWidth() > 0 && mRenderState.GetHeight() > 0)
            ApplyRenderState();
        else
            ApplyRenderStateUnchecked();
    }
    PF_OutData out{};
    // A duration of 0 from the caller means "not known" and is replaced by the clip's own length
    // in frames.
    if (durationFrames == 0)
        durationFrames = GetClipDurationInFrames(mEffectReference, mFrameRate);
    qelmediatypes::TickTime remainder;
    mInData.SetTime(time, durationFrames, mEffectReference.GetClipSpeed(), remainder);
    // Sequence data that is already there, as in a clone that was given a copy, must not be
    // replaced, so the effect isn't asked to set up again.
    if (!mInData.GetSequenceData()) {
        if (CallEffect(PF_Cmd_SEQUENCE_SETUP, mInData.GetInData(), &out, nullptr, nullptr, nullptr, true) ==
            PF_Err_NONE) {
            mInData.SetSequenceData(out.sequence_data);
            mInData.SetSequenceFlag(0);
            // The request is only noted here; the dialog can't be opened in the middle of set-up
            // with the lock held.
            if (out.out_flags & kOutFlagDialogRequest)
                mDialogRequested = true;
        }
    }
    // Set whether or not the effect accepted the command, so later calls take the short branch at
    // the top instead of sending it again.
    mSequenceSetUp = true;
}

// Tells the effect about a change only if the parameter asked to be supervised; with no array or
// no definition there is no call and the result is no error. The caller must keep index within the
// array. The clones are dropped in every case, as they were copied before the change and would
// render with the old state.
PF_Err KFVideoFilter::NotifyUserChangedParameter(int32_t index, PF_ParamDef** params)
{
    PF_Err code = PF_Err_NONE;
    const PF_ParamDef* def = params ? params[index] : nullptr;
    if (def && (def->flags & kParamFlagSupervise)) {
        PF_OutData out{};
        // The effect receives the address of this copy as the extra argument, so index itself
        // can't be altered by the call.
        int32_t changed = index;
        code = CallEffect(PF_Cmd_USER_CHANGED_PARAM, mInData.GetInData(), &out, params, nullptr, &changed, false);
    }
    DropRenderClones();
    return code;
}

// Empties both lists by swapping them into locals, which let go of their references on return. A
// busy clone lives on through the reference its renderer holds, and ReleaseRenderInstance then
// finds it in neither list and doesn't keep it.
void KFVideoFilter::DropRenderClones()
{
    std::vector<QDR::InterfaceRef<KFVideoFilter>> idle, busy;
    {
        QDR::CriticalSectionLock lock(mLock);
        idle.swap(mIdleRenderClones);
        busy.swap(mBusyRenderClones);
    }
    // Released outside the lock: a clone's set-down calls its effect.
}

size_t KFVideoFilter::GetIdleRenderCloneCount() const
{
    QDR::CriticalSectionLock lock(mLock);
    return mIdleRenderClones.size();
}

size_t KFVideoFilter::GetBusyRenderCloneCount() const
{
    QDR::CriticalSectionLock lock(mLock);
    return mBusyRenderClones.size();
}

// Hands out a clone so that renders can overlap without sharing one filter's state. An empty
// result means the module has bit 15 set and the render must run on the filter itself. Idle clones
// are reused first, so the pool grows only when more renders overlap than before. Each clone
// obtained here must go back through ReleaseRenderInstance.
QDR::InterfaceRef<KFVideoFilter> KFVideoFilter::AcquireRenderInstance()
{
    if (Module().GetFlag2Bit15())
        return {};
    QDR::InterfaceRef<KFVideoFilter> instance;
    {
        QDR::CriticalSectionLock lock(mLock);
        if (!mIdleRenderClones.empty()) {
            // The move from idle to busy happens under one lock, so two threads can't take the
            // same clone.
            instance = mIdleRenderClones.back();
            mIdleRenderClones.pop_back();
            mBusyRenderClones.push_back(instance);
            return instance;
        }
    }
    // A new clone copies the sequence data, which may call the effect.
    instance = CloneFilter();
    // Cloning ran without the lock, so it is taken again just to record the clone as busy; without
    // that entry the release would discard it.
    QDR::CriticalSectionLock lock(mLock);
    mBusyRenderClones.push_back(instance);
    return instance;
}

void KFVideoFilter::ReleaseRenderInstance(const QDR::InterfaceRef<KFVideoFilter>& instance)
{
    // An empty reference is the case where the filter rendered by itself, and there is nothing to
    // return.
    if (!instance)
        return;
    QDR::CriticalSectionLock lock(mLock);
    auto it = std::find(mBusyRenderClones.begin(), mBusyRenderClones.end(), instance);
    if (it == mBusyRenderClones.end())
        return; // dropped while it rendered
    mBusyRenderClones.erase(it);
    mIdleRenderClones.push_back(instance);
}

// Runs the effect's dialog on the filter itself, not on a clone, because the values chosen there
// must reach this filter's parameters. The frame drawn on is a local one and is dropped at the
// end; what comes out is the action holding the parameter changes and, if the effect asks, a
// request to render again.
QDR::Result KFVideoFilter::ShowOptionsDialog(const qelmediatypes::TickTime& clipTime,
                                             const qelmediatypes::TickTime& sequenceTime, BE::VideoFrameRef source,
                                             BE::ObjectRef, int64_t durationFrames, BE::ObjectRef,
                                             BE::IActionRef& outAction)
{
    zereviz::config::CheckInputContract(sequenceTime >= qelmediatypes::kTime_Zero,
                                        "inSequenceTime >= qelmediatypes::kTime_Zero", kSource, 40);
    zereviz::config::CheckInputContract(bool(source), "inSource != NULL", kSource, 41);
    StopAllPlayers();
    bool force = false;
    QDR::Result result;
    {
        QDR::CriticalSectionLock lock(mLock);
        DropRenderClones();
        // Comes before the render state is filled in, since a first set-up writes its own size,
        // field type and quality into mRenderState.
        SetUpSequence(GetOffsetFromClipStart(mEffectReference, sequenceTime, true), durationFrames);
        const Kvx::FrameRect bounds = source->GetBounds();
        mRenderState.SetWidth(uint32_t(bounds.Width()));
        mRenderState.SetHeight(uint32_t(bounds.Height()));
        mRenderState.SetPixelAspectRatio(source->GetPixelAspectRatio());
        mRenderState.SetFieldType(qelmediatypes::kFieldType_Progressive);
        mRenderState.SetRenderedField(2);
        mRenderState.SetQuality(2);
        ApplyRenderState();
        const int64_t frameNumber = sequenceTime.ToFrame64(mFrameRate);
        FK::VideoFrameRef destination;
        const int32_t created = FK::CreateVideoFrame(destination, source->GetPixelFormat(), bounds.Width(),
                                                     bounds.Height(), source->GetPixelAspectRatio(), false, false);
        // The creation code is returned as it is, and outAction stays untouched.
        if (created < 0)
            return created;
        if (!destination)
            throw QDR::NullInterfaceException();
        destination->SetOrigin(source->GetOrigin());
        RunArgs args;
        args.paramTime = args.effectTime = clipTime;
        args.frameNumber = frameNumber;
        args.durationFrames = durationFrames;
        args.source = source;
        args.destination = &destination;
        // A dialog works on the whole progressive frame, never on single fields.
        args.field = 2;
        args.linkedItems = &mLinkedItems;
        args.dialog = true;
        args.action = &outAction;
        args.forceRerender = &force;
        result = RunEffect(args);
    }
    // Asked for only after mLock is released, so that whatever the request sets off doesn't run
    // under this filter's lock.
    if (force)
        RequestRerender(clipTime);
    return result;
}

QDR::Result KFVideoFilter::RenderFrame(const qelmediatypes::TickTime& parameterTime,
                                       const qelmediatypes::TickTime& effectTime, const BE::FrameRate& rate,
                                       int64_t frameNumber, int64_t durationFrames, BE::VideoFrameRef source,
                                       BE::VideoFrameRef convertedSource, BE::ObjectRef renderContext,
                                       const BE::RenderParams* params, const Items& linkedItems,
                                       BE::VideoFrameRef& outFrame)
{
    QDR::InterfaceRef<KFVideoFilter> instance = AcquireRenderInstance();
    // Returns the clone on every way out, exceptions included. It is declared after instance and
    // so destroyed before it, which keeps the reference valid while the destructor uses it.
    struct Release {
        KFVideoFilter& owner;
        const QDR::InterfaceRef<KFVideoFilter>& instance;
        ~Release() { owner.ReleaseRenderInstance(instance); }
    } release{*this, instance};
    // Everything from here on uses the target's own lock, render state and effect reference, so
    // renders on different clones don't wait for each other's mLock.
    KFVideoFilter& target = instance ? *instance.Get_NoThrow() : *this;
    return target.RenderEffectFrame(parameterTime, effectTime, rate, frameNumber, durationFrames, source,
                                    convertedSource, renderContext, params, linkedItems, outFrame);
}

// Renders one frame on this instance. It readies the destination, lends the caller's linked items
// and context to the effect reference, decides between one whole-frame pass and two field passes,
// and runs RunEffect for each. outFrame is assigned only on success; a failure leaves it as the
// caller passed it.
QDR::Result KFVideoFilter::RenderEffectFrame(const qelmediatypes::TickTime& parameterTime,
                                             const qelmediatypes::TickTime& effectTime, const BE::FrameRate& rate,
                                             int64_t frameNumber, int64_t durationFrames,
                                             const BE::VideoFrameRef& source, const BE::VideoFrameRef& convertedSource,
                                             const BE::ObjectRef& renderContext, const BE::RenderParams* params,
                                             const Items& linkedItems, BE::VideoFrameRef& outFrame)
{
    using namespace qelmediatypes;
    zereviz::config::CheckInputContract(bool(source), "inSource != NULL", kSource, 50);
    zereviz::config::CheckInputContract(rate > kFrameRate_Zero, "inFrameRate > qelmediatypes::kFrameRate_Zero", kSource,
                                        51);
    if (!params)
        throw QDR::NullInterfaceException();
    const int32_t width = params->right - params->left, height = params->bottom - params->top;
    // Made without clearing: a frame taken again from the render pool holds
    // what its last user left until the effect (or, for an 8-bit effect,
    // the copy of its world) writes it; a failed frame set-up clears it.
    FK::VideoFrameRef destination;
    const int32_t created =
        AcquireRenderFrame(destination, source->GetPixelFormat(), width, height, params->pixelAspectRatio);
    if (created < 0)
        return created;
    if (!destination)
        throw QDR::NullInterfaceException();
    destination->SetOrigin(source->GetOrigin());

    // Declared outside the mLock block so that it is locked before mLock and unlocked after it. It
    // stays empty when the module lacks bit 15.
    std::unique_lock<QDR::CriticalSection> backend;
    if (Module().GetFlag2Bit15())
        backend = std::unique_lock<QDR::CriticalSection>(BE::GetBackendLock());
    QDR::Result result;
    qelmediatypes::FieldType fieldType = kFieldType_Progressive;
    {
        QDR::CriticalSectionLock lock(mLock);
        mRenderContext = BE::ObjectRef(QDR::QueryInterfaceRef<BE::IRenderContext>(renderContext));
        // The previous items are put back after the render, because the instance may be the filter
        // itself and the lent ones belong to this call only.
        const Items saved = mLinkedItems;
        mLinkedItems = linkedItems;
        mEffectReference.SetComponentParams(ComponentParams(linkedItems, linkedItems.size()));
        mEffectReference.SetRenderInterface(mRenderContext);
        mEffectReference.SetFrameRate(rate);
        // Equal times mean there is no remapping between parameters and clip, so checkouts are
        // based on the clip's start, or on zero without a clip. When the times differ, the base is
        // zero and mapping is switched on.
        if (parameterTime == effectTime) {
            auto item = QDR::QueryInterfaceRef<BE::ITrackItem>(mEffectReference.GetClipTrackItem());
            mEffectReference.SetTimes(mEffectReference.GetCurrentTime(), item ? item->GetStart() : kTime_Zero);
            mEffectReference.SetNoTimeMapping(true);
        } else {
            mEffectReference.SetTimes(mEffectReference.GetCurrentTime(), kTime_Zero);
            mEffectReference.SetNoTimeMapping(false);
        }
        // The media model's clips never run backwards.
        mEffectReference.SetClipSpeed(GetClipSpeed(mEffectReference));

        bool separate = false;
        // Two passes cost twice the effect's work, so they need an interlaced request, a scale
        // above one half and something that can differ between the fields: an interlaced source, a
        // filter or linked item that varies over time, or an item of the special kind. An
        // upper-first request at full scale with a progressive source and constant parameters is
        // thus rendered once, as progressive.
        if (params->fieldType != kFieldType_Progressive && params->scale > 0.5f) {
            const FieldType sourceField = source->GetFieldType();
            separate = sourceField == kFieldType_UpperFirst || sourceField == kFieldType_LowerFirst || VariesOverTime();
            for (const auto& item : linkedItems) {
                if (separate)
                    break;
                if (auto p = QDR::QueryInterfaceRef<BE::IComponentParam>(item))
                    separate = p->IsTimeVarying() || p->GetParameterKind() == kLinkedItemFieldKind;
            }
        }
        fieldType = separate ? FieldType(params->fieldType) : kFieldType_Progressive;
        destination->SetFieldType(fieldType);

        SetUpSequence(effectTime, durationFrames);
        // Must be set before ApplyRenderState below, which passes mFrameRate on to the in-data.
        mFrameRate = rate;
        mRenderState.SetWidth(uint32_t(width));
        mRenderState.SetHeight(uint32_t(height));
        mRenderState.SetPixelAspectRatio(params->pixelAspectRatio);
        mRenderState.SetFieldType(fieldType);
        mRenderState.SetRenderedField(2);
        mRenderState.SetQuality(params->quality);
        mRenderState.SetScale(params->scale);
        // Clears what an earlier field render on this instance left behind; RunEffect switches it
        // on again if this one needs it.
        mRenderState.SetHalfHeight(false);
        ApplyRenderState();

        RunArgs args;
        args.paramTime = parameterTime;
        args.effectTime = effectTime;
        args.frameNumber = frameNumber;
        args.durationFrames = durationFrames;
        args.source = source;
        args.alternative = convertedSource;
        // The converted source is offered only when its pixel format is one the module accepts as
        // a background; otherwise RunEffect clears the background.
        args.useAlternative = convertedSource && Module().SupportsBackgroundFormat(convertedSource->GetPixelFormat());
        // Passed by address because RunEffect may put another frame in its place. The second field
        // pass then draws into that same frame, and the lines after the lock finish whichever
        // frame is there in the end.
        args.destination = &destination;
        args.linkedItems = &mLinkedItems;
        if (!separate) {
            args.field = 2;
            result = RunEffect(args);
        } else {
            args.field = 0;
            args.halfHeight = true;
            result = RunEffect(args);
            // The first pass may have halved the height in mRenderState. Without this reset the
            // second would halve it again, taking 1080 to 540 and then to 270.
            mRenderState.SetHeight(uint32_t(height));
            ApplyRenderState();
            if (result >= 0) {
                // The second field lies half a frame later: at 10000 ticks a frame, both times
                // move on by 5000. Shifting them together keeps the distance between parameter and
                // effect time.
                const TickTime half = TickTime::TicksToTime(rate.GetTicksPerFrame() / 2);
                args.field = 1;
                args.paramTime = parameterTime + half;
                args.effectTime = effectTime + half;
                result = RunEffect(args);
            }
        }
        mLinkedItems = saved;
        mEffectReference.SetComponentParams(ComponentParams(saved, saved.size()));
        mRenderContext = nullptr;
        mEffectReference.SetRenderInterface({});
    }
    if (result >= 0) {
        destination->SetComplete(true);
        // Set again because the frame may no longer be the one marked before the render.
        destination->SetFieldType(fieldType);
        outFrame = destination;
    }
    return result;
}

// Fills in-data, the pixel aspects and the out-data defaults for the next command. RunEffect calls
// it with no geometry for a dialog, with extentOut before frame set-up, and with rect and origin
// before the render, once the output size is settled. It reads mRenderState, so that has to be
// final for the pass beforehand.
void KFVideoFilter::FrameGeometry(const FK::VideoFrameRef& source, const FK::VideoFrameRef& destination,
                                  PF_ParamDef* input, PF_LayerDef* output, PF_OutData& out, const Geometry& g)
{
    const bool half = mRenderState.GetHalfHeight();
    Kvx::FrameRect sourceRect = source->GetBounds();
    Kvx::FramePoint sourceOrigin = NonNegative(source->GetOrigin());
    // In a field pass the effect sees half the lines, so a source of 1080 lines gives a rectangle
    // of 540 and an origin.y of 9 becomes 4. The in-data's source origin is doubled again to
    // whole-frame lines, giving 8 if the centred offset is 0.
    if (half) {
        sourceRect.top /= 2;
        sourceRect.bottom /= 2;
        sourceOrigin.y /= 2;
    }
    KFRect centred;
    ComputeCentredLayerRect(centred, mEffectReference, mRenderState);
    mInData.SetExtentHint(KFRect{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom});
    mInData.SetSourceOrigin(sourceOrigin.x + centred.left, (sourceOrigin.y + centred.top) * (half ? 2 : 1));

    KFRect layer = mEffectReference.GetLayerRect();
    double layerRatio = Ratio(mEffectReference.GetClipPixelAspectRatio());
    const double stateRatio = Ratio(mRenderState.GetPixelAspectRatio());
    // A filter in a render graph has no layer rectangle: its layer is the
    // frame it renders, else the effect would see a layer of no size. The
    // same where the clip's rectangle is fitted to the sequence: the render
    // fits the clip after its effects, so they get it at its own size.
    const Kvx::FrameRect rendered = source->GetBounds();
    if (layer.Width() <= 0 || layer.Height() <= 0 || layer.Width() != rendered.Width() ||
        layer.Height() != rendered.Height()) {
        const Kvx::FrameRect bounds = rendered;
        layer = KFRect{0, 0, bounds.Width(), bounds.Height()};
        // With the ratio equal to the render state's, corrected() returns the width unchanged, as
        // is right for a size taken from the rendered frame.
        layerRatio = stateRatio;
    }
    // Converts a width from its own pixel aspect to that of the render: 720 pixels at a ratio of
    // 1.5 become 1080 where the render uses 1.0. Equal ratios skip the arithmetic, and a zero
    // render ratio is never divided by.
    auto corrected = [&](int32_t w, double ratio) {
        return ratio != stateRatio && stateRatio != 0 ? int32_t(std::lround(double(w) * ratio / stateRatio)) : w;
    };
    mInData.SetWidth(corrected(layer.Width(), layerRatio));
    mInData.SetHeight(layer.Height());
    mInData.SetOutputOrigin(0, 0);

    const qelmediatypes::PixelAspectRatio sourcePar = source->GetPixelAspectRatio();
    if (input) {
        input->u.ld.pix_aspect_num = uint32_t(sourcePar.GetNumerator());
        input->u.ld.pix_aspect_den = sourcePar.GetDenominator();
    }
    if (output) {
        const qelmediatypes::PixelAspectRatio destPar = destination->GetPixelAspectRatio();
        output->pix_aspect_num = uint32_t(destPar.GetNumerator());
        output->pix_aspect_den = destPar.GetDenominator();
    }
    // These are defaults: an effect that leaves them alone during frame set-up has asked for an
    // output the size of the source with no offset.
    out.origin = PF_Point{0, 0};
    out.width = sourceRect.Width();
    out.height = sourceRect.Height();

    // Only a layer that starts left of or above the frame shifts the corner; a positive offset
    // counts as 0. The vertical value is doubled in a field pass to count whole-frame lines.
    const int32_t cornerX = std::min(centred.left, 0);
    const int32_t cornerY = std::min(centred.top, 0) * (half ? 2 : 1);
    if (g.extentOut) {
        const KFRect second = mEffectReference.GetRenderRect();
        const double ownerRatio = Ratio(GetOwnerPixelAspectRatio(mEffectReference));
        const double scale = mRenderState.GetScale();
        // The extent covers the larger of layer and render rectangle on each axis, then follows
        // the render scale. A layer 1920 wide beside a rectangle of 1280 at scale 0.5 gives 960,
        // and a corner of -100 leaves 860. RunEffect uses this as the least size of an expanded
        // output.
        const int32_t w = std::max(corrected(layer.Width(), layerRatio), corrected(second.Width(), ownerRatio));
        const int32_t h = std::max(layer.Height(), second.Height());
        KFRect extent{layer.left, layer.top, layer.left + int32_t(std::lround(w * scale)),
                      layer.top + int32_t(std::lround(h * scale))};
        extent.right += cornerX;
        extent.bottom += cornerY;
        *g.extentOut = extent;
    }
    const uint32_t effectFlags = Module().GetFlags();
    // Taken only once the output has its final size. In a field pass the in-data's origin counts
    // field lines and the out-data's whole-frame lines: with no centred offset, an origin of (50,
    // 20) is given as (50, 10) in one and (50, 20) in the other.
    if ((effectFlags & kOutFlagExpandsBuffer) && g.rect && g.origin) {
        mInData.SetOutputOrigin(g.origin->x + cornerX,
                                (half ? g.origin->y / 2 : g.origin->y) + std::min(centred.top, 0));
        out.origin.h = int32_t(int16_t(g.origin->x + centred.left));
        out.origin.v = int32_t(int16_t(g.origin->y + centred.top * (half ? 2 : 1)));
        out.width = g.rect->Width();
        out.height = g.rect->Height();
        destination->SetOrigin(*g.origin);
    } else if ((effectFlags & kOutFlagExpandsBuffer) && (effectFlags & kOutFlagOutputExtent)) {
        // While the size is still open, an effect with both flags gets a hint wide enough not to
        // limit what it asks for.
        mInData.SetExtentHint(KFRect{-32000, -32000, 32000, 32000});
    }
}

// Carries one pass through the effect, either the dialog or frame set-up, render and set-down. A
// negative result is a failure, and later steps check for it before going on. On return the
// destination reference may name a different frame, and mRenderState holds this pass's size, which
// the caller resets before another pass.
QDR::Result KFVideoFilter::RunEffect(const RunArgs& a)
{
    zereviz::config::CheckInputContract(bool(a.source), "inSource != NULL", kSource, 60);
    zereviz::config::CheckInputContract(a.destination && *a.destination, "inOutDestination != NULL", kSource, 61);
    FK::VideoFrameRef& destination = *a.destination;
    QDR::Result result = kResultRenderDone;
    // An effect limited to 8 bits works in separate worlds that are copied from and to the frames,
    // at full height; any other draws straight into wrapped frames, with the height halved in a
    // field pass.
    const bool eightBit = IsModuleEightBitOnly();
    PF_OutData out{};
    if (!eightBit && a.halfHeight) {
        mRenderState.SetHeight(mRenderState.GetHeight() >> 1);
        mRenderState.SetHalfHeight(true);
    }
    mRenderState.SetRenderedField(a.field);
    ApplyRenderState();

    const KFParameterList* list = Params();
    std::vector<BE::IComponentParamRef> components;
    std::vector<PF_ParamDef*> defs;
    if (list) {
        // Entry 0 of the parameter array is the input layer and has no component, hence one fewer
        // than the list. The max keeps an empty list from turning -1 into a huge size_t.
        components = ComponentParams(*a.linkedItems, size_t(std::max(0, list->GetCount() - 1)));
        KFLayerSource layer;
        MakeRenderParams(layer, mEffectReference, mRenderState);
        layer.inputFrame = a.source;
        layer.wrapFrame = !eightBit;
        list->BuildParamArray(components, a.paramTime, AsPF(mEffectReference.GetLayerRect()), true, defs, &layer);
        mInData.SetParamCount(list->GetCount());
    }
    // Frees the definitions on every way out, exceptions included. They must outlive the last
    // effect call, as frame set-down still receives the array.
    struct Checkin {
        const KFParameterList* list;
        std::vector<PF_ParamDef*>& defs;
        ~Checkin()
        {
            if (list)
                list->FreeParamArray(defs);
        }
    } checkin{list, defs};
    PF_ParamDef** paramArray = defs.empty() ? nullptr : defs.data();
    PF_ParamDef* input = defs.empty() ? nullptr : defs[0];

    qelmediatypes::TickTime remainder;
    mInData.SetTime(a.effectTime, a.durationFrames, mEffectReference.GetClipSpeed(), remainder);
    mEffectReference.SetTimes(a.effectTime, mEffectReference.GetCheckoutTimeBase());

    World alternative, output;
    if (a.useAlternative && a.alternative) {
        const Kvx::FrameRect b = a.alternative->GetBounds();
        bool ok;
        if (eightBit) {
            ok = alternative.MakeNew(b.Width(), b.Height(), a.alternative->GetPixelAspectRatio(), false);
            if (ok)
                CopyFrameToWorld(a.alternative, &alternative.def, mRenderState);
        } else {
            ok = alternative.Wrap(a.alternative, a.field, mRenderState.GetFieldType());
        }
        // The effect reference now holds a pointer to a local variable, which is why the
        // background is reset before this method returns.
        if (ok)
            mEffectReference.SetBackground(&alternative.def, kBackgroundModeAlternative);
        else
            result = kResultWorldAllocationFailed;
    } else {
        mEffectReference.SetBackground(nullptr, -1);
    }
    // Used again after enlarging, when the output has to be rebuilt for the new frame. The flags
    // are written last because making the world fills in def.
    auto MakeOutput = [&](const FK::VideoFrameRef& frame) {
        const Kvx::FrameRect b = frame->GetBounds();
        const bool ok = eightBit ? output.MakeNew(b.Width(), b.Height(), frame->GetPixelAspectRatio(), true)
                                 : output.Wrap(frame, a.field, mRenderState.GetFieldType());
        if (!ok)
            return false;
        output.def.world_flags = kWorldFlags;
        return true;
    };
    if (result >= 0 && !MakeOutput(destination))
        result = kResultWorldAllocationFailed;

    if (result >= 0 && a.dialog) {
        FrameGeometry(a.source, destination, input, &output.def, out, {});
        if (CallEffect(PF_Cmd_DO_DIALOG, mInData.GetInData(), &out, paramArray, &output.def, nullptr, false) !=
            PF_Err_NONE) {
            DropRenderClones();
            result = kResultEffectFailed;
        } else {
            DropRenderClones();
            if (list) {
                // Starts at 1 because entry 0 is the input layer. The effect hears of changed
                // parameters before WriteBack reads the same definitions, so values it adjusts in
                // reply become part of the action too.
                for (int32_t i = 1; i < list->GetCount() && size_t(i) < defs.size(); ++i)
                    if (defs[size_t(i)] && (defs[size_t(i)]->id & PF_ParamFlag_VALUE_CHANGED))
                        (void)NotifyUserChangedParameter(i, paramArray);
                MultiCompoundAction actions;
                const KFRect layerRect = mEffectReference.GetLayerRect();
                list->WriteBack(a.paramTime, components, uint32_t(std::max(0, layerRect.Width())),
                                uint32_t(std::max(0, layerRect.Height())), defs, actions);
                auto combined = actions.GetCombinedCompoundAction();
                // An empty action is not handed out, so the caller's reference stays unset when
                // the dialog changed nothing.
                if (combined && !combined->IsEmpty() && a.action)
                    *a.action = QDR::QueryInterfaceRef<BE::IAction>(combined);
            }
            if (a.forceRerender)
                *a.forceRerender = (out.out_flags & kOutFlagForceRerender) != 0;
            if (Module().GetFlags() & PF_OutFlag_SEND_UPDATE_PARAMS_UI) {
                // A fresh out-data is used so that this call can't disturb the flags read from the
                // dialog's own.
                PF_OutData update{};
                (void)CallEffect(PF_Cmd_UPDATE_PARAMS_UI, mInData.GetInData(), &update, paramArray, nullptr, nullptr,
                                 false);
                DropRenderClones();
                if (mEffectReference.GetAndClearUIChanged())
                    mIdleTimer.Start();
            }
        }
    } else if (result >= 0) {
        KFRect extent;
        Geometry g;
        g.extentOut = &extent;
        FrameGeometry(a.source, destination, input, &output.def, out, g);
        // The effect may now change the output size and origin that FrameGeometry has just put
        // into the out-data.
        const PF_Err setup =
            CallEffect(PF_Cmd_FRAME_SETUP, mInData.GetInData(), &out, paramArray, &output.def, nullptr, false);
        // A refused set-up still counts as a finished render: the result stays as it was, the
        // frame is cleared, and neither render nor set-down is called.
        if (setup != PF_Err_NONE) {
            TraceSetupFailure(setup);
            ClearFrame(destination);
        } else {
            // The output the effect asked for.
            const bool half = mRenderState.GetHalfHeight();
            KFRect centred;
            ComputeCentredLayerRect(centred, mEffectReference, mRenderState);
            const Kvx::FrameRect destBounds = destination->GetBounds();
            const Kvx::FramePoint destOrigin = NonNegative(destination->GetOrigin());
            // The size the effect asked for, with its origin moved back by the same negative
            // corner that FrameGeometry applies.
            Kvx::FrameRect rect{0, 0, out.width, out.height};
            Kvx::FramePoint origin{out.origin.h - std::min(centred.left, 0),
                                   out.origin.v - std::min(centred.top, 0) * (half ? 2 : 1)};
            if (Module().GetFlags() & kOutFlagExpandsBuffer) {
                // A negative origin is turned into extra size: x = -10 with a width of 100 becomes
                // x = 0 with a width of 110.
                if (origin.x < 0) {
                    rect.right += -origin.x;
                    origin.x = 0;
                }
                if (origin.y < 0) {
                    rect.bottom += -origin.y;
                    origin.y = 0;
                }
                // Whatever the effect asked for, the output is never smaller than the extent
                // measured from its origin.
                rect.right = std::max(rect.right, origin.x + extent.Width());
                rect.bottom = std::max(rect.bottom, origin.y + extent.Height());
                // The first field is already in the destination, perhaps enlarged, so the second
                // pass may only grow it. With a destination 1000 wide and its origin at 30, a
                // request at 20 moves to 30 and widens by 10, and a request at 40 needs at least
                // 40 + 1000 - 30 = 1010.
                if (a.field == 1) {
                    if (origin.x < destOrigin.x) {
                        rect.right += destOrigin.x - origin.x;
                        origin.x = destOrigin.x;
                    }
                    if (origin.y < destOrigin.y) {
                        rect.bottom += destOrigin.y - origin.y;
                        origin.y = destOrigin.y;
                    }
                    rect.right = std::max(rect.right, origin.x + destBounds.Width() - destOrigin.x);
                    rect.bottom = std::max(rect.bottom, origin.y + destBounds.Height() - destOrigin.y);
                }
                // An odd vertical shift would put the copied lines on the other field, so the
                // origin and the bottom both move down by one line.
                if (half && ((origin.y - destOrigin.y) & 1)) {
                    origin.y += 1;
                    rect.bottom += 1;
                }
                // Lines are added in pairs to keep the parity of the old height: from 1080, a
                // request for 1101 becomes 1102.
                if ((rect.bottom - destBounds.Height()) & 1)
                    rect.bottom += 1;
            } else {
                // An effect that doesn't expand its buffer can't change the output, whatever it
                // wrote into the out-data.
                rect = destBounds;
                origin = destOrigin;
            }
            // Has to come before the render and set-down calls, which find the effect's frame data
            // through the in-data.
            mInData.SetFrameData(out.frame_data);
            if (!(rect == destBounds) || !(origin == destOrigin)) {
                int32_t w = rect.Width(), h = rect.Height();
                LimitExpandedOutput(w, h, origin);
                // The old output world belongs to the frame about to be replaced, so it goes
                // before the new one is made.
                output.Dispose();
                FK::VideoFrameRef enlarged;
                // An RGB frame is taken without clearing and cleared only
                // around the copy below (zero bytes are its transparent black).
                const qelmediatypes::PixelFormat format = destination->GetPixelFormat();
                const bool rgb = format == Kvx::kPixelFormat_BGRA_4444_8u || format == Kvx::kPixelFormat_ARGB_4444_8u;
                const int32_t made =
                    rgb ? FK::CreateVideoFrameToOverwrite(enlarged, format, w, h, destination->GetPixelAspectRatio())
                        : FK::CreateVideoFrame(enlarged, format, w, h, destination->GetPixelAspectRatio(), a.field != 2,
                                               a.field != 2);
                if (made >= 0 && enlarged && rgb)
                    enlarged->SetComplete(a.field != 2);
                if (made < 0) {
                    result = made;
                } else if (!enlarged) {
                    throw QDR::NullInterfaceException();
                } else {
                    enlarged->SetFieldType(mRenderState.GetFieldType());
                    enlarged->SetOrigin(origin);
                    const Kvx::FrameRect from = destination->GetBounds();
                    // The old picture lands at the new origin, clipped to the enlarged frame. For
                    // 1000 by 500 at (50, 20) in a frame of 1100 by 540, the target is (50, 20) to
                    // (1050, 520) and nothing is cut.
                    Kvx::FrameRect to{origin.x, origin.y, origin.x + from.Width(), origin.y + from.Height()};
                    to.right = std::min(to.right, w);
                    to.bottom = std::min(to.bottom, h);
                    Kvx::FrameRect part{0, 0, to.Width(), to.Height()};
                    const bool copied =
                        part.Width() > 0 && part.Height() > 0 &&
                        FK::VideoFrameManipulators::CopyRect(destination, part, enlarged, to, 0, 2) >= 0;
                    // If the copy failed, the empty rectangle makes this zero the whole frame, so
                    // no pixels from an earlier use of the memory show through.
                    if (rgb)
                        ClearAround(enlarged, copied ? to : Kvx::FrameRect{});
                    // Writes through the caller's reference, so a second field pass and the final
                    // result both use the enlarged frame.
                    destination = enlarged;
                    if (!MakeOutput(destination))
                        result = kResultWorldAllocationFailed;
                }
                // Read back from the frame because the limit may have made it smaller than the
                // size worked out above.
                rect = destination ? destination->GetBounds() : rect;
            }
            if (result >= 0) {
                Geometry final;
                final.rect = &rect;
                final.origin = &origin;
                // Repeated because in-data and out-data still describe the output as it was before
                // set-up.
                FrameGeometry(a.source, destination, input, &output.def, out, final);
                const Kvx::FrameRect b = destination->GetBounds();
                mRenderState.SetWidth(uint32_t(b.Width()));
                // The render state follows the real output, counted in field lines during a field
                // pass: a frame of 1102 lines gives 551.
                mRenderState.SetHeight(uint32_t(b.Height()) >> (mRenderState.GetHalfHeight() ? 1 : 0));
                mRenderState.SetPixelAspectRatio(destination->GetPixelAspectRatio());
                ApplyRenderState();
                if (CallEffect(PF_Cmd_RENDER, mInData.GetInData(), &out, paramArray, &output.def, nullptr, false) !=
                    PF_Err_NONE) {
                    result = kResultEffectFailed;
                    output.Dispose();
                } else if (eightBit) {
                    CopyWorldToFrame(&output.def, destination, a.field);
                }
            }
            // Frame set-down follows every successful frame set-up.
            if (CallEffect(PF_Cmd_FRAME_SETDOWN, mInData.GetInData(), &out, paramArray, nullptr, nullptr, false) !=
                    PF_Err_NONE &&
                result >= 0)
                result = kResultEffectFailed;
        }
    }

    // When the effect fetched the converted source as its background, that frame replaces the
    // destination and is what the caller gets.
    if (a.useAlternative && alternative.made && mEffectReference.WasBackgroundFetched())
        destination = a.alternative;
    // If both worlds share the same data, it is left to the output's own disposal below, so that
    // it isn't disposed twice.
    if (alternative.made && alternative.def.data != output.def.data)
        alternative.Dispose();
    mEffectReference.SetBackground(nullptr, -1);
    // The output world's wrapper goes in every case; the frame stays.
    output.Dispose();
    return result;
}

// Sets up early, at time zero, once both the sequence and the clip's track item are known. If
// either is missing nothing happens, and the first render or dialog does the set-up instead.
void KFVideoFilter::SetOwnersAndMaybeSetUp()
{
    if (mSequenceSetUp || !mEffectReference.GetSequence() || !mEffectReference.GetClipTrackItem())
        return;
    SetUpSequence(qelmediatypes::kTime_Zero, GetClipDurationInFrames(mEffectReference, mFrameRate));
}

} // namespace Zq
