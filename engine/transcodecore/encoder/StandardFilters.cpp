// The output sequence of an encode: the source as a clip with motion, crop
// and Gaussian blur on each video track item, and the values those effects
// get for the crop and blur settings.
#include "transcodecore/StandardFilters.h"

#include <cmath>

#include "BE/Action.h"
#include "EngineTrace.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/VideoFilterFactory.h"
#include "qelcore/Error.h"
#include "transcodecore/FootageOverrideSettings.h"
#include "transcodecore/MediaHelpers.h"

namespace TranscodeCore {

using qelmediatypes::TickTime;

namespace {

// Wraps the source of an encode in a new sequence and steers three effects on its video track
// items. BuildFilteredSequence creates the sequence, inserts a clip, attaches the effects and
// keeps the items in mTrackItems; before that the setters only store their settings, because the
// helpers find an empty list. Afterwards the setters switch effects on or off and call
// UpdateFilterValues, which works out a CropGeometry for each item and hands it to the Apply
// methods. Effects are found again by match name, and their switches and values are changed
// through actions run by RunAction.
constexpr char kSourceFile[] = "StandardFilters";

// For interfaces the work cannot go on without: a failed query throws here, where a plain
// QueryInterfaceRef leaves an empty reference for the caller to test.
template <class T, class U>
QDR::InterfaceRef<T> Require(const QDR::InterfaceRef<U>& from)
{
    auto out = QDR::QueryInterfaceRef<T>(from.Get_NoThrow());
    if (!out)
        throw QDR::NullInterfaceException();
    return out;
}

BE::ICompoundActionRef NewCompoundAction()
{
    auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    if (!compound)
        throw QDR::NullInterfaceException();
    return compound;
}

BE::ISourceFactoryRef NewSourceFactory()
{
    return QDR::CreateClassInstanceRef<BE::ISourceFactory>(kSourceFactoryClassID);
}

const QDR::ImmutableString& MotionName()
{
    // Built on first use and then shared; C++ makes the initialization of a local static
    // thread-safe.
    static const QDR::ImmutableString name(Zq::kMatchnameMotion);
    return name;
}

// Width and Height come out zero or negative for an empty or inverted rectangle, so
// UpdateFilterValues tests them before they are used as divisors.
int32_t Width(const FilterRect& r) { return r.right - r.left; }
int32_t Height(const FilterRect& r) { return r.bottom - r.top; }

// The match name of a component's filter; empty for a component that wraps
// no video filter.
bool FilterNameOf(const BE::IComponentRef& component, QDR::ImmutableString& out)
{
    auto filterComponent = QDR::QueryInterfaceRef<BE::IVideoFilterComponent>(component.Get_NoThrow());
    if (!filterComponent)
        return false;
    BE::IVideoFilterRef filter = filterComponent->GetVideoFilter();
    // False means that the component is no filter component and can be passed over. A filter
    // component without a filter is an error instead and throws.
    if (!filter)
        throw QDR::NullInterfaceException();
    out = filter->GetMatchName();
    return true;
}

} // namespace

// Passing false lets an object be constructed when the filter factory is not available.
// BuildFilteredSequence asks again with true, and then a missing factory throws.
StandardFilters::StandardFilters() { FetchFilters(false); }

StandardFilters::~StandardFilters()
{
    // Releases the sequence and the source first, then the track items, then the filters, instead
    // of leaving the order to the member declarations.
    mFilteredSequence = nullptr;
    mFilterSource = nullptr;
    for (auto& item : mTrackItems)
        item = nullptr;
    mTrackItems.clear();
    mTrackItems.shrink_to_fit();
    mBlurFilter = nullptr;
    mCropFilter = nullptr;
    mMotionFilter = nullptr;
}

// Relaxed order is enough to add a reference, since the caller already holds one that keeps the
// object alive.
uint32_t StandardFilters::AddRef() { return uint32_t(mRefCount.fetch_add(1, std::memory_order_relaxed) + 1); }

uint32_t StandardFilters::Release()
{
    // The acquire-release order makes writes by other threads visible before the delete. fetch_sub
    // returns the old count, hence the minus one, and left is a local because the member is gone
    // once the object is deleted.
    const int32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return uint32_t(left);
}

QDR::Result StandardFilters::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    if (iid == IStandardFilters::kIID || iid == QDR::QDRUnknown::kIID) {
        AddRef();
        *out = static_cast<IStandardFilters*>(this);
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

// The required flag covers only the factory. A single filter that cannot be created stays null in
// its member, and the build then leaves that effect out.
void StandardFilters::FetchFilters(bool required)
{
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    if (!factory) {
        if (required)
            throw QDR::NullInterfaceException();
        return;
    }
    // Created into locals first, so an exception on one of them leaves the three members as they
    // were, still a matching set.
    BE::IVideoFilterRef motion, crop, blur;
    factory->CreateVideoFilterOfKind(MotionName(), Zq::kVideoFilterKind_Effect, motion);
    factory->CreateVideoFilterOfKind(kMatchnameCrop, Zq::kVideoFilterKind_Effect, crop);
    factory->CreateVideoFilterOfKind(kMatchnameGaussianBlur, Zq::kVideoFilterKind_Effect, blur);
    mMotionFilter = motion;
    mCropFilter = crop;
    mBlurFilter = blur;
}

// ---- the interface ------------------------------------------------------------------

void StandardFilters::SetCropState(bool on)
{
    // The order matters: UpdateFilterValues reads mCropState, so it must be stored before that
    // call, and it may switch motion or crop off again for the crop type, so the general switch
    // has to come first.
    SetMotionAndCropEnabled(on, on);
    mCropState = on;
    UpdateFilterValues();
}

bool StandardFilters::GetCropState() { return mCropState; }

// Only stores the type. Values follow at the next UpdateFilterValues, and the choice to scale the
// clip to the frame is made during the build, so the type should be set before building.
void StandardFilters::SetCropType(int32_t type) { mCropType = type; }

void StandardFilters::SetCropRect(const FilterRect& rect)
{
    // The four fields are used as margins, not corners: right is the distance from the right edge.
    // On a 1920 wide source, left 100 and right 60 leave 1760.
    mCropRect = rect;
    UpdateFilterValues();
}

QDR::InterfaceRef<StandardFilters> StandardFilters::GetSelfRef() { return QDR::InterfaceRef<StandardFilters>(this); }

void StandardFilters::SetGaussianBlur(bool on, double blurriness, int32_t dimension)
{
    SetBlurEnabled(on);
    // Switching off keeps the last blurriness and dimension. mBlurState is what the next build
    // uses to set the switch on newly attached effects.
    if (on) {
        mBlurriness = blurriness;
        mBlurDimension = dimension;
        UpdateFilterValues();
    }
    mBlurState = on;
}

// ---- building -------------------------------------------------------------------------

QDR::Result StandardFilters::BuildFilteredSequence(
    const BE::ISequenceRef& sourceSequence, const SourceMedia& sourceMedia, const FilterRect& outputRect,
    qelmediatypes::FrameRate videoRate, qelmediatypes::PixelAspectRatio pixelAspectRatio,
    qelmediatypes::FieldType fieldType, qelmediatypes::FrameRate audioSampleRate,
    Kvx::AudioChannelType audioChannelType, const QDR::InterfaceRef<QDR::QDRUnknown>& hostReference,
    BE::ISequenceRef& outputSequence)
{
    // Each build fetches a new set of filters, which replaces the one from the constructor or an
    // earlier build.
    FetchFilters(true);
    mFilterSource = sourceSequence;
    if (!sourceSequence)
        detail::EngineTrace("Source sequence does not exist.");
    else
        audioSampleRate = sourceSequence->GetAudioFrameRate();
    // Rate and channel type are replaced as a pair, so a source without a usable audio rate gets
    // 48000 stereo, whatever layout the caller asked for. With a source present, its own rate has
    // already replaced the argument.
    if (audioSampleRate == qelmediatypes::kFrameRate_Zero || audioSampleRate.GetTicksPerFrame() == 0) {
        audioSampleRate = qelmediatypes::kFrameRate_Audio48000;
        audioChannelType = Kvx::kAudioChannelType_Stereo;
    }
    if (!sourceSequence)
        throw QDR::NullInterfaceException();
    const zereviz::UTF16String name = u"Filtered Sequence: " + sourceSequence->GetName();
    mFilteredSequence = BE::SequenceFactory::CreateSequence(
        name, videoRate, BE::FrameRect(outputRect.left, outputRect.top, outputRect.right, outputRect.bottom),
        pixelAspectRatio, fieldType, audioSampleRate, audioChannelType, NewSourceFactory(), {}, !hostReference);
    if (!mFilteredSequence)
        throw QDR::NullInterfaceException();

    // Copied into members because UpdateFilterValues needs them again whenever a setter is called
    // after the build.
    mSourceFrameRate = sourceSequence->GetVideoFrameRate();
    const BE::FrameRect sourceRect = sourceSequence->GetFrameRect();
    mSourceRect = FilterRect{int32_t(sourceRect.left), int32_t(sourceRect.top), int32_t(sourceRect.right),
                             int32_t(sourceRect.bottom)};
    mOutputRect = outputRect;
    mOutputPixelAspectRatio = pixelAspectRatio;

    BE::IMasterClipRef clip;
    QDR::Result clipResult = QDR::kSuccess;
    // Without media info the source sequence itself is nested as the clip; with it, the clip is
    // made straight from the media.
    if (!sourceMedia.mediaInfo)
        clip = BE::MasterClipFactory::CreateMasterClip(sourceSequence, NewSourceFactory());
    else
        clipResult = CreateMasterClipFromMediaInfo(sourceMedia.mediaInfo, sourceMedia.xmp, clip);
    if (!clip)
        throw QDR::NullInterfaceException();
    // The clip of the media, not the source sequence, is what is scaled to
    // the frame: it takes what Interpret Footage changed, and nothing else.
    if (auto overrides = QDR::QueryInterfaceRef<FootageOverrideSettings>(sourceMedia.footageOverrides.Get_NoThrow());
        overrides && sourceMedia.mediaInfo && clipResult >= 0)
        SetInterpretFootageSettings(clip, overrides->mOverrideFrameRate, overrides->mFrameRate,
                                    overrides->mOverridePixelAspectRatio, overrides->mPixelAspectRatio,
                                    overrides->mOverrideFieldType, overrides->mFieldType, overrides->mIgnoreAlpha,
                                    overrides->mInvertAlpha, overrides->mRemovePulldown);

    const bool hasVideo = clip->HasMedia(BE::kMediaType_Video);
    const bool hasAudio = clip->HasMedia(BE::kMediaType_Audio);
    BE::ITrackItemSelectionRef selection = BE::TrackItemSelectionFactory::CreateSelection(
        clip, mSourceFrameRate, NewSourceFactory(), qelmediatypes::kTime_Zero, hasVideo, hasAudio, false);
    // Querying the selection for its own interface serves as a check: it throws here before the
    // selection is first used.
    selection = Require<BE::ITrackItemSelection>(selection);
    // An empty source counts as success: the caller gets the new sequence with nothing in it, and
    // no effects are attached.
    if (selection->GetTrackItemCount() == 0) {
        outputSequence = mFilteredSequence;
        detail::EngineTrace("Source sequence is empty.");
        return QDR::kSuccess;
    }
    if (clipResult < 0)
        return QDR::kSuccess;

    // The insert runs as an action of its own before the effects are gathered, so the items are
    // already in the sequence when their component chains are edited.
    BE::ICompoundActionRef insert = NewCompoundAction();
    auto editing = Require<BE::ISequenceEditing>(mFilteredSequence);
    insert->AddAction(editing->CreateInsertSelectionAction(selection, qelmediatypes::kTime_Zero, {}, {}, true, true,
                                                           false, BE::kMediaType_Video));
    RunAction(QDR::QueryInterfaceRef<BE::IActionExecutor>(mFilteredSequence.Get_NoThrow()),
              Require<BE::IAction>(insert), true);

    // Cleared first so that items from an earlier build do not stay in the list. The switch and
    // value methods work on this list alone.
    mTrackItems.clear();
    selection->GetTrackItems(BE::kMediaType_Video, BE::kTrackItemList_All, mTrackItems);

    // Gathers the edits for all items, so that they run as one action after the loop.
    BE::ICompoundActionRef effects = NewCompoundAction();
    for (const BE::ITrackItemRef& item : mTrackItems) {
        auto clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(item.Get_NoThrow());
        // An item that is not a clip skips the clip options but still goes on to the effects
        // below.
        if (clipItem) {
            BE::IChildClipRef child = clipItem->GetChildClip();
            if (!child)
                throw QDR::NullInterfaceException();
            BE::IClipRef underlying = child->GetClip();
            auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(underlying.Get_NoThrow());
            if (underlying && options) {
                detail::EngineTrace(std::string("Frame blending is ") + (mFrameBlending ? "enabled" : "disabled"));
                // Added for either state, so the stored setting replaces whatever the clip had.
                effects->AddAction(options->CreateSetFrameBlendingAction(mFrameBlending));
                // Scaling the clip to the frame is for the cases where the motion effect does no
                // scaling: crop off, or black borders. The other crop types work out their scale
                // from the unscaled source size, so scaling here as well would count twice.
                if (mCropType == kCropType_BlackBorders || !mCropState) {
                    // A DV NTSC source made square at 640 x 480 is already
                    // the right size.
                    const bool dvToSquare =
                        Width(mSourceRect) == 720 && Height(mSourceRect) == 480 &&
                        sourceSequence->GetPixelAspectRatio() == qelmediatypes::kPixelAspectRatio_DVNTSC &&
                        Width(mOutputRect) == 640 && Height(mOutputRect) == 480 &&
                        pixelAspectRatio == qelmediatypes::kPixelAspectRatio_Square && !GetCropState();
                    if (!dvToSquare)
                        effects->AddAction(options->CreateSetScaleToFrameSizeAction(true));
                }
            }
        }
        auto owner = Require<BE::IComponentChainOwner>(item);
        BE::IComponentChainRef chain = owner->GetComponentChain();
        // Attaches one effect: a null filter is passed over, a component that cannot be created
        // throws. The sequence and the track item are set on the component before it joins the
        // chain, and compound order keeps it so.
        auto attach = [&](const BE::IVideoFilterRef& filter, const char* failure, bool intrinsic) {
            if (!filter)
                return;
            BE::IComponentRef component = BE::ComponentFactory::CreateVideoFilterComponent(filter);
            if (!component) {
                detail::EngineTrace(failure);
                throw QDR::NullInterfaceException();
            }
            // Must agree with the Apply methods: ApplyMotionValues takes only intrinsic components
            // and ApplyCropValues only the others. With the wrong flag the effect would be there
            // but never get its values.
            component->SetIntrinsic(intrinsic);
            auto filterComponent = Require<BE::IVideoFilterComponent>(component);
            effects->AddAction(filterComponent->CreateSetSequenceAction(mFilteredSequence));
            effects->AddAction(filterComponent->CreateSetClipTrackItemAction(clipItem));
            if (!chain)
                throw QDR::NullInterfaceException();
            effects->AddAction(chain->CreateAddComponentAction(component));
        };
        attach(mMotionFilter, "Loading of Motion filter failed.", true);
        attach(mCropFilter, "Loading of Crop filter failed.", false);
        attach(mBlurFilter, "Loading of Blur filter failed.", false);
    }
    // Runs only when something was gathered, and on the selection as executor, not on the
    // sequence.
    if (!effects->IsEmpty())
        RunAction(QDR::QueryInterfaceRef<BE::IActionExecutor>(selection.Get_NoThrow()), Require<BE::IAction>(effects),
                  true);
    // New effects know nothing of settings made before the build, so the stored switches and
    // values are applied now. UpdateFilterValues comes last because black borders and changed
    // output size each turn one of the effects off again.
    SetBlurEnabled(mBlurState);
    outputSequence = mFilteredSequence;
    SetMotionAndCropEnabled(mCropState, mCropState);
    UpdateFilterValues();
    return QDR::kSuccess;
}

// ---- actions and keyframes ------------------------------------------------------------

void StandardFilters::RunAction(const BE::IActionExecutorRef& executor, const BE::IActionRef& action, bool flag)
{
    // Callers pass the executor straight from an unchecked query, so this is the place where a
    // target that cannot run actions is noticed.
    zereviz::config::CheckInputContract(bool(executor), "inExecutor != NULL", kSourceFile, __LINE__);
    zereviz::config::CheckInputContract(bool(action), "inAction != NULL", kSourceFile, __LINE__);
    // Undoable: the second flag is the one an action without undo clears.
    executor->ExecuteAction(action, flag, true);
}

template <class T>
void StandardFilters::WriteKeyframe(const BE::ISequenceRef& target, const T& value, const BE::IComponentParamRef& param,
                                    TickTime time)
{
    // A missing parameter is skipped without an error, unlike in ClearTimeVarying, which throws.
    if (!param)
        return;
    using KeyframeType =
        std::conditional_t<std::is_same_v<T, Kvx::KeyframePoint>, Kvx::PointKeyframe, Kvx::Keyframe<T>>;
    // The keyframe starts at time zero, and kTime_Invalid means that no time was given. The Apply
    // methods pass it, so their values land at zero.
    KeyframeType keyframe(qelmediatypes::kTime_Zero, value);
    if (time != qelmediatypes::kTime_Invalid)
        keyframe.SetTime(time);
    auto keyframes = Require<BE::IComponentParam>(param);
    RunAction(QDR::QueryInterfaceRef<BE::IActionExecutor>(target.Get_NoThrow()),
              keyframes->CreateSetKeyframeAction(keyframe), true);
}

// The overloads keep the value's exact type, since WriteKeyframe picks the keyframe class from it:
// a float gives Keyframe<float>, a double Keyframe<double>. The Apply methods compare the
// parameter's value type before they choose what to pass.
void StandardFilters::SetKeyframeValue(const BE::ISequenceRef& target, bool value, const BE::IComponentParamRef& param,
                                       TickTime time)
{
    WriteKeyframe(target, value, param, time);
}
void StandardFilters::SetKeyframeValue(const BE::ISequenceRef& target, float value, const BE::IComponentParamRef& param,
                                       TickTime time)
{
    WriteKeyframe(target, value, param, time);
}
void StandardFilters::SetKeyframeValue(const BE::ISequenceRef& target, double value,
                                       const BE::IComponentParamRef& param, TickTime time)
{
    WriteKeyframe(target, value, param, time);
}
void StandardFilters::SetKeyframeValue(const BE::ISequenceRef& target, int32_t value,
                                       const BE::IComponentParamRef& param, TickTime time)
{
    WriteKeyframe(target, value, param, time);
}
// Points are the exception in WriteKeyframe: they travel in a PointKeyframe instead of a
// Keyframe<T>.
void StandardFilters::SetKeyframeValue(const BE::ISequenceRef& target, const Kvx::KeyframePoint& value,
                                       const BE::IComponentParamRef& param, TickTime time)
{
    WriteKeyframe(target, value, param, time);
}

// Called before a value is written, so that the parameter holds one constant and does not vary
// over time. The parameter must not be null.
void StandardFilters::ClearTimeVarying(const BE::ISequenceRef& sequence, const BE::IComponentParamRef& param)
{
    auto keyframes = Require<BE::IComponentParam>(param);
    RunAction(QDR::QueryInterfaceRef<BE::IActionExecutor>(sequence.Get_NoThrow()),
              keyframes->CreateSetTimeVaryingAction(false), true);
}

// ---- switching effects on and off ---------------------------------------------------------

void StandardFilters::SetMotionAndCropEnabled(bool motionOn, bool cropOn)
{
    // Nothing is built yet, or the source gave no video items. The caller's stored state is
    // applied by the next build.
    if (mTrackItems.empty())
        return;
    BE::ICompoundActionRef compound = NewCompoundAction();
    for (const BE::ITrackItemRef& item : mTrackItems) {
        if (!QDR::QueryInterfaceRef<BE::IClipTrackItem>(item.Get_NoThrow()))
            continue;
        BE::IComponentChainRef chain = Require<BE::IComponentChainOwner>(item)->GetComponentChain();
        if (!chain)
            continue;
        std::vector<BE::IComponentRef> components;
        chain->GetComponents(components);
        for (const BE::IComponentRef& component : components) {
            QDR::ImmutableString name;
            if (!FilterNameOf(component, name))
                continue;
            // The actions set a disabled flag, hence the negation. Blur and unknown filters in the
            // chain are left alone.
            if (name == MotionName())
                compound->AddAction(component->CreateSetDisabledAction(!motionOn));
            else if (name == kMatchnameCrop)
                compound->AddAction(component->CreateSetDisabledAction(!cropOn));
        }
    }
    // When no item carries either effect, there is no action to run.
    if (!compound->IsEmpty())
        RunAction(QDR::QueryInterfaceRef<BE::IActionExecutor>(mFilteredSequence.Get_NoThrow()),
                  Require<BE::IAction>(compound), true);
}

void StandardFilters::SetBlurEnabled(bool on)
{
    if (mTrackItems.empty())
        return;
    BE::ICompoundActionRef compound = NewCompoundAction();
    for (const BE::ITrackItemRef& item : mTrackItems) {
        if (!QDR::QueryInterfaceRef<BE::IClipTrackItem>(item.Get_NoThrow()))
            continue;
        BE::IComponentChainRef chain = Require<BE::IComponentChainOwner>(item)->GetComponentChain();
        if (!chain)
            continue;
        std::vector<BE::IComponentRef> components;
        chain->GetComponents(components);
        for (const BE::IComponentRef& component : components) {
            QDR::ImmutableString name;
            // The same walk as for motion and crop, kept apart so that blur can be switched
            // without regard to the crop state.
            if (FilterNameOf(component, name) && name == kMatchnameGaussianBlur)
                compound->AddAction(component->CreateSetDisabledAction(!on));
        }
    }
    if (!compound->IsEmpty())
        RunAction(QDR::QueryInterfaceRef<BE::IActionExecutor>(mFilteredSequence.Get_NoThrow()),
                  Require<BE::IAction>(compound), true);
}

// ---- values ----------------------------------------------------------------------------------

void StandardFilters::UpdateFilterValues()
{
    // Does nothing before a build, as there are no items. It can run any number of times, since
    // each pass works the geometry out afresh from the members.
    for (const BE::ITrackItemRef& item : mTrackItems) {
        auto geometry = std::make_shared<CropGeometry>();
        geometry->outputWidth = uint32_t(Width(mOutputRect));
        geometry->outputHeight = uint32_t(Height(mOutputRect));
        geometry->sourceWidth = uint32_t(Width(mSourceRect));
        geometry->sourceHeight = uint32_t(Height(mSourceRect));
        // Widened to 64 bits before the margins come off, so extreme margins give a negative size
        // for the test below instead of overflowing.
        geometry->croppedWidth = int64_t(Width(mSourceRect)) - mCropRect.right - mCropRect.left;
        geometry->croppedHeight = int64_t(Height(mSourceRect)) - mCropRect.bottom - mCropRect.top;
        if (!mFilterSource)
            throw QDR::NullInterfaceException();
        geometry->sourcePixelAspectRatio = mFilterSource->GetPixelAspectRatio();
        auto clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(item.Get_NoThrow());

        // Margins come from presets: ones that leave no picture (or frames
        // without size) get no crop or motion values at all.
        const bool usable = geometry->croppedWidth > 0 && geometry->croppedHeight > 0 && Width(mOutputRect) > 0 &&
                            Height(mOutputRect) > 0 && Width(mSourceRect) > 0 && Height(mSourceRect) > 0;
        // The sizes tested in usable become divisors in the scale, position and percentage sums,
        // so this branch also keeps zero out of them. Blur values are still written below.
        if (mCropState && !usable) {
            detail::EngineTrace("Crop margins leave no picture; crop and motion values are not written.");
        } else if (mCropState) {
            CropGeometry& g = *geometry;
            const double croppedW = double(g.croppedWidth), croppedH = double(g.croppedHeight);
            switch (mCropType) {
            case kCropType_BlackBorders:
                g.scaleX = g.scaleY = 100.0f;
                g.positionX = g.positionY = 0;
                // Black borders only cover the margins: the picture keeps its place and size, so
                // motion is switched off and crop alone gets values.
                SetMotionAndCropEnabled(false, true);
                ApplyCropValues(mFilteredSequence, clipItem, geometry);
                break;
            case kCropType_ScaleToFit: {
                // Brings the width into the source's pixel shape. With square pixels on both sides
                // r is 1: a 1920x1080 source with 240 off left and right is 1440x1080, and for a
                // 1280x720 output scaleX is 88.89 and scaleY 66.67.
                const double r = mOutputPixelAspectRatio.ToDouble() / g.sourcePixelAspectRatio.ToDouble();
                g.scaleX = float(double(g.outputWidth) * r * 100.0 / croppedW);
                g.scaleY = float(double(g.outputHeight) * 100.0 / croppedH);
                // The smaller scale wins on both axes, so the whole cropped picture fits and keeps
                // its shape. In the example both become 66.67 and the picture fills 960x720 of the
                // frame.
                if (g.scaleX > g.scaleY)
                    g.scaleX = g.scaleY;
                else
                    g.scaleY = g.scaleX;
                // Moves the centre of the cropped area to the centre of the frame, so equal
                // margins give 0. With 100 off the top of 1080 lines, the cropped centre is at 590
                // instead of 540; at scale 66.67 the offset is -33.3, cut to -33. The horizontal
                // offset is also divided by r, to return to output pixels.
                g.positionY = int32_t(double(g.scaleY) *
                                      (double(g.sourceHeight) * 0.5 - (croppedH * 0.5 + mCropRect.top)) / 100.0);
                g.positionX = int32_t(double(g.scaleX) *
                                      (double(g.sourceWidth) * 0.5 - (croppedW * 0.5 + mCropRect.left)) / 100.0 / r);
                // This type needs both effects and does not switch them itself: it relies on
                // SetCropState or the build having turned them on.
                ApplyCropValues(mFilteredSequence, clipItem, geometry);
                ApplyMotionValues(mFilteredSequence, clipItem, geometry);
                break;
            }
            case kCropType_ChangeOutputSize:
                // No scaling here: the margins fall outside the frame because the picture is
                // shifted, so crop is switched off. With 200 off the left of 1920, the cropped
                // width is 1720 and positionX is 960 - (860 + 200) = -100.
                g.scaleX = g.scaleY = 100.0f;
                g.positionY = int32_t(double(g.sourceHeight) * 0.5 - (croppedH * 0.5 + mCropRect.top));
                g.positionX = int32_t(double(g.sourceWidth) * 0.5 - (croppedW * 0.5 + mCropRect.left));
                SetMotionAndCropEnabled(true, false);
                ApplyMotionValues(mFilteredSequence, clipItem, geometry);
                break;
            default: break;
            }
        }
        // Outside the crop branches, so blur gets its values whether or not crop is on.
        ApplyBlurValues(mFilteredSequence, clipItem);
        geometry.reset();
    }
}

// Stricter than the switch methods: an item without a child clip, clip or chain throws here, where
// those pass over a missing chain. The item must not be null, which the Apply methods check first.
std::vector<BE::IComponentRef> StandardFilters::ChainOf(const BE::IClipTrackItemRef& item)
{
    BE::IChildClipRef child = item->GetChildClip();
    if (!child || !child->GetClip())
        throw QDR::NullInterfaceException();
    BE::IComponentChainRef chain = Require<BE::IComponentChainOwner>(item)->GetComponentChain();
    if (!chain)
        throw QDR::NullInterfaceException();
    std::vector<BE::IComponentRef> components;
    chain->GetComponents(components);
    return components;
}

void StandardFilters::ApplyMotionValues(const BE::ISequenceRef& sequence, const BE::IClipTrackItemRef& item,
                                        const CropGeometryPtr& geometry)
{
    if (!item)
        return;
    const CropGeometry& g = *geometry;
    for (const BE::IComponentRef& component : ChainOf(item)) {
        if (component->ShouldSkip() || !component->IsIntrinsic())
            continue;
        QDR::ImmutableString name;
        if (!FilterNameOf(component, name) || name != MotionName())
            continue;
        std::vector<BE::IComponentParamRef> params;
        component->GetParams(params);
        // Looks a parameter up by position and confirms its type. A short list, an empty entry or
        // another type gives null, and that value is then not written.
        auto param = [&](size_t i, int32_t type) -> BE::IComponentParamRef {
            return i < params.size() && params[i] && params[i]->GetValueType() == type ? params[i] : nullptr;
        };
        if (auto p = param(0, Kvx::kValueType_Point)) {
            Kvx::KeyframePoint position;
            // The position is written as a fraction of the frame, with 0.5 as the centre. Scale to
            // fit measures against the output: with positionY -33 and 720 lines, (360 - 33) / 720
            // is about 0.454.
            if (mCropType == kCropType_ScaleToFit) {
                position.x = (double(g.outputWidth) * 0.5 + g.positionX) / double(g.outputWidth);
                position.y = (double(g.outputHeight) * 0.5 + g.positionY) / double(g.outputHeight);
            } else {
                // Here the cropped size is the frame to measure against: -100 on a width of 1720
                // gives 760 / 1720, about 0.442.
                position.x = (double(g.croppedWidth) * 0.5 + g.positionX) / double(g.croppedWidth);
                position.y = (double(g.croppedHeight) * 0.5 + g.positionY) / double(g.croppedHeight);
            }
            SetKeyframeValue(sequence, position, p, qelmediatypes::kTime_Invalid);
        }
        if (auto p = param(3, Kvx::kValueType_Bool)) {
            ClearTimeVarying(sequence, p);
            SetKeyframeValue(sequence, false, p, qelmediatypes::kTime_Invalid);
        }
        // scaleX goes to parameter 2 and scaleY to parameter 1. Both crop types that reach this
        // method set the two scales equal.
        if (auto p = param(2, Kvx::kValueType_Float))
            SetKeyframeValue(sequence, g.scaleX, p, qelmediatypes::kTime_Invalid);
        if (auto p = param(1, Kvx::kValueType_Float))
            SetKeyframeValue(sequence, g.scaleY, p, qelmediatypes::kTime_Invalid);
    }
}

void StandardFilters::ApplyCropValues(const BE::ISequenceRef& sequence, const BE::IClipTrackItemRef& item,
                                      const CropGeometryPtr& geometry)
{
    if (!item)
        return;
    const CropGeometry& g = *geometry;
    for (const BE::IComponentRef& component : ChainOf(item)) {
        if (component->ShouldSkip() || component->IsIntrinsic())
            continue;
        QDR::ImmutableString name;
        if (!FilterNameOf(component, name) || name != kMatchnameCrop)
            continue;
        // Margins are given in source pixels and the effect takes percentages of the output. From
        // 1920 to 1280 wide, a left margin of 240 becomes 160 output pixels, which is 12.5
        // percent.
        const float ratioX = float(g.outputWidth) / float(g.sourceWidth);
        const float ratioY = float(g.outputHeight) / float(g.sourceHeight);
        const int32_t left = int32_t(float(mCropRect.left) * ratioX);
        int32_t top = int32_t(float(mCropRect.top) * ratioY);
        const int32_t right = int32_t(float(mCropRect.right) * ratioX);
        int32_t bottom = int32_t(float(mCropRect.bottom) * ratioY);
        const qelmediatypes::FieldType field = sequence->GetFieldType();
        // With interlaced output the top and bottom margins are rounded down to an even number of
        // lines, 45 to 44, so that both fields lose the same number of lines.
        if (field == qelmediatypes::kFieldType_UpperFirst || field == qelmediatypes::kFieldType_LowerFirst) {
            top &= ~1;
            bottom &= ~1;
        }
        const float outW = float(Width(mOutputRect)), outH = float(Height(mOutputRect));
        const float values[4] = {float(left) * 100.0f / outW, float(top) * 100.0f / outH, float(right) * 100.0f / outW,
                                 float(bottom) * 100.0f / outH};
        std::vector<BE::IComponentParamRef> params;
        component->GetParams(params);
        // The order of values must match parameters 0 to 3: left, top, right, bottom. Each is
        // checked alone, so one that does not fit leaves the other three written.
        for (size_t i = 0; i < 4; ++i) {
            if (i < params.size() && params[i] && params[i]->GetValueType() == Kvx::kValueType_Float) {
                ClearTimeVarying(sequence, params[i]);
                SetKeyframeValue(sequence, values[i], params[i], qelmediatypes::kTime_Invalid);
            }
        }
        if (params.size() > 4 && params[4] && params[4]->GetValueType() == Kvx::kValueType_Bool) {
            ClearTimeVarying(sequence, params[4]);
            SetKeyframeValue(sequence, false, params[4], qelmediatypes::kTime_Invalid);
        }
    }
}

void StandardFilters::ApplyBlurValues(const BE::ISequenceRef& sequence, const BE::IClipTrackItemRef& item)
{
    if (!item)
        return;
    // Unlike the motion and crop methods, this one does not look at the intrinsic flag; the match
    // name alone decides.
    for (const BE::IComponentRef& component : ChainOf(item)) {
        if (component->ShouldSkip())
            continue;
        QDR::ImmutableString name;
        if (!FilterNameOf(component, name) || name != kMatchnameGaussianBlur)
            continue;
        std::vector<BE::IComponentParamRef> params;
        component->GetParams(params);
        // The first blur parameter has to be a double, where crop and scale use float. mBlurriness
        // is passed unconverted, so the double overload of SetKeyframeValue is the one chosen.
        if (params.size() > 0 && params[0] && params[0]->GetValueType() == Kvx::kValueType_Double)
            SetKeyframeValue(sequence, mBlurriness, params[0], qelmediatypes::kTime_Invalid);
        if (params.size() > 1 && params[1] && params[1]->GetValueType() == Kvx::kValueType_Int)
            SetKeyframeValue(sequence, mBlurDimension, params[1], qelmediatypes::kTime_Invalid);
    }
}

} // namespace TranscodeCore
