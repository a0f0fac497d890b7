#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TXKTextModelIterator.h"
#include "TestRunData.h"

namespace {

using txktest::Data;
using txktest::Factory;
using txktest::TestRunData;

// The members the iterator reads of a text model. Kern runs: a valued datum
// is a manual kern of that value.
struct TestModel {
  TestModel()
      : chars(TXK::CreateUndoContext()),
        style(TXK::CreateUndoContext(), Factory(), 0, 0),
        paragraph(TXK::CreateUndoContext(), Factory(), 1, 0),
        kern(TXK::CreateUndoContext(), Factory(), 1, 1),
        glyph(TXK::CreateUndoContext(), Factory(), 0, 0) {}
  // All members on one context, for histories.
  explicit TestModel(const TXK::AutoPtr<TXK::UndoContext>& context)
      : chars(context),
        style(context, Factory(), 0, 0),
        paragraph(context, Factory(), 1, 0),
        kern(context, Factory(), 1, 1),
        glyph(context, Factory(), 0, 0) {}

  // Text of the given length; each run list is (value, length) laid out in
  // order and must cover the text.
  void Fill(const std::u16string& text, const std::vector<std::pair<int, int>>& styles,
            const std::vector<std::pair<int, int>>& paragraphs, const std::vector<std::pair<int, int>>& kerns) {
    chars.InsertElements(0, reinterpret_cast<const unsigned short*>(text.data()), static_cast<int>(text.size()));
    auto lay = [](TXK::BaseUndoRun& runs, const std::vector<std::pair<int, int>>& list, bool valued) {
      for (const auto& r : list)
        runs.InsertRun(runs.PositionAt(runs.TotalLength()), Data(r.first, valued && r.first != 0), r.second);
    };
    lay(style, styles, false);
    lay(paragraph, paragraphs, false);
    lay(kern, kerns.empty() ? std::vector<std::pair<int, int>>{{0, static_cast<int>(text.size())}} : kerns, true);
    lay(glyph, {{0, static_cast<int>(text.size())}}, false);
  }

  TXK::UndoChunkArray<unsigned short, 128>& Characters() { return chars; }
  TXK::BaseUndoRun& StyleRuns() { return style; }
  TXK::BaseUndoRun& ParagraphRuns() { return paragraph; }
  TXK::BaseUndoRun& KernRuns() { return kern; }
  TXK::BaseUndoRun& GlyphRuns() { return glyph; }
  TXK::KernRecord DefaultKern() const { return defaultKern; }
  static TXK::KernRecord KernOf(const TXK::BaseUndoRunData* data) {
    const auto* d = static_cast<const TestRunData*>(data);
    return d ? TXK::KernRecord{d->value, d->valued} : TXK::KernRecord{};
  }
  static int AutoKern(const TXK::BaseUndoRunData* style, const TXK::BaseUndoRunData*) {
    return style ? 1000 + static_cast<const TestRunData*>(style)->value : -1;
  }
  static bool SameParagraphData(const TXK::BaseUndoRunData* a, const TXK::BaseUndoRunData* b) {
    return static_cast<const TestRunData*>(a)->value == static_cast<const TestRunData*>(b)->value;
  }
  // Style 7 is wari-chu; style 3, or any style in paragraph 9, runs across.
  static bool WariChu(const TXK::BaseUndoRunData* style, const TXK::BaseUndoRunData*) {
    return static_cast<const TestRunData*>(style)->value == 7;
  }
  static int BaselineDirection(const TXK::BaseUndoRunData* style, const TXK::BaseUndoRunData* paragraph) {
    return static_cast<const TestRunData*>(style)->value == 3 || static_cast<const TestRunData*>(paragraph)->value == 9
               ? 3
               : 0;
  }
  int StorySheet() const { return 77; }
  const char* Owner() const { return "owner"; }

