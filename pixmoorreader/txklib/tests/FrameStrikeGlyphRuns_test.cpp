// The glyph-run iterator and glyph strikes under real frame strikes: the
// walk from frame to frame takes each frame strike's layout context, and
// drawing through a frame of text on a path hands its path walker down to
// glyph strikes that were made off the path.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FontDocumentKit.h"
#include "FrameStrikeFixture.h"
#include "GlyphGroupTestStrikes.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphRunIterator.h"
#include "TXKGlyphStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKTypewellFont.h"

namespace {

using TXK::ConstAutoResource;
using TXK::FrameStrike;
using TXK::GlyphStrike;
using TXK::Real;
using TXK::SegmentStrike;
using txktest::AddChild;

// Each test hangs hand-built strikes under roots, in the order frame, row, cell, line, segment,
// glyph. The glyph strikes come from shaping real text of the model with the fixture font.
class FrameStrikeGlyphRuns : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    // A fatal assertion inside a helper only leaves that helper. The wrapper ends SetUp as well,
    // so the style below isn't built on a font that failed to open.
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
    sansSheet = doc->AddStyle("Sans", [&](TXK::StyleSheet::Features& f) { f.Font.Set(sans); });
  }
  // Teardown runs from dependents to owner: the strikes, then the model, style and font they were
  // built from, and the document last. Swapping in a fresh list destroys the old strikes.
  void TearDown() override {
    roots = std::make_unique<TXK::StrikeList>();
    model = TXK::AutoPtr<TXK::TextModel>();
    sansSheet.Clear();
    sans.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }

  // The added return ends the paragraph and is styled with the rest, but the tests' segments stop
  // before it: "Hello" is segmented as [0, 5).
  void MakeModel(const std::u16string& text) {
    model = doc->Model(text + u"\r");
    txktest::SetStyle(*model, 0, model->GetLength(), sansSheet);
  }
  TXK::TextModelIterator TextAt(std::int32_t position) const { return TXK::TextModelIterator(model.Get(), position); }

  // A segment of the characters [start, end) as one glyph strike made off
  // any path.
  SegmentStrike* AddSegment(TXK::GroupStrike& line, std::int32_t start, std::int32_t end) {
    TXK::GlyphRunBuffer buffer;
    TXK::TextModelRange range;
    model->MakeRange(range, start, end);
    const auto* font = dynamic_cast<const TXK::TypewellFont*>(sans.Get());
    font->ShapeRange(buffer, range, 0, nullptr);
    // The adjustments are counted per glyph, so they can only be added once shaping has settled
    // the glyph count.
    buffer.AppendDefaultAdjustments(buffer.GlyphCount());
    auto* segment = AddChild(line, new SegmentStrike({}, {}, 0, start, false));
    segment->Mapping() = *buffer.Mapping();
    TXK::FlatRun<TXK::ShadowStyles> styles;
    styles.Append(TXK::ShadowStyles(), buffer.GlyphCount());
    // The default path layout names no frame, which leaves the glyphs off any path until a drawing
    // supplies one.
    AddChild(*segment, new GlyphStrike({}, {0, 0}, buffer, 0, buffer.GlyphCount(), styles, TXK::PathTextLayout(),
                                       TextAt(start), 0, 0, 0, false, false, 0));
    return segment;
  }

  // Call this after the last frame is appended to roots. It numbers the top-level strikes from 0
  // on every call, so a repeat call after another append also covers the new one.
  void Attach() {
    std::int32_t i = 0;
    for (auto* node = roots->First(); node != roots->Sentinel(); node = node->next, ++i)
      TXK::StrikeList::Value(node)->SetCursors({}, TXK::StrikeCursor{roots.get(), node, i});
  }

  // The first glyph strike of the segment under frame f as the walk's start.
  TXK::ForestIterator SegmentOf(int f, bool glyph) {
    TXK::ForestIterator it({}, {roots.get(), roots->First(), 0});
    for (int k = 0; k < f; ++k) it.StepSibling(+1);
    // From the frame strike, four descents pass row, cell and line to reach the segment; the fifth
    // reaches its glyph strike.
    for (int d = 0; d < (glyph ? 5 : 4); ++d) it.DescendFirst();
    return it;
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  ConstAutoResource<TXK::VirtualFont> sans;
  TXK::StyleSheet::Handle sansSheet;
  TXK::AutoPtr<TXK::TextModel> model;
  std::unique_ptr<TXK::StrikeList> roots = std::make_unique<TXK::StrikeList>();
};

