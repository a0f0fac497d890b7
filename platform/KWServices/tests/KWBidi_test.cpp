// Bidi against Unicode's own test file, code pages against Python's codecs.
#include "KWServices/KWServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace KWServices;

TEST(KWBidi, CharacterClassesInTheServicesNumbering) {
  struct Case {
    uint32_t cp;
    int32_t cls;
  } cases[] = {{'A', kBidiL},     {0x05D0, kBidiR},   {'1', kBidiEN},     {'+', kBidiES},
               {'$', kBidiET},    {0x0660, kBidiAN},  {',', kBidiCS},     {0x2029, kBidiB},
               {'\t', kBidiS},    {' ', kBidiWS},     {'!', kBidiON},     {0x202A, kBidiLRE},
               {0x0627, kBidiAL}, {0x0300, kBidiNSM}, {0x2067, kBidiRLI}, {0x1F600, kBidiON}};
  for (const auto& c : cases) {
    // The start value is no class number, so a call that succeeds without writing fails the
    // comparison.
    uint16_t out = 0xFFFF;
    ASSERT_EQ(KWUDGetCharacterProperty(c.cp, kPropertyBidiClass, &out, 2), 0);
    EXPECT_EQ(out, c.cls) << std::hex << c.cp;
  }
  // The values the text engine's resolver rewrites classes with.
  const std::pair<uint32_t, uint16_t> numbers[] = {{'A', 1},     {0x05D0, 4}, {'1', 9},  {0x0660, 12},
                                                   {0x2029, 16}, {'\t', 17},  {' ', 18}, {'!', 19}};
  for (const auto& [cp, number] : numbers) {
    uint16_t out = 0;
    ASSERT_EQ(KWUDGetCharacterProperty(cp, kPropertyBidiClass, &out, 2), 0);
    EXPECT_EQ(out, number) << std::hex << cp;
  }
  uint16_t out;
  // A property number that is not offered, a size other than the class's two bytes, a null target
  // and a code point past 0x10FFFF are each refused.
  EXPECT_EQ(KWUDGetCharacterProperty('A', 1, &out, 2), kErrBadParameter);
  EXPECT_EQ(KWUDGetCharacterProperty('A', 2, &out, 4), kErrBadParameter);
  EXPECT_EQ(KWUDGetCharacterProperty('A', 2, nullptr, 2), kErrBadParameter);
  EXPECT_EQ(KWUDGetCharacterProperty(0x110000, 2, &out, 2), kErrBadParameter);
}

