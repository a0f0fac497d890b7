/*
 * Exchanges a story's settings with a stream, each under a fixed key and default. Mode 2 skips the
 * two enumerations here, while the booleans are handed over in every mode.
 */
#include "TXKStorySheet.h"

namespace TXK {

void StorySheet::Stream(TXK::Stream& stream) {
  if (stream.mode != 2) stream.StreamEnumWithDefault(&antiAlias, StreamKey{"AntiAlias", 0, 2}, 3);
  stream.StreamBoolWithDefault(&opticalAlignment, StreamKey{"OpticalAlignment", 1, 2}, false);
  stream.StreamBoolWithDefault(&useFractionalGlyphWidths, StreamKey{"UseFractionalGlyphWidths", 2, 2}, false);
  if (stream.mode != 2) stream.StreamEnumWithDefault(&storyDirection, StreamKey{"MEStoryDirection", 3, 5}, 0);
  stream.StreamBoolWithDefault(&useFractionalGlyphHeights, StreamKey{"UseFractionalGlyphHeights", 4, 6}, true);
}

}  // namespace TXK
