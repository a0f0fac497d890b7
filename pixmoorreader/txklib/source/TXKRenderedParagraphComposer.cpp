/*
 * Lays paragraphs of a text model out as line strikes and keeps the strike tree in step with the
 * line counts in the paragraph records. ComposeParagraph collects the cells, finds where the
 * paragraph starts, and then either puts cached lines back or breaks the text anew and commits the
 * result. ComposePendingParagraph composes again, with squeezed spacing, a record left marked. The
 * sum of the counts before a record is the index of its first line in tree order, so an insertion
 * or removal must change both. EndUpdate releases the cells and the composer afterwards.
 */
#include "TXKRenderedTextParts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "TXKBoxCache.h"
#include "TXKComposedParagraphCache.h"
#include "TXKComposer.h"
#include "TXKDocument.h"
#include "TXKFrameStrike.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKSegmentStrike.h"
#include "TXKLineStrike.h"
#include "TXKListStyle.h"
#include "TXKParagraphBox.h"
#include "TXKParagraphSheet.h"
#include "TXKRecords.h"
#include "TXKRenderedCells.h"
#include "TXKRenderedStrikeTree.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStart.h"
#include "TXKStyleSheet.h"
#include "TXKTextFrame.h"
#include "TXKTextModel.h"

namespace TXK {

namespace {

// 2^127: the composer runs without a cost budget or a line limit.
constexpr Real kUnlimited = 1.7014117e38f;

// DataAt gives const access, so the cast is what lets the line count and flags of a record be
// changed in place. The index must be that of an existing run.
RenderedParagraphRunData& WritableRecord(RenderedParagraphRuns& records, std::int32_t index) {
  return const_cast<RenderedParagraphRunData&>(*records.DataAt(index));
}

// A record ends where the next one starts, and the last one at the total length. With starts 0, 12
// and 30 and a total of 45, index 1 ends at 30 and index 2 at 45.
std::int32_t RecordEnd(RenderedParagraphRuns& records, std::int32_t index) {
  return index + 1 < records.RunCount() ? records.RunStart(index + 1) : records.TotalLength();
}

// One line strike of the tree, in tree order: its own place, the place of
// the cell strike holding it, and that cell's index among the collected
// cells.
struct LineRef {
  // Both places hold raw list nodes, so a LineRef is good only until its line or cell strike is
  // removed. Code that has changed the tree collects the lines again before using indices.
  StrikeCursor cellPlace;
  StrikeCursor own;
  LineStrike* line = nullptr;
  std::int32_t cell = 0;
};

// Walks root, frame, row, cell and line strikes in list order, so the position of a line in the
// result is its index in the whole text. That index is what FirstLineOf computes from the records.
// Strikes of another class at a level are skipped with all they hold. A missing root gives an
// empty result.
void CollectLines(RenderedStrikeTree& tree, const RenderedCells& cells, std::vector<LineRef>& out) {
  out.clear();
  StrikeList& strikes = tree.Strikes();
  if (strikes.Size() == 0 || !StrikeList::Value(strikes.First())) return;
  StrikeList& frames = StrikeList::Value(strikes.First())->Children();
  for (auto* f = frames.First(); f != frames.Sentinel(); f = f->next) {
    auto* frame = dynamic_cast<FrameStrike*>(StrikeList::Value(f).Get());
    if (!frame) continue;
    StrikeList& rows = frame->Children();
    for (auto* r = rows.First(); r != rows.Sentinel(); r = r->next) {
      auto* row = dynamic_cast<RowColStrike*>(StrikeList::Value(r).Get());
      if (!row) continue;
      StrikeList& cellStrikes = row->Children();
      for (auto* c = cellStrikes.First(); c != cellStrikes.Sentinel(); c = c->next) {
        auto* cell = dynamic_cast<RowColStrike*>(StrikeList::Value(c).Get());
        if (!cell) continue;
        // When no collected cell matches, this is the cell count, an index past every real cell.
        // FindParagraphStart relies on that to report that a paragraph below such a line has no
        // place.
        const std::int32_t index = cells.FindCell(frame->Frame().Get(), row->RowColIndex(), cell->RowColIndex());
        StrikeList& lines = cell->Children();
        for (auto* l = lines.First(); l != lines.Sentinel(); l = l->next) {
          auto* line = dynamic_cast<LineStrike*>(StrikeList::Value(l).Get());
          if (line) out.push_back(LineRef{StrikeCursor{&cellStrikes, c, 0}, StrikeCursor{&lines, l, 0}, line, index});
        }
      }
    }
  }
}

ForestIterator IteratorAt(const LineRef& ref) { return ForestIterator(ref.cellPlace, ref.own); }

// Where the line's band sits: its baseline less the part above it.
Real LineTop(const LineStrike& line, bool horizontal) {
  // Undoes SegmentBaseline: that adds the same metric, or half of it for vertical lines, to the
  // cell offset. A horizontal line with baseline 39 and m[4] 9 has its top at 30; a vertical one
  // at 34.5. The two must change together, or a paragraph would start at the wrong distance below
  // its neighbour.
  const ComposerLineMetrics& m = line.Metrics();
  return line.Baseline() - (horizontal ? m[4] : m[4] / 2);
}

Real SegmentBaseline(const ComposedSegment& segment, bool horizontal) {
  return segment.cellOffset + (horizontal ? segment.metrics[4] : segment.metrics[4] / 2);
}

Real CellMeasure(const ComposerCell& cell) { return FixedToReal(cell.Width()); }

// The root origin of a strike, for moving its glyphs along with it.
Point<Real> RootOrigin(const VirtualStrike& strike) {
  return strike.LocalToRootMatrix().TransformPoint(Point<Real>{0, 0});
}

// The composer's progress callback asked through the paragraph's wrapper.
class ParagraphProgress : public MContinueCallback {
public:
  // The wrapper is built around the caller's callback, which must outlive this object. The compose
  // methods make a new one for each pass of the composer, in a block that ends with the pass.
  ParagraphProgress(MContinueCallback& callback) : paragraph_(&callback, 100) {}
  bool Continue(std::int32_t) override { return paragraph_.Continue(); }

private:
  CallbackForParagraph paragraph_;
};

// Lines put back from the cache are already in place when this runs: it
// only lets the comparison with their stored origins happen.
class PlacedLines : public MCachedLinePlacement {
public:
  void PlaceLine(LineStrike&, std::int32_t, const Point<Real>&, TextModelIterator&) override {}
};

// The cell strike of the cell, made with its row and, when missing, its
// frame strike (before the frame strike of the first later frame that has
// one); the answer is the cell strike's own place.
StrikeCursor CellStrikePlace(const RenderedTextParts& parts, const TextCell& cell) {
  const FrameList& list = parts.frames->Current();
  ConstAutoResource<TextFrame> frame;
  // The cell knows its frame by bare pointer, while the tree is searched by handle, so the handle
  // is looked up in the frame list first.
  for (const auto* n = list.First(); n != list.Sentinel(); n = n->next)
    if (FrameList::Value(n).Get() == cell.frame) frame = FrameList::Value(n);
  std::int32_t frameStart = 0;
  AutoPtr<FrameStrike> frameStrike = parts.tree->FrameStrikeFor(frame, frameStart);
  if (!frameStrike) {
    parts.tree->EnsureRootStrike();
    StrikeList& frames = StrikeList::Value(parts.tree->Strikes().First())->Children();
    // The sentinel stands for the end of the list, so a frame with no later neighbour in the tree
    // gets its strike last. With frames A, B and C and strikes for A and C, a cell in B finds C's
    // strike and the new one goes between them. This keeps frame strikes in flow order, which
    // CollectLines needs for its line indices.
    StrikeList::NodeBase* before = frames.Sentinel();
    bool passed = false;
    for (const auto* n = list.First(); n != list.Sentinel() && before == frames.Sentinel(); n = n->next) {
      if (FrameList::Value(n).Get() == cell.frame) {
        passed = true;
        continue;
      }
      if (!passed) continue;
      for (auto* f = frames.First(); f != frames.Sentinel(); f = f->next) {
        const auto* s = dynamic_cast<const FrameStrike*>(StrikeList::Value(f).Get());
        if (s && s->Frame() == FrameList::Value(n)) {
          before = f;
          break;
        }
      }
    }
    parts.tree->InsertFrameStrike(before, frame);
    // Asked for again because the insertion does not hand back the new strike.
    frameStrike = parts.tree->FrameStrikeFor(frame, frameStart);
  }
  StrikeList& frames = StrikeList::Value(parts.tree->Strikes().First())->Children();
  StrikeCursor framePlace;
  // RowColFor needs the place of the frame strike in its list as well as the strike itself, so the
  // list is searched for the node holding it.
  for (auto* f = frames.First(); f != frames.Sentinel(); f = f->next)
    if (StrikeList::Value(f).Get() == frameStrike.Get()) framePlace = StrikeCursor{&frames, f, 0};
  return frameStrike->RowColFor(framePlace, cell).CurrentCursor();
}

// Where a paragraph's next line goes in its cell strike: after the line
// before it when that shares the cell, else first.
StrikeList::NodeBase* InsertionPoint(StrikeList& cellLines, const std::vector<LineRef>& lines, std::int32_t previous) {
  // A previous index of -1, for the first line of the text, fails the range test and leads to the
  // front of the cell. The same happens when the line before sits in another cell. The node is
  // read from the collected lines, so they must be as fresh as the tree.
  if (previous >= 0 && previous < static_cast<std::int32_t>(lines.size()) && lines[previous].own.list == &cellLines)
    return lines[previous].own.node->next;
  return cellLines.First();
}

}  // namespace

// Groups the segments that share one line: equal valueD and a baseline within tolerance of the
// first segment's, not of the neighbour's. Baselines 39, 39 and 51 with equal valueD give 0 to 2
// for index 0 and 2 to 3 for index 2. The baselines must be filled in beforehand. For a valid
// index the range holds at least one segment, so a loop that steps to its end always advances.
ExclusiveRange<std::int32_t> SegmentLineRange(const Array<ComposedSegment>& segments, std::int32_t index) {
  std::int32_t end = index + 1;
  while (end < segments.Length() && segments[end].valueD == segments[index].valueD &&
         std::fabs(segments[end].baseline - segments[index].baseline) <= kRealTolerance)
    ++end;
  return ExclusiveRange<std::int32_t>{index, std::min(end, segments.Length()), false};
}

namespace {
bool gComposedParagraphCache = true;
}  // namespace

void SetComposedParagraphCache(bool on) { gComposedParagraphCache = on; }

bool CacheServesFrame(const TextFrame& frame) { return gComposedParagraphCache && IsRectangleFrame(frame); }

RenderedParagraphComposer::RenderedParagraphComposer(const RenderedTextParts& parts) : parts_(parts) {}

RenderedParagraphComposer::~RenderedParagraphComposer() = default;

// Until paragraphs are composed into cells, every paragraph stops the
// update and nothing is laid out.
bool RenderedParagraphComposer::IsComposed() const { return parts_.tree && parts_.tree->IsComposed(); }

bool RenderedParagraphComposer::HasFrames() const { return parts_.frames && parts_.frames->Current().Size() > 0; }

void RenderedParagraphComposer::AdjustCache(const ExclusiveRange<std::int32_t>& range, std::int32_t shift) {
  if (parts_.cache) parts_.cache->Adjust(range.start, range.end, range.flag, shift);
}

std::int32_t RenderedParagraphComposer::FirstLineOf(std::int32_t record) const {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < record && i < parts_.records->RunCount(); ++i) n += parts_.records->DataAt(i)->lineCount;
  return n;
}