  TXK::UndoChunkArray<unsigned short, 128> chars;
  TXK::BaseUndoRun style, paragraph, kern, glyph;
  TXK::KernRecord defaultKern{0, false};
};

using Iterator = TXK::BasicTextModelIterator<TestModel>;

TEST(TextModelIterator, MovesWrapAtTheEnds) {
  TestModel m;
  m.Fill(u"abcdefghij", {{1, 10}}, {{1, 10}}, {});
  struct Case {
    const char* name;
    int from;
    void (*move)(Iterator&);
    int to;
  };
  const Case cases[] = {
      {"Next from the last character", 9, [](Iterator& i) { i.Next(); }, 10},
      {"Next from the end", 10, [](Iterator& i) { i.Next(); }, 0},
      {"Advance(+1) from the end", 10, [](Iterator& i) { i.Advance(1); }, 0},
      {"Advance(+3) from the end", 10, [](Iterator& i) { i.Advance(3); }, 2},
      {"Advance(-5) from 2", 2, [](Iterator& i) { i.Advance(-5); }, 10},
      {"Advance past the text", 8, [](Iterator& i) { i.Advance(4); }, 10},
      {"SetPosition(-3)", 5, [](Iterator& i) { i.SetPosition(-3); }, 0},
      {"SetPosition past the text", 5, [](Iterator& i) { i.SetPosition(40); }, 10},
  };
  for (const Case& c : cases) {
    Iterator it(&m, c.from);
    c.move(it);
    EXPECT_EQ(it.Position(), c.to) << c.name;
  }
  Iterator it(&m, 9);
  EXPECT_TRUE(it.IsAtLastCharacter());
  EXPECT_EQ(it.GetCharacter(), u'j');
  EXPECT_EQ((it - 4).GetCharacter(), u'f');
  EXPECT_TRUE((it + 1).AtEnd());
}

// At the text end there is no character: the read answers 0 and stays
// inside the characters, also when the chunk's storage holds a removed unit
// just past the text, and for an empty text.
TEST(TextModelIterator, TheCharacterAtTheEndIsZero) {
  const struct {
    const char* name;
    std::u16string text;
    int removedAtEnd;  // units removed from the end after filling
  } cases[] = {
      {"a unit removed past the end", u"abcZ", 1},
      {"two chunks", std::u16string(200, u'q') + u"Z", 1},
      {"an emptied text", u"Z", 1},
      {"an empty text", u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel m;
    const int length = static_cast<int>(c.text.size());
    m.chars.InsertElements(0, reinterpret_cast<const unsigned short*>(c.text.data()), length);
    if (c.removedAtEnd > 0) m.chars.RemoveElements(length - c.removedAtEnd, length);
    const int end = length - c.removedAtEnd;
    // Straight at the end, and walking into it.
    EXPECT_EQ(Iterator(&m, end).GetCharacter(), 0);
    Iterator it(&m, 0);
    for (int i = 0; i < end; ++i, it.Next()) ASSERT_EQ(it.GetCharacter(), c.text[i]) << i;
    EXPECT_TRUE(it.AtEnd());
    EXPECT_EQ(it.GetCharacter(), 0);
  }
}

TEST(TextModelIterator, MoveToRunEndByMode) {
  TestModel m;
  // Style runs: [0,8) [8,12). Paragraphs: [0,3) [3,6) with equal sheets,
  // then [6,12) with another.
  m.Fill(u"ab\rcd\refghij", {{1, 8}, {2, 4}}, {{5, 3}, {5, 3}, {6, 6}}, {});
  struct Case {
    int from, mode, to;
  };
  const Case cases[] = {
      {1, 1, 3},   // a paragraph boundary comes first
      {1, 0, 6},   // the next paragraph with another sheet
      {7, 0, 8},   // the style run ends first
      {9, 1, 12},  // the text end
      {12, 0, 0},  // from the end to 0
  };
  for (const Case& c : cases) {
    Iterator it(&m, c.from);
    it.MoveToRunEnd(c.mode);
    EXPECT_EQ(it.Position(), c.to) << c.from << " mode " << c.mode;
  }
  Iterator it(&m, 4);
  const auto bounds = it.ParagraphBounds();
  EXPECT_EQ(bounds.start, 3);
  EXPECT_EQ(bounds.end, 6);
  EXPECT_FALSE(it.ParagraphStartsWithoutReturn());
  it.MoveToParagraphEnd();
  EXPECT_EQ(it.Position(), 6);
  EXPECT_FALSE(Iterator(&m, 1).ParagraphStartsWithoutReturn());
}

TEST(TextModelIterator, KernBeforeUsesTheDefaultThenTheKernRun) {
  TestModel m;
  m.defaultKern = TXK::KernRecord{-20, true};
  m.Fill(u"abcdef", {{3, 6}}, {{1, 6}}, {{0, 2}, {40, 2}, {0, 2}});
  EXPECT_EQ(Iterator(&m, 0).KernBefore(), (std::pair<int, int>{0, -20}));
  EXPECT_EQ(Iterator(&m, 1).KernBefore(), (std::pair<int, int>{1003, 0}));
  EXPECT_EQ(Iterator(&m, 3).KernBefore(), (std::pair<int, int>{0, 40}));
  EXPECT_EQ(Iterator(&m, 5).KernBefore(), (std::pair<int, int>{1003, 0}));
}

TEST(TextModelIterator, MoveToNextChangeStopsAtTheNearestRunEnd) {
  TestModel m;
  m.Fill(u"abcdefghij", {{1, 6}, {2, 4}}, {{1, 10}}, {{0, 4}, {30, 2}, {0, 4}});
  Iterator it(&m, 0);
  std::vector<int> stops;
  for (int i = 0; i < 6; ++i) {
    it.MoveToNextChange(0);
    stops.push_back(it.Position());
  }
  EXPECT_EQ(stops, (std::vector<int>{4, 6, 10, 0, 4, 6}));
  m.defaultKern = TXK::KernRecord{5, true};  // the first kern run differs from it
  Iterator start(&m, 0);
  start.MoveToNextChange(0);
  EXPECT_EQ(start.Position(), 1);
}

TEST(TextModelIterator, IteratorsOfTwoModelsThrow) {
  TestModel a, b;
  a.Fill(u"abc", {{1, 3}}, {{1, 3}}, {});
  b.Fill(u"abc", {{1, 3}}, {{1, 3}}, {});
  Iterator x(&a, 1), y(&b, 1);
  const std::pair<int, std::function<void()>> cases[] = {
      {271, [&] { (void)(x == y); }},
      {292, [&] { (void)(x < y); }},
      {334, [&] { (void)x.Distance(y); }},
  };
  for (const auto& c : cases) {
    try {
      c.second();
      ADD_FAILURE() << "no exception for line " << c.first;
    } catch (const TXK::ApplesAndOrangesException& e) {
      EXPECT_EQ(e.File(), "txklib/source/TXKTextModelIterator");
      EXPECT_EQ(e.Line(), c.first);
    }
  }
  TXK::BasicTextModelRange<TestModel> range(Iterator(&a, 1), Iterator(&a, 3));
  EXPECT_EQ(range.Length(), 2);
  EXPECT_EQ(range.ToRunRange().end.index, 3);
}

TEST(TextModelIterator, StaleStyleCacheThrowsBoundary) {
  TestModel m;
  m.Fill(u"abcdef", {{1, 6}}, {{1, 6}}, {});
  Iterator it(&m, 5);
  it.StyleRun();
  m.style.DeleteRange(m.style.PositionAt(0), m.style.PositionAt(3), false);
  it.SetPosition(4);
  EXPECT_THROW(it.StyleRun(), TXK::BoundaryException);
  // A sync too: the bounds it holds were read before the edit.
  TestModel n;
  n.Fill(u"abcdef", {{1, 6}}, {{1, 6}}, {});
  Iterator synced(&n, 4);
  synced.StyleRun();
  n.style.DeleteRange(n.style.PositionAt(0), n.style.PositionAt(3), false);
  synced.SetPosition(5);
  EXPECT_THROW(synced.SyncStyleRunCache(), TXK::BoundaryException);
  // The paragraph runs' sync likewise, though the bounds it holds still
  // cover the position.
  TestModel p;
  p.Fill(u"abcdef", {{1, 6}}, {{1, 6}}, {});
  Iterator paragraph(&p, 4);
  paragraph.ParagraphRun();
  p.paragraph.DeleteRange(p.paragraph.PositionAt(0), p.paragraph.PositionAt(3), false);
  paragraph.SetPosition(5);
  EXPECT_THROW(paragraph.SyncParagraphRunCache(), TXK::BoundaryException);
}

TEST(TextModelIterator, WalkMatchesDirectLookups) {
  TestModel m;
  std::mt19937 rng(7);
  const int length = 10000;
  std::u16string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'a' + rng() % 26));
  auto runs = [&](int maxLength, int values) {
    std::vector<std::pair<int, int>> out;
    int covered = 0, last = -1;
    while (covered < length) {
      const int n = std::min(length - covered, 1 + static_cast<int>(rng() % maxLength));
      int v = static_cast<int>(rng() % values);
      if (v == last) v = (v + 1) % values;
      out.emplace_back(v, n);
      last = v;
      covered += n;
    }
    return out;
  };
  const auto styles = runs(12, 5), paragraphs = runs(90, 3), kerns = runs(30, 4);
  m.Fill(text, styles, paragraphs, kerns);
  auto reference = [](const std::vector<std::pair<int, int>>& list) {
    std::vector<int> perChar;
    for (int r = 0; r < static_cast<int>(list.size()); ++r) perChar.insert(perChar.end(), list[r].second, r);
    return perChar;
  };
  const auto s = reference(styles), p = reference(paragraphs), k = reference(kerns);
  Iterator it(&m, 0);
  for (int i = 0; i < length; ++i, it.Next()) {
    ASSERT_EQ(it.GetCharacter(), text[i]) << i;
    ASSERT_EQ(it.StyleRun(), s[i]) << i;
    ASSERT_EQ(it.ParagraphRun(), p[i]) << i;
    ASSERT_EQ(it.KernRun(), k[i]) << i;
    ASSERT_EQ(it.GlyphRun(), 0) << i;
    // The data comes from the run the walk stands in.
    ASSERT_EQ(it.StyleData(), m.style.RunData(s[i]).Get()) << i;
    ASSERT_EQ(it.ParagraphData(), m.paragraph.RunData(p[i]).Get()) << i;
  }
  EXPECT_TRUE(it.AtEnd());
}

