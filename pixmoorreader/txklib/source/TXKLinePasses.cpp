// The line passes after tracking and tab leaders: the composer's word and
// letter spacing, the moji-kumi pass, and manual or optical kerning.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TXKCharacters.h"
#include "TXKException.h"
#include "TXKGlyphGenerator.h"
#include "TXKOpticalKerningPass.h"
#include "TXKStyleRunCursor.h"
#include "TXKZVBFont.h"

namespace TXK {

namespace {

// Characters that are not content for spacing: controls and U+0020 (not
// U+001A), the spaces (not U+3000) and paragraph breaks.
bool IsBlankForSpacing(unsigned short c) {
  // Settled first, because U+001A would otherwise pass the test for codes below 0x21.
  if (c == 0x001A || c == 0x3000) return false;
  return c < 0x0021 || IsSpaceCharacter(c) || IsParagraphBreak(c, false);
}

// The record is the one that field belongs to: once its advance is fixed, the line's word and
// letter spacing may not alter it.
void AddUnlessFixed(Real& field, Real amount, const GlyphAdjustments& record) {
  if (!record.fixedAdvanceSet) field += amount;
}

// The auto-kern kind a cursor over the record answers, for a run that
// needs nothing else: the sheets are read in place, without a cursor's
// counted handle, unless the run holds no sheet.
std::int32_t LastRunAutoKern(const TextModelIterator& begin, const ShadowStyles* record) {
  // A kern type set in the record overrides the sheets, so it is answered before they are looked
  // up.
  if (record && record->kernTypeSet) return record->kernType;
  const RunSheetsInPlace sheets(begin, record);
  if (sheets.sheet) [[likely]]
    return sheets.sheet->GetAutoKern(sheets.paragraphDefaults);
  return StyleRunCursor(begin, record).GetAutoKern();
}

}  // namespace

void GlyphGenerator::FinishLine(GlyphRunBuffer& buffer, const TextModelRange& range,
                                const ComposerLineAdjustments& lineAdjustments, const Array<TabAssignment>& tabList,
                                const AutoPtr<ReplacementText>& leadingRecord,
                                const AutoPtr<ReplacementText>& trailingRecord, bool layoutFlag, bool boxMode) {
  // The records stay held by the parameters until the passes are done.
  (void)leadingRecord;
  (void)trailingRecord;
  // Neutral adjustments end the first pass early but not the others, so kerning still reaches
  // lines that need no spacing.
  ApplyLineAdjustments(buffer, lineAdjustments, tabList, range);
  ApplyMojiKumi(buffer, range, layoutFlag, boxMode);
  ApplyKerning(buffer, range);
}

void GlyphGenerator::ApplyLineAdjustments(GlyphRunBuffer& buffer, const ComposerLineAdjustments& lineAdjustments,
                                          const Array<TabAssignment>& tabList, const TextModelRange& range) {
  if (RealsClose(lineAdjustments.glyphScaling, 1) && RealsClose(lineAdjustments.letterSpacing, 0) &&
      RealsClose(lineAdjustments.wordSpacing, 1))
    return;

  const std::int32_t count = buffer.GlyphCount();
  std::int32_t start = 0;
  if (tabList.Length() > 0) {
    // Glyphs up to and including the last tab are left alone, so widths ahead of a tab stop do not
    // change here. With the range starting at 100 and the last tab at 104, the first character to
    // adjust is number 5, which the mapping turns into a glyph index.
    const std::int32_t after = tabList[tabList.Length() - 1].position + 1 - range.begin.Position();
    start = buffer.Mapping()->InputToOutput(after, 1, 0).index;
    if (start < 0 || start > count) throw BoundaryException("txklib/source/TXKBaseUndoRun", 583);
  }

  const StaticArray<unsigned short, 300>& characters = *buffer.Characters();
  // The character list may be shorter than the glyph list. Glyphs beyond it read as character 0, a
  // blank past lastContent, and so get neither word nor letter spacing of their own.
  const std::int32_t length = std::min(characters.Length(), count);
  // Ends at -1 for a line of blanks, which then gets no word spacing. Trailing blanks lie behind
  // it and keep their width.
  std::int32_t lastContent = length - 1;
  while (lastContent >= 0 && IsBlankForSpacing(characters[lastContent])) --lastContent;

  GlyphRunBuffer::StyleRuns& runs = buffer.GlyphDataRun();
  // Word spacing is a factor around 1, so 1.2 adds 0.2 to a blank's back scale. Letter spacing is
  // a share of the font size, so 0.05 at size 12 adds 0.6 behind a glyph.
  const Real wordExtra = lineAdjustments.wordSpacing - 1;
  const Real letter = lineAdjustments.letterSpacing;
  bool pending = false;
  Real amount = 0;
  std::int32_t cursorRun = -1;
  StyleRunCursor cursor;
  for (std::int32_t i = start; i < count; ++i) {
    const std::int32_t r = runs.RunIndexAt(i);
    if (r >= runs.RunCount()) break;
    // The cursor is rebuilt when the style run changes, not per glyph, as neighbours in one run
    // resolve to the same styles.
    if (r != cursorRun) {
      cursor = StyleRunCursor(range.begin, runs.DataAt(r));
      cursorRun = r;
    }
    const Real size = cursor.GetFontMetrics().ScaledSize(true)[0];
    const GlyphAdjustments stored = buffer.AdjustmentsAt(i);
    GlyphAdjustments changed = stored;
    const unsigned short c = i < length ? characters[i] : 0;

    if (cursor.IsWariChuOrTateChuYoko()) {
      // A warichu or tate-chu-yoko block gets no spacing inside. The amount is held back and put
      // in front of the first glyph after the block, sized by the block's last glyph; at the end
      // of the line it is dropped.
      pending = true;
      amount = letter * size;
    } else {
      if (pending && std::fabs(amount) > kRealTolerance) AddUnlessFixed(changed.frontFixed, amount, changed);
      if (IsBlankForSpacing(c)) {
        if (i <= lastContent && std::fabs(wordExtra) > kRealTolerance)
          AddUnlessFixed(changed.backScale, wordExtra, changed);
      } else {
        // In "ab cd" letter spacing goes behind a and c: b stands before a blank, d is the last
        // content, and the blank takes the word spacing instead.
        const bool lastOfLine = i >= lastContent;
        const bool beforeBlank = i + 1 < length && IsBlankForSpacing(characters[i + 1]);
        if (!lastOfLine && !beforeBlank && std::fabs(letter) > kRealTolerance)
          AddUnlessFixed(changed.backFixed, letter * size, changed);
      }
      pending = false;
    }
    if (changed != stored) buffer.ReplaceAdjustmentsAt(i, changed);
  }
}

// Splits the line into groups of neighbouring runs with the same kern after and kerns one group at
// a time. The mode comes from the group's first run: 0 leads to manual and 2 to optical kerning,
// and other modes leave the group as it is.
void GlyphGenerator::ApplyKerning(GlyphRunBuffer& buffer, const TextModelRange& range) {
  GlyphRunBuffer::StyleRuns& runs = buffer.GlyphDataRun();
  const std::int32_t runCount = runs.RunCount();
  KerningRunGroup group;
  for (std::int32_t r = 0; r < runCount;) {
    std::int32_t mode = 0;
    std::int32_t e = r + 1;
    // The runs after join while their kern after is the same; the last run
    // has none to compare, and reading a kern walks the model's runs.
    if (e < runCount) {
      StyleRunCursor cursor(range.begin, runs.DataAt(r));
      mode = cursor.GetAutoKern();
      const std::pair<std::int32_t, std::int32_t> record = cursor.GetKernAfter();
      while (e < runCount) {
        StyleRunCursor next(range.begin, runs.DataAt(e));
        if (next.GetKernAfter() != record) break;
        ++e;
      }
    } else {
      mode = LastRunAutoKern(range.begin, runs.DataAt(r));
    }
    group.ResetRunPositions();
    group.begin = runs.PositionOfRun(r);
    group.end = runs.PositionOfRun(e);
    if (mode == 0)
      ApplyManualKerning(buffer, group, range);
    else if (mode == 2)
      ApplyOpticalKerning(buffer, group, range);
    r = e;
  }
}

void GlyphGenerator::ApplyManualKerning(GlyphRunBuffer& buffer, const KerningRunGroup& runGroup,
                                        const TextModelRange& range) {
  GlyphRunBuffer::StyleRuns& runs = buffer.GlyphDataRun();
  GlyphRunBuffer::AdjustmentRuns& adjustments = buffer.SecondRun();
  const std::int32_t total = runs.TotalLength();
  const std::int32_t firstRun = runs.RunIndexAt(std::clamp(runGroup.begin.position, 0, total));
  // An end at or past the total lies in no run, so the run count stands in and the last run is
  // included.
  const std::int32_t endRun = runGroup.end.position >= total ? runs.RunCount() : runs.RunIndexAt(runGroup.end.position);
  for (std::int32_t r = firstRun; r < endRun; ++r) {
    StyleRunCursor cursor(range.begin, runs.DataAt(r));
    const Real em = cursor.GetFontMetrics().ScaledSize()[0];
    // Kern after counts thousandths of the em: 50 at size 12 gives 0.6.
    const Real distance = static_cast<Real>(cursor.GetKernAfter().second) / 1000.0f * em;
    const std::int32_t f = runs.RunStart(r);
    // Style runs may reach past the stored adjustments; the part beyond is cut off, and a run left
    // empty is skipped.
    const std::int32_t g = std::min(f + runs.RunLength(r), adjustments.TotalLength());
    if (f >= g) continue;
    TransformGlyphAdjustments(adjustments.PositionAt(f), adjustments.PositionAt(g), [&](const GlyphAdjustments& base) {
      return GlyphAdjustmentStep::AddedAlone(4, distance, base);
    });
  }
}

void GlyphGenerator::ApplyOpticalKerning(GlyphRunBuffer& buffer, const KerningRunGroup& runGroup,
                                         const TextModelRange& range) {
  KernRunGroupOptically<ZVBFontTriple>(buffer, runGroup, range);
}

}  // namespace TXK
