// Text storage: chunk shapes of edits, the surrogate rule, damage records,
// views and their catch-up, guards, freezing, cluster boundaries, run
// arrays kept as long as the text, the "Text" stream, and a random script
// against a plain string with every step undone and redone.
#include "TXKTextModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "RecordingStream.h"
#include "TestFixtures.h"
#include "TestRunData.h"

namespace {

using TXK::AutoPtr;
using TXK::DamageRecord;
using TXK::TextModel;
using TXK::TextModelUpdateGuard;
using TXK::TextRange;

// Copies the units into an array the caller owns. The edit helpers keep it in a named local,
// because the range made from it by RangeOver points into that array.
TXK::Array<unsigned short> Units(const std::u16string& s) {
  TXK::Array<unsigned short> a;
  for (char16_t c : s) a.Append(static_cast<unsigned short>(c));
  return a;
}

// The range borrows the array through a pointer, so the array has to stay alive and unchanged
// until the edit that reads it has returned.
TXK::IteratorRange RangeOver(TXK::Array<unsigned short>& a) {
  return TXK::ArrayIterator<unsigned short>(&a).Range(a.Length());
}

// Reads unit by unit through CharacterAt, so a wrong chunk lookup shows up as wrong text even
// where the chunks themselves hold the right units.
std::u16string TextOf(const TextModel& m) {
  std::u16string s;
  for (std::int32_t i = 0; i < m.GetLength(); ++i) s.push_back(static_cast<char16_t>(m.CharacterAt(i)));
  return s;
}

struct Shape {
  std::vector<int> lengths;
  std::vector<int> starts;
  bool operator==(const Shape&) const = default;
};

Shape ShapeOf(TextModel& m) {
  Shape s;
  // Stored starts may be stale after an edit, since only those up to the valid-start count can be
  // relied on. Bringing them all up to date first makes the starts comparable with the expected
  // shape.
  m.characters.UpdateChunkStarts(m.characters.ChunkCount(), 0);
  for (std::int32_t i = 0; i < m.characters.ChunkCount(); ++i) {
    s.lengths.push_back(m.characters.ChunkAt(i)->Current().elements.Length());
    s.starts.push_back(m.characters.ChunkAt(i)->Current().start);
  }
  return s;
}

// Returns the position the editor hands back.
std::int32_t Insert(TextModel& m, std::int32_t at, const std::u16string& text) {
  TXK::Array<unsigned short> units = Units(text);
  // The guard begins empty and is handed to the edit. It ends when this helper returns, and that
  // is when the views hear of the damage, unless another guard still holds the model. Tests can
  // therefore look at their views right after the call.
  TextModelUpdateGuard guard;
  std::int32_t p = at;
  m.Insert(guard, &p, RangeOver(units), TXK::MakeAlwaysContinueCallback());
  return p;
}

void Delete(TextModel& m, const std::vector<TextRange>& ranges) {
  TXK::Array<TextRange> list;
  for (const auto& r : ranges) list.Append(r);
  TextModelUpdateGuard guard;
  m.DeleteRanges(guard, list, TXK::MakeAlwaysContinueCallback());
}

void Replace(TextModel& m, TextRange range, const std::u16string& text) {
  TXK::Array<unsigned short> units = Units(text);
  TextModelUpdateGuard guard;
  m.Replace(guard, range, RangeOver(units), TXK::MakeAlwaysContinueCallback());
}

// The alphabet wraps after z, and `from` shifts where it begins: Letters(3, 25) gives "zab".
// Inserting with another shift than the surrounding text makes misplaced units visible.
std::u16string Letters(int n, int from = 0) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u'a' + (from + i) % 26));
  return s;
}

