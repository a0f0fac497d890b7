// The point-text line cache: an empty line, a vertical line's rotated
// segment, when its boxes may be reused, and the glyphs of a line against
// hb-shape (Latin with and without kerning, Arabic right to left).
#include "TXKPointTextLineCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "HbShape.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "qelcore/String.h"

#include "TXKGlyphStrike.h"
#include "TXKNormalBox.h"
#include "TXKSegmentStrike.h"

namespace {

using TXK::AutoPtr;
using TXK::PointTextLineCache;
using TXK::Real;
using TXK::TextModelIterator;
using Settings = TXK::StyleSheet::Features;

constexpr Real kSize = 12;
constexpr double kUnit = kSize / 1000.0;  // one font unit of the fixture fonts

std::string FontFile(const char* folder, const char* name) { return std::string(folder) + "/" + name + ".ttf"; }

// A box set across the line, as a tate-chu-yoko box is in vertical text.
class AcrossTheLineBox : public TXK::NormalBox {
public:
  using NormalBox::NormalBox;
  bool IsCrossOrientation() const override { return !layoutFlag; }
};

AutoPtr<TXK::ParagraphBox> MakeAcross(bool layout, TXK::DocumentContext* document, TXK::StoryContext* story,
                                      const AutoPtr<TXK::HyphenationParameters>& settings, std::int32_t, std::int32_t) {
  return AutoPtr<TXK::ParagraphBox>(new AcrossTheLineBox(layout, document, story, settings));
}

TXK::TextFrameData Frame(std::int32_t type, std::int32_t lineOrientation) {
  TXK::TextFrameData data;
  data.type = type;
  data.lineOrientation = lineOrientation;
  return data;
}

class PointTextLineCacheTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    doc.reset(new txktest::ModelDocument(false, AutoPtr<TXK::MYWFontDictRetriever>(retriever)));
    previousTCY = TXK::SetTCYBoxMaker(&MakeAcross);
  }
  void TearDown() override {
    TXK::SetTCYBoxMaker(previousTCY);
    model = AutoPtr<TXK::TextModel>();
    fonts.clear();
    doc.reset();
    FontObjectTest::TearDown();
  }
  TXK::StyleSheet::Handle Style(const char* psName, int autoKern = 0, int baselineDirection = 2) {
    const TXK::FontEngineHandle dict = txktest::FindDict(psName);
    EXPECT_FALSE(dict.IsEmpty()) << psName;
    fonts.push_back(doc->Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>()));
    const std::string name = "S" + std::to_string(++sheets_);
    return doc->AddStyle(name.c_str(), [&](Settings& f) {
      f.Font.Set(fonts.back());
      f.FontSize.Set(kSize);
      f.AutoKern.Set(autoKern);
      f.BaselineDirection.Set(baselineDirection);
    });
  }
  // The text and its paragraph mark in one style; engine 1 with direction 1
  // for right-to-left text.
  void Make(const std::u16string& text, const char* psName, int autoKern = 0, int engine = 0, int direction = 0) {
    model = doc->Model(text + u"\r");
    const std::int32_t n = std::int32_t(text.size()) + 1;
    txktest::SetStyle(*model, 0, n, Style(psName, autoKern));
    txktest::SetParagraph(
        *model, 0, n,
        doc->AddParagraph(("P" + std::to_string(++sheets_)).c_str(), [&](TXK::ParagraphSheet::Features& f) {
          f.ComposerEngine.Set(engine);
          f.ParagraphDirection.Set(direction);
        }));
  }
  void Compose(PointTextLineCache& cache, const TXK::TextFrameData& frame = Frame(0, 0)) {
    cache.ComposeLine(TextModelIterator(model.Get(), 0), 0, model->GetLength(), true, frame);
  }
  // The glyph edges of the line's glyph strikes, laid end to end.
  static std::vector<double> Edges(const TXK::SegmentStrike& segment) {
    std::vector<double> edges{0};
    const TXK::StrikeList& children = const_cast<TXK::SegmentStrike&>(segment).Children();
    for (const auto* node = children.First(); node != children.Sentinel(); node = node->next) {
      const auto* strike = dynamic_cast<const TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get());
      if (!strike) continue;
      const double base = edges.back();
      const TXK::Array<Real>& boundaries = strike->Glyphs().Boundaries;
      for (std::int32_t k = 1; k < boundaries.Length(); ++k) edges.push_back(base + boundaries[k] - boundaries[0]);
    }
    return edges;
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  std::vector<TXK::ConstAutoResource<TXK::VirtualFont>> fonts;
  AutoPtr<TXK::TextModel> model;
  TXK::TCYBoxMaker previousTCY = nullptr;
  int sheets_ = 0;
};