// Null when no sheet is set at the position; callers test for that before using it.
const ParagraphSheet* RenderedParagraphComposer::SheetAt(std::int32_t position) const {
  TextModelIterator at(parts_.model, position);
  const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
  return sheet.IsSet() ? sheet.Get() : nullptr;
}

// Takes n lines off the counts, starting at the record and emptying each one before the next is
// touched. Counts 2, 0 and 3 with n 4 become 0, 0 and 1. This matches a removal that ran forward
// through the tree from the record's first remaining line.
void RenderedParagraphComposer::DeductLineCounts(std::int32_t record, std::int32_t n) {
  RenderedParagraphRuns& records = *parts_.records;
  for (std::int32_t i = std::max(record, 0); n > 0 && i < records.RunCount(); ++i) {
    const std::int32_t take = std::min(n, records.DataAt(i)->lineCount);
    if (take > 0) WritableRecord(records, i).lineCount -= take;
    n -= take;
  }
}

void RenderedParagraphComposer::RemoveLinesFrom(std::int32_t firstLine, std::int32_t cellLimit, std::int32_t record) {
  std::vector<LineRef> lines;
  CollectLines(*parts_.tree, *parts_.cells, lines);
  std::int32_t n = 0;
  while (firstLine + n < static_cast<std::int32_t>(lines.size()) && lines[firstLine + n].cell < cellLimit) ++n;
  if (n == 0) return;
  ForestIterator at = IteratorAt(lines[firstLine]);
  TextModelIterator text(parts_.model, 0);
  parts_.tree->RemoveStrikes(at, &text, n, parts_.views, ConstAutoResource<TextFrame>());
  DeductLineCounts(record, n);
}

