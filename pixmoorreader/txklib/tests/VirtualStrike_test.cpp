// The strike tree base: placement, equivalence, the geometry between a
// strike, its parent and the root, and the stream form of its members.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "RecordingStream.h"
#include "TXKException.h"
#include "TXKForest.h"
#include "TXKVirtualStrike.h"

namespace {

using TXK::Matrix;
using TXK::Point;
using TXK::Real;
using TXK::Rectangle;
using TXK::TransformInParent;

// A leaf: the base's cursor, children and geometry as they stand.
class LeafStrike : public TXK::VirtualStrike {
public:
  // The tag pointer is stored without copying the text, so whatever is passed must outlive the
  // strike. The tests pass string literals, which do.
  explicit LeafStrike(const char* tag = "T") : tag_(tag) {}
  LeafStrike(TXK::StrikeCursor parent, const TransformInParent& t, const Rectangle<Real>& b, const char* tag = "T")
      : TXK::VirtualStrike(parent, t, b), tag_(tag) {}
  // A version above 2 gets the tag given at construction, while an older one gets one fixed long
  // name. Two leaves with different tags therefore answer alike for version 2 and below.
  const char* Tag(std::int32_t version) const override { return version > 2 ? tag_ : "LeafStrike"; }
  bool Intersects(Real, Real, Real, Real) const override { return false; }
  void AppendBounds(TXK::StrikeRectangles&, std::int32_t) const override {}
  // The copy constructor duplicates the placement and bounds held by the base and shares the tag
  // pointer. NodeStrike inherits this method, so its clone is a plain LeafStrike without the child
  // list.
  TXK::AutoPtr<TXK::VirtualStrike> Clone() const override {
    return TXK::AutoPtr<TXK::VirtualStrike>(new LeafStrike(*this));
  }
  void Accept(TXK::VirtualStrikeOutlinePlayer& player) override { player.VisitGlyph(*this, 2); }

private:
  const char* tag_;
};

// A strike with children, for building trees through the forest iterator.
class NodeStrike : public LeafStrike {
public:
  using LeafStrike::LeafStrike;
  // The count and both accessors read the same list, so they cannot disagree. A strike that leaves
  // the accessors alone gets the base's versions, which throw, as StrikesWithoutChildListThrow
  // checks.
  std::int32_t ChildCount() const override { return children.Size(); }
  TXK::StrikeList& Children() override { return children; }
  const TXK::StrikeList& ConstChildren() const override { return children; }
  TXK::StrikeList children;
};

// Rotation is in degrees. Only 0, 90, -90 and 180 have an effect, and another value such as 45
// places the strike unturned.
TransformInParent At(Real x, Real y, std::int32_t rotation = 0) { return TransformInParent({x, y}, rotation); }

// A tree built through the forest iterator, so every cursor is the one the
// engine records.
struct Tree {
  // Iterators are built on the address of this list and of its strikes' child lists, so a tree has
  // to stay in place while its iterators are in use.
  TXK::StrikeList top;

  // The empty parent cursor makes the new strike a root. After the insert the iterator stands on
  // the new strike, which is why callers can hand the result straight to StrikeAt or AddChild.
  TXK::ForestIterator AddTop(const TransformInParent& t) {
    TXK::ForestIterator it({}, {&top, top.Sentinel(), 0});
    auto* s = new NodeStrike;
    s->SetTransform(t);
    // The raw pointer passes to a counted handle here, so the placement is set before this point.
    it.Insert(TXK::AutoPtr<TXK::VirtualStrike>(s));
    return it;
  }
  static TXK::ForestIterator AddChild(const TXK::ForestIterator& parent, const TransformInParent& t,
                                      const Rectangle<Real>& bounds = {}) {
    // The downcast holds because AddTop and AddChild put nothing but NodeStrike objects into a
    // tree.
    auto* p = static_cast<NodeStrike*>(parent.Current()->Get());
    // The parent's cursor goes in along with the parent's child list. It gives the child its way
    // up, on which Parent(), Ancestor() and the root matrices depend.
    TXK::ForestIterator it(parent.CurrentCursor(), {&p->children, p->children.Sentinel(), 0});
    auto* s = new NodeStrike;
    s->SetTransform(t);
    s->SetBounds(bounds);
    it.Insert(TXK::AutoPtr<TXK::VirtualStrike>(s));
    return it;
  }
  static NodeStrike* StrikeAt(const TXK::ForestIterator& it) { return static_cast<NodeStrike*>(it.Current()->Get()); }
};

void ExpectPoint(const Point<Real>& p, Real x, Real y, Real tolerance = 1e-4f) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
}

