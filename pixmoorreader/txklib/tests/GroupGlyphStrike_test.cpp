// The group glyph strike: glyph numbering over its children, the range
// cursor, every glyph and box slot handed to the child that holds the glyph,
// the glyph-strike search through nested groups, and its stream form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlyphGroupTestStrikes.h"
#include "RecordingStream.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKReadStreamProcess.h"
#include "TXKTextModel.h"
#include "TXKVirtualFile.h"
#include "TXKVirtualFont.h"

namespace {

using TXK::GlyphPosition;
using TXK::GlyphRange;
using TXK::GroupGlyphStrike;
using txktest::AddChild;
using txktest::TestGlyphLeaf;
using Log = std::vector<std::string>;

// A group over leaves of the given glyph counts, named a, b, c, ...
struct Group {
  // Names follow the order of counts, so {3, 0, 2} gives a, an empty b and c. Each leaf gets the
  // address of the one log, which puts calls to different children into a single ordered list.
  explicit Group(const std::vector<int>& counts) {
    char name = 'a';
    for (int n : counts) leaves.push_back(AddChild(group, new TestGlyphLeaf(std::string(1, name++), n, &log)));
  }
  // Stands ahead of group because members are destroyed in reverse order: the leaves hold its
  // address, so it has to outlive them.
  Log log;
  GroupGlyphStrike group;
  std::vector<TestGlyphLeaf*> leaves;
  TXK::TextModelIterator cursor;
};

TEST(GroupGlyphStrike, WithoutChildren) {
  GroupGlyphStrike group;
  TXK::TextModelIterator cursor;
  EXPECT_EQ(group.GlyphCount(), 0);
  EXPECT_FALSE(group.AnswersSlot2());
  bool decorated = false;
  // Nobody is there to refuse, so the walk counts as completed and the answer is true.
  EXPECT_TRUE(group.VisitGlyphs(nullptr, nullptr, cursor, nullptr, nullptr, {}, decorated, 0));
  const TXK::ForestIterator it = group.FindGlyphStrike(0);
  EXPECT_TRUE(it.AtEnd());
  // Even at its end the iterator names the list it searched. It has no parent because SetCursors
  // was not called on this group.
  EXPECT_EQ(it.CurrentCursor().list, &group.Children());
  EXPECT_FALSE(it.HasParent());
  TXK::GlyphInfo info;
  TXK::ConstAutoResource<TXK::VirtualFont> font;
  group.GlyphAt(info, font, 0, cursor);
  EXPECT_FALSE(info.valid);
  EXPECT_FALSE(group.GlyphValueAt(0).valid);
  TXK::SelectionBox box;
  EXPECT_FALSE(group.BoxAt(box, {0, 0}, cursor));
  EXPECT_EQ(group.GlyphPositionAt({5, 5}), (GlyphPosition{0, 0}));
}

// Every child the range cursor visits, with its part, through both slots
// that walk a range.
TEST(GroupGlyphStrike, RangesAreCutAtEachChild) {
  // The parts are written in each child's own numbering, as name, start and end, where a position
  // is a glyph index and a fraction of that glyph.
  struct Case {
    const char* name;
    std::vector<int> counts;
    GlyphRange range;
    Log parts;
  };
  // With counts {3, 2} the group's glyphs 0 to 2 are a's and 3 to 4 are b's. A group position
  // (4,0.5) therefore reaches b as (1,0.5), since 4 - 3 = 1.
  const Case cases[] = {
      {"whole", {3, 2}, {{0, 0}, {4, 1}}, {"a: (0,0)-(2,1)", "b: (0,0)-(1,1)"}},
      // The next child starts at its first glyph, not halfway into it.
      {"across the seam", {3, 2}, {{2, 0.5f}, {3, 0.25f}}, {"a: (2,0.5)-(2,1)", "b: (0,0)-(0,0.25)"}},
      {"an end past a child", {3, 2}, {{1, 0}, {4, 0.5f}}, {"a: (1,0)-(2,1)", "b: (0,0)-(1,0.5)"}},
      // Ending on a child's last glyph: that child gets (count - 1, 1), the
      // next nothing.
      {"ends at a child's last glyph", {3, 2}, {{0, 0}, {2, 1}}, {"a: (0,0)-(2,1)"}},
      {"starts at the second child", {3, 2}, {{3, 0}, {4, 1}}, {"b: (0,0)-(1,1)"}},
      {"past the last glyph", {3, 2}, {{5, 0}, {6, 0}}, {}},
      {"an end past every glyph", {3, 2}, {{4, 0}, {9, 0}}, {"b: (1,0)-(1,1)"}},
      {"empty children skipped at the start", {0, 0, 2}, {{0, 0}, {1, 0}}, {"c: (0,0)-(1,0)"}},
      // A child without glyphs inside the range holds no part of it.
      {"an empty child inside", {2, 0, 2}, {{1, 0}, {2, 0.5f}}, {"a: (1,0)-(1,1)", "c: (0,0)-(0,0.5)"}},
  };
  for (const Case& c : cases) {
    for (int slot : {2, 5}) {
      // A new group for each slot starts with an empty log, so the calls of one slot cannot show
      // up in the parts of the other.
      Group g(c.counts);
      TXK::SelectionBoxes boxes;
      if (slot == 2)
        g.group.AppendBoxes(boxes, c.range.start, c.range.end, g.cursor);
      else
        g.group.VisitGlyphRange(c.range, nullptr, g.cursor, nullptr, true);
      Log parts;
      // Relies on one-letter names, which put the word at index 3. A three-letter word ends before
      // the space at 6, and erasing 6 - 2 = 4 characters takes the word and that space. The loop
      // works on a copy, so the log keeps its text.
      for (std::string s : g.log) parts.push_back(s.erase(3, s.find(' ', 3) - 2));  // drop the slot's word
      EXPECT_EQ(parts, c.parts) << c.name << " through slot " << slot;
    }
  }
}

TEST(GroupGlyphStrike, GlyphIndicesGoToTheChildThatHoldsThem) {
  struct Case {
    std::int32_t index;
    const char* child;  // "" when no child holds it
    std::int32_t local;
  };
  // For counts 3, 0 and 2, index 3 passes over the empty b and becomes 3 - 3 - 0 = 0 in c. Index 5
  // equals the glyph count, the first one no child holds.
  const Case cases[] = {{0, "a", 0}, {2, "a", 2}, {3, "c", 0}, {4, "c", 1}, {5, "", 0}, {-1, "", 0}};
  for (const Case& c : cases) {
    Group g({3, 0, 2});
    const bool held = *c.child != '\0';
    const std::string local = std::to_string(c.local);

    TXK::GlyphInfo info;
    TXK::ConstAutoResource<TXK::VirtualFont> font;
    g.group.GlyphAt(info, font, c.index, g.cursor);
    EXPECT_EQ(info.valid, held) << c.index;
    if (held) {
      // The leaf's answer is built from the index it was handed, so group index 4 has to come back
      // as 101. A value of 104 would mean the index was passed on without taking off a's three
      // glyphs.
      EXPECT_EQ(info.glyph, 100 + c.local);
      EXPECT_EQ(g.log, Log{std::string(c.child) + ": glyph " + local});
    }

    // Emptied so that the comparison below sees the value call alone.
    g.log.clear();
    const TXK::GlyphOriginValue value = g.group.GlyphValueAt(c.index);
    EXPECT_EQ(value.valid, held) << c.index;
    // Group index 4 is c's glyph 1 and gives 10. An index that is not held also gives 0, as does a
    // child's first glyph, so the valid flag is what tells the two apart.
    EXPECT_EQ(value.origin.x, held ? 10.0f * c.local : 0.0f);
    EXPECT_EQ(g.log, held ? Log{std::string(c.child) + ": value " + local} : Log{});

    if (c.index < 0) continue;  // the box slot hands a negative index to the first child
    g.log.clear();
    TXK::SelectionBox box;
    // The fraction must reach the child unchanged; just the index is renumbered.
    EXPECT_EQ(g.group.BoxAt(box, {c.index, 0.25f}, g.cursor), held) << c.index;
    if (held) {
      EXPECT_EQ(g.log, Log{std::string(c.child) + ": box (" + local + ",0.25)"});
    }
  }
}

// A stored segment mapping can name a glyph past the group's children;
// the value slot answers no glyph instead of reading the list's end.
TEST(GroupGlyphStrike, ValuePastTheLastGlyphIsCleared) {
  // The glyph counts are 0, 2 and 4, so the first index tried is exactly one past the last glyph,
  // also for the group without children.
  for (const std::vector<int>& counts : {std::vector<int>{}, std::vector<int>{2}, std::vector<int>{1, 3}}) {
    Group g(counts);
    const std::int32_t total = g.group.GlyphCount();
    for (std::int32_t index : {total, total + 1, total + 100}) {
      EXPECT_FALSE(g.group.GlyphValueAt(index).valid) << index;
      // An empty log shows that the group decided by itself, without handing the index to its last
      // child.
      EXPECT_TRUE(g.log.empty());
    }
  }
}

TEST(GroupGlyphStrike, VisitGlyphsRunsTheOffsetAndStopsAtTheFirstFalse) {
  struct Case {
    int refusing;  // -1: none
    Log calls;
    bool answer;
  };
  // The offset starts at 10 and grows by the glyph count of each child passed: 10 + 3 = 13 for b
  // and 13 + 2 = 15 for c. A child that refuses is still logged, and those after it are not
  // called.
  const Case cases[] = {
      {-1, {"a: draw 10", "b: draw 13", "c: draw 15"}, true},
      {1, {"a: draw 10", "b: draw 13"}, false},
      {0, {"a: draw 10"}, false},
  };
  for (const Case& c : cases) {
    Group g({3, 2, 4});
    if (c.refusing >= 0) g.leaves[c.refusing]->drawAnswer = false;
    // Just b is decorated, so the flag tells whether the walk got that far. It is expected even
    // when b itself refuses, which is why two logged calls are enough below.
    g.leaves[1]->decorated = true;
    bool decorated = false;
    EXPECT_EQ(g.group.VisitGlyphs(nullptr, nullptr, g.cursor, nullptr, nullptr, {}, decorated, 10), c.answer);
    EXPECT_EQ(g.log, c.calls);
    EXPECT_EQ(decorated, c.calls.size() >= 2);
  }
  Group g({3, 2, 4});
  EXPECT_EQ(g.group.GlyphCount(), 9);
}

// top: a(3) inner(c(2) d(1)) e(2)
TEST(GroupGlyphStrike, FindGlyphStrikeThroughTwoLevels) {
  Log log;
  TXK::StrikeList roots;
  // The top group is put into a list of its own because a cursor names a strike by list and node.
  roots.Append(TXK::AutoPtr<TXK::VirtualStrike>(new GroupGlyphStrike()));
  auto* top = static_cast<GroupGlyphStrike*>(TXK::StrikeList::Value(roots.First()).Get());
  AddChild(*top, new TestGlyphLeaf("a", 3, &log));
  auto* inner = AddChild(*top, new GroupGlyphStrike());
  AddChild(*inner, new TestGlyphLeaf("c", 2, &log));
  AddChild(*inner, new TestGlyphLeaf("d", 1, &log));
  AddChild(*top, new TestGlyphLeaf("e", 2, &log));
  // Tells top where it sits. This place is the parent cursor expected for its direct leaves a and
  // e, and also when the search finds nothing.
  top->SetCursors({}, {&roots, roots.First(), 0});
  TXK::StrikeList::NodeBase* innerNode = top->Children().First()->next;

  struct Case {
    std::int32_t index;
    const char* leaf;
    TXK::StrikeList* parentList;
    TXK::StrikeList::NodeBase* parentNode;
  };
  // The numbers run a 0 to 2, c 3 to 4, d 5 and e 6 to 7. Leaves c and d have the nested group's
  // node as parent, and 8 is the first index past the end.
  const Case cases[] = {
      {0, "a", &roots, roots.First()},       {2, "a", &roots, roots.First()}, {3, "c", &top->Children(), innerNode},
      {5, "d", &top->Children(), innerNode}, {6, "e", &roots, roots.First()}, {7, "e", &roots, roots.First()},
      {8, "", &roots, roots.First()},        {40, "", &roots, roots.First()},
  };
  for (const Case& c : cases) {
    const TXK::ForestIterator it = top->FindGlyphStrike(c.index);
    EXPECT_EQ(it.ParentCursor().list, c.parentList) << c.index;
    EXPECT_EQ(it.ParentCursor().node, c.parentNode) << c.index;
    if (*c.leaf == '\0') {
      EXPECT_TRUE(it.AtEnd()) << c.index;
      // A failed search ends at the level of top, not in the nested list it passed on the way.
      EXPECT_EQ(it.CurrentCursor().list, &top->Children());
      continue;
    }
    ASSERT_FALSE(it.AtEnd()) << c.index;
    EXPECT_EQ(static_cast<TestGlyphLeaf*>(it.Current()->Get())->name, c.leaf) << c.index;
  }
  EXPECT_EQ(top->GlyphCount(), 8);
  // Numbering runs through the nested group too.
  EXPECT_EQ(top->GlyphValueAt(5).origin.x, 0.0f);
  // Index 5 becomes 5 - 3 = 2 in the nested group and 2 - 2 = 0 in d. The single entry also shows
  // that the searches and the count above logged no leaf call.
  EXPECT_EQ(log, Log{"d: value 0"});
}

TEST(GroupGlyphStrike, GlyphPositionAtMapsThePointIntoTheChildHit) {
  Group g({3, 2});
  g.leaves[0]->SetOrigin({0, 0});
  g.leaves[0]->SetBounds({-10, 5, 0, 30});
  g.leaves[1]->SetOrigin({30, 2});
  g.leaves[1]->SetBounds({-10, 5, 0, 20});
  // The point less b's origin is (45 - 30, 1 - 2) = (15, -1). The leaf answers with its glyph 1,
  // and a's three glyphs are added to make 4.
  EXPECT_EQ(g.group.GlyphPositionAt({45, 1}), (GlyphPosition{3 + 1, 0.5f}));
  EXPECT_EQ(g.group.GlyphPositionAt({12, 0}), (GlyphPosition{1, 0.5f}));
  EXPECT_EQ(g.log, (Log{"b: at 15,-1", "a: at 12,0"}));
}

TEST(GroupGlyphStrike, AnnotationSlotAndClone) {
  Group g({3, 2});
  const TXK::GlyphStrikeAnnotation set(1, 2, 3, 4, 0.5f, false, true, false, true, 2, 6);
  g.group.SetAnnotation(set);
  TXK::GlyphStrikeAnnotation out;
  g.group.Annotation(out, g.cursor, true);
  EXPECT_TRUE(out.IsEqual(set));

  const TXK::AutoPtr<TXK::VirtualStrike> copy = g.group.Clone();
  auto* clone = dynamic_cast<GroupGlyphStrike*>(copy.Get());
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->GetAnnotation().IsEqual(set));
  EXPECT_EQ(clone->GlyphCount(), 5);
  // The children are cloned as well: a shared child would have the same address in both groups.
  EXPECT_NE(TXK::StrikeList::Value(clone->Children().First()).Get(), g.leaves[0]);
  EXPECT_TRUE(clone->IsEquivalent(g.group));
}

