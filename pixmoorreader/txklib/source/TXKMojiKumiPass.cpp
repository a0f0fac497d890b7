// The moji-kumi pass of a composed line: the spacing of each glyph read
// from the paragraph's moji-kumi table (gaps between neighbours, the line
// and paragraph edges, inline groups), auto tsume of full-width glyphs, and
// the walk that writes spacing, tsume and manual aki into the glyphs'
// adjustments.
#include <algorithm>
#include <cmath>

#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKMojiKumiApplicator.h"
#include "TXKRunSheets.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"
#include "TXKTypewellFont.h"

namespace TXK {

namespace {

constexpr const char* kGeneratorSource = "txklib/source/TXKGlyphGenerator";

// The run piece of a run array that holds the position: its index and the
// positions left in it from there.
std::int32_t LeftInRun(BaseUndoRun& runs, std::int32_t position) {
  if (position < 0 || position >= runs.TotalLength()) return 0;
  const std::int32_t r = runs.RunIndexAt(position);
  if (r < 0 || r >= runs.RunCount()) return 0;
  return runs.RunStart(r) + runs.RunLength(r) - position;
}

void SetAdjustmentsAt(GlyphRunBuffer& buffer, std::int32_t glyph, const GlyphAdjustments& adjustments) {
  GlyphRunBuffer::AdjustmentRuns& runs = buffer.SecondRun();
  if (glyph < 0 || glyph >= runs.TotalLength()) return;
  TransformGlyphAdjustments(runs.PositionAt(glyph), runs.PositionAt(glyph + 1),
                            [&](const GlyphAdjustments&) { return adjustments; });
}

// The character a glyph shows, through the buffer's mapping; the glyph's
// own index when the mapping does not know it.
std::int32_t CharacterOfGlyph(const GlyphRunBuffer& buffer, std::int32_t glyph) {
  const InputOutputMapping* mapping = buffer.Mapping();
  if (mapping->GlyphCount() <= glyph || mapping->CharacterCount() <= 0) return glyph;
  return mapping->OutputToInput(GlyphPosition{glyph, 0}, 0).position;
}

unsigned short CharacterAt(const GlyphRunBuffer& buffer, std::int32_t glyph) {
  const auto& characters = *buffer.Characters();
  return glyph >= 0 && glyph < characters.Length() ? characters[glyph] : 0;
}

// The style of one glyph of the line, as the table look-ups need it.
struct GlyphStyle {
  GlyphStyle(GlyphRunBuffer& buffer, const TextModelRange& range, std::int32_t glyph)
      : source{&buffer, &range, glyph, buffer.StylesOfGlyph(glyph)},
        cursor(range.begin, source.styles),
        at(range.begin) {
    at.SetPosition(range.begin.Position() + CharacterOfGlyph(buffer, glyph));
  }
  bool HasSheet() const { return cursor.GetStyleSheet().IsSet(); }
  bool Inline() { return HasSheet() && cursor.IsWariChuOrTateChuYoko(); }
  bool LeftAkiSet() {
    if (!HasSheet()) return false;
    Real aki = -1;
    cursor.GetLeftAki(aki);
    return std::fabs(aki + 1) > kRealTolerance;
  }
  bool RightAkiSet() {
    if (!HasSheet()) return false;
    Real aki = -1;
    cursor.GetRightAki(aki);
    return std::fabs(aki + 1) > kRealTolerance;
  }

  MojiKumiGlyphSource source;
  StyleRunCursor cursor;
  TextModelIterator at;
};

// What one glyph's context needs besides its style.
struct GlyphLookup {
  GlyphLookup(GlyphStyle& style, unsigned short c, const MojiKumiTable& table, std::int32_t layoutFlag,
              MojiKumiData* entry)
      : context(c, style.cursor, nullptr, style.source.glyph, &tsume, &style.source, entry),
        // The direction flag: the box's layout flag wins, else the run's
        // direction across the line.
        flag(layoutFlag == 0 && context.baselineDirection != 3),
        tsume(table.GetAutoTsume(c, context.emScaled)) {}

