// The composition resources read from engine data through the reading
// process: kinsoku sets, moji-kumi maps and tables, list styles with their
// generators and the hidden-glyph table; then written back through the
// recording stream.
#include "TXKHiddenGlyphFont.h"
#include "TXKJapaneseWordBreaks.h"
#include "TXKListStyle.h"
#include "TXKMojiKumi.h"

#include "RecordingStream.h"
#include "TestFixtures.h"

#include <gtest/gtest.h>

namespace {

// The three mappings are all kept as read, so a choice between them is made when LookUp searches,
// not while reading. The checks also cover a font object that was never read, where a lookup must
// fail without a mapping to look at.
TEST(CompositionFixtures, HiddenGlyphFontFirstMappingWins) {
  TXK::HiddenGlyphFont font;
  txktest::ReadFixtureInto(font, "hidden_glyph_font.txt");
  ASSERT_EQ(font.mappings.Length(), 3);
  unsigned short alternate = 0;
  EXPECT_TRUE(font.LookUp(0x20, alternate));
  EXPECT_EQ(alternate, 0xB7);
  EXPECT_TRUE(font.LookUp(0x09, alternate));
  EXPECT_EQ(alternate, 0xBB);
  // A miss is told by the return value alone. What alternate holds afterwards is not checked, so
  // callers should test the result before using it.
  EXPECT_FALSE(font.LookUp(0x0D, alternate));
  EXPECT_FALSE(font.GetFont().IsSet());
  EXPECT_FALSE(TXK::HiddenGlyphFont().LookUp(0x20, alternate));

  // The recorder notes the container as one call and does not descend into its elements, which is
  // why a mapping is streamed into a recorder of its own below. The font is unset here and no key
  // for it is recorded.
  txktest::RecordingStream writer(0);
  font.Stream(writer);
  EXPECT_EQ(writer.Operations(), "ObjectContainer:WhitespaceCharacterMapping");
  txktest::RecordingStream mapping(0);
  font.mappings[0].Stream(mapping);
  EXPECT_EQ(mapping.Operations(), "Character:WhitespaceCharacter Character:AlternateCharacter");
}

TEST(CompositionFixtures, KinsokuSetNamedHardGetsItsTag) {
  TXK::JapaneseWordBreaks set(nullptr, TXK::CreateUndoContext());
  txktest::ReadFixtureInto(set, "kinsoku_hard.txt");
  // The set was built without a tag being given, so the 1 has to come out of reading the fixture.
  EXPECT_EQ(set.GetPredefinedTag(), 1);
  const TXK::JapaneseWordBreaks::KinsokuData& data = set.Data();
  ASSERT_EQ(data.noStart.Length(), 3);  // kept as read, repeats included
  EXPECT_EQ(data.noStart[1], 0x3002);
  EXPECT_TRUE(set.IsNoStartCharacter(0x3001));
  EXPECT_TRUE(set.IsNoEndCharacter(0x300C));
  EXPECT_EQ(data.keep.Length(), 2);
  // The character lists are independent of each other: 0x3001 may not start a line, as checked
  // above, yet it is not a hanging character, while 0x3002 is.
  EXPECT_TRUE(set.IsHangingCharacter(0x3002));
  EXPECT_FALSE(set.IsHangingCharacter(0x3001));
}

TEST(CompositionFixtures, MojiKumiMapAndTable) {
  TXK::MojiKumiCodeToClass map(nullptr, TXK::Array<TXK::MojiKumiCodeClassRange>());
  txktest::ReadFixtureInto(map, "mojikumi_classes.txt");
  // The last two codes are neighbours on either side of a range's edge: 0x30FF still has class 5,
  // while 0x3100 has no class. No class is answered by -1, not by 0.
  EXPECT_EQ(map.ClassOf(0x3042), 12);
  EXPECT_EQ(map.ClassOf(0x30FF), 5);
  EXPECT_EQ(map.ClassOf(0x3100), -1);

  // The table starts with no name, no map and no pairs, so the values checked below come from the
  // fixture.
  TXK::MojiKumiTable table(nullptr, TXK::Array<unsigned short>(), false,
                           TXK::ConstAutoResource<TXK::MojiKumiCodeToClass>());
  txktest::ReadFixtureInto(table, "mojikumi_table_all.txt");
  EXPECT_EQ(table.GetPredefinedTag(), 1);  // from the name
  TXK::MojiKumiAutoTsumeMapping stop;
  ASSERT_TRUE(table.members.autoTsume.Find(0x3002, stop));
  EXPECT_FLOAT_EQ(stop.before, 0);
  EXPECT_FLOAT_EQ(stop.after, -0.25f);

  TXK::MojiKumiData pair;
  // Find takes the two classes in order and fills both sides of pair, b and a.
  ASSERT_TRUE(table.members.table.Find(1, 2, pair));
  EXPECT_FLOAT_EQ(pair.b.minimum, -0.5f);
  EXPECT_FLOAT_EQ(pair.b.desired, -0.25f);
  EXPECT_FLOAT_EQ(pair.b.maximum, 0);
  EXPECT_EQ(pair.b.p, 3);
  EXPECT_TRUE(pair.b.nf);
  EXPECT_FLOAT_EQ(pair.a.maximum, 0.5f);
  // A missing "B" reads as the default side.
  ASSERT_TRUE(table.members.table.Find(1, 5, pair));
  // The variable pair is reused and still held the sides of (1, 2), so Find has to overwrite b
  // with the default and not just skip it.
  EXPECT_EQ(pair.b, TXK::MojiKumiSideData());
  EXPECT_FLOAT_EQ(pair.a.desired, 1);
  ASSERT_TRUE(table.members.table.Find(4, 4, pair));
  EXPECT_FLOAT_EQ(pair.b.desired, 0.5f);
  // Pairs are matched on both classes: an entry for (4, 4) does not answer for (4, 5).
  EXPECT_FALSE(table.members.table.Find(4, 5, pair));

  // Written back: the side's working fields have no key.
  txktest::RecordingStream side(0);
  pair.b.workingValue = 7;
  pair.b.Stream(side);
  EXPECT_EQ(side.Operations(), "RealContainer:R IntegerWithDefault:P BoolWithDefault:NF");
}

TEST(CompositionFixtures, ListStyleOfThreeLevels) {
  // Name and levels start empty, so the three levels and the tag are the fixture's.
  TXK::ListStyle style(TXK::CreateUndoContext(), TXK::Array<unsigned short>(), TXK::Array<TXK::ListLevelStyle>());
  txktest::ReadFixtureInto(style, "list_style_levels.txt");
  ASSERT_EQ(style.GetLevelCount(), 3);
  EXPECT_EQ(style.GetPredefinedTag(), 7);
  EXPECT_EQ(style.GetLevel(0).indentUnits, 1);
  EXPECT_EQ(style.GetLevel(0).labelAlignment, 0);
  EXPECT_EQ(style.GetLevel(1).labelAlignment, 2);  // the factory's default
  float text = 0, label = 0;
  style.ComputeIndents(2, 10, text, label);
  // The text indent for level 2 is a running sum, 18 + 20 + 30 = 68, and not the figure of that
  // level alone.
  EXPECT_FLOAT_EQ(text, 18 + 20 + 30);
  EXPECT_FLOAT_EQ(label, 0);
  const struct {
    std::int32_t tier, number;
    std::u16string label;
  } labels[] = {{0, 12, u"12."}, {1, 14, u"xiv"}, {2, 3, u"*"}};
  // Each tier formats through its own generator: 12 becomes digits with a point after them, 14
  // becomes x + iv in lower case, and tier 2 gives a star in place of the number 3.
  for (const auto& c : labels) {
    TXK::Array<unsigned short> out;
    style.GetLevel(c.tier).MakeLabel(out, c.number, nullptr);
    // The label is an array with a length and is not assumed to end in a zero, so the string is
    // built from the pair of pointers.
    EXPECT_EQ(std::u16string(out.Elements(), out.Elements() + out.Length()), c.label) << c.tier;
  }

  txktest::RecordingStream writer(0);
  style.Stream(writer);
  EXPECT_EQ(writer.Operations(), "String:Name ObjectContainer:LevelStyle Integer:PredefinedTag");
  // Level 1 is the one with roman numerals. Its generator writes the letter case as a third key,
  // after the prefix and postfix.
  txktest::RecordingStream generator(0);
  style.GetLevel(1).sequenceGenerator->Stream(generator);
  EXPECT_EQ(generator.Operations(), "String:Prefix String:Postfix Integer:CaseType");
}

// An empty "LevelStyle" array leaves a style without levels, which answers
// the default level.
TEST(CompositionFixtures, ListStyleWithAnEmptyLevelArray) {
  TXK::ListStyle style(TXK::CreateUndoContext(), TXK::Array<unsigned short>(), TXK::Array<TXK::ListLevelStyle>());
  txktest::ReadTextInto(style, "<< /Root << /Name <0041> /LevelStyle [ ] >> >>");
  EXPECT_EQ(style.GetLevelCount(), 0);
  // Starting from -1 makes the zeros below meaningful: ComputeIndents must write both results even
  // when there is no level to add up.
  float text = -1, label = -1;
  style.ComputeIndents(1, 12, text, label);
  EXPECT_FLOAT_EQ(text, 0);
  EXPECT_FLOAT_EQ(label, 0);
  // Index 1 is past the end of an empty list, and GetLevel still has to return a usable level.
  EXPECT_EQ(style.GetLevel(1).labelAlignment, 2);
}

}  // namespace