RenderedParagraphComposer::StartPlace RenderedParagraphComposer::LocateParagraphStart(std::int32_t firstLine,
                                                                                      std::int32_t position,
                                                                                      std::int32_t, bool horizontal) {
  StartPlace place;
  const Array<const ComposerCell*>& cells = parts_.cells->Pointers();
  // At the start of the text, or with no line above, the default place is used. This also makes
  // the reads at position - 1 and firstLine - 1 below valid.
  if (position == 0 || firstLine == 0) return place;
  std::vector<LineRef> lines;
  CollectLines(*parts_.tree, *parts_.cells, lines);
  if (firstLine > static_cast<std::int32_t>(lines.size())) return place;
  const LineRef& above = lines[firstLine - 1];
  place.cell = above.cell;
  place.topOfCell = false;
  // One leading below the line above, as the composer steps its lines.
  place.offset = LineTop(*above.line, horizontal) + above.line->Metrics()[0];
  const ComposerCell* cell = place.cell < cells.Length() ? cells[place.cell] : nullptr;
  // The cell is full when less than the tolerance is left of its row height. With a height of 200
  // and a tolerance of 0.005, an offset of 199.998 already moves on. In the last cell there is
  // nowhere to go, so the offset stays. Paragraph spacing is added later and has no part in this
  // test.
  if (cell && cell->FrameKind() == 1 && !(place.offset - cell->RowHeight() < -kRealTolerance) &&
      place.cell + 1 < cells.Length()) {
    // That cell is full: the paragraph opens the next one.
    ++place.cell;
    place.offset = 0;
    place.topOfCell = true;
    return place;
  }
  TextModelIterator at(parts_.model, position);
  const bool paragraphStart = at.ParagraphBounds().start == position;
  // Spacing applies between paragraphs that a return (character 13) separates. Text that resumes
  // in mid-paragraph, or follows some other break, gets neither the space before nor the space
  // after of its neighbour.
  if (paragraphStart && parts_.model->CharacterAt(position - 1) == 13) {
    if (const ParagraphSheet* sheet = SheetAt(position)) place.offset += sheet->GetSpaceBefore();
    if (const ParagraphSheet* previous = SheetAt(position - 1)) place.offset += previous->GetSpaceAfter();
  }
  // Spacing or the line above can bring the offset below zero, which would place the line over the
  // top edge of the cell.
  if (cell && cell->FrameKind() == 1 && place.offset < 0) place.offset = 0;
  return place;
}

// True means the paragraph cannot be placed: no composition, no cells, earlier text that was not
// laid out completely, or a line above whose cell is not among those collected. On false,
// place.cell is a valid index, and callers use it without a further check.
bool RenderedParagraphComposer::FindParagraphStart(std::int32_t record, StartPlace& place) {
  if (!IsComposed()) return true;
  const Array<const ComposerCell*>& cells = parts_.cells->Pointers();
  if (cells.Length() == 0) return true;
  const std::int32_t start = parts_.records->RunStart(record);
  const std::int32_t first = FirstLineOf(record);
  if (first > 0) {
    // Earlier text that did not reach this paragraph used every cell.
    std::vector<LineRef> lines;
    CollectLines(*parts_.tree, *parts_.cells, lines);
    std::int32_t covered = 0;
    for (std::int32_t i = 0; i < first && i < static_cast<std::int32_t>(lines.size()); ++i)
      covered += lines[i].line->CharacterCount();
    // With a paragraph starting at 40 and earlier lines that cover 32 characters, 8 characters
    // found no room, so this paragraph has none either.
    if (covered < start) return true;
  }
  // The direction of the first cell stands for the whole text.
  const bool horizontal = cells[0]->IsHorizontal();
  const ParagraphSheet* sheet = SheetAt(start);
  const std::int32_t leading = horizontal && sheet ? sheet->GetLeadingType() : 1;
  place = LocateParagraphStart(first, start, leading, horizontal);
  return place.cell >= cells.Length();
}

