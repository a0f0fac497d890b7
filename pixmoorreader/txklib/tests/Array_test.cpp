#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKList.h"
#include "TestCounting.h"

using TXK::Array;
using TXK::StaticArray;

namespace {

// An element with a copy constructor and destructor of its own, which
// records the values destroyed and can be told to throw on a copy.
struct Item {
  static inline int live = 0;
  static inline std::vector<int> destroyed;
  static inline int copiesUntilThrow = -1;
  static void Reset() {
    live = 0;
    destroyed.clear();
    copiesUntilThrow = -1;
  }
  explicit Item(int v = 0) : value(v) { ++live; }
  Item(const Item& other) : value(other.value) {
    if (copiesUntilThrow == 0) throw std::runtime_error("copy");
    if (copiesUntilThrow > 0) --copiesUntilThrow;
    ++live;
  }
  Item& operator=(const Item&) = default;
  ~Item() {
    --live;
    destroyed.push_back(value);
  }
  int value;
};

template <class A>
std::vector<int> Values(const A& array) {
  std::vector<int> out;
  for (std::int32_t i = 0; i < array.Length(); ++i) {
    if constexpr (std::is_same_v<typename A::value_type, Item>)
      out.push_back(array[i].value);
    else
      out.push_back(array[i]);
  }
  return out;
}

class ArrayTest : public ::testing::Test {
protected:
  void SetUp() override { Item::Reset(); }
  void TearDown() override { EXPECT_EQ(Item::live, 0) << "an element leaked or was destroyed twice"; }
};

// Capacity after growth: max(length + count, 2 x length, growth step).
TEST_F(ArrayTest, GrowthRule) {
  struct Case {
    const char* what;
    int initialLength;
    int growthStep;
    int inserted;
    int expectedCapacity;
  };
  const Case cases[] = {
      {"first append of an empty array", 0, 8, 1, 8},
      {"append to a full array of 20", 20, 8, 1, 40},
      {"insert 50 into 20", 20, 8, 50, 70},
      {"growth step 1 on an empty array", 0, 1, 1, 1},
      {"growth step 40,000 is capped", 0, 40000, 1, 32767},
  };
  for (const Case& c : cases) {
    for (bool plain : {true, false}) {
      Array<Item> typed(0, c.growthStep, false);
      Array<int> ints(0, c.growthStep, plain);
      for (int i = 0; i < c.initialLength; ++i) {
        typed.Append(Item(i));
        ints.Append(i);
      }
      // A copy is exactly full (capacity = length) before the insertion.
      Array<Item> fullTyped(typed);
      Array<int> fullInts(ints);
      if (c.inserted == 1) {
        fullTyped.Append(Item(-1));
        EXPECT_EQ(fullTyped.Capacity(), c.expectedCapacity) << c.what << " (typed)";
      }
      const std::vector<int> fill(c.inserted, -1);
      fullInts.InsertElements(0, fill.data(), c.inserted);
      EXPECT_EQ(fullInts.Capacity(), c.expectedCapacity) << c.what << (plain ? " (plain)" : "");
      ASSERT_EQ(fullInts.Length(), c.initialLength + c.inserted);
      for (int i = 0; i < c.initialLength; ++i) EXPECT_EQ(fullInts[c.inserted + i], i) << c.what;
    }
  }
  EXPECT_EQ(Array<int>(0, 40000).GrowthStep(), 32767);
  Array<int> empty;
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_EQ(empty.Capacity(), 0);
}

// The inline room holds N; the fifth append moves to a heap buffer of 8 and
// the inline room is never used again, even after RemoveAll.
TEST_F(ArrayTest, StaticArrayLeavesItsInlineRoomForGood) {
  StaticArray<int, 4> array;
  for (int i = 0; i < 4; ++i) array.Append(i);
  EXPECT_TRUE(array.UsesInlineStorage());
  EXPECT_EQ(array.Capacity(), 4);
  EXPECT_FALSE(array.OwnsBuffer());
  array.Append(4);
  EXPECT_FALSE(array.UsesInlineStorage());
  EXPECT_EQ(array.Capacity(), 8);
  EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 2, 3, 4}));
  array.RemoveAll();
  EXPECT_EQ(array.Data(), nullptr);
  array.Append(9);
  EXPECT_FALSE(array.UsesInlineStorage());

  StaticArray<int, 4> inlineOnly;
  inlineOnly.Append(1);
  inlineOnly.RemoveAll();
  EXPECT_TRUE(inlineOnly.UsesInlineStorage());
  EXPECT_EQ(inlineOnly.Capacity(), 4);

  StaticArray<Item, 2> items(8, false);
  items.Append(Item(1));
  items.Append(Item(2));
  StaticArray<Item, 2> copy(items);
  EXPECT_TRUE(copy.UsesInlineStorage());
  EXPECT_EQ(Values(copy), (std::vector<int>{1, 2}));
}