// ---- the line and its segment ---------------------------------------------------------

// A composed line has one segment at the iterator's position and the boxes
// of the line; an empty line afterwards leaves no segment and no box.
TEST_F(PointTextLineCacheTest, AnEmptyLineLeavesNoSegmentAndNoBoxes) {
  PointTextLineCache cache;
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_FALSE(cache.GetOnlySegment());
  Make(u"one line", "FixtureSans-Regular");
  Compose(cache);
  ASSERT_FALSE(cache.IsEmpty());
  const AutoPtr<TXK::SegmentStrike> segment = cache.GetOnlySegment();
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->FirstCharacterIndexInSegment(), 0);
  EXPECT_EQ(segment->Transform().rotation, 0);
  EXPECT_TRUE(cache.IsPointText());
  EXPECT_EQ(cache.GetBoxes().Length(), 2);
  TXK::ComposerBoxList copied{0, 8};
  cache.CopyBoxes(copied);
  ASSERT_EQ(copied.Length(), 2);
  EXPECT_EQ(copied[1].Get(), cache.GetBoxes()[1].Get());

  model = doc->Model(u"");
  Compose(cache);
  EXPECT_EQ(cache.GlyphRun().GlyphCount(), 0);
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_FALSE(cache.GetOnlySegment());
  EXPECT_EQ(cache.GetBoxes().Length(), 0);
}

// Vertical point text (line orientation 2) gets a segment rotated by 90.
TEST_F(PointTextLineCacheTest, AVerticalLineGetsARotatedSegment) {
  Make(u"tate", "FixtureSans-Regular");
  PointTextLineCache cache;
  Compose(cache, Frame(0, 2));
  const AutoPtr<TXK::SegmentStrike> segment = cache.GetOnlySegment();
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->Transform().rotation, 90);
  EXPECT_EQ(segment->Transform().origin.x, 0);
  EXPECT_EQ(segment->Transform().origin.y, 0);
}

// The segment is struck from the line's boxes: a box set across a vertical
// line makes no strike of its own in point text, so the line's glyph
// strikes hold every glyph, and the last one ends in the paragraph return
// where the last box ends the paragraph.
TEST_F(PointTextLineCacheTest, TheSegmentIsStruckFromTheLinesBoxes) {
  Make(u"ab 12 cd", "FixtureSans-Regular");
  txktest::SetStyle(*model, 3, 5, Style("FixtureSans-Regular", 0, 3));
  PointTextLineCache cache;
  Compose(cache, Frame(0, 2));
  bool across = false;
  for (std::int32_t i = 0; i < cache.GetBoxes().Length(); ++i)
    across = across || cache.GetBoxes()[i]->IsCrossOrientation();
  ASSERT_TRUE(across);
  const AutoPtr<TXK::SegmentStrike> segment = cache.GetOnlySegment();
  ASSERT_TRUE(segment);
  std::int32_t glyphs = 0;
  const TXK::GlyphStrike* last = nullptr;
  const TXK::StrikeList& children = segment->Children();
  for (const auto* node = children.First(); node != children.Sentinel(); node = node->next) {
    last = dynamic_cast<const TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get());
    ASSERT_NE(last, nullptr);
    glyphs += last->GlyphCount();
  }
  EXPECT_EQ(glyphs, cache.GlyphRun().GlyphCount());
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->EndsInCR());
}

// The boxes serve again only for a Latin point-text line without tabs,
// without boxes set across the line and without a hanging first box.
TEST_F(PointTextLineCacheTest, BoxesAreReusedOnlyForPlainPointText) {
  const struct {
    const char* name;
    std::u16string text;
    int engine;
    std::int32_t frameType, lineOrientation;
    bool across;  // "12" in a tate-chu-yoko style
    bool reusable;
  } cases[] = {
      {"plain", u"ab 12 cd", 0, 0, 0, false, true},
      {"tab", u"ab\t12 cd", 0, 0, 0, false, false},
      {"set across a vertical line", u"ab 12 cd", 0, 0, 2, true, false},
      {"tate-chu-yoko style in horizontal text", u"ab 12 cd", 0, 0, 0, true, true},
      {"area text", u"ab 12 cd", 0, 1, 0, false, false},
      {"world-ready", u"ab 12 cd", 1, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.text, "FixtureSans-Regular", 0, c.engine);
    if (c.across) txktest::SetStyle(*model, 3, 5, Style("FixtureSans-Regular", 0, 3));
    PointTextLineCache cache;
    Compose(cache, Frame(c.frameType, c.lineOrientation));
    ASSERT_FALSE(cache.IsEmpty());
    EXPECT_EQ(cache.CanReuseBoxes(), c.reusable);
  }
}

