// List styles: the level of a tier, the indents, a style without levels,
// the label through the level's generator and the stream keys.
#include "TXKListStyle.h"

#include "RecordingStream.h"
#include "TXKDocumentResources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TXK::ListLevelStyle;
using TXK::ListStyle;

TXK::Array<unsigned short> Units(const std::u16string& s) {
  TXK::Array<unsigned short> a;
  for (char16_t c : s) a.Append(c);
  return a;
}

// The defaults give a level without font or generator, and alignment 2 is also what the default
// level of a style without levels answers.
ListLevelStyle Level(std::int32_t units, float text, float label, std::int32_t alignment = 2) {
  return ListLevelStyle(units, text, label, alignment, TXK::ConstAutoResource<TXK::VirtualFont>(),
                        TXK::AutoPtr<TXK::VirtualSequenceGenerator>());
}

// The name "List" is four units long, which CopiesKeepNameLevelsAndTag counts on.
ListStyle Style(std::initializer_list<ListLevelStyle> levels) {
  TXK::Array<ListLevelStyle> a;
  for (const auto& l : levels) a.Append(l);
  return ListStyle(TXK::CreateUndoContext(), Units(u"List"), a);
}

TEST(ListStyle, LevelOfATier) {
  const ListStyle style = Style({Level(0, 0, 1), Level(0, 0, 2), Level(0, 0, 3)});
  // The label indents 1, 2 and 3 serve only to tell the levels apart. A tier past the last level
  // wraps round: with three levels, tier 3 gives level 0 and tier 5 gives level 2. A negative tier
  // gives the first level.
  const struct {
    std::int32_t tier;
    float label;
  } cases[] = {{-3, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 1}, {5, 3}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(style.GetLevel(c.tier).labelIndent, c.label) << c.tier;
}

TEST(ListStyle, IndentsSumTheTiersInTheirUnits) {
  // Level 0 has units 0, where indents are multiples of the font size; level 1 has units 1, where
  // they count as they stand. Text indents add up over the tiers from 0 to the one asked for,
  // while the label indent is that of the tier alone. Tier 1 at size 12 gives 2*12 + 10 = 34 and
  // label 7; tier 2 at size 10 wraps to level 0 and gives 20 + 10 + 20 = 50 and label 0.5*10 = 5.
  // Tier -1 sums nothing but keeps level 0's label.
  const ListStyle style = Style({Level(0, 2, 0.5f), Level(1, 10, 7)});
  const struct {
    std::int32_t tier;
    float fontSize, text, label;
  } cases[] = {{1, 12, 34, 7}, {0, 12, 24, 6}, {-1, 12, 0, 6}, {2, 10, 50, 5}};
  for (const auto& c : cases) {
    // Starting at -1 shows that both results are written even where they are 0.
    float text = -1, label = -1;
    style.ComputeIndents(c.tier, c.fontSize, text, label);
    EXPECT_FLOAT_EQ(text, c.text) << c.tier;
    EXPECT_FLOAT_EQ(label, c.label) << c.tier;
  }
}

// Stored data may carry an empty "LevelStyle" array: the style then
// answers the default level and indents of 0.
TEST(ListStyle, StyleWithoutLevelsAnswersTheDefaultLevel) {
  const ListStyle empty = Style({});
  // A tier cannot be wrapped by a count of zero, so an empty style needs an answer of its own.
  const ListLevelStyle& level = empty.GetLevel(4);
  EXPECT_EQ(level.indentUnits, 0);
  EXPECT_FLOAT_EQ(level.textIndent, 0);
  EXPECT_FLOAT_EQ(level.labelIndent, 0);
  EXPECT_EQ(level.labelAlignment, 2);
  EXPECT_FALSE(level.sequenceGenerator);
  EXPECT_FALSE(level.font.IsSet());
  float text = -1, label = -1;
  empty.ComputeIndents(3, 12, text, label);
  EXPECT_FLOAT_EQ(text, 0);
  EXPECT_FLOAT_EQ(label, 0);
}

TEST(ListStyle, LabelsThroughTheGenerator) {
  ListLevelStyle level = Level(0, 0, 0);
  // The old text must be gone afterwards: MakeLabel empties its output even when it has no label
  // to put there.
  TXK::Array<unsigned short> out = Units(u"old");
  level.MakeLabel(out, 3, nullptr);
  EXPECT_EQ(out.Length(), 0);  // no generator: no label, nothing resolved
  EXPECT_FALSE(level.labelFont.IsSet());

  TXK::AutoPtr<TXK::BulletSequenceGenerator> bullet(new TXK::BulletSequenceGenerator());
  bullet->bullet = Units(u"*");
  level.sequenceGenerator = TXK::AutoPtr<TXK::VirtualSequenceGenerator>(bullet);
  level.MakeLabel(out, 3, nullptr);
  ASSERT_EQ(out.Length(), 1);
  EXPECT_EQ(out[0], u'*');
  level.labelFontForced = true;  // a forced label font shows the default bullet
  // The output still holds the "*" of the last call, so a length of 1 also shows that labels
  // replace the text and are not appended.
  level.MakeLabel(out, 3, nullptr);
  ASSERT_EQ(out.Length(), 1);
  EXPECT_EQ(out[0], 0x2022);
}

TEST(ListStyle, CopiesKeepNameLevelsAndTag) {
  ListStyle style = Style({Level(1, 4, 2), Level(0, 1, 1)});
  style.predefinedTag = 3;
  const ListStyle copy(style, TXK::CreateUndoContext());
  EXPECT_EQ(copy.Name().Length(), 4);
  EXPECT_EQ(copy.GetLevelCount(), 2);
  EXPECT_EQ(copy.GetPredefinedTag(), 3);
  EXPECT_TRUE(copy.IsPredefinedTag(3));
  const TXK::AutoPtr<ListStyle> clone = style.Clone();
  EXPECT_EQ(clone->GetLevelCount(), 2);
  // Level 0 is still the one with text indent 4, so the clone keeps the order of the levels too.
  EXPECT_FLOAT_EQ(clone->GetLevel(0).textIndent, 4);
}

TEST(ListStyle, StreamKeys) {
  ListStyle style = Style({Level(1, 4, 2)});
  TXK::DocumentResources resources(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>());
  const struct {
    std::int32_t mode;
    const char* style;
    const char* level;
  } cases[] = {
      {0, "String:Name ObjectContainer:LevelStyle Integer:PredefinedTag",
       "Integer:IndentUnits Real:TextIndent Real:LabelIndent Integer:LabelAlignment ObjectHolder:SequenceGenerator "
       "Resource:Font"},
      {2, "String:Name ObjectContainer:LevelStyle",
       "Real:TextIndent Real:LabelIndent ObjectHolder:SequenceGenerator Resource:Font"},
  };
  for (const auto& c : cases) {
    txktest::RecordingStream styleStream(c.mode), levelStream(c.mode);
    // The level writes its font key only to a stream that knows the document's resources.
    levelStream.resources = &resources;
    style.Stream(styleStream);
    style.levels[0].Stream(levelStream);
    EXPECT_EQ(styleStream.Operations(), c.style) << c.mode;
    EXPECT_EQ(levelStream.Operations(), c.level) << c.mode;
    // Starts at 1, so the version of the first call is not checked.
    for (std::size_t i = 1; i < styleStream.calls.size(); ++i) EXPECT_EQ(styleStream.calls[i].version, 6);
  }
  txktest::RecordingStream writer(0), bare(0);
  writer.resources = &resources;
  style.levels[0].Stream(writer);
  style.levels[0].Stream(bare);
  EXPECT_EQ(bare.calls.size() + 1, writer.calls.size());  // no font set: no font key
  // One id for each key of mode 0, in the order written; 4 is not used. The loop below runs over
  // the calls, so a key added to the level needs an entry here.
  const std::int32_t ids[] = {0, 1, 2, 3, 5, 6};
  for (std::size_t i = 0; i < writer.calls.size(); ++i) EXPECT_EQ(writer.calls[i].id, ids[i]) << writer.calls[i].key;
}

}  // namespace