// Shapes the paragraph as a single unbroken segment in a list of its own, apart from the rendered
// tree. The box cache measures its boxes from this strike through paragraphStory_, so
// PrepareComposer calls this before it updates the cache.
void RenderedParagraphComposer::ShapeParagraph(std::int32_t start, std::int32_t end) {
  if (!paragraphStory_) paragraphStory_.reset(new StoryContext());
  // The story drops its hold on the previous paragraph's strike before the list that contained it
  // is emptied.
  paragraphStory_->strike = AutoPtr<VirtualStrike>();
  paragraphRoots_.Clear();
  GlyphRunBuffer buffer;
  TextModelRange range;
  parts_.model->MakeRange(range, start, end);
  Array<TabAssignment> tabs;
  GenerateGlyphs(false, buffer, range, ComposerLineAdjustments(), Array<std::int32_t>(), tabs, 1, {}, {}, 0, false);
  auto* segment = new SegmentStrike({}, TransformInParent(Point<Real>{0, 0}, 0), 0, start, false);
  // From here the list owns the segment; the bare pointer stays usable as long as the list keeps
  // it.
  paragraphRoots_.Append(AutoPtr<VirtualStrike>(segment));
  segment->BuildFromBoxes(ComposerBoxList(), buffer, TextModelIterator(parts_.model, start));
  segment->Mapping() = *buffer.Mapping();
  segment->SetBreakType(1);
  StrikeList::Value(paragraphRoots_.First())
      ->SetCursors(StrikeCursor{}, StrikeCursor{&paragraphRoots_, paragraphRoots_.First(), 0});
  paragraphStory_->strike = StrikeList::Value(paragraphRoots_.First());
}

// Makes a new composer and loads it with the paragraph's boxes, its start place and the settings
// of its sheet. True means there is nothing to compose with, and the composer is then not set up.
// False guarantees a sheet and a usable start place.
bool RenderedParagraphComposer::PrepareComposer(const ExclusiveRange<std::int32_t>& change, std::int32_t record,
                                                Real zone, MContinueCallback&) {
  AutoPtr<Composer> made(new Composer());
  ComposerHandle() = made;
  Composer& composer = *made;
  const std::int32_t start = parts_.records->RunStart(record);
  const std::int32_t end = RecordEnd(*parts_.records, record);
  const ParagraphSheet* sheet = SheetAt(start);
  const Array<const ComposerCell*>& cells = parts_.cells->Pointers();
  const bool horizontal = cells.Length() == 0 || cells[0]->IsHorizontal();

  AutoPtr<BoxCache>& boxCache = BoxCacheHandle();
  // With a document the boxes live in its layout cache under this owner; without one a cache is
  // made here. Either is kept in the handle and used again for later paragraphs.
  if (!boxCache)
    boxCache = parts_.document ? parts_.document->GetLayoutCache(parts_.owner) : AutoPtr<BoxCache>(new BoxCache());
  ShapeParagraph(start, end);
  TextModelRange paragraph;
  parts_.model->MakeRange(paragraph, start, end);
  // The boxes are brought up to date before the tests that can end this method, so the text change
  // is taken in even when the paragraph has no place.
  boxCache->Update(paragraph, nullptr, paragraphStory_.get(), nullptr, change.start, change.end, change.flag,
                   horizontal, true, false, start);

  StartPlace place;
  if (!IsComposed() || FindParagraphStart(record, place) || !sheet) return true;
  const std::int32_t leading = horizontal ? sheet->GetLeadingType() : 1;

  // The composer keeps working with the pointer array itself, from the start cell to the last one.
  // The cells must therefore not be released while it is in use.
  composer.BeginItems(&cells, place.cell, cells.Length(), place.offset, true, place.topOfCell);
  ComposerBoxList boxes{0, 8};
  boxCache->CopyBoxesTo(boxes);
  composer.SetEndOfParagraphBox(boxes);
  SetUpComposerForSheet(composer, *sheet, horizontal);
  composer.SetTabStops(sheet->GetTabStops());
  composer.SetDefaultTabWidth(sheet->GetDefaultTabWidth());

  TextModelIterator at(parts_.model, start);
  // The indent is left out when the paragraph start does not come from a return. A kern at the
  // start is still added below.
  Real firstLine = at.ParagraphStartsWithoutReturn() ? 0 : sheet->GetFirstLineIndent();
  const std::pair<std::int32_t, std::int32_t> kern = at.KernBefore();
  if (kern.first == 0 && kern.second != 0) {
    const ConstAutoResource<StyleSheet> style = at.GetStyleSheet();
    // The kern is in thousandths of the font size: -50 at size 12 moves the first line by -0.6.
    if (style.IsSet()) firstLine += static_cast<Real>(kern.second) / 1000.0f * style.Get()->GetFontSize();
  }
  Real startIndent = sheet->GetStartIndent();
  if (const ListStyle* list = sheet->GetListStyle().IsSet() ? sheet->GetListStyle().Get() : nullptr) {
    // Room for the label: the list's text indent at the paragraph's tier.
    const ConstAutoResource<StyleSheet> style = at.GetStyleSheet();
    Real textIndent = 0, labelIndent = 0;
    list->ComputeIndents(sheet->GetListTier(), style.IsSet() ? style.Get()->GetFontBoxHeight() : 0, textIndent,
                         labelIndent);
    startIndent += textIndent;
  }
  composer.SetIndents(firstLine, startIndent, sheet->GetEndIndent());
  const std::int32_t hyphens = sheet->GetConsecutiveHyphens();
  // A setting of 0 means no limit on consecutive hyphens, which the composer is told as 10000.
  composer.SetHyphenationLimits(hyphens == 0 ? 10000 : hyphens, zone);
  composer.SetRomanComposition(!sheet->GetMojiKumiTable().IsSet());
  composer.SetUsesKinsoku(sheet->GetKinsoku().IsSet());
  composer.SetKinsokuRules(sheet->GetKinsokuOrder(), sheet->GetBurasagariType());
  composer.SetLeadingType(leading);
  return false;
}

