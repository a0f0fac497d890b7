// The language tables: tags of every engine language, the world-ready codes
// and the way back.
#include "TXKLanguages.h"

#include "KWServices/KWServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Tag(const char* t) { return std::string(t, 4); }

// Every language index's code leads back to an index of the same OpenType
// language, except Vietnamese and Lao, whose codes' low bytes lie past the
// reverse table and give English.
TEST(Languages, CodesLeadBackToTheSameLanguage) {
  for (std::int32_t i = 0; i <= 48; ++i) {
    const std::int32_t code = TXK::KWLanguageFromLanguageIndex(i);
    const std::int32_t back = TXK::LanguageIndexFromKWLanguage(code);
    if (i == 47 || i == 48) {
      EXPECT_EQ(back, 0) << i;
      continue;
    }
    EXPECT_EQ(Tag(TXK::LanguageTagFromLanguageIndex(back)), Tag(TXK::LanguageTagFromLanguageIndex(i))) << i;
    EXPECT_NE(Tag(TXK::ScriptTagFromLanguageIndex(i)), "dflt") << i;
  }
}

// Indices outside the table, the engine's "no language" among them.
TEST(Languages, IndicesOutsideTheTable) {
  for (std::int32_t i : {49, 1000, -1, 200}) {
    EXPECT_EQ(Tag(TXK::ScriptTagFromLanguageIndex(i)), "dflt") << i;
    EXPECT_EQ(Tag(TXK::LanguageTagFromLanguageIndex(i)), "DFLT") << i;
    EXPECT_EQ(TXK::KWLanguageFromLanguageIndex(i), 269) << i;
  }
  const struct {
    std::int32_t code, index;
  } cases[] = {{269, 0}, {0x100 + 42, 19}, {0x100 + 43, 0}, {0xFF, 0}, {1037, 0}, {257, 39}};
  for (const auto& c : cases) EXPECT_EQ(TXK::LanguageIndexFromKWLanguage(c.code), c.index) << c.code;
}

// The services' system language (by the user's language) names the engine
// language of the same OpenType tag.
TEST(Languages, ServicesLanguagesMapToTheirEngineLanguage) {
  const struct {
    std::uint16_t langID;
    const char* tag;
  } cases[] = {{0x0409, "ENG "}, {0x0411, "JAN "}, {0x040C, "FRA "}, {0x0419, "RUS "}, {0x0401, "ARA "},
               {0x040D, "IWR "}, {0x041E, "THA "}, {0x0407, "DEU "}, {0x0408, "ELL "}};
  for (const auto& c : cases) {
    const std::int32_t index = TXK::LanguageIndexFromKWLanguage(KWServices::LanguageFromLangID(c.langID));
    EXPECT_EQ(Tag(TXK::LanguageTagFromLanguageIndex(index)), c.tag) << std::hex << c.langID;
  }
}

}  // namespace
