#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TXKTextModelIterator.h"
#include "TestRunData.h"

namespace {

using txktest::Data;
using txktest::Factory;

// Characters and style runs; the other run kinds cover the text in one run.
struct WalkModel {
  WalkModel()
      : chars(TXK::CreateUndoContext()),
        style(TXK::CreateUndoContext(), Factory(), 0, 0),
        paragraph(TXK::CreateUndoContext(), Factory(), 1, 0),
        kern(TXK::CreateUndoContext(), Factory(), 1, 1),
        glyph(TXK::CreateUndoContext(), Factory(), 0, 0) {
    const std::u16string text = u"abcdefghijklmnopqrst";
    chars.InsertElements(0, reinterpret_cast<const unsigned short*>(text.data()), static_cast<int>(text.size()));
    for (int r = 0; r < 4; ++r)
      style.InsertRun(style.PositionAt(style.TotalLength()), Data(r + 1), 5);
    for (TXK::BaseUndoRun* runs : {&paragraph, &kern, &glyph})
      runs->InsertRun(runs->PositionAt(0), Data(0), static_cast<int>(text.size()));
  }
  // Text and style runs together, so the two stay the same length.
  void Insert(int at, int n) {
    chars.InsertCopies(at, static_cast<unsigned short>(u'X'), n);
    TXK::RunPosition p = style.PositionAt(at);
    style.InsertLength(p, n);
  }
  void Remove(int from, int to) {
    chars.RemoveElements(from, to);
    style.DeleteRange(style.PositionAt(from), style.PositionAt(to), false);
  }

  TXK::UndoChunkArray<unsigned short, 128>& Characters() { return chars; }
  TXK::BaseUndoRun& StyleRuns() { return style; }
  TXK::BaseUndoRun& ParagraphRuns() { return paragraph; }
  TXK::BaseUndoRun& KernRuns() { return kern; }
  TXK::BaseUndoRun& GlyphRuns() { return glyph; }
  TXK::KernRecord DefaultKern() const { return {}; }
  static TXK::KernRecord KernOf(const TXK::BaseUndoRunData*) { return {}; }
  static int AutoKern(const TXK::BaseUndoRunData*, const TXK::BaseUndoRunData*) { return 0; }
  static bool SameParagraphData(const TXK::BaseUndoRunData*, const TXK::BaseUndoRunData*) { return true; }

  TXK::UndoChunkArray<unsigned short, 128> chars;
  TXK::BaseUndoRun style, paragraph, kern, glyph;
};

using Iterator = TXK::BasicTextModelIterator<WalkModel>;

// Style runs [0,5) [5,10) [10,15) [15,20): the walk has read the characters
// and the style run up to 4 and stepped on to 5, the end of the run it
// holds, when the edit comes. Whichever ask comes first there, it and the
// rest of the walk answer for the text and runs as they are now, not for
// the run that followed before the edit.
TEST(TextModelIteratorWalk, AnEditAtTheEndOfTheWalksRunShowsAtTheNextAsk) {
  struct Case {
    const char* name;
    std::function<void(WalkModel&)> edit;
  };
  const Case edits[] = {
      {"the run grows", [](WalkModel& m) { m.Insert(2, 3); }},
      {"the run shrinks", [](WalkModel& m) { m.Remove(1, 3); }},
      {"a run comes in at the end",
       [](WalkModel& m) {
         m.chars.InsertCopies(5, static_cast<unsigned short>(u'Y'), 2);
         m.style.InsertRun(m.style.PositionAt(5), Data(9), 2);
       }},
      {"the next run goes", [](WalkModel& m) { m.Remove(5, 10); }},
      {"the next run takes new data", [](WalkModel& m) { m.style.SetRunDataAt(m.style.CursorAtRunIndex(1), Data(8)); }},
      {"the characters change in place", [](WalkModel& m) { m.chars.WritableAt(5) = 'Z'; }},
  };
  // Each ask against a direct lookup at the iterator's position.
  using Ask = std::function<bool(Iterator&, WalkModel&)>;
  const std::pair<const char*, Ask> asks[] = {
      {"StyleRun", [](Iterator& it, WalkModel& m) { return it.StyleRun() == m.style.RunIndexAt(it.Position()); }},
      {"StyleData",
       [](Iterator& it, WalkModel& m) {
         return it.StyleData() == m.style.RunData(m.style.RunIndexAt(it.Position())).Get();
       }},
      {"GetCharacter", [](Iterator& it, WalkModel& m) { return it.GetCharacter() == m.chars.At(it.Position()); }},
      {"NotAtEnd", [](Iterator& it, WalkModel&) { return it.NotAtEnd(); }},
  };
  for (const Case& c : edits) {
    for (const auto& first : asks) {
      SCOPED_TRACE(std::string(c.name) + ", " + first.first + " first");
      WalkModel m;
      Iterator it(&m, 0);
      for (; it.Position() < 5; it.Next()) {
        (void)it.GetCharacter();
        (void)it.StyleRun();
      }
      c.edit(m);
      ASSERT_EQ(m.style.TotalLength(), m.chars.Count());
      ASSERT_TRUE(first.second(it, m));
      for (; it.Position() < m.chars.Count(); it.Next())
        for (const auto& ask : asks)
          ASSERT_TRUE(ask.second(it, m)) << ask.first << " at " << it.Position();
      EXPECT_FALSE(it.NotAtEnd());
    }
  }
}

}  // namespace
