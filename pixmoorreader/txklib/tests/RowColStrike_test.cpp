// The row-column strike: its children kept sorted by index with one per
// index, its index key, tags and visitor bracket, and a tree read back
// through the strike factory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlyphGroupTestStrikes.h"
#include "RecordingStream.h"
#include "TestPaths.h"
#include "TXKReadStreamProcess.h"
#include "TXKRowColStrike.h"
#include "TXKTextCell.h"
#include "TXKTextFrame.h"
#include "TXKVirtualFile.h"

namespace {

using TXK::Real;
using TXK::Rectangle;
using TXK::RowColStrike;
using txktest::AddChild;

// Returns the child indices in list order, so one comparison shows both sorting and duplicates.
// The cast is unchecked: call this only on a strike whose children are all RowColStrike. The list
// ends at its sentinel node, not at null.
std::vector<int> IndicesOf(RowColStrike& strike) {
  std::vector<int> out;
  for (TXK::StrikeList::NodeBase* n = strike.Children().First(); n != strike.Children().Sentinel(); n = n->next)
    out.push_back(static_cast<RowColStrike*>(TXK::StrikeList::Value(n).Get())->RowColIndex());
  return out;
}

TEST(RowColStrike, CellStrikesStaySortedWithOnePerIndex) {
  // `made` tells whether the call must create a child or find one that is already there.
  struct Case {
    std::vector<int> existing;
    int index;
    std::vector<int> after;
    bool made;
  };
  // The cases cover an empty row, a gap in the middle, hits on the last and first child, and
  // indices beyond either end. Index -1 goes before 0 and is not refused.
  const Case cases[] = {
      {{}, 1, {1}, true},         {{0, 2}, 1, {0, 1, 2}, true}, {{0, 2}, 2, {0, 2}, false},
      {{0, 2}, 0, {0, 2}, false}, {{0, 2}, 5, {0, 2, 5}, true}, {{0, 2}, -1, {-1, 0, 2}, true},
  };
  TXK::StrikeList roots;
  roots.Append(TXK::AutoPtr<TXK::VirtualStrike>(new RowColStrike()));
  // Stands for the place of the row in its parent. The node is a separate strike, so finding it
  // again in the returned iterator shows that the given cursor was used.
  const TXK::StrikeCursor place{&roots, roots.First(), 0};
  for (const Case& c : cases) {
    RowColStrike row({}, {}, {}, 1, 0);
    // The children are appended in the order given, so `existing` has to be sorted already.
    for (int i : c.existing) AddChild(row, new RowColStrike({}, {}, {}, 2, i));
    const Rectangle<Real> cell{100, 130, 20, 70};  // top, bottom, left, right
    const TXK::ForestIterator it = row.FindOrAddCellStrike(place, c.index, cell);
    EXPECT_EQ(IndicesOf(row), c.after) << c.index;
    ASSERT_FALSE(it.AtEnd());
    auto* child = static_cast<RowColStrike*>(it.Current()->Get());
    EXPECT_EQ(child->RowColIndex(), c.index);
    EXPECT_EQ(it.CurrentCursor().list, &row.Children());
    EXPECT_EQ(it.ParentCursor().node, roots.First());
    // Only a new child takes its geometry from the cell. The corner at left 20 and top 100 becomes
    // its origin, and its bounds start at 0: the height is 130 - 100 = 30 and the width 70 - 20 =
    // 50. A child that was found is not checked for these values.
    if (c.made) {
      EXPECT_EQ(child->Transform().origin.x, 20);
      EXPECT_EQ(child->Transform().origin.y, 100);
      EXPECT_EQ(child->Bounds().top, 0);
      EXPECT_EQ(child->Bounds().bottom, 30);
      EXPECT_EQ(child->Bounds().left, 0);
      EXPECT_EQ(child->Bounds().right, 50);
      EXPECT_EQ(child->Procession(), 2);
      EXPECT_EQ(child->StoredParentCursor().node, roots.First());
    }
    // A second call finds the same strike.
    const TXK::ForestIterator again = row.FindOrAddCellStrike(place, c.index, cell);
    // Comparing nodes and not just indices shows that no second strike was made and swapped in.
    EXPECT_EQ(again.CurrentCursor().node, it.CurrentCursor().node);
    EXPECT_EQ(IndicesOf(row), c.after);
  }
}

// A 320 x 210 frame of 2 rows and 3 columns with gutters of 10.
TEST(RowColStrike, CellStrikeOfATextCell) {
  TXK::TextFrame frame;
  frame.ModifyData().type = 1;
  frame.ModifyData().rowCount = 2;
  frame.ModifyData().columnCount = 3;
  frame.ModifyData().rowGutter = 10;
  frame.ModifyData().columnGutter = 10;
  frame.ModifyPath() = txktest::Polyline({{0, 0}, {320, 0}, {320, 210}, {0, 210}}, true);
  const TXK::TextCell cell(&frame, 1, 2);
  Rectangle<Real> bounds;
  cell.CellBounds(bounds);
  // An empty cell would let the size checks below pass with zeros, so the test stops here if the
  // cell has no height.
  ASSERT_GT(bounds.bottom - bounds.top, 0);

  RowColStrike row({}, {}, {}, 1, 1);
  AddChild(row, new RowColStrike({}, {}, {}, 2, 0));
  AddChild(row, new RowColStrike({}, {}, {}, 2, 3));
  // This form takes index and rectangle from the cell. The new child gets index 2, the cell's last
  // argument, and so lands between 0 and 3. An empty place is accepted.
  const TXK::ForestIterator it = row.FindOrAddCellStrike({}, cell);
  EXPECT_EQ(IndicesOf(row), (std::vector<int>{0, 2, 3}));
  auto* child = static_cast<RowColStrike*>(it.Current()->Get());
  EXPECT_EQ(child->Transform().origin.x, bounds.left);
  EXPECT_EQ(child->Transform().origin.y, bounds.top);
  EXPECT_EQ(child->Bounds().bottom, bounds.bottom - bounds.top);
  EXPECT_EQ(child->Bounds().right, bounds.right - bounds.left);
}

TEST(RowColStrike, TagsKeyAndVisitorBracket) {
  RowColStrike strike({}, {}, {}, 1, 4);
  // The argument selects the form of the tag: 3 gives the short one and 2 the long one.
  EXPECT_STREQ(strike.Tag(3), "R");
  EXPECT_STREQ(strike.Tag(2), "RowColStrike");

  struct Case {
    std::int32_t version;
    const char* first;
  };
  // The stream version decides how the index is written: version 3 uses the call that carries a
  // default, version 2 the plain one. In both the index comes first, and ChildProcession is among
  // the calls of the stream.
  for (const Case& c : {Case{3, "IntegerWithDefault:RowColIndex"}, Case{2, "Integer:RowColIndex"}}) {
    txktest::RecordingStream stream;
    stream.version = c.version;
    strike.Stream(stream);
    ASSERT_FALSE(stream.calls.empty());
    EXPECT_EQ(stream.calls[0].operation + ":" + stream.calls[0].key, c.first);
    EXPECT_EQ(stream.calls[0].id, 10);
    EXPECT_EQ(stream.calls[0].version, 2);
    EXPECT_NE(stream.Operations().find("ChildProcession"), std::string::npos);
  }

  std::vector<std::string> log;
  AddChild(strike, new txktest::TestGlyphLeaf("g", 2, &log));
  // Overrides every kind of visit with a log entry, so a call of the wrong kind shows up in the
  // string and is not lost.
  struct Player : TXK::VirtualStrikeOutlinePlayer {
    void VisitGlyph(TXK::VirtualStrike&, std::int32_t v) override { calls += "glyph:" + std::to_string(v) + " "; }
    void VisitSegment(TXK::VirtualStrike&, std::int32_t) override { calls += "segment "; }
    void VisitLine(TXK::VirtualStrike&, std::int32_t) override { calls += "line "; }
    void VisitFrame(TXK::VirtualStrike&, std::int32_t) override { calls += "frame "; }
    void VisitRowColumn(TXK::VirtualStrike&, std::int32_t v) override { calls += "rowcol:" + std::to_string(v) + " "; }
    void VisitGroup(TXK::VirtualStrike&, std::int32_t) override { calls += "group "; }
    std::string calls;
  } player;
  strike.Accept(player);
  // The row-column visit comes twice, with 0 before the children and 1 after them. The 2 in
  // between is the count the leaf was made with.
  EXPECT_EQ(player.calls, "rowcol:0 glyph:2 rowcol:1 ");

  const TXK::AutoPtr<TXK::VirtualStrike> copy = strike.Clone();
  // The clone keeps its concrete type, its index and its child; the cast to a reference would
  // throw if the type were lost.
  EXPECT_EQ(dynamic_cast<RowColStrike&>(*copy).RowColIndex(), 4);
  EXPECT_EQ(copy->ChildCount(), 1);
}

TEST(RowColStrike, TreeReadBackThroughTheFactory) {
  // Has to come before the read, because the text below names its leaves by the tag /TGL.
  txktest::RegisterGlyphLeaf();
  // The two rows use the short and the long tag, so both lead to the same kind of strike. The
  // first row gives no /RowColIndex.
  const std::string text =
      "<< /Root << /RowColIndex 1 /ChildProcession 2 /Children [ "
      "<< /StreamTag /R /Transform << /Origin [ 0.0 40.0 ] >> /Children [ "
      "<< /StreamTag /TGL /Count 3 >> << /StreamTag /TGL /Count 2 >> ] >> "
      "<< /StreamTag /RowColStrike /RowColIndex 2 /Children [ << /StreamTag /TGL /Count 1 >> ] >> "
      "] >> >>";
  RowColStrike read;
  {
    TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
  }
  EXPECT_EQ(read.RowColIndex(), 1);
  EXPECT_EQ(IndicesOf(read), (std::vector<int>{0, 2}));  // a missing key leaves 0

  // Built by hand to match the text: 2 and 1 are the root's /ChildProcession and /RowColIndex. The
  // leaves carry counts 3, 2 and 1. Their names a, b and c do not occur in the text, so
  // equivalence cannot depend on them.
  RowColStrike expected({}, {}, {}, 2, 1);
  auto* first = AddChild(expected, new RowColStrike({}, TXK::TransformInParent({0, 40}, 0), {}, 1, 0));
  AddChild(*first, new txktest::TestGlyphLeaf("a", 3, nullptr));
  AddChild(*first, new txktest::TestGlyphLeaf("b", 2, nullptr));
  auto* second = AddChild(expected, new RowColStrike({}, {}, {}, 1, 2));
  AddChild(*second, new txktest::TestGlyphLeaf("c", 1, nullptr));
  EXPECT_TRUE(read.IsEquivalent(expected));
  EXPECT_EQ(read.CharacterCount(), 0);  // glyph leaves hold no characters
}

}  // namespace

