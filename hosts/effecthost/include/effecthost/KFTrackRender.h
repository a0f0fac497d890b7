// Renders the frame of one video track for a layer parameter checked out
// at another time: the clip of that track at the time, through the
// preview frame renderer, or a blank frame of the render size when there
// is nothing to render.
#pragma once

#include <cstdint>

#include "QDR/InterfaceRef.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFRenderState.h"

namespace Zq {

class KFTrackRender {
public:
    // Makes the renderer and sets its two options (2 and 0).
    KFTrackRender();
    KFTrackRender(const KFTrackRender&) = delete;
    KFTrackRender& operator=(const KFTrackRender&) = delete;
    virtual ~KFTrackRender() = default;

    // `source` is the sequence; `trackID` names one of its video tracks
    // (its track identifier, `BE::ITrack::GetTrackID`).
    void RenderFrame(FK::VideoFrameRef& out, const QDR::InterfaceRef<QDR::QDRUnknown>& source, int32_t trackID,
                     qelmediatypes::TickTime time, const KFRenderState& state, const KFRect* bounds);
    // Cleared BGRA frame of the render size; empty when FrameKit fails.
    static void MakeBlankFrame(FK::VideoFrameRef& out, const KFRenderState& state, const KFRect* bounds);

    const IFrameRendererRef& GetRenderer() const { return mRenderer; }

private:
    IFrameRendererRef mRenderer;
};

} // namespace Zq
