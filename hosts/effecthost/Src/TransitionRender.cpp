// The transition module's render passes (square-pixel copies, one pass per
// field, plain or decorated) and the frame callback that serves the
// plug-in further frames during a call.
#include <cmath>

#include "QDR/Exceptions.h"
#include "BE/Sequence.h"
#include "effecthost/TransitionDecoration.h"
#include "effecthost/VideoTransition.h"
#include "effecthost/VideoTransitionModule.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/SDKConversions.h"

namespace Zq {
namespace {

// Rounds to the nearest whole pixel: at an aspect of 1.5, x 101 gives 151.5 + 0.5 = 152. The cast
// through int16_t wraps what does not fit, so 30000 at an aspect of 2.0 comes out as -5536, not
// 60000.
int32_t ScaleX(double pixelAspect, int32_t x)
{
    // Cut to 16 bits and widened with its sign, as the record holds it.
    return int32_t(int16_t(int32_t(std::trunc(pixelAspect * x + 0.5))));
}

// A null handle counts as width 0, so a transition with no first source still gets through the
// border arithmetic in Execute.
uint32_t VoviWidth(VOviHandle h)
{
    if (!h || !*h)
        return 0;
    FK_Rect b;
    voviGetBounds(h, &b);
    return uint32_t(b.right - b.left);
}

// Copies the frame into the one behind the plug-in's handle; -1 when the
// handle is not one of the host's frames.
int16_t DeliverInto(VOviHandle destination, const FK::VideoFrameRef& frame)
{
    // The handle is mapped back to the frame it was made from, so the copy lands in the frame the
    // plug-in already holds.
    FK::VideoFrameRef target = FK::GetVOviHandFrameMapping(destination);
    if (!target || target->IsOffline())
        return -1;
    (void)FK::VideoFrameManipulators::CopyRect(frame, frame->GetBounds(), target, target->GetBounds(), 4, 3);
    return 0;
}

// The size of the blank frame comes from the plug-in's area; the clip route in CopyClipFrame takes
// its size from the destination instead.
int16_t RenderSetupFrame(const TransitionCallbackData& data, int16_t source, VOviHandle destination,
                         const LegacyFrameRect& area)
{
    const auto& clip = source == 0 ? data.mFirstPreview : data.mSecondPreview;
    // Preview frames of a clip come from the render graph's clip objects,
    // which this system does not hand to transitions: only the blank frame
    // of a missing clip is served.
    if (clip)
        return -1;
    FK::VideoFrameRef frame;
    if (FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, area.right - area.left, area.bottom - area.top,
                             qelmediatypes::kPixelAspectRatio_Square, true, true) < 0 ||
        !frame)
        return -1;
    return DeliverInto(destination, frame);
}

// A frame of one of the render's clips (clip track items of the
// transition's sequence), rendered through the frame renderer.
int16_t CopyClipFrame(const TransitionCallbackData& data, int32_t frame, int16_t source, VOviHandle destination)
{
    // Integer halving, so frames 4 and 5 both become 2. It has to come before the division by
    // sampleSize below.
    if (frame > 0 && data.mHalveFrames)
        frame /= 2;
    const auto& clip = source == 0 ? data.mFirstClip : data.mSecondClip;
    const TDB_TimeRecord tdb = ConvertFrameRateToTDB(data.mFrameRate);
    // The sequence is held weakly in the callback data. The upgrade keeps it alive for this one
    // render, and a sequence that is gone ends in -1.
    auto sequence = data.mSequence.Upgrade<BE::ISequence>();
    if (tdb.sampleSize <= 0 || !sequence)
        return -1;
    qelmediatypes::TickTime t = data.mTime;
    // The plug-in counts in timebase units, as Execute writes them into the record. With a
    // sampleSize of 1001, frame 2002 means two whole frames after mTime; the check above rules out
    // a division by zero.
    t.AddFrames(frame / tdb.sampleSize, data.mFrameRate);
    FK::VideoFrameRef target = FK::GetVOviHandFrameMapping(destination);
    if (!target || target->IsOffline())
        return -1;
    // The target's bounds serve both as the size to render at and as the rectangle to fill, so the
    // clip frame is asked for in the shape in which it is delivered.
    const Kvx::FrameRect b = target->GetBounds();
    FK::VideoFrameRef produced = VideoTransition::RenderSourceFrame(
        clip, sequence, t, BE::FrameRect{b.left, b.top, b.right, b.bottom}, target->GetPixelAspectRatio());
    if (!produced)
        return -1;
    (void)FK::VideoFrameManipulators::CopyRect(produced, produced->GetBounds(), target, b, 4, 3);
    return 0;
}

} // namespace

