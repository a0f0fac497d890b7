/*
 * Keeps a strike's glyph ids, style runs and world-ready arrays, and turns them into boundaries,
 * origins and bounds when asked. Construction from a buffer, Refill and streaming supply the
 * inputs; Realize lays the glyphs out while the boundaries are empty, sends them along a path if
 * one is given, and then measures the bounds. Selection and drawing realize first, while the plain
 * queries read whatever is already laid out. Styles are read through one cached run cursor, which
 * nested calls share while a seat scope is open. Bounds that come out nearly equal to the visual
 * ones are dropped and flagged absent.
 */
#include "TXKGlyphStrike.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "TXKDocument.h"
#include "TXKException.h"
#include "TXKGlyphOutlines.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKInputOutputMapping.h"
#include "TXKRectangles.h"
#include "TXKStream.h"
#include "TXKTextModel.h"
#include "TXKValueTypes.h"

namespace TXK {

namespace {

bool Near(Real a, Real b) { return std::fabs(a - b) <= kRealTolerance; }

bool RectanglesNear(const Rectangle<Real>& a, const Rectangle<Real>& b) {
  return Near(a.top, b.top) && Near(a.bottom, b.bottom) && Near(a.left, b.left) && Near(a.right, b.right);
}

// Y grows downward here, so the top edge is the smaller value and moves by subtraction: a top of
// -8 and a bottom of 2 grown by 0.5 become -8.5 and 2.5.
void Grow(Rectangle<Real>& r, Real by) {
  r.top -= by;
  r.bottom += by;
  r.left -= by;
  r.right += by;
}

void Shift(Rectangle<Real>& r, Real dx, Real dy) {
  r.top += dy;
  r.bottom += dy;
  r.left += dx;
  r.right += dx;
}

// One run equal to a default record: the stream leaves it out from
// version 3 on.
template <class T>
bool HoldsOnlyDefault(const FlatRun<T>& runs) {
  // The length is tested first, so an empty run array is never indexed; it counts as not default
  // and is streamed as it is.
  return runs.data.Length() == 1 && runs.data[0] == T();
}

// Sums in 64 bits because the lengths can come from a stream: two lengths of 2147483647 add to
// 4294967294 here, where a 32-bit sum would overflow and might pass for a real glyph count.
template <class T>
std::int64_t CoveredLength(const FlatRun<T>& runs) {
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < runs.lengths.Length(); ++i) total += runs.lengths[i];
  return total;
}

// Fills only an array that is wholly empty. One that holds some values keeps its length, so that
// CheckStoredCounts can still refuse it when it does not fit the glyphs.
void FillZeros(Array<Real>& array, std::int32_t count) {
  if (array.Length() == 0)
    for (std::int32_t i = 0; i < count; ++i) array.Append(0);
}

// The underline bottom of a font's metrics: the larger of the descent and
// the underline's lower edge.
Real UnderlineBottom(const FontGroupInfo& m) { return std::max(m.MetricTwo(), m.MetricEight() + m.MetricNine() / 2); }
Real Ascent(const FontGroupInfo& m) { return m.MetricThree(); }
Real Descent(const FontGroupInfo& m) { return m.MetricTwo(); }
// The larger side of the metrics box. The absolute differences make the order of the box's
// opposite edges irrelevant.
Real EmExtent(const FontGroupInfo& m, bool unscaled = false) {
  const FontGroupInfo::Box box = m.BoxA(unscaled);
  return std::max(std::fabs(box[1] - box[0]), std::fabs(box[3] - box[2]));
}

// The real-array operation of the stream, with its extra argument.
void StreamRealsWithValue(TXK::Stream& stream, Array<Real>& array, const StreamKey& key) {
  if (stream.mode == 2) return;
  const RealContainer container(new SimpleVirtualContainer<Array<Real>>(&array));
  stream.StreamRealArrayWithValue(container, key, 0);
}

// A rectangle whose presence the stream records into a flag.
void StreamRectangleWithFlag(TXK::Stream& stream, Rectangle<Real>& r, bool& present, const StreamKey& key) {
  if (stream.mode == 2) return;
  // The flag pointer is set for this one rectangle only. Left set, it would still point at this
  // strike's member when the stream handles later values.
  stream.currentFlag = &present;
  stream.StreamRectangle(r, key);
  stream.currentFlag = nullptr;
}

}  // namespace

// ---- construction ---------------------------------------------------------------

GlyphStrike::GlyphStrike() = default;

// Copies the laid-out geometry and bounds along with the inputs, so the copy need not be realized
// again. A member missing from this list is silently default-initialised, so a new field must be
// added by hand. The seat fields are left out on purpose to fit their role: a seat belongs to a
// call running on the original.
GlyphStrike::GlyphStrike(const GlyphStrike& other)
    : VirtualStrike(other),
      MGlyphStrike(),
      MBoxSelectStrike<GlyphPosition>(),
      glyphs_(other.glyphs_),
      hiddenGlyphGeometry_(other.hiddenGlyphGeometry_),
      kwValid_(other.kwValid_),
      kwXOrigins_(other.kwXOrigins_),
      kwYOrigins_(other.kwYOrigins_),
      kwDiacXOffsets_(other.kwDiacXOffsets_),
      kwDiacYOffsets_(other.kwDiacYOffsets_),
      kwLeftOffsets_(other.kwLeftOffsets_),
      mainDir_(other.mainDir_),
      glyphAdjustments_(other.glyphAdjustments_),
      hiddenGlyphs_(other.hiddenGlyphs_),
      shadowStyles_(other.shadowStyles_),
      resolvedShadowStyles_(other.resolvedShadowStyles_),
      invalidationBounds_(other.invalidationBounds_),
      hasInvalidation_(other.hasInvalidation_),
      visualBounds_(other.visualBounds_),
      renderedBounds_(other.renderedBounds_),
      hasRenderedBounds_(other.hasRenderedBounds_),
      selectionAscent_(other.selectionAscent_),
      selectionDescent_(other.selectionDescent_),
      endsInCR_(other.endsInCR_),
      boundsWanted_(other.boundsWanted_),
      specialSelection_(other.specialSelection_),
      hiddenGlyphsBuilt_(other.hiddenGlyphsBuilt_),
      characterMapping_(other.characterMapping_),
      mainDirStale_(other.mainDirStale_),
      cursorMode_(other.cursorMode_) {
  // The cached cursor borrows the first style record: the copy's cursor
  // reads the copy's own record, never the original's.
  if (other.styleRunCursor_.IsValid() && shadowStyles_.data.Length() > 0) {
    TextModelIterator start;
    other.styleRunCursor_.StrikeStart(start);
    styleRunCursor_ = StyleRunCursor(start, &shadowStyles_.data[0], cursorMode_ == 1);
  }
}

// The initialiser list sets the styles, the cursor mode, the return flag and the bounds flag
// before the body runs, because FillFromBuffer realizes the strike and reads all of them. The
// glyph range is clamped to the buffer here and again in FillFromBuffer.
GlyphStrike::GlyphStrike(StrikeCursor parentCursor, const Point<Real>& segmentOrigin, const GlyphRunBuffer& buffer,
                         std::int32_t first, std::int32_t last, const FlatRun<ShadowStyles>& shadowStyles,
                         const PathTextLayout& pathLayout, const TextModelIterator& cursor, Real selectionAscent,
                         Real selectionDescent, Real xShift, bool boundsWanted, bool endsInCR, std::int32_t cursorMode)
    : VirtualStrike(parentCursor, TransformInParent(), Rectangle<Real>{}),
      glyphs_(buffer.Glyphs(), std::max(first, 0), std::min(last, buffer.GlyphCount())),
      shadowStyles_(shadowStyles),
      selectionAscent_(selectionAscent),
      selectionDescent_(selectionDescent),
      endsInCR_(endsInCR),
      boundsWanted_(boundsWanted),
      cursorMode_(cursorMode) {
  FillFromBuffer(segmentOrigin, buffer, first, last, pathLayout, cursor, xShift);
}

