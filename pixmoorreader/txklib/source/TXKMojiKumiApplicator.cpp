/*
 * Turns one glyph's moji-kumi entry and its run's tsume into changes to the glyph's front and back
 * adjustments. The walk loads an entry and its run values, asks whether anything needs writing,
 * then copies the glyph's stored adjustments and sets the em pair. Only then can tsume and spacing
 * be worked out, because both change that copy, which the walk writes back afterwards.
 */
#include "TXKMojiKumiApplicator.h"

#include <algorithm>
#include <cmath>

#include "TXKCharacters.h"

namespace TXK {

namespace {

bool Differs(Real value, Real from) { return std::fabs(value - from) > kRealTolerance; }

// A cursor that was never placed on a run has no sheet to ask.
ConstAutoResource<VirtualFont> RunFont(StyleRunCursor& cursor) {
  const ShadowStyles* record = cursor.OverrideRecord();
  // A record that sets its own font is enough, even without a style sheet.
  if (!cursor.GetStyleSheet().IsSet() && !(record && record->fontSet)) return ConstAutoResource<VirtualFont>();
  return cursor.GetFont();
}

}  // namespace

// The em values are read through fontMetrics, so that member must stay declared before them. The
// mappings pointer is only stored here: GlyphLookup passes the address of a member it constructs
// later.
MojiKumiCharacterContext::MojiKumiCharacterContext(unsigned short character, StyleRunCursor& cursor,
                                                   MojiKumiSideData* side, std::int32_t index,
                                                   const MojiKumiAutoTsumeMapping* mappings,
                                                   const void* generatorContext, MojiKumiData* data)
    : character(character),
      directionOverride(cursor.GetOrientation()),
      baselineDirection(cursor.GetBaselineDirection()),
      fontMetrics(&cursor.GetFontMetrics()),
      emScaled(fontMetrics->ScaledSize()[0]),
      emUnscaled(fontMetrics->ScaledSize(true)[0]),
      font(cursor.GetFont()),
      side(side),
      index(index),
      mappings(mappings),
      generatorContext(generatorContext),
      data(data) {}

// The two run arrays can break at different glyphs, so each has its own cursor; the walk advances
// both by the same step.
MojiKumiApplicator::MojiKumiApplicator(GlyphRunBuffer& glyphBuffer, const TextModelRange& range, bool tablePresent,
                                       std::int32_t reserved)
    : glyphBuffer(&glyphBuffer),
      range(range),
      tablePresent(tablePresent),
      reserved(reserved),
      adjustmentCursor{&glyphBuffer.SecondRun(), 0, -1},
      glyphDataCursor{&glyphBuffer.GlyphDataRun(), 0, -1} {}

void MojiKumiApplicator::AccumulateAmounts() {
  adjustments.frontFixed += spacingBefore;
  adjustments.backFixed += spacingAfter;
}

bool MojiKumiApplicator::HasAdjustment() const {
  return autoTsume || Differs(spacingBefore, 0) || Differs(spacingAfter, 0) ||
         RunSpacingAdjusts(tsume, leftAki, rightAki);
}

void MojiKumiApplicator::ReadRunSpacing(StyleRunCursor& cursor, Real& tsume, Real& leftAki, Real& rightAki) {
  tsume = 0;
  leftAki = -1;
  rightAki = -1;
  if (cursor.GetStyleSheet().IsSet()) {
    cursor.GetTsume(tsume);
    cursor.GetLeftAki(leftAki);
    cursor.GetRightAki(rightAki);
  }
}

// RunsNeedDefaultWalk uses this same test to skip a whole line, so it must agree with
// HasAdjustment. An aki of 0 counts as set; only -1 means none.
bool MojiKumiApplicator::RunSpacingAdjusts(Real tsume, Real leftAki, Real rightAki) {
  return Differs(tsume, 0) || Differs(leftAki, -1) || Differs(rightAki, -1);
}

void MojiKumiApplicator::ApplyTsume() {
  const std::int32_t glyphIndex = adjustmentCursor.position;
  const std::int32_t characterIndex = glyphDataCursor.position;
  // Set before the early returns, so spaces and tabs get the current flag too.
  adjustments.containsAutoTsume = autoTsume;
  const auto& characters = *glyphBuffer->Characters();
  // A cursor off the buffer names no character: nothing to tighten.
  if (characterIndex < 0 || characterIndex >= characters.Length()) return;
  const unsigned short c = characters[characterIndex];
  if (IsSpaceCharacter(c) || IsTab(c)) return;
  const ConstAutoResource<VirtualFont> font = RunFont(styleCursor);
  if (!font.IsSet() || glyphIndex < 0 || glyphIndex >= glyphBuffer->GlyphCount()) return;
  Real before = 0, after = 0;
  font.Get()->GetGlyphBearings(before, after, glyphBuffer->Glyphs()[glyphIndex], styleCursor.GetOrientation(),
                               emPair[0], emPair[0]);
  // With bearing 2, spacing 3 and tsume 0.5, the front loses 2.5 here and AccumulateAmounts adds
  // 3, a net 0.5. With spacing -4 the side clamps to 0 and tsume takes nothing.
  const Real b = std::max(before + spacingBefore, Real(0));
  const Real a = std::max(after + spacingAfter, Real(0));
  adjustments.frontFixed -= b * tsume;
  adjustments.backFixed -= a * tsume;
}

}  // namespace TXK
