// The group character strikes: the cached count and its invalidation up the
// parent chain, the child search by character offset, the range walk, every
// character, box and path slot handed on with local offsets and a moving
// text position, and the stream form read back through the factory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlyphGroupTestStrikes.h"
#include "RecordingStream.h"
#include "TXKGroupCharacterStrike.h"
#include "TXKReadStreamProcess.h"
#include "TXKVirtualFile.h"
#include "TXKVirtualFont.h"
#include "TestTextModel.h"

namespace {

using TXK::BoxSelectGroupCharacterStrike;
using TXK::CharacterPosition;
using TXK::CharacterRange;
using TXK::PathSelectGroupCharacterStrike;
using txktest::AddChild;
using txktest::RefuseNamed;
using txktest::TestCharacterLeaf;
using Log = std::vector<std::string>;

// A group over character leaves a, b, c, ... of the given counts, and a
// text position at 2 in a model of 20 characters.
template <class G = BoxSelectGroupCharacterStrike>
struct Group {
  explicit Group(const std::vector<int>& counts) : model(doc.Model(u"abcdefghijklmnopqrst")), text(model.Get(), 2) {
    char name = 'a';
    for (int n : counts) leaves.push_back(AddChild(group, new TestCharacterLeaf(std::string(1, name++), n, &log)));
  }
  // Members are built in declaration order, so doc has to come before model and model before text,
  // because each one's initialiser uses the one above it.
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> model;
  TXK::TextModelIterator text;
  // Declared ahead of group so that it is destroyed after it: the leaves put into the group hold a
  // pointer to this log.
  Log log;
  G group;
  // Plain pointers in child order, so a test can set up a leaf, for instance its answer to a draw
  // or its bounds, after the group is built.
  std::vector<TestCharacterLeaf*> leaves;
};

// The search subtracts the count of each child it passes until the offset fits. With counts 3 and
// 2, offset 4 passes a and leaves 1 for b. An offset equal to the total, 5, still lands on b
// unless pastLast is set, in which case the search runs off the end with all 5 characters skipped.
TEST(GroupCharacterStrike, FindChildByOffset) {
  struct Case {
    std::int32_t offset;
    bool pastLast;
    std::vector<std::string> refused;
    const char* child;  // "" for none
    // The offset less the characters skipped. It goes negative when a refused child is passed over
    // although it holds the offset: 1 - 3 = -2 once a is refused.
    std::int32_t local;
    std::int32_t skipped;
  };
  const Case cases[] =
      {
          {0, false, {}, "a", 0, 0},        {4, false, {}, "b", 1, 3},
          {5, false, {}, "b", 2, 3},  // the last child takes any offset
          {9, false, {}, "b", 6, 3},        {0, true, {}, "a", 0, 0},
          {4, true, {}, "b", 1, 3},         {5, true, {}, "", 0, 5},
          {1, false, {"a"}, "b", -2, 3},  // a refused child is passed over
          {1, true, {"a", "b"}, "", -4, 5},
      };
  for (const Case& c : cases) {
    Group<> g({3, 2});
    RefuseNamed matcher(c.refused);
    const TXK::CharacterChildHit hit = g.group.FindChild(c.offset, 0, c.pastLast, matcher);
    const std::string where = std::to_string(c.offset) + (c.pastLast ? " past last" : "");
    // A search that finds nothing answers with the list's sentinel node rather than a null
    // pointer, and skipped still tells how many characters were passed, so it is checked for both
    // outcomes.
    if (*c.child == '\0') {
      EXPECT_EQ(hit.node, g.group.Children().Sentinel()) << where;
    } else {
      ASSERT_NE(hit.node, g.group.Children().Sentinel()) << where;
      EXPECT_EQ(static_cast<TestCharacterLeaf*>(TXK::StrikeList::Value(hit.node).Get())->name, c.child) << where;
      EXPECT_EQ(hit.offset, c.local) << where;
    }
    EXPECT_EQ(hit.skipped, c.skipped) << where;
  }
}

// The range walk through each slot that walks a range: the parts, and the
// text position each child is handed (the group's position at 2 moved over
// the characters before the child).
TEST(GroupCharacterStrike, RangesAreCutAtEachChild) {
  struct Case {
    const char* name;
    std::vector<int> counts;
    CharacterRange range;
    // The expected log with the slot's own word taken out, so that one list serves all four slots.
    Log parts;
  };
  // An empty range still reaches the child that holds its offset, as (2,2) in a, while a range
  // starting at the total of 5 reaches no child. An end beyond the total is cut to the last
  // child's count, so 4 to 9 becomes (1,2) in b.
  const Case cases[] = {
      {"across the seam", {3, 2}, {2, 4, 0}, {"a (2,3)@2", "b (0,1)@5"}},
      {"inside the second", {3, 2}, {3, 5, 0}, {"b (0,2)@5"}},
      {"whole", {3, 2}, {0, 5, 0}, {"a (0,3)@2", "b (0,2)@5"}},
      {"past the end", {3, 2}, {4, 9, 0}, {"b (1,2)@5"}},
      {"empty", {3, 2}, {2, 2, 0}, {"a (2,2)@2"}},
      {"behind every child", {3, 2}, {5, 7, 0}, {}},
  };
  for (const Case& c : cases) {
    for (const char* slot : {"boxes", "draw", "shapes", "caret shapes"}) {
      // Both groups are built afresh for each slot, so a log holds the calls of one walk only. The
      // first two slots run on the box-select group, the other two on the path-select group.
      Group<> g(c.counts);
      Group<PathSelectGroupCharacterStrike> p(c.counts);
      TXK::SelectionBoxes boxes;
      TXK::StrikePolygons polygons;
      TXK::AlwaysMatcher always;
      const std::string s = slot;
      Log* log = &g.log;
      if (s == "boxes") {
        g.group.AppendBoxes(boxes, c.range, g.text);
      } else if (s == "draw") {
        g.group.DrawRange(c.range, nullptr, g.text, nullptr, always);
      } else {
        log = &p.log;
        if (s == "shapes")
          p.group.PathSelectionShapes(polygons, c.range, always, p.text);
        else
          p.group.PathCaretShapes(polygons, c.range, always, p.text);
      }
      Log parts;
      // Keeps the leaf's letter and everything from the blank before the bracket, so "a: draw
      // (2,3)@2" becomes "a (2,3)@2". This relies on one-letter names and on a bracket in each
      // line; without one, substr would throw.
      for (const std::string& line : *log) parts.push_back(line.substr(0, 1) + line.substr(line.find('(') - 1));
      EXPECT_EQ(parts, c.parts) << c.name << " through " << slot;
      EXPECT_EQ((s == "shapes" || s == "caret shapes" ? p.text : g.text).Position(), 2);  // the caller's stays
    }
  }
}

// A refused child is not called, but its characters still count. For the range 1 to 8 with b
// refused, c covers characters 5 to 8 of the group and gets (0,3), at text position 2 + 3 + 2 = 7.
TEST(GroupCharacterStrike, MatchersOfTheRangeSlots) {
  Group<> g({3, 2, 4});
  RefuseNamed refuseB({"b"});
  g.group.DrawRange({1, 8, 0}, nullptr, g.text, nullptr, refuseB);
  EXPECT_EQ(g.log, (Log{"a: draw (1,3)@2", "c: draw (0,3)@7"}));

  Group<PathSelectGroupCharacterStrike> p({3, 2, 4});
  TXK::StrikePolygons polygons;
  RefuseNamed refuseA({"a"});
  p.group.PathSelectionShapes(polygons, {1, 8, 0}, refuseA, p.text);
  EXPECT_EQ(p.log, (Log{"b: shapes (0,2)@5", "c: shapes (0,3)@7"}));
}

TEST(GroupCharacterStrike, GlyphAtRangeOnlyWhenOneChildHoldsTheRange) {
  struct Case {
    CharacterRange range;
    Log calls;
  };
  // The range 2 to 4 needs one character from a and one from b, so neither is asked. From 3 to 5
  // it lies wholly in b and arrives there as (0,2), with a's three characters taken off.
  const Case cases[] = {
      {{2, 4, 0}, {}},
      {{0, 2, 0}, {"a: glyph (0,2)"}},
      {{3, 5, 0}, {"b: glyph (0,2)"}},
      {{4, 9, 0}, {}},  // past the end: the part is cut
  };
  for (const Case& c : cases) {
    Group<> g({3, 2});
    TXK::GlyphInfo info;
    TXK::ConstAutoResource<TXK::VirtualFont> font;
    g.group.GlyphAtRange(info, font, c.range, g.text);
    EXPECT_EQ(g.log, c.calls) << c.range.start << "," << c.range.end;
    // The info has to stay invalid when no child was asked, which is how a caller can tell that
    // there is no single glyph for the range.
    EXPECT_EQ(info.valid, !c.calls.empty());
  }
}

TEST(GroupCharacterStrike, GlyphValueAtCharacter) {
  struct Case {
    std::int32_t index;
    Log calls;
  };
  // Index 5 is one past the last character and gives no value: the last child does not take it
  // here, unlike in FindChild without pastLast. A negative index finds no child either.
  const Case cases[] = {{0, {"a: value 0@2"}}, {4, {"b: value 1@5"}}, {5, {}}, {-1, {}}};
  for (const Case& c : cases) {
    Group<> g({3, 2});
    const TXK::GlyphOriginValue value = g.group.GlyphValueAtCharacter(g.text, c.index);
    EXPECT_EQ(g.log, c.calls) << c.index;
    EXPECT_EQ(value.valid, !c.calls.empty()) << c.index;
  }
}

// Draw moves the caller's own iterator, where the range slots leave it alone. Refused children are
// stepped over by their counts, so c is drawn at 7 whether or not b is.
TEST(GroupCharacterStrike, DrawMovesThePositionOverRefusedChildren) {
  struct Case {
    std::vector<std::string> refused;
    Log calls;
    std::int32_t answer;
  };
  // The leaves answer 3, 5 and 7. The group answers 7 as long as c is drawn, 5 when c is refused,
  // and 1 when no child is drawn at all.
  const Case cases[] = {
      {{}, {"a: draw@2", "b: draw@5", "c: draw@7"}, 7},
      {{"b"}, {"a: draw@2", "c: draw@7"}, 7},
      {{"c"}, {"a: draw@2", "b: draw@5"}, 5},
      {{"a", "b", "c"}, {}, 1},
  };
  for (const Case& c : cases) {
    Group<> g({3, 2, 4});
    for (int i = 0; i < 3; ++i) g.leaves[i]->drawAnswer = 3 + 2 * i;  // 3, 5, 7
    RefuseNamed matcher(c.refused);
    EXPECT_EQ(g.group.Draw(nullptr, g.text, nullptr, matcher), c.answer);
    EXPECT_EQ(g.log, c.calls);
    EXPECT_EQ(g.text.Position(), 11);  // over all nine characters
  }
}

// Groups that log the text position their baselines are asked at.
class BaselineGroup : public BoxSelectGroupCharacterStrike {
public:
  BaselineGroup(std::string name, Log* log) : name(std::move(name)), log(log) {}
  // Replaces the walk over the group's own children, so the log shows just the position the parent
  // handed over. The iterator is const here, so moving on to the next child is left to the parent.
  void AppendBaselines(TXK::BaselineRanges&, TXK::ChildMatcher&, const TXK::TextModelIterator& it) override {
    log->push_back(name + txktest::TextAt(it));
  }
  std::string name;
  Log* log;
};

class RefuseGroup : public TXK::ChildMatcher {
public:
  explicit RefuseGroup(std::string name) : name_(std::move(name)) {}
  bool Matches(const TXK::AutoPtr<TXK::VirtualStrike>& child) override {
    // A child that is not a BaselineGroup gives null here and is accepted; the null test has to
    // come first, as the name is read through this pointer.
    auto* group = dynamic_cast<BaselineGroup*>(child.Get());
    return !group || group->name != name_;
  }

private:
  std::string name_;
};

TEST(GroupCharacterStrike, AppendBaselinesMovesTheIteratorOverRefusedChildren) {
  Group<> g({});
  Log log;
  for (auto [name, count] : {std::pair<const char*, int>{"x", 3}, {"y", 2}, {"z", 4}}) {
    auto* group = AddChild(g.group, new BaselineGroup(name, &log));
    // The leaf is there only to give its group a character count, by which the parent moves the
    // position. Nothing is logged through it, hence the null log.
    AddChild(*group, new TestCharacterLeaf(name, count, nullptr));
  }
  TXK::BaselineRanges ranges;
  RefuseGroup refuseY("y");
  g.group.AppendBaselines(ranges, refuseY, g.text);
  // z is asked at 2 + 3 + 2 = 7, so y's two characters count although y is refused. The caller's
  // iterator nevertheless stays at 2, unlike with Draw.
  EXPECT_EQ(log, (Log{"x@2", "z@7"}));
  EXPECT_EQ(g.text.Position(), 2);
}

TEST(GroupCharacterStrike, CountStaysStaleUntilInvalidated) {
  txktest::ModelDocument doc;
  TXK::StrikeList roots;
  roots.Append(TXK::AutoPtr<TXK::VirtualStrike>(new BoxSelectGroupCharacterStrike()));
  auto* top = static_cast<BoxSelectGroupCharacterStrike*>(TXK::StrikeList::Value(roots.First()).Get());
  auto* middle = AddChild(*top, new BoxSelectGroupCharacterStrike());
  auto* leaf = AddChild(*middle, new TestCharacterLeaf("a", 3, nullptr));
  AddChild(*top, new TestCharacterLeaf("b", 2, nullptr));
  // Gives top its place in the root list, with an empty cursor for the parent since nothing stands
  // above it.
  top->SetCursors({}, {&roots, roots.First(), 0});
  // This first call fills the cached counts, 3 for middle and 5 for top. The checks below depend
  // on it, since a count not yet cached would be taken from the changed leaf.
  EXPECT_EQ(top->CharacterCount(), 5);

  leaf->count = 4;
  EXPECT_EQ(top->CharacterCount(), 5);
  EXPECT_EQ(middle->CharacterCount(), 3);
  // Called on middle, it drops the cached counts of middle and of top above it. The next calls add
  // up the leaves again: 4 for middle, and 4 + 2 = 6 for top.
  middle->InvalidateCharacterCount();
  EXPECT_EQ(middle->CharacterCount(), 4);
  EXPECT_EQ(top->CharacterCount(), 6);

  // Reading a stream makes a strike count again; its parent keeps its count.
  leaf->count = 1;
  middle->AfterStream();
  EXPECT_EQ(middle->CharacterCount(), 1);
  // A fresh count would be 1 + 2 = 3. The 6 shows that AfterStream, unlike
  // InvalidateCharacterCount, does not reach up the parent chain.
  EXPECT_EQ(top->CharacterCount(), 6);

  // A copy keeps the count it was made with.
  leaf->count = 7;
  const TXK::AutoPtr<TXK::VirtualStrike> copy = top->Clone();
  EXPECT_EQ(dynamic_cast<BoxSelectGroupCharacterStrike&>(*copy).CharacterCount(), 6);
}

TEST(GroupCharacterStrike, CharacterAtAddsTheCountsBeforeTheChildHit) {
  Group<> g({3, 2});
  g.group.SetProcession(0);
  g.leaves[0]->SetBounds({0, 10, 0, 30});
  g.leaves[1]->SetOrigin({30, 0});
  g.leaves[1]->SetBounds({0, 10, 0, 20});
  RefuseNamed all({});
  // The point is moved into the child's own coordinates before the child is asked: 45 less b's
  // origin of 30 gives the 15 in the log. The index b answers, 1, is then raised by a's three
  // characters.
  const CharacterPosition hit = g.group.CharacterAt({45, 5}, all);
  EXPECT_EQ(hit.index, 3 + 1);
  EXPECT_EQ(hit.side, -1);
  EXPECT_EQ(g.log, Log{"b: at 15"});

  // Without children there is no strike to ask, and the answer is index 0 with side 1.
  BoxSelectGroupCharacterStrike empty;
  const CharacterPosition none = empty.CharacterAt({45, 5}, all);
  EXPECT_EQ(none.index, 0);
  EXPECT_EQ(none.side, 1);
}

TEST(GroupCharacterStrike, StrikeAtDepthAndLocateCharacter) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> model = doc.Model(u"abcdefghij");
  Log log;
  TXK::StrikeList roots;
  roots.Append(TXK::AutoPtr<TXK::VirtualStrike>(new BoxSelectGroupCharacterStrike()));
  auto* top = static_cast<BoxSelectGroupCharacterStrike*>(TXK::StrikeList::Value(roots.First()).Get());
  auto* first = AddChild(*top, new BoxSelectGroupCharacterStrike());
  AddChild(*first, new TestCharacterLeaf("a", 3, &log));
  AddChild(*first, new TestCharacterLeaf("b", 2, &log));
  auto* second = AddChild(*top, new BoxSelectGroupCharacterStrike());
  AddChild(*second, new TestCharacterLeaf("c", 4, &log));
  top->SetCursors({}, {&roots, roots.First(), 0});
  // Names top by its place in the root list. StrikeAt starts from this cursor, and the iterator it
  // answers keeps it as the parent level.
  const TXK::StrikeCursor place{&roots, roots.First(), 0};

