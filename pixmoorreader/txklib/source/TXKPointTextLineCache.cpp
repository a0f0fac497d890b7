#include "TXKPointTextLineCache.h"

#include <typeinfo>

#include "TXKGlyphGenerator.h"
#include "TXKGlyphStrike.h"
#include "TXKKeptGlyphStrikes.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKNormalBox.h"
#include "TXKParagraphBox.h"
#include "TXKPrefetch.h"
#include "TXKSegmentStart.h"
#include "TXKSegmentStrike.h"
#include "TXKTabStops.h"
#include "TXKTextModel.h"
#include "TXKWorldReadyRange.h"

namespace TXK {

namespace {

// The glyph strikes of the line's one segment that nobody else can reach.
void KeepGlyphStrikes(StrikeList& segments, KeptGlyphStrikesScope::List& kept) {
  if (segments.Size() != 1) return;
  const AutoPtr<VirtualStrike>& segment = StrikeList::Value(segments.First());
  if (!segment.IsSoleHolder()) return;
  const VirtualStrike& segmentStrike = *segment;
  if (typeid(segmentStrike) != typeid(SegmentStrike)) return;
  StrikeList& children = segment->Children();
  for (StrikeList::NodeBase* n = children.First(); n != children.Sentinel() && kept.Length() < 4; n = n->next) {
    const AutoPtr<VirtualStrike>& child = StrikeList::Value(n);
    if (!child.IsSoleHolder()) continue;
    const VirtualStrike& childStrike = *child;
    if (typeid(childStrike) == typeid(GlyphStrike)) kept.Append(child);
  }
}

}  // namespace

PointTextLineCache::PointTextLineCache() : GlyphRunBuffer_(new GlyphRunBuffer()) {}

PointTextLineCache::~PointTextLineCache() = default;

void PointTextLineCache::ComposeLine(const TextModelIterator& iterator, std::int32_t changeStart,
                                     std::int32_t changeEnd, bool force, const TextFrameData& frame) {
  // The previous line's boxes and strikes were last touched many lines ago:
  // asked for together before they are walked and made again.
  PrefetchState();
  PointText = frame.type == 0;
  const bool horizontal = frame.lineOrientation == 0;

  TextModelIterator at = iterator;
  at.SyncParagraphRunCache();
  const std::int32_t lineStart = at.Position();
  const std::int32_t paragraphEnd = std::max(at.ParagraphBounds().end, lineStart);
  TextModelRange range;
  at.GetModel()->MakeRange(range, lineStart, paragraphEnd);
  // The line's font boxes are not measured: nothing of a point-text line
  // reads them, and measuring walks every glyph-generator segment again.

  // The previous line's glyph strikes that only its segment holds are
  // refilled for the new line; the rest of its strikes and its buffer go
  // first, so the new line is built in the memory they leave, still in the
  // cache.
  KeptGlyphStrikesScope::List keptStrikes;
  KeepGlyphStrikes(Segments, keptStrikes);
  Segments.Clear();
  // A buffer nobody else holds is emptied in place; one shared is left to
  // its other holders for a new one.
  if (GlyphRunBuffer_.IsSoleHolder()) {
    GlyphRunBuffer_->Reset();
  } else {
    GlyphRunBuffer_ = AutoPtr<GlyphRunBuffer>();
    GlyphRunBuffer_ = AutoPtr<GlyphRunBuffer>(new GlyphRunBuffer());
  }
  GlyphRunBuffer& buffer = *GlyphRunBuffer_;

  const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
  ComposerEngine = sheet.IsSet() ? sheet.Get()->GetComposerEngine() : 0;
  if (ComposerEngine == 1) {
    const std::int32_t direction = sheet.IsSet() ? sheet.Get()->GetParagraphDirection() : 0;
    GlyphGenerator::WorldReadyLine line;
    line.tabStops = sheet.IsSet() ? &sheet.Get()->GetTabStops() : nullptr;
    ComposeWorldReadyRange(line, buffer, range, direction, !horizontal);
  } else {
    StaticArray<TabAssignment, 100> tabList;
    ComposerLineAdjustments adjustments;
    if (sheet.IsSet()) {
      SpacingRecord glyph, letter, word;
      sheet.Get()->GetEffectiveSpacing(glyph, letter, word);
      adjustments = ComposerLineAdjustments(glyph.value, letter.value, word.value);
    }
    GenerateGlyphs(false, buffer, range, adjustments, Array<std::int32_t>(), tabList, horizontal ? 1 : 0,
                   AutoPtr<ReplacementText>(), AutoPtr<ReplacementText>(), 0, false);
  }

  if (buffer.GlyphCount() <= 0) {
    Boxes.Clear();
    return;
  }

  auto* segment = new SegmentStrike({}, TransformInParent({0, 0}, horizontal ? 0 : 90), 0, lineStart, false);
  Segments.Append(AutoPtr<VirtualStrike>(segment));

  Boxes.Update(range, nullptr, nullptr, &buffer, changeStart, changeEnd, force, horizontal, true, PointText, lineStart);

  // Point text is never justified, and its boxes make no strikes of their
  // own: the line's glyphs are struck from its buffer.
  // A line of point text has a few dozen boxes: their handles stay on the
  // stack.
  StaticArray<AutoPtr<ParagraphBox>, 32> boxes;
  Boxes.CopyBoxesTo(boxes);
  Real remaining = 0;
  {
    const KeptGlyphStrikesScope refills(keptStrikes);
    segment->BuildFromBoxes(buffer, boxes, at, false, remaining, true);
  }
  segment->SetCursors({}, StrikeCursor{&Segments, Segments.First(), 0});
}

void PointTextLineCache::PrefetchState() const {
  const BoxCache::BoxArray& boxes = Boxes.Boxes();
  for (std::int32_t i = 0; i < boxes.Length(); ++i)
    // Most boxes are normal ones, the largest kind; a line past a smaller
    // box's end costs only the line.
    PrefetchBytes(boxes[i].Get(), sizeof(NormalBox));
  for (const StrikeList::NodeBase* n = Segments.First(); n != Segments.Sentinel(); n = n->next) {
    const VirtualStrike* segment = StrikeList::Value(n).Get();
    if (!segment) continue;
    PrefetchBytes(segment, sizeof(SegmentStrike));
    const StrikeList& children = segment->ConstChildren();
    for (const StrikeList::NodeBase* c = children.First(); c != children.Sentinel(); c = c->next)
      PrefetchBytes(StrikeList::Value(c).Get(), sizeof(GlyphStrike));
  }
}

bool PointTextLineCache::CanReuseBoxes() const {
  if (ComposerEngine == 1 || !PointText || Boxes.FirstBoxHasWidth()) return false;
  const BoxCache::BoxArray& boxes = Boxes.Boxes();
  for (std::int32_t i = 0; i < boxes.Length(); ++i)
    if (boxes[i]->endsInTab || boxes[i]->IsCrossOrientation()) return false;
  return true;
}

AutoPtr<SegmentStrike> PointTextLineCache::GetOnlySegment() const {
  if (Segments.Size() != 1) return AutoPtr<SegmentStrike>();
  return AutoPtr<SegmentStrike>::DynamicCastFrom(StrikeList::Value(Segments.First()));
}

}  // namespace TXK