// A view that records what it is told, in a log shared with other views.
struct View : TXK::MTextEditorView {
  // The log is borrowed and may be null, in which case only the view's own records are kept.
  // Inside the initializers the bare names on the right are the parameters, not the members.
  View(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  // The record is stored before the throw, so a cancelled call still counts in `damaged`.
  void TextDamaged(const DamageRecord& d, TXK::MContinueCallback*) override {
    damaged.push_back(d);
    if (log) log->push_back(name + ":damaged");
    if (cancelDamaged) throw TXK::UserCancelledException("test", 1);
  }
  void TextRefreshed(const DamageRecord& d, const AutoPtr<TXK::MContinueCallback>&) override {
    refreshed.push_back(d);
    if (log) log->push_back(name + ":refreshed");
    if (cancelRefreshed) throw TXK::UserCancelledException("test", 2);
  }
  std::vector<std::string>* log;
  std::string name;
  std::vector<DamageRecord> damaged;
  std::vector<DamageRecord> refreshed;
  bool cancelDamaged = false;
  bool cancelRefreshed = false;
};

class TextEditorTest : public ::testing::Test {
protected:
  // Declared before the model because the model's initializer uses it; members are built in this
  // order and destroyed in reverse.
  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  TextModel model{nullptr, context, false};
};

TEST_F(TextEditorTest, ChunkShapesOfEdits) {
  struct Case {
    const char* what;
    std::function<void(TextModel&, std::u16string&)> edit;
    Shape shape;
  };
  // Makes the same edit on the model and on a plain string, so each case carries its own expected
  // text along with the expected shape.
  auto insert = [](TextModel& m, std::u16string& ref, int at, int n, int from) {
    const std::u16string s = Letters(n, from);
    Insert(m, at, s);
    ref.insert(static_cast<size_t>(at), s);
  };
  auto erase = [](TextModel& m, std::u16string& ref, int start, int end) {
    Delete(m, {TextRange{start, end, false}});
    ref.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  };
  const Case cases[] = {
      {"300 into an empty text",
       [&](TextModel& m, std::u16string& r) { insert(m, r, 0, 300, 0); },
       {{128, 128, 44}, {0, 128, 256}}},
      {"into a full chunk whose tail does not fit the next",
       [&](TextModel& m, std::u16string& r) {
         insert(m, r, 0, 228, 0);
         // The first chunk is cut at 64: 64 + 10 = 74 units stay in front and 64 are left as a
         // tail. With the next chunk's 100 that would make 164, over the limit of 128, so the tail
         // becomes a chunk of its own.
         insert(m, r, 64, 10, 5);
       },
       {{74, 64, 100}, {0, 74, 138}}},
      {"into a full chunk whose tail fits the next",
       [&](TextModel& m, std::u16string& r) {
         insert(m, r, 0, 178, 0);
         // Here the tail is 128 - 100 = 28 units and the next chunk holds 50. Together they make
         // 78, so the tail joins that chunk and no third one appears.
         insert(m, r, 100, 10, 5);
       },
       {{110, 78}, {0, 110}}},
      {"on a chunk boundary",
       [&](TextModel& m, std::u16string& r) {
         insert(m, r, 0, 220, 0);
         erase(m, r, 0, 8);
         // The deletion left chunks of 120 and 92. Position 120 is the boundary between them: 8 of
         // the 10 new units fill the first chunk to 128 and the other 2 go in front of the 92,
         // giving 94.
         insert(m, r, 120, 10, 3);
       },
       {{128, 94}, {0, 128}}},
      {"a whole chunk deleted",
       [&](TextModel& m, std::u16string& r) {
         insert(m, r, 0, 300, 0);
         erase(m, r, 128, 256);
       },
       {{128, 44}, {0, 128}}},
      {"the chunk after a deletion dissolved",
       [&](TextModel& m, std::u16string& r) {
         insert(m, r, 0, 300, 0);
         // The deletion leaves 100, 56 and 44 units. The 56 are shared out: 28 fill the first
         // chunk to 128, and the remaining 28 join the 44 to make 72.
         erase(m, r, 100, 200);
       },
       {{128, 72}, {0, 128}}},
      {"the whole text deleted",
       [&](TextModel& m, std::u16string& r) {
         insert(m, r, 0, 300, 0);
         // An empty text has no chunk at all, rather than one of length zero.
         erase(m, r, 0, 300);
       },
       {{}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new model and undo context, so no chunk layout carries over from the case
    // before.
    TextModel m(nullptr, TXK::CreateUndoContext(), false);
    std::u16string reference;
    c.edit(m, reference);
    EXPECT_EQ(ShapeOf(m), c.shape);
    EXPECT_EQ(TextOf(m), reference);
    EXPECT_EQ(m.GetLength(), static_cast<std::int32_t>(reference.size()));
  }
}

TEST_F(TextEditorTest, DamageRecordsOfEachEditKind) {
  struct Case {
    const char* what;
    std::function<void(TextModel&)> edit;
    // In these four cases `end` is the larger of oldEnd and newEnd. Inserting 3 units at 2 gives
    // oldEnd 2, newEnd 5 and end 5; deleting 1 to 3 gives oldEnd 3, newEnd 1 and end 3.
    int start, end, oldEnd, newEnd;
  };
  const Case cases[] = {
      {"insertion", [](TextModel& m) { Insert(m, 2, u"xyz"); }, 2, 5, 2, 5},
      {"deletion",
       [](TextModel& m) {
         Delete(m, {TextRange{1, 3, false}});
       },
       1, 3, 3, 1},
      {"two deletions in list order",
       [](TextModel& m) {
         Delete(m, {TextRange{0, 1, false}, TextRange{2, 3, false}});
       },
       0, 3, 3, 0},
      {"replacement",
       [](TextModel& m) {
         Replace(m, TextRange{1, 3, false}, u"XY");
       },
       1, 3, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextModel m(nullptr, TXK::CreateUndoContext(), false);
    Insert(m, 0, u"abcdef");
    View view(nullptr, "v");
    // Added only after the initial text is in, so the single record checked below belongs to the
    // edit under test.
    m.AddView(&view);
    c.edit(m);
    // Has to be an ASSERT, because the lines below index the first record.
    ASSERT_EQ(view.damaged.size(), 1u);
    EXPECT_EQ(view.damaged[0].start, c.start);
    EXPECT_EQ(view.damaged[0].end, c.end);
    EXPECT_EQ(view.damaged[0].oldEnd, c.oldEnd);
    EXPECT_EQ(view.damaged[0].newEnd, c.newEnd);
    EXPECT_TRUE(view.refreshed.empty());  // a guard catches up with kind 0
    EXPECT_FALSE(m.IsDamaged());
  }
}

TEST_F(TextEditorTest, ALowSurrogateAfterAHighOneMovesThePositionBack) {
  Insert(model, 0, u"a\xD83D");
  View view(nullptr, "v");
  model.AddView(&view);
  // The inserted text begins with the low half of the pair whose high half already stands at 1.
  // The position handed back, and the damage, therefore start at 1 instead of 2. The literal is
  // split because "b" is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(Insert(model, 2,
                   u"\xDE00"
                   u"b"),
            1);
  EXPECT_EQ(TextOf(model),
            u"a\xD83D\xDE00"
            u"b");
  ASSERT_EQ(view.damaged.size(), 1u);
  EXPECT_EQ(view.damaged[0].start, 1);
  EXPECT_EQ(view.damaged[0].end, 4);
  // A plain insertion keeps the position.
  EXPECT_EQ(Insert(model, 4, u"c"), 4);
}

TEST_F(TextEditorTest, ATerminatedModelHoldsOneReturn) {
  TextModel terminated(nullptr, context, true);
  EXPECT_EQ(TextOf(terminated), u"\r");
  // Building the model already records its return as damage from 0 to 1, and with no view attached
  // nothing has taken it yet.
  EXPECT_TRUE(terminated.IsDamaged());
  EXPECT_EQ(terminated.Damage().GetRange().end, 1);
  EXPECT_EQ(TextOf(model), u"");
  EXPECT_EQ(model.characters.ChunkCount(), 0);
}

TEST_F(TextEditorTest, ViewsAreToldInTheTypedListsOrder) {
  std::vector<std::string> log;
  View a(&log, "a"), b(&log, "b"), c(&log, "c");
  model.AddView(&a);
  model.AddView(&b);
  model.AddView(&c);
  model.AddView(&b);  // listed once
  EXPECT_TRUE(model.HasView(&b));
  EXPECT_TRUE(model.HasViews());
  // Every view hears of the damage before the first one is told to refresh.
  model.RefreshAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a:damaged", "b:damaged", "c:damaged", "a:refreshed", "b:refreshed",
                                           "c:refreshed"}));
  log.clear();
  model.RemoveView(&a);  // the last view takes its place
  EXPECT_FALSE(model.HasView(&a));
  // The list a, b, c became c, b when a was removed. An edit through a guard brings only the
  // damaged call, so the log has two entries.
  Insert(model, 0, u"x");
  EXPECT_EQ(log, (std::vector<std::string>{"c:damaged", "b:damaged"}));
}