// Reuses an existing strike in place of making a new one. Stale state is the danger: whatever
// FillFromBuffer appends to, tests or sets only on some paths has to be emptied or reset before it
// is called.
void GlyphStrike::Refill(StrikeCursor parentCursor, const Point<Real>& segmentOrigin, const GlyphRunBuffer& buffer,
                         std::int32_t first, std::int32_t last, const FlatRun<ShadowStyles>& shadowStyles,
                         const PathTextLayout& pathLayout, const TextModelIterator& cursor, Real selectionAscent,
                         Real selectionDescent, Real xShift, bool boundsWanted, bool endsInCR,
                         std::int32_t cursorMode) {
  // Every field as the constructor above leaves it before its body; the
  // arrays keep their room. A field added to the strike must be set here.
  static_assert(sizeof(void*) != 8 || sizeof(GlyphStrike) == 2328, "a new glyph strike field is not refilled");
  transform_ = TransformInParent();
  bounds_ = Rectangle<Real>{};
  parent_ = StrikeCursor{};
  parent_.list = parentCursor.list;
  parent_.node = parentCursor.node;
  // Realize decides what to do from this state: boundaries left over would make it skip the layout
  // and keep the old glyphs' positions, and a path flag left set would keep the new glyphs off
  // their path.
  const auto emptyGeometry = [](GlyphGeometry& geometry) {
    geometry.Resize(0);
    geometry.Boundaries.Resize(0);
    geometry.Origins.Resize(0);
    geometry.Matrices.Resize(0);
    geometry.OnPath = false;
  };
  emptyGeometry(glyphs_);
  // Clamps as the constructor does. With 8 glyphs in the buffer, first 3 and last 10 give 5
  // glyphs; first -2 and last 4 give 4 glyphs from index 0; a reversed range gives none.
  const std::int32_t count = std::max(std::min(last, buffer.GlyphCount()) - std::max(first, 0), 0);
  if (count > 0) glyphs_.InsertElements(0, buffer.Glyphs().Elements() + std::max(first, 0), count);
  emptyGeometry(hiddenGlyphGeometry_);
  kwValid_ = false;
  kwXOrigins_.Resize(0);
  kwYOrigins_.Resize(0);
  kwDiacXOffsets_.Resize(0);
  kwDiacYOffsets_.Resize(0);
  kwLeftOffsets_.Resize(0);
  mainDir_ = 0;
  // FillFromBuffer appends the adjustment runs and the hidden marks, so both must be empty here or
  // the old strike's entries would come before the new ones.
  glyphAdjustments_.Clear(1);
  hiddenGlyphs_.Resize(0);
  shadowStyles_ = shadowStyles;
  resolvedShadowStyles_.Clear(1);
  invalidationBounds_ = Rectangle<Real>{};
  hasInvalidation_ = false;
  visualBounds_ = Rectangle<Real>{};
  renderedBounds_ = Rectangle<Real>{};
  hasRenderedBounds_ = false;
  selectionAscent_ = selectionAscent;
  selectionDescent_ = selectionDescent;
  endsInCR_ = endsInCR;
  boundsWanted_ = boundsWanted;
  // FillFromBuffer sets this only when the cursor is valid, so a strike without styles would
  // otherwise keep the former answer.
  specialSelection_ = false;
  // With a run, FillFromBuffer assigns the whole cursor before anything
  // reads it.
  if (shadowStyles_.data.Length() == 0) styleRunCursor_ = StyleRunCursor();
  hiddenGlyphsBuilt_ = false;
  characterMapping_ = nullptr;
  mainDirStale_ = false;
  cursorMode_ = cursorMode;
  seatScopes_ = 0;
  seatModel_ = nullptr;
  seatPosition_ = -1;
  FillFromBuffer(segmentOrigin, buffer, first, last, pathLayout, cursor, xShift);
}

// Copies the strike's slice of the buffer, rebased to start at glyph 0, then makes the cursor, the
// transform, the layout and the bounds. The order matters: the transform needs the cursor's
// baseline shift, the layout goes through the strike's matrix, and the strike bounds need the
// boundaries the layout makes.
void GlyphStrike::FillFromBuffer(const Point<Real>& segmentOrigin, const GlyphRunBuffer& buffer, std::int32_t first,
                                 std::int32_t last, const PathTextLayout& pathLayout, const TextModelIterator& cursor,
                                 Real xShift) {
  first = std::max(first, 0);
  // Last is never left below first, so an empty or reversed range gives counts of zero and not
  // negative ones.
  last = std::max(first, std::min(last, buffer.GlyphCount()));
  kwValid_ = buffer.WorldReadyValid();
  // In one piece: appended a value at a time, each array grew four times.
  auto copy = [first](const Array<Real>& from, Array<Real>& to, std::int32_t count) {
    // An array shorter than the slice gives what it has. One that ends before the slice starts
    // makes this count negative, and nothing is copied.
    const std::int32_t n = std::min(count, from.Length() - first);
    if (n > 0) to.InsertElements(to.Length(), from.Elements() + first, n);
  };
  // Origins have one entry more than the glyphs, for the end of the last one: first 2 and last 5
  // take 4 origins but only 3 of each offset.
  copy(buffer.XOrigins(), kwXOrigins_, last - first + 1);
  copy(buffer.YOrigins(), kwYOrigins_, last - first + 1);
  copy(buffer.DiacXOffsets(), kwDiacXOffsets_, last - first);
  copy(buffer.DiacYOffsets(), kwDiacYOffsets_, last - first);
  copy(buffer.LeftOffsets(), kwLeftOffsets_, last - first);
  mainDir_ = buffer.ParagraphDirection();

  const GlyphRunBuffer::AdjustmentRuns& adjustments = buffer.SecondRun();
  StaticArray<ExclusiveRange<std::int32_t>, 1> range;
  range.Append(ExclusiveRange<std::int32_t>{first, last, false});
  glyphAdjustments_.AppendRanges(adjustments, range);

  // The loop stops at the first mark at or past the end, so it relies on the buffer keeping its
  // marks in ascending glyph order. Indices are rebased to the strike: a mark at buffer glyph 12
  // becomes 2 in a strike that starts at 10.
  const StaticArray<HiddenGlyph, 50>& hidden = *buffer.HiddenGlyphs();
  for (std::int32_t i = 0; i < hidden.Length() && hidden[i].glyphIndex < last; ++i)
    if (hidden[i].glyphIndex >= first)
      hiddenGlyphs_.Append(HiddenGlyphMark{hidden[i].glyphIndex - first, hidden[i].character});
  // The buffer's marks are final; with the flag set, Realize does not look them up in the text
  // again.
  hiddenGlyphsBuilt_ = true;

  // The cursor made here is seated for the realisation below, which asks
  // for one at the same place and would otherwise make it again (the seat's
  // scope is opened by hand: the scope class is defined further on).
  ++seatScopes_;
  seatModel_ = nullptr;
  if (shadowStyles_.data.Length() > 0) {
    styleRunCursor_ = StyleRunCursor(cursor, &shadowStyles_.data[0], cursorMode_ == 1);
    // The same test as in GetStyleRunCursorAt. The seat is recorded only for a position that
    // method would accept, so its reuse check and this one agree.
    const bool beyond = !cursor.GetModel() || cursor.Position() < 0 ||
                        cursor.Position() + shadowStyles_.data[0].index > cursor.TextLength() - 1;
    if (!beyond) {
      seatModel_ = cursor.GetModel();
      seatPosition_ = cursor.Position();
    }
  }
  const Real baselineShift = styleRunCursor_.IsValid() ? styleRunCursor_.GetBaselineShift() : 0;
  // A positive baseline shift raises the strike, as y grows downward: a segment origin at y 100
  // with a shift of 3 puts the strike at 97.
  transform_ = TransformInParent(Point<Real>{segmentOrigin.x - xShift, segmentOrigin.y - baselineShift}, 0);
  if (styleRunCursor_.IsValid())
    specialSelection_ = styleRunCursor_.GetBaselineDirection() == 3 || styleRunCursor_.IsWariChuOrTateChuYoko();

  TextModelIterator at = cursor;
  Realize(at, pathLayout, 0);
  --seatScopes_;
  seatModel_ = nullptr;
  // Has to follow Realize, since the left and right edges are read from the glyph boundaries.
  SetStrikeBounds();
}

