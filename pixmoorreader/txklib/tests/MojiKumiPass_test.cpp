// The moji-kumi pass over hand-built lines of a Japanese fixture paragraph:
// the table's spacing at the paragraph and line edges and between pairs,
// inline groups, auto tsume of full-width glyphs only, box mode, manual aki
// with and without a table, and a whole paragraph checked against amounts
// read straight from the fixture table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MojiKumiTableKit.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKMojiKumiApplicator.h"
#include "TXKParagraphSheet.h"
#include "TXKTypewellFont.h"
#include "TestTextModel.h"

namespace {

using TXK::Real;
using txktest::AddPair;

constexpr Real kSize = 10;

// Every glyph is its character's code; codes from U+3000 up are full width
// (one em), the rest half width. U+FFFF shapes to no glyph; the space's
// glyph stands in for it.
class GridFont : public TXK::TypewellFont {
public:
  GridFont() {
    TXK::TypewellFontIdentifier id;
    for (const char* c = "Grid"; *c; ++c)
      id.name.Append(static_cast<unsigned char>(*c));
    SetName(id);
  }
  GridFont(const GridFont&) = default;

  void ShapeCharacters(TXK::GlyphRunBuffer& buffer, const TXK::TextModelRange& range, TXK::StyleRunCursor&,
                       std::int32_t, std::int32_t) const override {
    for (std::int32_t p = range.begin.Position(); p < range.end.Position(); ++p) {
      const unsigned short c = range.GetModel()->CharacterAt(p);
      buffer.AppendGlyph(c == 0xFFFF ? -1 : c, 0, 0, 0, 0, 0);
    }
  }
  bool GetGlyphForCharacter(std::int32_t& glyph, std::uint32_t character, std::int32_t, std::int32_t) const override {
    if (!hasSpace)
      return false;
    glyph = static_cast<std::int32_t>(character);
    return true;
  }
  void GetGlyphExtent(std::int32_t glyph, TXK::Point<Real>& advance, TXK::FontBox&, std::int32_t, Real scaleX,
                      Real scaleY, TXK::FontEngineHandle&) const override {
    const Real share = glyph >= 0x3000 ? 1 : 0.5f;
    advance = TXK::Point<Real>{share * scaleX, share * scaleY};
  }
  void GetGlyphBearings(Real& lead, Real& trail, std::int32_t, std::int32_t, Real, Real) const override {
    lead = 0;
    trail = 0;
  }
  void GetFontMetrics(TXK::FontGroupInfo& out, std::int32_t, Real size, Real horizontalScale,
                      Real verticalScale) const override {
    out = TXK::FontGroupInfo();
    out.ScaleTo(size, horizontalScale, verticalScale);
  }
  TXK::AutoPtr<TXK::VirtualFont> Clone() const override { return TXK::AutoPtr<TXK::VirtualFont>(new GridFont(*this)); }

