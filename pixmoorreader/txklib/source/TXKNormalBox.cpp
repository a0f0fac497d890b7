#include "TXKNormalBox.h"

#include <algorithm>
#include <cassert>
#include <type_traits>

#include "TXKCharacters.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKParagraphLooks.h"
#include "TXKPlainCopy.h"
#include "TXKRunSheets.h"
#include "TXKTabStops.h"
#include "TXKWorldReadyRange.h"

namespace TXK {

namespace {

// The last style look of a box cache's build: no box build writes a
// sheet, so the boxes of one style run read the same values. Kept only
// while a build's look scope is open.
struct StyleLook {
  const StyleSheet* sheet = nullptr;
  const StyleSheet::Features* defaults = nullptr;
  bool noBreak = false;
  std::int32_t jiDori = 0;
  bool known = false;
  // The run data the sheets were found through: the same data finds the
  // same sheets, so a look from them skips the sheet lookups too.
  const BaseUndoRunData* styleData = nullptr;
  const BaseUndoRunData* paragraphData = nullptr;
};
thread_local std::int32_t gStyleLookScopes = 0;
thread_local StyleLook gStyleLook;

// The stretch of text one style run and one paragraph run cover together,
// as the last look inside a scope found it: a box starting in it has that
// style run's end and style values, and a position in it starts a
// paragraph run only at the paragraph run's start. Trusted while both run
// arrays keep the serials they were read at.
struct RunSpan {
  const BaseUndoRun* styleRuns = nullptr;
  const BaseUndoRun* paragraphRuns = nullptr;
  std::uint64_t styleSerial = 0;
  std::uint64_t paragraphSerial = 0;
  std::int32_t first = 0;
  std::int32_t end = 0;
  std::int32_t styleEnd = 0;
  std::int32_t paragraphStart = 0;
  bool noBreak = false;
  std::int32_t jiDori = 0;
};
thread_local RunSpan gRunSpan;

// The kept span when it holds the position in the model's runs.
const RunSpan* SpanAt(TextModel* model, std::int32_t position) {
  const RunSpan& span = gRunSpan;
  if (gStyleLookScopes == 0 || position < span.first || position >= span.end) return nullptr;
  const BaseUndoRun& styles = model->StyleRuns();
  const BaseUndoRun& paragraphs = model->ParagraphRuns();
  if (&styles != span.styleRuns || &paragraphs != span.paragraphRuns || styles.Serial() != span.styleSerial ||
      paragraphs.Serial() != span.paragraphSerial)
    return nullptr;
  return &span;
}

// The style at a position, read against its paragraph's default style.
// The sheets are read in place: the look takes no counted handle.
struct StyleAt {
  StyleAt() = default;
  StyleAt(TextModelIterator at, std::int32_t position) {
    at.SetPosition(position);
    Read(at);
  }
  // At the iterator's own position.
  explicit StyleAt(TextModelIterator& at) { Read(at); }
  bool noBreak = false;
  std::int32_t jiDori = 0;

private:
  void Read(TextModelIterator& at) {
    const BaseUndoRunData* styleData = at.StyleData();
    const BaseUndoRunData* paragraphData = at.ParagraphData();
    StyleLook& look = gStyleLook;
    const bool scoped = gStyleLookScopes > 0;
    if (scoped && look.known && look.styleData == styleData && look.paragraphData == paragraphData) {
      noBreak = look.noBreak;
      jiDori = look.jiDori;
      return;
    }
    const StyleSheet* sheet = runsheet::StyleSheetOf(styleData);
    if (sheet == nullptr) return;
    const ParagraphSheet* paragraph = runsheet::ParagraphSheetOf(paragraphData);
    const StyleSheet::Features* defaults = paragraph ? &paragraph->GetDefaultStyle() : nullptr;
    if (scoped && look.known && look.sheet == sheet && look.defaults == defaults) {
      noBreak = look.noBreak;
      jiDori = look.jiDori;
    } else {
      noBreak = sheet->GetNoBreak(defaults);
      jiDori = sheet->GetJiDori(defaults);
    }
    if (scoped) look = StyleLook{sheet, defaults, noBreak, jiDori, true, styleData, paragraphData};
  }
};

// Freed normal boxes kept for the next ones, per thread. Zero at thread
// start and never destroyed, so a box freed during the thread's end finds
// a valid (closed) list.
struct FreeBox {
  FreeBox* next;
};
constexpr int kKeptBoxes = 64;
struct BoxList {
  FreeBox* head;
  int count;
  bool opened;
  bool closed;
};
thread_local BoxList gFreeBoxes;

// Gives the kept blocks back to the heap when the thread ends.
struct BoxListCloser {
  ~BoxListCloser() {
    gFreeBoxes.closed = true;
    while (FreeBox* b = gFreeBoxes.head) {
      gFreeBoxes.head = b->next;
      TXKAlloc::Object::operator delete(b);
    }
    gFreeBoxes.count = 0;
  }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBoxes = false;  // every free stays visible to the sanitizer
#else
constexpr bool kKeepBoxes = true;
#endif

// The box's own iterator walked for a look and put back where it stood: a
// copy of it is larger than the look.
class WalkBack {
public:
  explicit WalkBack(TextModelIterator& at) : at_(at), home_(at.Position()) {}
  ~WalkBack() { at_.SetPosition(home_); }
  WalkBack(const WalkBack&) = delete;
  WalkBack& operator=(const WalkBack&) = delete;

private:
  TextModelIterator& at_;
  const std::int32_t home_;
};

// The same for a look that may not move the iterator at all: it is put
// back only after a move.
class WalkBackIfMoved {
public:
  explicit WalkBackIfMoved(TextModelIterator& at) : at_(at), home_(at.Position()) {}
  ~WalkBackIfMoved() {
    if (moved_) at_.SetPosition(home_);
  }
  WalkBackIfMoved(const WalkBackIfMoved&) = delete;
  WalkBackIfMoved& operator=(const WalkBackIfMoved&) = delete;
  void MoveTo(std::int32_t position) {
    at_.SetPosition(position);
    moved_ = true;
  }
  std::int32_t Home() const { return home_; }

private:
  TextModelIterator& at_;
  const std::int32_t home_;
  bool moved_ = false;
};

const ComposerBoxMeasures& NewMeasures() {
  static const ComposerBoxMeasures measures;
  return measures;
}

const TextModelIterator::Base& NoPosition() {
  static const TextModelIterator::Base position;
  return position;
}

bool StartsParagraphRun(TextModelIterator& at, std::int32_t position) {
  if (const RunSpan* span = SpanAt(at.GetModel(), position)) return position == span->paragraphStart;
  const WalkBack back(at);
  at.SetPosition(position);
  return at.ParagraphBounds().start == position;
}

// Keeps the span of the runs at h, whose style run starts at runStart and
// ends at runEnd and gives the style.
void KeepSpan(TextModelIterator& at, std::int32_t h, std::int32_t runStart, std::int32_t runEnd, const StyleAt& style) {
  BaseUndoRun& styles = at.GetModel()->StyleRuns();
  BaseUndoRun& paragraphs = at.GetModel()->ParagraphRuns();
  const ExclusiveRange<std::int32_t> paragraph = at.ParagraphBounds();
  RunSpan span;
  span.styleRuns = &styles;
  span.paragraphRuns = &paragraphs;
  span.styleSerial = styles.Serial();
  span.paragraphSerial = paragraphs.Serial();
  span.first = std::max(runStart, paragraph.start);
  span.end = std::min(runEnd, paragraph.end);
  span.styleEnd = runEnd;
  span.paragraphStart = paragraph.start;
  span.noBreak = style.noBreak;
  span.jiDori = style.jiDori;
  // Only a span that holds h, inside both runs, is kept.
  if (span.first <= h && h < span.end) gRunSpan = span;
}

}  // namespace

NormalBox::StyleLookScope::StyleLookScope() {
  if (gStyleLookScopes++ == 0) {
    gStyleLook = StyleLook();
    gRunSpan = RunSpan();
    paragraphlook::StartKeeping();
  }
}

NormalBox::StyleLookScope::~StyleLookScope() {
  if (--gStyleLookScopes == 0) {
    gStyleLook = StyleLook();
    gRunSpan = RunSpan();
    paragraphlook::StopKeeping();
  }
}

NormalBox::NormalBox(bool layout, DocumentContext* documentContext, StoryContext* storyContext,
                     const AutoPtr<HyphenationParameters>& settings)
    : ParagraphBox(layout, documentContext, storyContext, settings) {}

NormalBox::NormalBox(const NormalBox& source, const TextRange& range, const Array<unsigned short>& text,
                     const AutoPtr<ComposerBox>& prefixBox, std::int32_t kind)
    : ParagraphBox(source, range, prefixBox, kind) {
  const std::int32_t from = std::clamp(range.start, 0, source.breakFlags.Length());
  const std::int32_t to = std::clamp(range.end, from, source.breakFlags.Length());
  for (std::int32_t i = from; i < to; ++i) breakFlags.Append(source.breakFlags[i]);
  hyphenationText = text;
  if (!prefixBox.Get()) {
    ComputeSplitPenalty();
  } else {
    endsWithHyphen = source.endsWithHyphen;
    breakPenalty = std::max(breakPenalty, source.breakPenalty);
  }
}

NormalBox::NormalBox(const NormalBox& other)
    : ParagraphBox(other),
      breakFlags(other.breakFlags),
      endsWithHyphen(other.endsWithHyphen),
      hyphenationText(other.hyphenationText),
      strikes(other.strikes),
      strikesBuilt(other.strikesBuilt) {}

NormalBox::~NormalBox() = default;

// The size the fields below make on 64-bit targets.
constexpr std::size_t kRefilledSize = 1256;
void NormalBox::Refill(bool layout, DocumentContext* document, StoryContext* story,
                       const AutoPtr<HyphenationParameters>& settings) {
  // Every field below is one the constructors set: a field added to the
  // box family must be set here too.
  static_assert(sizeof(void*) != 8 || sizeof(NormalBox) == kRefilledSize, "a new box field is not refilled");
  // The composer box's part.
  start = 0;
  end = 0;
  inclusive = false;
  endsInTab = false;
  flagC = false;
  flagD = false;
  tcy = false;
  endOfParagraph = false;
  layoutFlag = layout;
  childListSet = false;
  dropCapLines = 1;
  breakPenalty = 0;
  // Handles already as a new box has them are left: a handle's assignment
  // counts on the shared null counter too.
  if (!prefix.HasNullCounter() || prefix.Get()) prefix = AutoPtr<ComposerBox>();
  // The lists are empty already (the cache refills only such boxes) and
  // keep their storage.
  assert(childBoxes.Length() == 0 && attachedBoxes.Length() == 0);
  cachedBreak = nullptr;
  SetFollowingBox(BoxLink());
  boxKind = 0;
  CopyPlain(measures, NewMeasures());
  childrenAttached = false;
  measuresStale = true;
  summariesStale = true;
  // The paragraph box's part.
  KinsokuJoined = false;
  TrailingLength = 0;
  // The walk state; the rest of the iterator is its style-run context's
  // table, the same for every iterator.
  static_assert(sizeof(TextModelIterator) == sizeof(TextModelIterator::Base) + sizeof(StyleRunContext));
  CopyPlain(static_cast<TextModelIterator::Base&>(Position), NoPosition());
  Leading = 0;
  ParagraphDirection = 0;
  StartHang = 0;
  EndHang = 0;
  documentContext = document;
  storyContext = story;
  parentBox = nullptr;
  if (story)
    Strike = AutoPtr<SegmentStrike>::DynamicCastFrom(story->strike);
  else if (!Strike.HasNullCounter() || Strike.Get())
    Strike = AutoPtr<SegmentStrike>();
  if (!CompositionSettings.SharesCounterWith(settings) || CompositionSettings.Get() != settings.Get())
    CompositionSettings = settings;
  // The normal box's part; the flags go back to their inline storage (flags
  // already there only lose their length).
  if (breakFlags.UsesInlineStorage()) {
    breakFlags.Resize(0);
  } else {
    breakFlags.~StaticArray();
    ::new (static_cast<void*>(&breakFlags)) StaticArray<unsigned char, 8>();
  }
  endsWithHyphen = false;
  if (hyphenationText.Length() != 0 || hyphenationText.Capacity() != 0) {
    hyphenationText.~Array();
    ::new (static_cast<void*>(&hyphenationText)) Array<unsigned short>(0, 8);
  }
  if (!strikes.HasNullCounter() || strikes.Get()) strikes = AutoPtr<StrikeList>();
  strikesBuilt = false;
}

void* NormalBox::operator new(std::size_t size) {
  if (kKeepBoxes && size == sizeof(NormalBox) && !TXKAlloc::GetClientAllocator() && !gFreeBoxes.closed) {
    if (FreeBox* b = gFreeBoxes.head) {
      gFreeBoxes.head = b->next;
      --gFreeBoxes.count;
      return b;
    }
    if (!gFreeBoxes.opened) {
      static thread_local BoxListCloser closer;
      gFreeBoxes.opened = true;
    }
  }
  return TXKAlloc::Object::operator new(size);
}

void NormalBox::operator delete(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (kKeepBoxes && size == sizeof(NormalBox) && !TXKAlloc::GetClientAllocator() && gFreeBoxes.opened &&
      !gFreeBoxes.closed && gFreeBoxes.count < kKeptBoxes) {
    auto* b = static_cast<FreeBox*>(block);
    b->next = gFreeBoxes.head;
    gFreeBoxes.head = b;
    ++gFreeBoxes.count;
    return;
  }
  TXKAlloc::Object::operator delete(block);
}

// ---- building

std::int32_t NormalBox::BuildContents(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                                      const InputOutputMapping* mapping, ComposerBox* previousBox, bool untilTab,
                                      std::int32_t mappingArg) {
  const std::int32_t found = FindBoxEnd(boxStart, range, iterator, mapping, mappingArg, previousBox, untilTab);
  if (Position.GetModel() && Position.TextLength() > 0 && StartsParagraphRun(Position, start)) {
    TextModelIterator at = Position;
    at.SetPosition(start);
    const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
    if (sheet.IsSet()) dropCapLines = sheet.Get()->GetDropCaps();
  }
  BuildBreakFlags();
  if (LastFlagClass() != kNoBreak) {
    if (breakPenalty < 0) breakPenalty = 0;
  } else if (breakPenalty < kNeverBreak) {
    breakPenalty = kNeverBreak;
  }
  return found;
}

void NormalBox::BuildBreakFlags() {
  // The flags are plain bytes: sized and filled in place (a box built
  // again keeps their storage).
  breakFlags.Resize(std::max(Length(), 0));
  std::fill_n(breakFlags.Elements(), breakFlags.Length(), kNoBreak);
  // No language has a hyphenator here, so the box gets no hyphenation
  // candidates: its one break is after its last character.
  if (breakFlags.Length()) breakFlags[breakFlags.Length() - 1] = kBreakAllowed;
  ApplyNoBreakRules();
  // No child boxes: the list is emptied where it stands.
  childListSet = true;
  if (childBoxes.Length()) childBoxes.RemoveAll();
}

void NormalBox::ApplyNoBreakRules() {
  if (!Position.GetModel()) return;
  const std::int32_t length = Position.TextLength();
  const std::int32_t e = std::max(std::min(start + Length(), length), 0);
  TextModelIterator& at = Position;
  WalkBackIfMoved back(at);
  // An iterator that stands at the start inside the text is there: the
  // move there and the move back would leave it as it is.
  if (back.Home() != start || start < 0 || start >= length) back.MoveTo(start);
  const bool noBreakSpace = start < length && at.GetCharacter() == 0x00A0;
  bool cleared = false;
  const auto clear = [&](std::int32_t from, std::int32_t to) {
    for (std::int32_t p = std::max(from, start); p < to && p - start < breakFlags.Length(); ++p) {
      breakFlags[p - start] = kNoBreak;
      cleared = true;
    }
  };
  for (std::int32_t h = start; h < e;) {
    std::int32_t runEnd = 0;
    StyleAt style;
    if (const RunSpan* span = SpanAt(at.GetModel(), h)) {
      runEnd = span->styleEnd;
      style.noBreak = span->noBreak;
      style.jiDori = span->jiDori;
    } else {
      back.MoveTo(h);
      at.SyncStyleRunCache();
      BaseUndoRun& runs = at.GetModel()->StyleRuns();
      const std::int32_t r = at.StyleRun();
      const std::int32_t runStart = runs.RunStart(r);
      const std::int32_t ownEnd = runStart + runs.RunLength(r);
      runEnd = std::max(ownEnd, h + 1);
      style = StyleAt(at);
      if (gStyleLookScopes > 0 && runStart <= h && h < ownEnd) KeepSpan(at, h, runStart, ownEnd, style);
    }
    const bool n = style.noBreak || noBreakSpace;
    const std::int32_t j = style.jiDori;
    if (n || j != 0) {
      if (runEnd < e) {
        clear(h, runEnd);
      } else {
        std::int32_t count = e - h;
        StyleAt next;
        if (e < length) {
          next = StyleAt(Position, e);
          TextModelIterator after = Position;
          after.SetPosition(e);
          if (next.noBreak && Length() > 0 && IsParagraphBreak(after.GetCharacter(), false)) next.noBreak = false;
        }
        if (!((n && next.noBreak) || (j != 0 && j == next.jiDori))) --count;
        clear(h, h + count);
      }
    }
    h = runEnd;
  }
  // A last flag that allows a break and was not cleared stays as it is:
  // the paragraph look could only allow it again.
  if (breakFlags.Length() && (cleared || breakFlags[breakFlags.Length() - 1] != kBreakAllowed)) {
    // The walking iterator serves the last look too.
    bool startsParagraph = e == length;
    if (!startsParagraph) {
      back.MoveTo(e);
      startsParagraph = at.ParagraphBounds().start == e;
    }
    if (startsParagraph) breakFlags[breakFlags.Length() - 1] = kBreakAllowed;
  }
}

void NormalBox::ComputeSplitPenalty() {
  if (boxKind == kFitHeadBox && breakFlags.Length()) breakFlags[breakFlags.Length() - 1] = kNoBreak;
  if (!Position.GetModel()) return;
  const std::int32_t length = Position.TextLength();
  const bool lastNoBreak = end > 0 && end - 1 < length && StyleAt(Position, end - 1).noBreak;
  const bool endNoBreak = end < length && StyleAt(Position, end).noBreak;
  const Real candidate = lastNoBreak && endNoBreak ? kNeverBreak : kSplitPenalty;
  if (candidate > breakPenalty) breakPenalty = candidate;
}

// ---- break opportunities and splits

void NormalBox::CollectChildBoxes(ComposerBoxList& list) {
  if (childListSet) {
    list = childBoxes;
    return;
  }
  list.RemoveAll();
  const std::int32_t n = Length();
  const Array<unsigned short> noText;
  for (std::int32_t p = 0; p < breakFlags.Length(); ++p) {
    if ((breakFlags[p] & 0x0F) == kNoBreak || p + 1 >= n) continue;
    AutoPtr<ComposerBox> head(
        new NormalBox(*this, TextRange{0, p + 1, false}, noText, AutoPtr<ComposerBox>(), kBreakHeadBox));
    AutoPtr<ComposerBox> tail(new NormalBox(*this, TextRange{p + 1, n, false}, noText, head, kTailBox));
    list.Append(ConstAutoPtr<ComposerBox>(tail));
  }
  SetChildBoxes(list);
}

void NormalBox::SplitAtWidth(Real width, Real tabExtra, Real scale, Real, AutoPtr<ComposerBox>& tail) {
  if (AllowsOverfullLine()) return;
  const InputOutputMapping& mapping = GetCharacterMapping();
  const std::int32_t first = GetFirstCharacterIndex();
  std::int32_t d = start;
  for (std::int32_t i = start; i <= end; ++i) {
    if (!mapping.IsGlyphBoundary(InputOutputMapping::CharacterEdge{i, 1}, first)) continue;
    Real w = MeasureRange(TextRange{start, i, false}, 1, false, true) * scale;
    if (i == end && endsInTab) w += tabExtra;
    if (w > width + kRealTolerance) break;
    d = i;
  }
  if (d == end) --d;
  if (d <= start) {
    tail = AutoPtr<ComposerBox>();
    return;
  }
  const Array<unsigned short> noText;
  AutoPtr<ComposerBox> head(
      new NormalBox(*this, TextRange{0, d - start, false}, noText, AutoPtr<ComposerBox>(), kFitHeadBox));
  tail = AutoPtr<ComposerBox>(new NormalBox(*this, TextRange{d - start, Length(), false}, noText, head, kTailBox));
}

void NormalBox::ShiftPositions(std::int32_t delta) {
  ParagraphBox::ShiftPositions(delta);
  if (!strikes.HasNullCounter() || strikes.Get()) strikes = AutoPtr<StrikeList>();
  strikesBuilt = false;
}

// ---- the own rendering

AutoPtr<VirtualStrike> NormalBox::GetStrike() const {
  // The own strike is a cache of the box's rendering: boxes are shared
  // read-only and build it on the first question.
  if (boxKind != kTailBox && !strikesBuilt) const_cast<NormalBox*>(this)->BuildStrikes();
  if (!strikes || strikes->Size() == 0) return AutoPtr<VirtualStrike>();
  return StrikeList::Value(strikes->First());
}

SegmentStrike* NormalBox::OwnStrike() const {
  const AutoPtr<VirtualStrike> strike = GetStrike();
  return dynamic_cast<SegmentStrike*>(strike.Get());
}

void NormalBox::BuildStrikes() {
  strikes = AutoPtr<StrikeList>();
  strikesBuilt = true;
  TextModel* model = Position.GetModel();
  if (!model) return;
  TextModelRange range;
  model->MakeRange(range, start, end);
  AutoPtr<NormalBox> copy(new NormalBox(*this));

  TextModelIterator at = Position;
  at.SetPosition(start);
  const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
  ComposerLineAdjustments adjustments;
  const TabStops* tabStops = nullptr;
  std::int32_t engine = 0, direction = 0;
  if (sheet.IsSet()) {
    SpacingRecord glyph, letter, word;
    sheet.Get()->GetEffectiveSpacing(glyph, letter, word);
    adjustments = ComposerLineAdjustments(glyph.value, letter.value, word.value);
    tabStops = &sheet.Get()->GetTabStops();
    engine = sheet.Get()->GetComposerEngine();
    direction = sheet.Get()->GetParagraphDirection();
  }

  GlyphRunBuffer buffer;
  StaticArray<TabAssignment, 100> tabList;
  if (engine == 1) {
    GlyphGenerator::WorldReadyLine line;
    line.tabStops = tabStops;
    line.firstBox = AutoPtr<ParagraphBox>(copy);
    line.lastBox = line.firstBox;
    ComposeWorldReadyRange(line, buffer, range, direction, !layoutFlag);
  } else {
    const Array<std::int32_t> lineStarts;
    GenerateGlyphs(false, buffer, range, adjustments, lineStarts, tabList, layoutFlag ? 1 : 0,
                   AutoPtr<ReplacementText>(), AutoPtr<ReplacementText>(), 0, false);
  }
  if (buffer.GlyphCount() <= 0) return;

  strikes = AutoPtr<StrikeList>(new StrikeList());
  auto* segment = new SegmentStrike({}, TransformInParent({0, 0}, 0), 0, start, false);
  strikes->Append(AutoPtr<VirtualStrike>(segment));
  Array<AutoPtr<ParagraphBox>> ownBoxes;
  ownBoxes.Append(AutoPtr<ParagraphBox>(copy));
  Real remaining = 0;
  segment->BuildFromBoxes(buffer, ownBoxes, at, false, remaining, false);
  // The segment is the root of its own list: its glyph strikes find it as
  // their parent.
  segment->SetCursors({}, StrikeCursor{strikes.Get(), strikes->First(), 0});
  // The hangs of a split box come only from its own glyphs. A rebuild after
  // a shift measures them again from 0, so they are not added twice.
  StartHang = 0;
  EndHang = 0;
  ComputeStartHang();
  ComputeEndHang();
}

// ---- strike questions: the own strike when there is one, else the base

Real NormalBox::GetStartHang() const {
  GetStrike();
  return ParagraphBox::GetStartHang();
}

Real NormalBox::GetEndHang() const {
  GetStrike();
  return ParagraphBox::GetEndHang();
}

const InputOutputMapping& NormalBox::GetCharacterMapping() const {
  if (SegmentStrike* own = OwnStrike()) return own->Mapping();
  return ParagraphBox::GetCharacterMapping();
}

void NormalBox::FindGlyphStrike(ForestIterator& out, std::int32_t index, std::int32_t side, std::int32_t hint) const {
  if (SegmentStrike* own = OwnStrike()) {
    out = own->LeafAt(CharacterPosition{index, side});
    return;
  }
  ParagraphBox::FindGlyphStrike(out, index, side, hint);
}

const VirtualStrike* NormalBox::AnsweringStrike() const {
  if (SegmentStrike* own = OwnStrike()) return own;
  return ParagraphBox::AnsweringStrike();
}

void NormalBox::GetCaretOffset(Real& out, std::int32_t index, std::int32_t side, bool afterBreak, bool axisFlag,
                               TextModelIterator& cursor, std::int32_t roundingSide) const {
  SegmentStrike* own = OwnStrike();
  if (!own) {
    ParagraphBox::GetCaretOffset(out, index, side, afterBreak, axisFlag, cursor, roundingSide);
    return;
  }
  const Real offset =
      own->GetCaretCoordinate(CharacterPosition{index, side}, roundingSide, afterBreak, axisFlag, cursor);
  out = offset;
  if (axisFlag && Strike) out = Strike->LevelMatrix().TransformPoint(Point<Real>{offset, 0}).x;
}

void NormalBox::QueryStrikeAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& fontOut,
                              std::int32_t characterIndex) const {
  SegmentStrike* own = OwnStrike();
  if (!own) {
    ParagraphBox::QueryStrikeAt(out, fontOut, characterIndex);
    return;
  }
  TextModelIterator at = Position;
  if (at.GetModel()) at.SetPosition(own->FirstCharacterIndexInSegment());
  own->GlyphAt(out, fontOut, characterIndex, at);
}

std::int32_t NormalBox::GetFirstCharacterIndex() const {
  if (SegmentStrike* own = OwnStrike()) return own->FirstCharacterIndexInSegment();
  return ParagraphBox::GetFirstCharacterIndex();
}

}  // namespace TXK
