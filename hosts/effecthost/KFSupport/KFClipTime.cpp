/*
 * Converts times between a clip and its sequence and works out where a layer sits when centred in
 * the frame. The time conversions ask the effect reference for its track item and do their sums in
 * ticks; the frame bounds and owner pixel aspect come from the reference's sequence. A reference
 * without an item or sequence gets a fallback value, while an object that lacks the needed
 * interface raises NullInterfaceException. Nothing is stored between calls.
 */
#include "effecthost/KFClipTime.h"

#include <cmath>

#include "BE/Media.h"
#include "BE/Sequence.h"
#include "QDR/Exceptions.h"

namespace Zq {

namespace {

using qelmediatypes::TickTime;

// Throws instead of returning null, so callers can use the result without a test.
BE::ITrackItemRef TrackItemOf(const BE::IClipTrackItemRef& item)
{
    auto trackItem = QDR::QueryInterfaceRef<BE::ITrackItem>(item);
    if (!trackItem)
        throw QDR::NullInterfaceException();
    return trackItem;
}

int32_t Nearest(double x) { return int32_t(std::lround(x)); }

} // namespace

// For an item that starts at tick 1000, clip time 250 becomes 1250.
TickTime ClipToSequenceTime(const KFEffectReference& ref, TickTime t)
{
    BE::IClipTrackItemRef item = ref.GetClipTrackItem();
    if (!item)
        return t;
    // The media model's clips have no time map of their own: clip time runs
    // with sequence time from the item's start.
    return TickTime::TicksToTime(t.GetTicks() + TrackItemOf(item)->GetStart().GetTicks());
}

// Not clamped: with a start of 1000, sequence time 900 gives -100. GetOffsetFromClipStart is the
// variant that stops at zero.
TickTime SequenceToClipTime(const KFEffectReference& ref, TickTime t)
{
    BE::IClipTrackItemRef item = ref.GetClipTrackItem();
    if (!item)
        return t;
    return TickTime::TicksToTime(t.GetTicks() - TrackItemOf(item)->GetStart().GetTicks());
}

TickTime GetOffsetFromClipStart(const KFEffectReference& ref, TickTime t, bool isSequenceTime)
{
    BE::IClipTrackItemRef item = ref.GetClipTrackItem();
    if (!item)
        return t < qelmediatypes::kTime_Zero ? qelmediatypes::kTime_Zero : t;
    // Clip time is moved to sequence time and the start then taken off again, so both kinds share
    // one clamp. With a start of 1000, sequence time 900 gives 0, and clip time 300 goes through
    // 1300 back to 300.
    const TickTime s = isSequenceTime ? t : ClipToSequenceTime(ref, t);
    const int64_t offset = s.GetTicks() - TrackItemOf(item)->GetStart().GetTicks();
    return offset < 0 ? qelmediatypes::kTime_Zero : TickTime::TicksToTime(offset);
}

// Counts the length on the track, end less start, not that of the media behind it.
int64_t GetClipDurationInFrames(const KFEffectReference& ref, const qelmediatypes::FrameRate& rate)
{
    BE::IClipTrackItemRef item = ref.GetClipTrackItem();
    if (!item)
        return 0;
    auto trackItem = TrackItemOf(item);
    const TickTime length = TickTime::TicksToTime(trackItem->GetEnd().GetTicks() - trackItem->GetStart().GetTicks());
    return length.ToFrame64(rate);
}

double GetClipSpeed(const KFEffectReference& ref)
{
    // Clips of the media model always play at their own speed.
    (void)ref;
    return 1.0;
}

KFRect GetClipFrameBounds(const KFEffectReference& ref)
{
    BE::ISequenceRef owner = ref.GetSequence();
    if (!owner)
        return KFRect{0, 0, 2000, 2000};
    auto video = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(owner->GetTrackGroup(Kvx::kMediaType_Video));
    if (!video)
        throw QDR::NullInterfaceException();
    const BE::FrameRect r = video->GetFrameRect();
    return KFRect{r.left, r.top, r.right, r.bottom};
}

qelmediatypes::PixelAspectRatio GetOwnerPixelAspectRatio(const KFEffectReference& ref)
{
    BE::ISequenceRef owner = ref.GetSequence();
    if (!owner)
        return qelmediatypes::PixelAspectRatio();
    auto video = QDR::QueryInterfaceRef<BE::IVideoTrackGroup>(owner->GetTrackGroup(Kvx::kMediaType_Video));
    if (!video)
        throw QDR::NullInterfaceException();
    return video->GetPixelAspectRatio();
}

// Here a is the layer and b the sequence frame. Widths go from clip to sequence to render pixels
// while heights stay: with ratios 1, 2 and 1, a layer 200 wide becomes 100, then 200 again. Only
// sizes count; the origins of a and b do not reach the result.
KFRect CentreLayerRect(KFRect a, KFRect b, qelmediatypes::PixelAspectRatio clipRatio,
                       qelmediatypes::PixelAspectRatio sequenceRatio, const KFRenderState& state)
{
    const qelmediatypes::PixelAspectRatio renderRatio = state.GetPixelAspectRatio();
    const double rClip = clipRatio.ToDouble(), rSeq = sequenceRatio.ToDouble(), rRender = renderRatio.ToDouble();
    if (!(clipRatio == sequenceRatio))
        a.right = a.left + Nearest(a.Width() * rClip / rSeq);
    if (!(renderRatio == sequenceRatio)) {
        a.right = a.left + Nearest(a.Width() * rSeq / rRender);
        b.right = b.left + Nearest(b.Width() * rSeq / rRender);
    }
    const double s = state.GetScale();
    const int32_t wA = Nearest(a.Width() * s), wB = Nearest(b.Width() * s);
    int32_t hA = Nearest(a.Height() * s), hB = Nearest(b.Height() * s);
    // Both heights are halved, so the layer stays centred in the half-height frame.
    if (state.GetHalfHeight()) {
        hA /= 2;
        hB /= 2;
    }
    KFRect out;
    // A layer larger than the frame gets a negative origin and overhangs both sides: widths of 100
    // for the frame and 140 for the layer give -20.
    out.left = (wB - wA) / 2;
    out.top = (hB - hA) / 2;
    out.right = out.left + wA;
    out.bottom = out.top + hA;
    return out;
}

void ComputeCentredLayerRect(KFRect& out, const KFEffectReference& ref, const KFRenderState& state)
{
    out = CentreLayerRect(ref.GetAuxRect(), ref.GetSequenceRect(), ref.GetClipPixelAspectRatio(),
                          ref.GetEffectPixelAspect(), state);
}

} // namespace Zq