  bool hasSpace = true;
};

// The fixture table, kept here as plain maps so the expectations never ask
// the code under test: classes of the codes, the (B, A) amounts of class
// pairs in ems, and the auto-tsume (before, after) amounts.
const std::map<unsigned short, std::int32_t> kClasses = {
    {0x300C, 1},  // opening bracket
    {0x300D, 2},  // closing bracket
    {0x3001, 6},  // comma
    {0x3002, 7},  // full stop
    {0x304B, 15}, {0x306A, 15},  // kana
    {0x6F22, 19}, {0x5B57, 19},  // ideographs
    {'1', 12},    {'2', 12},     // figures
    {'A', 27},
};
const std::map<std::pair<std::int32_t, std::int32_t>, std::pair<Real, Real>> kPairs = {
    {{18, 1}, {0, 0.5f}},     {{18, 19}, {0, 0.25f}},   {{18, 27}, {0, 0.375f}},
    {{17, 1}, {0, 0.125f}},   {{17, 19}, {0, 0.0625f}}, {{17, 15}, {0, 0.1875f}},
    {{2, 17}, {-0.25f, 0}},   {{7, 17}, {0.3125f, 0}},  {{19, 17}, {0.4375f, 0}},
    {{1, 19}, {0.05f, 0.1f}}, {{19, 19}, {0.15f, 0.2f}}, {{19, 6}, {0.3f, 0.35f}},
    {{6, 15}, {0.4f, 0.45f}}, {{15, 15}, {0.55f, 0.6f}}, {{15, 7}, {0.65f, 0.7f}},
    {{7, 2}, {0.75f, 0.8f}},  {{2, 19}, {0.85f, 0.9f}}, {{19, 14}, {0.125f, 0}},
    {{14, 15}, {0, 0.375f}},  {{15, 17}, {0.0625f, 0}},
};
const std::map<unsigned short, std::pair<Real, Real>> kAutoTsume = {
    {0x300C, {-0.5f, 0}}, {0x300D, {0, -0.5f}}, {0x3001, {0, -0.25f}}, {'A', {-0.25f, 0}},
};

Real PairB(std::int32_t first, std::int32_t second) {
  const auto it = kPairs.find({first, second});
  return it == kPairs.end() ? 0 : it->second.first;
}
Real PairA(std::int32_t first, std::int32_t second) {
  const auto it = kPairs.find({first, second});
  return it == kPairs.end() ? 0 : it->second.second;
}
std::int32_t ClassOf(unsigned short c) {
  const auto it = kClasses.find(c);
  return it == kClasses.end() ? -1 : it->second;
}
std::pair<Real, Real> TsumeOf(unsigned short c) {
  const auto it = kAutoTsume.find(c);
  return it == kAutoTsume.end() ? std::pair<Real, Real>{0, 0} : it->second;
}

TXK::MojiKumiSideData Side(Real v) {
  TXK::MojiKumiSideData s;
  s.minimum = v;
  s.desired = v;
  s.maximum = v;
  return s;
}

TXK::Array<unsigned short> Name(const std::u16string& text) {
  TXK::Array<unsigned short> out;
  for (const char16_t c : text)
    out.Append(static_cast<unsigned short>(c));
  return out;
}

// A document with the grid font, a run style of size 10, and a paragraph
// style holding the fixture table.
struct Paragraph {
  Paragraph() {
    font = doc.Resources().FindOrAddFont(TXK::AutoPtr<TXK::VirtualFont>(new GridFont()));
    plain = doc.AddStyle("Plain", [&](TXK::StyleSheet::Features& f) {
      f.Font.Set(font);
      f.FontSize.Set(kSize);
    });
    TXK::Array<TXK::MojiKumiCodeClassRange> ranges;
    for (const auto& [code, classNumber] : kClasses)
      ranges.Append(TXK::MojiKumiCodeClassRange(code, code, classNumber));
    TXK::AutoPtr<TXK::MojiKumiCodeToClass> map(new TXK::MojiKumiCodeToClass(&doc.Resources(), ranges));
    map->SetName(Name(u"Classes"));
    const auto mapHandle = doc.Resources().MojiKumiCodeToClassSet().Add(map, false);
    TXK::AutoPtr<TXK::MojiKumiTable> t(new TXK::MojiKumiTable(&doc.Resources(), Name(u"Fixture"), false, mapHandle));
    // Without the default tsume the constructor keeps no map.
    t->members.codeToClass = mapHandle;
    for (const auto& [classes, amounts] : kPairs) {
      TXK::MojiKumiData data;
      data.b = Side(amounts.first);
      data.a = Side(amounts.second);
      AddPair(t->members.table.dataArray, classes.first, classes.second, data);
    }
    for (const auto& [code, amounts] : kAutoTsume)
      t->members.autoTsume.Append(TXK::MojiKumiAutoTsumeMapping(amounts.first, amounts.second, code));
    table = doc.Resources().MojiKumiTableSet().Add(t, false);
    withTable = doc.AddParagraph("Table", [&](TXK::ParagraphSheet::Features& f) { f.MojiKumiTable.Set(table); });
  }