// A walk trusts the chunk and runs it last read up to their ends only, so
// every move back must let go of them: random moves of every kind, each
// followed by every query, answer as direct lookups do.
TEST(TextModelIterator, MovesOfEveryKindMatchDirectLookups) {
  TestModel m;
  std::mt19937 rng(11);
  const int length = 1500;  // a dozen chunks of characters
  std::u16string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'a' + rng() % 26));
  std::vector<std::pair<int, int>> styles, paragraphs;
  for (int covered = 0, r = 0; covered < length; ++r) {
    const int n = std::min(length - covered, 1 + static_cast<int>(rng() % 40));
    styles.emplace_back(r % 2, n);
    covered += n;
  }
  for (int covered = 0, r = 0; covered < length; ++r) {
    const int n = std::min(length - covered, 1 + static_cast<int>(rng() % 200));
    paragraphs.emplace_back(r % 3, n);
    covered += n;
  }
  m.Fill(text, styles, paragraphs, {});
  auto runAt = [](const std::vector<std::pair<int, int>>& list, int i) {
    int r = 0;
    for (int start = 0; r < static_cast<int>(list.size()) && start + list[r].second <= i; ++r) start += list[r].second;
    return r;
  };
  using Move = std::function<void(Iterator&)>;
  const std::vector<std::pair<const char*, Move>> moves = {
      {"Next", [](Iterator& i) { i.Next(); }},
      {"ten Next",
       [](Iterator& i) {
         for (int k = 0; k < 10; ++k) i.Next();
       }},
      {"back one", [](Iterator& i) { i.SetPosition(i.Position() - 1); }},
      {"back a little", [&](Iterator& i) { i.SetPosition(i.Position() - 1 - static_cast<int>(rng() % 50)); }},
      {"anywhere", [&](Iterator& i) { i.SetPosition(static_cast<int>(rng() % (length + 1))); }},
      {"Advance back", [&](Iterator& i) { i.Advance(-1 - static_cast<int>(rng() % 300)); }},
      {"Advance on", [&](Iterator& i) { i.Advance(static_cast<int>(rng() % 300)); }},
      {"a copy moved back",
       [&](Iterator& i) {
         Iterator copy = i;
         copy.SetPosition(i.Position() - static_cast<int>(rng() % 130));
         i = copy;
       }},
      {"MoveToRunEnd", [&](Iterator& i) { i.MoveToRunEnd(static_cast<int>(rng() % 2)); }},
      {"MoveToParagraphEnd", [](Iterator& i) { i.MoveToParagraphEnd(); }},
      {"MoveToNextChange", [](Iterator& i) { i.MoveToNextChange(1); }},
  };
  Iterator it(&m, 0);
  for (int step = 0; step < 20000; ++step) {
    const auto& move = moves[rng() % moves.size()];
    move.second(it);
    const int at = it.Position();
    ASSERT_GE(at, 0) << move.first;
    ASSERT_LE(at, length) << move.first;
    ASSERT_EQ(it.AtEnd(), at == length) << move.first << " to " << at;
    ASSERT_EQ(it.NotAtEnd(), at != length) << move.first << " to " << at;
    if (at == length) continue;
    ASSERT_EQ(it.GetCharacter(), text[at]) << move.first << " to " << at;
    ASSERT_EQ(it.StyleRun(), runAt(styles, at)) << move.first << " to " << at;
    ASSERT_EQ(it.ParagraphRun(), runAt(paragraphs, at)) << move.first << " to " << at;
  }
}

