// The group strike: its children's equivalence, bounds, hit tests, visits
// and searches, and its stream form read back through the strike factory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingStream.h"
#include "TXKException.h"
#include "TXKGroupStrike.h"
#include "TXKReadStreamProcess.h"
#include "TXKVirtualFile.h"

namespace {

using TXK::AutoPtr;
using TXK::Point;
using TXK::Real;
using TXK::Rectangle;
using TXK::TransformInParent;

// A leaf with a name that answers hits and bounds from its bounds in the
// parent, and counts the hit tests it is asked.
class TestLeaf : public TXK::VirtualStrike {
public:
  TestLeaf() = default;
  // The bounds are relative to the origin. A leaf at x 10 with bounds from 0 to 10 covers 10 to 20
  // in its parent.
  TestLeaf(std::string name, Point<Real> origin, Rectangle<Real> bounds) : name(std::move(name)) {
    SetOrigin(origin);
    SetBounds(bounds);
  }
  // Both spellings are registered in RegisterTestKinds, so a stream may use either one.
  const char* Tag(std::int32_t version) const override { return version > 2 ? "TL" : "TestLeaf"; }
  // The count goes up before the test, so a miss is counted too. Touching edges count as a hit,
  // because just a strict gap on one side rules it out.
  bool Intersects(Real top, Real bottom, Real left, Real right) const override {
    ++asked;
    const Rectangle<Real> b = BoundsInParent();
    return !(right < b.left || left > b.right || bottom < b.top || top > b.bottom);
  }
  void AppendBounds(TXK::StrikeRectangles& rectangles, std::int32_t) const override {
    rectangles.Append(BoundsInParent());
  }
  AutoPtr<TXK::VirtualStrike> Clone() const override { return AutoPtr<TXK::VirtualStrike>(new TestLeaf(*this)); }
  // Phase 2 marks a leaf in the recorded log, apart from the 0 and 1 with which a group opens and
  // closes.
  void Accept(TXK::VirtualStrikeOutlinePlayer& player) override { player.VisitGlyph(*this, 2); }
  // The name is not compared, so a leaf read from a stream can equal a named one built by hand.
  bool IsEquivalent(const TXK::VirtualStrike& other) const override {
    if (throwOnCompare) throw TXK::ProgrammerException("test", 1);
    return TXK::VirtualStrike::IsEquivalent(other);
  }

  std::string name;
  // Mutable because the hit test that counts itself is const.
  mutable int asked = 0;
  bool throwOnCompare = false;
};

class TestGroup : public TXK::GroupStrike {
public:
  TestGroup() = default;
  explicit TestGroup(std::string name, std::int32_t procession = 0, Point<Real> origin = {})
      : TXK::GroupStrike({}, TransformInParent(origin, 0), {}, procession), name(std::move(name)) {}
  const char* Tag(std::int32_t version) const override { return version > 2 ? "TG" : "TestGroup"; }
  AutoPtr<TXK::VirtualStrike> Clone() const override { return AutoPtr<TXK::VirtualStrike>(new TestGroup(*this)); }