  // The model of the text, in the plain style, the table's paragraph when
  // asked.
  TXK::AutoPtr<TXK::TextModel> Text(const std::u16string& text, bool tabled = true) {
    TXK::AutoPtr<TXK::TextModel> m = doc.Model(text);
    txktest::SetStyle(*m, 0, static_cast<std::int32_t>(text.size()), plain);
    if (tabled)
      txktest::SetParagraph(*m, 0, m->GetLength(), withTable);
    return m;
  }
  // A style derived from the plain one.
  template <class Edit>
  TXK::StyleSheet::Handle Style(const char* name, Edit edit) {
    return doc.AddStyle(name, edit, plain);
  }

  txktest::ModelDocument doc;
  TXK::ConstAutoResource<TXK::VirtualFont> font;
  TXK::StyleSheet::Handle plain;
  TXK::ConstAutoResource<TXK::MojiKumiTable> table;
  TXK::ParagraphSheet::Handle withTable;
};

// One glyph per character of [start, end) of the model, one glyph-data run
// per character.
struct Line {
  Line(TXK::TextModel& model, std::int32_t start, std::int32_t end)
      : range(TXK::TextModelIterator(&model, start), TXK::TextModelIterator(&model, end)) {
    std::vector<unsigned short> units;
    TXK::Array<TXK::AutoPtr<TXK::ShadowStyles>> styles;
    for (std::int32_t p = start; p < end; ++p) {
      units.push_back(model.CharacterAt(p));
      buffer.AppendGlyph(model.CharacterAt(p), 0, 0, 0, 0, 0);
      TXK::AutoPtr<TXK::ShadowStyles> record(new TXK::ShadowStyles());
      record->SetIndex(p - start);
      styles.Append(record);
    }
    buffer.AppendCharacters(units);
    buffer.AppendStyledRun(end - start, end - start, styles, true);
  }
  TXK::GlyphAdjustments At(std::int32_t glyph) {
    auto& runs = buffer.SecondRun();
    const std::int32_t r = runs.RunIndexAt(glyph);
    const auto* record = dynamic_cast<const TXK::GlyphAdjustments*>(runs.RunData(r).Get());
    return record ? *record : TXK::GlyphAdjustments();
  }
  void Apply(std::int32_t layoutFlag = 0, bool boxMode = false) {
    TXK::GlyphGenerator::ApplyMojiKumi(buffer, range, layoutFlag, boxMode);
  }

  TXK::TextModelRange range;
  TXK::GlyphRunBuffer buffer;
};

// The fixture line's buffer holds one adjustment per glyph.
TEST(MojiKumiPass, FixtureLineHasOneAdjustmentPerGlyph) {
  Paragraph p;
  auto m = p.Text(u"\u6F22\u5B57");
  Line line(*m, 0, 2);
  EXPECT_EQ(line.buffer.GlyphCount(), 2);
  EXPECT_EQ(line.buffer.SecondRun().TotalLength(), 2);
  EXPECT_EQ(line.buffer.GlyphDataRun().TotalLength(), 2);
}

// Without a table a left aki of 0.5 still puts half an em before every
// glyph of its run; a run with no aki and no tsume is left alone.
TEST(MojiKumiPass, LeftAkiWithoutATable) {
  Paragraph p;
  const auto aki = p.Style("Aki", [](TXK::StyleSheet::Features& f) { f.LeftAki.Set(0.5f); });
  auto m = p.Text(u"\u6F22\u5B57\u304B\u306A", false);
  txktest::SetStyle(*m, 0, 2, aki);
  Line line(*m, 0, 4);
  line.Apply();
  const Real front[] = {0.5f * kSize, 0.5f * kSize, 0, 0};
  for (std::int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(line.At(i).frontFixed, front[i], 1e-5);
    EXPECT_NEAR(line.At(i).backFixed, 0, 1e-5);
  }
}

// Auto tsume goes only to a glyph whose natural advance is the font size.
TEST(MojiKumiPass, AutoTsumeOnlyForFullWidthGlyphs) {
  struct Case {
    const char16_t* text;
    Real front;
  };
  const Case cases[] = {
      // The bracket is full width: paragraph start 0.5 and tsume -0.5.
      {u"\u300C", (0.5f - 0.5f) * kSize},
      // The Latin letter is half width: its -0.25 is not applied.
      {u"A", 0.375f * kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.text[0]));
    Paragraph p;
    auto m = p.Text(c.text);
    Line line(*m, 0, 1);
    line.Apply();
    EXPECT_NEAR(line.At(0).frontFixed, c.front, 1e-5);
    EXPECT_EQ(line.At(0).containsAutoTsume, c.text[0] == u'\u300C');
  }
}