// The iterator keeps the chunk and the runs it last read; an edit of the
// text or of the runs behind its back must show at the next query.
TEST(TextModelIterator, QueriesSeeEditsMadeAfterTheLastQuery) {
  TestModel m;
  m.Fill(u"abcdefghij", {{1, 5}, {2, 5}}, {{1, 10}}, {});
  Iterator it(&m, 3);
  ASSERT_EQ(it.GetCharacter(), u'd');
  ASSERT_EQ(it.StyleRun(), 0);
  m.chars.RemoveElements(0, 2);
  const unsigned short x = 'x';
  m.chars.InsertCopies(3, x, 1);
  EXPECT_EQ(it.GetCharacter(), u'x');  // "cdexfghij"
  it.SetPosition(4);
  EXPECT_EQ(it.GetCharacter(), u'f');
  it.SetPosition(3);
  m.style.InsertRun(m.style.PositionAt(0), Data(7), 4);
  EXPECT_EQ(it.StyleRun(), 0);
  EXPECT_EQ(static_cast<const TestRunData*>(it.StyleData())->value, 7);
  it.SetPosition(4);
  EXPECT_EQ(static_cast<const TestRunData*>(it.StyleData())->value, 1);
}

// A run found and then synced again keeps answering the run that covers
// the position, also where the runs are too uneven for the sync's estimate.
TEST(TextModelIterator, SyncingAfterAQueryKeepsTheRun) {
  TestModel m;
  // Styles and paragraphs [0,1) [1,2) [2,3) [3,12).
  const std::vector<std::pair<int, int>> uneven = {{1, 1}, {2, 1}, {3, 1}, {4, 9}};
  m.Fill(u"ab\rdefghijkl", uneven, uneven, {});
  struct Case {
    const char* name;
    std::function<int(Iterator&)> run;
    std::function<void(Iterator&)> sync;
  };
  const Case cases[] = {
      {"style", [](Iterator& i) { return i.StyleRun(); }, [](Iterator& i) { i.SyncStyleRunCache(); }},
      {"paragraph", [](Iterator& i) { return i.ParagraphRun(); }, [](Iterator& i) { i.SyncParagraphRunCache(); }},
  };
  for (const Case& c : cases) {
    for (int at : {1, 2}) {
      Iterator it(&m, at);
      ASSERT_EQ(c.run(it), at) << c.name;
      c.sync(it);
      EXPECT_EQ(c.run(it), at) << c.name << " at " << at;
    }
  }
  // The moves that sync first.
  Iterator paragraph(&m, 1);
  paragraph.ParagraphRun();
  paragraph.MoveToParagraphEnd();
  EXPECT_EQ(paragraph.Position(), 2);
  Iterator change(&m, 2);
  change.StyleRun();
  change.MoveToNextChange(1);
  EXPECT_EQ(change.Position(), 3);
}

