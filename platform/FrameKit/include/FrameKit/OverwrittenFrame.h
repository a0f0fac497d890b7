// Frames for producers that write every byte of the picture themselves.
#pragma once

#include "FrameKit/FrameKit.h"

namespace FK {

// As CreateVideoFrame with inClear, for a producer that writes every byte
// of the picture (all rows, each whole) before anyone reads it, so the
// picture is not cleared first. Bytes past the picture are zero; a layout
// whose rows leave bytes unwritten between or after them is cleared as
// CreateVideoFrame clears it.
int32_t CreateVideoFrameToOverwrite(VideoFrameRef& outFrame, PixelFormat format, int32_t width, int32_t height,
                                    PixelAspectRatio par);

} // namespace FK
