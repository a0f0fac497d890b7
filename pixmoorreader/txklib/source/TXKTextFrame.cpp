/*
 * Keeps a frame's point, path, settings and wrap paths in undo objects and derives from them the
 * paths, guide points and bracket marks that layout reads. RebuildPaths is the centre: it runs
 * after a copy, a stream, an undo or redo and the two setters, and code that writes through the
 * Modify methods must call it afterwards. Getters fall back from the offset path to the inset path
 * to the frame path, so point text needs no derived path. Streaming goes through PrepareToStream,
 * Stream and AfterStream in that order.
 */
#include "TXKTextFrame.h"

#include <cmath>
#include <cstdint>

#include "TXKStream.h"

namespace TXK {

namespace {

// Used for distances and for path parameters alike; a difference up to this size counts as none.
constexpr Real kTolerance = 0.005f;
// Guide lines lie this far inside the path's bounds.
constexpr Real kGuideInset = 15;
constexpr Real kGuidePrecision = 1.0f;

// The point's two reals as the stream sees them.
void StreamPoint(TXK::Stream& stream, Point<Real>& point, const StreamKey& key) {
  // The containers hold addresses, not values, so a reading stream fills the caller's point
  // directly, and zero has to live until the call returns.
  Point<Real> zero{0, 0};
  const RealContainer container(new FixedRealsContainer<2>({&point.x, &point.y}));
  const RealContainer defaults(new FixedRealsContainer<2>({&zero.x, &zero.y}));
  stream.StreamRealArrayWithDefault(container, key, defaults);
}

Point<Real> Add(Point<Real> p, Point<Real> v, Real k) { return {p.x + k * v.x, p.y + k * v.y}; }

}  // namespace

TextFrame::TextFrame() : TextFrame(CreateUndoContext()) {}

// No rebuild is needed here: default settings make a point frame, which has no derived paths.
TextFrame::TextFrame(const AutoPtr<UndoContext>& undo)
    : point_(Point<Real>{0, 0}, undo),
      path_(Bezier(), undo),
      flag_(false, undo),
      data_(TextFrameData(), undo),
      wrapPaths_(WrapPathList(), undo) {
  ArmTrigger();
}

TextFrame::TextFrame(const TextFrame& source, const AutoPtr<UndoContext>& undo)
    : TXKAlloc::Object(),
      MResource(source),
      MUndoNotifier(),
      MUndoContainer(),
      point_(source.point_.Read(), undo),
      path_(source.path_.Read(), undo),
      flag_(source.flag_.Read(), undo),
      data_(source.data_.Current(), undo),
      word_(source.word_),
      wrapPaths_(source.wrapPaths_.Current(), undo) {
  ArmTrigger();
  // The derived paths are not copied from the source, so without this call an area or path frame
  // would answer with its bare path.
  RebuildPaths();
}

TextFrame::~TextFrame() = default;

// Covers the inputs RebuildPaths reads, so that undoing one of them refreshes the caches. The wrap
// paths and the flag are not added, since no derived path depends on them.
void TextFrame::ArmTrigger() {
  trigger_.AddContainer(&point_);
  trigger_.AddContainer(&path_);
  trigger_.AddContainer(&data_);
  trigger_.Arm(data_.ContextHandle(), this);
}

void TextFrame::CollectUndoObjects(Array<BaseUndoObject*>& out) const {
  out.Append(const_cast<UncompressedUndoObject<TextFrameData>*>(&data_));
  out.Append(const_cast<UncompressedUndoObject<WrapPathList>*>(&wrapPaths_));
}

AutoPtr<VirtualResourceName> TextFrame::GetName() const {
  return AutoPtr<VirtualResourceName>(AutoPtr<PointerResourceName>(new PointerResourceName(this)));
}

// RebuildPaths, called from AfterStream, makes the guide points and brackets again as the frame
// type requires; the layout record returns there or when the tables are next asked for.
void TextFrame::PrepareToStream() {
  flag_.Write() = false;
  word_ = 0;
  guidePoints_ = AutoPtr<FrameGuidePoints>();
  brackets_ = AutoPtr<PathBrackets>();
  layout_ = AutoPtr<PathLayoutRecord>();
}

void TextFrame::Stream(TXK::Stream& stream) {
  // Only a reading stream asks for writable revisions. Writing or walking a frame must not add to
  // its undo history, so those modes cast away const on the current values instead.
  const bool reading = stream.mode == 0;
  if (stream.mode != 2) {
    Point<Real>& point = reading ? point_.Write() : const_cast<Point<Real>&>(point_.Read());
    StreamPoint(stream, point, StreamKey{"Point", 0, 2});
  }
  Bezier& path = reading ? path_.Write() : const_cast<Bezier&>(path_.Read());
  // Reading starts from an empty path, so no segment of the old one can survive.
  if (reading) path = Bezier();
  stream.StreamObject(&path, StreamKey{"Bezier", 1, 2});
  TextFrameData& data = reading ? data_.Writable() : const_cast<TextFrameData&>(data_.Current());
  stream.StreamObject(&data, StreamKey{"Data", 2, 2});
  WrapPathList& wraps = reading ? wrapPaths_.Writable() : const_cast<WrapPathList&>(wrapPaths_.Current());
  const ObjectContainer container(new DynamicVirtualContainer<WrapPathList, MStreamable>(&wraps));
  const ObjectFactory factory(new DynamicFactory<ConstAutoResource<WrapPath>, MStreamable>());
  stream.StreamObjectList(container, StreamKey{"WrapPaths", 3, 2}, factory);
}

void TextFrame::AfterStream() {
  // Comes first so that a point frame already has its one segment when the segments are counted
  // below.
  ConvertPointToPath();
  const Bezier& path = path_.Current();
  const Real segments = static_cast<Real>(path.SegmentCount());
  const PathRange range = GetTextOnPathRange();
  // On an open path of 3 segments a range end of 3.5 becomes 2.999, while 3.004 is within
  // tolerance and stays. A closed path keeps its range.
  if (!path.IsClosed() && range.end - segments > kTolerance) SetTextOnPathRange(range.start, segments - 0.001f, true);
  RebuildPaths();
}

const Bezier& TextFrame::GetBezierPath() const {
  // Normalising a point frame is the one change a getter makes; the frame
  // stays the same frame to every reader.
  if (GetType() == 0 && path_.Read().SegmentCount() == 0) const_cast<TextFrame*>(this)->ConvertPointToPath();
  return path_.Read();
}

// Both pointers are borrowed from the frame; do not hold them across a rebuild or a path change.
void TextFrame::GetPaths(const Bezier*& inset, const Bezier*& offset) const {
  inset = insetPath_ ? insetPath_.Get() : &GetBezierPath();
  offset = offsetPath_ ? offsetPath_.Get() : &GetBezierPath();
}

void TextFrame::MakeOffsetPath(const PathTextLayout& layout, Bezier& out) const {
  (void)layout;
  out = GetOffsetPath();
}

// Returns the slot itself so that a layout can store its tables in it. They last until
// RebuildPaths finds other path options or another inset path.
AutoPtr<PathTextTables>& TextFrame::GetPathTextTables() const {
  if (!layout_) layout_ = AutoPtr<PathLayoutRecord>(new PathLayoutRecord());
  return layout_->tables;
}

const PathBrackets& TextFrame::GetPathBrackets() const {
  static const PathBrackets empty;
  // The type is checked because RebuildPaths leaves old brackets in place when a frame stops being
  // text on a path.
  return GetType() == 2 && brackets_ ? *brackets_ : empty;
}

Rectangle<Real> TextFrame::ComputePathBounds(bool transformed, const Matrix& matrix) const {
  const Bezier& base = path_.Read();
  if (!transformed) return base.GetBounds();
  Matrix both = GetFrameMatrix();
  both.PostConcat(matrix);
  // The path is mapped before its bounds are taken, which fits a rotated path more tightly than
  // mapping its box would.
  return base.Transformed(both).GetBounds();
}

void TextFrame::ConvertPointToPath() {
  if (GetType() != 0 || path_.Read().SegmentCount() != 0) return;
  const Point<Real> at = point_.Read();
  // A point at (10, 20) becomes a segment with all four points there. The position then lives in
  // the path alone, and a second call does nothing.
  path_.Write().AppendSegment(BezierSegment{{at, at, at, at}});
  point_.Write() = Point<Real>{0, 0};
}

void TextFrame::PlaceGuidePoints(const Bezier& base) {
  guidePoints_ = AutoPtr<FrameGuidePoints>(new FrameGuidePoints());
  const bool horizontal = GetLineOrientation() == 0;
  const Rectangle<Real> box = base.GetBounds();
  const Real lo = horizontal ? box.top : box.left;
  const Real hi = horizontal ? box.bottom : box.right;
  const Real mid = (lo + hi) * 0.5f;
  // Bounds of 0 to 100 give guides at 15 and 85. Bounds of 0 to 20 would give 15 and 5, past each
  // other, so both move to the middle, 10.
  Real guides[2] = {lo + kGuideInset, hi - kGuideInset};
  if (guides[0] - mid > kTolerance) guides[0] = mid;
  if (mid - guides[1] > kTolerance) guides[1] = mid;
  if (GetLineOrientation() == 2) std::swap(guides[0], guides[1]);
  const bool reversedStory = GetStoryDirection() == 1;
  for (std::int32_t g = 0; g < 2; ++g) {
    StaticArray<BezierIntersection, 8> crossings(8);
    if (horizontal)
      base.HorizontalCrossings(guides[g], kGuidePrecision, crossings);
    else
      base.VerticalCrossings(guides[g], kGuidePrecision, crossings);
    // A guide with too few crossings is skipped and its point stays invalid.
    const std::int32_t n = crossings.Length();
    // The first guide needs one crossing, the second more than one.
    if (n < (g == 0 ? 1 : 2)) continue;
    bool first = g == 0;
    if (horizontal && reversedStory) first = !first;
    // The first guide takes the first crossing and the second the last; a reversed story on
    // horizontal lines exchanges them.
    const Real at = crossings[first ? 0 : n - 1].coordinate;
    const Point<Real> p = horizontal ? Point<Real>{at, guides[g]} : Point<Real>{guides[g], at};
    const Point<Real> mapped = GetFrameMatrix().TransformPoint(p);
    guidePoints_->points[g] = FrameGuidePoint{mapped.x, mapped.y, true};
  }
}

void TextFrame::BuildBrackets(const Bezier& base) {
  AutoPtr<PathBrackets> record(new PathBrackets());
  const PathRange range = GetTextOnPathRange();
  const Real segments = static_cast<Real>(GetPath().SegmentCount());
  record->rangeFlag = range.flag;
  if (GetPathTypeData().flip) {
    // With 4 segments a range of 1 to 3.5 becomes 0.5 to 3; the ends trade places so that start
    // stays below end.
    record->rangeStart = segments - range.end;
    record->rangeEnd = segments - range.start;
  } else {
    record->rangeStart = range.start;
    record->rangeEnd = range.end;
  }
  const Bezier& along = GetPath();
  const Real tolerance = 1.0f / 64;
  const Real toStart = along.LengthTo(record->rangeStart, tolerance);
  const Real toEnd = along.LengthTo(record->rangeEnd, tolerance);
  // The middle is halfway by length, not by parameter: over segments 10 and 30 long it lies at
  // length 20, inside the second segment, not at parameter 1.
  record->middleParameter = along.ParameterAtLength((toStart + toEnd) * 0.5f, tolerance);
  const Matrix& matrix = GetFrameMatrix();
  const Real parameters[3] = {record->rangeStart, record->rangeEnd, record->middleParameter};
  for (std::int32_t k = 0; k < 3; ++k) {
    const Point<Real> p = base.PointAt(parameters[k]);
    const Point<Real> t = base.TangentAt(parameters[k]);
    const Real length = std::sqrt(t.x * t.x + t.y * t.y);
    // A zero tangent gives scale 0, which avoids a division by zero and collapses the mark onto
    // its point.
    const Real scale = length > 0 ? kBracketSize / length : 0;
    const Point<Real> u{t.x * scale, t.y * scale};
    const Point<Real> n{u.y, -u.x};
    if (k < 2) {
      Array<Point<Real>>& mark = k == 0 ? record->start : record->end;
      // With a size of 18 the bar runs from 18 units on one side of the path to 5.4 on the other,
      // before the frame matrix scales it.
      mark.Append(matrix.TransformPoint(Add(p, n, 1)));
      mark.Append(matrix.TransformPoint(Add(p, n, -0.3f)));
    } else {
      record->middle.Append(matrix.TransformPoint(p));
      record->middle.Append(matrix.TransformPoint(Add(p, n, 1.3f)));
      record->middle.Append(matrix.TransformPoint(Add(p, u, 0.5f)));
      record->middle.Append(matrix.TransformPoint(Add(p, u, -0.5f)));
    }
  }
  brackets_ = record;
}

void TextFrame::RebuildPaths() {
  // Cleared first, so that GetPath cannot return a path made from earlier settings.
  insetPath_ = AutoPtr<Bezier>();
  offsetPath_ = AutoPtr<Bezier>();
  const std::int32_t type = GetType();
  if (type != 0)
    guidePoints_ = AutoPtr<FrameGuidePoints>(new FrameGuidePoints());
  else
    guidePoints_ = AutoPtr<FrameGuidePoints>();
  const Bezier& base = GetBezierPath();
  if (type == 1) {
    // Inwards: the graphics manager moves a negative distance inside.
    if (std::fabs(GetSpacing()) > kTolerance) insetPath_ = AutoPtr<Bezier>(new Bezier(base.Offset(-GetSpacing())));
    PlaceGuidePoints(base);
  } else if (type == 2) {
    // A copy even when not flipped, because Reverse must not touch the frame's own path.
    insetPath_ = AutoPtr<Bezier>(new Bezier(base));
    if (GetPathTypeData().flip) insetPath_->Reverse();
    BuildBrackets(base);
    const Real spacing = static_cast<Real>(GetPathTypeData().spacing);
    if (std::fabs(spacing) > kTolerance) offsetPath_ = AutoPtr<Bezier>(new Bezier(insetPath_->Offset(spacing)));
    // A changed range alone keeps the tables; only the path options and the inset path are
    // compared.
    const bool unchanged =
        layout_ && layout_->pathData == GetPathTypeData() && layout_->insetPath && *layout_->insetPath == *insetPath_;
    if (!unchanged) {
      layout_ = AutoPtr<PathLayoutRecord>(new PathLayoutRecord());
      layout_->pathData = GetPathTypeData();
      layout_->insetPath = AutoPtr<Bezier>(new Bezier(*insetPath_));
    }
  }
  // Without an offset of its own the frame shares the inset path; both stay null for point text.
  if (!offsetPath_) offsetPath_ = insetPath_;
}

void TextFrame::SetTextOnPathRange(Real start, Real end, bool flag) {
  InclusiveRange<Real>& range = data_.Writable().textOnPathRange;
  range.minimum = start;
  range.maximum = end;
  range.closed = flag;
  RebuildPaths();
}

void TextFrame::SetPathSpacing(std::int32_t spacing) {
  data_.Writable().pathData.spacing = spacing;
  RebuildPaths();
}

std::int32_t TextFrame::GetLineLength() const {
  Real length = 0;
  switch (GetType()) {
    case 0: length = 30000; break;
    case 1: {
      const Rectangle<Real> box = GetPath().GetBounds();
      length = GetLineOrientation() != 0 ? std::fabs(box.bottom - box.top) : box.right - box.left;
      break;
    }
    case 2:
      length = PathTextLayout(*this, nullptr).Length();
      // A negative layout length returns this value at once, past the clamping below.
      if (length < 0) return 2147483647 - 66;  // 2^31 - 67
      break;
    default: return 0;
  }
  // Has to precede the clamps: NaN fails both comparisons and would reach the integer cast.
  if (std::isnan(length)) return 0;
  if (length > 32768) length = 32768;
  if (length < -32768) length = -32768;
  // 32768 itself is past the 16.16 range: the largest value stands in.
  const std::int64_t fixed = static_cast<std::int64_t>(static_cast<double>(length) * 65536.0);
  if (fixed > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(fixed);
}

Real TextFrame::GetLineDepth() const {
  const Rectangle<Real> box = GetPath().GetBounds();
  return GetLineOrientation() != 0 ? box.right - box.left : std::fabs(box.bottom - box.top);
}

void TextFrame::CollectCells(Array<TextCell>& cells) const {
  // The cells' automatic path spacing is an undoable change of the frame.
  TextFrame* self = const_cast<TextFrame*>(this);
  const std::int32_t rows = GetRowCount(), columns = GetColumnCount();
  const std::int32_t outer = IsRowMajorOrder() ? rows : columns;
  const std::int32_t inner = IsRowMajorOrder() ? columns : rows;
  // With 2 rows and 3 columns in row-major order the pairs run (0,0), (0,1), (0,2), (1,0) and so
  // on. In column order the first index is the column. Cells are appended; the array is not
  // cleared.
  for (std::int32_t i = 0; i < outer; ++i)
    for (std::int32_t j = 0; j < inner; ++j) cells.Append(TextCell(self, i, j));
}

}  // namespace TXK
