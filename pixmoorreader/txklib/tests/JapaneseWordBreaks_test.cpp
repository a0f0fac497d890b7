// Kinsoku sets: the tags of the built-in names, membership, copies and
// clones with their modified flag, undoable tag changes and the stream keys.
#include "TXKJapaneseWordBreaks.h"

#include "RecordingStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TXK::JapaneseWordBreaks;

// Copies the string one UTF-16 code unit at a time and appends no terminator, so Units(u"Mine")
// has length 4.
TXK::Array<unsigned short> Units(const std::u16string& s) {
  TXK::Array<unsigned short> a;
  for (char16_t c : s) a.Append(c);
  return a;
}

TEST(JapaneseWordBreaks, TagsOfTheBuiltInNames) {
  const struct {
    const char16_t* name;
    std::int32_t readTag;
    std::int32_t tag;
  } cases[] = {{u"Hard", 0, 1},   {u"Soft", 0, 2}, {u"Hard", 2, 1},  {u"xHardx", 0, 0},
               {u"xHardx", 2, 2}, {u"hard", 0, 0}, {u"Softer", 1, 1}};
  // Each case gets its own set, so no tag carries over. The read tag is planted in the data and
  // the name set before AfterStream, which settles the tag from both: "Hard" with 2 becomes 1, as
  // an exact name overrides the tag read. A name that differs in case or has extra letters matches
  // nothing and leaves the tag alone, so "Softer" keeps its 1.
  for (const auto& c : cases) {
    JapaneseWordBreaks set(nullptr, TXK::CreateUndoContext());
    set.SetName(Units(c.name));
    set.History().Writable().predefinedTag = c.readTag;
    set.AfterStream();
    EXPECT_EQ(set.GetPredefinedTag(), c.tag) << c.readTag;
    EXPECT_TRUE(set.IsPredefinedTag(c.tag));
  }
}

TEST(JapaneseWordBreaks, MembershipReadsTheCurrentLists) {
  JapaneseWordBreaks set(nullptr, TXK::CreateUndoContext());
  JapaneseWordBreaks::KinsokuData& data = set.History().Writable();
  // The doubled characters check that a repeated entry does not disturb the lookup. U+3002 is also
  // in the hanging list, since one character may belong to several lists.
  data.noStart = Units(u"\u3002\u3002\u3001");
  data.noEnd = Units(u"\u300C");
  data.keep = Units(u"\u2015\u2015");
  data.hanging = Units(u"\u3002");
  const struct {
    unsigned short c;
    bool noStart, noEnd, keep, hanging;
  } cases[] = {
      {0x3002, true, false, false, true},  {0x3001, true, false, false, false},  {0x300C, false, true, false, false},
      {0x2015, false, false, true, false}, {0x0041, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set.IsNoStartCharacter(c.c), c.noStart) << c.c;
    EXPECT_EQ(set.IsNoEndCharacter(c.c), c.noEnd) << c.c;
    EXPECT_EQ(set.IsKeepCharacter(c.c), c.keep) << c.c;
    EXPECT_EQ(set.IsHangingCharacter(c.c), c.hanging) << c.c;
  }
  // Character 0 is not found in the empty lists of a new set.
  EXPECT_FALSE(JapaneseWordBreaks(nullptr, TXK::CreateUndoContext()).IsNoStartCharacter(0));
}

TEST(JapaneseWordBreaks, CopiesClonesAndTheModifiedFlag) {
  auto undo = TXK::CreateUndoContext();
  JapaneseWordBreaks set(nullptr, undo);
  EXPECT_FALSE(set.IsModified());
  set.History().Writable().noEnd = Units(u"\u300C");
  set.SetName(Units(u"Mine"));
  EXPECT_TRUE(set.IsModified());

  // The clone starts unmodified although its source is modified, yet the two are equivalent: the
  // flag takes no part in that comparison.
  const TXK::AutoPtr<JapaneseWordBreaks> clone = set.Clone();
  EXPECT_FALSE(clone->IsModified());
  EXPECT_EQ(clone->Name().Length(), 4);
  EXPECT_TRUE(clone->IsNoEndCharacter(0x300C));
  EXPECT_TRUE(clone->IsEquivalentTo(set));

  const JapaneseWordBreaks copy(set);
  EXPECT_TRUE(copy.IsModified());
  // Built from the unmodified clone, this set still reports itself modified, so the flag does not
  // come from the source.
  const JapaneseWordBreaks fromSource(nullptr, undo, *clone);
  EXPECT_TRUE(fromSource.IsModified());
  EXPECT_EQ(fromSource.Data(), clone->Data());
  EXPECT_EQ(fromSource.Name().Length(), 4);

  JapaneseWordBreaks::KinsokuData a, b;
  b.predefinedTag = 1;
  EXPECT_NE(a, b);
  // The assignment evens out the tags again, so the next inequality rests on the keep list alone.
  b = a;
  b.keep = Units(u"x");
  EXPECT_NE(a, b);
}

// With the context moved on, the tag goes into a new revision that an
// undo step takes back.
TEST(JapaneseWordBreaks, TagChangeIsUndoable) {
  TXK::AutoPtr<TXK::UndoContext> undo(new TXK::UndoContext());
  { auto g = undo->BeginTransaction(0, 0, nullptr); }
  // Created between the two transactions, so its first revision predates the tag change. The
  // second transaction then adds a revision, which makes two, and the undo step returns to the
  // first with tag 0.
  JapaneseWordBreaks set(nullptr, undo);
  {
    auto g = undo->BeginTransaction(0, 0, nullptr);
    set.SetPredefinedTag(2);
  }
  EXPECT_EQ(set.GetPredefinedTag(), 2);
  EXPECT_EQ(set.History().VersionCount(), 2);
  set.History().UndoStep();
  EXPECT_EQ(set.GetPredefinedTag(), 0);
}

TEST(JapaneseWordBreaks, StreamKeys) {
  JapaneseWordBreaks set(nullptr, TXK::CreateUndoContext());
  set.SetName(Units(u"Hard"));
  txktest::RecordingStream writer(1);
  set.Stream(writer);
  EXPECT_EQ(writer.Operations(), "String:Name Object:Data");
  // The data object is the second call, after the name.
  EXPECT_EQ(writer.calls[1].id, 5);
  EXPECT_FALSE(set.IsModified());

  txktest::RecordingStream data(0), walk(2);
  JapaneseWordBreaks::KinsokuData values;
  values.Stream(data);
  values.Stream(walk);
  EXPECT_EQ(data.Operations(),
            "IntContainer:NoStart IntContainer:NoEnd IntContainer:Keep IntContainer:Hanging Integer:PredefinedTag");
  // Ids follow the order of the calls, from 0 for NoStart to 4 for PredefinedTag.
  for (std::int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(data.calls[i].id, i);
    EXPECT_EQ(data.calls[i].version, 2);
  }
  EXPECT_TRUE(walk.calls.empty());
}

}  // namespace
