// An effect's clip time and layer geometry against the sequence's: the
// conversions go through the effect reference's clip track item and owner.
#pragma once

#include <cstdint>

#include "effecthost/KFEffectReference.h"
#include "effecthost/KFRenderState.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/TickTime.h"

namespace Zq {

// Clips of the media model play at their own speed from the item's start;
// without a clip track item the times come back unchanged.
qelmediatypes::TickTime ClipToSequenceTime(const KFEffectReference& ref, qelmediatypes::TickTime t);
qelmediatypes::TickTime SequenceToClipTime(const KFEffectReference& ref, qelmediatypes::TickTime t);
// Time since the item's start, never below zero.
qelmediatypes::TickTime GetOffsetFromClipStart(const KFEffectReference& ref, qelmediatypes::TickTime t,
                                               bool isSequenceTime);
// 0 without a clip track item.
int64_t GetClipDurationInFrames(const KFEffectReference& ref, const qelmediatypes::FrameRate& rate);
// 1.0 without a clip track item.
double GetClipSpeed(const KFEffectReference& ref);
// The owner's video frame; (0, 0, 2000, 2000) without an owner.
KFRect GetClipFrameBounds(const KFEffectReference& ref);
// The owner's video pixel aspect ratio; square without an owner.
qelmediatypes::PixelAspectRatio GetOwnerPixelAspectRatio(const KFEffectReference& ref);

// The layer rectangle A centred in the sequence frame B, in render pixels.
KFRect CentreLayerRect(KFRect a, KFRect b, qelmediatypes::PixelAspectRatio clipRatio,
                       qelmediatypes::PixelAspectRatio sequenceRatio, const KFRenderState& state);
// The same with the reference's clip rectangle, sequence-frame rectangle and
// ratios.
void ComputeCentredLayerRect(KFRect& out, const KFEffectReference& ref, const KFRenderState& state);

} // namespace Zq