  // The list takes ownership through the AutoPtr. The returned pointer keeps the child's concrete
  // type for the test and is good only as long as the group holds the child.
  template <class S>
  S* Add(S* child) {
    children_.Append(AutoPtr<TXK::VirtualStrike>(child));
    return child;
  }
  // The index has to lie between 0 and ChildCount() - 1, as the walk along the nodes does not
  // check it.
  TXK::VirtualStrike* At(int index) {
    TXK::StrikeList::NodeBase* n = children_.First();
    while (index-- > 0) n = n->next;
    return TXK::StrikeList::Value(n).Get();
  }
  std::string name;
};

std::string NameOf(const TXK::VirtualStrike& s) {
  if (auto* leaf = dynamic_cast<const TestLeaf*>(&s)) return leaf->name;
  if (auto* group = dynamic_cast<const TestGroup*>(&s)) return group->name;
  return "?";
}

// Writes every visit as name:phase, in order.
class RecordingPlayer : public TXK::VirtualStrikeOutlinePlayer {
public:
  void VisitGlyph(TXK::VirtualStrike& s, std::int32_t v) override { Log("glyph", s, v); }
  void VisitSegment(TXK::VirtualStrike& s, std::int32_t v) override { Log("segment", s, v); }
  void VisitLine(TXK::VirtualStrike& s, std::int32_t v) override { Log("line", s, v); }
  void VisitFrame(TXK::VirtualStrike& s, std::int32_t v) override { Log("frame", s, v); }
  void VisitRowColumn(TXK::VirtualStrike& s, std::int32_t v) override { Log("rowcol", s, v); }
  void VisitGroup(TXK::VirtualStrike& s, std::int32_t v) override { Log("group", s, v); }
  // A blank goes in front of each entry but the first, so the whole walk can be compared as one
  // string.
  void Log(const char* kind, TXK::VirtualStrike& s, std::int32_t v) {
    log += (log.empty() ? "" : " ") + std::string(kind) + "(" + NameOf(s) + "):" + std::to_string(v);
  }
  std::string log;
};

class NotNamed : public TXK::ChildMatcher {
public:
  // An empty name skips nobody among the children of AddRow, since they all have names.
  explicit NotNamed(std::string name) : name_(std::move(name)) {}
  bool Matches(const AutoPtr<TXK::VirtualStrike>& child) override { return NameOf(*child) != name_; }

private:
  std::string name_;
};

// Takes the sides in another order than Rectangle does: Box(110, 111, 1, 2) becomes {1, 2, 110,
// 111}, with top and bottom first.
Rectangle<Real> Box(Real left, Real right, Real top = 0, Real bottom = 10) { return {top, bottom, left, right}; }

// Three leaves of width 10 side by side at x 0, 10 and 20.
void AddRow(TestGroup& g) {
  g.Add(new TestLeaf("a", {0, 0}, Box(0, 10)));
  g.Add(new TestLeaf("b", {10, 0}, Box(0, 10)));
  g.Add(new TestLeaf("c", {20, 0}, Box(0, 10)));
}

// AddKind is static, so kinds added here are known to any factory used later. Each test that reads
// tags calls this itself and does not depend on another test having run.
void RegisterTestKinds() {
  TXK::StrikeFactory::AddKind({"TL", "TestLeaf"}, [] { return AutoPtr<TXK::VirtualStrike>(new TestLeaf()); });
  TXK::StrikeFactory::AddKind({"TG", "TestGroup"}, [] { return AutoPtr<TXK::VirtualStrike>(new TestGroup()); });
}

TEST(GroupStrike, EquivalenceGoesChildByChild) {
  struct Case {
    const char* name;
    std::vector<Real> mine, theirs;  // child origins
    std::int32_t theirProcession;
    bool throwing;
    bool equivalent;
  };
  const Case cases[] = {
      {"same children", {0, 10}, {0, 10}, 0, false, true},  {"other order", {0, 10}, {10, 0}, 0, false, false},
      {"one child fewer", {0, 10}, {0}, 0, false, false},   {"other procession", {0, 10}, {0, 10}, 1, false, false},
      {"a child throws", {0, 10}, {0, 10}, 0, true, false},
  };
  for (const Case& c : cases) {
    TestGroup a("a"), b("b", c.theirProcession);
    // In the throwing case the children are otherwise the same, so the exception alone makes the
    // answer false. It also must not escape from IsEquivalent.
    for (Real x : c.mine) a.Add(new TestLeaf("x", {x, 0}, Box(0, 5)))->throwOnCompare = c.throwing;
    for (Real x : c.theirs) b.Add(new TestLeaf("x", {x, 0}, Box(0, 5)));
    EXPECT_EQ(a.IsEquivalent(b), c.equivalent) << c.name;
  }
}

TEST(GroupStrike, ProcessionMergesTheChildrenBounds) {
  for (std::int32_t procession : {0, 1}) {
    TestGroup g("g", procession);
    // In the group a covers y -5 to 2 and x 0 to 10, b covers y -1 to 6 and x 30 to 40, and c
    // covers y 1 to 13 and x -4 to -1. Merged, that is top -5, bottom 13, left -4 and right 40.
    g.Add(new TestLeaf("a", {0, 0}, Box(0, 10, -5, 2)));
    g.Add(new TestLeaf("b", {30, 4}, Box(0, 10, -5, 2)));
    g.Add(new TestLeaf("c", {-4, 1}, Box(0, 3, 0, 12)));
    TXK::StrikeRectangles rectangles;
    g.AppendBounds(rectangles, 0);
    if (procession == 0) {
      // Procession 0 keeps the rectangles apart, one for each leaf.
      EXPECT_EQ(rectangles.Length(), 3);
      continue;
    }
    ASSERT_EQ(rectangles.Length(), 1);
    EXPECT_EQ(rectangles[0].top, -5);
    EXPECT_EQ(rectangles[0].bottom, 13);
    EXPECT_EQ(rectangles[0].left, -4);
    EXPECT_EQ(rectangles[0].right, 40);
  }
}

TEST(GroupStrike, IntersectsStopsAtTheFirstHitAndMapsIntoTheGroup) {
  TestGroup g("g", 0, {100, 0});
  auto* a = g.Add(new TestLeaf("a", {0, 0}, Box(0, 50)));
  auto* b = g.Add(new TestLeaf("b", {0, 0}, Box(0, 50)));
  // The group's origin is taken off first: 110 - 100 = 10 lies in a's 0 to 50. That hit ends the
  // search, so b is not asked.
  EXPECT_TRUE(g.Intersects(1, 2, 110, 111));  // x 10 in the group
  EXPECT_EQ(a->asked, 1);
  EXPECT_EQ(b->asked, 0);

  EXPECT_FALSE(g.Intersects(1, 2, 10, 11));  // x -90 in the group: nobody hit
  EXPECT_EQ(a->asked, 2);
  EXPECT_EQ(b->asked, 1);

  // The matcher is consulted before the hit test. The area is the one a answered above, yet a's
  // count stays at 2 and b gives the hit.
  NotNamed skipA("a");
  EXPECT_TRUE(g.IntersectsMatching(Box(110, 111, 1, 2), skipA));
  EXPECT_EQ(a->asked, 2);
  EXPECT_EQ(b->asked, 2);
}

TEST(GroupStrike, AcceptBracketsEveryGroup) {
  TestGroup top("top");
  auto* middle = top.Add(new TestGroup("middle"));
  auto* inner = middle->Add(new TestGroup("inner"));
  inner->Add(new TestLeaf("g1", {}, {}));
  middle->Add(new TestLeaf("g2", {}, {}));
  top.Add(new TestLeaf("g3", {}, {}));
  RecordingPlayer player;
  top.Accept(player);
  // Phase 0 opens a group and 1 closes it, with its children between them in list order.
  EXPECT_EQ(player.log,
            "group(top):0 group(middle):0 group(inner):0 glyph(g1):2 group(inner):1 glyph(g2):2 group(middle):1 "
            "glyph(g3):2 group(top):1");
  RecordingPlayer children;
  // Visiting the children leaves out the bracket of the group itself, so the log starts with
  // middle and does not mention top.
  top.VisitChildren(children);
  EXPECT_EQ(children.log.rfind("group(middle):0", 0), 0u);
  EXPECT_EQ(children.log.find("top"), std::string::npos);
}

TEST(GroupStrike, FindChildBySearchKind) {
  struct Case {
    std::int32_t kind;
    Point<Real> point;
    const char* matcherSkips;
    const char* expected;
    Real left;
  };
  // The leaves start at x 0, 10 and 20 and end at 10, 20 and 30. Kind 1 at x 15 takes a and b and
  // stops at c, because 20 is right of 15. Kind 3 at x 5 finds no end left of the point and runs
  // on to c.
  const Case cases[] = {
      {0, {15, 5}, "", "b", 10},                                 // the child hit
      {0, {15, 50}, "", "c", 20},                                // nothing hit: the last taken
      {0, {15, 5}, "b", "c", 20},                                // the hit child skipped
      {1, {15, 5}, "", "b", 10},                                 // before the child starting right of x
      {1, {20.004f, 5}, "", "c", 20},                            // within the tolerance counts as reached
      {1, {-5, 5}, "", "", 0},                                   // before every child: none taken
      {2, {15, 5}, "", "c", 20},                                 // all tops at 0: none below y
      {3, {15, 5}, "", "", 0},                                   // a ends at 10, left of 15: stops before it
      {3, {5, 5}, "", "c", 20},       {4, {15, 5}, "", "a", 0},  // other kinds: the first child
  };
  for (const Case& c : cases) {
    // The search kind is the group's child procession, the same value that decides whether
    // AppendBounds merges.
    TestGroup g("g", c.kind);
    AddRow(g);
    NotNamed matcher(c.matcherSkips);
    const TXK::ChildHit hit = g.FindChild(c.point, matcher);
    EXPECT_EQ(hit.list, &g.Children()) << c.kind;
    if (*c.expected == '\0') {
      // When no child is taken the hit still names the first node, not the sentinel.
      EXPECT_EQ(hit.node, g.Children().First()) << c.kind;
      continue;
    }
    // The sentinel carries no child, so this has to hold before the node's value is read.
    ASSERT_NE(hit.node, g.Children().Sentinel());
    EXPECT_EQ(NameOf(*TXK::StrikeList::Value(hit.node)), c.expected)
        << "kind " << c.kind << " at " << c.point.x << "," << c.point.y;
    EXPECT_EQ(hit.left, c.left) << c.kind;
  }
}

TEST(GroupStrike, SetCursorsPointTheChildrenAtTheGroup) {
  TXK::StrikeList top;
  top.Append(AutoPtr<TXK::VirtualStrike>(new TestGroup("g")));
  auto* g = static_cast<TestGroup*>(TXK::StrikeList::Value(top.First()).Get());
  auto* inner = g->Add(new TestGroup("inner"));
  auto* leaf = inner->Add(new TestLeaf("leaf", {}, {}));
  // One call on the outer group reaches both levels below it: the leaf finds inner, and inner
  // finds g. The tree is complete before the call.
  g->SetCursors({}, {&top, top.First(), 0});
  EXPECT_EQ(inner->Parent(), g);
  EXPECT_EQ(leaf->Parent(), inner);
  EXPECT_EQ(leaf->Ancestor(2), g);
  // The first cursor was left empty, so g has no parent although it sits in a list.
  EXPECT_EQ(g->Parent(), nullptr);
}

TEST(GroupStrike, CopyClonesTheSubtree) {
  TestGroup g("g", 1, {3, 4});
  AddRow(g);
  const AutoPtr<TXK::VirtualStrike> copy = g.Clone();
  auto* clone = static_cast<TestGroup*>(copy.Get());
  EXPECT_EQ(clone->ChildCount(), 3);
  EXPECT_NE(clone->At(0), g.At(0));
  // Compared before the original is changed below, since moving a child would make the two differ.
  EXPECT_TRUE(clone->IsEquivalent(g));
  // Moving the original's third leaf must leave the clone's at 20, which shows that the children
  // are separate objects.
  static_cast<TestLeaf*>(g.At(2))->SetX(90);
  EXPECT_EQ(clone->At(2)->GetX(), 20);
}

TEST(GroupStrike, StreamKeys) {
  struct Case {
    std::int32_t mode;
    const char* operations;
  };
  // Mode 2 leaves out the bounds and the child procession and goes from the transform straight to
  // the children.
  const Case cases[] = {
      {0,
       "ObjectWithDefault:Transform RealArrayWithDefault:Bounds IntegerWithDefault:ChildProcession "
       "ObjectList:Children"},
      {2, "ObjectWithDefault:Transform ObjectList:Children"},
  };
  for (const Case& c : cases) {
    TestGroup g("g");
    txktest::RecordingStream stream(c.mode);
    g.Stream(stream);
    EXPECT_EQ(stream.Operations(), c.operations);
  }
}

TEST(GroupStrike, ReadBackThroughTheStrikeFactory) {
  RegisterTestKinds();
  // Streamed bounds run left, top, right, bottom, so [ 0.0 -2.0 30.0 10.0 ] is Box(0, 30, -2, 10).
  // The nested group leaves out its procession and the innermost leaf its transform, so both fall
  // back to defaults.
  const std::string text =
      "<< /Root << /Transform << /Origin [ 5.0 6.0 ] /Rotation 90 >> /Bounds [ 0.0 -2.0 30.0 10.0 ] /ChildProcession 1 "
      "/Children [ "
      "<< /StreamTag /TL /Transform << /Origin [ 0.0 0.0 ] >> /Bounds [ 0.0 0.0 10.0 10.0 ] >> "
      "<< /StreamTag /TestLeaf /Transform << /Origin [ 10.0 0.0 ] >> /Bounds [ 0.0 0.0 10.0 10.0 ] >> "
      "<< /StreamTag /TG /Transform << /Origin [ 20.0 0.0 ] >> /Children [ "
      "<< /StreamTag /TL /Bounds [ 0.0 0.0 4.0 4.0 ] >> ] >> "
      "] >> >>";
  TestGroup read;
  {
    TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
  }
  TestGroup expected("e", 1, {5, 6});
  // The constructor sets just the origin, with rotation 0, so the whole transform is replaced to
  // bring in the 90.
  expected.SetTransform(TransformInParent({5, 6}, 90));
  expected.SetBounds(Box(0, 30, -2, 10));
  expected.Add(new TestLeaf("x", {0, 0}, Box(0, 10)));
  expected.Add(new TestLeaf("y", {10, 0}, Box(0, 10)));
  // Procession 1 is given here because that is what the nested group gets when the stream has no
  // such key; with 0 the comparison at the end would fail.
  auto* inner = expected.Add(new TestGroup("inner", 1, {20, 0}));
  inner->Add(new TestLeaf("z", {}, Box(0, 4, 0, 4)));
  ASSERT_EQ(read.ChildCount(), 3);
  EXPECT_EQ(read.Transform().rotation, 90);
  EXPECT_EQ(read.Bounds().top, -2);
  EXPECT_EQ(read.Bounds().right, 30);
  EXPECT_NE(dynamic_cast<TestGroup*>(read.At(2)), nullptr);
  EXPECT_EQ(static_cast<TestGroup*>(read.At(2))->Procession(), 1);  // the default when absent
  // Compares the tree as a whole and so covers the leaves' origins and bounds, which are not
  // checked one by one above.
  EXPECT_TRUE(read.IsEquivalent(expected));
}

TEST(GroupStrike, UnknownChildTagRaises94) {
  RegisterTestKinds();
  TXK::StrikeFactory factory;
  EXPECT_TRUE(factory.IsCreatedFromStreamTag());
  // Without a tag the factory has nothing to choose a kind by and returns no strike.
  EXPECT_FALSE(factory.Create());
  EXPECT_NE(factory.CreateFromStreamTag(u"TL").Get(), nullptr);
  EXPECT_NE(factory.CreateFromStreamTag(u"TestGroup").Get(), nullptr);
  // The tags include a shortened and a lengthened form of TL, so a tag has to match as a whole and
  // not by its beginning.
  for (const char16_t* tag : {u"Q", u"T", u"TLX", u""}) {
    try {
      factory.CreateFromStreamTag(tag);
      // Reached only when the call returns normally, so a missing exception fails the test instead
      // of passing unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const TXK::ParsingException& e) {
      EXPECT_EQ(e.File(), "TXKStrikeFactory");
      EXPECT_EQ(e.Line(), 94);
    }
  }
  const std::string text = "<< /Root << /Children [ << /StreamTag /Nope >> ] >> >>";
  TestGroup read;
  TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
  TXK::MemoryFile file(text.data(), text.size());
  try {
    // The nested tag is met in the middle of the read, and the factory's exception has to come out
    // of Read with its line number intact.
    process.Read(file);
    ADD_FAILURE() << "no exception";
  } catch (const TXK::ParsingException& e) {
    EXPECT_EQ(e.Line(), 94);
  }
}

}  // namespace
