// The text frame's settings record over a first-baseline alignment of the
// tests' own (a kind and a value, "Flag" and "Min").
#include "RecordingStream.h"
#include "TestFixtures.h"

#include "TXKTextFrameData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Serves as the template argument of BasicTextFrameData. The one Stream method works in both
// directions: a recorder sees the members written out, and a reading process fills them from text,
// so the tests can follow the alignment through the record that contains it.
class TestAlignment : public TXKAlloc::Object, public TXK::MStreamable {
public:
  TestAlignment() = default;
  TestAlignment(std::int32_t kind, TXK::Real value) : type(kind), minimum(value) {}
  void Stream(TXK::Stream& stream) override {
    stream.StreamInteger(&type, TXK::StreamKey{"Flag", 0, 2});
    stream.StreamReal(&minimum, TXK::StreamKey{"Min", 1, 2});
  }
  // Exact float comparison is enough here because the values compared are small whole numbers,
  // which Real holds without rounding.
  bool operator==(const TestAlignment& o) const { return type == o.type && minimum == o.minimum; }
  std::int32_t type = 0;
  TXK::Real minimum = 0;
};

using Data = TXK::BasicTextFrameData<TestAlignment>;

// A record holding something other than the defaults in every member.
Data Unusual() {
  Data d;
  d.type = 2;
  d.lineOrientation = 1;
  d.storyDirection = 3;
  d.frameMatrix = TXK::Matrix(2, 0, 0, 2, 5, 6);
  d.rowCount = d.columnCount = 4;
  d.rowMajorOrder = false;
  d.textOnPathRange.minimum = 1;
  d.textOnPathRange.maximum = 2;
  // Both gutters hold 5, so the version 2 test can tell a kept gutter from the default 0.
  d.rowGutter = d.columnGutter = 5;
  d.spacing = 7;
  d.firstBaselineAlignment = TestAlignment(3, 9);
  d.pathData.flip = true;
  return d;
}

// Reads text into d without clearing it first, so a member that the chosen version neither finds
// nor defaults keeps its old value. The version has to be set before Read, since it decides which
// defaults apply.
void ReadAtVersion(Data& d, const std::string& text, std::int32_t version) {
  TXK::ReadStreamProcess process(nullptr, &d, "Root", 0, 0, 0);
  process.version = version;
  TXK::MemoryFile file(text.data(), text.size());
  process.Read(file);
}

TEST(TextFrameData, ANewRecord) {
  const Data d;
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.lineOrientation, 0);
  EXPECT_EQ(d.storyDirection, 0);
  EXPECT_TRUE(d.frameMatrix.IsIdentity());
  EXPECT_EQ(d.rowCount, 1);
  EXPECT_EQ(d.columnCount, 1);
  EXPECT_TRUE(d.rowMajorOrder);
  EXPECT_EQ(d.textOnPathRange.minimum, 0);
  EXPECT_EQ(d.textOnPathRange.maximum, 0);
  EXPECT_TRUE(d.textOnPathRange.closed);
  EXPECT_EQ(d.rowGutter, 0);
  EXPECT_EQ(d.spacing, 0);
  EXPECT_EQ(d.firstBaselineAlignment.type, 0);
  EXPECT_TRUE(d.pathData == TXK::PathTypeData());
}

TEST(TextFrameData, AVersion3RecordWithOnlyTypeTakesEveryDefault) {
  // Starting from Unusual() shows that reading assigns the defaults. On a new record, the same
  // checks would pass even if absent keys were ignored.
  Data d = Unusual();
  ReadAtVersion(d, "<< /Root << /Type 1 >> >>", 3);
  EXPECT_EQ(d.type, 1);
  EXPECT_EQ(d.lineOrientation, 0);
  EXPECT_TRUE(d.frameMatrix.IsIdentity());
  EXPECT_EQ(d.rowCount, 1);
  EXPECT_EQ(d.columnCount, 1);
  EXPECT_TRUE(d.rowMajorOrder);
  EXPECT_EQ(d.textOnPathRange.minimum, 0);
  EXPECT_EQ(d.textOnPathRange.maximum, 0);
  EXPECT_EQ(d.rowGutter, 0);
  EXPECT_EQ(d.columnGutter, 0);
  EXPECT_EQ(d.spacing, 0);
  // The absent alignment becomes (1, 0), whereas a new record starts with kind 0. The version 3
  // default is therefore not simply a default-constructed alignment.
  EXPECT_TRUE(d.firstBaselineAlignment == TestAlignment(1, 0));
  EXPECT_TRUE(d.pathData == TXK::PathTypeData());
  EXPECT_EQ(d.storyDirection, 0);
}

