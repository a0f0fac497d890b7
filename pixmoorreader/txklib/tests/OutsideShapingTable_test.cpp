// Lines of both composers in Debian's fonts (DejaVu Sans, Lohit
// Devanagari) against hb-shape on the same font and text: Latin with
// ligatures, kerning and decomposed marks, Arabic with harakat, Hebrew with
// niqqud, Devanagari with reph, conjuncts and a final vowel sign with and
// without the paragraph mark. The glyph ids are the shaper's, every glyph
// stands within one font unit of its position, every line runs along x, and
// the played outlines rasterised have the ink box hb-view draws.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "HbShape.h"
#include "OutlineRaster.h"
#include "PlacedGlyphs.h"
#include "TXKGlyphStrike.h"
#include "TXKRenderedText.h"
#include "TXKTextFrame.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"
#include "qelcore/String.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::Point;
using TXK::Real;
using txktest::CollectGlyphs;
using txktest::PlacedGlyphs;

constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kLohitDir = "/usr/share/fonts/truetype/lohit-devanagari";
constexpr const char* kNotoDir = "/usr/share/fonts/truetype/noto";
constexpr const char* kIpaDir = "/usr/share/fonts/opentype/ipafont-gothic";
// The Noto faces of the kerned right-to-left lines, linked into a folder of
// the test's own (the whole Noto folder holds hundreds of faces).
constexpr const char* kNotoFaces[] = {"NotoSansHebrew-Regular.ttf", "NotoSansArabic-Regular.ttf",
                                      "NotoNaskhArabic-Regular.ttf"};
constexpr double kSize = 24;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The ink box (width and height in pixels) of a canvas: the columns and
// rows with a pixel that is not blank.
std::pair<int, int> InkSize(const std::vector<unsigned char>& pixels, int width, int height) {
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  return x1 < 0 ? std::pair<int, int>{0, 0} : std::pair<int, int>{x1 - x0 + 1, y1 - y0 + 1};
}

// The ink box of a canvas: left, top, right and bottom pixel, (0, 0, -1, -1)
// when it is blank.
std::array<int, 4> InkBox(const std::vector<unsigned char>& pixels, int width, int height) {
  std::array<int, 4> box{width, height, -1, -1};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0)
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box[2] < 0 ? std::array<int, 4>{0, 0, -1, -1} : box;
}

