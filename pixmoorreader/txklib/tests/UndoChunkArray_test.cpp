/*
 * Checks the chunked array against plain vectors and strings, comparing both its contents and how
 * they are split into chunks, since a wrong split can still read back the right elements. The
 * shape tests build a layout with Fill, make one edit and read the result through Lengths and
 * Contents. They use a capacity of 4 so that splits and merges can be worked out by hand, while
 * the random test uses 128. Most tests run on a disabled undo context; the undo test needs an
 * enabled one, because without recorded versions there is nothing to step back to.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "TXKUndoChunkArray.h"

namespace {

using TXK::AutoPtr;
using TXK::UndoContext;
using Small = TXK::UndoChunkArray<int, 4>;
using Text = TXK::UndoChunkArray<unsigned short, 128>;

// Unlike TXK::CreateUndoContext(), which gives a disabled context, this one records versions, so
// edits made in a transaction can be stepped back.
AutoPtr<UndoContext> Enabled() { return AutoPtr<UndoContext>(new UndoContext(false)); }

// Reads lengths from the chunks themselves, not from the start index, so a layout check does not
// depend on the starts being valid.
std::vector<int> Lengths(const Small& a) {
  std::vector<int> out;
  out.reserve(size_t(a.ChunkCount()));
  for (int i = 0; i < a.ChunkCount(); ++i) out.push_back(a.ChunkAt(i)->Current().elements.Length());
  return out;
}

// Goes through At() for each index, so the lookup from index to chunk is exercised along with the
// stored values.
std::vector<int> Contents(const Small& a) {
  std::vector<int> out;
  out.reserve(size_t(a.Count()));
  for (int i = 0; i < a.Count(); ++i) out.push_back(a.At(i));
  return out;
}

// Lays out elements 0, 1, ... in chunks of the given lengths: the elements
// go in through the array, then the chunks are reshaped in place (the
// context is disabled, so no versions are made).
void Fill(Small& a, std::vector<int> lengths) {
  // Each length must be from 0 to 4. Then the insertion makes no more chunks than the caller
  // listed, and lengths[i] below stays in range. For {4, 1, 3} the 8 elements first land as {4,
  // 4}, and one chunk is added before reshaping.
  int total = 0;
  for (int len : lengths) total += len;
  std::vector<int> v;
  v.reserve(size_t(total));
  for (int i = 0; i < total; ++i) v.push_back(i);
  a.InsertElements(0, v.data(), total);
  while (a.ChunkCount() < static_cast<int>(lengths.size())) a.InsertChunk(a.ChunkCount(), total);
  int next = 0;
  for (int i = 0; i < a.ChunkCount(); ++i) {
    // A chunk's start has to equal the number of elements before it, so it is taken from the
    // running value before that value moves on. For {2, 4} the starts become 0 and 2.
    auto& chunk = a.ChunkAt(i)->Writable();
    chunk.start = next;
    chunk.elements.Resize(0);
    for (int k = 0; k < lengths[i]; ++k) chunk.elements.Append(next++);
  }
  // The chunks were rewritten directly, not through the array's own edits, so the array has to be
  // told that what it knew about starts no longer holds from chunk 0 on.
  a.InvalidateChunkStarts(0);
  // A failed ASSERT in a helper returns from the helper alone; the calling test goes on, so its
  // later failures may stem from this one.
  ASSERT_EQ(Lengths(a), lengths);
}

// An empty array has no chunk to insert into, so the first insertion has to create one itself.
TEST(UndoChunkArray, FirstInsertionMakesChunkZeroAtStartZero) {
  Small a(TXK::CreateUndoContext());
  const int v[] = {7, 8};
  a.InsertElements(0, v, 2);
  ASSERT_EQ(a.ChunkCount(), 1);
  EXPECT_EQ(a.ChunkAt(0)->Current().start, 0);
  EXPECT_EQ(Contents(a), (std::vector<int>{7, 8}));
}

TEST(UndoChunkArray, InsertionShapes) {
  struct Case {
    const char* name;
    std::vector<int> before;
    int at, count;
    std::vector<int> after;
  };
  // Index 2 in {2, 4} is both the end of chunk 0 and the start of chunk 1. Chunk 0 has room, so it
  // takes the element and the full chunk is left alone. In the split case, the two elements before
  // the index plus the new one give 3, and the two behind it form the second chunk.
  const Case cases[] = {
      {"five after a full last chunk", {4}, 4, 5, {4, 4, 1}},
      {"one into the middle of a full chunk splits it", {4}, 2, 1, {3, 2}},
      {"at a full chunk's start goes to a previous chunk with room", {2, 4}, 2, 1, {3, 4}},
      {"at a full chunk's start after a full chunk makes a new chunk", {4, 4}, 4, 1, {4, 1, 4}},
      {"at the start of the first full chunk makes a chunk in front", {4}, 0, 1, {1, 4}},
      {"into the middle of a chunk with room stays there", {2, 4}, 1, 2, {4, 4}},
  };
  for (const Case& c : cases) {
    Small a(TXK::CreateUndoContext());
    Fill(a, c.before);
    std::vector<int> expected = Contents(a);
    // Fill stores 0 and upwards, so -1 cannot be confused with an old element and a misplaced
    // insertion shows in the contents.
    std::vector<int> added(c.count, -1);
    a.InsertElements(c.at, added.data(), c.count);
    expected.insert(expected.begin() + c.at, added.begin(), added.end());
    EXPECT_EQ(Lengths(a), c.after) << c.name;
    EXPECT_EQ(Contents(a), expected) << c.name;
    // Holds for every case whatever its expected lengths: no chunk may grow beyond its capacity of
    // 4.
    for (int i = 0; i < a.ChunkCount(); ++i) EXPECT_LE(a.ChunkAt(i)->Current().elements.Length(), 4) << c.name;
  }
}

TEST(UndoChunkArray, RemovalShapes) {
  struct Case {
    const char* name;
    std::vector<int> before;
    int begin, end;
    std::vector<int> after;
  };
  // In {4, 1, 3} the removal leaves 3 in chunk 0, and the next chunk's single element fills the
  // gap, giving {4, 3}. In {4, 3, 4} the neighbours have room for one element but the middle chunk
  // holds three, so it stays. Across chunks, two elements survive at each end and join into one
  // chunk of 4.
  const Case cases[] = {
      {"an emptied chunk disappears", {4, 2, 4}, 4, 6, {4, 4}},
      {"a small next chunk fits its neighbours' room", {4, 1, 3}, 2, 3, {4, 3}},
      {"no room for the next chunk: nothing moves", {4, 3, 4}, 3, 4, {3, 3, 4}},
      {"across chunks", {4, 4, 4}, 2, 10, {4}},
  };
  for (const Case& c : cases) {
    Small a(TXK::CreateUndoContext());
    Fill(a, c.before);
    std::vector<int> expected = Contents(a);
    a.RemoveElements(c.begin, c.end);
    expected.erase(expected.begin() + c.begin, expected.begin() + c.end);
    EXPECT_EQ(Lengths(a), c.after) << c.name;
    EXPECT_EQ(Contents(a), expected) << c.name;
    EXPECT_EQ(a.Count(), static_cast<int>(expected.size())) << c.name;
  }
}

TEST(UndoChunkArray, ChunkIndexOfAtAChunkStart) {
  Small a(TXK::CreateUndoContext());
  Fill(a, {4, 4, 4});
  // At a boundary the flag picks the side: index 4 belongs to chunk 0 with false and to chunk 1
  // with true. The last argument is a hint and must not change the answer, even when it names
  // another chunk, as with 8 and hint 2. The end index 12 resolves to the last chunk.
  EXPECT_EQ(a.ChunkIndexOf(0, true, -1), 0);
  EXPECT_EQ(a.ChunkIndexOf(1, false, -1), 0);
  EXPECT_EQ(a.ChunkIndexOf(4, false, -1), 0);
  EXPECT_EQ(a.ChunkIndexOf(4, true, -1), 1);
  EXPECT_EQ(a.ChunkIndexOf(8, false, 2), 1);
  EXPECT_EQ(a.ChunkIndexOf(8, true, 0), 2);
  EXPECT_EQ(a.ChunkIndexOf(12, false, -1), 2);
}

TEST(UndoChunkArray, PositionsAreClamped) {
  Small a(TXK::CreateUndoContext());
  Fill(a, {4, 4});
  EXPECT_EQ(a.PositionAt(-3).index, 0);
  EXPECT_EQ(a.PositionAt(99).index, 8);
  // Index 6 lies in the second chunk, which covers 4 to 7, so the hint is 1.
  EXPECT_EQ(a.PositionAt(6).hint, 1);
  // The end of 10 lies beyond the 8 elements and is cut to 8, while the begin is already in range
  // and stays.
  const auto r = a.RangeAt(6, 10);
  EXPECT_EQ(r.begin.index, 6);
  EXPECT_EQ(r.end.index, 8);
  EXPECT_FALSE(r.flag);
}

TEST(UndoChunkArray, UndoStepRestoresCountChunksAndValidStartsTogether) {
  auto ctx = Enabled();
  Small a(ctx);
  // Filled before the first transaction, so this layout belongs to revision 0, the state the step
  // must bring back.
  Fill(a, {4, 4});
  // Fill has just invalidated the starts, so a lookup runs before ValidStarts() is recorded; the
  // saved number is then one that ordinary use has produced.
  a.ChunkIndexOf(7, true, -1);
  const auto lengths = Lengths(a);
  const auto contents = Contents(a);
  const int valid = a.ValidStarts();
  {
    // The edits must happen while this guard lives, so that they count as revision 1. They split
    // and shift chunks: six elements go in at index 2 and one comes off the front, which makes 13.
    auto g = ctx->BeginTransaction(0, 0, nullptr);
    std::vector<int> more(6, 9);
    a.InsertElements(2, more.data(), 6);
    a.RemoveElements(0, 1);
  }
  // If the edits had left the layout unchanged, the comparisons after the step would prove
  // nothing.
  ASSERT_NE(Lengths(a), lengths);
  // Step every registered object that changed in revision 1 back.
  std::set<TXK::BaseUndoObject* const*> free;
  // ForEachSlot also visits free slots, which do not hold a live object, so those are gathered
  // first and skipped. The objects are copied to a list before any step, so no step runs during
  // the walk over the slots.
  ctx->Slots().ForEachFree([&](TXK::BaseUndoObject* const* s) { free.insert(s); });
  std::vector<TXK::BaseUndoObject*> objects;
  ctx->Slots().ForEachSlot([&](TXK::BaseUndoObject* const* s) {
    if (!free.count(s)) objects.push_back(*s);
  });
  for (TXK::BaseUndoObject* o : objects)
    if (o->CanUndoTo(0)) o->UndoStep();
  EXPECT_EQ(a.Count(), 8);
  EXPECT_EQ(Lengths(a), lengths);
  EXPECT_EQ(a.ValidStarts(), valid);
  EXPECT_EQ(Contents(a), contents);
  // Edits after the step work on the restored chunks, also the first one.
  const int v = 42;
  // Index 1 lies inside the full first chunk, so this edit has to split a chunk that the step has
  // just restored.
  a.InsertCopies(1, v, 1);
  std::vector<int> expected = contents;
  expected.insert(expected.begin() + 1, v);
  EXPECT_EQ(Contents(a), expected);
  EXPECT_TRUE(a.CheckStartIndex());
}

TEST(UndoChunkArray, ClearEmptiesTheArray) {
  Small a(TXK::CreateUndoContext());
  Fill(a, {4, 2});
  a.Clear(true);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.ChunkCount(), 0);
  const int v = 5;
  // Six copies need two chunks, so the refill shows that the cleared array can create both its
  // first chunk and a following one.
  a.InsertCopies(0, v, 6);
  EXPECT_EQ(Lengths(a), (std::vector<int>{4, 2}));
}

// An array emptied and filled again is laid out as a new array filled the
// same way: chunk lengths, starts, contents and the start index, whatever
// chunks the emptying left behind. A chunk someone else holds keeps its
// value through the refill.
TEST(UndoChunkArray, AnEmptiedArrayFilledAgainIsLaidOutAsANewOne) {
  const struct {
    const char* what;
    std::vector<int> lengths;
    std::vector<std::pair<int, int>> removals;  // [begin, end) in turn
    bool holdSecond;
  } cases[] = {
      {"one chunk", {3}, {{0, 3}}, false},
      {"last chunk first", {4, 2}, {{4, 6}, {0, 4}}, false},
      {"all at once", {4, 4, 1}, {{0, 9}}, false},
      {"second chunk held", {4, 2}, {{4, 6}, {0, 4}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Small a(TXK::CreateUndoContext());
    Fill(a, c.lengths);
    // Keeps a second reference to chunk 1 across the removals and the refill. In the other cases
    // the handle is empty and the checks at the end are skipped.
    const Small::ChunkHandle held = c.holdSecond ? a.ChunkAt(1) : Small::ChunkHandle();
    for (const auto& [begin, end] : c.removals) a.RemoveElements(begin, end);
    ASSERT_EQ(a.Count(), 0);
    Small fresh(TXK::CreateUndoContext());
    // Six elements overflow a chunk of 4, and the three copies at index 2 then land inside the
    // first chunk, so the refill both adds chunks and inserts into existing ones.
    const int first[] = {7, 8, 9, 10, 11, 12};
    const int v = 3;
    for (Small* array : {&a, &fresh}) {
      array->InsertElements(0, first, 6);
      array->InsertCopies(2, v, 3);
    }
    EXPECT_EQ(Lengths(a), Lengths(fresh));
    EXPECT_EQ(Contents(a), Contents(fresh));
    // Bounded by both counts, because a mismatch in the lengths above is reported without stopping
    // the test.
    for (int i = 0; i < a.ChunkCount() && i < fresh.ChunkCount(); ++i)
      EXPECT_EQ(a.ChunkAt(i)->Current().start, fresh.ChunkAt(i)->Current().start) << "chunk " << i;
    EXPECT_EQ(a.ValidStarts(), fresh.ValidStarts());
    EXPECT_TRUE(a.CheckStartIndex());
    if (held) {
      // The held chunk was emptied while it started at 4, and it must stay so: the refill has to
      // use other chunks instead of writing into this one.
      EXPECT_EQ(held->Current().start, 4);
      EXPECT_EQ(held->Current().elements.Length(), 0);
      for (int i = 0; i < a.ChunkCount(); ++i) EXPECT_NE(a.ChunkAt(i).Get(), held.Get());
    }
  }
}

TEST(UndoChunkArray, RandomEditsMatchAPlainString) {
  Text a(TXK::CreateUndoContext());
  std::u16string reference;
  // The fixed seed makes a given build repeat the same edits in each run, so a failing step number
  // can be reached again.
  std::mt19937 rng(1234);
  for (int step = 0; step < 100000; ++step) {
    const int size = static_cast<int>(reference.size());
    // Below 200 elements it always inserts, which also keeps size above zero for the modulo in the
    // removal branch.
    const bool insert = size < 200 || (rng() % 100) < 55;
    if (insert) {
      const int at = static_cast<int>(rng() % (size + 1));
      // About one piece in eight may have up to 300 elements, enough to span several chunks of
      // 128; the others have 1 to 4 and stress edits within a chunk.
      const int n = 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? 300 : 4));
      std::u16string piece;
      for (int i = 0; i < n; ++i) piece.push_back(static_cast<char16_t>(u'a' + (step + i) % 26));
      // Both insertion calls are tried. The copies branch then turns piece into n equal
      // characters, so that the reference receives what the array received.
      if (rng() % 2)
        a.InsertElements(at, reinterpret_cast<const unsigned short*>(piece.data()), n);
      else
        a.InsertCopies(at, static_cast<unsigned short>(piece[0]), n), piece.assign(n, piece[0]);
      reference.insert(at, piece);
    } else {
      const int at = static_cast<int>(rng() % size);
      const int n = std::min(size - at, 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? 400 : 5)));
      a.RemoveElements(at, at + n);
      reference.erase(at, n);
    }
    ASSERT_TRUE(a.CheckStartIndex()) << step << (insert ? " ins" : " rem");
    ASSERT_EQ(a.Count(), static_cast<int>(reference.size())) << step;
    // A long removal can empty the string even from 200 elements, so the probe falls back to 0 and
    // the element comparison is skipped.
    const int probe = reference.empty() ? 0 : static_cast<int>(rng() % reference.size());
    if (!reference.empty()) {
      ASSERT_EQ(a.At(probe), reference[probe]) << step;
    }
    ASSERT_EQ(a.PositionAt(probe + 1000000).index, a.Count());
    // Comparing everything costs a full pass, so it runs on every 997th step, while the cheap
    // checks above run on each one. Chunks must be neither empty nor longer than 128.
    if (step % 997 == 0) {
      std::u16string whole;
      for (int i = 0; i < a.Count(); ++i) whole.push_back(static_cast<char16_t>(a.At(i)));
      ASSERT_EQ(whole, reference) << step;
      for (int i = 0; i < a.ChunkCount(); ++i) {
        ASSERT_GT(a.ChunkAt(i)->Current().elements.Length(), 0);
        ASSERT_LE(a.ChunkAt(i)->Current().elements.Length(), 128);
      }
    }
  }
}

}  // namespace