// ---- glyphs against hb-shape ------------------------------------------------------------

// A left-aligned Latin line without tracking: its glyphs and their origins
// are hb-shape's cumulative advances, without kerning and with "kern".
TEST_F(PointTextLineCacheTest, LatinGlyphOriginsFollowHbShape) {
  // Only letters the fixture font has, none decomposed into a mark.
  const std::u16string text = u"AVAoVA fo Vo fa AVoA fiVo ofAV oaf VA";
  const struct {
    const char* name;
    int autoKern;
    const char* features;
  } cases[] = {
      {"kerning off", 0, "-liga,-smcp,-ccmp,-salt,-kern,ccmp,locl,liga"},
      {"kern", 1, "-liga,-smcp,-ccmp,-salt,-kern,ccmp,locl,liga,kern"},
  };
  std::vector<double> lastOrigins;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(text, "FixtureSans-Regular", c.autoKern);
    PointTextLineCache cache;
    Compose(cache);
    const AutoPtr<TXK::SegmentStrike> segment = cache.GetOnlySegment();
    ASSERT_TRUE(segment);
    const auto hb =
        txktest::HbShape(FontFile(TXKLIB_FONTS, "FixtureSans-Regular"), c.features, zereviz::utility::UTF16to8(text));
    ASSERT_FALSE(hb.empty());
    // The paragraph mark's glyph follows the text's.
    ASSERT_GE(cache.GlyphRun().GlyphCount(), std::int32_t(hb.size()));
    const std::vector<double> edges = Edges(*segment);
    ASSERT_GE(edges.size(), hb.size() + 1);
    std::vector<double> origins;
    for (std::size_t i = 0; i < hb.size(); ++i) {
      EXPECT_EQ(cache.GlyphRun().Glyphs()[std::int32_t(i)], hb[i].gid) << i;
      EXPECT_NEAR(edges[i], hb[i].x * kUnit, 0.01) << "glyph " << i;
      origins.push_back(edges[i]);
    }
    if (!lastOrigins.empty()) {
      EXPECT_NE(origins, lastOrigins) << "the fixture text has no kerning pair";
    }
    lastOrigins = origins;
  }
}

// A right-to-left Arabic line of the world-ready composer: hb-shape's
// glyphs in visual order, at its pen positions and mark offsets.
TEST_F(PointTextLineCacheTest, ArabicGlyphsFollowHbShapeRightToLeft) {
  const std::u16string text = u"\u0628\u0644\u0627 \u0628\u064e\u0628 \u0661";
  Make(text, "FixtureNaskh-Regular", 0, 1, 1);
  PointTextLineCache cache;
  Compose(cache);
  ASSERT_TRUE(cache.GetOnlySegment());
  const auto hb = txktest::HbShape(FontFile(TXKLIB_CASE_FONTS, "FixtureNaskh-Regular"), "",
                                   zereviz::utility::UTF16to8(text), "--direction=rtl");
  ASSERT_FALSE(hb.empty());
  const TXK::GlyphRunBuffer& run = cache.GlyphRun();
  // The paragraph mark may add a glyph at either end of the visual order.
  ASSERT_GE(run.GlyphCount(), std::int32_t(hb.size()));
  std::int32_t first = 0;
  if (run.GlyphCount() > std::int32_t(hb.size()) && run.Glyphs()[0] != hb[0].gid)
    first = run.GlyphCount() - std::int32_t(hb.size());
  const double base = run.XOrigins()[first];
  for (std::size_t i = 0; i < hb.size(); ++i) {
    SCOPED_TRACE(i);
    const std::int32_t g = first + std::int32_t(i);
    EXPECT_EQ(run.Glyphs()[g], hb[i].gid);
    EXPECT_NEAR(run.XOrigins()[g] - base + run.DiacXOffsets()[g], hb[i].x * kUnit, 0.01);
    EXPECT_NEAR(run.DiacYOffsets()[g], -hb[i].y * kUnit, 0.01);
  }
}

