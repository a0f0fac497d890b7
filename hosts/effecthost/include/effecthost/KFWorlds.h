// Pixel worlds of KF effects: the copies between frames and worlds (worlds
// are written bottom-up with each pixel's bytes reversed), the world
// callbacks, three world operations and the process-wide count of the
// worlds handed out by parameter checkout.
#pragma once

#include <cstdint>

#include "FrameKit/FrameKit.h"
#include "effecthost/KFRenderState.h"
#include "sdk/KFEffect.h"

namespace Zq {

// World flag bit set on every world the host makes.
inline constexpr int32_t kKFWorldFlag_HostMade = 2;

PF_Err CopyFrameToWorld(const FK::VideoFrameRef& frame, PF_LayerDef* destination, const KFRenderState& state);
// `field`: 0 first field, 1 second field, 2 whole frame.
PF_Err CopyWorldToFrame(const PF_LayerDef* source, const FK::VideoFrameRef& frame, int32_t field);

// Utility slots 14 and 15.
PF_Err NewWorldCallback(PF_ProgPtr effectRef, int32_t width, int32_t height, int32_t clear, PF_LayerDef* world);
PF_Err DisposeWorldCallback(PF_ProgPtr effectRef, PF_LayerDef* world);

// Operations of the callback lookup.
PF_Err KernelStamp(PF_ProgPtr effectRef, int32_t x, int32_t y, int32_t flags, int32_t size, const int32_t* weights,
                   uint32_t color, PF_LayerDef* world);
PF_Err PackChannels(PF_ProgPtr effectRef, const PF_LayerDef* world, uint32_t mask, PF_Handle* outHandle,
                    int32_t* outRowBytes);
PF_Err UnpackChannels(PF_ProgPtr effectRef, PF_Handle packed, int32_t rowBytes, uint32_t mask, PF_LayerDef* world);

// Frames of the render path, taken again once nobody but the pool holds
// them: a render then neither maps new memory nor zeroes what it is about
// to overwrite. A frame taken again is reset to a new frame's state except
// for its pixels, which hold what its last user left. The pool keeps at most
// kRenderFramePoolBytes; past that, frames are made without it.
inline constexpr uint64_t kRenderFramePoolBytes = uint64_t(256) << 20;
// A frame as FK::CreateVideoFrame makes it without clearing (its pixels
// are zero when new, left over when taken again). Answers
// FK::CreateVideoFrame's code.
int32_t AcquireRenderFrame(FK::VideoFrameRef& out, qelmediatypes::PixelFormat format, int32_t width, int32_t height,
                           qelmediatypes::PixelAspectRatio par);
// A new 8-bit ARGB world over a frame of the pool, transparent black when
// `clear`; new frames come from FK::NewPF_WorldWithNewFrameKit. Disposed
// with FK::DisposePF_WorldFromFrameKit.
bool NewRenderWorld(int32_t width, int32_t height, qelmediatypes::PixelAspectRatio par, bool clear, PF_LayerDef* world);
// Lets go of the frames nobody else holds (the last start-up count, tests).
void ReleaseIdleRenderFrames();
uint64_t GetRenderFramePoolBytes();

// The world registry, keyed by a world's pixel address: registering adds
// one; releasing subtracts one and disposes the world at 0.
void RegisterCheckedOutWorld(void* data);
void ReleaseCheckedOutWorld(void* data);
int32_t GetCheckedOutWorldCount(void* data);

} // namespace Zq