// hb-view's rendering of the text at a size in pixels, trimmed by
// ImageMagick: its width and height; (0, 0) when either tool fails.
std::pair<int, int> HbViewInkSize(const std::string& font, const std::string& text, double pixels,
                                  const std::string& options) {
  static int made = 0;
  const std::string png = (std::filesystem::temp_directory_path() /
                           ("txk-hbview-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".png"))
                              .string();
  char size[32];
  std::snprintf(size, sizeof size, "%g", pixels);
  // A margin of an em: marks stacked above the font's ascent are drawn
  // into it rather than cut off.
  txktest::Output("LC_ALL=C.UTF-8 hb-view --font-size=" + std::string(size) + " --margin=" + std::string(size) +
                  " --output-format=png " + options + " -o '" + png + "' '" + font + "' '" + text + "'");
  const std::string answer = txktest::Output("convert '" + png + "' -trim -format '%w %h' info: 2>/dev/null");
  std::filesystem::remove(png);
  int w = 0, h = 0;
  if (std::sscanf(answer.c_str(), "%d %d", &w, &h) != 2) return {0, 0};
  return {w, h};
}

struct ShapingCase {
  const char* name;
  const char* file;    // in its folder
  const char* psName;  // as the font engine finds it
  int upem;
  std::u16string text;
  int engine;     // 0 Roman, 1 world-ready
  int direction;  // 1 right to left
  bool kern;
  bool paragraphMark;         // the text ends with a return
  bool vertical = false;      // a vertical frame: lines run top to bottom
  int baselineDirection = 0;  // 0 the style's default (2), 1 Latin set upright
};

class OutsideShapingTable : public txktest::FontObjectTest {
protected:
  std::string FontDirs() const override {
    return std::string(kDejaVuDir) + ":" + kLohitDir + ":" + noto + ":" + kIpaDir;
  }
  void SetUp() override {
    char made[40] = "/tmp/txk-outside-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    own = made;
    noto = own + "/noto";
    std::filesystem::create_directory(noto);
    for (const char* face : kNotoFaces)
      if (Exists(std::string(kNotoDir) + "/" + face))
        std::filesystem::create_symlink(std::string(kNotoDir) + "/" + face, noto + "/" + face);
    setenv("QVT_FONT_CACHE_DIR", (own + "/cache").c_str(), 1);
    FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    doc.reset(new txktest::ModelDocument(false, AutoPtr<TXK::MYWFontDictRetriever>(retriever)));
    frame = ConstAutoResource<TXK::TextFrame>(AutoPtr<TXK::TextFrame>(new TXK::TextFrame(doc->undo)), nullptr);
  }
  void TearDown() override {
    rendering.reset();
    model = AutoPtr<TXK::TextModel>();
    frame.Clear();
    fonts.clear();
    doc.reset();
    Zplg::Stop();
    FontObjectTest::TearDown();
    unsetenv("QVT_FONT_CACHE_DIR");
    std::error_code ec;
    std::filesystem::remove_all(own, ec);
  }
  // One point-text paragraph in the case's font, composer and direction.
  void Compose(const ShapingCase& c) {
    const TXK::FontEngineHandle dict = txktest::FindDict(c.psName);
    ASSERT_FALSE(dict.IsEmpty()) << c.psName;
    fonts.push_back(doc->Resources().FindOrAddFont(dict, TXK::Array<Real>()));
    const std::string name = "S" + std::to_string(++made);
    const TXK::StyleSheet::Handle sheet = doc->AddStyle(name.c_str(), [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(fonts.back());
      f.FontSize.Set(Real(kSize));
      f.AutoKern.Set(c.kern ? 1 : 0);
      if (c.baselineDirection != 0) f.BaselineDirection.Set(c.baselineDirection);
    });
    const TXK::ParagraphSheet::Handle paragraph =
        doc->AddParagraph(("P" + std::to_string(made)).c_str(), [&](TXK::ParagraphSheet::Features& f) {
          f.ComposerEngine.Set(c.engine);
          f.ParagraphDirection.Set(c.direction);
        });
    rendering.reset();
    frame.Clear();
    {
      AutoPtr<TXK::TextFrame> made(new TXK::TextFrame(doc->undo));
      made->ModifyData().lineOrientation = c.vertical ? 2 : 0;
      frame = ConstAutoResource<TXK::TextFrame>(made, nullptr);
    }
    model = doc->Model(c.paragraphMark ? c.text + u"\r" : c.text);
    txktest::SetStyle(*model, 0, model->GetLength(), sheet);
    txktest::SetParagraph(*model, 0, model->GetLength(), paragraph);
    TXK::FrameList frames;
    frames.Append(frame);
    rendering.reset(new TXK::RenderedText(&doc->document, doc->undo, model, frames));
  }

  std::string own, noto;
  std::unique_ptr<txktest::ModelDocument> doc;
  std::vector<ConstAutoResource<TXK::VirtualFont>> fonts;
  ConstAutoResource<TXK::TextFrame> frame;
  AutoPtr<TXK::TextModel> model;
  std::unique_ptr<TXK::RenderedText> rendering;
  int made = 0;
};

TEST_F(OutsideShapingTable, GlyphsAndPositionsAreTheShapers) {
  for (const char* file : {"/DejaVuSans.ttf"})
    ASSERT_TRUE(Exists(std::string(kDejaVuDir) + file)) << "fonts-dejavu-core";
  ASSERT_TRUE(Exists(std::string(kLohitDir) + "/Lohit-Devanagari.ttf")) << "fonts-lohit-deva";
  for (const char* face : kNotoFaces) ASSERT_TRUE(Exists(std::string(kNotoDir) + "/" + face)) << "fonts-noto-core";
  // Forty-four pairs the font kerns otherwise the other way round (dalet-bet
  // and bet-dalet among them), and one kerned pair with a point between.
  const std::u16string hebrewPairs =
      u"\u05D0\u05DB \u05D0\u05DC \u05D0\u05E4 \u05D0\u05E7 \u05D0\u05E9 \u05D0\u05D9 \u05E2\u05E1 \u05E2\u05D8 "
      u"\u05D1\u05D3 \u05D1\u05DA \u05D1\u05E4 \u05D1\u05E8 \u05D1\u05E1 \u05D3\u05D1 \u05D3\u05DA \u05D3\u05DD "
      u"\u05D3\u05E3 \u05D3\u05D4 \u05D3\u05DB \u05D3\u05DE \u05D3\u05E4 \u05D3\u05E8 \u05D3\u05E1 \u05D3\u05D8 "
      u"\u05D2\u05D1 \u05D2\u05DB \u05D2\u05DC \u05D2\u05DE \u05D2\u05E4 \u05D2\u05D8 \u05D2\u05D9 \u05DB\u05E3 "
      u"\u05DB\u05DE \u05DB\u05E4 \u05DB\u05E1 \u05DB\u05D8 \u05DC\u05D1 \u05DC\u05DA \u05DC\u05E3 \u05DC\u05D2 "
      u"\u05DC\u05DB \u05DC\u05E4 \u05DC\u05E1 \u05DC\u05E9 \u05D3\u05BC\u05D1";
  const std::u16string arabicPairs =
      u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
      u"\u064A\u0648\u0645 \u0648\u0631\u062F\u0629 \u0643\u062A\u0627\u0628";
  // A mark on the first glyph of a kerned pair: "To", "T\u0308o", "Vo" and
  // "V\u0301a", and a mark on the second one.
  const std::u16string marked = u"To T\u0308o Vo V\u0301a Yo\u0308";
  const std::u16string latin = u"AVATAR Wave fi ffl office caf\u0065\u0301 n\u0303a q\u0301x";
  const std::u16string arabic = u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647\u0650";
  const std::u16string hebrew =
      u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA";
  const std::u16string devanagari =
      u"\u0930\u094D\u0915 \u0915\u094D\u0937 \u0938\u094D\u0924\u094D\u0930 \u0939\u093F\u0928\u094D\u0926\u0940";
  const ShapingCase cases[] = {
      {"Latin, Roman composer", "/DejaVuSans.ttf", "DejaVuSans", 2048, latin, 0, 0, false, true},
      {"Latin, Roman composer, kerned", "/DejaVuSans.ttf", "DejaVuSans", 2048, latin, 0, 0, true, true},
      {"Latin, world-ready", "/DejaVuSans.ttf", "DejaVuSans", 2048, latin, 1, 0, false, true},
      {"Latin, world-ready, kerned", "/DejaVuSans.ttf", "DejaVuSans", 2048, latin, 1, 0, true, true},
      {"Arabic with harakat", "/DejaVuSans.ttf", "DejaVuSans", 2048, arabic, 1, 1, false, true},
      {"Arabic with harakat, kerned", "/DejaVuSans.ttf", "DejaVuSans", 2048, arabic, 1, 1, true, true},
      {"Hebrew with niqqud", "/DejaVuSans.ttf", "DejaVuSans", 2048, hebrew, 1, 1, false, true},
      {"Hebrew with niqqud, kerned", "/DejaVuSans.ttf", "DejaVuSans", 2048, hebrew, 1, 1, true, false},
      {"Hebrew pairs, kerned", "/NotoSansHebrew-Regular.ttf", "NotoSansHebrew-Regular", 1000, hebrewPairs, 1, 1, true,
       true},
      {"Hebrew pairs", "/NotoSansHebrew-Regular.ttf", "NotoSansHebrew-Regular", 1000, hebrewPairs, 1, 1, false, true},
      {"Arabic pairs, kerned", "/NotoSansArabic-Regular.ttf", "NotoSansArabic-Regular", 1000, arabicPairs, 1, 1, true,
       true},
      {"Arabic pairs in Naskh, kerned", "/NotoNaskhArabic-Regular.ttf", "NotoNaskhArabic-Regular", 1000, arabicPairs, 1,
       1, true, true},
      {"Marks between pairs, world-ready, kerned", "/DejaVuSans.ttf", "DejaVuSans", 2048, marked, 1, 0, true, true},
      {"Marks between pairs, Roman composer, kerned", "/DejaVuSans.ttf", "DejaVuSans", 2048, marked, 0, 0, true, true},
      {"Devanagari", "/Lohit-Devanagari.ttf", "Lohit-Devanagari", 1024, devanagari, 1, 0, false, true},
      {"Devanagari without the paragraph mark", "/Lohit-Devanagari.ttf", "Lohit-Devanagari", 1024, devanagari, 1, 0,
       false, false},
  };
  for (const ShapingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = c.upem == 1024                                          ? kLohitDir
                               : std::string(c.file).find("Noto") != std::string::npos ? kNotoDir
                                                                                       : kDejaVuDir;
    const auto hb = txktest::HbShape(folder + c.file, c.kern ? "" : "-kern", zereviz::utility::UTF16to8(c.text),
                                     c.direction == 1 ? "--direction=rtl" : "");
    ASSERT_FALSE(hb.empty());
    ASSERT_NO_FATAL_FAILURE(Compose(c));
    PlacedGlyphs placed;
    CollectGlyphs(rendering->StrikeTree().Strikes(), placed);
    // The paragraph mark may add a glyph at either end of the visual order.
    ASSERT_GE(placed.ids.size(), hb.size());
    ASSERT_LE(placed.ids.size(), hb.size() + (c.paragraphMark ? 1 : 0));
    std::size_t first = 0;
    if (placed.ids.size() > hb.size() && placed.ids[0] != hb[0].gid) first = placed.ids.size() - hb.size();
    const double units = c.upem / kSize;  // font units per point
    const Point<Real> base = placed.origins[first];
    for (std::size_t i = 0; i < hb.size(); ++i) {
      SCOPED_TRACE(i);
      const std::size_t g = first + i;
      EXPECT_EQ(placed.ids[g], hb[i].gid);
      EXPECT_NEAR((placed.origins[g].x - base.x) * units, hb[i].x - hb[0].x, 1.0);
      // y down in the line, up in the shaper: the baseline is one line.
      EXPECT_NEAR((placed.origins[g].y - base.y) * units, -(hb[i].y - hb[0].y), 1.0);
    }
    // The played outlines at 4 pixels a point against hb-view's drawing.
    txktest::PathRecorder played;
    rendering->OutlineRange(TXK::CharacterRange{0, std::int32_t(c.text.size()), 0}, played, false);
    ASSERT_FALSE(played.elements.empty());
    const double scale = 4;
    const double advance = (hb.back().x + hb.back().advance) / units;
    const int width = int((advance + 4 * kSize) * scale), height = int(4 * kSize * scale);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    {
      txktest::Canvas mine(library, std::min(base.x, placed.origins.back().x) - 2 * kSize, base.y - 2.5 * kSize, width,
                           height, scale);
      txktest::DrawPlayed(mine, played);
      const std::pair<int, int> ours = InkSize(mine.Pixels(), width, height);
      std::string options = c.kern ? "" : "--features=-kern";
      if (c.direction == 1) options += " --direction=rtl";
      const std::pair<int, int> theirs =
          HbViewInkSize(folder + c.file, zereviz::utility::UTF16to8(c.text), kSize * scale, options);
      ASSERT_GT(theirs.first, 0) << "hb-view (libharfbuzz-bin) or convert (imagemagick) gave nothing";
      EXPECT_NEAR(ours.first, theirs.first, 1);
      EXPECT_NEAR(ours.second, theirs.second, 1);
    }
    FT_Done_FreeType(library);
  }
  // Vertical lines: upright CJK in their "vert" forms (the ideographic
  // comma and full stop, the brackets and the long vowel mark) with the
  // vertical advances, and a Latin run set sideways (the style's default
  // baseline direction) or upright (baseline direction 1).
  ASSERT_TRUE(Exists(std::string(kIpaDir) + "/ipag.ttf")) << "fonts-ipafont-gothic";
  const std::u16string japanese =
      u"\u65E5\u672C\u8A9E\u3001\u30C6\u30B9\u30C8\u3002\uFF08\u30AB\u30FC\uFF09ABC\u3067\u3059";
  const std::size_t latinStart = japanese.find(u'A'), latinEnd = latinStart + 3;
  const ShapingCase vertical[] = {
      {"Vertical Japanese, world-ready", "/ipag.ttf", "IPAGothic", 2048, japanese, 1, 0, true, true, true, 0},
      {"Vertical Japanese with upright Latin, world-ready", "/ipag.ttf", "IPAGothic", 2048, japanese, 1, 0, true, true,
       true, 1},
      {"Vertical Japanese without the paragraph mark, world-ready", "/ipag.ttf", "IPAGothic", 2048, japanese, 1, 0,
       true, false, true, 1},
  };
  for (const ShapingCase& c : vertical) {
    SCOPED_TRACE(c.name);
    const std::string font = std::string(kIpaDir) + c.file;
    const std::string text = zereviz::utility::UTF16to8(c.text);
    const auto hb = txktest::HbShape(font, "", text, "--direction=ttb");
    // The same glyphs along a horizontal line: their horizontal advances.
    const auto across = txktest::HbShape(font, "", text, "");
    ASSERT_FALSE(hb.empty());
    ASSERT_EQ(across.size(), hb.size());
    ASSERT_NO_FATAL_FAILURE(Compose(c));
    PlacedGlyphs placed;
    CollectGlyphs(rendering->StrikeTree().Strikes(), placed);
    ASSERT_GE(placed.ids.size(), hb.size());
    ASSERT_LE(placed.ids.size(), hb.size() + (c.paragraphMark ? 1 : 0));
    const auto sideways = [&](std::size_t glyph) {
      const std::size_t at = std::size_t(hb[glyph].cluster);
      return c.baselineDirection != 1 && at >= latinStart && at < latinEnd;
    };
    const double units = c.upem / kSize;
    // Down the line by the vertical advances, by the horizontal ones where
    // the run is turned. An upright glyph's outline is drawn from where
    // HarfBuzz's offsets put it: its vertical origin on the pen, in the
    // line's middle; a turned one's from the pen.
    std::vector<double> downs, acrosses;
    double along = 0, hbPen = 0;
    for (std::size_t i = 0; i < hb.size(); ++i) {
      const double dy = hb[i].y - hbPen;  // HarfBuzz's y offset, up
      downs.push_back(along - (sideways(i) ? 0 : dy));
      acrosses.push_back(hb[i].x);
      along += sideways(i) ? across[i].advance : -hb[i].yAdvance;
      hbPen += hb[i].yAdvance;
    }
    const Point<Real> base = placed.origins[0];
    for (std::size_t i = 0; i < hb.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(placed.ids[i], hb[i].gid);
      EXPECT_NEAR((placed.origins[i].y - base.y) * units, downs[i] - downs[0], 1.0);
      if (!sideways(i)) {
        EXPECT_NEAR((placed.origins[i].x - base.x) * units, acrosses[i] - acrosses[0], 1.0);
      }
    }
    // The played outlines at 4 pixels a point against hb-view's drawing,
    // stretch by stretch: a turned run has its horizontal drawing's box
    // turned.
    struct Stretch {
      std::size_t start, end;
      bool turned;
    };
    std::vector<Stretch> stretches;
    if (c.baselineDirection == 1)
      stretches = {{0, c.text.size(), false}};
    else
      stretches = {{0, latinStart, false}, {latinStart, latinEnd, true}, {latinEnd, c.text.size(), false}};
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    std::vector<std::array<int, 4>> boxes;
    for (const Stretch& s : stretches) {
      SCOPED_TRACE(s.start);
      txktest::PathRecorder played;
      rendering->OutlineRange(TXK::CharacterRange{std::int32_t(s.start), std::int32_t(s.end), 0}, played, false);
      ASSERT_FALSE(played.elements.empty());
      const double scale = 4;
      const int width = int(4 * kSize * scale), height = int((along / units + 4 * kSize) * scale);
      txktest::Canvas mine(library, base.x - 2 * kSize, base.y - 2 * kSize, width, height, scale);
      txktest::DrawPlayed(mine, played);
      const std::pair<int, int> ours = InkSize(mine.Pixels(), width, height);
      boxes.push_back(InkBox(mine.Pixels(), width, height));
      const std::string piece = zereviz::utility::UTF16to8(c.text.substr(s.start, s.end - s.start));
      std::pair<int, int> theirs = HbViewInkSize(font, piece, kSize * scale, s.turned ? "" : "--direction=ttb");
      ASSERT_GT(theirs.first, 0) << "hb-view (libharfbuzz-bin) or convert (imagemagick) gave nothing";
      if (s.turned) std::swap(theirs.first, theirs.second);
      EXPECT_NEAR(ours.first, theirs.first, 1);
      EXPECT_NEAR(ours.second, theirs.second, 1);
    }
    // The turned run goes down the column between the upright stretches,
    // within the em the line's middle centres.
    if (boxes.size() == 3) {
      const double middle = (2 * kSize - acrosses[0] / units) * 4;  // canvas pixels
      EXPECT_GE(boxes[1][1], boxes[0][3]);
      EXPECT_LE(boxes[1][3], boxes[2][1]);
      EXPECT_GE(boxes[1][0], middle - 2 * kSize);
      EXPECT_LE(boxes[1][2], middle + 2 * kSize);
    }
    FT_Done_FreeType(library);
  }
}

}  // namespace