// ---- the glyph run buffer between compositions ---------------------------------------

// What a composed line answers: the buffer's glyphs, mapping, positions and
// runs, and every glyph strike's ids, origins and boundaries.
std::string LineOf(const PointTextLineCache& cache) {
  std::string out;
  auto add = [&](double v) { out += std::to_string(v) + ' '; };
  const TXK::GlyphRunBuffer& run = cache.GlyphRun();
  for (std::int32_t g = 0; g < run.GlyphCount(); ++g) add(run.Glyphs()[g]);
  const TXK::InputOutputMapping& m = *run.Mapping();
  for (std::int32_t c = 0; c <= m.CharacterCount(); ++c)
    add(m.InputToOutput(c, 1, 0).index), add(m.InputToOutput(c, 1, 0).fraction);
  for (const TXK::Array<Real>* a : {&run.XOrigins(), &run.YOrigins(), &run.DiacXOffsets(), &run.DiacYOffsets()})
    for (std::int32_t i = 0; i < a->Length(); ++i) add((*a)[i]);
  add(run.GlyphDataRun().RunCount()), add(run.SecondRun().RunCount()), add(run.WorldReadyValid());
  const AutoPtr<TXK::SegmentStrike> segment = cache.GetOnlySegment();
  if (!segment) return out + "no segment";
  const TXK::StrikeList& children = segment->Children();
  for (const auto* node = children.First(); node != children.Sentinel(); node = node->next) {
    const auto* strike = dynamic_cast<const TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get());
    if (!strike) continue;
    for (std::int32_t g = 0; g < strike->GlyphCount(); ++g)
      add(strike->Glyphs()[g]), add(strike->Glyphs().Origins[g].x), add(strike->Glyphs().Origins[g].y);
    for (std::int32_t k = 0; k < strike->Glyphs().Boundaries.Length(); ++k) add(strike->Glyphs().Boundaries[k]);
  }
  return out;
}

// A cache composes each line as a new cache would, whatever line it held
// before (ligatures, kerning, two style runs, a world-ready right-to-left
// line, an empty line); a buffer someone else still holds is left to them.
TEST_F(PointTextLineCacheTest, ALineComposesOverAnyEarlierLineAsInANewCache) {
  struct Line {
    std::u16string text;
    const char* font;
    int autoKern, engine, direction;
  };
  const Line lines[] = {
      {u"offi AVA fia ViAf", "FixtureSans-Regular", 1, 0, 0},
      {u"\u0628\u0644\u0627 \u0628\u064e\u0628 \u0661", "FixtureNaskh-Regular", 0, 1, 1},
      {u"", "FixtureSans-Regular", 0, 0, 0},
      {u"AVA iVa", "FixtureSans-Regular", 0, 0, 0},
      {u"fia two runs", "FixtureSans-Regular", 1, 0, 0},
  };
  PointTextLineCache reused;
  for (std::size_t round = 0; round < 2 * std::size(lines); ++round) {
    const Line& line = lines[(round * 3) % std::size(lines)];
    SCOPED_TRACE(round);
    Make(line.text, line.font, line.autoKern, line.engine, line.direction);
    if (line.text == u"fia two runs") txktest::SetStyle(*model, 4, 8, Style("FixtureSans-Regular", 0));
    Compose(reused);
    PointTextLineCache fresh;
    Compose(fresh);
    EXPECT_EQ(LineOf(reused), LineOf(fresh));
  }
  // Held elsewhere: the holder keeps its glyphs, the cache takes a new buffer.
  Make(u"kept", "FixtureSans-Regular");
  Compose(reused);
  const AutoPtr<TXK::GlyphRunBuffer> held = reused.GlyphRunBuffer_;
  const std::int32_t glyphs = held->GlyphCount();
  Make(u"another line", "FixtureSans-Regular");
  Compose(reused);
  EXPECT_NE(reused.GlyphRunBuffer_.Get(), held.Get());
  EXPECT_EQ(held->GlyphCount(), glyphs);
  PointTextLineCache fresh;
  Compose(fresh);
  EXPECT_EQ(LineOf(reused), LineOf(fresh));
}

// ---- the previous line's glyph strikes, refilled ---------------------------------------

