// Walks the glyph strikes of a segment in runs of one drawing style. For the
// current glyph strike it builds, on first use, one run datum per glyph
// (style, extra advance, composite-font component) in a run array where
// equal neighbours merge; each step then covers one merged run, or a single
// glyph where the strike sets glyphs one by one. The segment strike makes
// it; the line strike drives it.
#pragma once

#include <cstdint>

#include "TXKAutoPtr.h"
#include "TXKForest.h"
#include "TXKIterator.h"
#include "TXKPathTextLayout.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"
#include "TXKSubGlyphRunData.h"
#include "TXKTextModel.h"

namespace TXK {

class CompositeFont;
class GlyphStrike;
class TextFrame;

inline constexpr const char* kGlyphRunIteratorSource = "txklib/source/TXKGlyphRunIterator";
// A character that no component of the run's composite font covers.
inline constexpr std::int32_t kGlyphRunIteratorNoComponentLine = 773;

// The layout record of one text frame as its strikes are composed in it:
// the frame, the frame strike and the frame's path layout (its path data,
// the sampled lengths, raw and smoothed angles, the offsets and the
// sampling values). A copy copies those arrays.
class FrameLayoutContext : public TXKAlloc::Object {
public:
  FrameLayoutContext() = default;
  // Both borrowed; the frame strike may be null.
  FrameLayoutContext(const TextFrame& frame, const VirtualStrike* frameStrike);
  FrameLayoutContext(const FrameLayoutContext&) = default;
  FrameLayoutContext& operator=(const FrameLayoutContext&) = default;

  const TextFrame* Frame() const { return frame_; }
  const VirtualStrike* FrameStrike() const { return frameStrike_; }
  const PathTextLayout& PathLayout() const { return pathLayout_; }

private:
  const TextFrame* frame_ = nullptr;
  const VirtualStrike* frameStrike_ = nullptr;
  PathTextLayout pathLayout_;
};

// The pen positions of a glyph strike as composed in a frame: the strike's
// realized glyph origins (one per glyph and the end) under the frame's path
// layout, with text at the first character of the strike's segment.
void ComposedPenPositions(Array<Point<Real>>& out, GlyphStrike& strike, const TextModelIterator& text,
                          const FrameLayoutContext& context);

class GlyphRunIterator {
public:
  // Option bits.
  static constexpr std::int32_t kNoKerning = 1;            // bit 0, negated into glyph positioning
  static constexpr std::int32_t kCompositeComponents = 2;  // bit 1

  // From the first glyph strike to visit, the segment whose strikes are
  // walked, the text at the segment's first character, the options and the
  // frame's layout context, which the iterator copies.
  GlyphRunIterator(const ForestIterator& first, const ForestIterator& scope, const TextModelIterator& text,
                   std::int32_t options, const FrameLayoutContext& frameContext);
  GlyphRunIterator(const GlyphRunIterator&) = delete;
  GlyphRunIterator& operator=(const GlyphRunIterator&) = delete;

  bool AtEnd() const { return !current_.IsValid() || current_.AtEnd(); }
  bool NotAtEnd() const { return !AtEnd(); }
  // Empty at the end or where the strike there is not a glyph strike.
  AutoPtr<GlyphStrike> CurrentStrike() const;

  // Builds the run data of the current strike once; nothing at the end.
  void Load();
  // The next step: the rest of the strike, else the next glyph strike of
  // the segment, else the first of the next segment (its next sibling with
  // byStrike 1, the next segment at its depth with 0, taking that frame's
  // context when the frame changes). Nothing at the end.
  void Next(std::int32_t byStrike);
  // The datum of the current step's run; null when the strike has none.
  const SubGlyphRunData* CurrentRunData();

  // n plus the glyphs of the glyph strikes before the current one in the
  // segment.
  std::int32_t GlyphIndexBase(std::int32_t n) const;
  // The text position of glyph n of the current strike, through the
  // segment's mapping.
  std::int32_t CharacterIndexOfGlyph(std::int32_t n) const;
  unsigned short CharacterAtGlyph(std::int32_t n) const;
  // The current strike's font when components are asked for and it is a
  // composite font that does not report status 2; empty otherwise.
  ConstAutoResource<VirtualFont> CompositeFontOfRun() const;
  // Gives the datum the component of the run's composite font that holds
  // the glyph's character: its index, its scales and its centring.
  void ApplyCompositeComponent(SubGlyphRunData& data, std::int32_t glyphIndex, std::int32_t orientation) const;

  const ForestIterator& Current() const { return current_; }
  const ForestIterator& Scope() const { return scope_; }
  const TextModelIterator& Text() const { return text_; }
  std::int32_t Options() const { return options_; }
  std::int32_t RunIndex() const { return runIndex_; }
  const IteratorRange& Range() const { return range_; }
  UndoRun<SubGlyphRunData>& Runs() { return runs_; }
  const AutoPtr<FrameLayoutContext>& FrameContext() const { return frameContext_; }

private:
  static const ShadowStyles* RecordAt(GlyphStrike& strike, UndoRun<ShadowStyles>& styleRuns, std::int32_t x);
  StyleRunCursor CursorAt(GlyphStrike& strike, UndoRun<ShadowStyles>& styleRuns, std::int32_t x);
  // A fresh run datum with the cursor's style.
  static SubGlyphRunData NewRunData(StyleRunCursor& cursor);
  void AppendRunData(const SubGlyphRunData& data);
  // The run at a position: 0 at 0, the last run at the total length.
  std::int32_t RunAt(std::int32_t position);
  void EmptyRuns();
  // The composite font of a run's font (null when it is none), and the
  // component step with it found.
  static const CompositeFont* CompositeOf(const ConstAutoResource<VirtualFont>& font);
  void ApplyComponentOf(const CompositeFont* composite, SubGlyphRunData& data, std::int32_t glyphIndex,
                        std::int32_t orientation) const;

  ForestIterator current_;
  UndoRun<SubGlyphRunData> runs_;
  std::int32_t runIndex_ = -1;
  IteratorRange range_;
  std::int32_t options_ = 0;
  ForestIterator scope_;
  TextModelIterator text_;
  AutoPtr<FrameLayoutContext> frameContext_;
};

}  // namespace TXK