// Replaces the paragraph's lines in the tree with those described by the segments and counts them
// in the record. True tells the caller to stop: there were no segments, the last one is empty, or
// the text did not reach the end of the record. Empty segments still take the old lines out.
bool RenderedParagraphComposer::CommitComposedLines(std::int32_t record, Array<ComposedSegment>& segments,
                                                    bool& continueFlag) {
  RenderedParagraphRuns& records = *parts_.records;
  const std::int32_t start = records.RunStart(record);
  const std::int32_t end = RecordEnd(records, record);
  const std::int32_t first = FirstLineOf(record);
  const Array<const ComposerCell*>& cells = parts_.cells->Pointers();
  const bool horizontal = cells.Length() == 0 || cells[0]->IsHorizontal();

  // No old line of the paragraph stays.
  const std::int32_t old = records.DataAt(record)->lineCount;
  if (old > 0) {
    std::vector<LineRef> lines;
    CollectLines(*parts_.tree, *parts_.cells, lines);
    if (first < static_cast<std::int32_t>(lines.size())) {
      ForestIterator at = IteratorAt(lines[first]);
      TextModelIterator text(parts_.model, start);
      parts_.tree->RemoveStrikes(at, &text, old, parts_.views, ConstAutoResource<TextFrame>());
    }
    // Cleared together with the strikes, so that the counts and the tree agree before new lines
    // are added one by one.
    WritableRecord(records, record).lineCount = 0;
  }

  if (segments.Length() > 0) {
    const ParagraphSheet* sheet = SheetAt(start);
    const ComposerLineAdjustments adjustments = sheet ? ComposerLineAdjustments(*sheet) : ComposerLineAdjustments();
    // Done for all segments before the loop, because SegmentLineRange compares baselines of
    // segments further on.
    for (std::int32_t i = 0; i < segments.Length(); ++i)
      segments[i].baseline = SegmentBaseline(segments[i], horizontal);
    std::int32_t made = 0;
    for (std::int32_t i = 0; i < segments.Length();) {
      const ExclusiveRange<std::int32_t> line = SegmentLineRange(segments, i);
      const std::int32_t cellIndex = segments[i].valueA;
      if (cellIndex < 0 || cellIndex >= cells.Length()) break;
      // Lines of later paragraphs left in the cells this line passes go
      // first, so the tree stays in text order.
      RemoveLinesFrom(first + made, cellIndex, record + 1);
      // Collected again for each line, because the removal above and the previous insertion have
      // changed the order the indices refer to.
      std::vector<LineRef> lines;
      CollectLines(*parts_.tree, *parts_.cells, lines);
      const TextCell& cell = static_cast<const TextCell&>(*cells[cellIndex]);
      const StrikeCursor cellPlace = CellStrikePlace(parts_, cell);
      StrikeList& cellLines = StrikeList::Value(cellPlace.node)->Children();
      StrikeList::NodeBase* before = InsertionPoint(cellLines, lines, first + made - 1);
      AutoPtr<LineStrike> strike(new LineStrike(cellPlace, 1, segments[i]));
      StrikeList::NodeBase* node = cellLines.InsertBefore(before, AutoPtr<VirtualStrike>(strike));
      const StrikeCursor own{&cellLines, node, 0};
      // The line's own place exists only after the insertion, and Build needs it in its context.
      strike->SetCursors(cellPlace, own);
      LineBuildContext context;
      context.ownCursor = own;
      context.adjustments = adjustments;
      context.cell = &cell;
      const std::int32_t lineStart = segments[i].Length() > 0 ? segments[i][0]->start : start;
      strike->Build(context, TextModelIterator(parts_.model, lineStart), segments, line.start, line.end);
      // The count must follow the newly built content: FindParagraphStart adds these counts up to
      // see how much text was laid out.
      strike->InvalidateCharacterCount();
      ++made;
      // Counted line by line, so the record matches the tree even if the loop ends early at a
      // segment with no valid cell.
      WritableRecord(records, record).lineCount += 1;
      if (parts_.views) {
        TextModelIterator text(parts_.model, lineStart);
        parts_.tree->InvalidatePosition(*parts_.views, ForestIterator(cellPlace, own), text, false);
      }
      i = line.end;
    }
  }

  continueFlag = true;
  WritableRecord(records, record).incompleteRendering = false;
  if (segments.Length() == 0) return true;
  const ComposedSegment& last = segments[segments.Length() - 1];
  if (last.Length() == 0) return true;
  const ComposerBox& box = *last[last.Length() - 1];
  // For a paragraph from 40 to 90 whose last box ends at 80, text is left over and the answer is
  // true. Taking the larger of the two covers a box whose end lies before its start.
  return std::max(box.start, box.end) < end;
}

