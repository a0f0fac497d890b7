// One rendered frame of a media file, or its video size, without building
// a sequence: the importer host opens the file, the media model makes its
// media and the preview renderer renders it.
#pragma once

#include <cstdint>
#include <vector>

#include "FrameKit/FrameKit.h"
#include "QDR/Params.h"
#include "qelcore/String.h"
#include "qelmediatypes/PixelAspectRatio.h"
#include "qelmediatypes/TickTime.h"

namespace Zq {

// When the file has no video.
inline constexpr QDR::Result kResultNoVideo = int32_t(0xA00D0000);

// In 8-bit BGRA. Contracts: a time not before zero, both ratio terms > 0.
__attribute__((visibility("default"))) QDR::Result
RenderFrameFromFile(const zereviz::UTF16String& path, qelmediatypes::TickTime time, const QDR::ParamRect<CRect>& rect,
                    qelmediatypes::PixelAspectRatio par, FK::VideoFrameRef& outFrame);
// An empty list: the formats the stream gives.
__attribute__((visibility("default"))) QDR::Result
RenderFrameFromFileWithPixelFormats(const zereviz::UTF16String& path, qelmediatypes::TickTime time,
                                    const QDR::ParamRect<CRect>& rect, qelmediatypes::PixelAspectRatio par,
                                    const std::vector<qelmediatypes::PixelFormat>& formats,
                                    FK::VideoFrameRef& outFrame);
// The import's result; the outputs stay as they were on failure.
__attribute__((visibility("default"))) QDR::Result GetFileVideoBounds(const zereviz::UTF16String& path, int32_t& width,
                                                                      int32_t& height,
                                                                      qelmediatypes::PixelAspectRatio& par);

} // namespace Zq