// An element of the array appended to the full array itself is copied
// before the buffer moves.
TEST_F(ArrayTest, AppendingAnOwnElementToAFullArray) {
  Array<Item> typed(0, 2, false);
  typed.Append(Item(7));
  typed.Append(Item(8));
  ASSERT_EQ(typed.Length(), typed.Capacity());
  typed.Append(typed[0]);
  typed.Insert(0, typed[2]);
  EXPECT_EQ(Values(typed), (std::vector<int>{7, 7, 8, 7}));
  // At the end, an insertion is an append of the element's copy.
  while (typed.Length() < typed.Capacity()) typed.Append(Item(9));
  typed.Insert(typed.Length(), typed[2]);
  EXPECT_EQ(Values(typed).back(), 8);
  EXPECT_EQ(Values(typed)[2], 8);

  StaticArray<int, 2> plain;
  plain.Append(5);
  plain.Append(6);
  plain.Append(plain[1]);
  EXPECT_EQ(Values(plain), (std::vector<int>{5, 6, 6}));
}

// Removal of [first, last); bad ranges change nothing.
TEST_F(ArrayTest, RemoveRange) {
  struct Case {
    int first, last;
    std::vector<int> left;
  };
  const Case cases[] = {
      {2, 5, {0, 1, 5, 6, 7, 8, 9}},           {3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {-1, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {5, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, 3, {3, 4, 5, 6, 7, 8, 9}},           {0, 8, {8, 9}},
      {7, 10, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    Item::Reset();
    Array<Item> typed(0, 8, false);
    Array<int> plain;
    for (int i = 0; i < 10; ++i) {
      typed.Append(Item(i));
      plain.Append(i);
    }
    Item::destroyed.clear();
    typed.RemoveRange(c.first, c.last);
    plain.RemoveRange(c.first, c.last);
    EXPECT_EQ(Values(typed), c.left) << "[" << c.first << ", " << c.last << ")";
    EXPECT_EQ(Values(plain), c.left) << "[" << c.first << ", " << c.last << ")";
    EXPECT_EQ(Item::live, static_cast<int>(c.left.size())) << "[" << c.first << ", " << c.last << ")";
  }
}

// Removing the tail (nothing to move) destroys exactly the removed ones.
TEST_F(ArrayTest, RemovingTheLastThreeDestroysExactlyThose) {
  Array<Item> array(0, 8, false);
  for (int i = 0; i < 5; ++i) array.Append(Item(i));
  Item::destroyed.clear();
  array.RemoveRange(2, 5);
  EXPECT_EQ(Item::destroyed, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(array.Length(), 2);
}

// Copies get exactly the source's length as capacity; assignment
// reallocates only when the source does not fit.
TEST_F(ArrayTest, CopyAndAssignmentCapacities) {
  Array<int> source(0, 8);
  for (int i = 0; i < 5; ++i) source.Append(i);
  Array<int> copy(source);
  EXPECT_EQ(copy.Capacity(), 5);
  EXPECT_EQ(Values(copy), Values(source));

  Array<int> shorter(0, 4);
  shorter.Append(1);
  ASSERT_EQ(shorter.Capacity(), 4);
  shorter = source;
  EXPECT_EQ(shorter.Capacity(), 5);
  EXPECT_EQ(shorter.GrowthStep(), 8);

  Array<int> longer(0, 16);
  for (int i = 0; i < 10; ++i) longer.Append(9);
  longer = source;
  EXPECT_EQ(longer.Capacity(), 16);
  EXPECT_EQ(Values(longer), Values(source));

  Array<int> empty;
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
  Array<int> emptyCopy(empty);
  EXPECT_EQ(emptyCopy.Data(), nullptr);

  Array<Item> items(0, 8, false);
  items.Append(Item(1));
  items = items;
  EXPECT_EQ(Values(items), (std::vector<int>{1}));
}

// A copy that throws while the array grows leaves it as it was.
TEST_F(ArrayTest, ThrowingCopyDuringGrowthKeepsTheOldContents) {
  Array<Item> array(0, 2, false);
  array.Append(Item(1));
  array.Append(Item(2));
  void* before = array.Data();
  Item::copiesUntilThrow = 1;
  EXPECT_THROW(array.Append(Item(3)), std::runtime_error);
  Item::copiesUntilThrow = -1;
  EXPECT_EQ(array.Data(), before);
  EXPECT_EQ(Values(array), (std::vector<int>{1, 2}));
}

TEST_F(ArrayTest, ResizeDropsOrOpensTheTail) {
  Array<int> array;
  for (int i = 0; i < 4; ++i) array.Append(i);
  array.Resize(2);
  EXPECT_EQ(Values(array), (std::vector<int>{0, 1}));
  array.Resize(5);
  EXPECT_EQ(array.Length(), 5);
  EXPECT_EQ(array[1], 1);
}

// A wrapper reads the caller's characters and frees nothing; growing it
// leaves the caller's storage alone.
TEST_F(ArrayTest, WrapperOverCallerCharacters) {
  char text[4] = {'a', 'b', 'c', 'd'};
  {
    TXK::SkankyCArrayWrapper<char> wrapper(text, 4);
    EXPECT_EQ(wrapper.Length(), 4);
    EXPECT_EQ(wrapper.Capacity(), 4);
    EXPECT_FALSE(wrapper.OwnsBuffer());
    EXPECT_TRUE(wrapper.IsPlainData());
    EXPECT_EQ(wrapper[3], 'd');
    Array<char> copy(wrapper);
    EXPECT_EQ(copy[0], 'a');
    wrapper.Append('e');
    EXPECT_TRUE(wrapper.OwnsBuffer());
    EXPECT_EQ(wrapper[4], 'e');
    wrapper[0] = 'z';
  }
  EXPECT_EQ(text[0], 'a');
  TXK::SkankyCArrayWrapper<char> none(text, 0);
  EXPECT_EQ(none.Data(), nullptr);
}

// Cleared lists are empty, linked to themselves and usable again; removal
// keeps the order of the others.
TEST_F(ArrayTest, ListOfHandles) {
  txktest::Counted::Reset();
  TXK::List<TXK::AutoPtr<txktest::Counted>> list;
  for (int i = 0; i < 3; ++i) list.Append(TXK::AutoPtr<txktest::Counted>(new txktest::Counted));
  EXPECT_EQ(list.Size(), 3);
  TXK::List<TXK::AutoPtr<txktest::Counted>> copy(list);
  EXPECT_EQ(*TXK::List<TXK::AutoPtr<txktest::Counted>>::Value(list.First()).OwnCounter(), 2);
  copy.Clear();
  list.Clear();
  EXPECT_EQ(txktest::Counted::destroyed, 3);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_TRUE(list.IsLinkedToItself());
  list.Append(TXK::AutoPtr<txktest::Counted>(new txktest::Counted));
  EXPECT_EQ(list.Size(), 1);
  EXPECT_EQ(list.First(), list.Last());

  TXK::List<int> ints;
  for (int i = 0; i < 4; ++i) ints.Append(i);
  ints.Remove(ints.First()->next);
  std::vector<int> left;
  for (auto* n = ints.First(); n != ints.Sentinel(); n = n->next) left.push_back(TXK::List<int>::Value(n));
  EXPECT_EQ(left, (std::vector<int>{0, 2, 3}));
}

}  // namespace