// Takes out the record's lines and inserts the given strikes, moved to their new baselines. With
// empty arrays it just clears the paragraph, as ComposeParagraph does when there is no place for
// it. The argument end reports whether no line follows the paragraph's in the tree.
void RenderedParagraphComposer::PlaceParagraphLines(std::int32_t record, const Array<AutoPtr<LineStrike>>& placed,
                                                    const Array<Real>& baselines,
                                                    const Array<const ComposerCell*>& lineCells, bool& end) {
  RenderedParagraphRuns& records = *parts_.records;
  const std::int32_t start = records.RunStart(record);
  const std::int32_t first = FirstLineOf(record);
  const std::int32_t old = records.DataAt(record)->lineCount;
  std::vector<LineRef> lines;
  CollectLines(*parts_.tree, *parts_.cells, lines);
  const std::int32_t total = static_cast<std::int32_t>(lines.size());
  end = first + old >= total;

  // The root origins of the lines to put back, read while they still sit
  // in the tree.
  std::vector<Point<Real>> origins;
  for (std::int32_t i = 0; i < placed.Length(); ++i) {
    const std::int32_t at = first + i;
    // An origin is taken only when the strike to place is the very line now at that index; others
    // get 0, 0. Once the lines are removed the matrix to the root could no longer be read from the
    // tree.
    origins.push_back(at < total && i < old && lines[at].line == placed[i].Get() ? RootOrigin(*placed[i])
                                                                                 : Point<Real>{0, 0});
  }
  if (old > 0 && first < total) {
    ForestIterator at = IteratorAt(lines[first]);
    TextModelIterator text(parts_.model, start);
    parts_.tree->RemoveStrikes(at, &text, old, parts_.views, ConstAutoResource<TextFrame>());
  }
  WritableRecord(records, record).lineCount = 0;
  if (placed.Length() == 0) return;

  const Array<const ComposerCell*>& cells = parts_.cells->Pointers();
  std::int32_t lineStart = start;
  for (std::int32_t i = 0; i < placed.Length(); ++i) {
    std::int32_t cellIndex = 0;
    while (cellIndex < cells.Length() && cells[cellIndex] != lineCells[i]) ++cellIndex;
    if (cellIndex == cells.Length()) break;
    RemoveLinesFrom(first + i, cellIndex, record + 1);
    CollectLines(*parts_.tree, *parts_.cells, lines);
    const TextCell& cell = static_cast<const TextCell&>(*cells[cellIndex]);
    const StrikeCursor cellPlace = CellStrikePlace(parts_, cell);
    StrikeList& cellLines = StrikeList::Value(cellPlace.node)->Children();
    StrikeList::NodeBase* before = InsertionPoint(cellLines, lines, first + i - 1);
    StrikeList::NodeBase* node = cellLines.InsertBefore(before, AutoPtr<VirtualStrike>(placed[i]));
    const StrikeCursor own{&cellLines, node, 0};
    placed[i]->SetCursors(cellPlace, own);
    placed[i]->MoveToBaseline(baselines[i], origins[i].x, origins[i].y, TextModelIterator(parts_.model, lineStart));
    placed[i]->InvalidateCharacterCount();
    // Each line begins where the one before ends, so the running position depends on the lines
    // being placed in text order.
    lineStart += placed[i]->CharacterCount();
    WritableRecord(records, record).lineCount += 1;
  }
  CollectLines(*parts_.tree, *parts_.cells, lines);
  end = first + records.DataAt(record)->lineCount >= static_cast<std::int32_t>(lines.size());
}

// False means the cached lines do not fit and the caller has to compose. Up to the call of
// PlaceParagraphLines neither the tree nor the records are touched, so falling back needs no
// undoing.
bool RenderedParagraphComposer::ReuseCachedLines(std::int32_t record, std::int32_t cellIndex, const StartPlace& place,
                                                 ComposedParagraphNode& node, bool& continueFlag, bool& stop) {
  const Array<const ComposerCell*>& cells = parts_.cells->Pointers();
  // Only lines that are the paragraph's own lines in the tree are put back:
  // their glyphs move with the change of their place.
  {
    std::vector<LineRef> lines;
    CollectLines(*parts_.tree, *parts_.cells, lines);
    const std::int32_t first = FirstLineOf(record);
    if (parts_.records->DataAt(record)->lineCount != node.lines.Length() ||
        first + node.lines.Length() > static_cast<std::int32_t>(lines.size()))
      return false;
    // The comparison is by object: the cache shares its line strikes with the tree, as
    // ComposeParagraph stored them. A line that was rebuilt since then is another object and fails
    // here.
    for (std::int32_t i = 0; i < node.lines.Length(); ++i)
      if (lines[first + i].line != node.lines[i].Get() || lines[first + i].cell != cellIndex) return false;
  }
  Array<AutoPtr<LineStrike>> placed{0, 8};
  Array<Real> baselines{0, 8};
  Array<const ComposerCell*> lineCells{0, 8};
  const CachedLinesStart from{&cells, cellIndex, place.offset};
  const bool overflow = PlaceCachedLines(node, from, placed, baselines, lineCells);
  bool moved = false;
  for (std::int32_t i = 0; i < lineCells.Length(); ++i) moved = moved || lineCells[i] != cells[cellIndex];
  const TextCell& cell = static_cast<const TextCell&>(*cells[cellIndex]);
  bool hits = false;
  if (placed.Length() > 0) {
    const LineStrike& last = *placed[placed.Length() - 1];
    const Real baseline = baselines[baselines.Length() - 1];
    hits = LineBandHitsWrap(cell, baseline + last.SelectionAscent(), baseline + last.SelectionDescent(), 0);
  }
  const bool uniform = FramesAreUniform(parts_.frames->Current());
  // Breaks made for one cell hold in another, or beside a wrap, only if the frames are uniform;
  // otherwise the available width may differ.
  if ((moved || hits) && !uniform) return false;
  bool end = false;
  PlaceParagraphLines(record, placed, baselines, lineCells, end);
  Array<std::int32_t> values{0, 8};
  for (std::int32_t i = 0; i < placed.Length(); ++i) values.Append(0);
  TextModelIterator next(parts_.model, parts_.records->RunStart(record));
  PlacedLines placement;
  const bool inPlace = ReplaceCachedLines(node, values, next, end || moved, placement);
  // The flag goes down only when the lines kept their stored origins and the frames are uniform.
  continueFlag = !(inPlace && uniform);
  if (parts_.tree && parts_.views) {
    Array<ExclusiveRange<std::int32_t>> ranges{0, 8};
    // The whole paragraph is redrawn, since its lines may have been moved without being rebuilt.
    ranges.Append(
        ExclusiveRange<std::int32_t>{parts_.records->RunStart(record), RecordEnd(*parts_.records, record), false});
    parts_.tree->InvalidateRanges(*parts_.views, ranges, parts_.model);
  }
  stop = overflow;
  return true;
}

