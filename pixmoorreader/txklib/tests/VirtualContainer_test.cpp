#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "TXKVirtualContainer.h"
#include "TestRecords.h"
#include "TestStrike.h"

using TXK::AutoPtr;

namespace {

template <class T>
std::vector<T> Walk(TXK::VirtualContainer<T>& container) {
  std::vector<T> out;
  for (auto it = container.NewIterator(); it->More(); it->Next()) out.push_back(it->Current());
  return out;
}

// Clear(1) keeps the buffer; Clear(0) keeps a static array's inline room and
// drops a heap buffer.
TEST(VirtualContainerTest, ClearKeepsOrDropsStorage) {
  TXK::Array<int> heap;
  for (int i = 0; i < 5; ++i) heap.Append(i);
  TXK::SimpleVirtualContainer<TXK::Array<int>> overHeap(&heap);
  overHeap.Clear(1);
  EXPECT_EQ(heap.Length(), 0);
  EXPECT_EQ(heap.Capacity(), 8);
  heap.Append(1);
  overHeap.Clear(0);
  EXPECT_EQ(heap.Capacity(), 0);
  EXPECT_EQ(heap.Data(), nullptr);

  TXK::StaticArray<int, 2> inlineArray;
  inlineArray.Append(1);
  TXK::SimpleVirtualContainer<TXK::StaticArray<int, 2>> overInline(&inlineArray);
  overInline.Clear(0);
  EXPECT_TRUE(inlineArray.UsesInlineStorage());
  EXPECT_EQ(inlineArray.Capacity(), 2);
  EXPECT_EQ(inlineArray.Length(), 0);
}

// An insert at position 0 of an empty array names the new element.
TEST(VirtualContainerTest, InsertIntoAnEmptyArrayMakesItCurrent) {
  TXK::Array<int> array;
  TXK::SimpleVirtualContainer<TXK::Array<int>> container(&array);
  auto it = container.NewIterator();
  EXPECT_FALSE(it->More());
  it->Insert(42);
  EXPECT_TRUE(it->More());
  EXPECT_EQ(it->Current(), 42);
  it->CurrentForWrite() = 43;
  it->Next();
  it->Insert(44);
  it->InsertHandle(AutoPtr<int>(new int(45)));
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the pool-counted handle frees the 45
  it->InsertElements(nullptr, 3);  // the simple form inserts no blocks
  it->Remove();                    // nor removes
  EXPECT_EQ(Walk(container), (std::vector<int>{43, 45, 44}));
  auto other = container.NewIterator();
  other->Advance(2);
  EXPECT_EQ(other->Current(), 44);
  other->Advance(5);
  EXPECT_FALSE(other->More());
}

// The string form inserts blocks of units from a plain buffer.
TEST(VirtualContainerTest, ArrayFormInsertsBlocks) {
  TXK::Array<unsigned short> text;
  TXK::VirtualArrayContainer<TXK::Array<unsigned short>> container(&text);
  const unsigned short units[] = {'a', 'b', 'c'};
  auto it = container.NewIterator();
  it->InsertElements(units, 3);
  it->InsertElements(units, 0);
  EXPECT_EQ(Walk(container), (std::vector<unsigned short>{'a', 'b', 'c'}));
  it->Advance(1);
  it->InsertElements(units + 2, 1);
  EXPECT_EQ(Walk(container), (std::vector<unsigned short>{'a', 'c', 'b', 'c'}));
}

// Streamable records: a wrong class fails the type test and inserts nothing.
TEST(VirtualContainerTest, DynamicFormTestsTheClass) {
  TXK::StaticArray<txktest::Record, 2> records(8, false);
  TXK::DynamicVirtualContainer<TXK::StaticArray<txktest::Record, 2>, TXK::MStreamable> container(&records);
  auto it = container.NewIterator();
  it->Insert(txktest::Record(1));
  it->Insert(txktest::Record(2));
  EXPECT_EQ(records.Length(), 2);
  EXPECT_EQ(records[0].value, 2);
  EXPECT_THROW(it->Insert(txktest::OtherRecord()), std::bad_cast);
  EXPECT_EQ(records.Length(), 2);
  EXPECT_EQ(&it->Current(), static_cast<TXK::MStreamable*>(&records[0]));
  it->Remove();
  EXPECT_EQ(records.Length(), 1);
  EXPECT_EQ(dynamic_cast<const txktest::Record&>(it->Current()).value, 1);

  TXK::Array<txktest::Record> entries(0, 8, false);
  TXK::StaticVirtualContainer<TXK::Array<txktest::Record>, TXK::MStreamable> atStart(&entries);
  auto sit = atStart.NewIterator();
  sit->Insert(txktest::Record(5));
  sit->Next();
  sit->InsertAtStart(txktest::Record(4));
  EXPECT_EQ(entries[0].value, 4);
  EXPECT_EQ(dynamic_cast<const txktest::Record&>(sit->Current()).value, 4);

  TXK::List<txktest::Record> list;
  TXK::DynamicVirtualContainer<TXK::List<txktest::Record>, TXK::MStreamable> overList(&list);
  auto lit = overList.NewIterator();
  lit->Insert(txktest::Record(7));
  lit->Insert(txktest::Record(6));
  EXPECT_EQ(list.Size(), 2);
  lit->Remove();
  EXPECT_EQ(dynamic_cast<const txktest::Record&>(lit->Current()).value, 7);
  overList.Clear(1);
  EXPECT_EQ(list.Size(), 0);
}

// Handle containers: Current is the held object; InsertHandle inserts a
// counted copy before the current element.
TEST(VirtualContainerTest, AutoFormInsertsHandles) {
  TXK::StrikeList strikes;
  TXK::AutoVirtualContainer<TXK::StrikeList, TXK::MStreamable> container(&strikes);
  auto it = container.NewIterator();
  AutoPtr<txktest::TestStrike> strike(new txktest::TestStrike("one"));
  it->InsertHandle(AutoPtr<TXK::MStreamable>(strike));
  EXPECT_EQ(strikes.Size(), 1);
  EXPECT_EQ(*strike.OwnCounter(), 2);
  EXPECT_EQ(&it->Current(), static_cast<TXK::MStreamable*>(strike.Get()));
  it->Insert(*strike);  // by value: nothing
  it->Remove();         // nothing
  EXPECT_EQ(strikes.Size(), 1);
  container.Clear(0);
  EXPECT_EQ(*strike.OwnCounter(), 1);
}

// A handle of another class is left out: the reader then finds nothing at
// the iterator and skips the element, instead of reading into an empty
// handle.
TEST(VirtualContainerTest, AutoFormLeavesOutOtherClasses) {
  TXK::StrikeList strikes;
  TXK::AutoVirtualContainer<TXK::StrikeList, TXK::MStreamable> container(&strikes);
  auto it = container.NewIterator();
  it->InsertHandle(AutoPtr<TXK::MStreamable>(AutoPtr<txktest::Record>(new txktest::Record())));
  EXPECT_EQ(strikes.Size(), 0);
  EXPECT_FALSE(it->More());
  it->InsertHandle(AutoPtr<TXK::MStreamable>());
  EXPECT_EQ(strikes.Size(), 0);
}

}  // namespace