// Astral characters have their own class and script (the text engine asks
// by code point, not by unit); a character of no script answers zeros.
TEST(KWBidi, ScriptTagsAndAstralCharacters) {
  const struct {
    uint32_t cp;
    const char* tag;
  } scripts[] = {{'A', "latn"},     {0x00E9, "latn"}, {0x0628, "arab"}, {0x05D0, "hebr"}, {0x0915, "deva"},
                 {0x10900, "phnx"}, {'1', ""},        {' ', ""},        {0x0301, ""},     {0x1F600, ""}};
  for (const auto& c : scripts) {
    // A tag fills all four bytes without a terminator, hence the bounded length below. The filler
    // shows whether the call really writes zeros for a character of no script.
    char out[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(KWUDGetCharacterProperty(c.cp, kPropertyScriptTag, out, 4), 0);
    EXPECT_EQ(std::string(out, strnlen(out, 4)), c.tag) << std::hex << c.cp;
  }
  char tag[4];
  // Two bytes are enough for a class but not for a tag.
  EXPECT_EQ(KWUDGetCharacterProperty('A', kPropertyScriptTag, tag, 2), kErrBadParameter);
  // Phoenician and Imperial Aramaic letters are right to left.
  for (uint32_t cp : {0x10900u, 0x10840u, 0x1E900u}) {
    uint16_t out = 0;
    ASSERT_EQ(KWUDGetCharacterProperty(cp, kPropertyBidiClass, &out, 2), 0);
    EXPECT_EQ(out, kBidiR) << std::hex << cp;
  }
}

TEST(KWBidi, ComposePairIsTheCanonicalComposition) {
  EXPECT_EQ(KWUDComposePair('e', 0x0301), 0x00E9u);
  EXPECT_EQ(KWUDComposePair('n', 0x0303), 0x00F1u);
  // U+0958 decomposes into this pair, yet Unicode bars it from composing again, so a plain
  // reversal of the decompositions would wrongly answer it here. 0 stands for no composition.
  EXPECT_EQ(KWUDComposePair(0x0915, 0x093C), 0u) << "excluded from composition";
  EXPECT_EQ(KWUDComposePair('q', 0x0301), 0u);
  EXPECT_EQ(KWUDComposePair(0x110000, 0x0301), 0u);
}

// An @Levels or @Reorder line holds for the data lines after it until the next one of its kind, so
// both lists live outside the loop. Each data line is then resolved as a left-to-right and as a
// right-to-left paragraph where its bit set allows.
TEST(KWBidi, EveryLineOfTheUnicodeTestFile) {
  std::ifstream in("/usr/share/unicode/BidiTest.txt");
  ASSERT_TRUE(in) << "unicode-data's BidiTest.txt";
  const std::map<std::string, uint16_t> names = {
      {"L", kBidiL},     {"R", kBidiR},     {"EN", kBidiEN},   {"ES", kBidiES},   {"ET", kBidiET},   {"AN", kBidiAN},
      {"CS", kBidiCS},   {"B", kBidiB},     {"S", kBidiS},     {"WS", kBidiWS},   {"ON", kBidiON},   {"LRE", kBidiLRE},
      {"LRO", kBidiLRO}, {"AL", kBidiAL},   {"RLE", kBidiRLE}, {"RLO", kBidiRLO}, {"PDF", kBidiPDF}, {"NSM", kBidiNSM},
      {"BN", kBidiBN},   {"FSI", kBidiFSI}, {"LRI", kBidiLRI}, {"RLI", kBidiRLI}, {"PDI", kBidiPDI}};
  std::vector<std::string> levels;  // "x" for removed characters
  std::vector<int32_t> reorder;
  int64_t checked = 0, failed = 0, orderFailed = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    if (line.rfind("@Levels:", 0) == 0) {
      levels.clear();
      std::string w;
      // The first word is the tag itself and is read away before the values.
      ls >> w;
      while (ls >> w) levels.push_back(w);
      continue;
    }
    if (line.rfind("@Reorder:", 0) == 0) {
      // The list may stay empty: when a line's characters are all removed, nothing is left to
      // order.
      reorder.clear();
      std::string w;
      ls >> w;
      while (ls >> w) reorder.push_back(std::stoi(w));
      continue;
    }
    if (line[0] == '@') continue;
    auto semi = line.find(';');
    std::istringstream cs(line.substr(0, semi));
    std::vector<uint16_t> classes;
    // A class name missing from the map throws, which fails the test rather than skipping the
    // line.
    for (std::string w; cs >> w;) classes.push_back(names.at(w));
    int bits = std::stoi(line.substr(semi + 1));
    for (int dir : {0, 1}) {
      // Bit 2 stands for a left-to-right paragraph and bit 4 for a right-to-left one. A line with
      // 3, for example, runs only with direction 0.
      if (!(bits & (dir ? 4 : 2))) continue;  // auto paragraphs are not the services' case
      std::vector<uint8_t> got(classes.size());
      ASSERT_EQ(KWDSResolveDirections(dir, classes.data(), got.data(), nullptr, int32_t(classes.size()), nullptr, 0),
                0);
      std::vector<int32_t> order(classes.size());
      ASSERT_EQ(KWDSReorder(got.data(), order.data(), int32_t(order.size())), 0);
      bool ok = true;
      for (size_t i = 0; i < classes.size(); ++i)
        if (levels[i] != "x" && std::stoi(levels[i]) != got[i]) ok = false;
      std::vector<int32_t> visual;
      // The expected order leaves out removed characters, while KWDSReorder places all positions,
      // so the removed ones are filtered out before comparing.
      for (int32_t logical : order)
        if (levels[size_t(logical)] != "x") visual.push_back(logical);
      if (visual != reorder) ++orderFailed;
      // A case counts as failed when either its levels or its order differ; orderFailed counts the
      // order alone, to tell the two apart at the end.
      ok = ok && visual == reorder;
      ++checked;
      // All failures are counted, but only the first five are printed, since one wrong rule can
      // break thousands of lines.
      if (!ok && ++failed <= 5) {
        std::string g, v;
        for (auto x : got) g += std::to_string(x) + " ";
        for (auto x : visual) v += std::to_string(x) + " ";
        ADD_FAILURE() << "line: " << line << " paragraph " << (dir ? "RTL" : "LTR") << " levels " << g << "order " << v;
      }
    }
  }
  // Without a lower bound, a file that yields no data lines would pass with zero failures.
  EXPECT_GT(checked, 100000);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(orderFailed, 0);
}