  struct Case {
    std::int32_t offset, depth;
    TXK::VirtualStrike* parent;  // null: the end of the top's list
    const char* leaf;
    std::int32_t skipped;
  };
  // The depth says how many levels to go down: 1 stops at first and second, 2 goes on to the
  // leaves. The skipped counts add up over the levels, so offset 6 passes the five characters of
  // first and reaches c with 5 skipped.
  const Case cases[] = {
      {4, 2, first, "b", 3}, {6, 2, second, "c", 5},
      {9, 2, second, "", 9},                          // past every character: the end of the last level
      {6, 1, top, "", 5},    {9, 1, nullptr, "", 9},  // past the last child at the last level
  };
  for (const Case& c : cases) {
    std::int32_t skipped = 0;
    const TXK::ForestIterator it = top->StrikeAt(place, c.offset, c.depth, skipped);
    EXPECT_EQ(skipped, c.skipped) << c.offset << " depth " << c.depth;
    // At depth 1 the iterator stands in top's own child list, so the row's parent only tells
    // whether a child or the end of that list is expected.
    if (c.depth == 1) {
      EXPECT_EQ(it.ParentCursor().node, roots.First());
      EXPECT_EQ(it.CurrentCursor().list, &top->Children());
      if (c.parent)
        EXPECT_EQ(it.Current()->Get(), second);
      else
        EXPECT_TRUE(it.AtEnd());
      continue;
    }
    if (*c.leaf == '\0') {
      EXPECT_TRUE(it.AtEnd());
      // The total is 9, so offset 9 lies past c. The search still goes down into the last group
      // and ends in that group's list, not in top's.
      EXPECT_EQ(it.CurrentCursor().list, &second->Children());
      continue;
    }
    ASSERT_FALSE(it.AtEnd());
    EXPECT_EQ(static_cast<TestCharacterLeaf*>(it.Current()->Get())->name, c.leaf);
    EXPECT_EQ(it.Current()->Get()->Parent(), c.parent);
  }