// The first glyph of the paragraph takes paragraph-start spacing, the first
// of a later line line-start spacing; box mode looks neither up but keeps
// auto tsume.
TEST(MojiKumiPass, ParagraphAndLineStartAndBoxMode) {
  struct Case {
    const char* name;
    std::int32_t start;
    bool boxMode;
    Real front;
  };
  // Text: bracket, ideograph, bracket, ideograph.
  const Case cases[] = {
      {"paragraph start", 0, false, (0.5f - 0.5f) * kSize},
      {"line start", 2, false, (0.125f - 0.5f) * kSize},
      {"box mode at the paragraph start", 0, true, -0.5f * kSize},
      {"box mode at a line start", 2, true, -0.5f * kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p;
    auto m = p.Text(u"\u300C\u6F22\u300C\u6F22");
    Line line(*m, c.start, c.start + 2);
    line.Apply(0, c.boxMode);
    EXPECT_NEAR(line.At(0).frontFixed, c.front, 1e-5);
    // The ideograph at the line end: its line-end spacing, none in box mode.
    EXPECT_NEAR(line.At(1).backFixed, c.boxMode ? 0 : 0.4375f * kSize, 1e-5);
  }
}

// A right aki on a tate-chu-yoko glyph followed by a kana is put before the
// kana; inside the group it stays on the glyph. A left aki of the group
// goes after the glyph before it.
TEST(MojiKumiPass, TateChuYokoAkiGoesToTheNeighbour) {
  Paragraph p;
  const auto tcy = p.Style("TCY", [](TXK::StyleSheet::Features& f) {
    f.BaselineDirection.Set(3);
    f.RightAki.Set(0.25f);
    f.LeftAki.Set(0.125f);
  });
  auto m = p.Text(u"\u6F2212\u304B\r", false);
  txktest::SetStyle(*m, 1, 3, tcy);
  Line line(*m, 0, 4);
  line.Apply();
  struct Expect {
    Real front, back;
  };
  const Expect expected[] = {
      {0, 0.125f * kSize},              // the left aki of '1'
      {0, 0.25f * kSize},               // '1': its right aki, its neighbour is in the group
      {0.125f * kSize, 0},              // '2': its left aki, its neighbour is in the group
      {0.25f * kSize, 0},               // the kana: the right aki of '2'
  };
  for (std::int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(line.At(i).frontFixed, expected[i].front, 1e-5);
    EXPECT_NEAR(line.At(i).backFixed, expected[i].back, 1e-5);
  }
}

// Next to a tate-chu-yoko group the neighbours are spaced as against class
// 14; inside the group the pair table applies.
TEST(MojiKumiPass, ClassFourteenNeighboursOfAGroup) {
  Paragraph p;
  const auto tcy = p.Style("TCY", [](TXK::StyleSheet::Features& f) { f.BaselineDirection.Set(3); });
  auto m = p.Text(u"\u6F2212\u304B\u306A");
  txktest::SetStyle(*m, 1, 3, tcy);
  Line line(*m, 0, 5);
  // The boundary test also asks about the cross direction.
  line.Apply(0x100);
  EXPECT_NEAR(line.At(0).backFixed, PairB(19, 14) * kSize, 1e-5);
  EXPECT_NEAR(line.At(1).frontFixed, 0, 1e-5);
  EXPECT_NEAR(line.At(2).backFixed, 0, 1e-5);
  EXPECT_NEAR(line.At(3).frontFixed, PairA(14, 15) * kSize, 1e-5);
  // Without the cross-direction question the group is no boundary: the
  // ideograph and the figure pair is absent from the table.
  Line plain(*m, 0, 5);
  plain.Apply(0);
  EXPECT_NEAR(plain.At(0).backFixed, 0, 1e-5);
  EXPECT_NEAR(plain.At(3).frontFixed, 0, 1e-5);
}

// A character the font shapes to no glyph is measured by the space's glyph;
// without that glyph the pass fails.
TEST(MojiKumiPass, NaturalAdvanceFallsBackToTheSpace) {
  Paragraph p;
  auto m = p.Text(u"\uFFFF");
  Line line(*m, 0, 1);
  const GridFont& font = dynamic_cast<const GridFont&>(*p.font.Get());
  TXK::StyleRunCursor cursor(line.range.begin, nullptr);
  TXK::MojiKumiGlyphSource source{&line.buffer, &line.range, 0, nullptr};
  TXK::MojiKumiSideData side;
  const TXK::MojiKumiCharacterContext context(0xFFFF, cursor, &side, 0, nullptr, &source, nullptr);
  Real advance = -1;
  TXK::GlyphGenerator::NaturalAdvance(advance, context);
  EXPECT_FLOAT_EQ(advance, 0.5f * kSize);
  const_cast<GridFont&>(font).hasSpace = false;
  try {
    TXK::GlyphGenerator::NaturalAdvance(advance, context);
    FAIL() << "no glyph for the space";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.Line(), 2132);
  }
}

