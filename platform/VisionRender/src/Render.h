// The render graph of one frame: the clip under a time, its source frame
// (from the importer, or a nested sequence rendered the same way), the fit
// to the frame, the clip's effects, and the requested pixel format.
#pragma once

#include "VisionRender/VisionRender.h"

namespace Zq::render {

// Renders `source` at `time`: an ISequence, the video track group (or its
// segments face) of a sequence, a clip (IClip) or a video source. `rate`
// is used where the source has none of its own.
QDR::Result RenderSource(const ObjectRef& source, qelmediatypes::TickTime time, const qelmediatypes::FrameRate& rate,
                         const RenderRequest& request, VideoFrameRef& out);

// The frame in the first of the formats that can be made (8-bit BGRA when
// the list is empty); the frame itself when it already is in that format.
QDR::Result ConvertToFormats(const VideoFrameRef& frame, const std::vector<qelmediatypes::PixelFormat>& formats,
                             int32_t quality, VideoFrameRef& out);

} // namespace Zq::render
