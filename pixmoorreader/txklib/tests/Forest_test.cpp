#include <gtest/gtest.h>

#include "TXKException.h"
#include "TXKForest.h"
#include "TestStrike.h"

using txktest::NameAt;

namespace {

// Depth 3:  A (A1, A2)   B (B1 (B1a, B1b))   C (C1)
class ForestTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* top : {"A", "B", "C"}) forest.Add("", top);
    forest.Add("A", "A1");
    forest.Add("A", "A2");
    forest.Add("B", "B1");
    forest.Add("B1", "B1a");
    forest.Add("B1", "B1b");
    forest.Add("C", "C1");
  }
  TXK::ForestIterator At(const std::string& name) { return forest.at.at(name); }
  txktest::TestForest forest;
  TXK::ForestIterator none;
};

TEST_F(ForestTest, AscendAtTheTopThrowsBoundary) {
  TXK::ForestIterator it = At("B");
  try {
    it.Ascend();
    FAIL() << "no exception";
  } catch (const TXK::BoundaryException& e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKForest");
    EXPECT_EQ(e.Line(), 488);
  }
  TXK::ForestIterator leaf = At("B1a");
  leaf.Ascend();
  EXPECT_EQ(NameAt(leaf), "B1");
  leaf.Ascend();
  EXPECT_EQ(NameAt(leaf), "B");
  EXPECT_FALSE(leaf.HasParent());
}

TEST_F(ForestTest, SimpleTestsAndPositions) {
  TXK::ForestIterator it = At("A1");
  EXPECT_TRUE(it.IsValid());
  EXPECT_TRUE(it.HasParent());
  EXPECT_TRUE(it.AtFirst());
  EXPECT_FALSE(it.AtLast());
  EXPECT_FALSE(it.CurrentHasChildren());
  EXPECT_EQ(it.CurrentPosition(), 1);
  EXPECT_TRUE(At("B").CurrentHasChildren());
  it.StepSibling(1);
  EXPECT_EQ(NameAt(it), "A2");
  EXPECT_EQ(it.CurrentPosition(), 2);
  it.StepSibling(1);
  EXPECT_TRUE(it.AtEnd());
  EXPECT_EQ(it.CurrentPosition(), 0);
  it.StepSibling(-1);
  EXPECT_EQ(NameAt(it), "A2");
  EXPECT_TRUE(none == TXK::ForestIterator());
  EXPECT_FALSE(none == it);
  TXK::ForestIterator copy;
  copy.CopyFrom(it);
  EXPECT_TRUE(copy == it);
  copy.Clear();
  EXPECT_FALSE(copy.IsValid());
}

TEST_F(ForestTest, NextAtSameDepth) {
  // From the last child of a parent whose next sibling has children.
  TXK::ForestIterator it = At("A2");
  EXPECT_TRUE(it.NextAtSameDepth(none));
  EXPECT_EQ(NameAt(it), "B1");
  EXPECT_TRUE(it.NextAtSameDepth(none));
  EXPECT_EQ(NameAt(it), "C1");
  // From the last child of the last parent: false, at the end of its list.
  EXPECT_FALSE(it.NextAtSameDepth(none));
  EXPECT_TRUE(it.AtEnd());
  EXPECT_EQ(it.CurrentCursor().list, At("C1").CurrentCursor().list);
  // At depth 3 the walk climbs two levels and comes down into C1's empty
  // child list, where it stops at the end.
  TXK::ForestIterator deep = At("B1b");
  EXPECT_TRUE(deep.NextAtSameDepth(none));
  EXPECT_TRUE(deep.AtEnd());
  EXPECT_EQ(deep.CurrentCursor().list, At("C1").Current()->Get()->ChildList());
  // A limit keeps the walk inside its subtree.
  TXK::ForestIterator limited = At("A2");
  EXPECT_FALSE(limited.NextAtSameDepth(At("A")));
  EXPECT_TRUE(limited.AtEnd());
}