// A whole paragraph in two lines: every glyph's spacing is what the fixture
// table gives for its classes and edges, with auto tsume on the full-width
// glyphs that have it.
TEST(MojiKumiPass, FixtureParagraphMatchesTheTable) {
  Paragraph p;
  const std::u16string text = u"\u300C\u6F22\u5B57\u3001\u304B\u306A\u3002\u300D\u6F22\r";
  auto m = p.Text(text);
  const std::int32_t total = static_cast<std::int32_t>(text.size());
  const std::int32_t breaks[][2] = {{0, 4}, {4, total}};
  for (const auto& b : breaks) {
    SCOPED_TRACE(b[0]);
    Line line(*m, b[0], b[1]);
    line.Apply();
    const std::int32_t n = b[1] - b[0];
    for (std::int32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const unsigned short c = text[std::size_t(b[0] + i)];
      const std::int32_t own = ClassOf(c);
      const bool lastBeforeBreak = b[0] + i == total - 2;
      Real front = 0;
      Real back = 0;
      if (i == 0)
        front = PairA(b[0] == 0 ? 18 : 17, own);
      else if (b[0] + i != total - 1)
        front = PairA(ClassOf(text[std::size_t(b[0] + i - 1)]), own);
      if (i == n - 1 || lastBeforeBreak)
        back = PairB(own, 17);
      else
        back = PairB(own, ClassOf(text[std::size_t(b[0] + i + 1)]));
      // Every character but the paragraph break is full width here.
      if (c != u'\r') {
        front += TsumeOf(c).first;
        back += TsumeOf(c).second;
      }
      EXPECT_NEAR(line.At(i).frontFixed, front * kSize, 1e-4);
      EXPECT_NEAR(line.At(i).backFixed, back * kSize, 1e-4);
    }
  }
}

}  // namespace