TEST_F(FrameStrikeGlyphRuns, TheWalkTakesEachFramesContext) {
  MakeModel(u"Hello world");
  const ConstAutoResource<TXK::TextFrame> frameA = txktest::MakeFrame(txktest::FrameSettings());
  // Both frames have the same settings, so only pointer identity can show which one a context
  // belongs to.
  const ConstAutoResource<TXK::TextFrame> frameB = txktest::MakeFrame(txktest::FrameSettings());
  FrameStrike* strikeA = nullptr;
  FrameStrike* strikeB = nullptr;
  // The text is split after the space: "Hello " is [0, 6) in the first frame and "world" is [6,
  // 11) in the second.
  SegmentStrike* a = AddSegment(*txktest::AddFrameWithLine(*roots, frameA, &strikeA), 0, 6);
  SegmentStrike* b = AddSegment(*txktest::AddFrameWithLine(*roots, frameB, &strikeB), 6, 11);
  Attach();

  // The first frame's context is handed in, so the second frame's is the one the walk has to find
  // for itself.
  TXK::GlyphRunIterator it(SegmentOf(0, true), SegmentOf(0, false), TextAt(0), 0,
                           TXK::FrameLayoutContext(*frameA.Get(), strikeA));
  EXPECT_EQ(it.FrameContext()->FrameStrike(), strikeA);
  EXPECT_EQ(it.FrameContext()->PathLayout().GetFrameStrike(), strikeA);
  std::vector<const GlyphStrike*> visited;
  std::vector<const TXK::FrameLayoutContext*> contexts;
  // The cap of 10 turns a walk that never ends into a failed size check instead of a hang.
  while (it.NotAtEnd() && visited.size() < 10) {
    it.CurrentRunData();
    visited.push_back(it.CurrentStrike().Get());
    contexts.push_back(it.FrameContext().Get());
    it.Next(0);
  }
  ASSERT_EQ(visited.size(), 2u);
  EXPECT_EQ(visited[0], TXK::StrikeList::Value(a->Children().First()).Get());
  EXPECT_EQ(visited[1], TXK::StrikeList::Value(b->Children().First()).Get());
  // Crossing into the second frame found its frame strike four levels up.
  EXPECT_EQ(contexts[1]->Frame(), frameB.Get());
  EXPECT_EQ(contexts[1]->FrameStrike(), strikeB);
  EXPECT_EQ(contexts[1]->PathLayout().GetFrameStrike(), strikeB);
}

TEST_F(FrameStrikeGlyphRuns, DrawingOnAPathPlacesGlyphsOnIt) {
  MakeModel(u"Hello");
  txktest::FrameSettings onPath;
  onPath.type = 2;
  // The path is level at y 100, so a glyph's origin has that y wherever along the line it falls.
  onPath.path = txktest::Polyline({{0, 100}, {300, 100}});
  const ConstAutoResource<TXK::TextFrame> frame = txktest::MakeFrame(onPath);
  FrameStrike* strike = nullptr;
  SegmentStrike* segment = AddSegment(*txktest::AddFrameWithLine(*roots, frame, &strike), 0, 5);
  Attach();
  auto* glyphs = static_cast<GlyphStrike*>(TXK::StrikeList::Value(segment->Children().First()).Get());
  // Checked before drawing, so that the change seen afterwards must come from Draw.
  ASSERT_FALSE(glyphs->Glyphs().IsOnPath());

  TXK::TextModelIterator text = TextAt(0);
  TXK::AlwaysMatcher always;
  // Placement needs no port: with a null one, Draw still answers 1 and moves the glyphs onto the
  // path.
  EXPECT_EQ(strike->Draw(nullptr, text, nullptr, always), 1);
  EXPECT_TRUE(glyphs->Glyphs().IsOnPath());
  // The first glyph sits on the path's line.
  ASSERT_GT(glyphs->Glyphs().Origins.Length(), 0);
  EXPECT_NEAR(glyphs->Glyphs().Origins[0].y, 100, 0.01);

  // Area text hands no path to place glyphs on.
  txktest::FrameSettings area;
  const ConstAutoResource<TXK::TextFrame> areaFrame = txktest::MakeFrame(area);
  FrameStrike* areaStrike = nullptr;
  SegmentStrike* flat = AddSegment(*txktest::AddFrameWithLine(*roots, areaFrame, &areaStrike), 0, 5);
  Attach();
  auto* flatGlyphs = static_cast<GlyphStrike*>(TXK::StrikeList::Value(flat->Children().First()).Get());
  // Draw takes the text iterator by non-const reference, so the second drawing gets its own,
  // starting at 0.
  TXK::TextModelIterator again = TextAt(0);
  areaStrike->Draw(nullptr, again, nullptr, always);
  EXPECT_FALSE(flatGlyphs->Glyphs().IsOnPath());
}

}  // namespace