// Every field a glyph strike shows, exactly (reals by their bits).
std::string StrikeFieldsOf(TXK::GlyphStrike& strike) {
  std::string out;
  auto add = [&](double v) { out += std::to_string(v) + ' '; };
  auto real = [&](Real v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    out += std::to_string(bits) + ' ';
  };
  auto rect = [&](const TXK::Rectangle<Real>& r) { real(r.top), real(r.bottom), real(r.left), real(r.right); };
  auto geometry = [&](const TXK::GlyphGeometry& g) {
    out += "| ";
    for (std::int32_t i = 0; i < g.Length(); ++i) add(g[i]);
    for (std::int32_t i = 0; i < g.Boundaries.Length(); ++i) real(g.Boundaries[i]);
    for (std::int32_t i = 0; i < g.Origins.Length(); ++i) real(g.Origins[i].x), real(g.Origins[i].y);
    for (std::int32_t i = 0; i < g.Matrices.Length(); ++i) {
      const TXK::Matrix& m = g.Matrices[i];
      real(m.a), real(m.b), real(m.c), real(m.d), real(m.tx), real(m.ty);
    }
    add(g.OnPath);
  };
  real(strike.Transform().origin.x), real(strike.Transform().origin.y), add(strike.Transform().rotation);
  rect(strike.Bounds());
  add(strike.StoredParentCursor().list != nullptr), add(strike.StoredParentCursor().index);
  geometry(strike.Glyphs());
  geometry(strike.HiddenGlyphGeometry());
  out += "| ";
  for (const TXK::Array<Real>* a :
       {&strike.WorldReadyXOrigins(), &strike.WorldReadyYOrigins(), &strike.WorldReadyDiacXOffsets(),
        &strike.WorldReadyDiacYOffsets(), &strike.WorldReadyLeftOffsets()}) {
    add(a->Length());
    for (std::int32_t i = 0; i < a->Length(); ++i) real((*a)[i]);
  }
  for (std::int32_t i = 0; i < strike.HiddenGlyphs().Length(); ++i)
    add(strike.HiddenGlyphs()[i].glyphIndex), add(strike.HiddenGlyphs()[i].character);
  out += "| ";
  add(strike.GlyphAdjustmentsRun()->data.Length());
  for (std::int32_t i = 0; i < strike.GlyphAdjustmentsRun()->lengths.Length(); ++i)
    add(strike.GlyphAdjustmentsRun()->lengths[i]);
  add(strike.ShadowStylesRun()->data.Length());
  for (std::int32_t i = 0; i < strike.ShadowStylesRun()->lengths.Length(); ++i)
    add(strike.ShadowStylesRun()->lengths[i]), add(strike.ShadowStylesRun()->data[i].index);
  add(strike.ResolvedShadowStylesRun().data.Length());
  out += "| ";
  rect(strike.VisualBounds());
  add(strike.HasRenderedBounds()), rect(strike.RenderedBounds());
  add(strike.HasInvalidation()), rect(strike.InvalidationBounds());
  real(strike.SelectionAscent()), real(strike.SelectionDescent());
  add(strike.EndsInCR()), add(strike.BoundsWanted()), add(strike.SpecialSelection()), add(strike.CursorMode());
  add(strike.MainDirection()), add(strike.MainDirectionStale()), add(strike.HiddenGlyphsBuilt());
  add(strike.WorldReadyValid());
  return out;
}

std::vector<std::string> StrikesOf(const PointTextLineCache& cache) {
  std::vector<std::string> strikes;
  const AutoPtr<TXK::SegmentStrike> segment = cache.GetOnlySegment();
  if (!segment) return strikes;
  const TXK::StrikeList& children = segment->Children();
  for (const auto* node = children.First(); node != children.Sentinel(); node = node->next)
    if (auto* strike = dynamic_cast<TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get()))
      strikes.push_back(StrikeFieldsOf(*strike));
  return strikes;
}

