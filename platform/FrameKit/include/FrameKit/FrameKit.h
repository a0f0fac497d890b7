// The frame library: makes video frames, lends them as VOvi handles and
// pixel worlds, maps pixel formats between the plug-in interface, the
// media layer and the pixel renderer, and copies between frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FrameKit/VideoFrame.h"
#include "FrameKit/Vovi.h"
#include "Kvx/MediaTypes.h"
#include "PixelRender/PixelRender.h"
#include "sdk/KFEffect.h"

namespace Frk {
// Counted start and stop; only the first start and the last stop work.
int32_t Initialize();
int32_t Shutdown();
int32_t GetInitializeCount();
} // namespace Frk

namespace FK {

using qelmediatypes::PixelAspectRatio;
using qelmediatypes::PixelFormat;
using VideoFrameRef = QDR::InterfaceRef<Kvx::IVideoFrame>;

// Media-layer formats beyond those of Corestream, for the YUV layouts the
// importers and writers exchange.
PixelFormat MakeYUVFormat(char a, char b, char c, char d, uint32_t depth, bool bt709, uint32_t subsampling);
extern const PixelFormat kPixelFormat_UYVY_422_8u_601, kPixelFormat_UYVY_422_8u_709, kPixelFormat_YUYV_422_8u_601,
    kPixelFormat_YUYV_422_8u_709, kPixelFormat_V210_422_10u_601, kPixelFormat_V210_422_10u_709,
    kPixelFormat_YUV_420_Planar_8u_601, kPixelFormat_YUV_420_Planar_8u_709,
    kPixelFormat_YUV_420_Planar_Interlaced_8u_601, kPixelFormat_YUV_420_Planar_Interlaced_8u_709,
    kPixelFormat_BGRX_4444_8u, kPixelFormat_VUYA_4444_16u_709, kPixelFormat_VUYA_4444_32f_709_Alt;

// The world record plug-ins render into (the plug-in SDK's). FrameKit
// fills the fields it owns; the host fills flags bit 1, the origin and the
// pixel format.
using PF_LayerDef = ::PF_LayerDef;
static_assert(sizeof(PF_LayerDef) == 96);
static_assert(offsetof(PF_LayerDef, data) == 16 && offsetof(PF_LayerDef, rowbytes) == 24);
static_assert(offsetof(PF_LayerDef, pix_aspect_num) == 64 && offsetof(PF_LayerDef, origin_x) == 76);
static_assert(offsetof(PF_LayerDef, pixel_format) == 84);

// 0 and a new frame; negative on failure (bad size or format, no memory).
// `inClear` starts the pixels at transparent black (they are never left
// undefined: without it they are zero bytes); `inComplete` is the frame's
// first complete flag.
int32_t CreateVideoFrame(VideoFrameRef& outFrame, PixelFormat format, int32_t width, int32_t height,
                         PixelAspectRatio par, bool inClear, bool inComplete);
// As CreateVideoFrame without clearing, for a caller that writes every
// pixel before the frame is read: a released frame's block keeps its old
// bytes until then. Uncompressed formats only.
int32_t CreateVideoFrameToOverwrite(VideoFrameRef& outFrame, PixelFormat format, int32_t width, int32_t height,
                                    PixelAspectRatio par);

// How many bytes of released frames' memory stay mapped for later frames
// (128 MiB unless set); a pooled block serves a frame of its size, and a
// large one a large frame of any size, without fresh page faults.
void SetReleasedFrameMemory(uint64_t bytes);
// Tests: the bytes held so, and how many large blocks were ever mapped fresh.
uint64_t GetReleasedFrameMemory();
uint64_t GetFreshFrameMappingCount();

VOviHandle NewVOviFromVideoFrame(const VideoFrameRef& frame);
// With inByField, the handle shows one field: every other line from line
// `fieldIndex` (0 or 1), half the height.
VOviHandle NewVOviFromVideoFrame(const VideoFrameRef& frame, bool inByField, qelmediatypes::FieldType fieldType,
                                 int32_t fieldIndex);
void DisposeVOviFromVideoFrame(VOviHandle h);
VideoFrameRef GetVOviHandFrameMapping(VOviHandle h);
PixelFormat GetUnderlyingFrameKitPixelFormat(VOviHandle h);
// The frame behind a plug-in's VOvi handle (the same frame; a handle made
// by voviNew has one too).
VideoFrameRef GetFrameKitFromVOvi(VOviHandle h);

// Tests only: while set, NewPF_WorldWithNewFrameKit fails as when no memory
// is left.
void SetNewWorldFailsForTest(bool fail);
bool NewPF_WorldWithNewFrameKit(int32_t width, int32_t height, PixelFormat format, PixelAspectRatio par,
                                PF_LayerDef* outWorld);
bool NewPF_WorldFromExistingFrameKit(const VideoFrameRef& frame, PF_LayerDef* outWorld, bool inByField,
                                     qelmediatypes::FieldType fieldType, int32_t fieldIndex);
// Ends the world whose data this is; a frame made for it goes with it.
void DisposePF_WorldFromFrameKit(void* worldData);
VideoFrameRef GetPFWorldFrameMapping(void* worldData);
PixelFormat GetPFWorldFrameKitPixelType(void* worldData);

// Plug-in 32-bit codes ('bgra' as bytes in memory) to media-layer formats
// and back; kPixelFormat_Invalid and 'badf' for what has no match.
PixelFormat SDKToBEPixelFormat(uint32_t sdkCode);
uint32_t BEToSDKPixelFormat(PixelFormat format);
inline constexpr uint32_t kSDKPixelFormat_Invalid = 0x66646162; // 'badf'
PixelRenderPixelFormat BEToPXRPixelFormat(PixelFormat format);
// The byte size of one coded frame of a coded-frame format (the eight DV
// formats 'dvn1', 'dvp1', 'dvn2', 'dvp2', 'dvn5', 'dvp5', 'dvn7', 'dvp7');
// 0 for any other format. Such a frame is one block of that size, with no
// PixelRender layout.
uint32_t CodedFrameBytes(PixelFormat format);
PixelFormat PXRToBEPixelFormat(PixelRenderPixelFormat format);

// One pixel of the colour (components 0..1: alpha, red, green, blue) in
// the format, written to `out` (up to 16 bytes); negative for formats
// without a single-pixel form.
int32_t ConvertColorToPixelFormattedData(PixelFormat format, float alpha, float red, float green, float blue,
                                         void* out);
int32_t GetBlackForPixelFormat(PixelFormat format, void* out);
int32_t GetWhiteForPixelFormat(PixelFormat format, void* out);

namespace VideoFrameManipulators {
// Scaled copy between rectangles. Quality 0 and 1 nearest, 2 and above
// filtered. Mode 0 and 1 write only the destination lines of that field
// (even or odd lines of the rectangle), 2 and 3 every line. 0 or negative.
int32_t CopyRect(const VideoFrameRef& src, const Kvx::FrameRect& srcRect, const VideoFrameRef& dst,
                 const Kvx::FrameRect& dstRect, int32_t quality, int32_t mode);
} // namespace VideoFrameManipulators

namespace FrameKitManipulators {
int32_t CopyFrame(const VideoFrameRef& src, const VideoFrameRef& dst, int32_t quality);
// The source's whole picture into the lines of one field (0 or 1) of dst.
int32_t CopyField(const VideoFrameRef& src, const VideoFrameRef& dst, int32_t field, int32_t quality);
} // namespace FrameKitManipulators

} // namespace FK