// Reached by the plug-in through record->frameCallback. The ID stands in for a pointer: it is
// looked up in the instance map, and only an object that answers as TransitionCallbackData is
// used. The answer is 0 when a frame was delivered and -1 for everything else.
int16_t VideoTransitionModule::FrameCallback(int32_t frame, int16_t source, VOviHandle destination,
                                             const LegacyFrameRect* area, int32_t callbackDataID)
{
    // Checked in this order before anything is looked up.
    if (!destination || !*destination || !area || area->right <= area->left || area->bottom <= area->top || frame < 0 ||
        (source != 0 && source != 1) || callbackDataID == 0)
        return -1;
    // The caller is plug-in code, so no exception may pass this function; a failed lookup or
    // render becomes -1.
    try {
        auto object = GetRefFromCallbackInstanceID(callbackDataID);
        auto data = QDR::QueryInterfaceRef<TransitionCallbackData>(object);
        if (!data)
            return -1;
        if (data->mTime < qelmediatypes::kTime_Zero || !(data->mFrameRate > qelmediatypes::kFrameRate_Zero))
            return -1;
        // Both clips must be present for the clip route. If either is missing, requests for both
        // sources go to RenderSetupFrame.
        if (data->mMode == 1 && data->mFirstClip && data->mSecondClip)
            return CopyClipFrame(*data, frame, source, destination);
        return RenderSetupFrame(*data, source, destination, *area);
    } catch (...) {
        return -1;
    }
}

