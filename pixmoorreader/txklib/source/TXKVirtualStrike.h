// The root class of the rendered strike tree: a strike's placement in its
// parent, its bounds, the link back to its parent and the geometry that maps
// points, rectangles and directions between a strike, its parent and the
// root of the tree.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKFeatures.h"
#include "TXKList.h"
#include "TXKMatrix.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"
#include "TXKVirtualContainer.h"

namespace TXK {

class VirtualStrike;
class StyleSheet;
using StrikeList = List<AutoPtr<VirtualStrike>>;

inline constexpr const char* kVirtualStrikeSource = "..\\source\\TXKVirtualStrike";
inline constexpr std::int32_t kChildrenLine = 177;
inline constexpr std::int32_t kConstChildrenLine = 189;

// A place in the strike tree: the list, the node holding the strike, and an
// index word that no iterator operation reads.
struct StrikeCursor {
  StrikeList* list = nullptr;
  StrikeList::NodeBase* node = nullptr;
  std::int32_t index = 0;
};

// The four axis directions.
enum StrikeDirection : std::int32_t {
  kStrikeTowardMinusY = 1,
  kStrikeTowardPlusY = 2,
  kStrikeTowardMinusX = 3,
  kStrikeTowardPlusX = 4,
};

// The class tags of the concrete strikes: the short form from stream
// version 3 on, the long form before.
struct StrikeTag {
  const char* shortTag;
  const char* longTag;
  const char* For(std::int32_t version) const { return version > 2 ? shortTag : longTag; }
};
inline constexpr StrikeTag kFrameStrikeTag{"F", "FrameStrike"};
inline constexpr StrikeTag kLineStrikeTag{"L", "LineStrike"};
inline constexpr StrikeTag kRowColStrikeTag{"R", "RowColStrike"};
inline constexpr StrikeTag kPathSelectGroupCharacterStrikeTag{"PC", "PathSelectGroupCharacter"};
inline constexpr StrikeTag kBoxSelectGroupCharacterStrikeTag{"BC", "BoxSelectGroupCharacter"};
inline constexpr StrikeTag kGlyphStrikeTag{"G", "GlyphStrike"};
inline constexpr StrikeTag kGroupGlyphStrikeTag{"GG", "GroupGlyph"};
inline constexpr StrikeTag kSegmentStrikeTag{"S", "Segment"};

// Where a strike sits in its parent: a strike point p lies at
// R(rotation) p + origin. Only 0, 90, -90 and 180 rotate; the geometry
// treats every other value as 0.
class TransformInParent : public MStreamable {
public:
  TransformInParent() = default;
  TransformInParent(Point<Real> origin, std::int32_t rotation) : origin(origin), rotation(rotation) {}
  TransformInParent(const TransformInParent&) = default;
  TransformInParent& operator=(const TransformInParent&) = default;

  void Stream(TXK::Stream& stream) override;
  // Origins within 0.1 on each axis (inclusive), identical rotations.
  bool operator==(const TransformInParent& other) const;
  bool operator!=(const TransformInParent& other) const { return !(*this == other); }

