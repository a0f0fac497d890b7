// The process-wide family list over the fixture fonts, its lookups and its
// release by the glue shutdown.
#include "FontEngineFixture.h"

#include "TXKFontFamilies.h"

#include "Typewell/TypewellTesting.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Kux_T_NMT;
namespace fs = std::filesystem;

std::u16string Units(const TXK::Array<unsigned short>& a) {
  std::u16string s;
  for (std::int32_t i = 0; i < a.Length(); ++i) s += char16_t(a[i]);
  return s;
}
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
const unsigned short* P(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.data()); }
std::int32_t N(const std::u16string& s) { return std::int32_t(s.size()); }

// fontTools' family and style of every fixture it reads, in file order
// (the engine's order of fonts; families in the order of their first font).
std::vector<std::pair<std::string, std::vector<std::string>>> ExpectedFamilies() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(TXKLIB_FONTS))
    if (e.path().extension() == ".ttf" || e.path().extension() == ".otf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& f : files) {
    std::string cmd =
        "/usr/bin/python3 " + std::string(TXKLIB_FONTS) + "/../tests/dump_facts.py '" + f.string() + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) continue;
    std::string family, style;
    char line[4096];
    while (fgets(line, sizeof line, p)) {
      std::string l(line);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      if (l.rfind("family ", 0) == 0) family = l.substr(7);
      if (l.rfind("style ", 0) == 0) style = l.substr(6);
    }
    pclose(p);
    if (family.empty()) continue;  // a file fontTools cannot read is no font
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == family; });
    if (it == out.end())
      out.push_back({family, {style}});
    else
      it->second.push_back(style);
  }
  return out;
}

class FontFamiliesTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    live_ = Typewell::testing::LiveObjects();
  }
  void TearDown() override {
    TXK::ReleaseFontFamilies();
    EXPECT_EQ(Typewell::testing::LiveObjects(), live_) << "engine objects kept";
    FontEngineTest::TearDown();
  }
  std::int32_t live_ = 0;
};

// Built from the fixture folder, the list holds the fixture families and
// styles in the engine's order, each font with its engine reference.
TEST_F(FontFamiliesTest, ListsTheFixtureFamilies) {
  const auto expected = ExpectedFamilies();
  ASSERT_FALSE(expected.empty());
  const TXK::FontFamilyList* list = TXK::GetFontFamilies();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Length(), std::int32_t(expected.size()));
  for (std::int32_t i = 0; i < list->Length(); ++i) {
    const TXK::FontFamilyInfo& f = (*list)[i];
    EXPECT_EQ(Units(f.familyName), U(expected[size_t(i)].first));
    ASSERT_EQ(f.fonts.Length(), std::int32_t(expected[size_t(i)].second.size())) << expected[size_t(i)].first;
    for (std::int32_t j = 0; j < f.fonts.Length(); ++j) {
      EXPECT_EQ(Units(f.fonts[j].styleName), U(expected[size_t(i)].second[size_t(j)]));
      EXPECT_FALSE(f.fonts[j].font.IsEmpty());
    }
  }
  EXPECT_EQ(TXK::GetFontFamilies(), list);  // kept
}

// Lookups: exact names only (a prefix finds nothing), the first family with
// fonts, later families of the same name searched for a style, an empty
// family never matching; the out handle holds a reference of its own.
TEST_F(FontFamiliesTest, LookupsOverAFamilyList) {
  const TXK::FontFamilyList* fixtures = TXK::GetFontFamilies();
  CKuxTypewellObject regular, bold;
  ASSERT_TRUE(TXK::FindFontByFamilyAndStyle(P(U("Fixture Sans")), 12, P(U("Regular")), 7, regular));
  ASSERT_TRUE(TXK::FindFontByFamilyAndStyle(P(U("Fixture Sans")), 12, P(U("Bold")), 4, bold));
  EXPECT_NE(regular.Get(), bold.Get());

  // Empty "Twin", then "Twin" with Bold only, then "Twin" with Regular.
  TXK::FontFamilyList list(0, 8);
  auto family = [&](const std::u16string& name, const std::vector<std::pair<std::u16string, YWObject>>& fonts) {
    TXK::FontFamilyInfo f;
    for (char16_t c : name) f.familyName.Append(c);
    for (const auto& [style, font] : fonts) {
      TXK::FontInfo info;
      info.font.StoreCounted(font);
      for (char16_t c : style) info.styleName.Append(c);
      f.fonts.Append(info);
    }
    list.Append(f);
  };
  family(u"Twin", {});
  family(u"Twin", {{u"Bold", bold.Get()}});
  family(u"Twin", {{u"Regular", regular.Get()}});

  const struct {
    std::u16string family, style;  // empty style: by family alone
    YWObject expected;
  } cases[] = {
      {u"Twin", u"", bold.Get()},    {u"Twin", u"Bold", bold.Get()}, {u"Twin", u"Regular", regular.Get()},
      {u"Twin", u"Italic", nullptr}, {u"Twi", u"", nullptr},         {u"Twins", u"", nullptr},
      {u"Twin", u"Regula", nullptr},
  };
  for (const auto& c : cases) {
    CKuxTypewellObject out(regular);
    const bool found = c.style.empty()
                           ? TXK::FindFontByFamily(list, P(c.family), N(c.family), out)
                           : TXK::FindFontByFamilyAndStyle(list, P(c.family), N(c.family), P(c.style), N(c.style), out);
    EXPECT_EQ(found, c.expected != nullptr);
    EXPECT_EQ(out.Get(), c.expected);
  }
  CKuxTypewellObject none;
  EXPECT_FALSE(TXK::FindFontByFamily(P(U("Fixture")), 7, none));  // a prefix of the fixtures' names
  EXPECT_EQ(TXK::GetFontFamilies(), fixtures);
}

// The glue shutdown releases the list through its lazy terminator; the next
// lookup builds it again from a new font set.
TEST_F(FontFamiliesTest, ReleasedByTheGlueShutdownAndRebuilt) {
  ASSERT_NE(TXK::GetFontFamilies(), nullptr);
  EXPECT_GT(Typewell::testing::LiveObjects(), live_);
  KuxGlueShutdown();
  EXPECT_FALSE(TXK::FontFamiliesAreKept());
  EXPECT_EQ(Typewell::testing::LiveObjects(), live_);
  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  CKuxTypewellObject font;
  EXPECT_TRUE(TXK::FindFontByFamily(P(U("Fixture Mincho")), 14, font));
  EXPECT_TRUE(TXK::FontFamiliesAreKept());
  const std::int32_t withList = Typewell::testing::LiveObjects();
  TXK::ReleaseFontFamilies();
  EXPECT_FALSE(TXK::FontFamiliesAreKept());
  EXPECT_LT(Typewell::testing::LiveObjects(), withList);
}

// Single units the upper-casing leaves alone.
TEST(ComposerUtilities, UnchangedByUpperCaseAndSmallForms) {
  const struct {
    unsigned short unit;
    bool unchanged;
  } cases[] = {{u'A', true},    {u'a', false},  {u'7', true},    {u',', true},
               {0x00E9, false}, {0x0416, true}, {0x0436, false}, {0x3042, true}};
  for (const auto& c : cases) EXPECT_EQ(TXK::IsUnchangedByUpperCase(c.unit), c.unchanged) << c.unit;
  TXK::PositionPair<int> pair(3, 9);
  EXPECT_EQ(pair.first, 3);
  EXPECT_EQ(pair.second, 9);
  int object = 0;
  EXPECT_EQ(TXK::ReturnSelf(&object, 1, 2.0, "x"), &object);
}

}  // namespace
