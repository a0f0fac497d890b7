// The bidi resolver: its work arrays over the services' allocator, the
// style runs' overrides, digit sets and languages, and the levels of every
// bracket-free line of Unicode's character test file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KWServices/KWServices.h"
#include "TXKBidiResolver.h"
#include "TXKDocumentResources.h"
#include "TXKException.h"
#include "TXKLanguages.h"
#include "TXKRunData.h"
#include "TestBidiModel.h"

namespace {

using txktest::BidiModel;
using TXK::StyleSheet;
using Features = StyleSheet::Features;

int LanguageIndexOf(int code) {
  for (int i = 0; i <= 48; ++i)
    if (TXK::KWLanguageFromLanguageIndex(i) == code) return i;
  return -1;
}

class BidiResolverTest : public ::testing::Test {
protected:
  StyleSheet::Handle Sheet(const std::function<void(Features&)>& set) {
    auto* s = new StyleSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&resources),
                             TXK::UTF16FromBytes(("S" + std::to_string(++made)).c_str()), StyleSheet::Handle());
    if (set) set(s->features);
    return resources.StyleSheetSet().Add(TXK::AutoPtr<StyleSheet>(s), false);
  }
  StyleSheet::Handle English() {
    return Sheet([](Features& f) { f.Language.Set(LanguageIndexOf(KWServices::kLanguageEnglish)); });
  }

  TXK::DocumentResources resources{TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>()};
  int made = 0;
};

// Capacities grow to n + 128 and then stay; contents survive growth.
TEST(BidiWorkArray, GrowsByTheRequestPlus128AndKeepsItsContents) {
  TXK::BidiWorkArray<unsigned short> a;
  EXPECT_EQ(a.Resize(10), 0);
  EXPECT_EQ(a.capacity, 138);
  EXPECT_EQ(a.count, 10);
  EXPECT_EQ(a.Fill(0, 10, 7), 0);
  EXPECT_EQ(a.Resize(100), 0);
  EXPECT_EQ(a.capacity, 138);
  EXPECT_EQ(a.count, 100);
  EXPECT_EQ(a.Fill(195, 5, 9), 0);  // Fill grows the count to its end
  EXPECT_EQ(a.count, 200);
  EXPECT_EQ(a.capacity, 328);
  EXPECT_EQ(a.data[9], 7);
  EXPECT_EQ(a.data[199], 9);
  TXK::BidiWorkArray<unsigned char> bytes;
  EXPECT_EQ(bytes.Reserve(0), 0);
  EXPECT_EQ(bytes.data, nullptr);
  EXPECT_EQ(bytes.Resize(1), 0);
  EXPECT_EQ(bytes.capacity, 129);
}

// A refused allocation answers 5 and keeps the old memory, capacity and
// count, so a later request within the old capacity still has its room.
TEST(BidiWorkArray, FailedGrowthKeepsTheOldMemory) {
  TXK::BidiWorkArray<unsigned short> a;
  ASSERT_EQ(a.Resize(10), 0);
  a.data[3] = 42;
  unsigned short* before = a.data;
  KWServices::testing::FailNextAllocation();
  EXPECT_EQ(a.Resize(500), 5);
  EXPECT_EQ(a.capacity, 138);
  EXPECT_EQ(a.count, 10);
  EXPECT_EQ(a.data, before);
  EXPECT_EQ(a.data[3], 42);
  EXPECT_EQ(a.Resize(100), 0);
  a.data[99] = 1;
  TXK::BidiWorkArray<unsigned char> fresh;
  KWServices::testing::FailNextAllocation();
  EXPECT_EQ(fresh.Fill(0, 4, 1), 5);
  EXPECT_EQ(fresh.capacity, 0);
  EXPECT_EQ(fresh.data, nullptr);
}

TEST_F(BidiResolverTest, EmptyRangeGivesNoLevels) {
  BidiModel m;
  m.Fill(u"abc", {{English(), 3}});
  TXK::BidiResolver resolver;
  TXK::Array<unsigned char> out;
  out.Append(9);
  EXPECT_EQ(resolver.Resolve(out, m.Range(1, 1), 1), 0);
  EXPECT_EQ(out.Length(), 0);
  EXPECT_EQ(resolver.classes.count, 0);
}

