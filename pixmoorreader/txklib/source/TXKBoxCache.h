// The composer boxes of one paragraph, kept between compositions. Making a
// box shapes and measures its text, so after an edit only the boxes around
// the changed text are made again; the paragraph's composition state owns
// one cache, and a warichu box one for its sub-lines.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKComposerBox.h"
#include "TXKRange.h"
#include "TXKValueTypes.h"

namespace TXK {

class DocumentContext;
class GlyphRunBuffer;
class ParagraphBox;
class StoryContext;
class TextModelIterator;
class TextModelRange;
struct HyphenationParameters;
struct WariChuSettings;

// The cache makes tate-chu-yoko and warichu boxes through these makers,
// the real boxes unless a test puts a stand-in in place; null puts the real
// box back.
using TCYBoxMaker = AutoPtr<ParagraphBox> (*)(bool layout, DocumentContext* documentContext, StoryContext* storyContext,
                                              const AutoPtr<HyphenationParameters>& settings,
                                              std::int32_t upDownAdjustment, std::int32_t leftRightAdjustment);
using WariChuBoxMaker = AutoPtr<ParagraphBox> (*)(const WariChuSettings& wariChu, bool layout,
                                                  DocumentContext* documentContext, StoryContext* storyContext,
                                                  const AutoPtr<HyphenationParameters>& settings);
// Each answers the maker it replaces.
TCYBoxMaker SetTCYBoxMaker(TCYBoxMaker maker);
WariChuBoxMaker SetWariChuBoxMaker(WariChuBoxMaker maker);

class BoxCache : public TXKAlloc::Object {
public:
  using BoxArray = Array<ConstAutoPtr<ParagraphBox>>;

  BoxCache();
  BoxCache(const BoxCache&) = delete;
  BoxCache& operator=(const BoxCache&) = delete;
  virtual ~BoxCache();

  BoxArray& Boxes() { return boxes_; }
  const BoxArray& Boxes() const { return boxes_; }
  bool IsEmpty() const { return boxes_.Length() == 0; }
  std::int32_t Start() const { return start_; }
  std::int32_t End() const { return end_; }
  const HyphenationParameters& Settings() const { return *settings_; }

  void Clear();
  // The array is emptied first; it then holds the cached boxes in order.
  void CopyBoxesTo(ComposerBoxList& array) const;
  // The same boxes in the form the segment build takes; the ranged form
  // keeps only those over some character of [first, end).
  void CopyBoxesTo(Array<AutoPtr<ParagraphBox>>& array) const;
  void CopyBoxesTo(Array<AutoPtr<ParagraphBox>>& array, std::int32_t first, std::int32_t end) const;
  // The box holding the position; the box count when none does.
  std::int32_t FindBox(std::int32_t position) const;
  // Widens the range to whole boxes (one more before and after it), drops
  // those boxes and shifts the later ones by delta; answers where new boxes
  // go. The range's start and end are left at the widened ends.
  std::int32_t InvalidateRange(ExclusiveRange<std::int32_t>& range, std::int32_t delta);
  // The first box hangs into the start margin (its start hang is above
  // 0.005): the line then needs a composition of its own.
  bool FirstBoxHasWidth() const;
  // Boxes after which a line may end, the last box not counted.
  std::int32_t BreakOpportunities() const;

  // Brings the boxes up to date with the paragraph after a change of
  // [changeStart, changeEnd); the boxes get the owner and its data as
  // their contexts. With noHyphenation the paragraph's AutoHyphenate counts
  // as off. glyphBase is the text position of the buffer's first character.
  void Update(const TextModelRange& paragraph, DocumentContext* owner, StoryContext* ownerData,
              const GlyphRunBuffer* buffer, std::int32_t changeStart, std::int32_t changeEnd, bool force,
              bool horizontal, bool allowWariChu, bool noHyphenation, std::int32_t glyphBase);

  // The first position after the iterator's at which the buffer's mapping
  // has a glyph boundary (every position without a buffer); the text end
  // when there is none.
  static std::int32_t NextGlyphBoundary(const TextModelIterator& iterator, const GlyphRunBuffer* buffer,
                                        std::int32_t base);
  // Where the style runs from the iterator's stop sharing a box, at most
  // range.end (range.start is the next glyph boundary); when range.start
  // has reached nextTab, nextTab moves past the next tab before range.end,
  // or to range.end. In vertical text a change into or out of
  // tate-chu-yoko also ends the stretch.
  static std::int32_t NextBoxEnd(const TextModelIterator& iterator, const ExclusiveRange<std::int32_t>& range,
                                 std::int32_t& nextTab, bool horizontal = true);

private:
  // The boxes [a, b) that InvalidateRange drops for the range and delta,
  // with the range widened as it widens it; the cache holds boxes.
  void DroppedBoxes(ExclusiveRange<std::int32_t>& range, std::int32_t delta, std::int32_t& a, std::int32_t& b) const;

  std::int32_t start_ = 0;
  std::int32_t end_ = 0;
  std::int32_t rangeFlag_ = 0;
  BoxArray boxes_;
  AutoPtr<HyphenationParameters> settings_;
};

}  // namespace TXK
