// The settings of a whole story: anti-aliasing, optical margin alignment,
// the story direction and the fractional glyph metrics. A plain value,
// copied and compared member by member.
#pragma once

#include <cstdint>

#include "TXKStream.h"
#include "TXKStreamable.h"

namespace TXK {

class StorySheet : public MStreamable {
public:
  StorySheet() = default;
  explicit StorySheet(std::int32_t direction) : storyDirection(direction) {}
  StorySheet(const StorySheet&) = default;
  StorySheet& operator=(const StorySheet&) = default;
  ~StorySheet() override = default;

  // "AntiAlias" 0, "OpticalAlignment" 1, "UseFractionalGlyphWidths" 2,
  // "MEStoryDirection" 3 (tier 5), "UseFractionalGlyphHeights" 4 (tier 6).
  // A story read without the widths key uses whole widths, while one made
  // in memory uses fractional ones.
  void Stream(TXK::Stream& stream) override;

  bool operator==(const StorySheet& o) const {
    return antiAlias == o.antiAlias && opticalAlignment == o.opticalAlignment && storyDirection == o.storyDirection &&
           useFractionalGlyphWidths == o.useFractionalGlyphWidths &&
           useFractionalGlyphHeights == o.useFractionalGlyphHeights;
  }
  bool operator!=(const StorySheet& o) const { return !(*this == o); }

  // Justified paragraphs (justification above 2) always use fractional
  // widths; any other uses the member. Any sheet with GetJustification.
  template <class Sheet>
  bool UseFractionalGlyphWidths(const Sheet& paragraph) const {
    return paragraph.GetJustification() > 2 || useFractionalGlyphWidths;
  }
  bool UseFractionalGlyphHeights() const { return useFractionalGlyphHeights; }

  std::int32_t antiAlias = 3;
  bool opticalAlignment = false;
  std::int32_t storyDirection = 0;
  bool useFractionalGlyphWidths = true;
  bool useFractionalGlyphHeights = true;
};

}  // namespace TXK