// Steps the characters and the style runs back or on, as the history
// driver does: the run array hears of the step first.
void StepHistory(TestModel& m, bool undo, int revision) {
  if (undo)
    m.style.NotifyUndo();
  else
    m.style.DropStartCache();  // the redo notice of a driver that moved the revision
  TXK::Array<TXK::BaseUndoObject*> objects;
  m.chars.CollectUndoObjects(objects);
  m.style.CollectUndoObjects(objects);
  for (int i = 0; i < objects.Length(); ++i) {
    if (undo && objects[i]->CanUndoTo(revision))
      objects[i]->UndoStep();
    else if (!undo && objects[i]->CanRedoTo(revision))
      objects[i]->RedoStep();
  }
}

// Text and style runs edited together, so the two stay the same length.
void InsertText(TestModel& m, int at, char16_t c, int n) {
  m.chars.InsertCopies(at, static_cast<unsigned short>(c), n);
  auto p = m.style.PositionAt(at);
  m.style.InsertLength(p, n);
}

// The iterator keeps the text length, a chunk of characters and the bounds
// of the runs it read; an edit between two steps of a walk, with the
// iterator inside that chunk and run, must show at the very next query and
// on the rest of the walk.
struct EditCase {
  const char* name;
  int from;  // where the walk stands when the edit comes
  std::function<void(TestModel&)> edit;
  std::function<void(TestModel&)> before = [](TestModel&) {};  // ahead of the walk
};

// The end of the run at i, looked up directly.
int RunEndAt(TXK::BaseUndoRun& runs, int i) {
  const int r = runs.RunIndexAt(i);
  return r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : runs.TotalLength();
}

// With syncs, every step syncs both kept caches before its queries (as the
// box builder does at each box) and reads the next run boundary.
void WalkOverAnEdit(const EditCase& c, bool syncs = false) {
  SCOPED_TRACE(c.name);
  SCOPED_TRACE(syncs ? "syncing" : "plain");
  auto context = TXK::AutoPtr<TXK::UndoContext>(new TXK::UndoContext(false));
  TestModel m(context);
  // Twenty characters in one chunk; style runs [0,5) [5,10) [10,15) [15,20),
  // then two more characters at the start in revision 1.
  m.Fill(u"abcdefghijklmnopqrst", {{1, 5}, {2, 5}, {3, 5}, {4, 5}}, {{1, 20}}, {});
  {
    auto g = context->BeginTransaction(0, 0, nullptr);
    InsertText(m, 0, u'W', 2);  // what the history cases step over
  }
  c.before(m);
  Iterator it(&m, 0);
  while (it.Position() < c.from) {
    (void)it.GetCharacter();
    (void)it.StyleRun();
    it.Next();
  }
  ASSERT_EQ(it.GetCharacter(), m.chars.At(c.from));
  ASSERT_EQ(it.StyleRun(), m.style.RunIndexAt(c.from));
  ASSERT_EQ(it.StyleData(), m.style.RunData(m.style.RunIndexAt(c.from)).Get());
  Iterator stepper = it;  // only steps, so only its length can tell the end
  c.edit(m);
  ASSERT_EQ(m.style.TotalLength(), m.chars.Count());
  int steps = 0;
  for (; stepper.NotAtEnd(); stepper.Next()) ++steps;
  EXPECT_EQ(steps, m.chars.Count() - c.from);
  // Each kind of query comes first somewhere, so none hides another's cache.
  ASSERT_LT(c.from, m.chars.Count());
  for (int i = c.from; i < m.chars.Count(); ++i, it.Next()) {
    if (syncs) {
      it.SyncStyleRunCache();
      // The paragraph runs are not edited with the text: a sync past
      // their end would throw.
      if (i < m.paragraph.TotalLength()) {
        it.SyncParagraphRunCache();
        ASSERT_EQ(it.NextRunBoundary(1), std::min(RunEndAt(m.style, i), RunEndAt(m.paragraph, i))) << "at " << i;
      }
    }
    ASSERT_EQ(it.GetCharacter(), m.chars.At(i)) << "at " << i;
    ASSERT_EQ(it.StyleRun(), m.style.RunIndexAt(i)) << "at " << i;
    ASSERT_EQ(it.StyleData(), m.style.RunData(m.style.RunIndexAt(i)).Get()) << "at " << i;
    ASSERT_FALSE(it.AtEnd()) << "at " << i;
  }
  EXPECT_TRUE(it.AtEnd());
  EXPECT_EQ(it.TextLength(), m.chars.Count());
  it.Next();
  EXPECT_EQ(it.Position(), 0) << "from the end back to the start";
}

