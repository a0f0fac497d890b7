/*
 * Checks how script numbers map to and from language identifiers, engine scripts and services
 * scripts. Fixed tables pin the expected values, and a round trip then ties each outward
 * conversion to its inverse. The character predicates are compared with a plain formula over the
 * whole 16-bit range. The last test changes the LANG environment variable and expects the user and
 * keyboard scripts to follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "LanguageScope.h"
#include "TXKScriptTypes.h"

namespace {

using namespace TXK;

TEST(ScriptTypes, LanguageTable) {
  struct Case {
    unsigned primary;
    int script;
  };
  const Case primaries[] = {
      {0x11, 1},  {0x12, 4},  {0x01, 5},  {0x20, 5},  {0x29, 5},  {0x59, 5},  {0x60, 5},  {0x0D, 6},  {0x08, 7},
      {0x02, 8},  {0x19, 8},  {0x22, 8},  {0x23, 8},  {0x2C, 8},  {0x2F, 8},  {0x3F, 8},  {0x43, 8},  {0x44, 8},
      {0x39, 9},  {0x4E, 9},  {0x4F, 9},  {0x57, 9},  {0x61, 9},  {0x46, 10}, {0x47, 11}, {0x48, 12}, {0x45, 13},
      {0x4D, 13}, {0x58, 13}, {0x49, 14}, {0x4A, 15}, {0x4B, 16}, {0x4C, 17}, {0x1E, 21}, {0x37, 23}, {0x2B, 24},
      {0x51, 25}, {0x50, 26}, {0x05, 29}, {0x0E, 29}, {0x15, 29}, {0x18, 29}, {0x1B, 29}, {0x24, 29}, {0x1F, 30},
      {0x2A, 31}, {0x25, 36}, {0x26, 36}, {0x27, 36}, {0x09, 0},  {0x07, 0},  {0x0C, 0},  {0x3FF, 0}, {0x00, 0},
  };
  // 0x0400 puts sublanguage 1 above the ten primary bits: 0x11 becomes 0x0411, which must give
  // script 1.
  for (const Case& c : primaries)
    EXPECT_EQ(ScriptTypeFromLanguage(static_cast<std::uint16_t>(0x0400 | c.primary)), c.script)
        << std::hex << c.primary;
  struct Id {
    std::uint16_t id;
    int script;
  };
  // Here the sublanguage decides: 0x0404 and 0x0804 share primary 0x04 but give scripts 2 and 3.
  for (const Id& c : {Id{0x0804, 3}, Id{0x0404, 2}, Id{0x0C04, 2}, Id{0x1004, 3}, Id{0x1404, 2}, Id{0x0C1A, 8},
                      Id{0x081A, 29}, Id{0x041A, 29}, Id{0x083E, 5}, Id{0x043E, 0}, Id{0x0411, 1}, Id{0x0409, 0}})
    EXPECT_EQ(ScriptTypeFromLanguage(c.id), c.script) << std::hex << c.id;
}

TEST(ScriptTypes, ConversionTables) {
  struct Row {
    int input, fromEngine, toEngine, toServices, fromServices;
  };
  // Each column reads the input in its own numbering, so a row is not one script: engine script 3
  // is script 4, while script 3 goes to engine script 25. Inputs outside the tables, such as -1 or
  // 86, give 0.
  const Row rows[] = {
      {1, 1, 1, 1, 1},      {2, 2, 2, 2, 2},    {3, 4, 25, 25, 4},    {4, 5, 3, 3, 5},     {5, 6, 4, 4, 6},
      {6, 7, 5, 5, 7},      {7, 8, 6, 6, 8},    {8, 0, 7, 7, 0},      {25, 3, 26, 26, 3},  {26, 25, 27, 27, 25},
      {27, 26, 28, 28, 26}, {28, 27, 0, 0, 27}, {29, 29, 29, 29, 29}, {30, 31, 0, 81, 31}, {31, 5, 30, 30, 0},
      {32, 0, 0, 79, 0},    {33, 0, 0, 82, 0},  {36, 0, 0, 85, 0},    {79, 0, 0, 0, 32},   {81, 0, 0, 0, 30},
      {82, 0, 0, 0, 33},    {85, 0, 0, 0, 36},  {0, 0, 0, 0, 0},      {37, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},
      {80, 0, 0, 0, 0},     {86, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ScriptTypeFromEngineScript(r.input), r.fromEngine) << r.input;
    EXPECT_EQ(ScriptTypeToEngineScript(r.input), r.toEngine) << r.input;
    EXPECT_EQ(ScriptTypeToServicesScript(r.input), r.toServices) << r.input;
    EXPECT_EQ(ScriptTypeFromServicesScript(r.input), r.fromServices) << r.input;
  }
  for (int s = 9; s <= 24; ++s) {
    EXPECT_EQ(ScriptTypeFromEngineScript(s), s);
    EXPECT_EQ(ScriptTypeToServicesScript(s), s);
  }
  // Where the tables invert, a script goes there and back.
  for (int s = 1; s <= 36; ++s) {
    const int services = ScriptTypeToServicesScript(s);
    // 0 means no counterpart, so there is nothing to bring back: script 30 has no engine number
    // and is checked only through services, 30 to 81 to 30.
    if (services != 0) {
      EXPECT_EQ(ScriptTypeFromServicesScript(services), s) << s;
    }
    const int engine = ScriptTypeToEngineScript(s);
    if (engine != 0) {
      EXPECT_EQ(ScriptTypeFromEngineScript(engine), s) << s;
    }
  }
  // The engine has two numbers for script 5.
  EXPECT_EQ(ScriptTypeFromEngineScript(4), 5);
  // Script 5 goes out as 4, so 31 is understood only on the way in and the round trip above can't
  // reach it.
  EXPECT_EQ(ScriptTypeFromEngineScript(31), 5);
}

TEST(ScriptTypes, CharacterTests) {
  // The counter is wider than 16 bits because an unsigned short would wrap after 0xFFFF and never
  // end the loop.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const auto u = static_cast<unsigned short>(c);
    ASSERT_EQ(IsBelowDelete(u), c < 0x7F) << c;
    const bool invisible = c <= 0x20 || c == 0xA0 || c == 0xAD || (c >= 0x2000 && c <= 0x200D) || c == 0x2011;
    ASSERT_EQ(IsInvisibleCharacter(u), invisible) << c;
  }
  EXPECT_FALSE(IsInvisibleCharacter(0x3000));
  EXPECT_TRUE(IsInvisibleCharacter(0x200D));
}

// The user's and the keyboard's script follow the user's language.
TEST(ScriptTypes, UserAndKeyboardScriptFollowTheLanguage) {
  const txktest::LanguageScope japanese("ja_JP.UTF-8");
  EXPECT_EQ(GetUserScriptType(), 1);
  EXPECT_EQ(GetKeyboardScriptType(), 1);
  // The new answer must replace the one just given, so a script remembered from the first call
  // would fail here.
  setenv("LANG", "C", 1);
  EXPECT_EQ(GetUserScriptType(), 0);
  EXPECT_EQ(GetKeyboardScriptType(), 0);
  setenv("LANG", "ru_RU.UTF-8", 1);
  EXPECT_EQ(GetKeyboardScriptType(), 8);
}

}  // namespace
