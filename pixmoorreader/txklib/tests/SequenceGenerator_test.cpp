// The list sequence generators: labels of every kind against the rules'
// cases and against a reference table made by tests/data/labels, equality,
// copies, the factory's tags and the stream keys.
#include "TXKListSequenceGenerator.h"

#include "RecordingStream.h"
#include "TXKCompositeFont.h"
#include "TXKException.h"
#include "TXKTypewellFont.h"
#include "TestFontRetriever.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using TXK::SequenceText;

// Each UTF-16 unit becomes one element of the text, so a character outside the basic plane would
// take two elements.
SequenceText Text(const std::u16string& s) {
  SequenceText t;
  for (char16_t c : s) t.Append(c);
  return t;
}

// Elements are narrowed to 16 bits on the way back. That loses nothing for text made by Text
// above, and the label tests compare the result as plain strings.
std::u16string Str(const SequenceText& t) {
  std::u16string s;
  for (std::int32_t i = 0; i < t.Length(); ++i) s += char16_t(t[i]);
  return s;
}

// Widens byte by byte with no decoding, so it is right only for ASCII input such as digits, Roman
// numerals and tags.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Starts from an empty text on each call, so a result holds one label and nothing from an earlier
// call.
std::u16string Label(const TXK::VirtualSequenceGenerator& g, std::int32_t n, bool reversed = false,
                     bool defaultBullet = false) {
  SequenceText out;
  g.MakeLabel(out, n, reversed, defaultBullet);
  return Str(out);
}

