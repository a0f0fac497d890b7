// A Japanese fixture paragraph for the moji-kumi tests: a grid font whose
// codes from U+3000 are full width, a moji-kumi table kept beside it as
// plain maps (so expectations never ask the code under test), and lines of
// one glyph per character.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MojiKumiTableKit.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKParagraphSheet.h"
#include "TXKShadowStyles.h"
#include "TXKTypewellFont.h"
#include "TestTextModel.h"

namespace mojikumitest {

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
    for (const char* c = "Grid"; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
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
    if (!hasSpace) return false;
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
inline const std::map<unsigned short, std::int32_t> kClasses = {
    {0x300C, 1},                 // opening bracket
    {0x300D, 2},                 // closing bracket
    {0x3001, 6},                 // comma
    {0x3002, 7},                 // full stop
    {0x304B, 15}, {0x306A, 15},  // kana
    {0x6F22, 19}, {0x5B57, 19},  // ideographs
    {'1', 12},    {'2', 12},     // figures
    {'A', 27},
};
inline const std::map<std::pair<std::int32_t, std::int32_t>, std::pair<Real, Real>> kPairs = {
    {{18, 1}, {0, 0.5f}},     {{18, 19}, {0, 0.25f}},    {{18, 27}, {0, 0.375f}},   {{17, 1}, {0, 0.125f}},
    {{17, 19}, {0, 0.0625f}}, {{17, 15}, {0, 0.1875f}},  {{2, 17}, {-0.25f, 0}},    {{7, 17}, {0.3125f, 0}},
    {{19, 17}, {0.4375f, 0}}, {{1, 19}, {0.05f, 0.1f}},  {{19, 19}, {0.15f, 0.2f}}, {{19, 6}, {0.3f, 0.35f}},
    {{6, 15}, {0.4f, 0.45f}}, {{15, 15}, {0.55f, 0.6f}}, {{15, 7}, {0.65f, 0.7f}},  {{7, 2}, {0.75f, 0.8f}},
    {{2, 19}, {0.85f, 0.9f}}, {{19, 14}, {0.125f, 0}},   {{14, 15}, {0, 0.375f}},   {{15, 17}, {0.0625f, 0}},
    {{12, 14}, {0.3125f, 0}}, {{14, 12}, {0, 0.1875f}},
};
inline const std::map<unsigned short, std::pair<Real, Real>> kAutoTsume = {
    {0x300C, {-0.5f, 0}},
    {0x300D, {0, -0.5f}},
    {0x3001, {0, -0.25f}},
    {'A', {-0.25f, 0}},
};

inline Real PairB(std::int32_t first, std::int32_t second) {
  const auto it = kPairs.find({first, second});
  return it == kPairs.end() ? 0 : it->second.first;
}
inline Real PairA(std::int32_t first, std::int32_t second) {
  const auto it = kPairs.find({first, second});
  return it == kPairs.end() ? 0 : it->second.second;
}
inline std::int32_t ClassOf(unsigned short c) {
  const auto it = kClasses.find(c);
  return it == kClasses.end() ? -1 : it->second;
}
inline std::pair<Real, Real> TsumeOf(unsigned short c) {
  const auto it = kAutoTsume.find(c);
  return it == kAutoTsume.end() ? std::pair<Real, Real>{0, 0} : it->second;
}

inline TXK::MojiKumiSideData Side(Real v) {
  TXK::MojiKumiSideData s;
  s.minimum = v;
  s.desired = v;
  s.maximum = v;
  return s;
}

inline TXK::Array<unsigned short> Name(const std::u16string& text) {
  TXK::Array<unsigned short> out;
  for (const char16_t c : text) out.Append(static_cast<unsigned short>(c));
  return out;
}

// A document with the grid font, a run style of size 10, and a paragraph
// style holding the fixture table.
struct Paragraph {
  // Edits the data of each class pair of the table (ranges, priorities)
  // before it is stored.
  using PairEdit = std::function<void(std::int32_t, std::int32_t, TXK::MojiKumiData&)>;
  explicit Paragraph(const PairEdit& edit = {}) {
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
      if (edit) edit(classes.first, classes.second, data);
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
    if (tabled) txktest::SetParagraph(*m, 0, m->GetLength(), withTable);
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

}  // namespace mojikumitest