  TXK::TextModelIterator text(model.Get(), 1);
  // Character 4 lies in first, where a's three characters come off and b is asked for its
  // character 1. The caller's iterator is moved along, from 1 to 4, and the location found names
  // the leaf itself, not the group around it.
  const TXK::CharacterLocation found = top->LocateCharacter({4, 1}, text, TXK::ForestIterator(), true);
  EXPECT_EQ(log, Log{"b: locate 1@4 start"});
  EXPECT_EQ(text.Position(), 4);  // moved over a's three characters
  EXPECT_EQ(found.strike.Current()->Get()->Parent(), first);
  EXPECT_EQ(found.position.index, 1);

  // The log is shared by all three leaves and still holds the locate call, so it is emptied first.
  // Character 8 less the five of first is character 3 of c.
  log.clear();
  top->LeafAt({8, 1});
  EXPECT_EQ(log, Log{"c: leaf 3"});
}

TEST(GroupCharacterStrike, BoxAndPathCaretFindTheChildOrNone) {
  struct Case {
    std::int32_t index;
    std::vector<std::string> refused;
    const char* box;    // "" for no box
    const char* caret;  // "" for no caret
  };
  // Index 5 equals the total count, so neither search takes the last child for it. With a refused,
  // the caret search goes on to b and hands it 1 - 3 = -2 at text position 5.
  const Case cases[] = {
      {0, {}, "a: box 0@2", "a: carets 0@2"},
      {4, {}, "b: box 1@5", "b: carets 1@5"},
      {5, {}, "", ""},
      {1, {"a"}, "a: box 1@2", "b: carets -2@5"},  // the box search takes every child
  };
  for (const Case& c : cases) {
    Group<> g({3, 2});
    Group<PathSelectGroupCharacterStrike> p({3, 2});
    TXK::SelectionBox box;
    EXPECT_EQ(g.group.BoxAt(box, {c.index, 1}, g.text), *c.box != '\0') << c.index;
    EXPECT_EQ(g.log, *c.box ? Log{c.box} : Log{}) << c.index;
    TXK::StrikePoints points;
    RefuseNamed matcher(c.refused);
    // The matcher goes to the caret search alone; BoxAt takes none, which is why the two columns
    // differ in the last row.
    EXPECT_EQ(p.group.PathCarets(points, {c.index, 1}, matcher, p.text), *c.caret != '\0') << c.index;
    EXPECT_EQ(p.log, *c.caret ? Log{c.caret} : Log{}) << c.index;
    EXPECT_EQ(g.text.Position(), 2);
  }
}

