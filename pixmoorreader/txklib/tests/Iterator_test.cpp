#include <gtest/gtest.h>

#include "TXKIterator.h"

namespace {

TXK::Array<int> Three() {
  TXK::Array<int> array;
  for (int v : {10, 20, 30}) array.Append(v);
  return array;
}

// Steps and offsets of an array iterator; past either end is the end.
TEST(ArrayIteratorTest, NextAndOffset) {
  TXK::Array<int> array = Three();
  struct Case {
    int start;
    int offset;  // 0: Next
    int expected;
  };
  const Case cases[] = {
      {3, 0, 0},               // Next from the end starts again at 0
      {1, 0, 2},  {3, 2, 1},   // Offset from the end counts from -1
      {3, 1, 0},  {0, -1, 3},  // below 0: the end
      {1, 5, 3},               // beyond the length: the end
      {1, 2, 3},               // exactly the end
      {2, -2, 0},
  };
  for (const Case& c : cases) {
    TXK::ArrayIterator<int> it(&array, c.start);
    if (c.offset == 0)
      it.Next();
    else
      it.Offset(c.offset);
    EXPECT_EQ(it.Index(), c.expected) << "from " << c.start << " by " << c.offset;
  }
  TXK::ArrayIterator<int> it(&array);
  EXPECT_TRUE(it.More());
  it.ToEnd();
  EXPECT_TRUE(it.AtEnd());
  EXPECT_FALSE(it.More());
}

TEST(ArrayIteratorTest, FindAndRange) {
  TXK::Array<int> array = Three();
  TXK::ArrayIterator<int> begin(&array);
  TXK::ArrayIterator<int> end(&array, 3);
  EXPECT_EQ(TXK::ArrayFind(begin, end, 20).Index(), 1);
  EXPECT_EQ(TXK::ArrayFind(begin, end, 99).Index(), 3);
  // A search range that ends before the array's end still reports the length.
  EXPECT_EQ(TXK::ArrayFind(begin, TXK::ArrayIterator<int>(&array, 1), 30).Index(), 3);

  const TXK::IteratorRange range = TXK::ArrayIterator<int>(&array, 1).Range(2);
  EXPECT_EQ(range.Length(), 2);
  EXPECT_EQ(range.Container(), &array);
  EXPECT_EQ(TXK::ArrayIterator<int>(&array, 1).Range(-5).End().index, 3);
  const TXK::IteratorRange empty;
  EXPECT_EQ(empty.Begin().index, -1);
  EXPECT_EQ(empty.Container(), nullptr);
  EXPECT_TRUE(empty.IsEmpty());
}

// List positions count back to the sentinel; Advance never wraps.
TEST(ListIteratorTest, PositionsAndAdvance) {
  TXK::List<int> list;
  for (int v : {1, 2, 3}) list.Append(v);
  TXK::ListIterator<int> it(&list);
  EXPECT_EQ(it.Position(), 1);
  it.Advance(2);
  EXPECT_EQ(it.Position(), 3);
  EXPECT_EQ(it.Current(), 3);
  it.Advance(5);
  EXPECT_FALSE(it.More());
  EXPECT_EQ(it.Position(), 0);
  it.Advance(-1);
  EXPECT_FALSE(it.More());
  it.Next();  // from the sentinel: the first node
  EXPECT_EQ(it.Current(), 1);
  it.ToEnd();
  EXPECT_EQ(it.Node(), list.Sentinel());
}

}  // namespace