// Digit sets 2 and 3 read European digits as Arabic ones; digit set 0 does
// only for languages whose code has the low byte 1 (Arabic) or 16 (Farsi).
TEST_F(BidiResolverTest, DigitSetsAndLanguagesTurnEuropeanDigitsArabic) {
  struct Case {
    int digitSet;
    int language;  // world-ready code
    unsigned short digitClass;
  };
  const Case cases[] = {{2, KWServices::kLanguageEnglish, 12},
                        {3, KWServices::kLanguageEnglish, 12},
                        {0, KWServices::kLanguageEnglish, 9},
                        {0, 257, 12},
                        {0, 272, 12},
                        {1, 257, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "digit set " << c.digitSet << " language " << c.language);
    ASSERT_GE(LanguageIndexOf(c.language), 0);
    const StyleSheet::Handle digits = Sheet([&](Features& f) {
      f.DigitSet.Set(c.digitSet);
      f.Language.Set(LanguageIndexOf(c.language));
    });
    BidiModel m;
    // Only the second run's digits change; each unit keeps its run's language.
    m.Fill(u"1a 2b 3", {{English(), 2}, {digits, 5}});
    TXK::BidiResolver resolver;
    TXK::Array<unsigned char> out;
    ASSERT_EQ(resolver.Resolve(out, m.Range(0, 7), 0), 7);
    EXPECT_EQ(resolver.classes.data[0], 9);
    EXPECT_EQ(resolver.classes.data[3], c.digitClass);
    EXPECT_EQ(resolver.classes.data[6], c.digitClass);
    EXPECT_EQ(resolver.languages.data[1], KWServices::kLanguageEnglish);
    EXPECT_EQ(resolver.languages.data[2], c.language);
    EXPECT_EQ(resolver.auxiliary.data[4], 0);
  }
}

// An astral character resolves by its own class, both of its units alike:
// Phoenician letters are right to left inside Latin text, an astral symbol
// neutral; a lone surrogate stays as it is.
TEST_F(BidiResolverTest, AstralCharactersTakeTheirOwnClass) {
  BidiModel m;
  m.Fill(u"a\U00010900\U00010901 b\U0001F600c\xD802", {{English(), 11}});
  TXK::BidiResolver resolver;
  TXK::Array<unsigned char> out;
  ASSERT_EQ(resolver.Resolve(out, m.Range(0, 11), 0), 11);
  const unsigned short expected[] = {1, 4, 4, 4, 4, 18, 1, 19, 19, 1, 1};
  const unsigned char levels[] = {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(resolver.classes.data[i], expected[i]) << i;
    EXPECT_EQ(out[i], levels[i]) << i;
  }
}

// An override forces every class but the paragraph and segment separators:
// to R with 2, to L otherwise; the levels follow.
TEST_F(BidiResolverTest, DirectionOverrideKeepsSeparators) {
  struct Case {
    int dirOverride;
    std::vector<unsigned short> classes;
    std::vector<unsigned char> levels;
  };
  const std::u16string text = u"a\u05D0\t1\u2029b";
  const Case cases[] = {
      {0, {1, 4, 17, 9, 16, 1}, {0, 1, 0, 2, 0, 0}},  // the digit follows the R
      {2, {4, 4, 17, 4, 16, 4}, {1, 1, 0, 1, 0, 1}},
      {1, {1, 1, 17, 1, 16, 1}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirOverride);
    const StyleSheet::Handle sheet = Sheet([&](Features& f) { f.DirOverride.Set(c.dirOverride); });
    BidiModel m;
    m.Fill(text, {{sheet, 6}});
    TXK::BidiResolver resolver;
    TXK::Array<unsigned char> out;
    ASSERT_EQ(resolver.Resolve(out, m.Range(0, 6), 0), 6);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(resolver.classes.data[i], c.classes[size_t(i)]) << i;
      EXPECT_EQ(out[i], c.levels[size_t(i)]) << i;
    }
  }
}

// The paragraph's default style decides what the run's sheet leaves open.
TEST_F(BidiResolverTest, TheParagraphsDefaultStyleFillsInTheRun) {
  auto* p = new TXK::ParagraphSheet(TXK::AutoPtr<TXK::UndoContext>(), reinterpret_cast<std::intptr_t>(&resources),
                                    TXK::UTF16FromBytes("P"), TXK::ParagraphSheet::Handle());
  p->features.DefaultStyle.value.DirOverride.Set(2);
  p->features.DefaultStyle.assigned = true;
  const TXK::ConstAutoResource<TXK::ParagraphSheet> paragraph =
      resources.ParagraphSheetSet().Add(TXK::AutoPtr<TXK::ParagraphSheet>(p), false);
  BidiModel m;
  m.Fill(u"ab", {{Sheet(nullptr), 2}}, paragraph);
  TXK::BidiResolver resolver;
  TXK::Array<unsigned char> out;
  ASSERT_EQ(resolver.Resolve(out, m.Range(0, 2), 1), 2);
  EXPECT_EQ(resolver.classes.data[0], 4);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 1);
}