  Point<Real> origin{};
  std::int32_t rotation = 0;
};

// The paint a played path is filled with: the fill switch, the fill paint
// (shared) and the style sheet it came from.
struct OutlinePaintRecord {
  bool fill = false;
  AutoPtr<VirtualPaint> fillPaint;
  const StyleSheet* style = nullptr;
};

// The outline player: the outline operations first (slots 0 to 13), then
// the strike visitor (slots 14 to 19). Points are in the glyph space of the
// call. A group is visited with phase 0 before its children and 1 after
// them; a glyph with the value 2. Filled polygons arrive as BeginPath,
// MoveTo, LineTo..., ClosePath, SetStyle, EndPath.
class VirtualStrikeOutlinePlayer {
public:
  virtual ~VirtualStrikeOutlinePlayer() {}                      // 0
  virtual bool Query1() const { return false; }                 // 1
  virtual bool Query2(std::int32_t) const { return true; }      // 2
  virtual void SetStyle(const OutlinePaintRecord&) {}           // 3
  virtual void BeginPath() {}                                   // 4
  virtual void MoveTo(const Point<Real>&) {}                    // 5
  virtual void LineTo(const Point<Real>&) {}                    // 6
  virtual void CurveTo(const Point<Real>&, const Point<Real>&,  // 7
                       const Point<Real>&) {}
  virtual void NewSubpath() {}                                                 // 8
  virtual void ClosePath() {}                                                  // 9
  virtual void SetLineWidth(Real) {}                                           // 10
  virtual void Stroke() {}                                                     // 11
  virtual void SetMatrix(const Matrix&) {}                                     // 12
  virtual void EndPath() {}                                                    // 13
  virtual void VisitGlyph(VirtualStrike& strike, std::int32_t value) = 0;      // 14
  virtual void VisitSegment(VirtualStrike& strike, std::int32_t phase) = 0;    // 15
  virtual void VisitLine(VirtualStrike& strike, std::int32_t phase) = 0;       // 16
  virtual void VisitFrame(VirtualStrike& strike, std::int32_t phase) = 0;      // 17
  virtual void VisitRowColumn(VirtualStrike& strike, std::int32_t phase) = 0;  // 18
  virtual void VisitGroup(VirtualStrike& strike, std::int32_t phase) = 0;      // 19
};

using StrikeRectangles = Array<Rectangle<Real>>;

// Rectangle rotations in place.
void RotateRectangleMinus90(Rectangle<Real>& r);
void RotateRectangle90(Rectangle<Real>& r);
void RotateRectangle180(Rectangle<Real>& r);
// By 90, -90 or 180; other rotations leave the rectangle.
void RotateRectangle(Rectangle<Real>& r, std::int32_t rotation);

// Maps a direction code through a matrix (rotated first by angle when it is
// not 0); codes outside 1 to 4 and directions off the axes come back as
// given.
std::int32_t MapStrikeDirection(const Matrix& matrix, std::int32_t direction, Real angle);

class VirtualStrike : public TXKAlloc::Object, public MTaggedStreamable {
public:
  VirtualStrike() = default;
  VirtualStrike(StrikeCursor parentCursor, const TransformInParent& transform, const Rectangle<Real>& bounds);
  VirtualStrike(const VirtualStrike& other);
  VirtualStrike& operator=(const VirtualStrike&) = delete;
  ~VirtualStrike() override {}

  // Slot 2: "Transform" and "Bounds".
  void Stream(TXK::Stream& stream) override;
  // Slot 6 stays with the concrete classes.

  virtual void MoveX(Real dx) { transform_.origin.x += dx; }
  virtual void SetX(Real x) { transform_.origin.x = x; }
  virtual Real GetX() const { return transform_.origin.x; }
  // A direction of the root's coordinates in this strike's.
  virtual std::int32_t LocalDirection(std::int32_t direction) const;
  virtual bool IsEquivalent(const VirtualStrike& other) const;
  virtual void SetCursors(const StrikeCursor& parentCursor, const StrikeCursor& ownCursor);
  // Whether a rectangle given in parent coordinates meets the strike.
  virtual bool Intersects(Real top, Real bottom, Real left, Real right) const = 0;
  // Appends the strike's rectangles of a kind.
  virtual void AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const = 0;
  // Where the strike's parent sits: the list holding the parent and its node
  // (null at the top level).
  virtual void ParentCursor(StrikeCursor& cursor) const;
  virtual void SetParentCursor(StrikeList* list, StrikeList::NodeBase* node, std::int32_t index);
  virtual std::int32_t ChildCount() const { return 0; }
  // The child list; a strike without one throws.
  virtual const StrikeList& ConstChildren() const;
  virtual StrikeList& Children();
  virtual AutoPtr<VirtualStrike> Clone() const = 0;
  virtual void Accept(VirtualStrikeOutlinePlayer& player) = 0;
  virtual Point<Real> ParentToLocal(const Point<Real>& point) const;

  StrikeList* ChildList() { return &Children(); }
  bool HasChildren() const { return ChildCount() > 0; }
  const TransformInParent& Transform() const { return transform_; }
  void SetTransform(const TransformInParent& transform) { transform_ = transform; }
  const Rectangle<Real>& Bounds() const { return bounds_; }
  void SetBounds(const Rectangle<Real>& bounds) { bounds_ = bounds; }
  void SetOrigin(const Point<Real>& origin) { transform_.origin = origin; }
  const StrikeCursor& StoredParentCursor() const { return parent_; }

