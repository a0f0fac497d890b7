/*
 * Places strikes in their parents and maps points, rectangles and directions between levels. A
 * strike holds an origin, a rotation, its bounds and a cursor to its parent, and the matrices,
 * ancestors and direction mapping come from climbing those cursors, so the cursors must be set
 * before they are asked for. Placement and bounds go to and from a stream through small containers
 * that present a point or rectangle as a row of reals. Those containers point at the caller's own
 * object, so a write through an iterator lands in the strike itself.
 */
#include "TXKVirtualStrike.h"

#include <cmath>
#include <cstring>

#include "TXKException.h"
#include "TXKStream.h"

namespace TXK {

namespace {

// 0 is left out because it needs no turn. Any other value, such as 270, also counts as unrotated.
bool IsAxisRotation(std::int32_t rotation) { return rotation == 90 || rotation == -90 || rotation == 180; }

bool NearZero(const Rectangle<Real>& r) {
  return std::fabs(r.top) <= kRealTolerance && std::fabs(r.bottom) <= kRealTolerance &&
         std::fabs(r.left) <= kRealTolerance && std::fabs(r.right) <= kRealTolerance;
}

// Differs by less than 0.495: |difference| - 0.5 < -0.005.
bool BoundClose(Real a, Real b) { return std::fabs(a - b) - 0.5f < -kRealTolerance; }

// Of two values within the tolerance, the one already held stays.
void TakeMin(Real& held, Real value) {
  if (value < held && !RealsClose(value, held)) held = value;
}
void TakeMax(Real& held, Real value) {
  if (value > held && !RealsClose(value, held)) held = value;
}

StreamKey Key(const char* name, std::int32_t id) { return StreamKey{name, id, 2}; }

// Walks a point as three states: 0 is x, 1 is y and 2 is the end. It holds a bare pointer, so the
// point must outlive it.
class PointIterator : public VirtualIterator<Real> {
public:
  explicit PointIterator(Point<Real>* point) : point_(point) {}
  bool More() const override { return index_ < 2; }
  // The modulo makes a step from the end start again at x. Advance tests More before each step, so
  // it stops at the end and does not wrap.
  void Next() override { index_ = (index_ + 1) % 3; }
  void Advance(std::int32_t count) override {
    for (std::int32_t n = 0; n < count && More(); ++n) Next();
  }
  void ToEnd() override { index_ = 2; }
  const Real& Current() const override { return index_ == 0 ? point_->x : point_->y; }
  Real& CurrentForWrite() override { return index_ == 0 ? point_->x : point_->y; }
  void Insert(const Real& value) override {
    // Overwrites the current coordinate without moving on. At the end the value is dropped.
    if (More()) CurrentForWrite() = value;
  }
  void InsertHandle(AutoPtr<Real> handle) override {
    if (handle) Insert(*handle);
  }

private:
  Point<Real>* point_;
  std::int32_t index_ = 0;
};

}  // namespace

// --- Transform -------------------------------------------------------------

bool TransformInParent::operator==(const TransformInParent& other) const {
  // This closeness is not transitive: x origins 0, 0.08 and 0.16 match as neighbours, but the
  // outer two differ. The default test of StreamableDefaultTemplate uses it too, so an unrotated
  // origin of (0.05, 0) counts as the default.
  return std::fabs(origin.x - other.origin.x) <= 0.1f && std::fabs(origin.y - other.origin.y) <= 0.1f &&
         rotation == other.rotation;
}

void TransformInParent::Stream(TXK::Stream& stream) {
  if (stream.version > 2)
    stream.StreamPointWithDefault(origin, Key("Origin", 0), Point<Real>{});
  else
    stream.StreamPoint(origin, Key("Origin", 0));
  // The point calls return on mode 2 by themselves, while the integer needs this guard, so a mode
  // 2 pass touches neither field.
  if (stream.mode != 2) stream.StreamIntegerWithDefault(&rotation, Key("Rotation", 1), 0);
}

// --- Rectangles and directions --------------------------------------------

void RotateRectangleMinus90(Rectangle<Real>& r) {
  const Rectangle<Real> o = r;
  // The fields run top, bottom, left, right. A point (x, y) goes to (y, -x), so top 0, bottom 10,
  // left 0, right 30 becomes -30, 0, 0, 10.
  r = {-o.right, -o.left, o.top, o.bottom};
}

void RotateRectangle90(Rectangle<Real>& r) {
  const Rectangle<Real> o = r;
  // A point (x, y) goes to (-y, x): top 0, bottom 10, left 0, right 30 becomes 0, 30, -10, 0.
  r = {o.left, o.right, -o.bottom, -o.top};
}

void RotateRectangle180(Rectangle<Real>& r) {
  const Rectangle<Real> o = r;
  // Negating swaps the roles of opposite edges, which keeps top above bottom and left before
  // right.
  r = {-o.bottom, -o.top, -o.right, -o.left};
}

void RotateRectangle(Rectangle<Real>& r, std::int32_t rotation) {
  if (rotation == -90)
    RotateRectangleMinus90(r);
  else if (rotation == 90)
    RotateRectangle90(r);
  else if (rotation == 180)
    RotateRectangle180(r);
}

std::int32_t MapStrikeDirection(const Matrix& matrix, std::int32_t direction, Real angle) {
  if (direction < 1 || direction > 4) return direction;
  // Entry n belongs to direction code n + 1, so the order must follow StrikeDirection.
  static constexpr Point<Real> kVectors[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  Matrix m = matrix;
  if (angle != 0) m.Rotate(angle);
  Point<Real> v = m.TransformPoint(kVectors[direction - 1]);
  // Taking the translation off again leaves a pure direction, whatever the place of the strike.
  v.x -= m.tx;
  v.y -= m.ty;
  // The tests expect unit length. A matrix that doubles sizes turns (0, -1) into (0, -2), nothing
  // matches, and the code comes back unchanged.
  if (RealsClose(v.x, -1)) return kStrikeTowardMinusX;
  if (RealsClose(v.x, 1)) return kStrikeTowardPlusX;
  if (RealsClose(v.y, -1)) return kStrikeTowardMinusY;
  if (RealsClose(v.y, 1)) return kStrikeTowardPlusY;
  return direction;
}

// --- Strike ----------------------------------------------------------------

VirtualStrike::VirtualStrike(StrikeCursor parentCursor, const TransformInParent& transform,
                             const Rectangle<Real>& bounds)
    : transform_(transform.origin, transform.rotation), bounds_(bounds) {
  // The index is not taken over and stays 0, unlike in SetParentCursor.
  parent_.list = parentCursor.list;
  parent_.node = parentCursor.node;
}

// The copy refers to the same parent place as its source until new cursors are set, though it has
// not been put in that list.
VirtualStrike::VirtualStrike(const VirtualStrike& other)
    : TXKAlloc::Object(),
      MTaggedStreamable(),
      transform_(other.transform_),
      bounds_(other.bounds_),
      parent_(other.parent_) {}

void VirtualStrike::Stream(TXK::Stream& stream) {
  if (stream.version > 2) {
    stream.StreamTransformWithDefault(transform_, Key("Transform", 0));
    stream.StreamRectangleWithDefault(bounds_, Key("Bounds", 1), Rectangle<Real>{});
  } else {
    stream.StreamObject(&transform_, Key("Transform", 0));
    stream.StreamRectangle(bounds_, Key("Bounds", 1));
  }
}

std::int32_t VirtualStrike::LocalDirection(std::int32_t direction) const {
  return MapStrikeDirection(RootToLocalMatrix(), direction, 0);
}

bool VirtualStrike::IsEquivalent(const VirtualStrike& other) const {
  const char* mine = Tag(3);
  const char* theirs = other.Tag(3);
  // A strike without a tag is equivalent to nothing, not even to itself.
  if (mine == nullptr || theirs == nullptr || std::strcmp(mine, theirs) != 0) return false;
  if (transform_ != other.transform_) return false;
  const Rectangle<Real>& a = bounds_;
  const Rectangle<Real>& b = other.bounds_;
  if (BoundClose(a.top, b.top) && BoundClose(a.bottom, b.bottom) && BoundClose(a.left, b.left) &&
      BoundClose(a.right, b.right))
    return true;
  // Bounds that are all near zero match any others, so 0, 0, 0, 0 is equivalent to 0, 10, 0, 30.
  // Children are not compared here.
  return NearZero(b) || NearZero(a);
}

void VirtualStrike::SetCursors(const StrikeCursor& parentCursor, const StrikeCursor&) {
  SetParentCursor(parentCursor.list, parentCursor.node, parentCursor.index);
}

void VirtualStrike::ParentCursor(StrikeCursor& cursor) const {
  // The caller's index is left as it was.
  cursor.list = parent_.list;
  cursor.node = parent_.node;
}

void VirtualStrike::SetParentCursor(StrikeList* list, StrikeList::NodeBase* node, std::int32_t index) {
  parent_ = {list, node, index};
}

const StrikeList& VirtualStrike::ConstChildren() const {
  throw ProgrammerException(kVirtualStrikeSource, kConstChildrenLine);
}

StrikeList& VirtualStrike::Children() { throw ProgrammerException(kVirtualStrikeSource, kChildrenLine); }

Point<Real> VirtualStrike::ParentToLocal(const Point<Real>& point) const {
  // Undoes the placement in reverse: first the origin, then the opposite turn. With origin (10,
  // 20) and rotation 180, the point (13, 24) becomes (3, 4) and then (-3, -4).
  Point<Real> p{point.x - transform_.origin.x, point.y - transform_.origin.y};
  Real angle = 0;
  if (transform_.rotation == 90)
    angle = -90;
  else if (transform_.rotation == 180)
    angle = 180;
  else if (transform_.rotation == -90)
    angle = 90;
  if (!RealsClose(angle, 0)) p = Matrix::MakeRotation(angle).TransformPoint(p);
  return p;
}

const VirtualStrike* VirtualStrike::Parent() const {
  StrikeCursor cursor;
  ParentCursor(cursor);
  // The sentinel marks the end of the list and holds no strike, so it counts as no parent.
  if (cursor.list == nullptr || cursor.node == nullptr || cursor.node == cursor.list->Sentinel()) return nullptr;
  return StrikeList::Value(cursor.node).Get();
}

const VirtualStrike* VirtualStrike::Ancestor(std::int32_t levels) const {
  const VirtualStrike* current = this;
  // A negative count climbs as far as its positive twin. The 64-bit type is needed because the
  // lowest 32-bit value has no positive counterpart in 32 bits.
  const std::int64_t count = levels < 0 ? -static_cast<std::int64_t>(levels) : levels;
  for (std::int64_t n = 0; n < count; ++n) {
    const VirtualStrike* up = current->Parent();
    if (up == nullptr) break;
    current = up;
  }
  return current;
}

VirtualStrike* VirtualStrike::Ancestor(std::int32_t levels) {
  return const_cast<VirtualStrike*>(static_cast<const VirtualStrike*>(this)->Ancestor(levels));
}

Rectangle<Real> VirtualStrike::BoundsInParent() const {
  Rectangle<Real> r = bounds_;
  // The turn is about the strike's own origin, so it must come before the shift. Bounds 0, 10, 0,
  // 30 with rotation 90 and origin (100, 50) become 0, 30, -10, 0 and then 50, 80, 90, 100.
  RotateRectangle(r, transform_.rotation);
  r.top += transform_.origin.y;
  r.bottom += transform_.origin.y;
  r.left += transform_.origin.x;
  r.right += transform_.origin.x;
  return r;
}

void VirtualStrike::ParentRectToLocal(Rectangle<Real>& rectangle) const {
  const Rectangle<Real> r = rectangle;
  // A rectangle closed to a point is mapped once, so its edges come out exactly equal.
  if (RealsClose(r.left, r.right) && RealsClose(r.top, r.bottom)) {
    const Point<Real> p = ParentToLocal({r.left, r.top});
    rectangle = {p.y, p.y, p.x, p.x};
    return;
  }
  const Point<Real> corners[4] = {ParentToLocal({r.left, r.top}), ParentToLocal({r.right, r.top}),
                                  ParentToLocal({r.left, r.bottom}), ParentToLocal({r.right, r.bottom})};
  // A turn changes which corner is the top left one, so the edges are gathered from all four.
  // ParentToLocal is virtual, and this holds for overrides too.
  Rectangle<Real> out{corners[0].y, corners[0].y, corners[0].x, corners[0].x};
  for (int i = 1; i < 4; ++i) {
    TakeMin(out.top, corners[i].y);
    TakeMax(out.bottom, corners[i].y);
    TakeMin(out.left, corners[i].x);
    TakeMax(out.right, corners[i].x);
  }
  rectangle = out;
}

Matrix VirtualStrike::LevelMatrix() const {
  Matrix m;
  if (IsAxisRotation(transform_.rotation)) m.Rotate(static_cast<Real>(transform_.rotation));
  // Translating first would let the rotation turn the origin as well.
  m.Translate(transform_.origin);
  return m;
}

Matrix VirtualStrike::LocalToRootMatrix() const {
  Matrix m;
  // Goes from this strike outwards, the topmost placement included.
  for (const VirtualStrike* level = this; level != nullptr; level = level->Parent()) m.PostConcat(level->LevelMatrix());
  return m;
}

Matrix VirtualStrike::RootToLocalMatrix() const {
  const VirtualStrike* parent = Parent();
  // The recursion ends here, so the topmost strike's own placement takes no part.
  if (parent == nullptr) return Matrix();
  Matrix m = parent->RootToLocalMatrix();
  // Each level undoes its origin before its rotation, the reverse of LevelMatrix.
  m.PostConcat(Matrix(1, 0, 0, 1, -transform_.origin.x, -transform_.origin.y));
  if (transform_.rotation != 0) m.PostConcat(Matrix::MakeRotation(static_cast<Real>(-transform_.rotation)));
  return m;
}

// --- Containers and stream operations --------------------------------------

Real& RectangleIterator::Current() const {
  // The order differs from the field order of Rectangle. The end state also answers with bottom,
  // so callers test More first.
  switch (index_) {
    case 0: return rectangle_->left;
    case 1: return rectangle_->top;
    case 2: return rectangle_->right;
    default: return rectangle_->bottom;
  }
}

AutoPtr<VirtualIterator<Real>> PointRealContainer::NewIterator() {
  return AutoPtr<VirtualIterator<Real>>(new PointIterator(point_));
}

void Stream::StreamTransformWithDefault(TransformInParent& transform, const StreamKey& key) {
  const AutoPtr<StreamableDefault> defaults(new StreamableDefaultTemplate<TransformInParent>());
  StreamObjectWithDefault(transform, key, *defaults);
}

void Stream::StreamPoint(Point<Real>& point, const StreamKey& key) {
  if (mode == 2) return;
  const RealContainer container(new PointRealContainer(&point));
  StreamRealContainer(container, key);
}

void Stream::StreamPointWithDefault(Point<Real>& point, const StreamKey& key, const Point<Real>& defaults) {
  if (mode == 2) return;
  const RealContainer container(new PointRealContainer(&point));
  // The fallback works on its own copy, so the caller's default need not outlive this call.
  const RealContainer fallback(new PointRealContainer(defaults));
  StreamRealArrayWithDefault(container, key, fallback);
}

void Stream::StreamRectangle(Rectangle<Real>& rectangle, const StreamKey& key) {
  if (mode == 2) return;
  const RealContainer container(new SimpleVirtualContainer<Rectangle<Real>>(&rectangle));
  StreamRealContainer(container, key);
}

void Stream::StreamRectangleWithDefault(Rectangle<Real>& rectangle, const StreamKey& key,
                                        const Rectangle<Real>& defaults) {
  if (mode == 2) return;
  const RealContainer container(new SimpleVirtualContainer<Rectangle<Real>>(&rectangle));
  const RealContainer fallback(new SimpleVirtualContainer<Rectangle<Real>>(defaults));
  StreamRealArrayWithDefault(container, key, fallback);
}

}  // namespace TXK