TEST(TransformInParent, EqualityToleratesOriginsWithinATenth) {
  struct Case {
    TransformInParent a, b;
    bool equal;
  };
  const Case cases[] = {
      {At(10, 20), At(10.09f, 20), true},       {At(10, 20), At(10, 19.91f), true},
      {At(10, 20), At(10.11f, 20), false},      {At(10, 20), At(10, 20.11f), false},
      {At(0, 0, 90), At(0, 0, -90), false},     {At(0, 0, 180), At(0.05f, -0.05f, 180), true},
      {TransformInParent(), At(0, 0, 0), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.origin.x << "," << c.a.origin.y << " vs " << c.b.origin.x << ","
                                   << c.b.origin.y;
    // The swapped comparison checks that the tolerance works the same from either side.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
  const TXK::StreamableDefaultTemplate<TransformInParent> defaults;
  // The y of 0.1 lies right on the limit and still counts as default, whereas the 0.11 in the
  // cases above is already too far.
  TransformInParent nearDefault = At(0.05f, 0.1f);
  EXPECT_TRUE(defaults.IsDefault(nearDefault));
  TransformInParent rotated = At(3, 4, 90);
  EXPECT_FALSE(defaults.IsDefault(rotated));
  defaults.ResetToDefault(rotated);
  EXPECT_EQ(rotated.rotation, 0);
  EXPECT_EQ(rotated.origin.x, 0);
}

TEST(VirtualStrike, StrikeWithoutParentMapsOnlyByItsOwnPlacement) {
  // With no parent, the map from the root is the identity, yet the map to the root still applies
  // the strike's own placement. Turning (1, 2) by 90 gives (-2, 1), and the origin (5, 7) moves it
  // to (3, 8). For a placed root the two matrices are thus not inverse.
  LeafStrike s({}, At(5, 7, 90), {});
  EXPECT_EQ(s.RootToLocalMatrix(), Matrix());
  const Point<Real> p = s.LocalToRootMatrix().TransformPoint({1, 2});
  ExpectPoint(p, 5 - 2, 7 + 1);
  // The strike is turned by 90, but its directions stay unchanged because there is no parent above
  // it to turn against.
  for (std::int32_t d = 0; d <= 5; ++d) EXPECT_EQ(s.LocalDirection(d), d);
  // The climb ends at the topmost strike instead of returning null, and a negative count does not
  // move at all.
  EXPECT_EQ(s.Ancestor(3), &s);
  EXPECT_EQ(s.Ancestor(-3), &s);
  EXPECT_FALSE(s.HasChildren());
}

TEST(VirtualStrike, EquivalenceComparesTagTransformAndRoundedBounds) {
  const Rectangle<Real> base{10, 20, 30, 40};
  struct Case {
    const char* name;
    const char* otherTag;
    TransformInParent otherTransform;
    Rectangle<Real> mine, theirs;
    bool equivalent;
  };
  // A side of 10.49 still matches 10, but 30.5 no longer matches 30. A rectangle that is all zero,
  // on either side of the comparison, matches the base bounds as well, and 0.004 is small enough
  // to count as zero. Tag and placement must agree whatever the bounds are.
  const Case cases[] = {
      {"0.49 on every side", "T", At(1, 1), base, {10.49f, 20.49f, 30.49f, 40.49f}, true},
      {"0.5 on one side", "T", At(1, 1), base, {10, 20, 30.5f, 40}, false},
      {"0.5 but theirs all zero", "T", At(1, 1), base, {0, 0, 0, 0.004f}, true},
      {"0.5 but mine all zero", "T", At(1, 1), {}, base, true},
      {"other tag", "U", At(1, 1), base, base, false},
      {"origin 0.11 apart", "T", At(1.11f, 1), base, base, false},
      {"rotation differs", "T", At(1, 1, 180), base, base, false},
  };
  for (const Case& c : cases) {
    LeafStrike a({}, At(1, 1), c.mine, "T");
    LeafStrike b({}, c.otherTransform, c.theirs, c.otherTag);
    EXPECT_EQ(a.IsEquivalent(b), c.equivalent) << c.name;
  }
}

TEST(VirtualStrike, RotationsOutsideTheFourAreNone) {
  const Rectangle<Real> bounds{-10, 2, 0, 30};
  // 270 is not taken as -90. Like 45 it leaves the strike unturned, so the bounds merely shift by
  // the origin: top -10 + 200 = 190 and right 30 + 100 = 130.
  for (std::int32_t rotation : {0, 270, 45}) {
    LeafStrike s({}, At(100, 200, rotation), bounds);
    const Rectangle<Real> r = s.BoundsInParent();
    EXPECT_EQ(r.top, 190);
    EXPECT_EQ(r.bottom, 202);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 130);
    ExpectPoint(s.ParentToLocal({103, 204}), 3, 4);
    ExpectPoint(s.LocalToRootMatrix().TransformPoint({3, 4}), 103, 204);
  }
}

TEST(VirtualStrike, AxisRotationsMapBoundsAndPoints) {
  const Rectangle<Real> bounds{-10, 2, 0, 30};  // x 0..30, y -10..2
  struct Case {
    std::int32_t rotation;
    Rectangle<Real> inParent;  // before the origin (100, 200)
    Point<Real> local, parent;
  };
  // A turn by 90 sends (x, y) to (-y, x). The x range 0..30 becomes the y range, and the y range
  // -10..2 becomes x -2..10, which gives {0, 30, -2, 10} in the order top, bottom, left, right.
  const Case cases[] = {
      {90, {0, 30, -2, 10}, {3, 4}, {100 - 4, 200 + 3}},
      {-90, {-30, 0, -10, 2}, {3, 4}, {100 + 4, 200 - 3}},
      {180, {-2, 10, -30, 0}, {3, 4}, {100 - 3, 200 - 4}},
  };
  for (const Case& c : cases) {
    LeafStrike s({}, At(100, 200, c.rotation), bounds);
    const Rectangle<Real> r = s.BoundsInParent();
    EXPECT_EQ(r.top, c.inParent.top + 200) << c.rotation;
    EXPECT_EQ(r.bottom, c.inParent.bottom + 200) << c.rotation;
    EXPECT_EQ(r.left, c.inParent.left + 100) << c.rotation;
    EXPECT_EQ(r.right, c.inParent.right + 100) << c.rotation;
    ExpectPoint(s.LocalToRootMatrix().TransformPoint(c.local), c.parent.x, c.parent.y);
    ExpectPoint(s.ParentToLocal(c.parent), c.local.x, c.local.y);

    // The parent's rectangle back in strike coordinates is the strike's own.
    Rectangle<Real> back = r;
    // The call rewrites its argument, so it works on a copy of the parent's rectangle.
    s.ParentRectToLocal(back);
    EXPECT_NEAR(back.top, bounds.top, 1e-3f) << c.rotation;
    EXPECT_NEAR(back.bottom, bounds.bottom, 1e-3f) << c.rotation;
    EXPECT_NEAR(back.left, bounds.left, 1e-3f) << c.rotation;
    EXPECT_NEAR(back.right, bounds.right, 1e-3f) << c.rotation;
  }
  // A degenerate rectangle maps its one corner.
  LeafStrike s({}, At(100, 200, 90), bounds);
  // Relative to the origin the corner is x -3, y 4, and undoing the turn by 90 gives x 4, y 3. The
  // height of 0.004 would become a width, yet left and right must come out identical, so a height
  // this small counts as none.
  Rectangle<Real> point{204, 204.004f, 97, 97};
  s.ParentRectToLocal(point);
  EXPECT_NEAR(point.top, 3, 1e-4f);
  EXPECT_EQ(point.top, point.bottom);
  EXPECT_NEAR(point.left, 4, 1e-4f);
  EXPECT_EQ(point.left, point.right);
}

TEST(VirtualStrike, RectangleRotationsInPlace) {
  // The rectangle spans x 3..4 and y 1..2. Negating a range also swaps its ends, so top stays
  // below bottom in value and left below right: y 1..2 turned by 90 becomes x -2..-1, not -1..-2.
  Rectangle<Real> r{1, 2, 3, 4};
  TXK::RotateRectangleMinus90(r);
  EXPECT_EQ((std::vector<Real>{r.top, r.bottom, r.left, r.right}), (std::vector<Real>{-4, -3, 1, 2}));
  r = {1, 2, 3, 4};
  TXK::RotateRectangle90(r);
  EXPECT_EQ((std::vector<Real>{r.top, r.bottom, r.left, r.right}), (std::vector<Real>{3, 4, -2, -1}));
  r = {1, 2, 3, 4};
  TXK::RotateRectangle180(r);
  EXPECT_EQ((std::vector<Real>{r.top, r.bottom, r.left, r.right}), (std::vector<Real>{-2, -1, -4, -3}));
}

TEST(VirtualStrike, MapStrikeDirection) {
  struct Case {
    Real matrixRotation, angle;
    std::int32_t direction, expected;
  };
  // The matrix's turn and the extra angle add up: 90 from either one takes direction 4 to 2, and
  // 90 from both takes it on to 3. A turn of 45 changes nothing, and directions 0 and 5 stay as
  // they are under a quarter turn.
  const Case cases[] = {
      {90, 0, 4, 2},  {45, 0, 4, 4}, {0, 90, 4, 2}, {90, 90, 4, 3}, {-90, 0, 1, 3},
      {180, 0, 1, 2}, {90, 0, 0, 0}, {90, 0, 5, 5}, {0, 0, 3, 3},
  };
  for (const Case& c : cases) {
    Matrix m = Matrix::MakeRotation(c.matrixRotation);
    m.Translate(50, -70);  // the translation never turns a direction
    EXPECT_EQ(TXK::MapStrikeDirection(m, c.direction, c.angle), c.expected)
        << c.matrixRotation << " " << c.angle << " " << c.direction;
  }
}

TEST(VirtualStrike, MatrixTranslations) {
  Matrix m = Matrix::MakeRotation(90);
  Matrix pre = m;
  // PreTranslate moves the point before the rotation, so the zero point goes to (2, 3) and is then
  // turned to (-3, 2). Translate acts after the rotation and leaves the offset unturned.
  pre.PreTranslate(2, 3);
  Matrix post = m;
  post.Translate(Point<Real>{2, 3});
  ExpectPoint(pre.TransformPoint({0, 0}), -3, 2);
  ExpectPoint(post.TransformPoint({0, 0}), 2, 3);
}

TEST(VirtualStrike, LocalDirectionFollowsTheRotationsAbove) {
  Tree tree;
  TXK::ForestIterator root = tree.AddTop({});
  // Undoing the child's turn by 90 sends the root's direction (1, 0) to (0, -1), which is the
  // minus y expected below.
  TXK::ForestIterator child = Tree::AddChild(root, At(10, 10, 90));
  // Toward +x in the root is toward -y in a strike turned by 90.
  EXPECT_EQ(Tree::StrikeAt(child)->LocalDirection(TXK::kStrikeTowardPlusX), TXK::kStrikeTowardMinusY);
  EXPECT_EQ(Tree::StrikeAt(child)->Ancestor(1), Tree::StrikeAt(root));
  // Asking for more levels than the tree has yields the root, not null.
  EXPECT_EQ(Tree::StrikeAt(child)->Ancestor(5), Tree::StrikeAt(root));
}

TEST(VirtualStrike, ClassTagsByVersion) {
  // The short tags belong to versions 3 and 4 here, the long names to version 2.
  EXPECT_STREQ(TXK::kSegmentStrikeTag.For(3), "S");
  EXPECT_STREQ(TXK::kSegmentStrikeTag.For(2), "Segment");
  EXPECT_STREQ(TXK::kBoxSelectGroupCharacterStrikeTag.For(2), "BoxSelectGroupCharacter");
  EXPECT_STREQ(TXK::kGroupGlyphStrikeTag.For(4), "GG");
}

TEST(VirtualStrike, StrikesWithoutChildListThrow) {
  LeafStrike s;
  struct Case {
    bool constant;
    std::int32_t line;
  };
  // The line number carried by the exception tells the two accessors apart: 177 for the mutable
  // one and 189 for the constant one.
  for (const Case& c : {Case{false, 177}, Case{true, 189}}) {
    try {
      if (c.constant)
        static_cast<const TXK::VirtualStrike&>(s).ConstChildren();
      else
        s.Children();
      // This is reached only when the call returns normally. Without it a missing exception would
      // pass unnoticed.
      ADD_FAILURE() << "no exception for line " << c.line;
    } catch (const TXK::ProgrammerException& e) {
      EXPECT_EQ(e.File(), "..\\source\\TXKVirtualStrike");
      EXPECT_EQ(e.Line(), c.line);
    }
  }
}

TEST(VirtualStrike, StreamFormsByVersionAndPurpose) {
  struct Case {
    std::int32_t version, mode;
    const char* strike;
    const char* transform;
  };
  const Case cases[] = {
      {3, 0, "ObjectWithDefault:Transform RealArrayWithDefault:Bounds",
       "RealArrayWithDefault:Origin IntegerWithDefault:Rotation"},
      {2, 0, "Object:Transform RealContainer:Bounds", "RealContainer:Origin IntegerWithDefault:Rotation"},
      {3, 2, "ObjectWithDefault:Transform", ""},
      {2, 2, "Object:Transform", ""},
  };
  for (const Case& c : cases) {
    LeafStrike s({}, At(1, 2, 90), {3, 4, 5, 6});
    txktest::RecordingStream strikeStream(c.mode);
    strikeStream.version = c.version;
    s.Stream(strikeStream);
    EXPECT_EQ(strikeStream.Operations(), c.strike) << c.version << " " << c.mode;
    // The version recorded with each call is 2 even when the stream itself is at version 3.
    for (const auto& call : strikeStream.calls) EXPECT_EQ(call.version, 2) << call.key;

    // The recorder lists the transform as one call without descending into it, so its members are
    // checked through a stream of their own. In mode 2 the strike still writes its transform but
    // no bounds, and the transform writes nothing.
    TransformInParent t = At(1, 2, 90);
    txktest::RecordingStream transformStream(c.mode);
    transformStream.version = c.version;
    t.Stream(transformStream);
    EXPECT_EQ(transformStream.Operations(), c.transform) << c.version << " " << c.mode;
  }
}

TEST(VirtualStrike, RectangleContainerOrderAndWrap) {
  Rectangle<Real> r{1, 2, 3, 4};  // top, bottom, left, right
  TXK::SimpleVirtualContainer<Rectangle<Real>> container(&r);
  TXK::AutoPtr<TXK::VirtualIterator<Real>> it = container.NewIterator();
  std::vector<Real> seen;
  for (; it->More(); it->Next()) seen.push_back(it->Current());
  EXPECT_EQ(seen, (std::vector<Real>{3, 1, 4, 2}));  // left, top, right, bottom
  it->Next();                                        // from the end back to left
  ASSERT_TRUE(it->More());
  EXPECT_EQ(it->Current(), 3);
  // Advancing too far stops at the end and does not wrap. Only Next goes from the end back to
  // left, which is why it comes before the next Advance.
  it->Advance(10);
  EXPECT_FALSE(it->More());
  it->Next();
  it->Advance(2);
  it->CurrentForWrite() = 9;  // right, in place
  EXPECT_EQ(r.right, 9);
  // The four elements cannot be removed, so clearing makes the rectangle empty, with opposite
  // edges equal.
  container.Clear(0);
  EXPECT_EQ(r.top, r.bottom);
  EXPECT_EQ(r.left, r.right);
}

// Random trees of depth 5 under an unplaced root: the two root matrices are
// inverse, stepping down with ParentToLocal agrees with RootToLocalMatrix,
// and the bounds in the parent hold the mapped corners.
TEST(VirtualStrike, RandomTreesKeepTheGeometryConsistent) {
  // The fixed seed makes a failing trial repeatable with the same standard library. The
  // distributions may draw other values under another one.
  std::mt19937 random(73);
  std::uniform_real_distribution<Real> coordinate(-50, 50);
  std::uniform_int_distribution<int> rotationIndex(0, 3);
  std::uniform_int_distribution<int> width(1, 2);
  const std::int32_t rotations[4] = {0, 90, -90, 180};
  for (int trial = 0; trial < 1000; ++trial) {
    Tree tree;
    // The root has to be unplaced: its own placement would enter LocalToRootMatrix but not
    // RootToLocalMatrix, and their product would no longer be the identity.
    std::vector<std::vector<TXK::ForestIterator>> levels{{tree.AddTop({})}};
    for (int depth = 1; depth < 5; ++depth) {
      std::vector<TXK::ForestIterator> next;
      for (const TXK::ForestIterator& parent : levels.back()) {
        for (int n = width(random); n > 0; --n) {
          Real x0 = coordinate(random), x1 = coordinate(random), y0 = coordinate(random), y1 = coordinate(random);
          // Sorting each pair keeps top at or below bottom in value, and left at or below right.
          // The containment check further down relies on ordered bounds.
          const Rectangle<Real> bounds{std::min(y0, y1), std::max(y0, y1), std::min(x0, x1), std::max(x0, x1)};
          next.push_back(Tree::AddChild(
              parent, At(coordinate(random), coordinate(random), rotations[rotationIndex(random)]), bounds));
        }
      }
      // The new level is added only after the loop, because growing the outer vector inside it
      // could invalidate the reference to the level being walked.
      levels.push_back(next);
    }
    const Point<Real> rootPoint{coordinate(random), coordinate(random)};
    for (const auto& level : levels) {
      for (const TXK::ForestIterator& it : level) {
        const NodeStrike* s = Tree::StrikeAt(it);
        Matrix product = s->LocalToRootMatrix();
        product.PostConcat(s->RootToLocalMatrix());
        ASSERT_NEAR(product.a, 1, 1e-4f);
        ASSERT_NEAR(product.b, 0, 1e-4f);
        ASSERT_NEAR(product.c, 0, 1e-4f);
        ASSERT_NEAR(product.d, 1, 1e-4f);
        ASSERT_NEAR(product.tx, 0, 1e-4f);
        ASSERT_NEAR(product.ty, 0, 1e-4f);

        std::vector<const TXK::VirtualStrike*> chain;
        // The climb stops before the root, which has no parent and, being unplaced, adds nothing.
        // For the root itself the chain is empty and the point stays as it is.
        for (const TXK::VirtualStrike* up = s; up->Parent() != nullptr; up = up->Parent()) chain.push_back(up);
        Point<Real> stepped = rootPoint;
        // The chain was collected from the strike upward, so it is walked in reverse: each step
        // needs the point in the coordinates of that strike's parent.
        for (auto down = chain.rbegin(); down != chain.rend(); ++down) stepped = (*down)->ParentToLocal(stepped);
        const Point<Real> direct = s->RootToLocalMatrix().TransformPoint(rootPoint);
        ASSERT_NEAR(stepped.x, direct.x, 1e-3f);
        ASSERT_NEAR(stepped.y, direct.y, 1e-3f);

        const Rectangle<Real> b = s->Bounds();
        const Rectangle<Real> inParent = s->BoundsInParent();
        // Inside this block the name hides the loop's list of strikes and means the matrix from
        // the strike to its parent.
        const Matrix level = s->LevelMatrix();
        for (const Point<Real>& corner : {Point<Real>{b.left, b.top}, Point<Real>{b.right, b.top},
                                          Point<Real>{b.left, b.bottom}, Point<Real>{b.right, b.bottom}}) {
          const Point<Real> p = level.TransformPoint(corner);
          ASSERT_GE(p.x, inParent.left - 1e-3f);
          ASSERT_LE(p.x, inParent.right + 1e-3f);
          ASSERT_GE(p.y, inParent.top - 1e-3f);
          ASSERT_LE(p.y, inParent.bottom + 1e-3f);
        }
      }
    }
  }
}

}  // namespace
