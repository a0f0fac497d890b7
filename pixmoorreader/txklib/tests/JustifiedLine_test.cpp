// A Latin paragraph of the fixture sans composed by the composer over its
// normal boxes in a frame of fixed width: its first line, shaped and
// justified by the Roman step, reaches the frame's width, the extra spread
// in equal BackFixed shares over every glyph but the line's last.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ComposeLinesKit.h"
#include "ComposerTestBoxes.h"
#include "FontDocumentKit.h"
#include "ParagraphBoxKit.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"

#include "TXKComposer.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKNormalBox.h"
#include "TXKSegmentStrike.h"

namespace {

using TXK::AutoPtr;
using TXK::NormalBox;
using TXK::Real;
using TXK::TextModelIterator;

constexpr Real kWidth = 160;

using composertest::FixedWidthCell;

// The glyphs of [start, end) of the model shaped as one line, and a segment
// strike placed over them.
struct ShapedLine : boxtest::HandSegmentRoot {
  ShapedLine(TXK::TextModel& model, std::int32_t start, TXK::GlyphRunBuffer& buffer)
      : HandSegmentRoot(new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, start, false)) {
    segment->BuildFromBoxes(TXK::ComposerBoxList(), buffer, TextModelIterator(&model, start));
    Place(*buffer.Mapping());
    segment->SetFirstCharacterIndexInSegment(start);
  }
  // The caret before the local character.
  Real CaretBefore(TXK::TextModel& model, std::int32_t index) {
    TextModelIterator at(&model, segment->FirstCharacterIndexInSegment());
    return segment->GetCaretCoordinate(TXK::CharacterPosition{index, 1}, 0, true, true, at);
  }
};

class JustifiedLineTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
  }
  void TearDown() override {
    model = AutoPtr<TXK::TextModel>();
    sans.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> sans;
  AutoPtr<TXK::TextModel> model;
};

TEST_F(JustifiedLineTest, AJustifiedLineReachesItsCellWidthInEqualShares) {
  // Words of the font's letters, with its "fi" ligature and its "i" made of
  // two glyphs, so that boxes map to glyph ranges of other lengths.
  const std::u16string text = u"Vaio of a Vaa oaf Aia fifo Aoo aia Vaio fa ofa Ao ai Voi Vaaf Aoi fao Vof ia\r";
  model = doc->Model(text);
  txktest::SetStyle(*model, 0, static_cast<std::int32_t>(text.size()), doc->AddStyle("Sans", [&](auto& f) {
    f.Font.Set(sans);
    f.FontSize.Set(12);
  }));

  // The paragraph's boxes, measured on the whole paragraph shaped as one
  // line, and the composer's first line over them.
  TXK::GlyphRunBuffer whole;
  composertest::ShapeParagraph(*model, whole);
  ShapedLine paragraph(*model, 0, whole);
  TXK::ComposerBoxList list{0, 8};
  std::vector<AutoPtr<NormalBox>> made;
  ASSERT_NO_FATAL_FAILURE(composertest::BuildNormalBoxes(*model, &paragraph.story, list, &made));
  FixedWidthCell cell(kWidth, 1000);
  TXK::Array<TXK::ComposedSegment> lines{0, 8};
  ASSERT_TRUE(composertest::ComposeInCell(list, cell, lines));
  ASSERT_GE(lines.Length(), 2);
  // The line's boxes as the segment build takes them.
  TXK::Array<AutoPtr<TXK::ParagraphBox>> boxes{0, 8};
  for (std::int32_t j = 0; j < lines[0].Length(); ++j)
    for (const AutoPtr<NormalBox>& box : made)
      if (box.Get() == lines[0][j].Get()) boxes.Append(AutoPtr<TXK::ParagraphBox>(box));
  ASSERT_GE(boxes.Length(), 2);
  const std::int32_t start = boxes[0]->start;
  const std::int32_t end = boxes[boxes.Length() - 1]->end;
  // The line ends in the space after its last word; its "i" glyphs and
  // the ligature make the glyph count differ from the character count.
  ASSERT_EQ(text[end - 1], u' ');

  // The line shaped on its own; its width up to its last glyph (the space)
  // is what the composer set; the rest of the cell is to be spread.
  TXK::GlyphRunBuffer buffer;
  {
    TXK::TextModelRange range;
    model->MakeRange(range, start, end);
    TXK::Array<TXK::TabAssignment> tabs;
    TXK::GenerateGlyphs(false, buffer, range, TXK::ComposerLineAdjustments(), TXK::Array<std::int32_t>(), tabs, 1, {},
                        {}, 0, false);
  }
  const std::int32_t glyphs = buffer.GlyphCount();
  ShapedLine natural(*model, start, buffer);
  const Real naturalWidth = natural.CaretBefore(*model, end - start - 1) - natural.CaretBefore(*model, 0);
  ASSERT_GT(naturalWidth, kWidth / 2);
  ASSERT_LT(naturalWidth, kWidth);
  const Real extra = kWidth - naturalWidth;

  Real remaining = extra;
  natural.segment->JustifyGlyphs(buffer, boxes, remaining);
  EXPECT_FLOAT_EQ(remaining, 0);
  const Real share = extra / static_cast<Real>(glyphs - 1);
  for (std::int32_t g = 0; g < glyphs; ++g)
    EXPECT_FLOAT_EQ(buffer.AdjustmentsAt(g).backFixed, g + 1 < glyphs ? share : 0) << "glyph " << g;

  ShapedLine justified(*model, start, buffer);
  const Real width = justified.CaretBefore(*model, end - start - 1) - justified.CaretBefore(*model, 0);
  EXPECT_NEAR(width, kWidth, 0.01);
}

}  // namespace