TEST_F(TextEditorTest, NestedGuardsTellTheViewsOnceWhenTheLastEnds) {
  View view(nullptr, "v");
  model.AddView(&view);
  {
    // A guard built on a model suspends it at once, and each copy or assignment adds one more:
    // outer 1, middle 2, inner 3. The empty inner guard adds nothing until it is assigned.
    TextModelUpdateGuard outer(&model, TXK::MakeAlwaysContinueCallback());
    {
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
      TextModelUpdateGuard middle(outer);
      TextModelUpdateGuard inner;
      inner = middle;
      EXPECT_EQ(model.SuspendCount(), 3);
      // The guard inside the helper ends when the call returns, but the guards held here keep the
      // model suspended, so the view stays silent.
      Insert(model, 0, u"abc");
      Insert(model, 1, u"d");
      EXPECT_TRUE(view.damaged.empty());
      inner.Resume();
      inner.Resume();  // an empty guard does nothing
      EXPECT_EQ(model.SuspendCount(), 2);
    }
    EXPECT_TRUE(view.damaged.empty());
    EXPECT_EQ(model.SuspendCount(), 1);
  }
  // One merged range: the second insertion's range lies inside the first's
  // (the marker does not move ranges already recorded).
  ASSERT_EQ(view.damaged.size(), 1u);
  EXPECT_EQ(view.damaged[0].start, 0);
  EXPECT_EQ(view.damaged[0].end, 3);
  EXPECT_EQ(view.damaged[0].newEnd, 3);
  EXPECT_EQ(model.SuspendCount(), 0);
}

