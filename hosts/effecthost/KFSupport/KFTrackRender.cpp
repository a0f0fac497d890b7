#include "effecthost/KFTrackRender.h"

#include <cmath>

#include "BE/Media.h"
#include "BE/Sequence.h"
#include "FrameKit/FrameKit.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"

namespace Zq {

namespace {

using qelmediatypes::TickTime;

double Ratio(qelmediatypes::PixelAspectRatio r)
{
    return r.GetDenominator() ? double(r.GetNumerator()) / double(r.GetDenominator()) : 1.0;
}

} // namespace

KFTrackRender::KFTrackRender()
{
    mRenderer = QDR::CreateClassInstanceRef<IFrameRenderer>(kFrameRendererClassID);
    if (!mRenderer)
        throw QDR::NullInterfaceException();
    mRenderer->SetOptionA(2);
    mRenderer->SetOptionB(0);
}

void KFTrackRender::MakeBlankFrame(FK::VideoFrameRef& out, const KFRenderState& state, const KFRect* bounds)
{
    out.Reset();
    int32_t width = int32_t(state.GetWidth());
    int32_t height = int32_t(state.GetHeight());
    if (!bounds) {
        if (state.GetHalfHeight())
            height *= 2;
    } else {
        // The bounds are in the sequence's pixels: to the render's ratio and
        // scale.
        width = int32_t(bounds->Width() * state.GetScale());
        height = int32_t(bounds->Height() * state.GetScale());
    }
    FK::VideoFrameRef frame;
    if (FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, width, height, state.GetPixelAspectRatio(), false,
                             true) != 0)
        return;
    auto clear = QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(frame);
    if (!clear)
        throw QDR::NullInterfaceException();
    clear->Clear();
    out = frame;
}

void KFTrackRender::RenderFrame(FK::VideoFrameRef& out, const QDR::InterfaceRef<QDR::QDRUnknown>& source,
                                int32_t trackID, TickTime time, const KFRenderState& state, const KFRect* bounds)
{
    out.Reset();
    if (!source) {
        MakeBlankFrame(out, state, bounds);
        return;
    }
    mRenderer->SetFieldProcessing(state.GetDeinterlaceMode());
    mRenderer->SetFieldType(state.GetFieldType());

    auto sequence = QDR::QueryInterfaceRef<BE::ISequence>(source);
    if (!sequence)
        throw QDR::NullInterfaceException();
    BE::ITrackGroupRef group = sequence->GetTrackGroup(BE::kMediaType_Video);
    if (!group)
        throw QDR::NullInterfaceException();
    std::vector<BE::ITrackRef> tracks;
    group->GetTracks(tracks);
    BE::IClipTrackItemRef clipItem;
    BE::ITrackItemRef item;
    for (size_t i = 0; i < tracks.size(); ++i) {
        auto track = QDR::QueryInterfaceRef<BE::ITrack>(tracks[i]);
        if (!track)
            throw QDR::NullInterfaceException();
        if (track->GetTrackID() != trackID)
            continue;
        std::vector<BE::ITrackItemRef> items;
        track->GetTrackItems(BE::kTrackItemList_Clips, items);
        for (const auto& candidate : items) {
            if (candidate && !(time < candidate->GetStart()) && time < candidate->GetEnd()) {
                item = candidate;
                clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(candidate);
                break;
            }
        }
        break;
    }
    BE::IChildClipRef child = clipItem ? clipItem->GetChildClip() : BE::IChildClipRef();
    BE::IClipRef clip = child ? child->GetClip() : BE::IClipRef();
    if (!clip) {
        MakeBlankFrame(out, state, bounds);
        return;
    }
    // The clip's own ratio and the render's scale give the frame size.
    qelmediatypes::PixelAspectRatio clipRatio = state.GetPixelAspectRatio();
    if (auto video = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(clip))
        clipRatio = video->GetPixelAspectRatio();
    const double factor = Ratio(clipRatio) / Ratio(state.GetPixelAspectRatio()) * state.GetScale();
    const int32_t width = int32_t(std::lround(state.GetWidth() * factor));
    const int32_t height = int32_t(std::lround(state.GetHeight() * state.GetScale()));
    mRenderer->BeginRequest();
    mRenderer->SetFrameRect(BE::FrameRect(0, 0, width, height), state.GetPixelAspectRatio());
    const qelmediatypes::FrameRate rate = sequence->GetVideoFrameRate();
    const TickTime clipTime = (child->GetInPoint() + (time - item->GetStart())).AlignToFrame(rate);
    FK::VideoFrameRef frame;
    bool deferred = false;
    const QDR::Result r = mRenderer->RequestFrame(clipTime, rate, ObjectRef(static_cast<QDR::QDRUnknown*>(clip.Get())),
                                                  {Kvx::kPixelFormat_BGRA_4444_8u}, 0, -1, nullptr, frame, deferred);
    if (r < 0 || !frame) {
        MakeBlankFrame(out, state, bounds);
        return;
    }
    out = frame;
}

} // namespace Zq