TEST(GroupCharacterStrike, AppendEndPointsAnswersWhetherAnyChildDid) {
  // -1 means that no leaf has an end point; otherwise the number is the index of the one leaf that
  // has.
  for (int withPoint : {-1, 0, 1}) {
    Group<> g({3, 2});
    if (withPoint >= 0) g.leaves[withPoint]->endPoint = true;
    TXK::StrikePoints points;
    RefuseNamed none({});
    // The group must not stop at the first child that answers yes, since later children may have
    // points to append too. The log size below shows that b is asked even when a has already
    // answered.
    EXPECT_EQ(g.group.AppendEndPoints(points, none), withPoint >= 0);
    EXPECT_EQ(points.Length(), withPoint >= 0 ? 1 : 0);
    EXPECT_EQ(g.log.size(), 2u);  // every child asked
    RefuseNamed refuseB({"b"});
    g.log.clear();
    // With b refused only a can make the answer true. The same points list is used again, so its
    // length was checked before this call.
    EXPECT_EQ(g.group.AppendEndPoints(points, refuseB), withPoint == 0);
    EXPECT_EQ(g.log, Log{"a: end points"});
  }
}

TEST(GroupCharacterStrike, TagsAndReadBackThroughTheFactory) {
  BoxSelectGroupCharacterStrike box;
  PathSelectGroupCharacterStrike path;
  EXPECT_STREQ(box.Tag(3), "BC");
  EXPECT_STREQ(box.Tag(2), "BoxSelectGroupCharacter");
  EXPECT_STREQ(path.Tag(3), "PC");
  EXPECT_STREQ(path.Tag(2), "PathSelectGroupCharacter");

  // Has to run before the read: the factory can build the leaves in the stream only once their
  // tags are registered.
  txktest::RegisterCharacterLeaf();
  // Short and long tags are mixed on purpose of coverage: /BC and /PC beside
  // /PathSelectGroupCharacter, /TCL beside /TestCharacterLeaf. The last group has no children and
  // adds nothing to the count.
  const std::string text =
      "<< /Root << /Children [ "
      "<< /StreamTag /BC /Children [ << /StreamTag /TCL /Count 3 >> << /StreamTag /TCL /Count 2 >> ] >> "
      "<< /StreamTag /PathSelectGroupCharacter /Children [ << /StreamTag /TestCharacterLeaf /Count 4 >> ] >> "
      "<< /StreamTag /PC >> "
      "] >> >>";
  BoxSelectGroupCharacterStrike read;
  {
    // The Root dictionary is read into the existing group, so its three entries become children of
    // read itself.
    TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
  }
  ASSERT_EQ(read.ChildCount(), 3);
  // 3 + 2 from the first group, 4 from the second and 0 from the empty one.
  EXPECT_EQ(read.CharacterCount(), 9);
  TXK::StrikeList::NodeBase* n = read.Children().First();
  EXPECT_NE(dynamic_cast<BoxSelectGroupCharacterStrike*>(TXK::StrikeList::Value(n).Get()), nullptr);
  EXPECT_NE(dynamic_cast<PathSelectGroupCharacterStrike*>(TXK::StrikeList::Value(n->next).Get()), nullptr);
  EXPECT_NE(dynamic_cast<PathSelectGroupCharacterStrike*>(TXK::StrikeList::Value(n->next->next).Get()), nullptr);

  const TXK::AutoPtr<TXK::VirtualStrike> copy = read.Clone();
  EXPECT_TRUE(copy->IsEquivalent(read));
  EXPECT_EQ(dynamic_cast<BoxSelectGroupCharacterStrike&>(*copy).CharacterCount(), 9);
}

TEST(GroupCharacterStrike, HandleConversionSharesTheCounter) {
  const TXK::AutoPtr<TXK::VirtualStrike> strike(new BoxSelectGroupCharacterStrike());
  // The cast leads to another base of the same object. Both handles have to count on one counter,
  // here at 2, because with separate counters each would delete the strike on its own.
  const TXK::AutoPtr<TXK::MGroupCharacterStrike> characters = TXK::AutoPtrCast<TXK::MGroupCharacterStrike>(strike);
  ASSERT_TRUE(characters);
  EXPECT_EQ(characters.OwnCounter(), strike.OwnCounter());
  EXPECT_EQ(*strike.OwnCounter(), 2);
  EXPECT_TRUE(TXK::AutoPtrCast<TXK::MBoxSelectStrike<CharacterPosition>>(strike));
  // A cast to a type the strike does not have gives an empty handle, so callers can use the cast
  // as a test for what a strike supports.
  EXPECT_FALSE(TXK::AutoPtrCast<TXK::MPathSelectStrike>(strike));
  EXPECT_FALSE(TXK::AutoPtrCast<TXK::MGlyphStrike>(strike));
}

}  // namespace