// Makes a strike from a template by copying its glyphs with their laid-out geometry and moving
// them by the offset, rather than composing them again. The hidden glyphs are laid out afresh
// against the moved glyphs, so the move has to come first. The selection extents, transform and
// text position are the new strike's own.
GlyphStrike::GlyphStrike(const GlyphStrike& templateStrike, StrikeCursor parentCursor,
                         const TransformInParent& transform, const TextModelIterator& cursor, Real selectionAscent,
                         Real selectionDescent, const Point<Real>& offset, std::int32_t cursorMode)
    : VirtualStrike(parentCursor, transform, Rectangle<Real>{}),
      glyphs_(templateStrike.glyphs_),
      kwValid_(templateStrike.kwValid_),
      mainDir_(templateStrike.mainDir_),
      glyphAdjustments_(templateStrike.glyphAdjustments_),
      hiddenGlyphs_(templateStrike.hiddenGlyphs_),
      shadowStyles_(templateStrike.shadowStyles_),
      selectionAscent_(selectionAscent),
      selectionDescent_(selectionDescent),
      endsInCR_(templateStrike.endsInCR_),
      boundsWanted_(true),
      specialSelection_(templateStrike.specialSelection_),
      hiddenGlyphsBuilt_(templateStrike.hiddenGlyphsBuilt_),
      cursorMode_(cursorMode) {
  if (shadowStyles_.data.Length() > 0)
    styleRunCursor_ = StyleRunCursor(cursor, &shadowStyles_.data[0], cursorMode_ == 1);
  glyphs_.Offset(offset);
  if (styleRunCursor_.IsValid()) {
    // The layout works on a copy, so whatever it does to its cursor leaves the cached one where it
    // was.
    StyleRunCursor copy = styleRunCursor_;
    hiddenGlyphGeometry_.LayoutHiddenGlyphs(BaselineOffset(), hiddenGlyphs_, glyphs_, copy);
  }
  SetStrikeBounds();
  TextModelIterator at = cursor;
  UpdateBounds(at, PathTextLayout());
}

GlyphStrike::~GlyphStrike() { styleRunCursor_.Reset(); }

// ---- the strike base's slots --------------------------------------------------------

void GlyphStrike::PrepareToStream() { styleRunCursor_ = StyleRunCursor(); }

// The field set depends on the stream's version. From version 3 on, a run holding only the default
// record is left out when writing and the two extra bounds carry presence flags; before that
// everything is written in full. A strike that was read needs AfterStream before use, because runs
// that were left out are still empty until then.
void GlyphStrike::Stream(TXK::Stream& stream) {
  VirtualStrike::Stream(stream);
  const bool writing = stream.mode == 1;
  const bool version3 = IsStreamVersion3OrLater(stream);
  stream.StreamIntArray(static_cast<Array<int>&>(glyphs_), StreamKey{"Glyphs", 5, 2});
  if (!(writing && version3 && HoldsOnlyDefault(glyphAdjustments_)))
    stream.StreamObject(&glyphAdjustments_, StreamKey{"GlyphAdjustments", 6, 2});
  stream.StreamRectangle(visualBounds_, StreamKey{"VisualBounds", 8, 2});
  if (!writing || version3) {
    StreamRectangleWithFlag(stream, renderedBounds_, hasRenderedBounds_, StreamKey{"RenderedBounds", 7, 2});
    StreamRectangleWithFlag(stream, invalidationBounds_, hasInvalidation_, StreamKey{"Invalidation", 9, 2});
  } else {
    // Older readers know no presence flag: the visual bounds stand in.
    // The containers own their copies: a stream may keep them.
    const RealContainer rendered(
        new SimpleVirtualContainer<Rectangle<Real>>(hasRenderedBounds_ ? renderedBounds_ : visualBounds_));
    const RealContainer invalidation(
        new SimpleVirtualContainer<Rectangle<Real>>(hasInvalidation_ ? invalidationBounds_ : visualBounds_));
    stream.StreamRealContainer(rendered, StreamKey{"RenderedBounds", 7, 2});
    stream.StreamRealContainer(invalidation, StreamKey{"Invalidation", 9, 2});
  }
  if (!(writing && version3 && HoldsOnlyDefault(shadowStyles_))) {
    // For versions before 3 the records are written with their fonts and scales looked up through
    // the cursor. Without a valid cursor, as in a clone whose cursor PrepareToStream dropped, the
    // stored records go out unchanged.
    if (writing && !version3 && styleRunCursor_.IsValid()) {
      ResolveShadowStyles();
      stream.StreamObject(&resolvedShadowStyles_, StreamKey{"ShadowStylesRun", 10, 2});
    } else {
      stream.StreamObject(&shadowStyles_, StreamKey{"ShadowStylesRun", 10, 2});
    }
  }
  stream.StreamBoolWithDefault(&endsInCR_, StreamKey{"EndsInCR", 11, 2}, false);
  stream.StreamRealWithDefault(&selectionAscent_, StreamKey{"SelectionAscent", 12, 2}, 0);
  stream.StreamRealWithDefault(&selectionDescent_, StreamKey{"SelectionDescent", 13, 2}, 0);
  stream.StreamBoolWithDefault(&kwValid_, StreamKey{"KWValid", 14, 5}, false);
  Array<Real>* arrays[5] = {&kwXOrigins_, &kwYOrigins_, &kwDiacXOffsets_, &kwDiacYOffsets_, &kwLeftOffsets_};
  const StreamKey keys[5] = {{"KWGlyphraXOrigins", 15, 5},
                             {"KWGlyphraYOrigins", 16, 5},
                             {"KWGlyphraDiacXOffsets", 17, 5},
                             {"KWGlyphraDiacYOffsets", 18, 5},
                             {"KWGlyphraLeftOffsets", 19, 5}};
  const bool version5 = IsStreamVersion5OrLater(stream);
  for (int i = 0; i < 5; ++i) {
    if (version5)
      StreamRealsWithValue(stream, *arrays[i], keys[i]);
    else
      stream.StreamRealArray(*arrays[i], keys[i]);
  }
  // UpdateBoundsWith replaces a stale direction with the style cursor's paragraph direction the
  // first time it measures a strike that ends in a return.
  if (!version5) mainDirStale_ = true;  // such a stream holds no main direction
  if (stream.mode != 2) stream.StreamInteger(&mainDir_, StreamKey{"MainDir", 20, 5});
  // The hidden marks are not among the streamed fields. Clearing the flag lets Realize build them
  // from the text once VisitGlyphs supplies a character mapping.
  if (stream.mode == 0) hiddenGlyphsBuilt_ = false;
}

// Restores what the stream may leave out: one default run over all the glyphs for each missing run
// array, and zeros for missing world-ready arrays. The check comes last, so that omitted data
// passes while data of the wrong length is refused.
void GlyphStrike::AfterStream() {
  boundsWanted_ = true;
  const std::int32_t count = glyphs_.Length();
  if (glyphAdjustments_.data.Length() == 0) glyphAdjustments_.Append(GlyphAdjustments(), count);
  if (shadowStyles_.data.Length() == 0) shadowStyles_.Append(ShadowStyles(), count);
  if (kwValid_) {
    FillZeros(kwXOrigins_, count + 1);
    FillZeros(kwYOrigins_, count + 1);
    FillZeros(kwDiacXOffsets_, count);
    FillZeros(kwDiacYOffsets_, count);
    FillZeros(kwLeftOffsets_, count);
  }
  CheckStoredCounts();
}

// Realization indexes the runs and the world-ready arrays by glyph: a
// stored strike whose runs or arrays do not fit its glyphs is refused.
void GlyphStrike::CheckStoredCounts() const {
  // For 5 glyphs, runs of 3 and 2 pass and runs of 3 and 3 are refused; the origin arrays must
  // hold 6 values and the offset arrays 5. World-ready arrays are checked only when they are
  // marked valid.
  const std::int32_t count = glyphs_.Length();
  bool bad = (glyphAdjustments_.data.Length() > 0 && CoveredLength(glyphAdjustments_) != count) ||
             (shadowStyles_.data.Length() > 0 && CoveredLength(shadowStyles_) != count);
  if (kwValid_) {
    for (const Array<Real>* a : {&kwXOrigins_, &kwYOrigins_})
      bad = bad || (a->Length() > 0 && a->Length() != count + 1);
    for (const Array<Real>* a : {&kwDiacXOffsets_, &kwDiacYOffsets_, &kwLeftOffsets_})
      bad = bad || (a->Length() > 0 && a->Length() != count);
  }
  if (bad) throw ParsingException(kGlyphStrikeSource, kGlyphStrikeCountMismatch);
}

// Compares the base part, the glyph ids one by one and the visual bounds. The style runs and
// adjustments are not compared here, so strikes that differ only in those can count as equivalent.
bool GlyphStrike::IsEquivalent(const VirtualStrike& other) const {
  if (!VirtualStrike::IsEquivalent(other)) return false;
  const GlyphStrike* theirs = dynamic_cast<const GlyphStrike*>(&other);
  if (!theirs) return false;
  if (theirs != this) {
    if (theirs->glyphs_.Length() != glyphs_.Length()) return false;
    for (std::int32_t i = 0; i < glyphs_.Length(); ++i)
      if (glyphs_[i] != theirs->glyphs_[i]) return false;
  }
  // Edges match when they differ by less than half a unit, less the tolerance: 8.0 and 8.4 match,
  // 8.0 and 8.5 do not.
  auto close = [](Real a, Real b) { return std::fabs(a - b) - 0.5f < -kRealTolerance; };
  const Rectangle<Real>& a = visualBounds_;
  const Rectangle<Real>& b = theirs->visualBounds_;
  return close(a.top, b.top) && close(a.bottom, b.bottom) && close(a.left, b.left) && close(a.right, b.right);
}

