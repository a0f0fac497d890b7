// Lines of both composers in Debian's fonts (DejaVu Sans, Lohit
// Devanagari) against hb-shape on the same font and text: Latin with
// ligatures, kerning and decomposed marks, Arabic with harakat, Hebrew with
// niqqud, Devanagari with reph, conjuncts and a final vowel sign with and
// without the paragraph mark. The glyph ids are the shaper's, every glyph
// stands within one font unit of its position, and every line runs along x.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "HbShape.h"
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

constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kLohitDir = "/usr/share/fonts/truetype/lohit-devanagari";
constexpr double kSize = 24;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

struct Placed {
  std::vector<int> ids;
  std::vector<Point<Real>> origins;
};

void Collect(TXK::StrikeList& list, Placed& out) {
  for (TXK::StrikeList::NodeBase* n = list.First(); n != list.Sentinel(); n = n->next) {
    TXK::VirtualStrike* strike = TXK::StrikeList::Value(n).Get();
    if (strike == nullptr)
      continue;
    if (auto* glyphs = dynamic_cast<TXK::GlyphStrike*>(strike)) {
      const TXK::GlyphGeometry& g = glyphs->Glyphs();
      for (std::int32_t i = 0; i < g.Length() && i < g.Origins.Length(); ++i) {
        out.ids.push_back(g[i]);
        out.origins.push_back(g.Origins[i]);
      }
    } else if (strike->ChildCount() > 0) {
      Collect(strike->Children(), out);
    }
  }
}

struct ShapingCase {
  const char* name;
  const char* file;    // in its folder
  const char* psName;  // as the font engine finds it
  int upem;
  std::u16string text;
  int engine;          // 0 Roman, 1 world-ready
  int direction;       // 1 right to left
  bool kern;
  bool paragraphMark;  // the text ends with a return
};

class OutsideShapingTable : public txktest::FontObjectTest {
protected:
  std::string FontDirs() const override { return std::string(kDejaVuDir) + ":" + kLohitDir; }
  void SetUp() override {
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
    });
    const TXK::ParagraphSheet::Handle paragraph =
        doc->AddParagraph(("P" + std::to_string(made)).c_str(), [&](TXK::ParagraphSheet::Features& f) {
          f.ComposerEngine.Set(c.engine);
          f.ParagraphDirection.Set(c.direction);
        });
    rendering.reset();
    model = doc->Model(c.paragraphMark ? c.text + u"\r" : c.text);
    txktest::SetStyle(*model, 0, model->GetLength(), sheet);
    txktest::SetParagraph(*model, 0, model->GetLength(), paragraph);
    TXK::FrameList frames;
    frames.Append(frame);
    rendering.reset(new TXK::RenderedText(&doc->document, doc->undo, model, frames));
  }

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
  const std::u16string latin = u"AVATAR Wave fi ffl office caf\u0065\u0301 n\u0303a q\u0301x";
  const std::u16string arabic = u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647\u0650";
  const std::u16string hebrew = u"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA";
  const std::u16string devanagari = u"\u0930\u094D\u0915 \u0915\u094D\u0937 \u0938\u094D\u0924\u094D\u0930 \u0939\u093F\u0928\u094D\u0926\u0940";
  const ShapingCase cases[] = {
      {"Latin, Roman composer", "/DejaVuSans.ttf", "DejaVuSans", 2048, latin, 0, 0, false, true},
      {"Latin, Roman composer, kerned", "/DejaVuSans.ttf", "DejaVuSans", 2048, latin, 0, 0, true, true},
      {"Latin, world-ready", "/DejaVuSans.ttf", "DejaVuSans", 2048, latin, 1, 0, false, true},
      {"Latin, world-ready, kerned", "/DejaVuSans.ttf", "DejaVuSans", 2048, latin, 1, 0, true, true},
      {"Arabic with harakat", "/DejaVuSans.ttf", "DejaVuSans", 2048, arabic, 1, 1, false, true},
      {"Hebrew with niqqud", "/DejaVuSans.ttf", "DejaVuSans", 2048, hebrew, 1, 1, false, true},
      {"Devanagari", "/Lohit-Devanagari.ttf", "Lohit-Devanagari", 1024, devanagari, 1, 0, false, true},
      {"Devanagari without the paragraph mark", "/Lohit-Devanagari.ttf", "Lohit-Devanagari", 1024, devanagari, 1,
       0, false, false},
  };
  for (const ShapingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = c.upem == 1024 ? kLohitDir : kDejaVuDir;
    const auto hb = txktest::HbShape(folder + c.file, c.kern ? "" : "-kern", zereviz::utility::UTF16to8(c.text),
                                     c.direction == 1 ? "--direction=rtl" : "");
    ASSERT_FALSE(hb.empty());
    ASSERT_NO_FATAL_FAILURE(Compose(c));
    Placed placed;
    Collect(rendering->StrikeTree().Strikes(), placed);
    // The paragraph mark may add a glyph at either end of the visual order.
    ASSERT_GE(placed.ids.size(), hb.size());
    ASSERT_LE(placed.ids.size(), hb.size() + (c.paragraphMark ? 1 : 0));
    std::size_t first = 0;
    if (placed.ids.size() > hb.size() && placed.ids[0] != hb[0].gid)
      first = placed.ids.size() - hb.size();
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
  }
}

}  // namespace
