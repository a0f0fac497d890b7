// The kerning pass reaches the font-triple kerner: a run of auto-kern mode
// 2 over a fixture font gets the kerner's pair value after its first glyph.
#include <gtest/gtest.h>

#include <cmath>

#include "TXKGlyphGenerator.h"
#include "TXKZVBFont.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"

namespace {

// Checks that ApplyKerning carries the font's pair values into a glyph run. The fixture brackets
// each test with Zplg, started after the base setup and stopped before the base teardown. The test
// builds a styled text model and a matching glyph buffer by hand, runs the pass over both, then
// compares the adjustments with the kerner's direct answers, so it proves the connection, not the
// font's numbers.
class OpticalKerningSeam : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    txktest::FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
  }
  void TearDown() override {
    Zplg::Stop();
    txktest::FontObjectTest::TearDown();
  }
};

TEST_F(OpticalKerningSeam, AutoKernModeTwoKernsThroughTheFontTriple) {
  txktest::ModelDocument doc(false, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
  const TXK::FontEngineHandle dict = txktest::FindDict("ZVBSans-Regular");
  ASSERT_FALSE(dict.IsEmpty());
  const TXK::ConstAutoResource<TXK::VirtualFont> font = doc.Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
  const TXK::StyleSheet::Handle style = doc.AddStyle("Optical", [&](TXK::StyleSheet::Features& f) {
    f.Font.Set(font);
    f.FontSize.Set(12);
    f.AutoKern.Set(2);
  });
  const std::u16string text = u"AVT";
  TXK::AutoPtr<TXK::TextModel> model = doc.Model(text);
  txktest::SetStyle(*model, 0, 3, style);

  // Must have the style's font and size, or its pair values would not be comparable with the
  // pass's.
  TXK::ZVBFontTriple kerner(font, 12);
  std::vector<std::int32_t> ids;
  TXK::GlyphRunBuffer buffer;
  for (char16_t c : text) {
    ids.push_back(kerner.FontInfo()->GlyphForCharacter(c));
    buffer.AppendGlyph(ids.back(), 0, 0, 0, 0, 0);
  }
  buffer.AppendCharacters(std::span<const unsigned short>(reinterpret_cast<const unsigned short*>(text.data()), 3));
  TXK::Array<TXK::AutoPtr<TXK::ShadowStyles>> styles(0, 1);
  styles.Append(TXK::AutoPtr<TXK::ShadowStyles>(new TXK::ShadowStyles()));
  buffer.AppendStyledRun(3, 3, styles, true);
  buffer.ResetAdjustments(3);

  TXK::GlyphGenerator::ApplyKerning(
      buffer, TXK::TextModelRange(TXK::TextModelIterator(model.Get(), 0), TXK::TextModelIterator(model.Get(), 3)));
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
    TXK::Real k = 0;
    kerner.PairKerning(k, ids[i], ids[i + 1]);
    SCOPED_TRACE(i);
    // An unkerned pair would match an untouched adjustment of 0; this floor, fifty times the
    // tolerance below, rules that out.
    EXPECT_GT(std::fabs(k), 0.005f);
    EXPECT_NEAR(buffer.AdjustmentsAt(static_cast<std::int32_t>(i)).backFixed, k, 1e-4);
  }
  // T, the last glyph, begins no pair: AV and VT fill only entries 0 and 1.
  EXPECT_NEAR(buffer.AdjustmentsAt(2).backFixed, 0, 1e-6);
}

}  // namespace
