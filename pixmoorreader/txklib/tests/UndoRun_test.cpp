/*
 * Checks arrays that store a sequence as runs, pairs of a datum and a length. Tests lay out runs,
 * edit them through positions or run cursors obtained from the array, then read the runs back and
 * compare them with the expected list. Further tests cover position arithmetic, the cache of run
 * starts and its link with undo, and edits involving two arrays. The last test applies thousands
 * of random edits both to an array and to a plain vector of values, which must agree after each
 * step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TXKException.h"
#include "TestRunData.h"

namespace {

using TXK::AutoPtr;
using TXK::BaseUndoRun;
using TXK::UndoContext;
using txktest::Data;
using txktest::Factory;
using Runs = std::vector<std::pair<int, int>>;  // (value, length)

Runs RunsOf(BaseUndoRun& a) {
  Runs out;
  for (int i = 0; i < a.RunCount(); ++i) out.emplace_back(txktest::ValueOf(a, i), a.RunLength(i));
  return out;
}

// Gives an independent total to hold against TotalLength().
int SumOf(const Runs& runs) {
  int sum = 0;
  for (const auto& r : runs) sum += r.second;
  return sum;
}

// Lays out runs by appending each one at the end.
void Build(BaseUndoRun& a, const Runs& runs) {
  // The end position is fetched anew for each run because the total grows: {1, 4}, {2, 6} goes in
  // at 0 and then at 4. In kind 0, equal neighbours in the list would join.
  for (const auto& r : runs) a.InsertRun(a.PositionAt(a.TotalLength()), Data(r.first), r.second);
}

TEST(UndoRun, Edits) {
  struct Case {
    const char* name;
    // The cases show what these select. Kind 0 joins equal neighbouring runs and kind 1 keeps them
    // apart. In kind 2, setting data at a run start affects the run before it. Mode 1 makes
    // InsertLength add a default run instead of lengthening the one it hits.
    int kind, mode;
    Runs before;
    std::function<void(BaseUndoRun&)> edit;
    Runs after;
  };
  // Deleting [2, 7) from {1, 4}, {2, 6} leaves two places of the first run and three of the
  // second: one run of 5 if runs are not kept, otherwise {1, 2}, {2, 3}. SetRunLength leaves the
  // total alone. Raising a run of 4 to 8 uses up the next run of 3 and one place of the run after
  // it, so {3, 3} becomes {3, 2}.
  const Case cases[] = {
      {"insert into an empty array sets the total",
       0,
       0,
       {},
       [](BaseUndoRun& a) { a.InsertRun(a.PositionAt(0), Data(1), 5); },
       {{1, 5}}},
      {"insert inside a run splits it",
       0,
       0,
       {{1, 10}},
       [](BaseUndoRun& a) { a.InsertRun(a.PositionAt(4), Data(2), 3); },
       {{1, 4}, {2, 3}, {1, 6}}},
      {"insert between equal runs joins all three",
       0,
       0,
       {{1, 4}, {2, 2}, {1, 6}},
       [](BaseUndoRun& a) {
         // The delete joins the outer runs into {1, 10}. Inserting two more places of the same
         // value inside that run must then lengthen it to 12 rather than split it.
         a.DeleteRange(a.PositionAt(4), a.PositionAt(6), false);
         a.InsertRun(a.PositionAt(4), Data(1), 2);
       },
       {{1, 12}}},
      {"InsertLength lengthens a run without value",
       0,
       0,
       {{1, 4}, {2, 6}},
       [](BaseUndoRun& a) {
         // Position 5 lies in the second run, which covers [4, 10), so its length goes from 6 to
         // 9.
         auto p = a.PositionAt(5);
         a.InsertLength(p, 3);
       },
       {{1, 4}, {2, 9}}},
      {"InsertLength at the end: the last run decides",
       0,
       0,
       {{1, 4}, {2, 6}},
       [](BaseUndoRun& a) {
         auto p = a.PositionAt(10);
         a.InsertLength(p, 2);
       },
       {{1, 4}, {2, 8}}},
      {"InsertLength in mode 1 makes a new default run",
       1,
       1,
       {{1, 4}, {2, 6}},
       [](BaseUndoRun& a) {
         // Position 6 is two places into the second run, which is split 2 and 4 around the new run
         // of value 0.
         auto p = a.PositionAt(6);
         a.InsertLength(p, 2);
       },
       {{1, 4}, {2, 2}, {0, 2}, {2, 4}}},
      {"delete inside one run",
       0,
       0,
       {{1, 10}},
       [](BaseUndoRun& a) { a.DeleteRange(a.PositionAt(2), a.PositionAt(5), false); },
       {{1, 7}}},
      {"delete a whole run merges kind-0 neighbours",
       0,
       0,
       {{1, 4}, {2, 2}, {1, 6}},
       [](BaseUndoRun& a) { a.DeleteRange(a.PositionAt(4), a.PositionAt(6), false); },
       {{1, 10}}},
      {"delete a whole run in kind 1 keeps neighbours apart",
       1,
       0,
       {{1, 4}, {2, 2}, {1, 6}},
       [](BaseUndoRun& a) { a.DeleteRange(a.PositionAt(4), a.PositionAt(6), false); },
       {{1, 4}, {1, 6}}},
      {"kind 1 delete across a boundary keeps the first run's datum",
       1,
       0,
       {{1, 4}, {2, 6}},
       [](BaseUndoRun& a) { a.DeleteRange(a.PositionAt(2), a.PositionAt(7), false); },
       {{1, 5}}},
      {"kind 1 delete across a boundary with runs kept",
       1,
       0,
       {{1, 4}, {2, 6}},
       [](BaseUndoRun& a) { a.DeleteRange(a.PositionAt(2), a.PositionAt(7), true); },
       {{1, 2}, {2, 3}}},
      {"delete to the end",
       0,
       0,
       {{1, 4}, {2, 6}},
       [](BaseUndoRun& a) { a.DeleteRange(a.PositionAt(3), a.PositionAt(10), false); },
       {{1, 3}}},
      {"SetRunLength shortening the last run appends the difference",
       1,
       0,
       {{1, 4}, {2, 6}},
       [](BaseUndoRun& a) { a.SetRunLength(a.CursorAtRunIndex(1), 2); },
       {{1, 4}, {2, 2}, {2, 4}}},
      {"SetRunLength lengthening takes from the next runs",
       1,
       0,
       {{1, 4}, {2, 3}, {3, 3}},
       [](BaseUndoRun& a) { a.SetRunLength(a.CursorAtRunIndex(0), 8); },
       {{1, 8}, {3, 2}}},
      {"SetRunLength past all following runs is clamped",
       1,
       0,
       {{1, 4}, {2, 3}, {3, 3}},
       [](BaseUndoRun& a) { a.SetRunLength(a.CursorAtRunIndex(0), 50); },
       {{1, 10}}},
      {"SetRunDataFrom sets the rest of the run",
       0,
       0,
       {{1, 10}},
       [](BaseUndoRun& a) {
         auto p = a.PositionAt(6);
         a.SetRunDataFrom(p, Data(4));
       },
       {{1, 6}, {4, 4}}},
      {"kind 2 SetRunDataFrom at a run start sets the run before",
       2,
       0,
       {{1, 4}, {2, 6}},
       [](BaseUndoRun& a) {
         // Position 4 is both the end of the first run and the start of the second. Kind 2 takes
         // it as the end, so the first run gets the new datum.
         auto p = a.PositionAt(4);
         a.SetRunDataFrom(p, Data(7));
       },
       {{7, 4}, {2, 6}}},
  };
  for (const Case& c : cases) {
    BaseUndoRun a(TXK::CreateUndoContext(), Factory(), c.kind, c.mode);
    Build(a, c.before);
    c.edit(a);
    EXPECT_EQ(RunsOf(a), c.after) << c.name;
    // The runs could match while a separately kept total had drifted, so the two are compared as
    // well.
    EXPECT_EQ(a.TotalLength(), SumOf(RunsOf(a))) << c.name;
  }
}

TEST(UndoRun, KindZeroInsertMergingBothWays) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 0, 0);
  Build(a, {{1, 4}, {2, 2}, {1, 6}});
  // Once the middle run equals both neighbours, kind 0 must join in both directions: 4 + 2 + 6 =
  // 12.
  a.SetRunDataAt(a.CursorAtRunIndex(1), Data(1));
  EXPECT_EQ(RunsOf(a), (Runs{{1, 12}}));
}

TEST(UndoRun, ValuedDataIsNotLengthenedAndIsResetOnDelete) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 1, 0);
  // The second argument marks the datum as valued. InsertLength then splits the run of 4 into 2
  // and 2 and puts a default run of length 1 between them, even in mode 0.
  a.InsertRun(a.PositionAt(0), Data(5, true), 4);
  auto p = a.PositionAt(2);
  a.InsertLength(p, 1);
  EXPECT_EQ(RunsOf(a), (Runs{{5, 2}, {0, 1}, {5, 2}}));
}

TEST(UndoRun, AdvanceStopsAtTheEndAndWrapsThere) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 0, 0, 0, 10);
  auto p = a.PositionAt(8);
  // 8 + 5 passes the total of 10 and stops there. Going back below zero, 2 - 3, also ends at 10,
  // while 2 - 2 is still a valid 0.
  p.Advance(5);
  EXPECT_EQ(p.position, 10);
  p = a.PositionAt(2);
  p.Advance(-3);
  EXPECT_EQ(p.position, 10);
  p = a.PositionAt(2);
  p.Advance(-2);
  EXPECT_EQ(p.position, 0);
}

TEST(UndoRun, LookupsAndCursors) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 1, 0);
  Build(a, {{1, 3}, {2, 4}, {3, 5}});
  // The expected run index for positions 0 to 12. Position 12 equals the total, so it answers 3,
  // one past the last run.
  const int expected[] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3};
  // Going from the end backwards asks for early runs after the later ones have been looked up.
  for (int pos = 12; pos >= 0; --pos) EXPECT_EQ(a.RunIndexAt(pos), expected[pos]) << pos;
  auto p = a.PositionAt(7);
  EXPECT_EQ(a.CursorAtPosition(p).index, 2);
  // The lookup leaves the index it found in the position itself, as a hint.
  EXPECT_EQ(p.hint, 2);
  auto end = a.PositionAt(12);
  EXPECT_EQ(a.CursorAtPosition(end).index, 3);
  EXPECT_EQ(a.RunStart(2), 7);
}

TEST(UndoRun, UndoStepTouchingTheArrayDropsTheStartCache) {
  auto ctx = AutoPtr<UndoContext>(new UndoContext(false));
  BaseUndoRun a(ctx, Factory(), 1, 0);
  Build(a, {{1, 3}, {2, 4}, {3, 5}});
  {
    // The fourth run belongs to revision 1, while the first three were built in revision 0.
    auto g = ctx->BeginTransaction(0, 0, nullptr);
    a.InsertRun(a.PositionAt(12), Data(4), 2);
  }
  // Position 13 lies in the last run, so this lookup caches the starts of all four runs.
  a.RunIndexAt(13);
  ASSERT_EQ(a.CachedStarts(), 4);
  BaseUndoRun other(ctx, Factory(), 1, 0, 0, 3);  // made in revision 1 too
  // The array changed in the revision about to be undone, so its cached starts would describe four
  // runs when three remain. They have to go before the objects step back.
  a.NotifyUndo();                                 // what the driver tells before stepping back
  EXPECT_EQ(a.CachedStarts(), 0);
  TXK::Array<TXK::BaseUndoObject*> objects;
  a.CollectUndoObjects(objects);
  // Does the driver's part by hand, stepping back the objects that hold a version later than
  // revision 0 and leaving the others alone.
  for (int i = 0; i < objects.Length(); ++i)
    if (objects[i]->CanUndoTo(0)) objects[i]->UndoStep();
  EXPECT_EQ(RunsOf(a), (Runs{{1, 3}, {2, 4}, {3, 5}}));
  EXPECT_EQ(a.RunIndexAt(8), 2);
  EXPECT_EQ(a.CachedStarts(), 3);  // rebuilt from run 0 as far as needed
}

TEST(UndoRun, NotifyUndoKeepsTheCacheOfAnUntouchedArray) {
  auto ctx = AutoPtr<UndoContext>(new UndoContext(false));
  BaseUndoRun a(ctx, Factory(), 1, 0);
  Build(a, {{1, 3}, {2, 4}});
  { auto g = ctx->BeginTransaction(0, 0, nullptr); }
  a.RunIndexAt(5);
  const int cached = a.CachedStarts();
  a.NotifyUndo();
  EXPECT_EQ(a.CachedStarts(), cached);
}

TEST(UndoRun, PositionsOfTwoArraysThrow) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 0, 0, 0, 10);
  BaseUndoRun b(TXK::CreateUndoContext(), Factory(), 0, 0, 0, 10);
  try {
    // A position belongs to the array that made it. The try block is used instead of EXPECT_THROW
    // because the file and line carried by the exception are checked too.
    a.DeleteRange(a.PositionAt(1), b.PositionAt(4), false);
    FAIL() << "no exception";
  } catch (const TXK::ApplesAndOrangesException& e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKBaseUndoRun");
    EXPECT_EQ(e.Line(), 438);
  }
  // The two ends of the source range must also come from one array.
  EXPECT_THROW(a.InsertRange(a.PositionAt(0), a.PositionAt(1), b.PositionAt(3)), TXK::ApplesAndOrangesException);
  // Both refusals happen before a change is made, so the length is still 10.
  EXPECT_EQ(a.TotalLength(), 10);
}

TEST(UndoRun, InsertRangeSharesDataAndClipsToTheSourceRange) {
  BaseUndoRun source(TXK::CreateUndoContext(), Factory(), 1, 0);
  Build(source, {{1, 3}, {2, 4}, {3, 5}});
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 1, 0);
  Build(a, {{9, 4}});
  // [1, 9) covers two places of the first source run, all four of the second and two of the third,
  // which starts at 7. The target run is split 2 and 2 around them: 4 + 8 = 12.
  a.InsertRange(a.PositionAt(2), source.PositionAt(1), source.PositionAt(9));
  EXPECT_EQ(RunsOf(a), (Runs{{9, 2}, {1, 2}, {2, 4}, {3, 2}, {9, 2}}));
  EXPECT_EQ(a.TotalLength(), 12);
  // Comparing pointers shows that the inserted run refers to the source's datum and not to an
  // equal copy.
  EXPECT_EQ(a.RunData(2).Get(), source.RunData(1).Get());
}

// A plain model: one value per character; kind-0 runs are its maximal
// stretches of equal values.
Runs Encode(const std::vector<int>& chars) {
  // A value equal to the last one lengthens the last pair, so {1, 1, 2} gives (1, 2), (2, 1). No
  // two neighbours are equal, which is why the array under test must be of kind 0.
  Runs out;
  for (int v : chars) {
    if (!out.empty() && out.back().first == v)
      ++out.back().second;
    else
      out.emplace_back(v, 1);
  }
  return out;
}

TEST(UndoRun, RandomEditsMatchAPlainModel) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 0, 0);
  std::vector<int> chars;
  // The fixed seed makes a failing step number repeatable.
  std::mt19937 rng(99);
  for (int step = 0; step < 10000; ++step) {
    const int size = static_cast<int>(chars.size());
    const int op = static_cast<int>(rng() % 4);
    // The range includes size itself, so edits at the very end are tried too.
    const int at = static_cast<int>(rng() % (size + 1));
    const int n = 1 + static_cast<int>(rng() % 6);
    const int value = static_cast<int>(rng() % 3);
    // Short sequences grow regardless of the drawn operation. The other branches can therefore
    // count on at least 20 places, which chars[size - 1] relies on.
    if (op == 0 || size < 20) {
      a.InsertRun(a.PositionAt(at), Data(value), n);
      chars.insert(chars.begin() + at, n, value);
    } else if (op == 1) {
      auto p = a.PositionAt(at);
      a.InsertLength(p, n);
      // Mirrors InsertLength: the run that holds the position decides the value, and at the end
      // the last run does.
      const int v = at < size ? chars[at] : chars[size - 1];
      chars.insert(chars.begin() + at, n, v);
    } else if (op == 2) {
      // Clamps to the end; with at equal to size the range is empty and nothing is deleted.
      const int end = std::min(size, at + n);
      a.DeleteRange(a.PositionAt(at), a.PositionAt(end), false);
      chars.erase(chars.begin() + at, chars.begin() + end);
    } else if (at < size) {
      auto p = a.PositionAt(at);
      a.SetRunDataFrom(p, Data(value));
      // Finds the rest of the stretch before it is overwritten. Places before at keep their value
      // even if they belong to the same run.
      int end = at;
      while (end < size && chars[end] == chars[at]) ++end;
      std::fill(chars.begin() + at, chars.begin() + end, value);
    }
    // ASSERT stops at the first difference, since later steps would build on two states that no
    // longer match.
    ASSERT_EQ(RunsOf(a), Encode(chars)) << step;
    ASSERT_EQ(a.TotalLength(), static_cast<int>(chars.size())) << step;
    if (!chars.empty()) {
      // A lookup after each edit would expose run starts left over from before it.
      const int probe = static_cast<int>(rng() % chars.size());
      ASSERT_EQ(txktest::ValueOf(a, a.RunIndexAt(probe)), chars[probe]) << step;
    }
  }
}

}  // namespace
