// The moji-kumi pass's two working records: what the spacing look-up needs
// to know about one glyph (its character, its run's direction, metrics and
// font, and where the answer goes), and the cursor that walks a line's
// per-glyph moji-kumi data and writes spacing and tsume into the glyphs'
// adjustments.
#pragma once

#include <cstdint>

#include "TXKBaseUndoRun.h"
#include "TXKGlyphAdjustments.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKMojiKumi.h"
#include "TXKResource.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextModel.h"
#include "TXKTypes.h"
#include "TXKValueTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

class MojiKumiCharacterContext {
public:
  // The run's values come from the cursor (direction override, baseline
  // direction, font metrics with the em values, font); the rest as given.
  MojiKumiCharacterContext(unsigned short character, StyleRunCursor& cursor, MojiKumiSideData* side, std::int32_t index,
                           const MojiKumiAutoTsumeMapping* mappings, const void* generatorContext, MojiKumiData* data);
  MojiKumiCharacterContext(const MojiKumiCharacterContext&) = delete;
  MojiKumiCharacterContext& operator=(const MojiKumiCharacterContext&) = delete;
  // Releases the font handle.
  ~MojiKumiCharacterContext() = default;

  unsigned short character = 0;
  std::int32_t directionOverride = 0;
  std::int32_t baselineDirection = 0;
  // Borrowed from the cursor, which outlives the context.
  const FontGroupInfo* fontMetrics = nullptr;
  Real emScaled = 0;
  // The font size.
  Real emUnscaled = 0;
  ConstAutoResource<VirtualFont> font;
  MojiKumiSideData* side = nullptr;
  std::int32_t index = 0;
  const MojiKumiAutoTsumeMapping* mappings = nullptr;
  // Opaque here: the pass that reads it gives it its type.
  const void* generatorContext = nullptr;
  MojiKumiData* data = nullptr;
};

class MojiKumiApplicator {
public:
  // Both run cursors start at glyph 0 of the buffer's runs, without a hint.
  MojiKumiApplicator(GlyphRunBuffer& glyphBuffer, const TextModelRange& range, bool tablePresent,
                     std::int32_t reserved);
  MojiKumiApplicator(const MojiKumiApplicator&) = delete;
  MojiKumiApplicator& operator=(const MojiKumiApplicator&) = delete;
  ~MojiKumiApplicator() = default;

  // The entry's spacing goes on top of what the adjustments hold.
  void AccumulateAmounts();
  // Whether the glyph's adjustments need writing: auto tsume, tsume or
  // spacing away from 0, or a manual aki set.
  bool HasAdjustment() const;
  // A style run's own tsume and manual aki (-1: none), as an entry takes
  // them from its glyph's run (none outside a styled model), and whether
  // they adjust a glyph whatever its entry.
  static void ReadRunSpacing(StyleRunCursor& cursor, Real& tsume, Real& leftAki, Real& rightAki);
  static bool RunSpacingAdjusts(Real tsume, Real leftAki, Real rightAki);
  // Takes tsume of the glyph's empty sides (ink bearings plus spacing, none
  // below 0) from its front and back; spaces and tabs keep theirs.
  void ApplyTsume();

  // ---- the walk of the moji-kumi pass ----------------------------------------
  // Writes every entry of the per-glyph list that needs it into its glyph.
  void Run(const Array<MojiKumiData>& perGlyph);
  // The same walk over count glyphs whose entries are all the default (a
  // line without a moji-kumi table), with no list to fill first.
  void RunOverDefaults(std::int32_t count);
  // Entry n with its glyph's run values.
  void LoadEntry(const Array<MojiKumiData>& perGlyph, std::int32_t n);
  void LoadEntry(const MojiKumiData& entry);
  // Run's walk; without a list every entry is the default.
  void Walk(const Array<MojiKumiData>* perGlyph, std::int32_t count);
  // The run's left and right aki, when set.
  void ApplyManualAki();
  // Aki in ems on side -1 (before) or +1 (after); toNeighbour hands it to
  // the neighbouring glyph outside a tate-chu-yoko run.
  void AddAki(Real aki, std::int32_t side, bool toNeighbour);

  GlyphRunBuffer* glyphBuffer = nullptr;
  TextModelRange range;
  bool tablePresent = false;
  std::int32_t reserved = 0;
  RunPosition adjustmentCursor;
  RunPosition glyphDataCursor;
  std::int32_t step = 1;
  MojiKumiData current;
  Real spacingBefore = 0;
  Real spacingAfter = 0;
  bool autoTsume = false;
  StyleRunCursor styleCursor;
  Real tsume = 0;
  // -1: not set, the table decides.
  Real leftAki = -1;
  Real rightAki = -1;
  GlyphAdjustments adjustments;
  RealPair emPair{0, 0};
  Real em = 0;
};

}  // namespace TXK
