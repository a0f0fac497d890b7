/*
 * Exercises undoable values through the list of versions they keep. A test gets a context, makes
 * an object at the context's current revision, writes inside transactions and compares the
 * resulting (value, revision) pairs. Opening a transaction moves the context to the next revision,
 * so a later write is stamped with that number. Undo and redo steps shift the current index over
 * the same list, while purges, stashes and discards change which versions remain. The later tests
 * add the working copy of the transient class and handles that share one element.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TXKUndoObject.h"

namespace {

using TXK::AutoPtr;
using TXK::UndoContext;

// With false the context records history: a write in a new revision adds a version.
// CreateUndoContext() gives the opposite behaviour, as the test of the disabled context shows.
AutoPtr<UndoContext> Enabled() { return AutoPtr<UndoContext>(new UndoContext(false)); }

// Lists versions from oldest to newest, including redo versions beyond the current one, so a test
// can compare the complete state in one expectation. It works for objects that offer
// VersionCount() and Version(i).
template <class Obj>
std::vector<std::pair<int, int>> History(const Obj& o) {
  std::vector<std::pair<int, int>> out;
  out.reserve(size_t(o.VersionCount()));
  for (int i = 0; i < o.VersionCount(); ++i) out.emplace_back(o.Version(i).value, o.Version(i).revision);
  return out;
}

// Writes value in a fresh transaction for each entry of values.
template <class Obj>
void WriteInTransactions(Obj& o, const AutoPtr<UndoContext>& ctx, const std::vector<int>& values) {
  // The guard lives for one pass, so values land in separate revisions. From revision 0, {2, 3} is
  // stamped 1 and 2 when the context records history.
  for (int v : values) {
    auto guard = ctx->BeginTransaction(0, 0, nullptr);
    o.Writable() = v;
  }
}

using V = std::vector<std::pair<int, int>>;

TEST(UndoObject, WritesWithinOneRevisionKeepOneVersion) {
  auto ctx = Enabled();
  TXK::UndoObject<int> o(1, ctx);
  // No transaction has been opened yet, so both writes fall in revision 0, where the object was
  // made, and overwrite its first version.
  o.Writable() = 2;
  o.Writable() = 3;
  EXPECT_EQ(History(o), (V{{3, 0}}));
  WriteInTransactions(o, ctx, {4});
  EXPECT_EQ(History(o), (V{{3, 0}, {4, 1}}));
  EXPECT_EQ(o.Current(), 4);
}

TEST(UndoObject, DisabledContextWritesInPlaceForever) {
  auto ctx = TXK::CreateUndoContext();
  TXK::UncompressedUndoObject<int> o(1, ctx);
  // Two transactions pass, yet the single version keeps stamp 0 and just takes the last value.
  WriteInTransactions(o, ctx, {2, 3});
  EXPECT_EQ(History(o), (V{{3, 0}}));
}

// The empty transaction puts both objects at revision 1. Writing an equal 5 in revision 2 adds a
// version to both. In revision 3 the folding object moves the stamp of its last version from 2 to
// 3, while the plain one appends a third version.
TEST(UndoObject, EqualLastVersionIsRestampedOnlyByTheFoldingClass) {
  auto ctx = Enabled();
  { auto g = ctx->BeginTransaction(0, 0, nullptr); }
  TXK::UndoObject<int> folding(5, ctx);
  TXK::UncompressedUndoObject<int> plain(5, ctx);
  {
    auto g = ctx->BeginTransaction(0, 0, nullptr);
    folding.Writable() = 5;
    plain.Writable() = 5;
  }
  ASSERT_EQ(History(folding), (V{{5, 1}, {5, 2}}));
  {
    auto g = ctx->BeginTransaction(0, 0, nullptr);
    // Asking for writable access is enough to open a version; no assignment has to follow.
    folding.Writable();
    plain.Writable();
  }
  EXPECT_EQ(History(folding), (V{{5, 1}, {5, 3}}));
  EXPECT_EQ(History(plain), (V{{5, 1}, {5, 2}, {5, 3}}));
}

TEST(UndoObject, StepsAndTheirQueries) {
  auto ctx = Enabled();
  { auto g = ctx->BeginTransaction(0, 0, nullptr); }
  TXK::UncompressedUndoObject<int> o(1, ctx);  // stamped 1
  WriteInTransactions(o, ctx, {2});            // stamped 2
  // The current version is stamped 2. A target of 1 lies below it, so there is something to undo;
  // a target of 2 does not.
  EXPECT_TRUE(o.CanUndoTo(1));
  EXPECT_FALSE(o.CanUndoTo(2));
  EXPECT_FALSE(o.CanRedoTo(2));  // nothing after the current version
  o.UndoStep();
  EXPECT_EQ(o.Current(), 1);
  EXPECT_TRUE(o.CanRedoTo(2));
  o.UndoStep();  // past the first version
  EXPECT_FALSE(o.HasState());
  EXPECT_FALSE(o.CanUndoTo(0));
  EXPECT_TRUE(o.CanRedoTo(1));  // answers for the first version
  EXPECT_FALSE(o.CanRedoTo(2));
  // A redo step answers with the index it lands on, not the stamp: the two versions are stamped 1
  // and 2, but the answers are 0 and 1.
  EXPECT_EQ(o.RedoStep(), 0);
  EXPECT_EQ(o.RedoStep(), 1);
  EXPECT_EQ(o.Current(), 2);
}

TEST(UndoObject, TransactionDiscardsRedoVersions) {
  auto ctx = Enabled();
  TXK::UncompressedUndoObject<int> o(1, ctx);
  WriteInTransactions(o, ctx, {2, 3});
  o.UndoStep();
  o.UndoStep();
  // Stepping back moved the object, not the context's revision. The write is therefore stamped 3,
  // and it replaces the redo versions (2, 1) and (3, 2).
  WriteInTransactions(o, ctx, {9});
  EXPECT_EQ(History(o), (V{{1, 0}, {9, 3}}));
}

TEST(UndoObject, StashesDropAndRestoreByKey) {
  auto ctx = Enabled();
  TXK::UncompressedUndoObject<int> o(1, ctx);
  WriteInTransactions(o, ctx, {2, 3});
  o.UndoStep();
  o.UndoStep();  // current: (1, 0)
  o.StashRedo(4);
  EXPECT_EQ(o.VersionCount(), 3);  // the versions themselves stay
  o.DiscardRedo();
  EXPECT_EQ(History(o), (V{{1, 0}}));
  // Restoring brings the versions back with their old stamps and uses up the stash, so the count
  // returns to 0.
  o.RestoreStash(4);
  EXPECT_EQ(History(o), (V{{1, 0}, {2, 1}, {3, 2}}));
  EXPECT_EQ(o.StashCount(), 0);

  // An unknown key drops newer stashes and the redo versions, nothing else.
  o.StashRedo(2);
  o.StashRedo(7);
  // Key 5 matches neither stash. The one under 7 goes, the one under 2 stays.
  o.RestoreStash(5);
  EXPECT_EQ(History(o), (V{{1, 0}}));
  EXPECT_EQ(o.StashCount(), 1);
  o.DropStash(2);
  EXPECT_EQ(o.StashCount(), 0);
}

TEST(UndoObject, PurgeRemovesOnlyAPrefixOrSuffix) {
  struct Case {
    // The number of empty transactions run before the object is made, hence the stamp and also the
    // value of its first version.
    int firstRevision;
    int from, to;
    V expected;
  };
  // In the second case the versions are stamped 1 to 4. Purging [1, 3) removes values 1 and 2, and
  // value 3, now the oldest, takes over stamp 1: (3, 1), (4, 4).
  const Case cases[] = {
      {0, 1, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},  // [1, 3) is in the middle
      {1, 1, 3, {{3, 1}, {4, 4}}},                          // prefix: first version keeps its stamp
      {0, 2, 2, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},  // empty run
      {0, 9, 9, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},  // nothing stamped that late
  };
  for (const Case& c : cases) {
    auto ctx = Enabled();
    for (int r = 0; r < c.firstRevision; ++r) {
      auto g = ctx->BeginTransaction(0, 0, nullptr);
    }
    TXK::UncompressedUndoObject<int> o(c.firstRevision, ctx);
    std::vector<int> later;
    // Later values continue up to 4, one revision each, so value and stamp agree before the purge
    // and the current value is 4 in each case.
    for (int v = c.firstRevision + 1; v <= 4; ++v) later.push_back(v);
    WriteInTransactions(o, ctx, later);
    const std::int32_t range[2] = {c.from, c.to};
    o.Purge(range);
    EXPECT_EQ(History(o), c.expected) << c.firstRevision << " " << c.from << " " << c.to;
    EXPECT_EQ(o.Current(), 4);
  }
}

TEST(UndoObject, CopyKeepsHistoryAndRegistersAgain) {
  auto ctx = Enabled();
  TXK::UncompressedUndoObject<int> o(1, ctx, 42);
  WriteInTransactions(o, ctx, {2});
  // The copy takes a slot of its own in the context and must give it back on destruction, so the
  // count rises by one inside the block and falls back after it.
  const auto before = ctx->Slots().LiveCount();
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    TXK::UncompressedUndoObject<int> copy(o);
    EXPECT_EQ(History(copy), History(o));
    EXPECT_EQ(copy.Parameter(), 42);
    EXPECT_EQ(ctx->Slots().LiveCount(), before + 1);
  }
  EXPECT_EQ(ctx->Slots().LiveCount(), before);
}

TEST(TransientUndoObject, ChangeOnOlderVersionKeepsRedoAndLandsInThatVersion) {
  auto ctx = Enabled();
  TXK::TransientUndoObject<int> o(1, ctx);
  WriteInTransactions(o, ctx, {2});
  // The qualified name picks the base class's step. The transient class has its own UndoStep,
  // which can refuse to move.
  o.TXK::UncompressedUndoObject<int>::UndoStep();  // stand on (1, 0)
  o.Write() = 7;
  EXPECT_TRUE(o.HasTransient());
  EXPECT_EQ(o.Read(), 7);
  EXPECT_EQ(o.Current(), 1);
  EXPECT_EQ(o.VersionCount(), 2);  // redo kept
  // Leaving the version first stores the working copy in it, so version 0 becomes 7 with its stamp
  // unchanged, and then the index moves on to 1.
  EXPECT_EQ(o.RedoStep(), 1);
  EXPECT_EQ(History(o), (V{{7, 0}, {2, 1}}));
  EXPECT_FALSE(o.HasTransient());
}

// With counting suspended (the pool's tear-down) no working copy can be
// made: a write on an older version lands in that version instead.
TEST(TransientUndoObject, WritesOnAnOlderVersionWhileCountingIsSuspended) {
  auto ctx = Enabled();
  TXK::TransientUndoObject<int> o(1, ctx);
  WriteInTransactions(o, ctx, {2});
  o.TXK::UncompressedUndoObject<int>::UndoStep();
  ASSERT_EQ(o.CurrentIndex(), 0);
  // The flag is global, so it is cleared in the destructor; left set, it would change how later
  // tests run.
  struct Suspend {
    Suspend() { *TXK::gCountingSuspended = 1; }
    ~Suspend() { *TXK::gCountingSuspended = 0; }
  };
  {
    const Suspend suspended;
    o.Write() = 9;
    EXPECT_FALSE(o.HasTransient());
    EXPECT_EQ(o.Read(), 9);
  }
  EXPECT_EQ(History(o), (V{{9, 0}, {2, 1}}));
}

TEST(TransientUndoObject, RefusedStepsLeaveTheWorkingCopy) {
  auto ctx = Enabled();
  TXK::TransientUndoObject<int> o(1, ctx);
  WriteInTransactions(o, ctx, {2});
  o.TXK::UncompressedUndoObject<int>::UndoStep();
  o.Write() = 5;
  o.UndoStep();  // revision 1 is not below the current version's 0
  EXPECT_TRUE(o.HasTransient());
  EXPECT_EQ(o.CurrentIndex(), 0);
  // Discarding redo also settles the working copy: 5 replaces the value of version 0, and (2, 1)
  // is gone.
  o.DiscardRedo();
  EXPECT_EQ(History(o), (V{{5, 0}}));
}

TEST(AutoUndoObject, CopiesShareTheElement) {
  auto ctx = Enabled();
  TXK::AutoUndoObject<int> a(new TXK::UncompressedUndoObject<int>(3, ctx));
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
  TXK::AutoUndoObject<int> b = a;
  // Copying the handle does not copy the element, so a write through b is seen through a.
  b->Writable() = 8;
  EXPECT_EQ(a->Current(), 8);
}

}  // namespace