TEST_F(ForestTest, PreviousAtSameDepth) {
  TXK::ForestIterator it = At("B1");
  EXPECT_TRUE(it.PreviousAtSameDepth(none));
  EXPECT_EQ(NameAt(it), "A2");
  EXPECT_TRUE(it.PreviousAtSameDepth(none));
  EXPECT_EQ(NameAt(it), "A1");
  EXPECT_FALSE(it.PreviousAtSameDepth(none));
}

// Leaves only, and never above the limit.
TEST_F(ForestTest, NextAndPreviousLeaf) {
  TXK::ForestIterator it = At("A2");
  EXPECT_TRUE(it.NextLeaf(none));
  EXPECT_EQ(NameAt(it), "B1a");
  EXPECT_TRUE(it.NextLeaf(none));
  EXPECT_EQ(NameAt(it), "B1b");
  EXPECT_TRUE(it.NextLeaf(none));
  EXPECT_EQ(NameAt(it), "C1");
  EXPECT_FALSE(it.NextLeaf(none));
  EXPECT_TRUE(it.AtEnd());

  TXK::ForestIterator top = At("A");
  EXPECT_TRUE(top.NextLeaf(none));  // B is not a leaf: down to B1a
  EXPECT_EQ(NameAt(top), "B1a");

  TXK::ForestIterator limited = At("B1b");
  EXPECT_FALSE(limited.NextLeaf(At("B1")));
  EXPECT_FALSE(limited.HasParent() && NameAt(limited) == "C1");
  TXK::ForestIterator underB = At("B1b");
  EXPECT_FALSE(underB.NextLeaf(At("B")));

  TXK::ForestIterator back = At("C1");
  EXPECT_TRUE(back.PreviousLeaf(none));
  EXPECT_EQ(NameAt(back), "B1b");
  EXPECT_TRUE(back.PreviousLeaf(none));
  EXPECT_EQ(NameAt(back), "B1a");
  EXPECT_TRUE(back.PreviousLeaf(none));
  EXPECT_EQ(NameAt(back), "A2");
}

// Removing both grandchildren and pruning takes B1 away, not the limit B.
TEST_F(ForestTest, PruneEmptyAncestorsStopsAtTheLimit) {
  TXK::ForestIterator it = At("B1a");
  const int before = txktest::TestStrike::live;
  it.RemoveCurrent();
  it.RemoveCurrent();
  EXPECT_EQ(txktest::TestStrike::live, before - 2);
  EXPECT_TRUE(it.AtEnd());
  it.PruneEmptyAncestors(At("B"));
  EXPECT_EQ(txktest::TestStrike::live, before - 3);
  EXPECT_EQ(forest.top.Size(), 3);
  EXPECT_EQ(NameAt(it), "B");
  EXPECT_FALSE(At("B").CurrentHasChildren());

  // Without a limit the whole emptied chain goes, up to the top level.
  TXK::ForestIterator c1 = At("C1");
  c1.RemoveCurrent();
  c1.PruneEmptyAncestors(none);
  EXPECT_EQ(forest.top.Size(), 2);
}

// Insert records the strike's place and makes it current.
TEST_F(ForestTest, InsertRecordsTheParentCursor) {
  TXK::ForestIterator it = At("A2");
  it.Insert(TXK::AutoPtr<TXK::VirtualStrike>(new txktest::TestStrike("A1b")));
  EXPECT_EQ(NameAt(it), "A1b");
  EXPECT_EQ(it.CurrentPosition(), 2);
  auto* strike = static_cast<txktest::TestStrike*>(it.Current()->Get());
  EXPECT_EQ(strike->parent.node, At("A").CurrentCursor().node);
  EXPECT_EQ(*it.Current()->OwnCounter(), 1);
  it.Ascend();
  EXPECT_EQ(NameAt(it), "A");
}

}  // namespace