// An isolate initiator and its PDI under an override are strong characters
// of the override's direction at the level around them, also after an
// embedding closed just before them.
TEST(KWBidi, IsolatesUnderAnOverrideTakeItsDirection) {
  // In the second case the override raises the text to level 2. The number inside the embedding at
  // level 3 resolves to 4. The FSI finds no strong character, so it isolates left to right at
  // level 4, where a number rises by two to 6. The FSI and its PDI themselves stay at 2.
  struct Case {
    int32_t rightToLeft;
    std::vector<uint16_t> classes;
    std::vector<int> levels;  // -1: removed by rule X9
  } cases[] = {
      {1,
       {kBidiRLO, kBidiL, kBidiLRE, kBidiL, kBidiPDF, kBidiLRI, kBidiL, kBidiPDI, kBidiLRE, kBidiL, kBidiPDF, kBidiL,
        kBidiPDF},
       {-1, 3, -1, 4, -1, 3, 4, 3, -1, 4, -1, 3, -1}},
      {0,
       {kBidiLRO, kBidiAN, kBidiRLE, kBidiAN, kBidiPDF, kBidiFSI, kBidiAN, kBidiPDI, kBidiRLE, kBidiAN, kBidiPDF,
        kBidiAN, kBidiPDF},
       {-1, 2, -1, 4, -1, 2, 6, 2, -1, 4, -1, 2, -1}},
      // At the end of the text rule L1 still brings them to the paragraph's level.
      {1, {kBidiLRO, kBidiL, kBidiRLI, kBidiR, kBidiPDI}, {-1, 2, 2, 3, 1}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> got(c.classes.size());
    ASSERT_EQ(
        KWDSResolveDirections(c.rightToLeft, c.classes.data(), got.data(), nullptr, int32_t(got.size()), nullptr, 0),
        0);
    // What the resolver stores for removed characters is left open, so those positions are not
    // compared.
    for (size_t i = 0; i < got.size(); ++i)
      if (c.levels[i] >= 0) {
        EXPECT_EQ(got[i], c.levels[i]) << "position " << i;
      }
  }
}

TEST(KWBidi, BadArgumentsAnswerCodes) {
  // The second entry names no class, so the first call below fails on the contents of the array,
  // not on its pointers.
  uint16_t cls[2] = {kBidiL, 99};
  uint8_t lv[2];
  int32_t order[2];
  EXPECT_EQ(KWDSResolveDirections(0, cls, lv, nullptr, 2, nullptr, 0), kErrBadParameter);
  const uint16_t none[2] = {kBidiL, 0};  // 0 names no class
  EXPECT_EQ(KWDSResolveDirections(0, none, lv, nullptr, 2, nullptr, 0), kErrBadParameter);
  EXPECT_EQ(KWDSResolveDirections(0, nullptr, lv, nullptr, 2, nullptr, 0), kErrBadParameter);
  EXPECT_EQ(KWDSResolveDirections(0, cls, lv, nullptr, -1, nullptr, 0), kErrBadParameter);
  // With a length of zero, null arrays are accepted and the call succeeds.
  EXPECT_EQ(KWDSResolveDirections(0, nullptr, nullptr, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(KWDSReorder(nullptr, order, 2), kErrBadParameter);
  // Unicode's embedding depth stops at 125, so a level of 200 cannot come from the resolver.
  const uint8_t bad[2] = {0, 200};
  EXPECT_EQ(KWDSReorder(bad, order, 2), kErrBadParameter);
}

// The code is passed between single quotes to the shell, so it must not contain one itself; the
// callers use double quotes. If Python cannot run, the result is empty, which the callers have to
// check.
std::string Python(const std::string& code) {
  std::string cmd = "/usr/bin/python3 -c '" + code + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(KWCodePages, SingleBytePagesEqualPythonCodecs) {
  for (int32_t cp : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    SCOPED_TRACE(cp);
    // Per byte: the code point, or -1 when Python's codec refuses it.
    std::string want = Python(
        "import sys\nfor b in range(256):\n"
        "  try: print(ord(bytes([b]).decode(\"cp" +
        std::to_string(cp) +
        "\")))\n"
        "  except UnicodeDecodeError: print(-1)\n");
    // Python prints one number per byte in order, so the loop must read one on each pass, even for
    // a byte that is then skipped.
    std::istringstream in(want);
    for (int b = 0; b < 256; ++b) {
      // At the end of the output the read leaves this value alone, so -2 means that Python printed
      // too little, as distinct from -1 for a refused byte.
      int expect = -2;
      in >> expect;
      ASSERT_NE(expect, -2) << "python";
      char byte = char(b);
      char16_t u[4];
      int32_t n = 0;
      int32_t rc = KWPlatformUtils::ScriptToWinCodePage(cp, &byte, 1, u, 4, &n);
      // For a byte Python refuses, any nonzero code will do; the particular error is not checked.
      if (expect < 0) {
        EXPECT_NE(rc, 0) << "byte " << b;
        continue;
      }
      ASSERT_EQ(rc, 0) << "byte " << b;
      ASSERT_EQ(n, 1) << "byte " << b;
      EXPECT_EQ(int(u[0]), expect) << "byte " << b;
      char back[4];
      int32_t m = 0;
      // The way back must give the same byte, which also shows that no two bytes of a page share a
      // character.
      ASSERT_EQ(KWPlatformUtils::GetBestCodePage(100, cp, u, 1, back, 4, &m), 0) << "byte " << b;
      ASSERT_EQ(m, 1);
      EXPECT_EQ(uint8_t(back[0]), b);
    }
  }
}

TEST(KWCodePages, DoubleBytePagesEqualPythonCodecs) {
  struct Case {
    int32_t cp;
    const char16_t* text;
  } cases[] = {{932, u"日本語のテキスト、ｶﾀｶﾅとＡＢＣ abc"},
               {936, u"简体中文文本，汉字 abc"},
               {949, u"한국어 텍스트 漢字 abc"},
               {950, u"繁體中文文本，漢字 abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    std::u16string text = c.text;
    // The text travels as hex digits, so neither the shell's quoting nor the locale can alter it.
    // Four digits per unit put the high byte first, as in 0061 for the letter a, which is why
    // Python decodes it as big-endian UTF-16.
    std::string hex;
    for (char16_t u : text) {
      char b[8];
      std::snprintf(b, sizeof b, "%04x", unsigned(u));
      hex += b;
    }
    std::string want = Python("import sys\ns = bytes.fromhex(\"" + hex +
                              "\").decode(\"utf-16-be\")\n"
                              "print(s.encode(\"cp" +
                              std::to_string(c.cp) + "\").hex())");
    while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
    // An empty answer means that Python did not run or could not encode the text, and comparing
    // against it would say nothing about the converter.
    ASSERT_FALSE(want.empty());
    char out[256];
    int32_t n = 0;
    ASSERT_EQ(KWPlatformUtils::GetBestCodePage(100, c.cp, text.data(), int32_t(text.size()), out, 256, &n), 0);
    std::string got;
    for (int32_t i = 0; i < n; ++i) {
      char b[4];
      // The cast to an unsigned byte matters: where char is signed, a byte such as 0x93 would
      // otherwise widen to ffffff93 and not fit the two digits.
      std::snprintf(b, sizeof b, "%02x", unsigned(uint8_t(out[i])));
      got += b;
    }
    EXPECT_EQ(got, want);
    char16_t back[128];
    int32_t m = 0;
    // Converting the bytes back must restore the whole text, so lead and trail bytes have to be
    // paired correctly in both directions.
    ASSERT_EQ(KWPlatformUtils::ScriptToWinCodePage(c.cp, out, n, back, 128, &m), 0);
    EXPECT_EQ(std::u16string(back, size_t(m)), text);
  }
  // Errors: unknown page, short buffer, a character the page lacks.
  char16_t u[2];
  char b[2];
  int32_t n = 0;
  EXPECT_EQ(KWPlatformUtils::ScriptToWinCodePage(437, "a", 1, u, 2, &n), kErrUnknownCodePage);
  // Three characters do not fit two units; the call reports an error rather than success with a
  // shortened text.
  EXPECT_EQ(KWPlatformUtils::ScriptToWinCodePage(1252, "abc", 3, u, 2, &n), kErrConversion);
  const char16_t snow[] = u"\u2603";
  EXPECT_EQ(KWPlatformUtils::GetBestCodePage(100, 1252, snow, 1, b, 2, &n), kErrConversion);
  // A null target is reported as a bad parameter, although the character could not be converted
  // either.
  EXPECT_EQ(KWPlatformUtils::GetBestCodePage(100, 1252, snow, 1, nullptr, 2, &n), kErrBadParameter);
}

}  // namespace