// The rectangle comes in the parent's coordinates and is taken to local ones, where the strike
// bounds are kept. Rectangles that merely touch, or miss by no more than the tolerance, count as
// meeting.
bool GlyphStrike::Intersects(Real top, Real bottom, Real left, Real right) const {
  Rectangle<Real> r{top, bottom, left, right};
  ParentRectToLocal(r);
  const Rectangle<Real>& b = bounds_;
  return !(r.bottom < b.top - kRealTolerance || r.top > b.bottom + kRealTolerance ||
           r.right < b.left - kRealTolerance || r.left > b.right + kRealTolerance);
}

// Kind 1 asks for the visual bounds, 2 for the invalidation bounds, 0 and 3 for the rendered ones.
// An absent rectangle falls back to the visual bounds, because UpdateBoundsWith drops one only
// when it is nearly equal to them.
void GlyphStrike::AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const {
  if (!boundsWanted_ || kind < 0 || kind > 3) return;
  if (kind == 1)
    rectangles.Append(visualBounds_);
  else if (kind == 2)
    rectangles.Append(hasInvalidation_ ? invalidationBounds_ : visualBounds_);
  else
    rectangles.Append(hasRenderedBounds_ ? renderedBounds_ : visualBounds_);
}

// The copy's cursor is dropped before it is handed out, so the clone has no style cursor until a
// call seats one from a text position.
AutoPtr<VirtualStrike> GlyphStrike::Clone() const {
  GlyphStrike* copy = new GlyphStrike(*this);
  AutoPtr<VirtualStrike> handle(copy);
  copy->PrepareToStream();
  return handle;
}

// ---- cursors ----------------------------------------------------------------------

StyleRunCursor& GlyphStrike::GetStyleRunCursor() {
  if (!styleRunCursor_.IsValid()) throw ProgrammerException(kGlyphStrikeSource, kGlyphStrikeNoCursorLine);
  return styleRunCursor_;
}

// Seated at the cursor and valid: a text position past the story leaves
// no cursor to read styles from.
StyleRunCursor& GlyphStrike::SeatedCursor(const TextModelIterator& cursor) {
  GetStyleRunCursorAt(cursor);
  return GetStyleRunCursor();
}

namespace {

// A selection's span along the realised strike, from its lesser end.
struct SelectionSpan {
  // The first form realizes the strike before measuring; the second needs boundaries already made,
  // as XAtGlyphPosition throws without them.
  SelectionSpan(GlyphStrike& strike, const GlyphPosition& start, const GlyphPosition& end, TextModelIterator& cursor) {
    strike.Realize(cursor, NoPathLayout(), 0);
    Measure(strike, start, end);
  }
  // Of a strike already laid out.
  SelectionSpan(const GlyphStrike& strike, const GlyphPosition& start, const GlyphPosition& end) {
    Measure(strike, start, end);
  }
  void Measure(const GlyphStrike& strike, const GlyphPosition& start, const GlyphPosition& end) {
    startX = strike.XAtGlyphPosition(start);
    endX = strike.XAtGlyphPosition(end);
    // The ends are exchanged when the end lies left of the start by more than the tolerance, so
    // callers can give the two positions in either order.
    if (endX - startX < -kRealTolerance) std::swap(startX, endX);
  }
  Real startX, endX;
};

// The root bounds of a span's corners at the selection's extent (only the
// corners of the range's one selection box count).
Rectangle<Real> SpanBounds(const SelectionSpan& span, Real ascent, Real descent, const Matrix& matrix) {
  const Real startX = span.startX, endX = span.endX;
  const Real far = std::numeric_limits<float>::max() / 10;
  // Starts inside out, so the first corner replaces every edge. All four corners are mapped
  // because the matrix may rotate the box. Under the identity, a span from 10 to 30 with extents
  // -8 and 2 gives top -8, bottom 2, left 10 and right 30.
  Rectangle<Real> out{far, -far, far, -far};
  const Point<Real> corners[4] = {{startX, ascent}, {endX, ascent}, {startX, descent}, {endX, descent}};
  for (const Point<Real>& c : corners) {
    const Point<Real> p = matrix.TransformPoint(c);
    UniteRectangle(out, Rectangle<Real>{p.y, p.y, p.x, p.x});
  }
  return out;
}

}  // namespace

// Marks the time in which the cached cursor may be reused for the same text position. Scopes nest
// by a count, as when VisitGlyphs calls Realize; the outermost one forgets the seat both on entry
// and on exit, so a cursor made before the text could change is not taken as current later. The
// destructor closes the scope on exceptions too.
class GlyphStrike::SeatScope {
public:
  explicit SeatScope(GlyphStrike& strike) : strike_(strike) {
    if (strike_.seatScopes_++ == 0) strike_.seatModel_ = nullptr;
  }
  ~SeatScope() {
    if (--strike_.seatScopes_ == 0) strike_.seatModel_ = nullptr;
  }
  SeatScope(const SeatScope&) = delete;
  SeatScope& operator=(const SeatScope&) = delete;

private:
  GlyphStrike& strike_;
};

// Gives the cursor for the first style run at a text position, making a new one unless the open
// seat already holds it. For a position outside the text the cached cursor is left as it was and
// may be invalid, which is why SeatedCursor checks validity afterwards.
StyleRunCursor& GlyphStrike::GetStyleRunCursorAt(const TextModelIterator& cursor) {
  if (shadowStyles_.data.Length() == 0) throw ParsingException(kGlyphStrikeSource, kGlyphStrikeNoStyleRunLine);
  const ShadowStyles* first = &shadowStyles_.data[0];
  // The record's index is added to the position and must land on a character: with a text length
  // of 100, position 95 and index 4 reach 99 and pass, while index 5 is beyond.
  const bool beyond =
      !cursor.GetModel() || cursor.Position() < 0 || cursor.Position() + first->index > cursor.TextLength() - 1;
  if (!beyond) {
    // Model and position alone are not enough: the cursor borrows a record, so it must also point
    // at the present first one, which changes if the run array is replaced.
    if (seatScopes_ > 0 && seatModel_ == cursor.GetModel() && seatPosition_ == cursor.Position() &&
        styleRunCursor_.OverrideRecord() == first && styleRunCursor_.IsValid())
      return styleRunCursor_;
    styleRunCursor_ = StyleRunCursor(cursor, first, cursorMode_ == 1);
    if (seatScopes_ > 0) {
      seatModel_ = cursor.GetModel();
      seatPosition_ = cursor.Position();
    }
  }
  return styleRunCursor_;
}

// Finds the run by taking run lengths off the index. With lengths 3 and 4, glyph 5 leaves 2 and
// falls in the second run. An index past all the runs, such as 7 here, gets the first run's
// cursor, as does every index when there is one run.
void GlyphStrike::CursorForGlyph(StyleRunCursor& out, const TextModelIterator& cursor, std::int32_t index) {
  const std::int32_t runs = std::min(shadowStyles_.data.Length(), shadowStyles_.lengths.Length());
  if (runs == 1) {
    out = GetStyleRunCursorAt(cursor);
    return;
  }
  std::int32_t run = 0;
  while (run < runs && index >= shadowStyles_.lengths[run]) {
    index -= shadowStyles_.lengths[run];
    ++run;
  }
  if (run >= runs)
    out = GetStyleRunCursorAt(cursor);
  else
    out = StyleRunCursor(cursor, &shadowStyles_.data[run], cursorMode_ == 1);
}

// The start position is copied out first because CursorForGlyph may replace the cached cursor it
// came from. Without a valid cached cursor the output is left untouched.
void GlyphStrike::CursorForGlyphFromCache(StyleRunCursor& out, std::int32_t index) {
  if (!styleRunCursor_.IsValid()) return;
  TextModelIterator start;
  styleRunCursor_.StrikeStart(start);
  CursorForGlyph(out, start, index);
}

Real GlyphStrike::StrokeWidthForGlyph(const TextModelIterator& cursor, std::int32_t index) {
  StyleRunCursor run;
  CursorForGlyph(run, cursor, index);
  return run.GetStrokeFlag() ? run.GetLineWidth() : 0;
}

