#include "TXKBoxCache.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "TXKBoxEndSearch.h"
#include "TXKException.h"
#include "TXKFeatureValues.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKNormalBox.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKParagraphBox.h"
#include "TXKPrefetch.h"
#include "TXKRunSheets.h"
#include "TXKStyleSheet.h"
#include "TXKTCYBox.h"
#include "TXKTextModel.h"
#include "TXKWariChuBox.h"

namespace TXK {

namespace {

const char* const kBoxCacheSource = "..\\source\\TXKBoxCache";

AutoPtr<ParagraphBox> MakeTCYBox(bool layout, DocumentContext* documentContext, StoryContext* storyContext,
                                 const AutoPtr<HyphenationParameters>& settings, std::int32_t upDown,
                                 std::int32_t leftRight) {
  return AutoPtr<ParagraphBox>(new TCYBox(layout, documentContext, storyContext, settings, upDown, leftRight));
}

// Constant-initialised: the real boxes are there before any static
// constructor runs.
TCYBoxMaker gTCYBoxMaker = &MakeTCYBox;
WariChuBoxMaker gWariChuBoxMaker = &MakeWariChuBox;

ParagraphBox* MutableBox(const ConstAutoPtr<ParagraphBox>& box) { return const_cast<ParagraphBox*>(box.Get()); }

// A plain normal box that only the cache holds, with no box below it: a
// context given to it just before the cache drops it reaches nobody.
bool DroppedUnseen(const ConstAutoPtr<ParagraphBox>& handle) {
  const ParagraphBox* box = handle.Get();
  return handle.IsSoleHolder() && typeid(*box) == typeid(NormalBox) && !box->prefix && box->childBoxes.Length() == 0 &&
         box->attachedBoxes.Length() == 0;
}

// The next kept box, refilled as a new one, while the kept boxes last; one
// that someone came to share since is passed over. The kept handle serves
// the box until the cache holds it: no count moves for the refill.
const ConstAutoPtr<ParagraphBox>* RefilledBox(const StaticArray<ConstAutoPtr<ParagraphBox>, 32>& spare,
                                              std::int32_t& next, bool layout, DocumentContext* owner,
                                              StoryContext* ownerData, const AutoPtr<HyphenationParameters>& settings) {
  while (next < spare.Length()) {
    const ConstAutoPtr<ParagraphBox>& box = spare[next++];
    if (box.IsSoleHolder()) {
      // The kept boxes' lines were asked for before the line was shaped,
      // which pushed them out to the second-level cache: the next box's
      // come back while this one is refilled and built.
      if (next < spare.Length()) PrefetchBytes(spare[next].Get(), sizeof(NormalBox));
      static_cast<NormalBox*>(MutableBox(box))->Refill(layout, owner, ownerData, settings);
      return &box;
    }
  }
  return nullptr;
}

}  // namespace

TCYBoxMaker SetTCYBoxMaker(TCYBoxMaker maker) {
  const TCYBoxMaker old = gTCYBoxMaker;
  gTCYBoxMaker = maker ? maker : &MakeTCYBox;
  return old;
}

WariChuBoxMaker SetWariChuBoxMaker(WariChuBoxMaker maker) {
  const WariChuBoxMaker old = gWariChuBoxMaker;
  gWariChuBoxMaker = maker ? maker : &MakeWariChuBox;
  return old;
}

BoxCache::BoxCache() : boxes_(0, 8), settings_(new HyphenationParameters()) {}

BoxCache::~BoxCache() = default;

void BoxCache::Clear() {
  if (boxes_.Length()) boxes_.RemoveAll();
}

void BoxCache::CopyBoxesTo(ComposerBoxList& array) const {
  // Emptied where it stands: the boxes go back into the storage it has.
  array.Resize(0);
  for (std::int32_t i = 0; i < boxes_.Length(); ++i) {
    const ConstAutoPtr<ParagraphBox>& box = boxes_[i];
    array.Append(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>::FromBorrowed(box.OwnCounter(), MutableBox(box))));
  }
}