TEST(TextModelIterator, AWalkSeesEditsBetweenTwoSteps) {
  const EditCase cases[] = {
      {"insert before", 6, [](TestModel& m) { InsertText(m, 2, u'X', 3); }},
      {"insert at", 6, [](TestModel& m) { InsertText(m, 6, u'X', 2); }},
      {"remove before", 6,
       [](TestModel& m) {
         m.chars.RemoveElements(1, 4);
         m.style.DeleteRange(m.style.PositionAt(1), m.style.PositionAt(4), false);
       }},
      {"remove the tail", 12,
       [](TestModel& m) {
         m.chars.RemoveElements(13, 20);
         m.style.DeleteRange(m.style.PositionAt(13), m.style.PositionAt(20), false);
       }},
      {"change in place", 6, [](TestModel& m) { m.chars.WritableAt(6) = 'Z'; }},
      {"split the run", 8,
       [](TestModel& m) {
         m.chars.InsertCopies(9, static_cast<unsigned short>(u'Y'), 2);
         m.style.InsertRun(m.style.PositionAt(9), Data(9), 2);
       }},
      {"merge with the run before", 13,
       [](TestModel& m) { m.style.SetRunDataAt(m.style.CursorAtRunIndex(2), Data(2)); }},
      {"new data for the run", 7, [](TestModel& m) { m.style.SetRunDataAt(m.style.CursorAtRunIndex(1), Data(8)); }},
      {"undo", 6, [](TestModel& m) { StepHistory(m, true, 0); }},
      {"redo", 6, [](TestModel& m) { StepHistory(m, false, 1); }, [](TestModel& m) { StepHistory(m, true, 0); }},
  };
  for (const EditCase& c : cases) {
    WalkOverAnEdit(c);
    WalkOverAnEdit(c, true);
  }
}

