// SVGFormat, Base64Encode (against coreutils base64) and EscapeXMLText.
#include "svgmodel/SVGGeometry.h"
#include "svgmodel/SVGText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(SVGFormat, ConversionsAndTheSearchRule) {
  EXPECT_EQ(SVGFormat("a%sb%dc", "X", 42), "aXb42c");
  EXPECT_EQ(SVGFormat("%x", 255), "ff");
  EXPECT_EQ(SVGFormat("%X|%D", -1, -7), "ffffffff|-7");
  EXPECT_EQ(SVGFormat("%d%%", 5), "5%%");
  // The later lower-case conversion hides the earlier upper-case one.
  EXPECT_EQ(SVGFormat("a%Sb%sc", "X", "Y"), "a%SbXc");
  // Without a lower-case one the upper-case form is used.
  EXPECT_EQ(SVGFormat("<%S>", "g"), "<g>");
  // A null text writes nothing and still takes its argument.
  EXPECT_EQ(SVGFormat("[%s|%d]", static_cast<const char*>(nullptr), 3), "[|3]");
  EXPECT_EQ(SVGFormat("%5d %f %", 1), "%5d %f %");
  EXPECT_EQ(SVGFormat("</%s>", "svg"), "</svg>");
}

std::string Encode(const std::vector<unsigned char>& data, uint32_t line, bool escaped, size_t outSize = SIZE_MAX) {
  const uint32_t size = Base64Encode(data.data(), data.size(), nullptr, 0, line, escaped);
  if (outSize == SIZE_MAX) outSize = size + 8;
  std::string out(outSize, '\0');
  const uint32_t n = Base64Encode(data.data(), data.size(), out.data(), outSize, line, escaped);
  out.resize(n);
  return out;
}

TEST(Base64Encode, SizesBreaksAndPadding) {
  std::vector<unsigned char> d570(570, 0x5a), d57(57, 0xa5), d1(1, 0xff);
  EXPECT_EQ(Base64Encode(d570.data(), 570, nullptr, 0, 76, true), 778u);
  std::string s = Encode(d570, 76, true, 1024);
  EXPECT_EQ(s.size(), 780u);
  EXPECT_EQ(s.substr(778), "\\\n");

  EXPECT_EQ(Base64Encode(d57.data(), 57, nullptr, 0, 76, false), 76u);
  EXPECT_EQ(Encode(d57, 76, false, 76).size(), 76u);
  s = Encode(d57, 76, false, 100);
  EXPECT_EQ(s.size(), 77u);
  EXPECT_EQ(s.back(), '\n');
  // Escaped: the final break is left out whole when it does not fit.
  EXPECT_EQ(Encode(d57, 76, true, 77).size(), 76u);

  EXPECT_EQ(Base64Encode(d1.data(), 1, nullptr, 0, 2, false), 5u);
  EXPECT_EQ(Encode(d1, 2, false, 5), "/w\n==");

  // Too small: 0 and nothing written.
  char buf[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  EXPECT_EQ(Base64Encode(d1.data(), 1, buf, 3, 0, false), 0u);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(Base64Encode(d1.data(), 0, buf, 8, 0, false), 0u);
}

// coreutils base64 -w 0 of a file, run once.
std::string Coreutils(const std::vector<unsigned char>& data) {
  char dir[] = "/tmp/svgmodel_b64_XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string base = dir;
  {
    std::ofstream f(base + "/data", std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  const std::string cmd = "base64 -w 0 '" + base + "/data' > '" + base + "/out'";
  std::string text;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(base + "/out");
    std::getline(in, text);
  }
  std::remove((base + "/data").c_str());
  std::remove((base + "/out").c_str());
  rmdir(dir);
  return text;
}

// coreutils' text for every prefix of the data, from two runs instead of one
// per length: a prefix of 3q + r bytes encodes as the first 4q characters of
// the whole data, then the last r bytes, whose alphabet characters are those
// of the same bytes followed by zero bytes (the pad bits are zero), then
// 3 - r padding characters.
std::vector<std::string> CoreutilsPrefixes(const std::vector<unsigned char>& data) {
  const size_t groups = data.size() / 3;
  std::vector<unsigned char> aligned(data.begin(), data.begin() + static_cast<long>(3 * groups));
  std::vector<unsigned char> tails;
  for (size_t q = 0; q <= groups; ++q) {
    for (size_t r = 1; r <= 2; ++r) {
      for (size_t i = 0; i < 3; ++i) tails.push_back(i < r && 3 * q + i < data.size() ? data[3 * q + i] : 0);
    }
  }
  const std::string whole = Coreutils(aligned), tail = Coreutils(tails);
  if (whole.size() != 4 * groups || tail.size() != 8 * (groups + 1)) return {};
  std::vector<std::string> out;
  for (size_t len = 0; len <= data.size(); ++len) {
    const size_t q = len / 3, r = len % 3;
    std::string s = whole.substr(0, 4 * q);
    if (r) s += tail.substr(8 * q + 4 * (r - 1), r + 1) + std::string(3 - r, '=');
    out.push_back(s);
  }
  // Spot-check the derivation against direct runs on the same bytes.
  for (size_t len : {size_t(1), size_t(2), size_t(1000), size_t(4096)}) {
    if (len > data.size()) continue;
    std::vector<unsigned char> prefix(data.begin(), data.begin() + static_cast<long>(len));
    if (Coreutils(prefix) != out[len]) return {};
  }
  return out;
}

TEST(Base64Encode, AlphabetMatchesCoreutilsAndBreaksStandWhereTheRulePutsThem) {
  std::mt19937 rng(79);
  std::vector<unsigned char> data(4096);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  const std::vector<std::string> expected = CoreutilsPrefixes(data);
  ASSERT_EQ(expected.size(), data.size() + 1) << "base64 from coreutils is needed";

  const uint32_t lineLengths[] = {0, 1, 2, 3, 4, 5, 64, 76};
  for (size_t len = 0; len <= data.size(); ++len) {
    std::vector<unsigned char> prefix(data.begin(), data.begin() + static_cast<long>(len));
    for (uint32_t line : lineLengths) {
      for (bool escaped : {false, true}) {
        const std::string brk = escaped ? "\\\n" : "\n";
        const std::string got = Encode(prefix, line, escaped);
        // Rebuild what the rule says from coreutils' text.
        const std::string& plain = expected[len];
        size_t alpha = plain.find('=');
        if (alpha == std::string::npos) alpha = plain.size();
        std::string want;
        for (size_t i = 0; i < alpha; ++i) {
          want += plain[i];
          if (line && (i + 1) % line == 0) want += brk;
        }
        want += plain.substr(alpha);
        ASSERT_EQ(got, want) << "length " << len << " line " << line << " escaped " << escaped;
      }
    }
  }
}

TEST(EscapeXMLText, AllFiveCharactersAndNothingElse) {
  EXPECT_EQ(EscapeXMLText("a<b&c'd'e"), "a&lt;b&amp;c&apos;d&apos;e");
  EXPECT_EQ(EscapeXMLText("\"<>&'x\xc3\xa9"), "&quot;&lt;&gt;&amp;&apos;x\xc3\xa9");
  EXPECT_EQ(EscapeXMLText(""), "");
}

TEST(FormatToString, FormatsAndKeepsAtMost4095Characters) {
  EXPECT_EQ(FormatToString("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
  const std::string big(5000, 'q');
  const std::string out = FormatToString("%s", big.c_str());
  EXPECT_EQ(out.size(), 4095u);
  EXPECT_EQ(out, big.substr(0, 4095));
}

}  // namespace