namespace {

TEST(StrikeFactory, MakesTheEngineKindsFromBothTags) {
  // The kind test is a plain function pointer, which the lambdas below can fill because they
  // capture nothing.
  struct Case {
    const char16_t* shortTag;
    const char16_t* longTag;
    bool (*isKind)(TXK::MStreamable*);
  };
  const Case cases[] = {
      {u"GG", u"GroupGlyph", [](TXK::MStreamable* s) { return dynamic_cast<TXK::GroupGlyphStrike*>(s) != nullptr; }},
      {u"BC", u"BoxSelectGroupCharacter",
       [](TXK::MStreamable* s) {
         // The cast to the box-select kind would not by itself rule out a RowColStrike, so that
         // kind is excluded explicitly.
         return dynamic_cast<TXK::BoxSelectGroupCharacterStrike*>(s) != nullptr && !dynamic_cast<RowColStrike*>(s);
       }},
      {u"PC", u"PathSelectGroupCharacter",
       [](TXK::MStreamable* s) { return dynamic_cast<TXK::PathSelectGroupCharacterStrike*>(s) != nullptr; }},
      {u"R", u"RowColStrike", [](TXK::MStreamable* s) { return dynamic_cast<RowColStrike*>(s) != nullptr; }},
  };
  TXK::StrikeFactory factory;
  for (const Case& c : cases) {
    for (const char16_t* tag : {c.shortTag, c.longTag}) {
      const TXK::AutoPtr<TXK::MStreamable> made = factory.CreateFromStreamTag(tag);
      // A null result fails as well, since dynamic_cast on null gives null. The tag is narrowed
      // unit by unit for the message, which is enough for ASCII tags.
      EXPECT_TRUE(c.isKind(made.Get())) << std::string(tag, tag + std::char_traits<char16_t>::length(tag));
    }
  }
}

}  // namespace