// The arrays keep their memory from call to call; a refused allocation
// raises the resolver's out-of-memory exception and the next call works.
TEST_F(BidiResolverTest, ReusesItsArraysAndReportsARefusedAllocation) {
  BidiModel m;
  m.Fill(std::u16string(300, u'a'), {{English(), 300}});
  TXK::BidiResolver resolver;
  TXK::Array<unsigned char> out;
  ASSERT_EQ(resolver.Resolve(out, m.Range(0, 10), 0), 10);
  EXPECT_EQ(resolver.codes.capacity, 138);
  EXPECT_EQ(resolver.levels.capacity, 138);
  ASSERT_EQ(resolver.Resolve(out, m.Range(0, 100), 0), 100);
  EXPECT_EQ(resolver.languages.capacity, 138);
  KWServices::testing::FailNextAllocation();
  try {
    resolver.Resolve(out, m.Range(0, 300), 0);
    ADD_FAILURE() << "no exception";
  } catch (const TXK::OutOfMemoryException& e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKBidiResolver");
  }
  ASSERT_EQ(resolver.Resolve(out, m.Range(5, 25), 0), 20);
  EXPECT_EQ(out.Length(), 20);
  ASSERT_EQ(resolver.Resolve(out, m.Range(0, 300), 1), 300);
  EXPECT_EQ(out[299], 2);
}

std::vector<unsigned> HexList(const std::string& field) {
  std::vector<unsigned> out;
  std::istringstream in(field);
  for (std::string w; in >> w;) out.push_back(static_cast<unsigned>(std::stoul(w, nullptr, 16)));
  return out;
}

std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, by)) fields.push_back(field);
  return fields;
}

// Every line of the file with an explicit paragraph direction and no
// bracket (the services resolve from classes, so bracket pairs are not
// theirs to find) through a one-run model in an English style.
TEST_F(BidiResolverTest, EveryBracketFreeLineOfUnicodesCharacterTest) {
  std::ifstream brackets("/usr/share/unicode/BidiBrackets.txt");
  std::ifstream tests("/usr/share/unicode/BidiCharacterTest.txt");
  ASSERT_TRUE(brackets && tests) << "unicode-data's BidiBrackets.txt and BidiCharacterTest.txt";
  std::set<unsigned> bracketSet;
  for (std::string line; std::getline(brackets, line);)
    if (!line.empty() && line[0] != '#') bracketSet.insert(HexList(line.substr(0, line.find(';')))[0]);
  ASSERT_GT(bracketSet.size(), 100u);

  const StyleSheet::Handle english = English();
  TXK::BidiResolver resolver;  // one record for every line, as its owners keep it
  TXK::Array<unsigned char> out;
  int checked = 0, failed = 0;
  for (std::string line; std::getline(tests, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Split(line, ';');
    ASSERT_GE(fields.size(), 4u) << line;
    const int direction = std::stoi(fields[1]);
    if (direction != 0 && direction != 1) continue;
    const std::vector<unsigned> points = HexList(fields[0]);
    bool hasBracket = false;
    std::u16string text;
    for (unsigned p : points) {
      hasBracket = hasBracket || bracketSet.count(p) != 0;
      text.push_back(static_cast<char16_t>(p));  // the file holds no character beyond U+FFFF
    }
    if (hasBracket) continue;
    std::vector<std::string> expected;
    std::istringstream levelsIn(fields[3]);
    for (std::string w; levelsIn >> w;) expected.push_back(w);
    ASSERT_EQ(expected.size(), text.size()) << line;

    BidiModel m;
    m.Fill(text, {{english, static_cast<int>(text.size())}});
    const int n = resolver.Resolve(out, m.Range(0, static_cast<int>(text.size())), direction);
    ASSERT_EQ(n, static_cast<int>(text.size()));
    bool ok = true;
    for (size_t i = 0; i < expected.size(); ++i)
      if (expected[i] != "x" && std::stoi(expected[i]) != out[static_cast<int>(i)]) ok = false;
    ++checked;
    if (!ok && ++failed <= 5) {
      std::string got;
      for (int i = 0; i < n; ++i) got += std::to_string(out[i]) + " ";
      ADD_FAILURE() << "line: " << line << "\n  levels " << got;
    }
  }
  EXPECT_EQ(checked, 50);  // the file's bracket-free lines of those directions
  EXPECT_EQ(failed, 0);
}

}  // namespace