  // The strike |levels| levels up; the climb stops at the topmost strike.
  VirtualStrike* Ancestor(std::int32_t levels);
  const VirtualStrike* Ancestor(std::int32_t levels) const;
  // The strike above, or null at the top.
  const VirtualStrike* Parent() const;
  Rectangle<Real> BoundsInParent() const;
  // In place: the bounding rectangle in strike coordinates of a rectangle
  // given in parent coordinates.
  void ParentRectToLocal(Rectangle<Real>& rectangle) const;
  Matrix LocalToRootMatrix() const;
  Matrix RootToLocalMatrix() const;
  // The placement of this level alone: rotation, then origin.
  Matrix LevelMatrix() const;

protected:
  TransformInParent transform_;
  Rectangle<Real> bounds_{};
  StrikeCursor parent_;
};

// A rectangle as a container of four reals: left, top, right, bottom, then
// the end; a step from the end starts again at left.
class RectangleIterator {
public:
  using value_type = Real;
  explicit RectangleIterator(Rectangle<Real>* rectangle, std::int32_t index = 0)
      : rectangle_(rectangle), index_(index) {}
  bool More() const { return index_ < 4; }
  void Next() { index_ = (index_ + 1) % 5; }
  void Advance(std::int32_t count) {
    for (std::int32_t n = 0; n < count && More(); ++n) Next();
  }
  void ToEnd() { index_ = 4; }
  Real& Current() const;
  void InsertCopy(const Real& value) {
    if (More()) Current() = value;
  }
  std::int32_t Index() const { return index_; }

private:
  Rectangle<Real>* rectangle_;
  std::int32_t index_;
};

template <>
class SimpleVirtualIterator<RectangleIterator> : public VirtualIterator<Real> {
public:
  explicit SimpleVirtualIterator(const RectangleIterator& it) : it_(it) {}
  bool More() const override { return it_.More(); }
  void Next() override { it_.Next(); }
  void Advance(std::int32_t count) override { it_.Advance(count); }
  void ToEnd() override { it_.ToEnd(); }
  const Real& Current() const override { return it_.Current(); }
  Real& CurrentForWrite() override { return it_.Current(); }
  void Insert(const Real& value) override { it_.InsertCopy(value); }
  void InsertHandle(AutoPtr<Real> handle) override {
    if (handle) Insert(*handle);
  }

private:
  RectangleIterator it_;
};

template <>
class SimpleVirtualContainer<Rectangle<Real>> : public VirtualContainer<Real> {
public:
  explicit SimpleVirtualContainer(Rectangle<Real>* rectangle) : rectangle_(rectangle) {}
  // Over a copy of its own (a default that a stream may keep).
  explicit SimpleVirtualContainer(const Rectangle<Real>& value) : own_(value), rectangle_(&own_) {}
  AutoPtr<VirtualIterator<Real>> NewIterator() override {
    return AutoPtr<VirtualIterator<Real>>(new SimpleVirtualIterator<RectangleIterator>(RectangleIterator(rectangle_)));
  }
  // Collapses the rectangle: top := bottom, left := right.
  void Clear(std::int32_t) override {
    rectangle_->top = rectangle_->bottom;
    rectangle_->left = rectangle_->right;
  }

private:
  Rectangle<Real> own_{};
  Rectangle<Real>* rectangle_;
};

// A point as a container of two reals: x, y.
class PointRealContainer : public VirtualContainer<Real> {
public:
  explicit PointRealContainer(Point<Real>* point) : point_(point) {}
  explicit PointRealContainer(const Point<Real>& value) : own_(value), point_(&own_) {}
  AutoPtr<VirtualIterator<Real>> NewIterator() override;
  void Clear(std::int32_t) override {}

private:
  Point<Real> own_{};
  Point<Real>* point_;
};

template <>
class StreamableDefaultTemplate<TransformInParent> : public StreamableDefault {
public:
  bool IsDefault(const MStreamable& value) const override {
    return dynamic_cast<const TransformInParent&>(value) == TransformInParent();
  }
  void ResetToDefault(MStreamable& value) const override {
    TransformInParent& typed = dynamic_cast<TransformInParent&>(value);
    typed.~TransformInParent();
    ::new (static_cast<void*>(&typed)) TransformInParent();
  }
};

}  // namespace TXK