// ---- geometry ---------------------------------------------------------------------

const GlyphGeometry& GlyphStrike::Realize(TextModelIterator& cursor, const PathTextLayout& pathLayout,
                                          std::int32_t mappingOffset) {
  // Can be called again at little cost: the layout runs only while the boundaries are empty and
  // the path placement only until the glyphs are on the path. A later call then mainly seats the
  // cursor, which callers such as CaretBox read straight afterwards.
  const SeatScope seat(*this);
  // The marks have to exist before the layout below, which places the hidden glyphs beside the
  // laid-out ones.
  if (!hiddenGlyphsBuilt_) BuildHiddenGlyphs(cursor, mappingOffset);
  StyleRunCursor& style = SeatedCursor(cursor);
  bool realized = false;
  // The seated cursor's font, found once for the layout and the bounds:
  // nothing edits the model while the realization runs.
  std::optional<const VirtualFont*> font;
  if (glyphs_.Boundaries.Length() == 0) {
    // World-ready arrays already hold the positions, so the font is asked for advances only when
    // there are none.
    if (kwValid_) {
      glyphs_.LayoutFromWorldReady(BaselineOffset(), kwXOrigins_, kwYOrigins_, kwDiacXOffsets_, kwDiacYOffsets_,
                                   kwLeftOffsets_, style);
    } else {
      font = style.GetFont().Get();
      LayoutThroughFont(glyphs_, *font, Point<Real>{0, 0}, glyphAdjustments_, style, endsInCR_);
    }
    if (boundsWanted_ && hiddenGlyphs_.Length() == 0) {
      // No hidden glyph: the layout would only empty the arrays.
      hiddenGlyphGeometry_.RemoveAll();
      hiddenGlyphGeometry_.Boundaries.RemoveAll();
      hiddenGlyphGeometry_.Origins.RemoveAll();
      hiddenGlyphGeometry_.Matrices.RemoveAll();
    } else if (boundsWanted_) {
      StyleRunCursor copy = style;
      hiddenGlyphGeometry_.LayoutHiddenGlyphs(BaselineOffset(), hiddenGlyphs_, glyphs_, copy);
    }
    realized = true;
  }
  // A strike laid out by an earlier call without a path can still be placed on one here. When both
  // steps happen in one call, the bounds are measured once, after the placement.
  if (pathLayout.HasPath() && !glyphs_.IsOnPath()) {
    glyphs_.PlaceOnPath(pathLayout, style);
    if (boundsWanted_) hiddenGlyphGeometry_.PlaceOnPath(pathLayout, style);
    UpdateBoundsWith(cursor, pathLayout, font);
  } else if (realized) {
    UpdateBoundsWith(cursor, pathLayout, font);
  }
  return glyphs_;
}

// Without a character mapping this returns with the flag still clear, so a later call that has one
// can do the work. Once it has run, the flag is set even when no document was found, and the
// lookup is not repeated.
void GlyphStrike::BuildHiddenGlyphs(TextModelIterator& cursor, std::int32_t mappingOffset) {
  if (hiddenGlyphsBuilt_ || !characterMapping_) return;
  hiddenGlyphs_.RemoveAll();
  TextModel* model = cursor.GetModel();
  Document* document = model ? model->GetDocument() : nullptr;
  if (document) {
    const HiddenGlyphFont& table = document->Settings().hiddenGlyphFont;
    for (std::int32_t i = 0; i < glyphs_.Length(); ++i) {
      // The mapping counts glyphs from a wider start than the strike, hence the offset on the way
      // in, while the mark keeps the strike's own index. An edge of -1 means the character before
      // the returned position: position 6 with edge -1 is read at 5.
      const auto edge = characterMapping_->OutputToInput(GlyphPosition{i + mappingOffset, 0}, 0);
      TextModelIterator at = cursor;
      at.SetPosition(cursor.Position() + (edge.edge == -1 ? edge.position - 1 : edge.position));
      if (at.AtEnd()) continue;
      unsigned short glyph = 0;
      if (table.LookUp(at.GetCharacter(), glyph)) hiddenGlyphs_.Append(HiddenGlyphMark{i, glyph});
    }
  }
  hiddenGlyphsBuilt_ = true;
}

// The root position of the strike's baseline, raised by the first run's alignment shift. That one
// shift serves the whole strike, and it is zero when there are no styles.
Point<Real> GlyphStrike::BaselineOffset() const {
  const Real shift = shadowStyles_.data.Length() > 0 ? shadowStyles_.data[0].GetAlignmentShift() : 0;
  return LocalToRootMatrix().TransformPoint(Point<Real>{0, -shift});
}

// The return glyph stands first when the main direction is 1 and last otherwise. Of 5 glyphs, the
// range is 1 to 5 in the first case and 0 to 4 in the second; an empty strike gives 0 to 0.
void GlyphStrike::RangeWithoutReturn(std::int32_t& first, std::int32_t& last) const {
  first = 0;
  last = glyphs_.Length();
  if (!endsInCR_) return;
  if (mainDir_ == 1)
    first = std::min(1, last);
  else
    last = std::max(0, last - 1);
}

// The horizontal edges are boundaries, which number one more than the glyphs, with the return's
// cell left out. With 6 boundaries and a return, the edges are entries 0 and 4, or 1 and 5 when
// the main direction is 1. Height comes from the cursor's font metrics and is zero without a
// cursor.
void GlyphStrike::SetStrikeBounds() {
  const Array<Real>& b = glyphs_.Boundaries;
  std::int32_t first = 0;
  std::int32_t last = std::max(0, b.Length() - 1);
  if (endsInCR_) {
    if (mainDir_ == 1 && b.Length() > 1)
      first = 1;
    else
      last = std::max(0, last - 1);
  }
  Real top = 0, bottom = 0;
  if (styleRunCursor_.IsValid()) {
    const FontGroupInfo& m = styleRunCursor_.GetFontMetrics();
    top = -Ascent(m);
    bottom = UnderlineBottom(m);
  }
  bounds_ = Rectangle<Real>{top, bottom, b.Length() ? b[first] : 0, b.Length() ? b[last] : 0};
}

Rectangle<Real> GlyphStrike::VisualBoundsOfRange(const GlyphRange& range, const PathTextLayout& pathLayout,
                                                 TextModelIterator& cursor) {
  // The span realizes the strike, which may itself update the bounds. That inner update runs with
  // a seat open and the glyphs laid out, so it reads the spans directly and does not come back
  // here.
  const SelectionSpan span(*this, range.start, range.end, cursor);
  (void)pathLayout;  // the frame strike's mapping along a path joins with the frame strike
  return SpanBounds(span, selectionAscent_, selectionDescent_, LocalToRootMatrix());
}

namespace {

// The boxes of the glyph ids met in one style run, found by id: a line
// repeats a few ids many times. The first ids go to a small table; a run
// of many different ids keeps the rest in a list.
class KnownGlyphBoxes {
public:
  // The mapped ink box is filled only when the glyphs have no matrices of their own; otherwise it
  // is an empty rectangle and must not be used.
  struct Known {
    std::int32_t id;
    FontBox box;
    Rectangle<Real> mappedInk;
  };
  KnownGlyphBoxes() = default;
  KnownGlyphBoxes(const KnownGlyphBoxes&) = delete;
  KnownGlyphBoxes& operator=(const KnownGlyphBoxes&) = delete;
  // The bits alone tell which slots hold a box, so clearing them empties the table without
  // touching the slots.
  void Clear() {
    used_ = 0;
    count_ = 0;
    more_.clear();
  }
  const Known* Find(std::int32_t id) const {
    // Probing may stop at the first free slot because slots are never freed singly. Ids 5 and 69
    // both start at slot 5, so the second one met sits in slot 6.
    for (std::uint32_t s = Start(id), n = 0; n < kSlots && Used(s); s = (s + 1) % kSlots, ++n)
      if (slots_[s].known.id == id) return &slots_[s].known;
    for (const Known& k : more_)
      if (k.id == id) return &k;
    return nullptr;
  }
  // The answer stays valid until the next Add or Clear.
  const Known* Add(const Known& known) {
    // At 32 boxes the table is half full and further ids go to the list. This also guarantees the
    // free slot that the search below needs to end. Nothing here looks for duplicates; callers try
    // Find first.
    if (count_ >= kSlots / 2) {
      more_.push_back(known);
      return &more_.back();
    }
    std::uint32_t s = Start(known.id);
    while (Used(s)) s = (s + 1) % kSlots;
    used_ |= std::uint64_t(1) << s;
    ++count_;
    return new (&slots_[s].known) Known(known);
  }

private:
  static constexpr std::uint32_t kSlots = 64;
  static std::uint32_t Start(std::int32_t id) { return static_cast<std::uint32_t>(id) % kSlots; }
  bool Used(std::uint32_t s) const { return (used_ >> s) & 1; }
  // Left unmade until a box is added: a strike of a few glyphs reads few.
  union Slot {
    // With its constructor empty, making the table does no work per slot. The box type must stay
    // trivially destructible, or the union would lose its implicit destructor.
    Slot() {}
    Known known;
  };
  Slot slots_[kSlots];
  std::uint64_t used_ = 0;
  std::uint32_t count_ = 0;
  std::vector<Known> more_;
};

}  // namespace