// Writes every field a glyph strike's later use may change.
void Scribble(const PointTextLineCache& cache) {
  const AutoPtr<TXK::SegmentStrike> segment = cache.GetOnlySegment();
  if (!segment) return;
  const TXK::StrikeList& children = segment->Children();
  for (const auto* node = children.First(); node != children.Sentinel(); node = node->next) {
    auto* strike = dynamic_cast<TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get());
    if (!strike) continue;
    strike->SetTransform(TXK::TransformInParent(TXK::Point<Real>{7, 9}, 90));
    strike->SetBounds(TXK::Rectangle<Real>{1, 2, 3, 4});
    strike->Glyphs().Append(77);
    strike->Glyphs().Boundaries.Append(5);
    strike->Glyphs().Origins.Append(TXK::Point<Real>{1, 1});
    strike->Glyphs().Matrices.Append(TXK::Matrix());
    strike->Glyphs().OnPath = true;
    const_cast<TXK::GlyphGeometry&>(strike->HiddenGlyphGeometry()).Append(3);
    for (TXK::Array<Real>* a :
         {&strike->WorldReadyXOrigins(), &strike->WorldReadyYOrigins(), &strike->WorldReadyDiacXOffsets(),
          &strike->WorldReadyDiacYOffsets(), &strike->WorldReadyLeftOffsets()})
      a->Append(2.5f);
    strike->HiddenGlyphs().Append(TXK::HiddenGlyphMark{1, u'x'});
    strike->GlyphAdjustmentsRun()->InsertRun(0, TXK::GlyphAdjustments(), 3);
    strike->ShadowStylesRun()->InsertRun(0, TXK::ShadowStyles(), 2);
    strike->SetVisualBounds(TXK::Rectangle<Real>{5, 6, 7, 8});
    strike->SetRenderedBounds(TXK::Rectangle<Real>{5, 6, 7, 8});
    strike->SetInvalidationBounds(TXK::Rectangle<Real>{5, 6, 7, 8});
    strike->SetSelectionExtent(40, 50);
    strike->SetEndsInCR(!strike->EndsInCR());
    strike->SetBoundsWanted(!strike->BoundsWanted());
    strike->SetMainDirection(1);
    strike->SetWorldReadyValid(!strike->WorldReadyValid());
  }
}

// A line composed over a cache whose earlier line's glyph strikes were
// written all over has glyph strikes equal, field for field, to a new
// cache's (Latin with kerning, two style runs, a world-ready right-to-left
// line, a vertical line, an empty line); a glyph strike held outside the
// cache is left as it was.
TEST_F(PointTextLineCacheTest, RefilledGlyphStrikesEqualNewOnesFieldForField) {
  struct Line {
    std::u16string text;
    const char* font;
    int autoKern, engine, direction, vertical;
  };
  const Line lines[] = {
      {u"offi AVA fia ViAf", "FixtureSans-Regular", 1, 0, 0, 0},
      {u"fia two runs here", "FixtureSans-Regular", 1, 0, 0, 0},
      {u"\u0628\u0644\u0627 \u0628\u064e\u0628 \u0661", "FixtureNaskh-Regular", 0, 1, 1, 0},
      {u"AVA iVa", "FixtureSans-Regular", 0, 0, 0, 1},
      {u"", "FixtureSans-Regular", 0, 0, 0, 0},
      {u"tab\tand more", "FixtureMincho-Regular", 0, 0, 0, 0},
  };
  PointTextLineCache reused;
  for (std::size_t round = 0; round < 3 * std::size(lines); ++round) {
    const Line& line = lines[(round * 5) % std::size(lines)];
    SCOPED_TRACE(round);
    Make(line.text, line.font, line.autoKern, line.engine, line.direction);
    if (line.text == u"fia two runs here") txktest::SetStyle(*model, 4, 8, Style("FixtureSans-Bold", 0));
    Scribble(reused);
    Compose(reused, Frame(0, line.vertical));
    PointTextLineCache fresh;
    Compose(fresh, Frame(0, line.vertical));
    EXPECT_EQ(StrikesOf(reused), StrikesOf(fresh));
  }
  Make(u"held strike", "FixtureSans-Regular");
  Compose(reused);
  const AutoPtr<TXK::SegmentStrike> segment = reused.GetOnlySegment();
  ASSERT_TRUE(segment);
  const AutoPtr<TXK::VirtualStrike> held = TXK::StrikeList::Value(segment->Children().First());
  auto* heldStrike = dynamic_cast<TXK::GlyphStrike*>(held.Get());
  ASSERT_NE(heldStrike, nullptr);
  const std::string before = StrikeFieldsOf(*heldStrike);
  Make(u"another line", "FixtureSans-Regular");
  Compose(reused);
  EXPECT_EQ(StrikeFieldsOf(*heldStrike), before);
  PointTextLineCache fresh;
  Compose(fresh);
  EXPECT_EQ(StrikesOf(reused), StrikesOf(fresh));
}

}  // namespace