TEST(GroupGlyphStrike, TagsAndStreamKeys) {
  GroupGlyphStrike group;
  EXPECT_STREQ(group.Tag(2), "GroupGlyph");
  EXPECT_STREQ(group.Tag(3), "GG");
  // Both modes have to stream the annotation last, directly after the children.
  for (std::int32_t mode : {0, 2}) {
    txktest::RecordingStream stream(mode);
    group.Stream(stream);
    ASSERT_FALSE(stream.calls.empty());
    const txktest::RecordingStream::Call& last = stream.calls.back();
    EXPECT_EQ(last.operation + ":" + last.key, "ObjectWithDefault:Annotation") << mode;
    EXPECT_EQ(last.id, 10);
    EXPECT_EQ(last.version, 2);
    EXPECT_EQ(stream.calls[stream.calls.size() - 2].key, "Children");
  }
}

TEST(GroupGlyphStrike, ReadBackThroughTheStrikeFactory) {
  // Must come before the read, since the factory creates the leaves from their registered tags.
  txktest::RegisterGlyphLeaf();
  // The tree mixes short and long tags for leaves and groups, so both spellings have to be known.
  // Its glyph counts are 3, 2 and 4, which add up to the 9 checked below.
  const std::string text =
      "<< /Root << /Children [ "
      "<< /StreamTag /TGL /Count 3 >> "
      "<< /StreamTag /GG /Children [ << /StreamTag /TestGlyphLeaf /Count 2 >> ] "
      "/Annotation << /Width 0.5 /IsDashed true >> >> "
      "<< /StreamTag /GroupGlyph /Children [ << /StreamTag /TGL /Count 4 >> ] >> "
      "] /Annotation << /TopUnderline 6.0 >> >> >>";
  GroupGlyphStrike read;
  {
    TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
  }
  EXPECT_EQ(read.GlyphCount(), 9);
  EXPECT_EQ(read.GetAnnotation().topUnderline, 6.0f);
  EXPECT_EQ(read.GetAnnotation().width, 1.0f);  // the stream default
  TXK::StrikeList::NodeBase* second = read.Children().First()->next;
  auto* nested = dynamic_cast<GroupGlyphStrike*>(TXK::StrikeList::Value(second).Get());
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetAnnotation().width, 0.5f);
  EXPECT_TRUE(nested->GetAnnotation().isDashed);
  auto* third = dynamic_cast<GroupGlyphStrike*>(TXK::StrikeList::Value(second->next).Get());
  ASSERT_NE(third, nullptr);
  // No annotation stored: the default annotation.
  EXPECT_TRUE(third->GetAnnotation().IsEqual(TXK::GlyphStrikeAnnotation()));
}

}  // namespace
