#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "TXKColor.h"
#include "TestCounting.h"
#include "TestRecords.h"
#include "TestStrike.h"

using txktest::RecordingStream;

namespace {

struct Silent : TXKAlloc::Object, TXK::MStreamable {
  void Stream(TXK::Stream&) override {}
};

// An object that streams nothing still meets the interface; the other five
// operations do nothing by default.
TEST(StreamableTest, AnObjectStreamingNothingMeetsTheInterface) {
  Silent silent;
  TXK::MStreamable& object = silent;
  RecordingStream stream;
  object.PrepareToStream();
  object.Stream(stream);
  object.SetStreamContext(7);
  object.AfterStream();
  EXPECT_FALSE(object.IsEmptyValue());
  EXPECT_TRUE(stream.calls.empty());
}

// The default of a value type is its default-constructed value.
TEST(StreamableTest, DefaultTemplateComparesAndResets) {
  TXK::StreamableDefaultTemplate<txktest::Record> defaults;
  txktest::Record record(5);
  EXPECT_FALSE(defaults.IsDefault(record));
  defaults.ResetToDefault(record);
  EXPECT_EQ(record.value, 0);
  EXPECT_TRUE(defaults.IsDefault(record));
}

// The predicates the reader does not override, and the base's fields.
TEST(StreamTest, BaseAnswersAndFields) {
  RecordingStream stream(0);
  unsigned char mark = 5;
  EXPECT_FALSE(stream.FiltersByMark(&mark));
  EXPECT_EQ(mark, 5);
  EXPECT_TRUE(stream.ExchangesOptionalKeys());
  EXPECT_TRUE(stream.ExchangesOptionalGroups());
  EXPECT_FALSE(stream.IteratesMarkedOnly());
  EXPECT_EQ(stream.currentFlag, nullptr);
  EXPECT_EQ(stream.version, 3);
  EXPECT_EQ(stream.versionInfo.version, 3);

  stream.versionInfo.Stream(stream);
  ASSERT_EQ(stream.calls.size(), 1u);
  EXPECT_EQ(stream.calls[0].operation, "EnumWithDefault");
  EXPECT_EQ(stream.calls[0].key, "StreamVersion");
  EXPECT_EQ(stream.calls[0].version, 4);
  EXPECT_EQ(stream.lastDefault, 3);
  RecordingStream walker(2);
  walker.versionInfo.Stream(walker);
  EXPECT_TRUE(walker.calls.empty());
}

// In mode 2 the int and real wrappers allocate and call nothing; the
// object, strike-list and reference wrappers call in every mode.
TEST(StreamTest, WrappersInTheWalkingMode) {
  TXK::StaticArray<int, 2> ints;
  TXK::StaticArray<TXK::Real, 5> reals;
  TXK::StaticArray<txktest::Record, 2> records(8, false);
  TXK::StrikeList strikes;
  TXK::AutoPtr<txktest::Record> member;
  TXK::AutoPtr<TXK::VirtualFactory<txktest::Record>> recordFactory(
      new TXK::DynamicFactory<txktest::Record, txktest::Record>());
  TXK::ObjectFactory strikeFactory(new TXK::VirtualFactory<TXK::MStreamable>());
  for (std::int32_t mode : {0, 2}) {
    RecordingStream stream(mode);
    {
      txktest::CountingAllocator allocator;
      stream.StreamIntArray(ints, {"Ints", 0, 2});
      stream.StreamRealArray(reals, {"Reals", 1, 2});
      EXPECT_EQ(allocator.allocations, mode == 2 ? 0 : 2) << "mode " << mode;  // the two containers
    }
    stream.StreamObjectArray(records, {"Records", 2, 2});
    stream.StreamStrikeList(strikes, {"Children", 3, 2}, strikeFactory);
    stream.StreamObjectRef(member, recordFactory, {"Member", 4, 2});
    EXPECT_EQ(stream.Operations(), mode == 2 ? "ObjectContainer:Records ObjectList:Children ObjectHolder:Member"
                                             : "IntContainer:Ints RealContainer:Reals ObjectContainer:Records "
                                               "ObjectList:Children ObjectHolder:Member")
        << "mode " << mode;
  }
}

// A kept container outlives the wrapper call; an unkept one goes with it.
TEST(StreamTest, KeptContainersOutliveTheCall) {
  TXK::StaticArray<int, 2> ints;
  ints.Append(5);
  txktest::CountingAllocator allocator;
  RecordingStream stream;
  stream.StreamIntArray(ints, {"Ints", 0, 2});
  EXPECT_EQ(allocator.Live(), 0u);

  stream.keepContainers = true;
  stream.StreamIntArray(ints, {"Ints", 0, 2});
  ASSERT_EQ(stream.keptInts.size(), 1u);
  EXPECT_EQ(allocator.Live(), 1u);
  auto it = stream.keptInts[0]->NewIterator();
  it->Next();
  it->Insert(6);
  EXPECT_EQ(ints.Length(), 2);
  EXPECT_EQ(ints[1], 6);
  it = TXK::AutoPtr<TXK::VirtualIterator<int>>();
  stream.keptInts.clear();
  EXPECT_EQ(allocator.Live(), 0u);
}

// The default factory of an object array makes elements of the array's type.
TEST(StreamTest, ObjectArrayWithoutAFactoryMakesItsOwn) {
  TXK::StaticArray<txktest::Record, 2> records(8, false);
  RecordingStream stream;
  stream.keepContainers = true;
  stream.StreamObjectArray(records, {"Records", 0, 2});
  ASSERT_EQ(stream.factories.size(), 1u);
  TXK::AutoPtr<TXK::MStreamable> made = stream.factories[0]->Create();
  ASSERT_NE(dynamic_cast<txktest::Record*>(made.Get()), nullptr);
  stream.keptObjects[0]->NewIterator()->Insert(*made);
  EXPECT_EQ(records.Length(), 1);
}

// A colour exchanges "Type" and "Values" unless the stream walks objects.
TEST(StreamTest, ColourKeys) {
  TXK::Color colour;
  RecordingStream reader;
  reader.keepContainers = true;
  colour.Stream(reader);
  ASSERT_EQ(reader.calls.size(), 2u);
  EXPECT_EQ(reader.calls[0].operation, "Integer");
  EXPECT_EQ(reader.calls[0].key, "Type");
  EXPECT_EQ(reader.calls[0].id, 0);
  EXPECT_EQ(reader.calls[1].operation, "RealContainer");
  EXPECT_EQ(reader.calls[1].key, "Values");
  EXPECT_EQ(reader.calls[1].id, 1);
  EXPECT_EQ(reader.calls[1].version, 2);
  *reader.lastInteger = 1;
  auto values = reader.keptReals[0]->NewIterator();
  values->ToEnd();
  values->Insert(0.5f);
  EXPECT_EQ(colour.Type(), 1);
  EXPECT_EQ(colour.Values().Length(), 3);

  RecordingStream walker(2);
  colour.Stream(walker);
  EXPECT_TRUE(walker.calls.empty());
}

}  // namespace
