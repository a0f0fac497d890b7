// A paragraph's composition state: the owner of the paragraph's box cache,
// which the line build asks whether a line may be filled straight from the
// cached boxes.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKBoxCache.h"

namespace TXK {

class ParagraphCompositionState : public TXKAlloc::Object {
public:
  // Mode 1 composes every line box by box.
  static constexpr std::int32_t kBoxByBoxMode = 1;

  ParagraphCompositionState() = default;
  ParagraphCompositionState(const ParagraphCompositionState&) = delete;
  ParagraphCompositionState& operator=(const ParagraphCompositionState&) = delete;
  virtual ~ParagraphCompositionState() = default;

  // False in mode 1, when disabled, when the first box hangs into the start
  // margin, or when a cached box composes itself (flag C) or is set across
  // the line.
  bool AllowsDirectFill() const;

  void Update(const TextModelRange& paragraph, DocumentContext* owner, StoryContext* ownerData,
              const GlyphRunBuffer* buffer, std::int32_t changeStart, std::int32_t changeEnd, bool force,
              bool horizontal, bool allowWariChu, bool noHyphenation, std::int32_t glyphBase) {
    cache_.Update(paragraph, owner, ownerData, buffer, changeStart, changeEnd, force, horizontal, allowWariChu,
                  noHyphenation, glyphBase);
  }
  void Clear() { cache_.Clear(); }
  void CopyBoxesTo(ComposerBoxList& array) const { cache_.CopyBoxesTo(array); }
  const BoxCache::BoxArray& Boxes() const { return cache_.Boxes(); }
  BoxCache& Cache() { return cache_; }
  const BoxCache& Cache() const { return cache_; }

  std::int32_t mode = 0;
  bool enabled = true;

private:
  BoxCache cache_;
};

}  // namespace TXK
