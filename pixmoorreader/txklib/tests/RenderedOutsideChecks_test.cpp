// The composed text against outside references over the font engine's
// fixture fonts: glyph positions against the installed shaping command,
// and the played outlines of a line, rasterised, against FreeType's
// renderings of the same glyphs at those positions.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FontDocumentKit.h"
#include "OutlineRaster.h"
#include "PlacedGlyphs.h"
#include "TXKGlyphStrike.h"
#include "TXKHiddenGlyphFont.h"
#include "TXKRenderedText.h"
#include "TXKTextFrame.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::Point;
using TXK::Real;
using TXK::RenderedText;
using TXK::TextFrame;
using txktest::Canvas;
using txktest::CollectGlyphs;
using txktest::OutlineBuilder;
using txktest::PathRecorder;
using txktest::PlacedGlyphs;

constexpr const char* kFontFile = TXKLIB_FONTS "/FixtureSans-Regular.ttf";
constexpr double kSize = 24;

// The glyph advances the shaping command gives, in font units; empty when
// the command is not there or answers nothing.
std::vector<int> ShapedAdvances(const std::string& text, bool kern) {
  const std::string command = std::string("LC_ALL=C.UTF-8 hb-shape --no-glyph-names --no-clusters --features=") +
                              (kern ? "+kern" : "-kern") + " '" + kFontFile + "' '" + text + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  // [gid+advance|gid@dx,dy+advance|...]
  std::vector<int> advances;
  for (std::size_t at = output.find('+'); at != std::string::npos; at = output.find('+', at + 1))
    advances.push_back(std::atoi(output.c_str() + at + 1));
  return advances;
}

bool HaveShapingCommand() { return std::system("command -v hb-shape >/dev/null 2>&1") == 0; }

class RenderedOutsideChecks : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
    frame = ConstAutoResource<TextFrame>(AutoPtr<TextFrame>(new TextFrame(doc->undo)), nullptr);
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, kFontFile, 0, &face), 0);
  }
  void TearDown() override {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    rendering.reset();
    model = AutoPtr<TXK::TextModel>();
    frame.Clear();
    sans.Clear();
    doc.reset();
    Zplg::Stop();
    FontObjectTest::TearDown();
  }
  // One point-text paragraph in the fixture font: left aligned, no
  // tracking, scale 100 %, pair kerning as asked.
  void Compose(const std::u16string& text, bool kern, std::int32_t underline = 0) {
    const std::string name = std::string(kern ? "Kerned" : "Plain") + std::to_string(underline);
    const TXK::StyleSheet::Handle sheet = doc->AddStyle(name.c_str(), [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(sans);
      f.FontSize.Set(Real(kSize));
      f.AutoKern.Set(kern ? 1 : 0);
      if (underline != 0) f.UnderlinePosition.Set(underline);
    });
    // The last rendering goes before the model it views.
    rendering.reset();
    model = doc->Model(text);
    txktest::SetStyle(*model, 0, model->GetLength(), sheet);
    TXK::FrameList frames;
    frames.Append(frame);
    rendering.reset(new RenderedText(&doc->document, doc->undo, model, frames));
  }
  PlacedGlyphs Glyphs() {
    PlacedGlyphs out;
    CollectGlyphs(rendering->StrikeTree().Strikes(), out);
    return out;
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  ConstAutoResource<TXK::VirtualFont> sans;
  ConstAutoResource<TextFrame> frame;
  AutoPtr<TXK::TextModel> model;
  std::unique_ptr<RenderedText> rendering;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

// Each glyph stands at the sum of the advances before it as the shaping
// command gives them for the same font, size and characters: without pair
// kerning, and with it (the fixture font kerns "AV").
TEST_F(RenderedOutsideChecks, GlyphsStandAtTheShapersAdvances) {
  if (!HaveShapingCommand()) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
  const struct Row { bool kern; } rows[] = {{false}, {true}};
  const std::string text = "AVAoVA";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kern ? "kern" : "no kern");
    Compose(std::u16string(text.begin(), text.end()), row.kern);
    const std::vector<int> advances = ShapedAdvances(text, row.kern);
    ASSERT_EQ(advances.size(), text.size());
    const PlacedGlyphs placed = Glyphs();
    // The paragraph end has a glyph of its own after the text's.
    ASSERT_GE(placed.origins.size(), text.size());
    const double units = kSize / face->units_per_EM;
    double pen = placed.origins[0].x;
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(placed.ids[i], int(FT_Get_Char_Index(face, FT_ULong(text[i])))) << i;
      EXPECT_NEAR(placed.origins[i].x, pen, 0.01) << i;
      EXPECT_NEAR(placed.origins[i].y, placed.origins[0].y, 0.01) << i;
      pen += advances[i] * units;
    }
  }
  // The kerned pair is closer than the plain one: the check above is not
  // blind to kerning.
  EXPECT_LT(ShapedAdvances("AV", true)[0], ShapedAdvances("AV", false)[0]);
}