void GlyphStrike::UpdateBounds(TextModelIterator& cursor, const PathTextLayout& pathLayout) {
  UpdateBoundsWith(cursor, pathLayout, std::nullopt);
}

// Measures in layers: the visual bounds from the selection extents, the rendered bounds with the
// stroke and the glyphs' ink added, and the invalidation bounds with the return and the hidden
// glyphs as well. A font passed in must be the seated cursor's own; without one it is looked up.
void GlyphStrike::UpdateBoundsWith(TextModelIterator& cursor, const PathTextLayout& pathLayout,
                                   std::optional<const VirtualFont*> seatedFont) {
  if (!boundsWanted_) return;
  GlyphRange range{{0, 0}, {glyphs_.Length(), 0}};
  if (endsInCR_) {
    if (mainDirStale_) {
      mainDir_ = SeatedCursor(cursor).GetParagraphDirection();
      mainDirStale_ = false;
    }
    if (mainDir_ == 1)
      range.start.index += 1;
    else
      range.end.index -= 1;
  }
  // Inside a realisation (its seat open) with the glyphs laid out, the
  // realisation a range's bounds would start does nothing: the spans are
  // read directly, through one matrix.
  const bool laidOut = seatScopes_ > 0 && glyphs_.Boundaries.Length() != 0;
  const Matrix toRoot = laidOut ? LocalToRootMatrix() : Matrix();
  const auto boundsOfRange = [&](const GlyphRange& r) {
    return laidOut ? SpanBounds(SelectionSpan(*this, r.start, r.end), selectionAscent_, selectionDescent_, toRoot)
                   : VisualBoundsOfRange(r, pathLayout, cursor);
  };
  visualBounds_ = boundsOfRange(range);
  StyleRunCursor& style = SeatedCursor(cursor);
  Rectangle<Real> r = visualBounds_;
  if (style.GetStrokeFlag()) Grow(r, style.GetLineWidth() / 2);
  renderedBounds_ = r;
  invalidationBounds_ = r;
  hasRenderedBounds_ = hasInvalidation_ = true;
  if (endsInCR_) {
    // Only the invalidation bounds take in the return glyph's cell, which the visual range above
    // leaves out.
    const std::int32_t cr = mainDir_ == 1 ? 0 : glyphs_.Length() - 1;
    if (cr >= 0) UniteRectangle(invalidationBounds_, boundsOfRange(GlyphRange{{cr, 0}, {cr + 1, 0}}));
  }
  std::int32_t first = 0, last = 0;
  RangeWithoutReturn(first, last);
  const Matrix rotation = GlyphRotationOf(style);
  FontEngineHandle instance;
  // Every glyph of a run has the run's cursor and stroke width: both are
  // made once a run (glyphs past the runs share the cursor they fall to).
  const std::int32_t runs = std::min(shadowStyles_.data.Length(), shadowStyles_.lengths.Length());
  std::int32_t run = 0, runEnd = runs > 0 ? shadowStyles_.lengths[0] : 0;
  bool haveCursor = false;
  // A strike of one run (or none) finds every glyph's cursor at the seat:
  // that one is read in place of a copy, and no copy is made.
  std::optional<StyleRunCursor> glyphCursor;
  StyleRunCursor* runCursor = nullptr;
  GlyphGeometry::InkStyle ink;
  // The outline box of each glyph id met in the run: a run's glyphs of one
  // id have one box. Without matrices of their own every glyph maps its ink
  // box through the one rotation, so the mapped box is kept with it.
  KnownGlyphBoxes boxes;
  const bool oneMatrix = glyphs_.Matrices.Length() == 0;
  Real width = 0;
  for (std::int32_t i = first; i < last;) {
    bool next = false;
    // A loop, not a single step, so that empty runs are passed over: with lengths 3, 0 and 2,
    // glyph 3 moves from the first run straight to the third.
    while (run < runs && i >= runEnd) {
      ++run;
      runEnd += run < runs ? shadowStyles_.lengths[run] : 0;
      next = true;
    }
    if (!haveCursor || next) {
      if (runs <= 1) {
        runCursor = &GetStyleRunCursorAt(cursor);
      } else {
        if (!glyphCursor) glyphCursor.emplace();
        CursorForGlyph(*glyphCursor, cursor, i);
        runCursor = &*glyphCursor;
      }
      width = runCursor->GetStrokeFlag() ? runCursor->GetLineWidth() : 0;
      // The seated cursor's font may be known from the layout.
      ink = runs <= 1 && seatedFont ? InkStyleWithFont(*runCursor, *seatedFont) : GlyphGeometry::InkStyleOf(*runCursor);
      // The engine instance is the run's font at its em size: another run
      // measures through its own.
      instance = FontEngineHandle();
      boxes.Clear();
      haveCursor = true;
    }
    // The glyphs up to the run's end share the cursor just found; those
    // past the origins add nothing.
    const std::int32_t stop = run < runs ? std::min(last, runEnd) : last;
    // A run without a font measures nothing, and neither do glyphs that have no origin.
    const std::int32_t placedEnd = ink.font ? std::min(stop, glyphs_.Origins.Length()) : i;
    const bool mirrored = ink.xScale < -kRealTolerance;
    const auto knownBox = [&](std::int32_t id) {
      const KnownGlyphBoxes::Known* known = boxes.Find(id);
      if (known == nullptr) {
        Point<Real> advance;
        FontBox box;
        ink.font->GetGlyphExtent(id, advance, box, ink.orientation, ink.em[0], ink.em[1], instance);
        // The stroke width is added before the rotation, so the mapped box already contains it and
        // needs only moving to each glyph's origin.
        const Rectangle<Real> inkBox{box.top - width, box.bottom + width, box.left - width, box.right + width};
        known = boxes.Add({id, box, oneMatrix ? MappedBounds(rotation, inkBox) : Rectangle<Real>{}});
      }
      return known;
    };
    if (!oneMatrix) {
      for (; i < placedEnd; ++i)
        glyphs_.InkBoundsOfBox(renderedBounds_, i, knownBox(glyphs_[i])->box, ink, width, rotation);
    } else {
      // United on the stack: the member's edges were stored and read back
      // at every glyph.
      Rectangle<Real> united = renderedBounds_;
      const Point<Real>* const origins = glyphs_.Origins.Elements();
      for (; i < placedEnd; ++i) {
        const KnownGlyphBoxes::Known* known = knownBox(glyphs_[i]);
        // The glyph's mapped ink box moved to its origin, as the geometry's
        // own union does it.
        Point<Real> origin = origins[i];
        // A mirrored run is moved by its negative scale: an origin at x 100 with a scale of -12 is
        // taken as 88.
        if (mirrored) origin.x += ink.xScale;
        Rectangle<Real> placed = known->mappedInk;
        placed.top += origin.y;
        placed.bottom += origin.y;
        placed.left += origin.x;
        placed.right += origin.x;
        UniteRectangle(united, placed);
      }
      renderedBounds_ = united;
    }
    // Passes the glyphs that were skipped for want of a font or an origin. Without this the loop
    // would stay at the same glyph for ever.
    i = std::max(i, stop);
  }
  hasRenderedBounds_ = true;
  // Must come before the rendered bounds are dropped below, since they may be reset to an empty
  // rectangle there.
  UniteRectangle(invalidationBounds_, renderedBounds_);
  // Hidden glyphs enlarge the invalidation bounds only, so the rendered bounds stay those of the
  // text itself.
  if (hiddenGlyphGeometry_.Length() > 0) {
    StyleRunCursor copy = style;
    FontEngineHandle hiddenInstance;
    const GlyphGeometry::InkStyle hiddenInk = GlyphGeometry::InkStyleOf(copy);
    const Matrix hiddenRotation = GlyphRotationOf(copy);
    for (std::int32_t i = 0; i < hiddenGlyphGeometry_.Length(); ++i) {
      Rectangle<Real> cell = invalidationBounds_;
      hiddenGlyphGeometry_.InkBoundsWith(invalidationBounds_, cell, i, hiddenInk, 0, hiddenRotation, hiddenInstance);
    }
  }
  // An absent rectangle means the same as the visual bounds. Readers must test the flag, because
  // the rectangle itself is then all zeros.
  if (RectanglesNear(invalidationBounds_, visualBounds_)) {
    invalidationBounds_ = Rectangle<Real>{};
    hasInvalidation_ = false;
  }
  if (RectanglesNear(renderedBounds_, visualBounds_)) {
    renderedBounds_ = Rectangle<Real>{};
    hasRenderedBounds_ = false;
  }
}