TEST(TextFrameData, AnOlderRecordKeepsWhatItsLayoutHasNoDefaultFor) {
  Data d = Unusual();
  ReadAtVersion(d, "<< /Root << /RowCount 2 >> >>", 2);
  EXPECT_EQ(d.rowCount, 2);
  // Version 2 leaves type, orientation, gutters and alignment as Unusual() set them; version 3
  // resets the last four of these when their keys are absent.
  EXPECT_EQ(d.type, 2);
  EXPECT_EQ(d.lineOrientation, 1);
  EXPECT_EQ(d.rowGutter, 5);
  EXPECT_EQ(d.columnGutter, 5);
  EXPECT_TRUE(d.firstBaselineAlignment == TestAlignment(3, 9));
  // These have defaults in both layouts.
  EXPECT_EQ(d.columnCount, 1);
  EXPECT_TRUE(d.frameMatrix.IsIdentity());
  EXPECT_EQ(d.spacing, 0);
  EXPECT_EQ(d.storyDirection, 0);
  EXPECT_TRUE(d.pathData == TXK::PathTypeData());
}

TEST(TextFrameData, ReadsEveryKey) {
  // Each value in the text differs from that of a new record, so a key that went unread would fail
  // its check below.
  Data d;
  ReadAtVersion(d,
                "<< /Root << /Type 2 /LineOrientation 2 /FrameMatrix [ 2.0 0.0 0.0 3.0 10.0 20.0 ] /RowCount 2 "
                "/ColumnCount 3 /RowMajorOrder false /TextOnPathTRange [ 0.5 2.5 ] /RowGutter 4.0 /ColumnGutter 6.0 "
                "/Spacing 1.5 /FirstBaselineAlignment << /Flag 4 /Min 2.0 >> /PathData << /Flip true >> "
                "/StoryDirection 1 >> >>",
                3);
  EXPECT_EQ(d.type, 2);
  EXPECT_EQ(d.lineOrientation, 2);
  EXPECT_TRUE(d.frameMatrix == TXK::Matrix(2, 0, 0, 3, 10, 20));
  EXPECT_EQ(d.rowCount, 2);
  EXPECT_EQ(d.columnCount, 3);
  EXPECT_FALSE(d.rowMajorOrder);
  EXPECT_FLOAT_EQ(d.textOnPathRange.minimum, 0.5f);
  EXPECT_FLOAT_EQ(d.textOnPathRange.maximum, 2.5f);
  EXPECT_FLOAT_EQ(d.rowGutter, 4);
  EXPECT_FLOAT_EQ(d.columnGutter, 6);
  EXPECT_FLOAT_EQ(d.spacing, 1.5f);
  EXPECT_TRUE(d.firstBaselineAlignment == TestAlignment(4, 2));
  EXPECT_TRUE(d.pathData.flip);
  EXPECT_EQ(d.storyDirection, 1);
}

TEST(TextFrameData, CopiesAreIndependent) {
  Data a = Unusual();
  Data b(a);
  // Changing nested members of b would show up in a if the matrix or the alignment were shared
  // between copies.
  b.frameMatrix.tx = 99;
  b.firstBaselineAlignment.type = 8;
  EXPECT_EQ(a.frameMatrix.tx, 5);
  EXPECT_EQ(a.firstBaselineAlignment.type, 3);
  a = b;
  EXPECT_EQ(a.frameMatrix.tx, 99);
}

TEST(TextFrameData, KeysInOrderAndTheResourceWalksSkips) {
  Data d;
  txktest::RecordingStream writer(1);
  d.Stream(writer);
  std::string keys;
  // Flag and Min do not appear in the list, because the recorder logs the alignment as a single
  // call under its own key. The separator also follows the last key, hence the trailing space in
  // the expected text.
  for (const auto& c : writer.calls) keys += c.key + " ";
  EXPECT_EQ(keys,
            "Type LineOrientation FrameMatrix RowCount ColumnCount RowMajorOrder TextOnPathTRange RowGutter "
            "ColumnGutter Spacing FirstBaselineAlignment PathData StoryDirection ");
  // Mode 2 visits eight of the thirteen keys. Type, LineOrientation, FrameMatrix, TextOnPathTRange
  // and StoryDirection are passed over.
  txktest::RecordingStream walk(2);
  d.Stream(walk);
  keys.clear();
  for (const auto& c : walk.calls) keys += c.key + " ";
  EXPECT_EQ(keys, "RowCount ColumnCount RowMajorOrder RowGutter ColumnGutter Spacing FirstBaselineAlignment PathData ");
}

}  // namespace
