// A font's legacy-encoding text through the translator cache and the
// font-engine stand-in, against Python's codecs of each page
// (data/codec_tables.txt, written by data/make_codec_tables.py) over fixture
// fonts of each script (data/encodingfonts, data/make_encoding_fonts.py).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FontEngineFixture.h"
#include "TXKTranslatorCache.h"
#include "TXKTypewellFont.h"
#include "TestFontRetriever.h"
#include "Typewell/TypewellTesting.h"

namespace {

using Units = std::vector<unsigned short>;

class TranslatorCacheTest : public FontEngineTest {
protected:
  std::string FontDirs() const override { return TXKLIB_TEST_DATA "/encodingfonts"; }
  void TearDown() override {
    TXK::TerminateTranslatorCache();
    FontEngineTest::TearDown();
  }

  static TXK::TypewellFont Font(const std::string& family) {
    TXK::FontEngineHandle dict = txktest::FindDict(family + "-Regular");
    if (dict.IsEmpty()) throw std::string("no fixture font " + family);
    return TXK::TypewellFont(dict, TXK::Array<TXK::Real>());
  }
  static TXK::FontEngineHandle Page(std::int32_t page) {
    return TXK::FontEngineHandle(Kux_T_NMT::TypewellCreate(&Kux_T_NMT::GetTypewellEncodingProcs,
                                                           Kux_T_NMT::TypewellEncoding::kNewFromCodePage, page),
                                 true);
  }
  static Units Decode(const TXK::TypewellFont& font, std::int32_t page, const std::string& bytes, std::int32_t mode) {
    TXK::Array<unsigned short> out;
    out.Append(u'x');  // cleared first
    font.DecodeText(Page(page), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<std::int32_t>(bytes.size()), mode, out);
    return Units(out.Elements(), out.Elements() + out.Length());
  }
  static std::string Encode(const TXK::TypewellFont& font, const Units& units) {
    TXK::Array<char> out;
    out.Append('x');
    font.EncodeText(units.data(), static_cast<std::int32_t>(units.size()), out);
    return std::string(out.Elements(), out.Elements() + out.Length());
  }
};

Units U(const std::u16string& s) { return Units(s.begin(), s.end()); }

// Single cases: an empty range, a last byte the page lacks, an
// untranslatable lead byte in a double-byte page, and the Latin-1 mode 0.
TEST_F(TranslatorCacheTest, DecodeCases) {
  const TXK::TypewellFont latin = Font("FixtureLatin");
  const TXK::TypewellFont japanese = Font("FixtureJapanese");
  struct Case {
    const char* name;
    const TXK::TypewellFont* font;
    std::int32_t page, mode;
    std::string bytes;
    Units expected;
  };
  const Case cases[] = {
      {"an empty range", &latin, 1252, 1, "", {}},
      {"a last byte the page lacks", &latin, 1252, 1, "AB\x81", U(u"AB?")},
      {"a byte the page lacks inside", &latin, 1252, 1,
       "A\x81"
       "B\x80",
       U(u"A?B\u20AC")},
      {"a lead byte without its trail", &japanese, 932, 2, "A\x82", U(u"A?")},
      {"a lead byte the page lacks skips its pair", &japanese, 932, 2,
       "\x85\x40"
       "AB",
       U(u"?AB")},
      {"a double-byte text", &japanese, 932, 2,
       "\x82\xa0"
       "A\x93\xfa",
       U(u"\u3042A\u65E5")},
      {"mode 0 reads Latin-1", &japanese, 932, 0, "A\x80\xff\x82", U(u"A\u0080\u00FF\u0082")},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(*c.font, c.page, c.bytes, c.mode), c.expected) << c.name;
}

// Leading units below 127 are copied; from the first other unit everything
// goes to the byte translator, which stops for good at a unit its page
// lacks.
TEST_F(TranslatorCacheTest, EncodeCases) {
  const TXK::TypewellFont cyrillic = Font("FixtureCyrillic");
  const TXK::TypewellFont latin = Font("FixtureLatin");
  struct Case {
    const char* name;
    const TXK::TypewellFont* font;
    Units units;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing", &latin, {}, ""},
      {"ASCII only", &latin, U(u"abc"), "abc"},
      {"three letters then Cyrillic", &cyrillic, U(u"abc\u0436d"),
       "abc\xe6"
       "d"},
      {"a unit the page lacks ends the text", &latin, U(u"abc\u00e9\u2603de"), "abc\xe9"},
      {"a unit the page lacks first", &cyrillic, U(u"ab\u2603cd"), "ab"},
      {"DEL goes through the translator", &latin, U(u"a\u007f\u20ac"), "a\x7f\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(*c.font, c.units), c.expected) << c.name;
}

struct SinglePage {
  std::int32_t page;
  std::vector<int> units;  // per byte, -1 where the codec refuses it
};
struct DoublePage {
  std::int32_t page;
  std::string bytes;
  Units units;
};

void ReadTables(std::vector<SinglePage>& singles, std::vector<DoublePage>& doubles) {
  std::ifstream in(TXKLIB_TEST_DATA "/codec_tables.txt");
  ASSERT_TRUE(in);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag, kind;
    std::int32_t page = 0;
    words >> tag >> page >> kind;
    ASSERT_EQ(tag, "page") << line;
    if (kind == "single") {
      SinglePage p{page, {}};
      for (int b = 0; b < 256; ++b) {
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream pair(line);
        int byte = -1, unit = -2;
        pair >> byte >> unit;
        ASSERT_EQ(byte, b);
        p.units.push_back(unit);
      }
      singles.push_back(p);
    } else {
      std::string hex;
      words >> hex;
      DoublePage p{page, {}, {}};
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        p.bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      ASSERT_TRUE(std::getline(in, line));
      std::istringstream units(line);
      for (std::string u; units >> u;) p.units.push_back(static_cast<unsigned short>(std::stoi(u, nullptr, 16)));
      doubles.push_back(p);
    }
  }
}

// Every byte of each single-byte page in one text, and a fixture text of
// each double-byte page, decode as Python's codec reads them ("?" where it
// refuses a byte); a font of the page's script encodes the decoded text
// back into the same bytes.
TEST_F(TranslatorCacheTest, PagesEqualPythonsCodecs) {
  std::vector<SinglePage> singles;
  std::vector<DoublePage> doubles;
  ReadTables(singles, doubles);
  ASSERT_EQ(singles.size(), 10u);
  ASSERT_EQ(doubles.size(), 3u);
  const std::map<std::int32_t, std::string> fonts = {{1251, "FixtureCyrillic"},  {1252, "FixtureLatin"},
                                                     {1253, "FixtureGreek"},     {932, "FixtureJapanese"},
                                                     {936, "FixtureSimplified"}, {950, "FixtureTraditional"}};
  const TXK::TypewellFont latin = Font("FixtureLatin");
  for (const SinglePage& p : singles) {
    SCOPED_TRACE(p.page);
    std::string all, back;
    Units expected;
    for (int b = 0; b < 256; ++b) {
      all.push_back(static_cast<char>(b));
      expected.push_back(p.units[size_t(b)] < 0 ? u'?' : static_cast<unsigned short>(p.units[size_t(b)]));
      back.push_back(p.units[size_t(b)] < 0 ? '?' : static_cast<char>(b));
    }
    const auto named = fonts.find(p.page);
    const TXK::TypewellFont font = named != fonts.end() ? Font(named->second) : Font("FixtureLatin");
    const Units decoded = Decode(font, p.page, all, 1);
    ASSERT_EQ(decoded.size(), expected.size());
    for (int b = 0; b < 256; ++b) EXPECT_EQ(decoded[size_t(b)], expected[size_t(b)]) << "byte " << b;
    if (named != fonts.end()) {
      EXPECT_EQ(Encode(font, decoded), back);
    }
  }
  for (const DoublePage& p : doubles) {
    SCOPED_TRACE(p.page);
    const TXK::TypewellFont font = Font(fonts.at(p.page));
    const Units decoded = Decode(font, p.page, p.bytes, 2);
    EXPECT_EQ(decoded, p.units);
    EXPECT_EQ(Encode(font, decoded), p.bytes);
  }
}

// An entry keeps the translators of the last dictionary of its script: two
// fonts of one script used alternately make new translators each time, one
// font used again makes none; the script's entry names the dictionary, and
// the shut-down releases every handle.
TEST_F(TranslatorCacheTest, AlternatingFontsOfOneScriptRebuildTheEntry) {
  const std::int32_t liveBefore = Typewell::testing::LiveObjects();
  {
    const TXK::TypewellFont one = Font("FixtureCyrillic");
    const TXK::TypewellFont two = Font("FixtureCyrillicTwo");
    ASSERT_EQ(one.GetScript(), two.GetScript());
    const std::int32_t script = one.GetScript();
    EXPECT_NE(script, Font("FixtureLatin").GetScript());
    const std::int32_t liveFonts = Typewell::testing::LiveObjects();
    struct Step {
      const TXK::TypewellFont* font;
      bool decode;
      std::int32_t made;  // translators made by the step
    };
    const Step steps[] = {{&one, true, 1},  {&one, true, 0},  {&two, true, 1},  {&one, true, 1},
                          {&one, false, 1}, {&one, false, 0}, {&two, false, 1}, {&two, true, 1}};
    for (const Step& s : steps) {
      const std::int32_t before = Typewell::testing::TranslatorsMade();
      if (s.decode) {
        EXPECT_EQ(Decode(*s.font, 1251, "\xc0", 1), U(u"\u0410"));
      } else {
        EXPECT_EQ(Encode(*s.font, U(u"\u0410")), "\xc0");
      }
      EXPECT_EQ(Typewell::testing::TranslatorsMade() - before, s.made);
      const TXK::TranslatorInfo* entry = TXK::TranslatorCacheEntry(script);
      ASSERT_NE(entry, nullptr);
      const TXK::FontEngineHandle& key = s.decode ? entry->unicodeKey : entry->byteKey;
      EXPECT_TRUE(TXK::SameEngineObject(key, s.font->GetFontDict()));
    }
    const TXK::TranslatorInfo* entry = TXK::TranslatorCacheEntry(script);
    EXPECT_TRUE(TXK::SameEngineObject(entry->byteKey, two.GetFontDict()));
    EXPECT_FALSE(entry->unicodeTranslator.IsEmpty());
    // Two translators and the encodings they hold stay alive in the cache.
    EXPECT_EQ(Typewell::testing::LiveObjects(), liveFonts + 4);
    TXK::EmptyTranslatorCache();
    EXPECT_TRUE(TXK::TranslatorCacheEntry(script)->unicodeTranslator.IsEmpty());
    EXPECT_TRUE(TXK::TranslatorCacheEntry(script)->byteKey.IsEmpty());
    EXPECT_EQ(Typewell::testing::LiveObjects(), liveFonts);
    EXPECT_EQ(Decode(two, 1251, "\xc0", 1), U(u"\u0410"));
    TXK::TerminateTranslatorCache();
    EXPECT_EQ(TXK::TranslatorCacheEntry(script), nullptr);
    EXPECT_EQ(Typewell::testing::LiveObjects(), liveFonts);
  }
  EXPECT_EQ(Typewell::testing::LiveObjects(), liveBefore);
}

}  // namespace
