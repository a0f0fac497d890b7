// The glyph generation driver: a range of the model shaped segment by
// segment into a glyph-run buffer, the hyphen of a hyphenated line end, and
// the passes that follow shaping.
#include <algorithm>
#include <optional>
#include <vector>

#include "TXKCharacters.h"
#include "TXKDocument.h"
#include "TXKDocumentSettings.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphGeneratorSegment.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKLineAdjustments.h"
#include "TXKRunData.h"
#include "TXKRunSheets.h"
#include "TXKSegmentStart.h"
#include "TXKStyleRunCursor.h"
#include "TXKThreadLists.h"
#include "TXKTypewellFont.h"

namespace TXK {

namespace {

std::int32_t RunEnd(BaseUndoRun& runs, std::int32_t r) {
  return r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : runs.TotalLength();
}

bool StartsParagraphRun(TextModelIterator at) {
  TextModel* model = at.GetModel();
  if (!model || model->ParagraphRuns().RunCount() == 0) return false;
  const std::int32_t r = at.ParagraphRun();
  return r >= 0 && model->ParagraphRuns().RunStart(r) == at.Position();
}

// One pending segment: where it starts in the model and its shadow styles,
// which its shaping runs share (the font copies them for its style runs).
struct PendingStyle {
  std::int32_t start;
  std::int32_t end;
  AutoPtr<ShadowStyles> styles;
};

// A line's shaping runs. The sheets they point at are read in place: the
// model's style runs hold them for as long as the line is shaped.
struct SegmentRuns {
  std::vector<TypewellFont::ShapingRun> runs;
  void Empty() { runs.clear(); }
};

// The text stands for the model's [start, end) (the model's own characters
// or a prepared copy, which may be longer or shorter): one shaping run per
// style sheet and alternate-glyph choice inside each pending segment, with
// that segment's shadow styles. Their indices count from rangeStart, where
// the strikes' text cursors stand, also for a stretch shaped after others;
// startIterator is the line's first iterator, at rangeStart.
void ShapeSegmentText(const TypewellFont& font, GlyphRunBuffer& buffer, std::span<const unsigned short> text,
                      TextModel& model, const TextModelIterator& startIterator, std::int32_t rangeStart,
                      std::int32_t start, const std::vector<PendingStyle>& pending, std::int32_t direction) {
  const std::int32_t n = std::int32_t(text.size());
  if (n == 0 || pending.empty()) return;
  ThreadLists<SegmentRuns> lists;
  std::vector<TypewellFont::ShapingRun>& runs = lists->runs;
  BaseUndoRun& styleRuns = model.StyleRuns();
  BaseUndoRun& glyphRuns = model.GlyphRuns();
  // A stretch at the line's start walks on from a copy of the line's first
  // iterator, whose runs are looked up already.
  TextModelIterator at =
      start == rangeStart && startIterator.GetModel() == &model ? startIterator : TextModelIterator(&model, start);
  for (const PendingStyle& segment : pending) {
    for (std::int32_t p = segment.start; p < segment.end && p - start < n;) {
      at.SetPosition(p);
      std::int32_t stop = std::min(segment.end, RunEnd(styleRuns, at.StyleRun()));
      const std::int32_t g = at.GlyphRun();
      const AlternateGlyph* alternate = nullptr;
      if (g >= 0 && g < glyphRuns.RunCount()) {
        stop = std::min(stop, RunEnd(glyphRuns, g));
        const auto* data = RunDataOfKind<AlternateGlyphRunData>(glyphRuns.RunData(g).Get());
        if (data && data->HasValue()) alternate = &data->glyph;
      }
      stop = std::max(stop, p + 1);
      TypewellFont::ShapingRun run;
      run.start = p - start;
      run.end = std::min(stop - start, n);
      run.sheet = runsheet::RunStyleSheet(at);
      run.alternate = alternate;
      run.styles = segment.styles;
      runs.push_back(run);
      p = stop;
    }
  }
  if (runs.empty()) return;
  // Characters a replacement added past the model's stretch join the last run.
  runs.back().end = n;
  Document* document = model.GetDocument();
  const HiddenGlyphFont* hidden = document ? &document->GetSettings().hiddenGlyphFont : nullptr;
  font.ShapeText(buffer, text, runs, direction, hidden, font.HasLayoutFeatures(), start - rangeStart);
}

// The hyphen glyph after the last glyph, standing for the range's last
// character.
bool AppendHyphen(GlyphRunBuffer& buffer, const TextModelRange& range) {
  GlyphRunBuffer::StyleRuns& styleRuns = buffer.GlyphDataRun();
  if (styleRuns.RunCount() == 0 || buffer.GlyphCount() == 0) return false;
  const std::int32_t length = range.end.Position() - range.begin.Position();
  const ShadowStyles* last = styleRuns.DataAt(styleRuns.RunCount() - 1);
  ShadowStyles styles = last ? *last : ShadowStyles();
  styles.SetIndex(length - 1);
  // The cursor reads the style at its iterator moved by the record's index:
  // the range's last character.
  StyleRunCursor cursor(range.begin, &styles);
  const ConstAutoResource<VirtualFont> font = cursor.GetFont();
  if (!font.IsSet()) return false;
  std::int32_t glyph = -1;
  if (!font.Get()->GetSingleGlyph(glyph, 0x002D, range.end.Position(), cursor.GetOrientation(), styles, 0))
    return false;
  const std::int32_t glyphs = buffer.GlyphCount();
  const std::int32_t lastCharacter = buffer.Mapping()->CharacterCount() - 1;
  // The pen after the last glyph becomes the hyphen's origin.
  for (Array<Real>* origins : {&buffer.XOrigins(), &buffer.YOrigins()})
    if (origins->Length() > glyphs) origins->RemoveRange(glyphs, origins->Length());
  buffer.AppendGlyph(glyph, 0, 0, 0, 0, 0);
  buffer.AppendValuePair(0, 0);
  const unsigned short hyphen = 0x002D;
  buffer.AppendCharacters(std::span<const unsigned short>(&hyphen, 1));
  if (lastCharacter >= 0)
    buffer.Mapping()->RecordMultiple(lastCharacter, 2);
  else
    buffer.Mapping()->AddGlyphs(1);
  styleRuns.InsertRun(styleRuns.PositionAt(styleRuns.TotalLength()), AutoPtr<ShadowStyles>(new ShadowStyles(styles)),
                      1);
  buffer.AppendDefaultAdjustments(1);
  return true;
}

// A line's pending segments and the units of its shaped stretch.
struct LineLists {
  std::vector<PendingStyle> pending;
  std::vector<unsigned short> units;
  void Empty() {
    pending.clear();
    units.clear();
  }
};

}  // namespace

bool GenerateGlyphs(bool boxMode, GlyphRunBuffer& buffer, const TextModelRange& given,
                    const ComposerLineAdjustments& lineAdjustments, const Array<std::int32_t>& lineStarts,
                    Array<TabAssignment>& tabList, std::uint8_t layoutFlag,
                    const AutoPtr<ReplacementText>& leadingRecord, const AutoPtr<ReplacementText>& trailingRecord,
                    std::int32_t lineOffset, bool skipPassesWhenUnchanged) {
  // The segments and the passes make their iterators and style cursors
  // from copies of the line's first iterator: the runs it looks up here
  // come along in every copy instead of being looked up in each.
  TextModelRange range = given;
  if (range.GetModel() && range.begin.Position() < range.end.Position()) {
    range.begin.StyleData();
    range.begin.ParagraphData();
  }
  // The first segment and the passes after shaping take the line's first
  // iterator as a TextModelIterator: one copy serves them all.
  const TextModelIterator startIterator(range.begin);
  bool result = false;
  TextModel* model = range.GetModel();
  const std::int32_t rangeStart = range.begin.Position();
  buffer.SetMappingMode(0);
  if (model && rangeStart < range.end.Position()) {
    std::uint8_t flag = layoutFlag;
    GlyphGeneratorSegment current(startIterator, range, flag, 0, 0, lineAdjustments, nullptr, nullptr);
    // The first segment holds the paragraph sheet at the range's start.
    const ParagraphSheet* paragraph = current.paragraphSheet.GetIfSet();
    buffer.SetParagraphDirection(paragraph ? paragraph->GetParagraphDirection() : 0);
    ThreadLists<LineLists> lists;
    std::vector<PendingStyle>& pending = lists->pending;
    // Made only for a segment whose characters change.
    std::optional<ShapingBuffer> copy;
    std::vector<unsigned short>& units = lists->units;
    std::int32_t shapeStart = rangeStart;
    for (;;) {
      const std::int32_t begin = current.begin.Position();
      // A paragraph break after a segment that is not plain is shaped apart.
      if (current.end < range.end && current.end.Position() - begin >= 2 && !current.IsPlain() &&
          StartsParagraphRun(current.end))
        current.end.SetPosition(current.end.Position() - 1);
      const std::int32_t end = std::max(current.end.Position(), begin);
      pending.push_back(PendingStyle{
          begin, end, AutoPtr<ShadowStyles>(new ShadowStyles(current.MakeShadowStyles(begin - rangeStart, 0)))});
      const bool last = !(current.end < range.end) || end <= begin;
      // Made only when a segment follows (most lines are one segment).
      std::optional<GlyphGeneratorSegment> next;
      if (!last) {
        flag = layoutFlag;
        next.emplace(current.end, range, flag, 0, 0, lineAdjustments, nullptr, nullptr);
      }
      if (last || *next != current) {
        units.clear();
        if (boxMode) {
          units.resize(std::size_t(end - shapeStart));
          model->Characters().CopyOut(shapeStart, end, units.data());
        } else {
          TextModelRange segment;
          model->MakeRange(segment, shapeStart, end);
          ShapingRange shaped;
          if (GlyphGenerator::PrepareShapingText(shaped, copy, segment, leadingRecord, trailingRecord, lineStarts,
                                                 shapeStart - rangeStart, lineOffset))
            result = true;
          const ShapingBuffer* from = shaped.begin.array ? shaped.begin.array : copy ? &*copy : nullptr;
          const std::int32_t first = std::max(shaped.begin.index, 0);
          const std::int32_t last = std::min(shaped.end.index, from ? from->Count() : 0);
          if (from && shaped.begin.index >= 0 && first < last) {
            units.resize(std::size_t(last - first));
            from->CopyOut(first, last, units.data());
          }
        }
        if (const auto* font = dynamic_cast<const TypewellFont*>(current.Get())) {
          // The orientation of a cursor at the shaped stretch's first
          // character, which the first pending segment's styles give.
          ShapeSegmentText(*font, buffer, std::span<const unsigned short>(units.data(), units.size()), *model,
                           startIterator, rangeStart, shapeStart, pending,
                           StyleRunCursor::OrientationOf(pending.front().styles.Get()));
        }
        pending.clear();
        shapeStart = end;
      }
      if (last) break;
      current = *next;
    }
    if (trailingRecord && trailingRecord->IsActive() && buffer.GlyphDataRun().RunCount() > 0 &&
        AppendHyphen(buffer, range))
      result = true;
  }
  if (!skipPassesWhenUnchanged || result) {
    GlyphGenerator::ApplyTracking(buffer, tabList, startIterator);
    GlyphGenerator::FillTabLeaders(buffer, tabList, startIterator);
    GlyphGenerator::FinishLine(buffer, range, lineAdjustments, tabList, leadingRecord, trailingRecord, layoutFlag != 0,
                               boxMode);
  }
  buffer.CloseRunArrays();
  return result;
}

}  // namespace TXK