// Several chunks: a walk that crosses chunk ends while the text before it is
// edited reads the characters that are there now.
TEST(TextModelIterator, AWalkAcrossChunksSeesEditsBeforeIt) {
  TestModel m;
  std::u16string text;
  for (int i = 0; i < 1000; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
  m.Fill(text, {{1, 1000}}, {{1, 1000}}, {});
  Iterator it(&m, 0);
  std::mt19937 rng(11);
  for (int step = 0; step < 3000 && m.chars.Count() > 0; ++step) {
    if (it.NotAtEnd()) {
      ASSERT_EQ(it.GetCharacter(), m.chars.At(it.Position())) << step;
    }
    if (step % 7 == 0) {
      const int at = static_cast<int>(rng() % (m.chars.Count() + 1));
      if (rng() % 2)
        InsertText(m, at, static_cast<char16_t>(u'A' + rng() % 26), 1 + static_cast<int>(rng() % 200));
      else if (at < m.chars.Count()) {
        const int to = std::min(m.chars.Count(), at + 1 + static_cast<int>(rng() % 150));
        m.chars.RemoveElements(at, to);
        m.style.DeleteRange(m.style.PositionAt(at), m.style.PositionAt(to), false);
      }
      if (it.Position() > m.chars.Count()) it.SetPosition(it.Position());
    }
    ASSERT_EQ(it.AtEnd(), it.Position() == m.chars.Count()) << step;
    it.Next();
  }
}

// Wari-chu and cross-direction boundaries between the runs at two places.
TEST(TextModelIterator, CompositionTests) {
  TestModel m;
  // Styles: plain [0,2), wari-chu [2,4), across [4,6), plain [6,8) in a
  // paragraph that runs across.
  m.Fill(u"abcdefgh", {{1, 2}, {7, 2}, {3, 2}, {2, 2}}, {{1, 6}, {9, 2}}, {});
  Iterator plain(&m, 0), wari(&m, 2), across(&m, 4), acrossByParagraph(&m, 6), plain2(&m, 1);
  EXPECT_FALSE(plain.IsWariChuOrCross(false));
  EXPECT_TRUE(wari.IsWariChuOrCross(true));
  EXPECT_TRUE(across.IsWariChuOrCross(false));
  EXPECT_FALSE(across.IsWariChuOrCross(true));
  EXPECT_TRUE(acrossByParagraph.IsWariChuOrCross(false));

  EXPECT_TRUE(plain.DiffersForCompositionFrom(wari, 0));
  EXPECT_FALSE(plain.DiffersForCompositionFrom(plain2, 0x0100));
  EXPECT_FALSE(plain.DiffersForCompositionFrom(across, 0));
  EXPECT_TRUE(plain.DiffersForCompositionFrom(across, 0x0100));
  // A set first byte switches the direction test off.
  EXPECT_FALSE(plain.DiffersForCompositionFrom(across, 0x0101));
  EXPECT_TRUE(plain.DiffersForCompositionWithDirection(across, 0));
  EXPECT_FALSE(across.DiffersForCompositionWithDirection(acrossByParagraph, 0));
  EXPECT_EQ(plain.GetStorySheet(), 77);
  EXPECT_STREQ(plain.ModelOwner(), "owner");
}

// A walk keeps one bound for the character window and the style run, and
// steps from chunk to chunk and from run to run without a lookup; walks,
// moves and edits of the text and its style runs, interleaved at random,
// answer at every position as direct lookups do, also right after an edit.
TEST(TextModelIterator, WalksMovesAndEditsInterleavedMatchDirectLookups) {
  TestModel m;
  std::mt19937 rng(23);
  const int length = 1500;  // a dozen chunks of characters
  std::u16string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'a' + rng() % 26));
  std::vector<std::pair<int, int>> styles;
  for (int covered = 0, r = 0; covered < length; ++r) {
    const int n = std::min(length - covered, 1 + static_cast<int>(rng() % 40));
    styles.emplace_back(1 + r % 2, n);
    covered += n;
  }
  m.Fill(text, styles, {{1, length}}, {});
  auto random = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The asks in a random order, against the text and runs as they are now.
  auto matches = [&](Iterator& it) {
    const int at = it.Position();
    const int count = m.chars.Count();
    const unsigned short c = at < count ? m.chars.At(at) : 0;
    const int r = at < count ? m.style.RunIndexAt(at) : -1;
    for (int ask : {random(3), random(3), 0, 1, 2}) {
      if (ask == 0 && it.GetCharacter() != c) return false;
      if (ask == 1 && (it.AtEnd() != (at == count) || it.NotAtEnd() == (at == count))) return false;
      if (ask == 2 && at < count && (it.StyleRun() != r || it.StyleData() != m.style.RunData(r).Get())) return false;
    }
    return true;
  };
  using Step = std::function<void(Iterator&)>;
  const std::vector<std::pair<const char*, Step>> edits = {
      {"insert", [&](Iterator&) { InsertText(m, random(m.chars.Count() + 1), u'X', 1 + random(200)); }},
      {"remove",
       [&](Iterator&) {
         const int at = random(m.chars.Count());
         const int to = std::min(m.chars.Count(), at + 1 + random(150));
         m.chars.RemoveElements(at, to);
         m.style.DeleteRange(m.style.PositionAt(at), m.style.PositionAt(to), false);
       }},
      {"change in place",
       [&](Iterator& it) { m.chars.WritableAt(std::min(it.Position(), m.chars.Count() - 1)) = 'Z'; }},
      {"new run",
       [&](Iterator&) {
         const int at = random(m.chars.Count() + 1);
         const int n = 1 + random(30);
         m.chars.InsertCopies(at, static_cast<unsigned short>(u'Y'), n);
         m.style.InsertRun(m.style.PositionAt(at), Data(3 + random(2)), n);
       }},
      {"new data",
       [&](Iterator&) {
         m.style.SetRunDataAt(m.style.CursorAtRunIndex(random(m.style.RunCount())), Data(1 + random(3)));
       }},
      // The characters alone, their count kept: chunks change under runs
      // that do not.
      {"move text",
       [&](Iterator&) {
         const int n = 1 + random(100);
         const int at = random(m.chars.Count() - n);
         m.chars.RemoveElements(at, at + n);
         m.chars.InsertCopies(random(m.chars.Count() + 1), static_cast<unsigned short>(u'M'), n);
       }},
      // The walk's place becomes the end.
      {"cut at the walk",
       [&](Iterator& it) {
         const int at = std::min(it.Position(), m.chars.Count());
         m.chars.RemoveElements(at, m.chars.Count());
         m.style.DeleteRange(m.style.PositionAt(at), m.style.PositionAt(m.style.TotalLength()), false);
       }},
  };
  const std::vector<std::pair<const char*, Step>> moves = {
      {"walk",
       [&](Iterator& it) {
         for (int k = random(300); k > 0; --k, it.Next()) ASSERT_TRUE(matches(it)) << "walking at " << it.Position();
       }},
      {"anywhere", [&](Iterator& it) { it.SetPosition(random(m.chars.Count() + 1)); }},
      {"back a little", [&](Iterator& it) { it.SetPosition(it.Position() - 1 - random(50)); }},
      {"Advance on", [&](Iterator& it) { it.Advance(random(300)); }},
  };
  Iterator it(&m, 0);
  for (int step = 0; step < 3000; ++step) {
    const auto& edit = edits[random(static_cast<int>(edits.size()))];
    const char* done = "no edit";
    if (m.chars.Count() < 200) {
      InsertText(m, 0, u'W', 300);
      done = "refill";
    } else if (random(3) == 0) {
      edit.second(it);
      done = edit.first;
    }
    ASSERT_EQ(m.style.TotalLength(), m.chars.Count());
    if (it.Position() > m.chars.Count()) it.SetPosition(it.Position());
    // A step right after the edit: from the end back to the start.
    if (random(2) == 0) {
      const int from = it.Position();
      it.Next();
      ASSERT_EQ(it.Position(), from == m.chars.Count() ? 0 : from + 1) << done << ", step " << step;
    }
    ASSERT_TRUE(matches(it)) << done << " at " << it.Position() << ", step " << step;
    const auto& move = moves[random(static_cast<int>(moves.size()))];
    move.second(it);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(matches(it)) << move.first << " to " << it.Position() << ", step " << step;
  }
}