// Turns one request into one Execute pass for a progressive destination, or two for a fielded one.
// When square pixels are needed, the passes run on stretched copies and the outcome is copied
// back. The record's x positions are then scaled in place and not put back, so the caller must set
// them afresh for each call, as VideoTransition::Render does.
int32_t VideoTransitionModule::Render(TransitionRecord* record, const VideoFrameRef& first, const VideoFrameRef& second,
                                      const VideoFrameRef& destination, float borderWidth, int32_t borderColor,
                                      int32_t antiAlias, const Kvx::FrameRect* frameRect, int32_t part, int32_t total,
                                      const qelmediatypes::FrameRate& rate, DecorationScratch* scratch)
{
    // Used when the caller brings no scratch blocks; it then lasts for this call alone.
    DecorationScratch own;
    DecorationScratch& blocks = scratch ? *scratch : own;
    if (!first || !record)
        throw QDR::NullInterfaceException();
    const double pixelAspect = first->GetPixelAspectRatio().ToDouble();
    const int32_t width = first->GetBounds().right;
    bool setupSquare = false;
    const bool square = NeedsSquarePixels(record, pixelAspect, width, borderWidth, &setupSquare);

    VideoFrameRef a = first, b = second, d = destination;
    if (square) {
        if (!second || !destination)
            throw QDR::NullInterfaceException();
        // Only the horizontal size changes: 720 pixels at an aspect of 1.5 become 1080, and the
        // height stays. The record's x positions are scaled by the same factor to stay over the
        // same picture content.
        const int32_t squareWidth = int32_t(std::trunc(pixelAspect * width + 0.5));
        const int32_t height = first->GetBounds().bottom;
        record->point1x = ScaleX(pixelAspect, record->point1x);
        record->point2x = ScaleX(pixelAspect, record->point2x);
        record->centrex = ScaleX(pixelAspect, record->centrex);
        VideoFrameRef made[3];
        const VideoFrameRef* from[3] = {&first, &second, &destination};
        for (int i = 0; i < 3; ++i) {
            const int32_t code = FK::CreateVideoFrame(made[i], first->GetPixelFormat(), squareWidth, height,
                                                      qelmediatypes::kPixelAspectRatio_Square, false, false);
            // A negative code goes back as it is; a success code without a frame is turned into
            // -1, so the caller cannot take it for success.
            if (code < 0 || !made[i])
                return code < 0 ? code : -1;
            made[i]->SetFieldType((*from[i])->GetFieldType());
        }
        // From here the passes see only the copies. The real destination gets its pixels from d
        // after the last pass.
        a = made[0];
        b = made[1];
        d = made[2];
        (void)FK::FrameKitManipulators::CopyFrame(first, a, 4);
        (void)FK::FrameKitManipulators::CopyFrame(second, b, 4);
    }
    if (!destination)
        throw QDR::NullInterfaceException();
    const qelmediatypes::FieldType field = destination->GetFieldType();
    const bool reverse = record->reverse != 0;
    int32_t result;
    if (field == qelmediatypes::kFieldType_Progressive) {
        result = Execute(record, a, b, d, borderWidth, borderColor, antiAlias, frameRect, reverse ? total - part : part,
                         total, rate, field, false, blocks);
    } else {
        // Fields double the time scale so that each has its own moment. Part 3 of 10 becomes 6 and
        // 7 of 20; in reverse it becomes 14 and then 13 of 20, so the second field still lies
        // later in the reversed movement.
        const int32_t p2 = 2 * part, t2 = 2 * total;
        result = Execute(record, a, b, d, borderWidth, borderColor, antiAlias, frameRect, reverse ? t2 - p2 : p2, t2,
                         rate, field, true, blocks);
        // The second field is rendered only if the first succeeded, and its result then stands for
        // the whole call.
        if (result >= 0)
            result = Execute(record, a, b, d, borderWidth, borderColor, antiAlias, frameRect,
                             reverse ? t2 - p2 - 1 : p2 + 1, t2, rate, field, false, blocks);
    }
    if (square)
        (void)FK::FrameKitManipulators::CopyFrame(d, destination, 4);
    return result;
}