namespace {

// The common opening of both entry points: value caching on, the first
// frame's strike when there is no composition, the cells collected again.
void OpenComposition(const RenderedTextParts& parts) {
  // EndUpdate switches the caching off again and releases the cells, so it has to follow the last
  // compose call of an update.
  StyleSheet::SetValueCaching(true);
  const FrameList& frames = parts.frames->Current();
  if (frames.Size() > 0) parts.tree->EnsureFrameStrike(FrameList::Value(frames.First()));
  parts.cells->Collect(frames);
}

}  // namespace

// Composes one record and answers whether the update should stop there. The steps run from cheap
// to costly: no place clears the paragraph, a cache hit moves its lines, and otherwise the
// composer breaks the text again.
bool RenderedParagraphComposer::ComposeParagraph(std::int32_t record, const ExclusiveRange<std::int32_t>& range,
                                                 std::int32_t, bool& continueFlag, MContinueCallback& callback) {
  OpenComposition(parts_);
  RenderedParagraphRuns& records = *parts_.records;
  const std::int32_t start = records.RunStart(record);
  const std::int32_t end = RecordEnd(records, record);
  const ParagraphSheet* sheet = SheetAt(start);
  const bool everyLine = sheet && sheet->GetEveryLineComposer();
  const Array<const ComposerCell*>& cells = parts_.cells->Pointers();

  StartPlace place;
  if (FindParagraphStart(record, place)) {
    bool ignored = false;
    PlaceParagraphLines(record, Array<AutoPtr<LineStrike>>(), Array<Real>(), Array<const ComposerCell*>(), ignored);
    return true;
  }
  const std::int32_t cellIndex = place.cell;
  const TextCell& cell = static_cast<const TextCell&>(*cells[cellIndex]);
  // Paragraphs with the every-line composer are neither looked up nor stored. The frame pointer is
  // tested first because the wrap tests for cached lines dereference it.
  const bool cacheServes = parts_.cache && cell.frame && CacheServesFrame(*cell.frame) && !everyLine;
  // A cached layout is found by text range and cell width: the same range in a cell of another
  // width has to be broken again.
  const ComposedParagraphKey key{start, end, CellMeasure(cell)};
  bool stop = false;
  if (cacheServes) {
    AutoPtr<ComposedParagraphNode> node;
    if (parts_.cache->Find(key, node) && ReuseCachedLines(record, cellIndex, place, *node, continueFlag, stop)) {
      if (parts_.update) parts_.update->SetLastCompositionTime(CompositionTickCount());
      return stop;
    }
  }

  const Real zone = everyLine || !sheet ? 0 : sheet->GetZone();
  Array<ComposedSegment> segments{0, 8};
  segments.Resize(0);
  // The text has no sheet or no place, so the old lines are cleared and the update stops.
  if (PrepareComposer(range, record, zone, callback)) {
    bool ignored = false;
    PlaceParagraphLines(record, Array<AutoPtr<LineStrike>>(), Array<Real>(), Array<const ComposerCell*>(), ignored);
    stop = true;
  } else {
    Composer& composer = *ComposerHandle();
    // No boxes means no segments, and the commit below then removes the old lines and answers
    // stop.
    if (BoxCacheHandle()->IsEmpty()) {
      WritableRecord(records, record).needsComposition = false;
    } else {
      WritableRecord(records, record).adjustments = ComposerLineAdjustments();
      Real best = kUnlimited, limit = kUnlimited;
      {
        ParagraphProgress paragraph(callback);
        composer.TakeBestBreaks(false, records.DataAt(record)->adjustments, segments, best, limit, paragraph);
      }
      // The flag leaves the record for ComposePendingParagraph, which clears it. A single frame of
      // type 0 is finished here, without a second pass.
      const bool pending = everyLine && !IsSingleFrameOfType0(parts_.frames->Current());
      WritableRecord(records, record).needsComposition = pending;
      if (pending) {
        ParagraphProgress paragraph(callback);
        composer.TakeBestBreaks(true, records.DataAt(record)->adjustments, segments, best, limit, paragraph);
      }
    }
    stop = CommitComposedLines(record, segments, continueFlag);
    // A layout is stored only if the paragraph is complete, every line is in the cell it started
    // in, and the last line is clear of wraps. Otherwise its breaks would depend on more than the
    // width in the key.
    if (cacheServes && !stop && records.DataAt(record)->lineCount > 0) {
      std::vector<LineRef> lines;
      CollectLines(*parts_.tree, *parts_.cells, lines);
      const std::int32_t first = FirstLineOf(record);
      const std::int32_t count = records.DataAt(record)->lineCount;
      bool inCell = first + count <= static_cast<std::int32_t>(lines.size());
      for (std::int32_t i = 0; inCell && i < count; ++i) inCell = lines[first + i].cell == cellIndex;
      if (inCell) {
        const LineStrike& last = *lines[first + count - 1].line;
        if (!LineBandHitsWrap(cell, last.Baseline() + last.SelectionAscent(), last.Baseline() + last.SelectionDescent(),
                              0)) {
          Array<AutoPtr<LineStrike>> made{0, 8};
          for (std::int32_t i = 0; i < count; ++i) {
            const StrikeCursor& own = lines[first + i].own;
            // The cache shares ownership of the very strikes in the tree, which is what
            // ReuseCachedLines later compares.
            made.Append(AutoPtrCast<LineStrike>(StrikeList::Value(own.node)));
          }
          const Real placement[4] = {static_cast<Real>(cellIndex), 0, place.offset, key.measure};
          parts_.cache->Add(key, placement, made);
        }
      }
    }
  }
  if (parts_.update) parts_.update->SetLastCompositionTime(CompositionTickCount());
  return stop;
}