// Style runs [0,5) [5,10) [10,15) [15,20): the walk has read the characters
// and the style run up to 4 and stepped on to 5, the end of the run it
// holds, when the edit comes. Whichever ask comes first there, it and the
// rest of the walk answer for the text and runs as they are now, not for
// the run that followed before the edit.
TEST(TextModelIterator, AnEditAtTheEndOfTheWalksRunShowsAtTheNextAsk) {
  // Text and style runs edited together, so the two stay the same length.
  const auto insert = [](TestModel& m, int at, int n) {
    m.chars.InsertCopies(at, static_cast<unsigned short>(u'X'), n);
    TXK::RunPosition p = m.style.PositionAt(at);
    m.style.InsertLength(p, n);
  };
  const auto remove = [](TestModel& m, int from, int to) {
    m.chars.RemoveElements(from, to);
    m.style.DeleteRange(m.style.PositionAt(from), m.style.PositionAt(to), false);
  };
  struct Case {
    const char* name;
    std::function<void(TestModel&)> edit;
  };
  const Case edits[] = {
      {"the run grows", [&](TestModel& m) { insert(m, 2, 3); }},
      {"the run shrinks", [&](TestModel& m) { remove(m, 1, 3); }},
      {"a run comes in at the end",
       [](TestModel& m) {
         m.chars.InsertCopies(5, static_cast<unsigned short>(u'Y'), 2);
         m.style.InsertRun(m.style.PositionAt(5), Data(9), 2);
       }},
      {"the next run goes", [&](TestModel& m) { remove(m, 5, 10); }},
      {"the next run takes new data", [](TestModel& m) { m.style.SetRunDataAt(m.style.CursorAtRunIndex(1), Data(8)); }},
      {"the characters change in place", [](TestModel& m) { m.chars.WritableAt(5) = 'Z'; }},
  };
  // Each ask against a direct lookup at the iterator's position.
  using Ask = std::function<bool(Iterator&, TestModel&)>;
  const std::pair<const char*, Ask> asks[] = {
      {"StyleRun", [](Iterator& it, TestModel& m) { return it.StyleRun() == m.style.RunIndexAt(it.Position()); }},
      {"StyleData",
       [](Iterator& it, TestModel& m) {
         return it.StyleData() == m.style.RunData(m.style.RunIndexAt(it.Position())).Get();
       }},
      {"GetCharacter", [](Iterator& it, TestModel& m) { return it.GetCharacter() == m.chars.At(it.Position()); }},
      {"NotAtEnd", [](Iterator& it, TestModel&) { return it.NotAtEnd(); }},
  };
  for (const Case& c : edits) {
    for (const auto& first : asks) {
      SCOPED_TRACE(std::string(c.name) + ", " + first.first + " first");
      TestModel m;
      m.Fill(u"abcdefghijklmnopqrst", {{1, 5}, {2, 5}, {3, 5}, {4, 5}}, {{0, 20}}, {});
      Iterator it(&m, 0);
      for (; it.Position() < 5; it.Next()) {
        (void)it.GetCharacter();
        (void)it.StyleRun();
      }
      c.edit(m);
      ASSERT_EQ(m.style.TotalLength(), m.chars.Count());
      ASSERT_TRUE(first.second(it, m));
      for (; it.Position() < m.chars.Count(); it.Next())
        for (const auto& ask : asks) ASSERT_TRUE(ask.second(it, m)) << ask.first << " at " << it.Position();
      EXPECT_FALSE(it.NotAtEnd());
    }
  }
}

}  // namespace
