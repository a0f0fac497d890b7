/*
 * Checks the flattening of an undo run into parallel arrays of data and lengths, for the whole run
 * or for chosen ranges, and the copying of ranges into a new undo run. Made builds the source run,
 * and Flat turns a result into value and length pairs that compare directly with the expected
 * ones.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "RecordingStream.h"
#include "TXKFlatRun.h"
#include "TestRunData.h"

namespace {

using txktest::Data;
using txktest::Factory;
using txktest::TestRunData;
using Runs = std::vector<std::pair<int, int>>;
using Range = TXK::ExclusiveRange<int>;

// Kind-1 runs, laid out at the end one by one; values of 100 and more
// carry a whole-run value.
struct Made : TXK::UndoRun<TestRunData> {
  explicit Made(const Runs& runs) : TXK::UndoRun<TestRunData>(TXK::CreateUndoContext(), txktest::Factory(), 1, 0) {
    // The total grows with each insertion, so {1, 3}, {100, 4}, {2, 3} come to cover 0 to 3, 3 to
    // 7 and 7 to 10, ends excluded.
    for (const auto& r : runs) InsertRun(PositionAt(TotalLength()), Data(r.first, r.first >= 100), r.second);
  }
};

Runs Flat(const TXK::FlatRun<TestRunData>& f) {
  Runs out;
  // The loop indexes both arrays by the length of data, so the two must match.
  EXPECT_EQ(f.data.Length(), f.lengths.Length());
  for (int i = 0; i < f.data.Length(); ++i) out.emplace_back(f.data[i].value, f.lengths[i]);
  return out;
}

TEST(FlatRun, CopiesEveryRunWhole) {
  TXK::UndoRun<TestRunData> empty(TXK::CreateUndoContext(), Factory(), 1, 0);
  EXPECT_EQ(Flat(TXK::FlatRun<TestRunData>(empty)), Runs{});
  // Equal neighbours stay apart in kind 1: one element per run.
  Made a({{1, 3}, {1, 2}, {100, 4}});
  EXPECT_EQ(Flat(TXK::FlatRun<TestRunData>(a)), (Runs{{1, 3}, {1, 2}, {100, 4}}));
}

TEST(FlatRun, AppendRangesClampsAndReplacesCutValuedData) {
  Made a({{1, 3}, {100, 4}, {2, 3}});
  struct Case {
    std::vector<Range> ranges;
    Runs expected;
  };
  // Ranges are cut to 0 to 10: -5 to 2 leaves two of value 1, and a reversed or outlying range
  // adds nothing. In the last case 3 to 7 covers the valued run exactly, so its 100 stays.
  const Case cases[] = {
      {{{-5, 2, false}}, {{1, 2}}},
      {{{8, 50, false}}, {{2, 2}}},
      {{{6, 4, false}, {20, 30, false}}, {}},
      {{{2, 9, false}}, {{1, 1}, {100, 4}, {2, 2}}},
      {{{4, 6, false}}, {{0, 2}}},  // part of a valued run: default datum
      {{{0, 1, false}, {3, 7, false}}, {{1, 1}, {100, 4}}},
  };
  for (const Case& c : cases) {
    TXK::Array<Range> ranges;
    for (const Range& r : c.ranges) ranges.Append(r);
    TXK::FlatRun<TestRunData> f;
    f.AppendRanges(a, ranges);
    EXPECT_EQ(Flat(f), c.expected);
  }
}

TEST(FlatRun, StreamsDataAloneInModeTwo) {
  Made a({{1, 3}});
  TXK::FlatRun<TestRunData> f(a);
  // Indexed by the stream's mode; entry 1 stays unused.
  std::vector<std::string> keys[3];
  for (int mode : {0, 2}) {
    txktest::RecordingStream stream(mode);
    f.Stream(stream);
    for (const auto& call : stream.calls) keys[mode].push_back(call.key);
  }
  EXPECT_EQ(keys[0], (std::vector<std::string>{"Data", "RunLengths"}));
  EXPECT_EQ(keys[2], (std::vector<std::string>{"Data"}));
}

TEST(UndoRunCopy, CopiesRangesWithDataOfItsOwn) {
  Made a({{1, 3}, {2, 4}, {3, 3}});
  TXK::Array<Range> ranges;
  ranges.Append(Range{-2, 2, false});
  // 5 to 8 crosses the border at 7, giving two of value 2 and one of value 3; with the two of
  // value 1 from the first range the total is 5.
  ranges.Append(Range{5, 8, false});
  TXK::UndoRun<TestRunData> copy(a, TXK::CreateUndoContext(), ranges);
  std::vector<std::pair<int, int>> runs;
  runs.reserve(size_t(copy.RunCount()));
  for (int i = 0; i < copy.RunCount(); ++i) runs.emplace_back(copy.DataAt(i)->value, copy.RunLength(i));
  EXPECT_EQ(runs, (Runs{{1, 2}, {2, 2}, {3, 1}}));
  EXPECT_EQ(copy.TotalLength(), 5);
  // The values match but the objects differ, so the copy does not share its data with the source.
  EXPECT_NE(copy.RunData(0).Get(), a.RunData(0).Get());
  EXPECT_EQ(copy.Kind(), 1);

  // An empty list of ranges stands for the whole run, not for nothing.
  TXK::UndoRun<TestRunData> whole(a, TXK::CreateUndoContext(), TXK::Array<Range>());
  EXPECT_EQ(whole.RunCount(), 3);
  EXPECT_EQ(whole.TotalLength(), 10);
}

}  // namespace