// Second stage for a record marked by ComposeParagraph: breaks it once without squeezing, then
// tries again with narrower glyphs and spaces. The mark is cleared on every path, so a record is
// not taken up twice.
bool RenderedParagraphComposer::ComposePendingParagraph(std::int32_t record, bool& continueFlag,
                                                        MContinueCallback& callback) {
  OpenComposition(parts_);
  RenderedParagraphRuns& records = *parts_.records;
  const std::int32_t start = records.RunStart(record);
  const ParagraphSheet* sheet = SheetAt(start);
  bool stop = true;
  // The empty range tells the box cache that no text has changed. If preparation fails, stop keeps
  // its initial true.
  if (!PrepareComposer(ExclusiveRange<std::int32_t>{0, 0, false}, record, 0, callback) && sheet) {
    Composer& composer = *ComposerHandle();
    Array<ComposedSegment> segments{0, 8};
    Real best = kUnlimited, limit = kUnlimited;
    {
      ParagraphProgress paragraph(callback);
      composer.TakeBestBreaks(false, records.DataAt(record)->adjustments, segments, best, limit, paragraph);
    }
    // The squeezed pass starts with twice the limit held after the plain pass.
    limit *= 2;
    const bool justified = sheet->GetJustification() >= 3;
    const bool w = justified || parts_.model->GetStorySheet().UseFractionalGlyphWidths(*sheet);
    const bool noTable = !sheet->GetMojiKumiTable().IsSet();
    // Three cases result. Unjustified text with fractional widths and no mojikumi table may shrink
    // glyphs by 0.02, letter spacing by 0.04 and word spacing by 0.02. Justified text without a
    // table gets the two spacing squeezes but keeps its glyph width. With a table the spacing
    // stays fixed, and with neither justification nor fractional widths nothing is squeezed.
    if (w && !justified)
      composer.SetGlyphScalingSqueeze(-0.02f, 0.0f, 8);
    else
      composer.SetGlyphScalingSqueeze(0.0f, 0.0f, 1);
    if (w && noTable) {
      composer.SetLetterSpacingSqueeze(-0.04f, 0.0f, 8);
      composer.SetWordSpacingSqueeze(-0.02f, 0.0f, 8);
    } else {
      composer.SetLetterSpacingSqueeze(0.0f, 0.0f, 1);
      composer.SetWordSpacingSqueeze(0.0f, 0.0f, 1);
    }
    // A copy is tried, so the record keeps its old adjustments when the composer finds no squeezed
    // layout.
    ComposerLineAdjustments adjustments = records.DataAt(record)->adjustments;
    bool composed = false;
    {
      ParagraphProgress paragraph(callback);
      composed = composer.ComposeWithSqueeze(true, adjustments, segments, best, limit, paragraph);
    }
    if (composed) WritableRecord(records, record).adjustments = adjustments;
    // Without a new layout and with continueFlag down, the lines already in the tree stay as they
    // are and the update goes on.
    if (composed || continueFlag)
      stop = CommitComposedLines(record, segments, continueFlag);
    else
      stop = false;
  }
  WritableRecord(records, record).needsComposition = false;
  return stop;
}

// Drops the lines of this record and of all later ones. The counts are added up while being
// zeroed, and that total is the number of strikes to remove, since these lines form the tail of
// the tree. The counts are cleared even when there is no tree.
void RenderedParagraphComposer::ClearCompositionFrom(std::int32_t record) {
  RenderedParagraphRuns& records = *parts_.records;
  const std::int32_t first = FirstLineOf(record);
  std::int32_t total = 0;
  for (std::int32_t i = std::max(record, 0); i < records.RunCount(); ++i) {
    total += records.DataAt(i)->lineCount;
    if (records.DataAt(i)->lineCount != 0) WritableRecord(records, i).lineCount = 0;
  }
  if (total == 0 || !parts_.tree) return;
  std::vector<LineRef> lines;
  CollectLines(*parts_.tree, *parts_.cells, lines);
  if (first >= static_cast<std::int32_t>(lines.size())) return;
  ForestIterator at = IteratorAt(lines[first]);
  TextModelIterator text(parts_.model, 0);
  parts_.tree->RemoveStrikes(at, &text, total, parts_.views, ConstAutoResource<TextFrame>());
}

void RenderedParagraphComposer::EndUpdate() {
  StyleSheet::SetValueCaching(false);
  if (parts_.tree && parts_.tree->IsComposed()) {
    // A first frame strike that holds no text goes.
    std::int32_t offset = 0;
    const ForestIterator at = parts_.tree->StrikeAtIndexShort(0, offset);
    // OpenComposition may have made a frame strike that never received a line; no strike at index
    // 0 means there is no text at all.
    if (!at.IsValid() || at.AtEnd()) {
      StrikeList& frames = StrikeList::Value(parts_.tree->Strikes().First())->Children();
      if (frames.Size() > 0 && CharacterCountOf(StrikeList::Value(frames.First()).Get()) == 0)
        frames.Remove(frames.First());
    }
  }
  // The composer was given the address of the cell pointer array, so it is dropped before the
  // cells are released.
  ComposerHandle() = AutoPtr<Composer>();
  ReleaseSmallBoxCache(BoxCacheHandle());
  if (parts_.cells) parts_.cells->Release();
}

}  // namespace TXK