  MojiKumiCharacterContext context;
  bool flag;
  MojiKumiAutoTsumeMapping tsume;
};

// Whether the walk over default entries would write a glyph: a default
// entry has no spacing and no auto tsume, so only a style run among the
// glyphs it visits with its own tsume or a manual aki makes it write (one
// cursor a run).
bool RunsNeedDefaultWalk(GlyphRunBuffer& buffer, const TextModelRange& range, TextModelIterator& start) {
  const std::int32_t count = buffer.GlyphCount();
  if (count <= 0) return false;
  buffer.EndRunLengthEdit();
  GlyphRunBuffer::StyleRuns& runs = buffer.GlyphDataRun();
  const std::int32_t limit = std::min(count, runs.TotalLength());
  for (std::int32_t r = 0; r < runs.RunCount() && runs.RunStart(r) < limit; ++r) {
    const ShadowStyles* record = buffer.StylesOfGlyph(runs.RunStart(r));
    Real tsume = 0, leftAki = -1, rightAki = -1;
    // The run's sheets read in place give what a cursor's would
    // (ReadRunSpacing); a run without a sheet keeps the defaults. A record
    // of index 0 (or none) stands at the range's start, where the caller's
    // copy of it is.
    const RunSheetsInPlace sheets =
        !record || record->index == 0 ? RunSheetsInPlace(start) : RunSheetsInPlace(range.begin, record);
    if (sheets.sheet) [[likely]] {
      tsume = sheets.sheet->GetTsume(sheets.paragraphDefaults);
      leftAki = sheets.sheet->GetLeftAki(sheets.paragraphDefaults);
      rightAki = sheets.sheet->GetRightAki(sheets.paragraphDefaults);
    }
    if (MojiKumiApplicator::RunSpacingAdjusts(tsume, leftAki, rightAki)) return true;
  }
  return false;
}

}  // namespace

void GlyphGenerator::NaturalAdvance(Real& advance, const MojiKumiCharacterContext& context) {
  advance = 0;
  const auto* source = static_cast<const MojiKumiGlyphSource*>(context.generatorContext);
  const VirtualFont* font =
      source && source->buffer && source->buffer->Font() ? source->buffer->Font() : context.font.Get();
  if (!font || !source || !source->range || !source->buffer) return;
  const TextModelRange& line = *source->range;
  TextModelRange one(line.begin, line.begin);
  const std::int32_t at = line.begin.Position() + CharacterOfGlyph(*source->buffer, source->glyph);
  one.begin.SetPosition(at);
  one.end.SetPosition(at + 1);
  ShadowStyles styles = source->styles ? ShadowStyles(*source->styles) : ShadowStyles();
  styles.SetIndex(0);
  StyleRunCursor cursor(one.begin, &styles);
  GlyphRunBuffer shaped;
  font->ShapeCharacters(shaped, one, cursor, context.directionOverride, 0);
  std::int32_t glyph = shaped.GlyphCount() > 0 ? shaped.Glyphs()[0] : -1;
  if (glyph == -1 && (!font->GetGlyphForCharacter(glyph, 0x0020, context.directionOverride, 1000) || glyph == -1))
    throw ProgrammerException(kGeneratorSource, 2132);
  Point<Real> pen;
  FontBox box;
  FontEngineHandle instance;
  font->GetGlyphExtent(glyph, pen, box, context.directionOverride, context.emUnscaled, context.emUnscaled, instance);
  const bool vertical = context.directionOverride != 0 && context.directionOverride != 2;
  advance = vertical ? pen.y : pen.x;
}

void GlyphGenerator::ApplyAutoTsume(Real amount, MojiKumiSideData& side, const MojiKumiCharacterContext& context) {
  if (std::fabs(amount) <= kRealTolerance) return;
  Real natural = 0;
  NaturalAdvance(natural, context);
  if (std::fabs(natural - context.emUnscaled) > kRealTolerance) return;
  side.minimum += amount;
  side.desired += amount;
  side.maximum += amount;
  side.workingByte = 1;
}

void GlyphGenerator::CollectMojiKumiData(GlyphRunBuffer& buffer, const TextModelRange& range, std::int32_t layoutFlag,
                                         bool boxMode, Array<MojiKumiData>& perGlyph, bool tablePresent) {
  const std::int32_t count = buffer.GlyphCount();
  if (!tablePresent) {
    const MojiKumiData none;
    for (std::int32_t i = 0; i < count; ++i) perGlyph.Append(none);
    return;
  }
  Array<MojiKumiData> gaps(0, count + 1);
  TextModelIterator first = range.begin;
  const ExclusiveRange<std::int32_t> paragraph = first.ParagraphBounds();
  const std::int32_t rangeStart = range.begin.Position();
  const std::int32_t glyphs = std::min(count, buffer.GlyphDataRun().TotalLength());

  for (std::int32_t b = 0; b < glyphs; ++b) {
    GlyphStyle e(buffer, range, b);
    const ConstAutoResource<MojiKumiTable> table = StyleRunCursor::GetMojiKumiTable(e.at);
    if (!table.IsSet() || !e.HasSheet()) {
      gaps.Append(MojiKumiData());
      if (b == 0) gaps.Append(MojiKumiData());
      continue;
    }
    const MojiKumiTable& t = *table.Get();
    const unsigned short c = CharacterAt(buffer, b);
    MojiKumiData entry;
    GlyphLookup own(e, c, t, layoutFlag, &entry);
    const bool edited = !boxMode && !e.Inline();

    if (b == 0) {
      MojiKumiData start;
      if (edited && !e.LeftAkiSet())
        start.a = rangeStart == paragraph.start ? t.GetParagraphStartBefore(c, own.context.emScaled, own.flag, 0)
                                                : t.GetLineStartBefore(c, own.context.emScaled, own.flag, 0);
      ApplyAutoTsume(own.tsume.before, start.a, own.context);
      gaps.Append(start);
    }

    if (b == glyphs - 1 || b == paragraph.end - rangeStart - 2) {
      if (edited && !e.RightAkiSet()) entry.b = t.GetLineEndAfter(c, own.context.emScaled, own.flag, 0);
      ApplyAutoTsume(own.tsume.after, entry.b, own.context);
      gaps.Append(entry);
      continue;
    }

    GlyphStyle r(buffer, range, b + 1);
    if (!r.HasSheet()) {
      gaps.Append(entry);
      continue;
    }
    const unsigned short next = CharacterAt(buffer, b + 1);
    GlyphLookup neighbour(r, next, t, layoutFlag, &entry);
    const bool ownInline = e.Inline();
    const bool nextInline = r.Inline();
    if (e.at.TestAtWithOption(r.at, layoutFlag)) {
      if (!ownInline && nextInline) {
        if (!e.RightAkiSet() && !boxMode) entry.b = t.GetGenericAfter(c, own.context.emScaled, own.flag, 0);
        ApplyAutoTsume(own.tsume.after, entry.b, own.context);
      } else if (ownInline && !nextInline) {
        if (!r.LeftAkiSet() && !boxMode)
          entry.a = t.GetGenericBefore(next, neighbour.context.emScaled, neighbour.flag, 0);
        ApplyAutoTsume(neighbour.tsume.before, entry.a, neighbour.context);
      }
    } else {
      const MojiKumiData pair =
          t.GetMojiKumiData(c, next, own.context.emScaled, neighbour.context.emScaled, own.flag, neighbour.flag, 0, 0);
      if (!e.RightAkiSet() && !boxMode) entry.b = pair.b;
      ApplyAutoTsume(own.tsume.after, entry.b, own.context);
      if (!r.LeftAkiSet() && !boxMode) entry.a = pair.a;
      ApplyAutoTsume(neighbour.tsume.before, entry.a, neighbour.context);
    }
    gaps.Append(entry);
  }
  MojiKumiGapsToGlyphs(gaps, perGlyph);
}

void GlyphGenerator::ApplyMojiKumi(GlyphRunBuffer& buffer, const TextModelRange& range, std::int32_t layoutFlag,
                                   bool boxMode) {
  TextModelIterator start = range.begin;
  // The paragraph's table is looked at in place, as GetMojiKumiTable's copy
  // would answer.
  const ParagraphSheet* paragraph = start.GetModel() ? runsheet::RunParagraphSheet(start) : nullptr;
  const bool tablePresent = paragraph && paragraph->GetMojiKumiTable().IsSet();
  if (!tablePresent) {
    // Without a table every glyph's entry is the default: the walk reads
    // only the runs' own tsume and aki, and writes nothing when no run has
    // any (a Latin line).
    if (!RunsNeedDefaultWalk(buffer, range, start)) return;
    MojiKumiApplicator applicator(buffer, range, false, 0);
    applicator.RunOverDefaults(buffer.GlyphCount());
    return;
  }
  Array<MojiKumiData> perGlyph(0, std::max(buffer.GlyphCount(), 1));
  CollectMojiKumiData(buffer, range, layoutFlag, boxMode, perGlyph, tablePresent);
  MojiKumiApplicator applicator(buffer, range, tablePresent, 0);
  applicator.Run(perGlyph);
}

// ---- the applicator's walk ------------------------------------------------------

void MojiKumiApplicator::LoadEntry(const Array<MojiKumiData>& perGlyph, std::int32_t n) { LoadEntry(perGlyph[n]); }

void MojiKumiApplicator::LoadEntry(const MojiKumiData& entry) {
  current = entry;
  spacingBefore = current.b.minimum;
  spacingAfter = current.a.minimum;
  autoTsume = current.b.workingByte != 0 || current.a.workingByte != 0;
  styleCursor = StyleRunCursor(range.begin, glyphBuffer->StylesOfGlyph(glyphDataCursor.position));
  ReadRunSpacing(styleCursor, tsume, leftAki, rightAki);
  step = 1;
}

void MojiKumiApplicator::AddAki(Real aki, std::int32_t side, bool toNeighbour) {
  const Real amount = em * aki;
  const std::int32_t neighbour = adjustmentCursor.position + side;
  if (toNeighbour && neighbour >= 0 && neighbour < glyphBuffer->GlyphCount()) {
    StyleRunCursor next(range.begin, glyphBuffer->StylesOfGlyph(neighbour));
    if (next.GetStyleSheet().IsSet() && !next.IsTateChuYoko()) {
      // The aki goes between the group and its neighbour: before the glyph
      // that follows, after the glyph that precedes.
      GlyphAdjustments changed = glyphBuffer->AdjustmentsAt(neighbour);
      if (side < 0)
        changed.backFixed += amount;
      else
        changed.frontFixed += amount;
      SetAdjustmentsAt(*glyphBuffer, neighbour, changed);
      return;
    }
  }
  if (side < 0)
    adjustments.frontFixed += amount;
  else
    adjustments.backFixed += amount;
}

void MojiKumiApplicator::ApplyManualAki() {
  const bool tateChuYoko = styleCursor.GetStyleSheet().IsSet() && styleCursor.IsTateChuYoko();
  if (std::fabs(leftAki + 1) > kRealTolerance) AddAki(leftAki, -1, tateChuYoko && adjustmentCursor.position > 0);
  if (std::fabs(rightAki + 1) > kRealTolerance) AddAki(rightAki, +1, tateChuYoko);
}

void MojiKumiApplicator::Run(const Array<MojiKumiData>& perGlyph) { Walk(&perGlyph, perGlyph.Length()); }

void MojiKumiApplicator::RunOverDefaults(std::int32_t count) { Walk(nullptr, count); }

void MojiKumiApplicator::Walk(const Array<MojiKumiData>* perGlyph, std::int32_t count) {
  if (count <= 0) return;
  static const MojiKumiData kDefault;
  std::int32_t n = 0;
  while (n < count && glyphDataCursor.position < glyphBuffer->GlyphDataRun().TotalLength()) {
    LoadEntry(perGlyph ? (*perGlyph)[n] : kDefault);
    if (HasAdjustment()) {
      adjustments = glyphBuffer->AdjustmentsAt(adjustmentCursor.position);
      emPair = {0, 0};
      if (styleCursor.GetStyleSheet().IsSet()) {
        const auto size = styleCursor.GetFontMetrics().ScaledSize();
        emPair = {size[0], size[1]};
      }
      const std::int32_t direction = styleCursor.GetOrientation();
      em = direction == 0 || direction == 2 ? emPair[0] : emPair[1];
      ApplyTsume();
      AccumulateAmounts();
      ApplyManualAki();
      SetAdjustmentsAt(*glyphBuffer, adjustmentCursor.position, adjustments);
    } else if (!tablePresent) {
      step = std::min(LeftInRun(glyphBuffer->GlyphDataRun(), glyphDataCursor.position),
                      LeftInRun(glyphBuffer->SecondRun(), adjustmentCursor.position));
      step = std::max(step, 1);
    }
    n = std::clamp(n + step, 0, count);
    glyphDataCursor.Advance(step);
    adjustmentCursor.Advance(step);
  }
}

}  // namespace TXK