// The outlines a composed line plays, rasterised, match FreeType's
// renderings of the same glyphs at the composed positions: at most 1 % of
// the pixels differ by more than one coverage level.
TEST_F(RenderedOutsideChecks, PlayedOutlinesRasteriseAsFreeTypesGlyphs) {
  const std::string text = "AVAoVA";
  Compose(std::u16string(text.begin(), text.end()), true);
  const PlacedGlyphs placed = Glyphs();
  ASSERT_GE(placed.origins.size(), text.size());
  PathRecorder played;
  rendering->OutlineRange(TXK::CharacterRange{0, std::int32_t(text.size()), 0}, played, false);
  ASSERT_FALSE(played.elements.empty());
  EXPECT_GE(played.styles, 1);

  // A canvas around the line at 8 pixels a point.
  const double scale = 8;
  const double left = placed.origins[0].x - kSize, top = placed.origins[0].y - 1.5 * kSize;
  const int width = int((text.size() + 2) * kSize * scale), height = int(2.5 * kSize * scale);
  Canvas mine(library, left, top, width, height, scale);
  Canvas reference(library, left, top, width, height, scale);

  txktest::DrawPlayed(mine, played);

  OutlineBuilder glyphs;
  const double units = kSize / face->units_per_EM;
  for (std::size_t i = 0; i < text.size(); ++i) {
    ASSERT_EQ(FT_Load_Glyph(face, FT_UInt(placed.ids[i]), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    const FT_Outline& o = face->glyph->outline;
    const short base = short(glyphs.points.size());
    for (short p = 0; p < o.n_points; ++p)
      glyphs.Add(reference.At(placed.origins[i].x + o.points[p].x * units, placed.origins[i].y - o.points[p].y * units),
                 char(FT_CURVE_TAG(o.tags[p])));
    for (short c = 0; c < o.n_contours; ++c) glyphs.contours.push_back(short(base + o.contours[c]));
  }
  FT_Outline referenceOutline = glyphs.View();
  reference.Draw(referenceOutline);

  int inked = 0, differing = 0;
  for (std::size_t p = 0; p < mine.Pixels().size(); ++p) {
    inked += reference.Pixels()[p] != 0 ? 1 : 0;
    differing += std::abs(int(mine.Pixels()[p]) - int(reference.Pixels()[p])) > 1 ? 1 : 0;
  }
  ASSERT_GT(inked, 1000) << "the reference drew nothing";
  EXPECT_LE(differing, int(mine.Pixels().size() / 100)) << differing << " of " << mine.Pixels().size();
  // Upside-down or shifted glyphs would differ over most of the ink.
  EXPECT_LT(differing, inked / 10);
}

// Hidden characters are outlined only when the document shows them and the
// caller asks for them: the paragraph end then adds its hidden glyph's
// contours to the text's.
TEST_F(RenderedOutsideChecks, HiddenCharactersTakePartWhenShownAndAsked) {
  const struct Row {
    bool documentShows;
    bool asked;
    bool more;
  } rows[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  // The paragraph end shows as the font's "A".
  TXK::HiddenGlyphFont& hidden = doc->document.Settings().hiddenGlyphFont;
  hidden.alternateGlyphFont = sans;
  hidden.mappings.Append(TXK::WhitespaceCharacterMapping(0x0D, 'A'));
  Compose(u"AV\r", false);
  PathRecorder plain;
  rendering->OutlineRange(TXK::CharacterRange{0, 3, 0}, plain, false);
  ASSERT_FALSE(plain.elements.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.documentShows) + " " + std::to_string(row.asked));
    doc->document.GetSettings().showHiddenCharacters = row.documentShows;
    PathRecorder played;
    rendering->OutlineRange(TXK::CharacterRange{0, 3, 0}, played, row.asked);
    if (row.more)
      EXPECT_GT(played.elements.size(), plain.elements.size());
    else
      EXPECT_EQ(played.elements.size(), plain.elements.size());
  }
}

// An underlined run adds its underline to the glyphs' paths: one closed
// polygon of lines below the baseline, across the glyphs, in a path of its
// own with its own style.
TEST_F(RenderedOutsideChecks, UnderlinesArePlayedWithTheGlyphs) {
  Compose(u"AV", false);
  PathRecorder plain;
  rendering->OutlineRange(TXK::CharacterRange{0, 2, 0}, plain, false);
  const PlacedGlyphs glyphs = Glyphs();
  ASSERT_GE(glyphs.origins.size(), 2u);
  Compose(u"AV", false, 1);
  PathRecorder underlined;
  rendering->OutlineRange(TXK::CharacterRange{0, 2, 0}, underlined, false);
  ASSERT_GT(underlined.elements.size(), plain.elements.size());
  EXPECT_GT(underlined.styles, plain.styles);
  // The segment plays its underline after its glyphs: a move, then lines.
  const std::vector<PathRecorder::Element> extra(underlined.elements.begin() + std::ptrdiff_t(plain.elements.size()),
                                                 underlined.elements.end());
  ASSERT_GE(extra.size(), 4u);
  EXPECT_EQ(extra.front().op, 'M');
  const Real baseline = glyphs.origins[0].y;
  for (const PathRecorder::Element& e : extra) {
    EXPECT_NE(e.op, 'C');
    EXPECT_GE(e.points.back().y, baseline);
  }
}

}  // namespace