TEST_F(TextEditorTest, FrozenModelsRecordNoDamage) {
  View view(nullptr, "v");
  model.AddView(&view);
  model.Freeze();
  Insert(model, 0, u"abcdef");
  Delete(model, {TextRange{1, 2, false}});
  EXPECT_TRUE(model.IsFrozen());
  EXPECT_FALSE(model.IsDamaged());
  // The damage can still be read while frozen; it is simply the empty range at 0.
  const TextRange r = model.Damage().GetRange();
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.end, 0);
  EXPECT_TRUE(view.damaged.empty());
  EXPECT_EQ(TextOf(model), u"acdef");
  model.Thaw();
  // Thawing does not make up for the edits done while frozen. The view's only record comes from
  // the insertion that follows.
  EXPECT_FALSE(model.IsDamaged());
  Insert(model, 0, u"z");
  EXPECT_EQ(view.damaged.size(), 1u);
}

TEST_F(TextEditorTest, ACancellingViewKeepsOrClearsTheDamage) {
  Insert(model, 0, u"abc");
  View view(nullptr, "v");
  model.AddView(&view);
  view.cancelDamaged = true;
  model.AddDamage(TextRange{0, 2, false}, 0);
  // The view's cancellation does not come out of CatchUp, so the call returns normally and only
  // the kept damage shows that it was cut short.
  model.CatchUp(0, TXK::MakeAlwaysContinueCallback());
  EXPECT_TRUE(model.IsDamaged());  // kept for the next catch-up
  view.cancelDamaged = false;
  view.cancelRefreshed = true;
  // Kind 1 goes on to TextRefreshed. The damage is cleared once the damaged calls are through, so
  // a cancellation in the refresh cannot bring it back, and the refresh record is already empty.
  model.CatchUp(1, TXK::MakeAlwaysContinueCallback());
  EXPECT_FALSE(model.IsDamaged());  // already cleared
  EXPECT_EQ(view.damaged.size(), 2u);
  ASSERT_EQ(view.refreshed.size(), 1u);
  EXPECT_EQ(view.refreshed[0].start, 0);
  EXPECT_EQ(view.refreshed[0].end, 0);
  // Damage outside the text is clamped before the views hear it.
  view.cancelRefreshed = false;
  model.AddDamage(TextRange{1, 2, false}, 0);
  EXPECT_FALSE(model.IsWholeTextDamaged());
  // The text has 3 units, and a range ending at 2 already counts as the whole text; it need not
  // reach the length.
  model.AddDamage(TextRange{0, 2, false}, 0);  // up to the last position
  EXPECT_TRUE(model.IsWholeTextDamaged());
  model.CatchUp(0, TXK::MakeAlwaysContinueCallback());
  model.AddDamage(TextRange{-4, 10, false}, 0);
  model.CatchUp(0, TXK::MakeAlwaysContinueCallback());
  EXPECT_EQ(view.damaged.back().start, 0);
  EXPECT_EQ(view.damaged.back().end, 3);
  // An empty range is handed back, not added.
  const TextRange back = model.AddDamageUnlessEmpty(TextRange{2, 2, false});
  EXPECT_EQ(back.start, 2);
  EXPECT_FALSE(model.IsDamaged());
}