// Moves the laid-out geometry and the bounds by the difference of the two positions: from (10, 20)
// to (15, 18) is 5 across and -2 down. Absent rectangles are left at zero, and the transform and
// strike bounds are not changed here.
void GlyphStrike::MoveBy(Real newX, Real newY, Real oldX, Real oldY) {
  const Point<Real> d{newX - oldX, newY - oldY};
  glyphs_.Offset(d);
  hiddenGlyphGeometry_.Offset(d);
  Shift(visualBounds_, d.x, d.y);
  if (hasRenderedBounds_) Shift(renderedBounds_, d.x, d.y);
  if (hasInvalidation_) Shift(invalidationBounds_, d.x, d.y);
}

void GlyphStrike::ResolveShadowStyles() {
  resolvedShadowStyles_.Clear(0);
  if (!styleRunCursor_.IsValid()) return;
  for (std::int32_t i = 0; i < shadowStyles_.data.Length() && i < shadowStyles_.lengths.Length(); ++i) {
    const ShadowStyles& run = shadowStyles_.data[i];
    StyleRunCursor& c = styleRunCursor_;
    // Alignment shift, embedding level and the index of the complementary font come from the
    // record itself. The kern type does too if it was set there; otherwise the cursor's automatic
    // kerning is written out.
    ShadowStyles resolved(run.index, false, c.GetFont(), c.GetScale(false), c.GetOrientation(),
                          c.GetBaselineDirection(), c.GetBaselineShift(), run.alignmentShift, run.embeddingLevel,
                          run.complementaryFontIndex, run.kernTypeSet ? run.kernType : c.GetAutoKern(), run.exportable);
    resolvedShadowStyles_.Append(resolved, shadowStyles_.lengths[i]);
  }
}

// ---- hit-testing and selection ----------------------------------------------------------

Real GlyphStrike::XAtGlyphPosition(const GlyphPosition& position) const {
  const Array<Real>& b = glyphs_.Boundaries;
  if (b.Length() == 0) throw ProgrammerException(kGlyphStrikeSource, kGlyphStrikeNoBoundariesLine);
  // Out-of-range indices are held to the first or last boundary. With boundaries 0, 10 and 25,
  // index 1 and fraction 0.4 give 10 + 0.4 * 15 = 16; at the last boundary the fraction is
  // ignored.
  const std::int32_t index = std::max(0, std::min(position.index, b.Length() - 1));
  Real x = b[index];
  if (position.fraction > kRealTolerance && index + 1 < b.Length()) x += position.fraction * (b[index + 1] - b[index]);
  return x;
}

// The inverse of XAtGlyphPosition, for ascending boundaries. With 0, 10 and 25, x 16 stops at the
// third boundary and gives glyph 1, fraction 6 / 15 = 0.4. Left of the first boundary the answer
// is glyph 0, fraction 0; from the last one on it is the last glyph, fraction 1. Glyphs without
// width are stepped over, so the divisor is not zero.
GlyphPosition GlyphStrike::GlyphPositionAtX(Real x) const {
  const Array<Real>& b = glyphs_.Boundaries;
  std::int32_t i = 0;
  while (i < b.Length() && !(x - b[i] < -kRealTolerance)) ++i;
  GlyphPosition result{0, 0};
  if (i > 0) {
    const std::int32_t index = i - 1;
    if (index == b.Length() - 1)
      result = GlyphPosition{std::max(index - 1, 0), 1.0f};
    else
      result = GlyphPosition{index, (x - b[index]) / (b[i] - b[index])};
  }
  // Keeps the position on the text's side of the return: the far edge of glyph 0 when the main
  // direction is 1, the near edge of the last glyph when it is 0.
  if (endsInCR_) {
    if (mainDir_ == 1 && result.index == 0)
      result.fraction = 1.0f;
    else if (mainDir_ == 0 && result.index == glyphs_.Length() - 1)
      result.fraction = 0;
  }
  return result;
}

void GlyphStrike::FillSelectionFlags(SelectionBox& box) {
  box.matrix = LocalToRootMatrix();
  box.specialSelection = specialSelection_;
  box.crossStream = styleRunCursor_.IsValid() && styleRunCursor_.GetBaselineDirection() == 3;
}

// The caret is a box without width, as tall as the font's ascent and descent, whereas selection
// boxes use the strike's selection extents. Realize has to come first: it makes the boundaries and
// seats the cursor read here.
bool GlyphStrike::CaretBox(SelectionBox& box, const GlyphPosition& position, TextModelIterator& cursor) {
  Realize(cursor, NoPathLayout(), 0);
  const FontGroupInfo& m = styleRunCursor_.GetFontMetrics();
  box.top = -Ascent(m);
  box.bottom = Descent(m);
  box.startX = box.endX = XAtGlyphPosition(position);
  FillSelectionFlags(box);
  return true;
}

void GlyphStrike::AppendSelectionBoxes(SelectionBoxes& boxes, const GlyphPosition& start, const GlyphPosition& end,
                                       TextModelIterator& cursor) {
  const SelectionSpan span(*this, start, end, cursor);
  SelectionBox box;
  // A glyph covered in part at the end counts as a whole one: from glyph 2 to glyph 5 with
  // fraction 0.3 the count is 4.
  box.glyphCount = end.index - start.index + (end.fraction > kRealTolerance ? 1 : 0);
  box.top = selectionAscent_;
  box.bottom = selectionDescent_;
  box.startX = span.startX;
  box.endX = span.endX;
  FillSelectionFlags(box);
  const FontGroupInfo& m = styleRunCursor_.GetFontMetrics();
  box.xHeight = m.MetricFourToSeven(4, true);
  box.underlinePosition = m.MetricEight();
  box.underlineThickness = m.MetricNine();
  boxes.Append(box);
}

// ---- glyph queries ---------------------------------------------------------------------

void GlyphStrike::GlyphAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, std::int32_t index,
                          TextModelIterator& cursor) {
  // An index outside the strike gives glyph 0 marked invalid, but the font is still set. The glyph
  // id is narrowed to 16 bits.
  out.valid = index >= 0 && index < glyphs_.Length();
  out.glyph = out.valid ? static_cast<unsigned short>(glyphs_[index]) : 0;
  font = SeatedCursor(cursor).GetFont();
}

// Reads the origins as they stand and does not lay the strike out, so before Realize every index
// comes back invalid. GlyphOrigin answers such an index with (0, 0), which cannot be told from a
// real origin; use this one where the difference matters.
GlyphOriginValue GlyphStrike::GlyphValueAt(std::int32_t index) {
  GlyphOriginValue value;
  if (index >= 0 && index < glyphs_.Origins.Length()) {
    value.valid = true;
    value.origin = glyphs_.Origins[index];
  }
  return value;
}

Point<Real> GlyphStrike::GlyphOrigin(std::int32_t index) const {
  if (index < 0 || index >= glyphs_.Origins.Length()) return Point<Real>{0, 0};
  return glyphs_.Origins[index];
}

void GlyphStrike::MakeAnnotation(GlyphStrikeAnnotation& annotation, TextModelIterator& cursor, bool averageBottom) {
  MakeAnnotationOfRun(annotation, SeatedCursor(cursor), averageBottom);
}