void BoxCache::CopyBoxesTo(Array<AutoPtr<ParagraphBox>>& array) const {
  CopyBoxesTo(array, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

void BoxCache::CopyBoxesTo(Array<AutoPtr<ParagraphBox>>& array, std::int32_t first, std::int32_t end) const {
  array.Resize(0);
  for (std::int32_t i = 0; i < boxes_.Length(); ++i)
    if (boxes_[i]->end > first && boxes_[i]->start < end)
      array.Append(AutoPtr<ParagraphBox>::FromBorrowed(boxes_[i].OwnCounter(), MutableBox(boxes_[i])));
}

std::int32_t BoxCache::FindBox(std::int32_t position) const {
  for (std::int32_t i = 0; i < boxes_.Length(); ++i)
    if (boxes_[i]->start <= position && position < boxes_[i]->end) return i;
  return boxes_.Length();
}

void BoxCache::DroppedBoxes(TextRange& range, std::int32_t delta, std::int32_t& a, std::int32_t& b) const {
  const std::int32_t count = boxes_.Length();
  a = FindBox(range.start);
  // With text removed the old end lies delta further on.
  b = FindBox(delta < 0 ? range.end - delta : range.end);
  if (b < count) {
    ++b;
    if (b < count) ++b;
    if (b < count && boxes_[b]->start > end_) b = count;
  }
  if (a > 0) --a;
  range.start = boxes_[a]->start;
  range.end = b < count ? boxes_[b]->start : end_;
}

std::int32_t BoxCache::InvalidateRange(TextRange& range, std::int32_t delta) {
  if (boxes_.Length() == 0) return FindBox(range.start);
  std::int32_t a = 0, b = 0;
  DroppedBoxes(range, delta, a, b);
  boxes_.RemoveRange(a, b);
  if (delta != 0)
    for (std::int32_t i = a; i < boxes_.Length(); ++i) MutableBox(boxes_[i])->ShiftPositions(delta);
  return a;
}

bool BoxCache::FirstBoxHasWidth() const { return boxes_.Length() > 0 && boxes_[0]->GetStartHang() > kRealTolerance; }

std::int32_t BoxCache::BreakOpportunities() const {
  const std::int32_t count = boxes_.Length();
  std::int32_t opportunities = count - 1;
  for (std::int32_t i = 0; i + 1 < count; ++i)
    if (boxes_[i]->breakPenalty == kNeverBreak) --opportunities;
  return opportunities;
}

std::int32_t BoxCache::NextGlyphBoundary(const TextModelIterator& iterator, const GlyphRunBuffer* buffer,
                                         std::int32_t base) {
  const std::int32_t length = iterator.TextLength();
  std::int32_t p = iterator.Position() + 1;
  if (!buffer) return std::min(p, length);
  const InputOutputMapping& mapping = *buffer->Mapping();
  // The buffer covers base .. base + its character count; past it every
  // position is a boundary.
  const std::int32_t covered = base + mapping.CharacterCount();
  for (; p < length && p < covered; ++p)
    if (mapping.IsGlyphBoundary(InputOutputMapping::CharacterEdge{p, 1}, base)) return p;
  return std::min(p, length);
}

std::int32_t BoxCache::NextBoxEnd(const TextModelIterator& iterator, const TextRange& range, std::int32_t& nextTab,
                                  bool horizontal) {
  const std::int32_t from = range.start;
  const std::int32_t limit = range.end;
  TextModelIterator previous = iterator;
  // The walk starts at the box's own run: the run at the glyph boundary may
  // already be of another kind.
  std::int32_t q = previous.Position();
  const std::int32_t flags = horizontal ? 0 : 0x100;
  while (q < limit) {
    previous.SetPosition(q);
    const std::int32_t runEnd = std::max(previous.NextRunBoundary(1), q + 1);
    if (runEnd >= limit) {
      q = limit;
      break;
    }
    TextModelIterator next = previous;
    next.SetPosition(runEnd);
    q = runEnd;
    if (next.DiffersForCompositionFrom(previous, flags)) break;
  }
  const std::int32_t end = std::min(q, limit);

  if (from >= nextTab) {
    nextTab = limit;
    boxend::TextReader text(iterator);
    const std::int32_t last = std::min(limit, text.Length());
    // A window at a time: its units are searched with no bound test each.
    for (std::int32_t p = std::max(from - 1, 0); p < last;) {
      const unsigned short* units = nullptr;
      std::int32_t first = 0;
      const std::int32_t stop = text.Span(p, last, units, first);
      const unsigned short* const end = units + (stop - first);
      const unsigned short* const tab = std::find(units + (p - first), end, 0x0009);
      if (tab != end) {
        nextTab = first + static_cast<std::int32_t>(tab - units) + 1;
        break;
      }
      p = stop;
    }
  }
  return end;
}

void BoxCache::Update(const TextModelRange& paragraph, DocumentContext* owner, StoryContext* ownerData,
                      const GlyphRunBuffer* buffer, std::int32_t changeStart, std::int32_t changeEnd, bool force,
                      bool horizontal, bool allowWariChu, bool noHyphenation, std::int32_t glyphBase) {
  const TextRange r = paragraph.ToIndexRange();
  TextModelIterator at(paragraph.begin);
  at.SetPosition(r.start);
  // Read on the stack: the boxes' shared settings are made anew only when
  // they change.
  HyphenationParameters snapshot;
  {
    const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
    if (sheet.IsSet()) snapshot = HyphenationParameters::FromSheet(*sheet.Get());
    if (noHyphenation) snapshot.hyphenate = false;
  }

  TextRange change{changeStart, changeEnd, false};
  const bool restart = r.start != start_ || snapshot != *settings_;
  if (restart) {
    change = r;
  } else if (r.end == r.start) {
    change = TextRange{r.start, r.start, false};
  } else if (force || change.start != change.end) {
    change.start = std::max(change.start, r.start);
    change.end = std::min(change.end, r.end);
    if (change.end < change.start) {
      if (change.start == r.start)
        change.start = change.end;
      else
        change.end = change.start;
    }
  }

  const std::int32_t delta = (r.end - r.start) - (end_ - start_);

  // Every box gets the owner, but one about to be dropped that nobody else
  // can see: the boxes of an edited line are mostly such, and reaching them
  // only to drop them costs a pass over cold memory.
  std::int32_t dropFirst = 0, dropEnd = 0;
  if (restart) {
    dropEnd = boxes_.Length();
  } else if (boxes_.Length() != 0 && (force || change.start != change.end || delta != 0)) {
    TextRange widened = change;
    DroppedBoxes(widened, delta, dropFirst, dropEnd);
  }
  // Those unseen boxes are kept aside and refilled for the new ones, in
  // their order: setting a box's fields again costs less than freeing it
  // and making another. Whatever is not refilled goes when Update returns.
  StaticArray<ConstAutoPtr<ParagraphBox>, 32> spare;
  for (std::int32_t i = 0; i < boxes_.Length(); ++i) {
    if (i < dropFirst || i >= dropEnd)
      MutableBox(boxes_[i])->SetContext(owner, ownerData, nullptr);
    else if (!DroppedUnseen(boxes_[i]))
      MutableBox(boxes_[i])->SetContext(owner, ownerData, nullptr);
    else
      spare.Append(boxes_[i]);
  }
  std::int32_t nextSpare = 0;

  if (restart) {
    Clear();
    settings_ = AutoPtr<HyphenationParameters>(new HyphenationParameters(snapshot));
  }
  start_ = r.start;
  end_ = r.end;

  // A length change with an empty change range (a deletion) still leaves
  // every later box at old positions.
  if (!force && change.start == change.end && delta == 0 && boxes_.Length() != 0) return;
  // An empty cache has nothing to patch: every box is made.
  if (boxes_.Length() == 0) change = r;
  std::int32_t i = InvalidateRange(change, delta);
  const std::int32_t limit = i < boxes_.Length() ? boxes_[i]->start : r.end;
  const InputOutputMapping* mapping = buffer ? buffer->Mapping() : nullptr;

  ComposerBox* previousBox = nullptr;
  if (i > 0) previousBox = MutableBox(boxes_[i - 1]);
  std::int32_t position = change.start;
  std::int32_t m = position;
  std::int32_t o = position;
  std::int32_t nextTab = -1;
  // The warichu switch of the last style looked at: boxes of one style run
  // ask the same sheets, which no box build writes.
  const StyleSheet* wariChuStyle = nullptr;
  const StyleSheet::Features* wariChuDefaults = nullptr;
  bool styleWariChu = false;
  bool sheetsKnown = false;
  const BaseUndoRunData* knownStyleData = nullptr;
  const BaseUndoRunData* knownParagraphData = nullptr;
  const StyleSheet* knownStyle = nullptr;
  const ParagraphSheet* knownParagraphSheet = nullptr;
  // The style and paragraph runs at a box start hold up to the first of
  // their ends: a box starting before it has the same run data, sheets and
  // paragraph end (no box build writes the text or its runs).
  std::int32_t runsEnd = std::numeric_limits<std::int32_t>::min();
  std::int32_t paragraphEnd = 0;
  const StyleSheet::Features* defaults = nullptr;
  TextModelIterator it(paragraph.begin);
  const NormalBox::StyleLookScope styleLooks;
  while (position < limit) {
    it.SetPosition(position);
    if (position >= m) m = NextGlyphBoundary(it, buffer, glyphBase);
    if (position >= o || nextTab < m) o = NextBoxEnd(it, TextRange{m, limit, false}, nextTab, horizontal);

    if (position >= runsEnd) {
      it.SyncParagraphRunCache();
      it.SyncStyleRunCache();
      paragraphEnd = it.ParagraphBounds().end;
      // The sheets are found again only when the run data changes.
      const BaseUndoRunData* styleData = it.StyleData();
      const BaseUndoRunData* paragraphData = it.ParagraphData();
      if (!sheetsKnown || styleData != knownStyleData || paragraphData != knownParagraphData) {
        knownStyle = runsheet::StyleSheetOf(styleData);
        knownParagraphSheet = runsheet::ParagraphSheetOf(paragraphData);
        knownStyleData = styleData;
        knownParagraphData = paragraphData;
        sheetsKnown = true;
      }
      defaults = knownParagraphSheet ? &knownParagraphSheet->GetDefaultStyle() : nullptr;
      runsEnd = it.NextRunBoundary(1);
    }
    const StyleSheet* style = knownStyle;
    // The paragraph mark alone is a normal box.
    const bool onlyMark = paragraphEnd == position + 1;
    if (style && !onlyMark && allowWariChu && (style != wariChuStyle || defaults != wariChuDefaults)) {
      styleWariChu = style->GetEnableWariChu(defaults);
      wariChuStyle = style;
      wariChuDefaults = defaults;
    }
    const bool wariChu = style && !onlyMark && allowWariChu && styleWariChu;
    const std::int32_t kind = style && !onlyMark && !horizontal ? style->GetBaselineDirection(defaults) : 2;

    // A refilled box is placed through its kept handle; a made one through
    // its own.
    AutoPtr<ParagraphBox> made;
    const ConstAutoPtr<ParagraphBox>* handle = nullptr;
    BoxEndRange range{m, o};
    if (wariChu) {
      range.limit = paragraphEnd == limit && limit > position + 1 ? limit - 1 : limit;
      made = gWariChuBoxMaker(style->GetWariChuSettings(defaults), horizontal, owner, ownerData, settings_);
    } else if (kind == 3) {
      range.limit = paragraphEnd == o && o > position + 1 ? o - 1 : o;
      made = gTCYBoxMaker(horizontal, owner, ownerData, settings_, style->GetTCYUpDownAdjustment(defaults),
                          style->GetTCYLeftRightAdjustment(defaults));
    } else {
      if (nextTab >= m && nextTab < o) o = nextTab;
      range.limit = o;
      if (nextSpare < spare.Length()) handle = RefilledBox(spare, nextSpare, horizontal, owner, ownerData, settings_);
      if (!handle) made = AutoPtr<ParagraphBox>(new NormalBox(horizontal, owner, ownerData, settings_));
    }
    ParagraphBox* box = handle ? MutableBox(*handle) : made.Get();
    // A warichu keeps a copy of its own glyphs, which its sub-lines are cut
    // over; the other kinds read only the buffer's mapping.
    auto* wariChuBox = wariChu && buffer ? dynamic_cast<WariChuParagraphBox*>(box) : nullptr;
    const std::int32_t boxEnd = wariChuBox ? wariChuBox->Build(position, range, it, *buffer, glyphBase, previousBox)
                                           : box->Build(position, range, it, mapping, previousBox, false, glyphBase);
    // A box that takes no character would be made again at the same place
    // for ever.
    if (boxEnd <= position) throw ProgrammerException(kBoxCacheSource, 200);
    if (handle)
      boxes_.Insert(i, *handle);
    else
      boxes_.Insert(i, ConstAutoPtr<ParagraphBox>(made));
    ++i;
    position = boxEnd;
    previousBox = box;
  }
}

}  // namespace TXK