TEST_F(TextEditorTest, ClusterBoundaries) {
  // The units lie at a 0, high half 1, low half 2, b 3, return 4. Position 2 is inside the pair
  // and so no boundary; -1 and the length 5 are refused as well.
  Insert(model, 0,
         u"a\xD83D\xDE00"
         u"b\r");
  struct Case {
    int i;
    bool boundary;
  };
  for (const Case c :
       {Case{-1, false}, Case{0, true}, Case{1, true}, Case{2, false}, Case{3, true}, Case{4, true}, Case{5, false}}) {
    EXPECT_EQ(model.IsClusterBoundary(c.i), c.boundary) << c.i;
  }
  EXPECT_EQ(model.PreviousClusterBoundary(3), 1);
  EXPECT_EQ(model.PreviousClusterBoundary(0), 0);
  EXPECT_EQ(model.NextClusterBoundary(1), 3);
  // A position past the text comes back to 4, the last boundary.
  EXPECT_EQ(model.NextClusterBoundary(9), 4);
}

TEST_F(TextEditorTest, RunArraysFollowTheText) {
  Insert(model, 0, u"abcdefgh");
  auto make = [&](int length) {
    AutoPtr<TXK::BaseUndoRun> run(new TXK::BaseUndoRun(context, txktest::Factory(), 0, 0));
    TXK::RunPosition p = run->PositionAt(0);
    run->InsertLength(p, length);
    return run;
  };
  // One array is too short and one too long for the 8 units, so attaching has to both stretch and
  // trim. After that they follow each edit: 8 + 2 = 10, then 10 - 4 = 6.
  const AutoPtr<TXK::BaseUndoRun> shorter = make(5);
  const AutoPtr<TXK::BaseUndoRun> longer = make(10);
  model.AttachRunArray(shorter);
  model.AttachRunArray(longer);
  EXPECT_EQ(shorter->TotalLength(), 8);
  EXPECT_EQ(longer->TotalLength(), 8);
  Insert(model, 3, u"xy");
  EXPECT_EQ(shorter->TotalLength(), 10);
  Delete(model, {TextRange{0, 4, false}});
  EXPECT_EQ(longer->TotalLength(), 6);
  model.DetachRunArrays();
  EXPECT_EQ(model.RunArrayCount(), 0);
}

TEST_F(TextEditorTest, TheTextStreams) {
  TextModel read(nullptr, context, false);
  // The hex string holds two bytes for each unit, high byte first: 0061, 0062, 0063 is "abc".
  txktest::ReadTextInto(read, "<< /Root << /Text <006100620063> >> >>");
  EXPECT_EQ(TextOf(read), u"abc");
  txktest::RecordingStream recording(1);
  read.Stream(recording);
  // A writer leaves out the run arrays of one default run each.
  EXPECT_EQ(recording.Operations(), "Text:Text Integer:FirstKern ObjectWithDefault:StorySheet");
  EXPECT_EQ(recording.calls[0].version, 2);
  txktest::RecordingStream walk(2);
  read.Stream(walk);
  EXPECT_EQ(walk.Operations(),
            "Object:ParagraphRun Object:StyleRun Object:KernRun Object:AlternateGlyphRun ObjectWithDefault:StorySheet");
}

// The chunks hold the reference text, none is empty or over 128 units, and
// every start trusted by the valid-start count is right.
void CheckAgainst(TextModel& m, const std::u16string& reference, int step) {
  ASSERT_EQ(m.GetLength(), static_cast<std::int32_t>(reference.size())) << step;
  ASSERT_EQ(TextOf(m), reference) << step;
  std::int32_t start = 0;
  for (std::int32_t i = 0; i < m.characters.ChunkCount(); ++i) {
    const auto& chunk = m.characters.ChunkAt(i)->Current();
    ASSERT_GT(chunk.elements.Length(), 0) << step;
    ASSERT_LE(chunk.elements.Length(), 128) << step;
    // Starts beyond the valid count may be out of date between edits, so they are not compared.
    // The chunk at the count itself still is.
    if (i <= m.characters.ValidStarts()) {
      ASSERT_EQ(chunk.start, start) << step << " chunk " << i;
    }
    start += chunk.elements.Length();
  }
  ASSERT_TRUE(m.characters.CheckStartIndex()) << step;
}