// Derives the line positions from the font metrics alone. The strikethrough values are negative
// because they lie above the baseline.
void MakeAnnotationOfRun(GlyphStrikeAnnotation& annotation, StyleRunCursor& style, bool averageBottom) {
  const FontGroupInfo& m = style.GetFontMetrics();
  annotation = GlyphStrikeAnnotation();
  annotation.topUnderline = Ascent(m);
  annotation.bottomUnderline = averageBottom ? (m.MetricEight() + UnderlineBottom(m)) / 2 : UnderlineBottom(m);
  annotation.xHeightStrikethrough = -m.MetricFourToSeven(4) / 2;
  annotation.strikethrough = -EmExtent(m) / 2;
  // With an orientation other than 0 the strikethrough runs along the baseline position itself, at
  // 0.
  if (style.GetOrientation() != 0) {
    annotation.xHeightStrikethrough += m.MetricFourToSeven(5, true) / 2;
    annotation.strikethrough = 0;
  }
  const Real thickness = m.MetricNine();
  // A font that gives no usable thickness gets a twentieth of its unscaled em extent: 1000 gives
  // 50.
  annotation.width = thickness > kRealTolerance ? thickness : EmExtent(m, true) / 20;
  annotation.isTCYUnderline = false;
  annotation.isWariChuUnderline = false;
  annotation.isDashed = style.IsDashedUnderline();
  style.GetDashedUnderlineGapLength(annotation.gapLength);
  style.GetDashedUnderlineDashLength(annotation.dashLength);
}

// ---- drawing -------------------------------------------------------------------------------

bool GlyphStrike::VisitGlyphs(GraphicsPort* output, const GlyphDrawParams* params, TextModelIterator& cursor,
                              const InputOutputMapping* characterMapping, const PathTextLayout* pathLayout,
                              const Rectangle<Real>& clipRect, bool& hasDecorations, std::int32_t mappingOffset) {
  // This outer scope keeps the cursor seated from the realization through the drawing, so the
  // later requests at the same position reuse it.
  const SeatScope seat(*this);
  const PathTextLayout& layout = pathLayout ? *pathLayout : NoPathLayout();
  // The mapping is the caller's and is lent only for the realization, where BuildHiddenGlyphs
  // reads it. It is cleared on the exception path as well, so no pointer to it stays in the
  // strike.
  characterMapping_ = characterMapping;
  try {
    Realize(cursor, layout, mappingOffset);
  } catch (...) {
    characterMapping_ = nullptr;
    throw;
  }
  characterMapping_ = nullptr;
  // Without an output or parameters the call only lays the strike out.
  if (!output || !params) return true;

  StyleRunCursor& first = SeatedCursor(cursor);
  const Real size = params->scale * EmExtent(first.GetFontMetrics());
  // The size must exceed the minimum by more than the tolerance: an em extent of 12 at scale 0.5
  // is 6, which is legible against a minimum of 5 but not against 6.
  const bool legible = size - static_cast<Real>(params->minimumSize) > kRealTolerance;
  if (legible || params->alwaysDrawGlyphs) {
    const Rectangle<Real>& bounds = hasInvalidation_ ? invalidationBounds_ : visualBounds_;
    const std::int32_t runs = std::min(shadowStyles_.data.Length(), shadowStyles_.lengths.Length());
    std::int32_t runStart = 0;
    for (std::int32_t run = 0; run < runs; ++run) {
      const std::int32_t runEnd = runStart + shadowStyles_.lengths[run];
      std::int32_t a = runStart, b = std::min(runEnd, glyphs_.Length());
      // The return glyph is left undrawn. It belongs to the first run when the main direction is 1
      // and to the last run otherwise, so only that run is shortened.
      if (endsInCR_ && mainDir_ == 1 && run == 0) a += 1;
      if (endsInCR_ && mainDir_ != 1 && run == runs - 1) b -= 1;
      if (a < b) {
        StyleRunCursor style;
        CursorForGlyph(style, cursor, runStart);
        if (const VirtualFont* font = style.GetFont().Get()) {
          const GlyphDrawParams copy = *params;
          // A run over the whole strike draws the strike's own geometry,
          // which is what the copy of that range would hold.
          const std::int32_t n = glyphs_.Length();
          if (a == 0 && b == n && glyphs_.Boundaries.Length() <= n + 1 && glyphs_.Origins.Length() <= n + 1 &&
              glyphs_.Matrices.Length() <= n)
            output->DrawGlyphs(*font, glyphs_, style, copy, bounds, clipRect);
          else
            output->DrawGlyphs(*font, glyphs_.CopyRange(a, b), style, copy, bounds, clipRect);
        }
        // The flag is only ever raised here, so a caller can gather it over several strikes and
        // must clear it beforehand.
        if (style.HasUnderline() || style.HasStrikethrough()) hasDecorations = true;
      }
      runStart = runEnd;
    }
  } else {
    // Too small to read: the selection boxes are filled in grey.
    SelectionBoxes boxes;
    AppendSelectionBoxes(boxes, GlyphPosition{0, 0}, GlyphPosition{glyphs_.Length(), 0}, cursor);
    output->Begin();
    output->SetFillValue(0.5f);
    for (std::int32_t i = 0; i < boxes.Length(); ++i) {
      const SelectionBox& box = boxes[i];
      // The boxes are in the strike's own coordinates, so each corner goes through the box's
      // matrix; a rotated strike is filled as a rotated quadrilateral.
      const Point<Real> corners[4] = {
          {box.startX, box.top}, {box.endX, box.top}, {box.endX, box.bottom}, {box.startX, box.bottom}};
      output->NewPath();
      output->MoveTo(box.matrix.TransformPoint(corners[0]));
      for (int k = 1; k < 4; ++k) output->LineTo(box.matrix.TransformPoint(corners[k]));
      output->ClosePath();
      output->Fill();
    }
    output->End();
  }
  if (params->showHidden && !params->alwaysDrawGlyphs && legible && hiddenGlyphGeometry_.Length() > 0) {
    if (const VirtualFont* font = first.GetFont().Get()) {
      GlyphDrawParams copy = *params;
      // The hidden glyphs get default paint in place of the text's own.
      copy.paint = GlyphDrawParameters();
      output->DrawGlyphs(*font, hiddenGlyphGeometry_, first, copy, visualBounds_, clipRect);
    }
  }
  return true;
}

// Sends the outlines of whole glyphs to the sink, run by run, each through its own font. The range
// may be given backwards. Without a sink the strike is only realized.
void GlyphStrike::VisitGlyphRange(const GlyphRange& range, PathSink* target, TextModelIterator& cursor,
                                  const PathTextLayout* pathLayout, bool withHiddenGlyphs) {
  Realize(cursor, pathLayout ? *pathLayout : NoPathLayout(), 0);
  if (!target) return;
  GlyphPosition from = range.start, to = range.end;
  if (to < from) std::swap(from, to);
  const std::int32_t count = glyphs_.Length();
  const std::int32_t start = std::max(0, from.index);
  // A glyph partly covered at the end is included whole: an end at glyph 5 with fraction 0.3 stops
  // before glyph 6. The fraction at the start is ignored, so that glyph is whole too.
  const std::int32_t end = std::min(count, to.index + (to.fraction > kRealTolerance ? 1 : 0));
  const std::int32_t runs = std::min(shadowStyles_.data.Length(), shadowStyles_.lengths.Length());
  std::int32_t runStart = 0;
  for (std::int32_t run = 0; run < runs && runStart < end; ++run) {
    const std::int32_t runEnd = runStart + shadowStyles_.lengths[run];
    const std::int32_t a = std::max(start, runStart);
    const std::int32_t b = std::min(end, runEnd);
    if (a < b) {
      StyleRunCursor style;
      CursorForGlyph(style, cursor, runStart);
      if (const VirtualFont* font = style.GetFont().Get()) font->GetGlyphOutlines(glyphs_, a, b, *target, style);
      if (withHiddenGlyphs) {
        // The hidden glyphs standing beside the run's glyphs.
        std::int32_t h0 = -1, h1 = -1;
        // Mark h belongs to hidden glyph h, so the two arrays are walked together up to the
        // shorter. The test is against the whole run and not the selected part: touching a run
        // brings all its hidden glyphs. One span from h0 to h1 is enough because the marks ascend
        // by glyph.
        for (std::int32_t h = 0; h < hiddenGlyphs_.Length() && h < hiddenGlyphGeometry_.Length(); ++h) {
          const std::int32_t g = hiddenGlyphs_[h].glyphIndex;
          if (g >= runStart && g < runEnd) {
            if (h0 < 0) h0 = h;
            h1 = h + 1;
          }
        }
        // Uses the strike's first-run cursor whatever the run, since Realize laid the hidden
        // glyphs out with that one.
        StyleRunCursor copy = GetStyleRunCursorAt(cursor);
        const VirtualFont* hiddenFont = copy.GetFont().Get();
        if (h0 >= 0 && hiddenFont) hiddenFont->GetGlyphOutlines(hiddenGlyphGeometry_, h0, h1, *target, copy);
      }
    }
    runStart = runEnd;
  }
}

}  // namespace TXK
