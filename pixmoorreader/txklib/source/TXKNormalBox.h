// The normal box: one stretch of ordinary text between two break
// opportunities. Beside its base it keeps one break flag per character,
// the penalty of ending a line after it, the head and tail boxes it splits
// into, and, for a head box made by a split, a segment strike of its own
// that it shapes lazily and answers the strike questions from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKParagraphBox.h"
#include "TXKVirtualStrike.h"

namespace TXK {

class NormalBox : public ParagraphBox {
public:
  // Break classes of a flag's low four bits.
  static constexpr unsigned char kNoBreak = 0;
  static constexpr unsigned char kBreakAllowed = 5;
  // A split inside a word; the never-break penalty is kNeverBreak.
  static constexpr Real kSplitPenalty = 5000.0f;
  // Box kinds of split boxes.
  static constexpr std::int32_t kTailBox = 0;
  static constexpr std::int32_t kBreakHeadBox = 1;
  static constexpr std::int32_t kFitHeadBox = 2;

  // The box cache's constructor.
  NormalBox(bool layout, DocumentContext* documentContext, StoryContext* storyContext,
            const AutoPtr<HyphenationParameters>& settings);
  // A head (no prefix) or tail box split from the source over range,
  // relative to the source's start.
  NormalBox(const NormalBox& source, const TextRange& range, const Array<unsigned short>& text,
            const AutoPtr<ComposerBox>& prefixBox, std::int32_t kind);
  // Member by member; the own strikes are shared.
  NormalBox(const NormalBox& other);
  NormalBox& operator=(const NormalBox&) = delete;
  ~NormalBox() override;
  // Sets a box that nobody else holds back to what the box cache's
  // constructor makes, for a cache that refills its dropped boxes rather
  // than freeing them and making new ones. The box must be a plain normal
  // box without a prefix, child or attached boxes.
  void Refill(bool layout, DocumentContext* documentContext, StoryContext* storyContext,
              const AutoPtr<HyphenationParameters>& settings);

  // A line's boxes are all made again at each composition, and a box is
  // too large for the heap's fast lists: freed boxes wait on a short
  // per-thread list for the next one (without a host allocator).
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  // Open while a box cache builds boxes, when no style or paragraph sheet
  // is written: the boxes then read a run's no-break and ji-dori values
  // once for each sheet they meet in a row, and what the runs at one box
  // start say (the style run's end, its values, the paragraph run's start)
  // serves the boxes after it inside the same style and paragraph runs
  // while neither run array changes; the builds' sheet looks are kept the
  // same way (TXKParagraphLooks.h). Scopes may nest.
  class StyleLookScope {
  public:
    StyleLookScope();
    StyleLookScope(const StyleLookScope&) = delete;
    StyleLookScope& operator=(const StyleLookScope&) = delete;
    ~StyleLookScope();
  };

  // ---- the box interface
  void CollectChildBoxes(ComposerBoxList& list) override;
  void SplitAtWidth(Real width, Real tabExtra, Real scale, Real other, AutoPtr<ComposerBox>& tail) override;
  void ShiftPositions(std::int32_t delta) override;
  std::int32_t BuildContents(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                             const InputOutputMapping* mapping, ComposerBox* previousBox, bool untilTab,
                             std::int32_t mappingArg) override;
  bool HasText() const override { return hyphenationText.Length() != 0; }
  const Array<unsigned short>& GetText() const override { return hyphenationText; }
  bool EndsWithHyphen() const override { return endsWithHyphen; }
  Real GetStartHang() const override;
  Real GetEndHang() const override;
  const InputOutputMapping& GetCharacterMapping() const override;
  void FindGlyphStrike(ForestIterator& out, std::int32_t index, std::int32_t side, std::int32_t hint) const override;
  const VirtualStrike* AnsweringStrike() const override;
  void GetCaretOffset(Real& out, std::int32_t index, std::int32_t side, bool afterBreak, bool axisFlag,
                      TextModelIterator& cursor, std::int32_t roundingSide) const override;
  void QueryStrikeAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& fontOut,
                     std::int32_t characterIndex) const override;
  std::int32_t GetFirstCharacterIndex() const override;

  // ---- the normal box's own operations
  // One flag per character, the last allowing a break, then the no-break
  // rules; the box has no hyphenation candidates.
  void BuildBreakFlags();
  // Clears the flags of the runs whose NoBreak or JiDori keeps them
  // together.
  void ApplyNoBreakRules();
  // The penalty of a head box made by a split: never lowered.
  void ComputeSplitPenalty();
  // The first strike of the own rendering; a split box builds it on first
  // use, a box of the box cache has none.
  AutoPtr<VirtualStrike> GetStrike() const;
  // Shapes the box's text into a segment strike of its own.
  void BuildStrikes();

  unsigned char LastFlagClass() const {
    return breakFlags.Length() ? static_cast<unsigned char>(breakFlags[breakFlags.Length() - 1] & 0x0F) : 0;
  }

  StaticArray<unsigned char, 8> breakFlags;
  bool endsWithHyphen = false;
  Array<unsigned short> hyphenationText{0, 8};
  AutoPtr<StrikeList> strikes;
  bool strikesBuilt = false;

private:
  // The segment strike of the own rendering, or null.
  SegmentStrike* OwnStrike() const;
};

}  // namespace TXK
