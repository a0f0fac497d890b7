/*
 * Streams, compares and resets a record of line positions and dash settings for a run of glyphs.
 * Two sets of defaults are in play: Stream gives each field its own, while the whole-object route
 * measures the annotation against a default-constructed one. They differ for the width, gap and
 * dash lengths, so one cannot stand in for the other.
 */
#include "TXKGlyphStrikeAnnotation.h"

#include "TXKStream.h"

namespace TXK {

GlyphStrikeAnnotation::GlyphStrikeAnnotation(Real topUnderline, Real bottomUnderline, Real xHeightStrikethrough,
                                             Real strikethrough, Real width, bool averagable, bool isTCY,
                                             bool isWariChu, bool isDashed, Real gapLength, Real dashLength)
    : topUnderline(topUnderline),
      bottomUnderline(bottomUnderline),
      xHeightStrikethrough(xHeightStrikethrough),
      strikethrough(strikethrough),
      width(width),
      averagableUnderline(averagable),
      isTCYUnderline(isTCY),
      isWariChuUnderline(isWariChu),
      isDashed(isDashed),
      gapLength(gapLength),
      dashLength(dashLength) {}

void GlyphStrikeAnnotation::Stream(TXK::Stream& stream) {
  // Key positions run from 0 to 10 without gaps, in the order of the calls; the last number is a
  // stream version, 2 for the first eight fields.
  stream.StreamRealWithDefault(&topUnderline, StreamKey{"TopUnderline", 0, 2}, 0.0f);
  stream.StreamRealWithDefault(&bottomUnderline, StreamKey{"BottomUnderline", 1, 2}, 0.0f);
  stream.StreamRealWithDefault(&xHeightStrikethrough, StreamKey{"XHeightStrikethrough", 2, 2}, 0.0f);
  stream.StreamRealWithDefault(&strikethrough, StreamKey{"Strikethrough", 3, 2}, 0.0f);
  stream.StreamRealWithDefault(&width, StreamKey{"Width", 4, 2}, 1.0f);
  stream.StreamBoolWithDefault(&averagableUnderline, StreamKey{"AveragableUnderline", 5, 2}, true);
  stream.StreamBoolWithDefault(&isTCYUnderline, StreamKey{"IsTCYUnderline", 6, 2}, false);
  stream.StreamBoolWithDefault(&isWariChuUnderline, StreamKey{"IsWariChuUnderline", 7, 2}, false);
  // The dash pattern arrived with stream version 6.
  stream.StreamBoolWithDefault(&isDashed, StreamKey{"IsDashed", 8, 6}, false);
  stream.StreamRealWithDefault(&gapLength, StreamKey{"GapLength", 9, 6}, 3.0f);
  stream.StreamRealWithDefault(&dashLength, StreamKey{"DashLength", 10, 6}, 3.0f);
}

bool GlyphStrikeAnnotation::IsEqual(const GlyphStrikeAnnotation& other) const {
  // Closeness does not chain: widths 1.000 and 1.004 match, as do 1.004 and 1.008, but 1.000 and
  // 1.008 do not. The gap and dash lengths count even when neither side is dashed.
  return RealsClose(topUnderline, other.topUnderline) && RealsClose(bottomUnderline, other.bottomUnderline) &&
         RealsClose(xHeightStrikethrough, other.xHeightStrikethrough) &&
         RealsClose(strikethrough, other.strikethrough) && RealsClose(width, other.width) &&
         averagableUnderline == other.averagableUnderline && isTCYUnderline == other.isTCYUnderline &&
         isWariChuUnderline == other.isWariChuUnderline && isDashed == other.isDashed &&
         RealsClose(gapLength, other.gapLength) && RealsClose(dashLength, other.dashLength);
}

void Stream::StreamAnnotationWithDefault(GlyphStrikeAnnotation& annotation, const StreamKey& key) {
  // An annotation with width 1, gap 3, dash 3 and the rest untouched has every field at its Stream
  // default, yet is not default here, where those three must be 0.
  const AutoPtr<StreamableDefault> defaults(new StreamableDefaultTemplate<GlyphStrikeAnnotation>());
  StreamObjectWithDefault(annotation, key, *defaults);
}

}  // namespace TXK