// ---- the rendered bounds of a line's glyph strikes --------------------------------------

// A glyph strike's visual bounds are those of its glyphs without the
// paragraph return, and its rendered bounds those united with every such
// glyph's ink box measured through the glyph's own style run, exactly: a
// strike of one run, and strikes whose second run is of another font than
// the first, and a vertical line.
TEST_F(PointTextLineCacheTest, StrikeBoundsMeasureEachGlyphThroughItsOwnRunsFont) {
  struct Case {
    const char* first;
    const char* second;  // over characters 4 to 9; null: one run
    int vertical;
  };
  const Case cases[] = {
      {"FixtureSans-Regular", nullptr, 0},
      {"FixtureMincho-Regular", nullptr, 0},
      {"FixtureSans-Regular", "FixtureMincho-Regular", 0},
      {"FixtureMincho-Regular", "FixtureSans-Regular", 0},
      {"FixtureSans-Regular", "FixtureSans-Bold", 0},
      {"FixtureSans-Regular", "FixtureMincho-Regular", 2},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    Make(u"AVA offi WAVE", c.first, 1);
    if (c.second) txktest::SetStyle(*model, 4, 9, Style(c.second, 1));
    PointTextLineCache cache;
    Compose(cache, Frame(0, c.vertical));
    const AutoPtr<TXK::SegmentStrike> segment = cache.GetOnlySegment();
    ASSERT_TRUE(segment);
    std::int32_t strikes = 0;
    std::int32_t runsSeen = 0;
    for (const auto* node = segment->Children().First(); node != segment->Children().Sentinel(); node = node->next) {
      auto* strike = dynamic_cast<TXK::GlyphStrike*>(TXK::StrikeList::Value(node).Get());
      ASSERT_NE(strike, nullptr);
      ++strikes;
      const TXK::FlatRun<TXK::ShadowStyles>& runs = *strike->ShadowStylesRun();
      runsSeen = std::max(runsSeen, runs.data.Length());
      const TXK::GlyphGeometry& glyphs = strike->Glyphs();
      std::int32_t last = glyphs.Length();
      if (strike->EndsInCR()) --last;
      TXK::Rectangle<Real> expected = strike->VisualBounds();
      std::int32_t run = 0, runEnd = runs.lengths[0];
      for (std::int32_t i = 0; i < last; ++i) {
        while (i >= runEnd && run + 1 < runs.data.Length()) runEnd += runs.lengths[++run];
        TXK::StyleRunCursor style(TextModelIterator(model.Get(), 0), &runs.data[run]);
        const TXK::Matrix rotation = TXK::GlyphRotationOf(style);
        TXK::Rectangle<Real> cell = expected;
        TXK::FontEngineHandle own;
        glyphs.InkBounds(expected, cell, i, style, 0, rotation, own);
      }
      // The visual bounds made while composing are those of the range asked
      // for afterwards (a segment joins the line's strike list only once it
      // is built, so a turned line's root changes after its bounds are
      // taken).
      TextModelIterator at(model.Get(), 0);
      const TXK::Rectangle<Real> visual =
          c.vertical ? strike->VisualBounds()
                     : strike->VisualBoundsOfRange(TXK::GlyphRange{{0, 0}, {last, 0}}, TXK::PathTextLayout(), at);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(visual.top), std::bit_cast<std::uint32_t>(strike->VisualBounds().top));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(visual.bottom),
                std::bit_cast<std::uint32_t>(strike->VisualBounds().bottom));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(visual.left), std::bit_cast<std::uint32_t>(strike->VisualBounds().left));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(visual.right), std::bit_cast<std::uint32_t>(strike->VisualBounds().right));
      ASSERT_TRUE(strike->HasRenderedBounds());
      const TXK::Rectangle<Real> got = strike->RenderedBounds();
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got.top), std::bit_cast<std::uint32_t>(expected.top));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got.bottom), std::bit_cast<std::uint32_t>(expected.bottom));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got.left), std::bit_cast<std::uint32_t>(expected.left));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got.right), std::bit_cast<std::uint32_t>(expected.right));
    }
    EXPECT_GT(strikes, 0);
    // The two-font lines put both runs into one strike, which is the case
    // that must measure its second run through its own font.
    EXPECT_EQ(runsSeen > 1, c.second != nullptr);
  }
}
