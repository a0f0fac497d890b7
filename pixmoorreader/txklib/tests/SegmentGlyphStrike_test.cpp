// A segment over real glyph strikes: a row-column strike, a segment and
// three glyph strikes read back through the strike factory and the reading
// process equal to the tree built by hand, and a character hit test that
// goes through the segment's mapping into the glyph strikes' boundaries.
#include <gtest/gtest.h>

#include <string>

#include "TXKGlyphStrike.h"
#include "TXKReadStreamProcess.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKVirtualFile.h"

namespace {

using TXK::CharacterPosition;
using TXK::GlyphStrike;
using TXK::Real;
using TXK::Rectangle;
using TXK::SegmentStrike;

template <class S>
S* Add(TXK::GroupStrike& group, S* child) {
  group.Children().Append(TXK::AutoPtr<TXK::VirtualStrike>(child));
  return child;
}

// A glyph strike of the given glyphs 10 units each, placed at x.
GlyphStrike* AddGlyphs(SegmentStrike& segment, std::initializer_list<std::int32_t> glyphs, Real x) {
  auto* s = Add(segment, new GlyphStrike());
  for (std::int32_t g : glyphs) s->Glyphs().Append(g);
  const auto n = static_cast<std::int32_t>(glyphs.size());
  s->GlyphAdjustmentsRun()->Append(TXK::GlyphAdjustments(), n);
  s->ShadowStylesRun()->Append(TXK::ShadowStyles(), n);
  for (std::int32_t i = 0; i <= n; ++i) s->Glyphs().Boundaries.Append(10.0f * static_cast<Real>(i));
  s->SetTransform(TXK::TransformInParent({x, 0}, 0));
  s->SetBounds(Rectangle<Real>{-8, 2, 0, 10.0f * static_cast<Real>(n)});
  return s;
}

TEST(SegmentOverGlyphStrikes, TreeReadBackIsEquivalent) {
  TXK::RowColStrike row({}, {}, Rectangle<Real>{0, 40, 0, 200}, 1, 2);
  auto* segment = Add(row, new SegmentStrike({}, TXK::TransformInParent({5, 30}, 0), 0, 0, false));
  segment->SetBounds(Rectangle<Real>{-8, 2, 0, 60});
  segment->SetBreakType(1);
  AddGlyphs(*segment, {4, 5}, 0);
  AddGlyphs(*segment, {6}, 20);
  AddGlyphs(*segment, {7, 8, 9}, 30);
  TXK::InputOutputMapping m;
  m.AddCharacters(7);
  m.RecordLigature(2, 2);
  segment->Mapping() = m;

  const std::string text =
      "<< /Root << /RowColIndex 2 /Bounds [ 0.0 0.0 200.0 40.0 ] /ChildProcession 1 /Children [ "
      "<< /StreamTag /S /Mapping << /CharacterCount 7 /Translations [ << /Translation 1 /Index 2 /Count 2 >> ] >> "
      "/ChildProcession 0 /BreakType 1 /Transform << /Origin [ 5.0 30.0 ] >> /Bounds [ 0.0 -8.0 60.0 2.0 ] "
      "/Children [ "
      "<< /StreamTag /G /Glyphs [ 4 5 ] /Bounds [ 0.0 -8.0 20.0 2.0 ] >> "
      "<< /StreamTag /G /Glyphs [ 6 ] /Transform << /Origin [ 20.0 0.0 ] >> /Bounds [ 0.0 -8.0 10.0 2.0 ] >> "
      "<< /StreamTag /GlyphStrike /Glyphs [ 7 8 9 ] /Transform << /Origin [ 30.0 0.0 ] >> "
      "/Bounds [ 0.0 -8.0 30.0 2.0 ] >> ] >> ] >> >>";
  TXK::RowColStrike read;
  {
    TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
  }
  EXPECT_TRUE(read.IsEquivalent(row));
  ASSERT_EQ(read.ChildCount(), 1);
  auto* back = dynamic_cast<SegmentStrike*>(TXK::StrikeList::Value(read.Children().First()).Get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GlyphCount(), 6);
  EXPECT_EQ(back->CharacterCount(), 7);
  EXPECT_EQ(back->BreakType(), 1);

  // A different glyph in the hand-built tree breaks the equivalence.
  static_cast<GlyphStrike*>(TXK::StrikeList::Value(segment->Children().Last()).Get())->Glyphs()[1] = 99;
  EXPECT_FALSE(read.IsEquivalent(row));
}

TEST(SegmentOverGlyphStrikes, HitTestThroughTheMapping) {
  SegmentStrike segment({}, {}, 0, 0, false);
  AddGlyphs(segment, {4, 5}, 0);
  AddGlyphs(segment, {6, 7, 8}, 20);
  TXK::InputOutputMapping m;
  m.AddCharacters(6);
  m.RecordLigature(1, 2);  // characters 1 and 2 are glyph 1
  segment.Mapping() = m;
  struct Case {
    Real x;
    std::int32_t glyph;
  };
  // x to glyph, then the mapping's answer for that glyph.
  for (const Case& c : {Case{2, 0}, Case{14, 1}, Case{21, 2}, Case{45, 4}}) {
    TXK::AlwaysMatcher always;
    const CharacterPosition hit = segment.CharacterAt(TXK::Point<Real>{c.x, 0}, always);
    const TXK::GlyphPosition glyph = segment.GlyphPositionAt(TXK::Point<Real>{c.x, 0});
    EXPECT_EQ(glyph.index, c.glyph) << c.x;
    const TXK::InputOutputMapping::CharacterEdge expected = m.OutputToInput(glyph, 0);
    EXPECT_EQ(hit.index, expected.position) << c.x;
    EXPECT_EQ(hit.side, expected.edge) << c.x;
  }
  // The leaf holding a character is a real glyph strike.
  const TXK::ForestIterator leaf = segment.LeafAt(CharacterPosition{4, 1});
  ASSERT_FALSE(leaf.AtEnd());
  EXPECT_EQ(static_cast<GlyphStrike*>(leaf.Current()->Get())->Glyphs()[0], 6);
}

}  // namespace