// Runs one pass: wraps the frames in handles, fills the record and calls the plug-in. With a
// border or smoothing it calls the plug-in twice, first for a coverage mask and then for the
// picture.
int32_t VideoTransitionModule::Execute(TransitionRecord* record, const VideoFrameRef& first,
                                       const VideoFrameRef& second, const VideoFrameRef& destination, float borderWidth,
                                       int32_t borderColor, int32_t antiAlias, const Kvx::FrameRect* frameRect,
                                       int32_t part, int32_t total, const qelmediatypes::FrameRate& rate,
                                       qelmediatypes::FieldType field, bool firstPass, DecorationScratch& scratch)
{
    const TDB_TimeRecord tdb = ConvertFrameRateToTDB(rate);
    // The record points at this local, so the pointer is valid only during the pass; Cleanup sets
    // it back to null.
    TDB_TimeRecord time{tdb.sampleSize * part, tdb.scale, tdb.sampleSize};
    record->timeRecord = &time;
    if (!destination)
        throw QDR::NullInterfaceException();
    destination->SetComplete(true);
    const bool byField = field != qelmediatypes::kFieldType_Progressive;
    const int32_t fieldIndex = firstPass ? 0 : 1;
    VOviHandle s1 = first ? FK::NewVOviFromVideoFrame(first, byField, field, fieldIndex) : nullptr;
    VOviHandle s2 = second ? FK::NewVOviFromVideoFrame(second, byField, field, fieldIndex) : nullptr;
    VOviHandle dst = FK::NewVOviFromVideoFrame(destination, byField, field, fieldIndex);
    record->source1 = s1;
    record->source2 = s2;
    record->destination = dst;
    // Part and total are written in timebase units: part 3 of 10 with a sampleSize of 1001 becomes
    // 3003 of 10010.
    record->part = part * tdb.sampleSize;
    record->total = total * tdb.sampleSize;
    record->frameCallback = &FrameCallback;
    // The unsigned comparison catches negative levels too: -1 turns into a huge number and ends up
    // as 255, as does 256.
    const uint8_t smoothing = uint32_t(antiAlias) <= 255 ? uint8_t(antiAlias) : 255;
    // A field type other than these three leaves the record's flags as they were.
    if (field == qelmediatypes::kFieldType_Progressive)
        record->fieldFlags = 0;
    else if (field == qelmediatypes::kFieldType_UpperFirst)
        record->fieldFlags = uint16_t(kFieldFlagsUpperFirst | (firstPass ? kFieldFlagsFirstOfPair : 0));
    else if (field == qelmediatypes::kFieldType_LowerFirst)
        record->fieldFlags = uint16_t(kFieldFlagsLowerFirst | (firstPass ? kFieldFlagsFirstOfPair : 0));

    int32_t answer = 0;
    // Undo the call's frame handles on every way out.
    struct Cleanup {
        // Keeps its own copies of the handles, because the record's fields are cleared first and
        // the plug-in has had the record in its hands.
        TransitionRecord* r;
        VOviHandle h[3];
        ~Cleanup()
        {
            r->source1 = r->source2 = r->destination = nullptr;
            r->timeRecord = nullptr;
            for (VOviHandle v : h)
                if (v)
                    FK::DisposeVOviFromVideoFrame(v);
        }
    } cleanup{record, {s1, s2, dst}};

    // Written as a negated comparison so that a NaN border width counts as no border.
    if (smoothing == 0 && !(borderWidth > 0.0f)) {
        answer = CallEntry(kTransitionSelectorExecute, record);
    } else {
        const double frameWidth = frameRect ? double(uint32_t(frameRect->Width())) : 0.0;
        // The border is given at sequence size and shrinks with the source. Width 4 on a 1920
        // source in a 1920 frame gives 2.99, so 2 passes; on a 960 source it gives 1.99, so 1. The
        // 0.99 lets even a width of 0.1 draw one pass at full size.
        double k = double(borderWidth) * (double(VoviWidth(s1)) / frameWidth) * 0.5 + 0.99;
        // Without a frame rectangle the division is by zero: infinity is held to 255 and NaN
        // becomes 0, so the cast to 8 bits stays in range.
        k = std::isnan(k) ? 0.0 : std::min(std::max(k, 0.0), 255.0);
        const uint8_t borderPasses = uint8_t(std::trunc(k));
        // Without the working copies the pass cannot be rendered: it fails
        // rather than leave the destination as it was.
        if (!SaveAlphaInto(s1, scratch.alpha1) || !SaveAlphaInto(s2, scratch.alpha2))
            return -1;
        FillAlpha(s1, true);
        FillAlpha(s2, false);
        // This render tells which pixels of the result come from the first
        // source.
        answer = CallEntry(kTransitionSelectorExecute, record);
        // The sources' own alpha must be back before the second render, and before any return,
        // since the frames belong to the caller.
        RestoreAlpha(scratch.alpha1, s1);
        RestoreAlpha(scratch.alpha2, s2);
        // The mask has to be taken now, as the second render overwrites the destination.
        if (!MakeCoverageMaskInto(dst, scratch.mask))
            return -1;
        if (answer == 0) {
            answer = CallEntry(kTransitionSelectorExecute, record);
            // Colour components are read from the low byte upwards: 0xFF8000 gives 0.0, 0.502 and
            // 1.0. The top byte is ignored.
            const uint32_t c = uint32_t(borderColor);
            if (borderPasses > 0)
                DrawBorder(dst, scratch.mask, float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                           float((c >> 16) & 0xFF) / 255.0f, borderPasses);
            // Smoothing comes after the border, so it works on the pixels with the border already
            // drawn.
            if (smoothing > 0)
                SmoothEdges(dst, scratch.mask, smoothing);
        }
    }
    // Any answer but 0, positive ones included, becomes -1, because Render takes only negative
    // results for failures.
    return answer == 0 ? 0 : -1;
}

} // namespace Zq
