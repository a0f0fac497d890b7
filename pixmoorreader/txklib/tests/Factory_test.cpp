/*
 * Tests how objects are made and copied through factories and stored through a reference on a
 * typed slot. A dynamic factory makes the objects, a wrapper presents a factory of one class as a
 * factory of a base class, and a reference hands out such wrappers for its slot. Reference counts
 * and the shared count of live records show who owns what at each step.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "TXKFactory.h"
#include "TestRecords.h"

using TXK::AutoPtr;
using txktest::OtherRecord;
using txktest::Record;

namespace {

using RecordFactory = TXK::VirtualFactory<Record>;

// A factory of the slot's class that makes nothing.
struct EmptyFactory : RecordFactory {};

class FactoryTest : public ::testing::Test {
protected:
  void SetUp() override { Record::live = 0; }
  // Runs after the test body's locals are gone, so a record still counted here has been leaked.
  void TearDown() override { EXPECT_EQ(Record::live, 0); }
};

TEST_F(FactoryTest, DynamicFactoryMakesAndCopies) {
  TXK::DynamicFactory<Record, TXK::MStreamable> factory;
  EXPECT_FALSE(factory.IsCreatedFromStreamTag());
  // This factory is not driven by tags, so even the name of its own class yields an empty pointer.
  EXPECT_TRUE(factory.CreateFromStreamTag(u"Record").HasNullCounter());
  AutoPtr<TXK::MStreamable> made = factory.Create();
  EXPECT_EQ(*made.OwnCounter(), 1);
  ASSERT_NE(dynamic_cast<Record*>(made.Get()), nullptr);
  AutoPtr<TXK::MStreamable> copy = factory.CreateCopy(Record(9));
  EXPECT_EQ(dynamic_cast<Record&>(*copy).value, 9);
  EXPECT_EQ(*copy.OwnCounter(), 1);
  EXPECT_THROW(factory.CreateCopy(OtherRecord()), std::bad_cast);
}

TEST_F(FactoryTest, WrapperPassesOnAndTestsTheClass) {
  AutoPtr<RecordFactory> empty(new EmptyFactory);
  TXK::FactoryWrapper<Record, TXK::MStreamable> overEmpty(empty);
  // The wrapper passes an empty result on as empty; the class test must not fail on it.
  EXPECT_TRUE(overEmpty.Create().HasNullCounter());
  EXPECT_TRUE(overEmpty.CreateFromStreamTag(u"X").HasNullCounter());
  EXPECT_FALSE(overEmpty.IsCreatedFromStreamTag());

  AutoPtr<RecordFactory> records(new TXK::DynamicFactory<Record, Record>());
  TXK::FactoryWrapper<Record, TXK::MStreamable> wrapper(records);
  AutoPtr<TXK::MStreamable> made = wrapper.CreateCopy(Record(3));
  EXPECT_EQ(*made.OwnCounter(), 1);
  EXPECT_EQ(dynamic_cast<Record&>(*made).value, 3);
  EXPECT_THROW(wrapper.CreateCopy(OtherRecord()), std::bad_cast);
}

// A reference on a slot: empty, filled, emptied by another class.
TEST_F(FactoryTest, ReferenceAssignsAndEmptiesItsSlot) {
  AutoPtr<Record> slot;
  AutoPtr<RecordFactory> factory(new TXK::DynamicFactory<Record, Record>());
  TXK::AutoRefTemplate<Record, TXK::MStreamable> reference(&slot, factory);
  EXPECT_TRUE(reference.IsNull());
  EXPECT_EQ(reference.Get(), nullptr);

  AutoPtr<TXK::MStreamable> value(AutoPtr<Record>(new Record(1)));
  reference.Assign(value);
  EXPECT_FALSE(reference.IsNull());
  EXPECT_EQ(reference.Get(), value.Get());
  EXPECT_EQ(*value.OwnCounter(), 2);
  // The count was 2, one for this pointer and one for the slot. Dropping this one leaves the slot
  // as sole owner, so the record lives on.
  value = AutoPtr<TXK::MStreamable>();
  EXPECT_EQ(Record::live, 1);

  AutoPtr<TXK::MStreamable> other(new OtherRecord);
  // OtherRecord is not a Record, so the slot ends up empty instead of keeping its old value, and
  // the old record dies with its last owner.
  reference.Assign(other);
  EXPECT_TRUE(reference.IsNull());
  EXPECT_EQ(Record::live, 0);
}

// Each GetFactory makes a new wrapper, each holding the factory once.
TEST_F(FactoryTest, EveryWrapperHoldsTheFactory) {
  AutoPtr<Record> slot;
  AutoPtr<RecordFactory> factory(new TXK::DynamicFactory<Record, Record>());
  TXK::AutoRefTemplate<Record, TXK::MStreamable> reference(&slot, factory);
  EXPECT_EQ(*factory.OwnCounter(), 2);
  AutoPtr<TXK::VirtualFactory<TXK::MStreamable>> first = reference.GetFactory();
  AutoPtr<TXK::VirtualFactory<TXK::MStreamable>> second = reference.GetFactory();
  EXPECT_NE(first.Get(), second.Get());
  // The local pointer and the reference hold the factory once each, and the two wrappers add one
  // each: 2 + 2 = 4.
  EXPECT_EQ(*factory.OwnCounter(), 4);
  first = AutoPtr<TXK::VirtualFactory<TXK::MStreamable>>();
  EXPECT_EQ(*factory.OwnCounter(), 3);
  AutoPtr<TXK::MStreamable> made = second->Create();
  EXPECT_NE(dynamic_cast<Record*>(made.Get()), nullptr);
}

}  // namespace