TEST(SequenceGenerator, LabelsOfTheRules) {
  TXK::AlphabeticSequenceGenerator alpha;
  TXK::RomanNumeralSequenceGenerator roman;
  TXK::RomanNumeralSequenceGenerator lowerRoman;
  // The case type is the offset added to a letter's position in the alphabet: 96 + 1 is 97, "a",
  // just as 64 + 1 is 65, "A".
  lowerRoman.caseType = 96;
  TXK::ArabicNumberSequenceGenerator arabic;
  // Alphabetic labels repeat one letter instead of counting in base 26: for 53, (53 - 1) % 26 = 0
  // picks A and (53 - 1) / 26 + 1 = 3 repeats it. Numbers below 1 are labelled as 1. Roman labels
  // write out thousands as M up to 4999. From 5000 the count of thousands is itself a numeral
  // before a single M, so 12345 is XII, M, CCCXLV. Zero has no numeral and gives the digit.
  const struct {
    const TXK::VirtualSequenceGenerator* g;
    std::int32_t n;
    std::u16string label;
  } cases[] = {
      {&alpha, 0, u"A"},
      {&alpha, -5, u"A"},
      {&alpha, 26, u"Z"},
      {&alpha, 27, u"AA"},
      {&alpha, 52, u"ZZ"},
      {&alpha, 53, u"AAA"},
      {&roman, 0, u"0"},
      {&roman, 4, u"IV"},
      {&roman, 9, u"IX"},
      {&roman, 14, u"XIV"},
      {&roman, 3999, u"MMMCMXCIX"},
      {&roman, 4999, u"MMMMCMXCIX"},
      {&roman, 5000, u"VM"},
      {&roman, 12345, u"XIIMCCCXLV"},
      {&roman, -7, u"-VII"},
      {&lowerRoman, 14, u"xiv"},
      {&lowerRoman, 12345, u"xiimcccxlv"},
      {&arabic, 0, u"0"},
      {&arabic, -42, u"-42"},
      {&arabic, 2147483647, u"2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(Label(*c.g, c.n), c.label) << c.n;
}

TEST(SequenceGenerator, ReversedLabelPutsThePostfixFirst) {
  TXK::ArabicNumberSequenceGenerator g;
  g.prefix = Text(u"(");
  g.postfix = Text(u")");
  EXPECT_EQ(Label(g, 3), u"(3)");
  // The two affixes trade places but are not mirrored, so the closing bracket now comes first.
  EXPECT_EQ(Label(g, 3, true), u")3(");
}

TEST(SequenceGenerator, BulletTextAndTheDefaultBullet) {
  TXK::BulletSequenceGenerator g;
  g.bullet = Text(u"*");
  g.prefix = Text(u"<");
  // The number plays no part in a bullet label; 99 gives the same text as any other would.
  EXPECT_EQ(Label(g, 99), u"<*");
  // The flag replaces the generator's own bullet with U+2022 but keeps the prefix.
  EXPECT_EQ(Label(g, 99, false, true), u"<\u2022");
}

// Values whose magnitude or letter unit leave the 32-bit range give
// defined labels (the sanitizer build checks the arithmetic).
TEST(SequenceGenerator, ExtremeNumbersAndCaseTypes) {
  TXK::RomanNumeralSequenceGenerator roman;
  // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit in an
  // int. Its magnitude does not fit either, so the generator cannot simply negate the number.
  const std::u16string most = Label(roman, -2147483647 - 1);
  // 2147483648 = 2147483 thousands and 648.
  TXK::RomanNumeralSequenceGenerator plain;
  // The M that opens the last part marks the thousands; DCXLVIII alone is the 648.
  EXPECT_EQ(most, u"-" + Label(plain, 2147483) + u"MDCXLVIII");

  TXK::AlphabeticSequenceGenerator alpha;
  // With the largest case type, adding even the first letter's position passes the signed range.
  // The expected units are therefore computed in unsigned arithmetic and cut to 16 bits:
  // 0x7FFFFFFF + 3 is 0x80000002, which leaves 0x0002.
  alpha.caseType = 0x7FFFFFFF;
  const std::u16string letter = Label(alpha, 3);
  // Must stop the test on failure, since the next check indexes the first unit.
  ASSERT_EQ(letter.size(), 1u);
  EXPECT_EQ(letter[0], char16_t((0x7FFFFFFFu + 3u) & 0xFFFFu));
  // 30 is four places into the second round of 26, hence two units, each with 4 added.
  const std::u16string repeated = Label(alpha, 30);
  EXPECT_EQ(repeated, std::u16string(2, char16_t((0x7FFFFFFFu + 4u) & 0xFFFFu)));
}

// The labels of 1 to 10,000 against the table written by make_labels.py
// from the rules (alphabetic labels as letter and repeat count).
TEST(SequenceGenerator, LabelsMatchTheReferenceTable) {
  std::ifstream in(TXKLIB_TEST_DATA "/labels/labels.txt");
  ASSERT_TRUE(in);
  TXK::ArabicNumberSequenceGenerator arabic;
  TXK::AlphabeticSequenceGenerator upper, lower;
  lower.caseType = 96;
  TXK::RomanNumeralSequenceGenerator romanUpper, romanLower;
  romanLower.caseType = 96;
  TXK::BulletSequenceGenerator bullet;
  // Splits a reference such as "P*385", the label of 10,000, into the letter before the star and
  // the count after it. The count keeps the table small, where full labels would run to hundreds
  // of letters.
  auto alphaMatches = [](const std::u16string& got, const std::string& ref) {
    const std::size_t star = ref.find('*');
    const std::size_t count = std::stoul(ref.substr(star + 1));
    return got == std::u16string(count, char16_t(ref[0]));
  };
  std::string line;
  std::int32_t rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string n, a, au, al, ru, rl, b;
    std::getline(fields, n, '\t');
    std::getline(fields, a, '\t');
    std::getline(fields, au, '\t');
    std::getline(fields, al, '\t');
    std::getline(fields, ru, '\t');
    std::getline(fields, rl, '\t');
    const std::int32_t v = std::stoi(n);
    // Assertions end the test at the first wrong row, so one broken rule does not print thousands
    // of failures.
    ASSERT_EQ(Label(arabic, v), Widen(a)) << v;
    ASSERT_TRUE(alphaMatches(Label(upper, v), au)) << v;
    ASSERT_TRUE(alphaMatches(Label(lower, v), al)) << v;
    ASSERT_EQ(Label(romanUpper, v), Widen(ru)) << v;
    ASSERT_EQ(Label(romanLower, v), Widen(rl)) << v;
    ASSERT_EQ(Label(bullet, v, false, true), u"\u2022") << v;
    // Holds the number of the last row read, not a tally, so an empty or shortened table fails the
    // check after the loop.
    rows = v;
  }
  EXPECT_EQ(rows, 10000);
}

TEST(SequenceGenerator, EqualityAndClones) {
  TXK::BulletSequenceGenerator a, b;
  a.bullet = Text(u"*");
  b.bullet = Text(u"-");
  EXPECT_TRUE(a.EqualsSameKind(b));  // the bullet text is not compared
  b.prefix = Text(u"x");
  EXPECT_FALSE(a.EqualsSameKind(b));

  TXK::AlphabeticSequenceGenerator alpha;
  alpha.caseType = 96;
  alpha.postfix = Text(u".");
  TXK::AutoPtr<TXK::VirtualFeature> copy = alpha.Clone();
  EXPECT_TRUE(alpha.EqualsSameKind(*copy));
  // Copying first leaves the case type as the only difference, so it alone must make the two
  // unequal.
  TXK::AlphabeticSequenceGenerator other = alpha;
  other.caseType = 64;
  EXPECT_FALSE(alpha.EqualsSameKind(other));
  TXK::RomanNumeralSequenceGenerator roman;
  // Both kinds carry a prefix, a postfix and a case type, so the class itself has to count in the
  // comparison.
  EXPECT_FALSE(TXK::AlphabeticSequenceGenerator().EqualsSameKind(roman));

  TXK::AutoPtr<TXK::VirtualFeature> bulletCopy = a.Clone();
  // Equality skips the bullet text, so the clone's text has to be read directly to show that it
  // was copied.
  EXPECT_EQ(Str(dynamic_cast<const TXK::BulletSequenceGenerator&>(*bulletCopy).bullet), u"*");
}

TEST(SequenceGenerator, FactoryTagsAndStreamKeys) {
  const TXK::AutoPtr<TXK::VirtualFactory<TXK::VirtualSequenceGenerator>> factory = TXK::GetSequenceGeneratorFactory();
  // Repeated calls must hand out the same factory object.
  EXPECT_EQ(factory.Get(), TXK::GetSequenceGeneratorFactory().Get());
  EXPECT_TRUE(factory->IsCreatedFromStreamTag());
  // Without a tag there is no kind to choose, so the result is an empty pointer.
  EXPECT_FALSE(factory->Create());
  const struct {
    const char16_t* tag;
    const char* keys;
  } cases[] = {
      {u"ArabicNumberSequenceGenerator", "String:Prefix String:Postfix"},
      {u"AlphabeticSequenceGenerator", "String:Prefix String:Postfix Integer:CaseType"},
      {u"RomanNumeralSequenceGenerator", "String:Prefix String:Postfix Integer:CaseType"},
      {u"BulletSequenceGenerator", "String:Prefix String:Postfix String:Bullet"},
  };
  for (const auto& c : cases) {
    TXK::AutoPtr<TXK::VirtualSequenceGenerator> g = factory->CreateFromStreamTag(c.tag);
    ASSERT_TRUE(g);
    EXPECT_EQ(Widen(g->Tag(3)), c.tag);
    // The same object is streamed in two modes: mode 0 must record each key in order, while mode 2
    // must record nothing for these classes.
    txktest::RecordingStream writer(0), walker(2);
    g->Stream(writer);
    g->Stream(walker);
    EXPECT_EQ(writer.Operations(), c.keys) << g->Tag(3);
    // Prefix and postfix share ids 0 and 1 in all four kinds, and the key of a kind's own has id
    // 3, not 2. The loop indexes this array by call, so a fourth key would need an entry here.
    const std::int32_t ids[] = {0, 1, 3};
    for (std::size_t i = 0; i < writer.calls.size(); ++i) {
      EXPECT_EQ(writer.calls[i].id, ids[i]);
      EXPECT_EQ(writer.calls[i].version, 6);
    }
    EXPECT_TRUE(walker.calls.empty());
    // A copy through the factory keeps the class and the members.
    g->prefix = Text(u"p");
    // The prefix set just before differs from a new object's, so a factory that merely created a
    // fresh generator of the right class would fail the comparison.
    TXK::AutoPtr<TXK::VirtualSequenceGenerator> copy = factory->CreateCopy(*g);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(g->EqualsSameKind(*copy));
  }
  try {
    // The bare family name is not a tag of any kind and must raise the parsing error. FAIL returns
    // from the test when nothing is thrown.
    factory->CreateFromStreamTag(u"SequenceGenerator");
    FAIL();
  } catch (const TXK::ParsingException& e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKListSequenceGenerator");
    EXPECT_EQ(e.Line(), 772);
  }
}

class BulletFontTest : public txktest::FontObjectTest {};

// FixtureSans-Regular has "A" and lacks "B".
TEST_F(BulletFontTest, CanRenderAsksTheFontForEveryUnit) {
  const TXK::FontEngineHandle dict = txktest::FindDict("FixtureSans-Regular");
  // The font below is built on this handle, so an absent fixture has to end the test here.
  ASSERT_FALSE(dict.IsEmpty());
  const TXK::TypewellFont font(dict, TXK::Array<TXK::Real>());
  TXK::BulletSequenceGenerator bullet;
  EXPECT_TRUE(bullet.CanRender(font));  // no units
  bullet.bullet = Text(u"A");
  EXPECT_TRUE(bullet.CanRender(font));
  // One unit the font lacks is enough for a refusal, even though "A" before it is present.
  bullet.bullet = Text(u"AB");
  EXPECT_FALSE(bullet.CanRender(font));
  EXPECT_TRUE(TXK::RomanNumeralSequenceGenerator().CanRender(font));
}

}  // namespace