TEST(TextEditorScript, RandomEditsUndoneAndRedoneAgainstAString) {
  AutoPtr<TXK::UndoContext> context(new TXK::UndoContext(false));
  TextModel m(nullptr, context, false);
  // Entry r is the text after step r, and entry 0 the empty text before the first. Undo and redo
  // below rely on this numbering.
  std::vector<std::u16string> history{u""};
  std::u16string reference;
  // A fixed seed, so a failing step comes up again at the next run.
  std::mt19937 rng(37131);
  // Pairs add two units at a time, so the result may be one unit longer than asked: piece(1) can
  // return a whole pair.
  auto piece = [&](int n) {
    std::u16string s;
    while (static_cast<int>(s.size()) < n) {
      if (rng() % 6 == 0) {
        s += u"\xD83D";
        s.push_back(static_cast<char16_t>(0xDE00 + rng() % 64));
      } else {
        s.push_back(static_cast<char16_t>(u'a' + rng() % 26));
      }
    }
    return s;
  };
  constexpr int kSteps = 10000;
  for (int step = 1; step <= kSteps; ++step) {
    // Lives until the end of the loop body, so each step makes one revision and step numbers can
    // serve as revision numbers later.
    auto transaction = context->BeginTransaction(0, 0, nullptr);
    const int size = static_cast<int>(reference.size());
    const std::uint32_t pick = rng() % 10;
    // Below 50 units the script always inserts, which also keeps `size` from being zero in the
    // remainders further down. From 1500 on it never inserts, so the text stays bounded.
    if (size < 50 || (pick < 5 && size < 1500)) {
      const int at = static_cast<int>(rng() % (size + 1));
      // One insertion in ten may run to 300 units, enough to span more than two full chunks.
      const std::u16string s = piece(1 + static_cast<int>(rng() % (rng() % 10 == 0 ? 300 : 6)));
      Insert(m, at, s);
      reference.insert(static_cast<size_t>(at), s);
    } else if (pick < 8) {
      const int at = static_cast<int>(rng() % size);
      const int n = std::min(size - at, 1 + static_cast<int>(rng() % (rng() % 10 == 0 ? 200 : 6)));
      Delete(m, {TextRange{at, at + n, false}});
      reference.erase(static_cast<size_t>(at), static_cast<size_t>(n));
    } else {
      const int at = static_cast<int>(rng() % size);
      const int n = std::min(size - at, 1 + static_cast<int>(rng() % 8));
      // Cut back to exactly n units so that the replacement keeps the length. The cut may leave a
      // high half without its low half, which the model has to store as it is.
      const std::u16string s = piece(n).substr(0, static_cast<size_t>(n));
      Replace(m, TextRange{at, at + n, false}, s);
      reference.replace(static_cast<size_t>(at), static_cast<size_t>(n), s);
    }
    CheckAgainst(m, reference, step);
    if (HasFatalFailure()) return;
    history.push_back(reference);
  }

  // Every object the text registered, stepped back and forth revision by
  // revision.
  std::set<TXK::BaseUndoObject* const*> free;
  context->Slots().ForEachFree([&](TXK::BaseUndoObject* const* s) { free.insert(s); });
  std::vector<TXK::BaseUndoObject*> objects;
  context->Slots().ForEachSlot([&](TXK::BaseUndoObject* const* s) {
    // The free list is asked first, so what a free slot holds is never taken for an object.
    if (!free.count(s) && *s) objects.push_back(*s);
  });
  for (int r = kSteps; r >= 1; --r) {
    // The text's state is spread over several objects, so all of them are stepped before the text
    // is compared. Each is asked first whether it has a step back to that revision.
    for (TXK::BaseUndoObject* o : objects)
      if (o->CanUndoTo(r - 1)) o->UndoStep();
    CheckAgainst(m, history[static_cast<size_t>(r - 1)], -r);
    if (HasFatalFailure()) return;
  }
  // Starts from the empty text the undo loop ended on and must meet the same recorded texts on the
  // way up.
  for (int r = 1; r <= kSteps; ++r) {
    for (TXK::BaseUndoObject* o : objects)
      if (o->CanRedoTo(r)) o->RedoStep();
    CheckAgainst(m, history[static_cast<size_t>(r)], kSteps + r);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
