// A line for the glyph generator's passes: a model "xx" + the line's text
// (so the range starts at 2), one glyph per character, and style runs over
// the line, each with its own sheet. The font maps every unit below U+FFF0
// to a glyph of the same number and advances '.' by 3, '-' by 4 and every
// other glyph by 6.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKStyleRunCursor.h"
#include "TXKTypewellFont.h"
#include "TestTextModel.h"

namespace txktest {

class LinePassFont : public TXK::TypewellFont {
public:
  LinePassFont() {
    TXK::TypewellFontIdentifier id;
    for (const char* c = "LinePass"; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
    SetName(id);
  }
  LinePassFont(const LinePassFont&) = default;

  // The advance does not depend on the font size, so expected positions stay the same whatever
  // size a line is given.
  static TXK::Real Advance(std::int32_t glyph) { return glyph == '.' ? 3 : glyph == '-' ? 4 : 6; }

  // Starts from a default record, so scaling never builds on what the caller passed in.
  void GetFontMetrics(TXK::FontGroupInfo& out, std::int32_t, TXK::Real size, TXK::Real horizontalScale,
                      TXK::Real verticalScale) const override {
    out = TXK::FontGroupInfo();
    out.ScaleTo(size, horizontalScale, verticalScale);
  }
  // On false the glyph argument is left as it was.
  bool GetGlyphForCharacter(std::int32_t& glyph, std::uint32_t character, std::int32_t, std::int32_t) const override {
    if (character >= 0xFFF0) return false;
    glyph = static_cast<std::int32_t>(character);
    return true;
  }
  // Appends one position more than there are glyphs, the last being the pen after the final glyph:
  // "a." from 0 gives 0, 6, 9. What the array already holds stays in front.
  void PositionGlyphsRounded(TXK::Array<TXK::Point<TXK::Real>>& positions, const TXK::Array<std::int32_t>& glyphs,
                             std::int32_t first, std::int32_t end, TXK::Point<TXK::Real> pen, TXK::StyleRunCursor&,
                             void*) const override {
    for (std::int32_t i = first; i < end; ++i) {
      positions.Append(pen);
      pen.x += Advance(glyphs[i]);
    }
    positions.Append(pen);
  }
  TXK::AutoPtr<TXK::VirtualFont> Clone() const override {
    return TXK::AutoPtr<TXK::VirtualFont>(new LinePassFont(*this));
  }
};

// One style run of the line: its text and its sheet's settings.
struct RunSpec {
  std::u16string text;
  // Runs after the line's own settings, so it can override them, the baseline direction for
  // example. The default changes nothing.
  std::function<void(TXK::StyleSheet::Features&)> edit = [](TXK::StyleSheet::Features&) {};
  // Zero leaves the record's orientation marked as not set.
  std::int32_t orientation = 0;
};

struct PassLine {
  explicit PassLine(const std::vector<RunSpec>& runs, TXK::Real size = 10) {
    font = doc.Resources().FindOrAddFont(TXK::AutoPtr<TXK::VirtualFont>(new LinePassFont()));
    for (const RunSpec& r : runs) text += r.text;
    model = doc.Model(u"xx" + text);
    // Counts from the start of the line, while the model has two characters in front: glyph 0
    // belongs to model position 2. Code that mixes the two countings gives wrong results here.
    std::int32_t at = 0;
    int n = 0;
    for (const RunSpec& r : runs) {
      // The running number keeps the names apart, so that two runs with equal settings still have
      // separate sheets.
      const std::string name = "Run" + std::to_string(n++);
      const TXK::StyleSheet::Handle style = doc.AddStyle(name.c_str(), [&](TXK::StyleSheet::Features& f) {
        f.Font.Set(font);
        f.FontSize.Set(size);
        f.BaselineDirection.Set(1);
        r.edit(f);
      });
      const std::int32_t length = static_cast<std::int32_t>(r.text.size());
      SetStyle(*model, 2 + at, 2 + at + length, style);
      // The UTF-16 unit itself serves as the glyph number, which agrees with the font's mapping. A
      // surrogate pair would become two glyphs.
      for (std::int32_t k = 0; k < length; ++k) buffer.AppendGlyph(r.text[static_cast<std::size_t>(k)], 0, 0, 0, 0, 0);
      buffer.AppendCharacters(
          std::span<const unsigned short>(reinterpret_cast<const unsigned short*>(r.text.data()), r.text.size()));
      TXK::AutoPtr<TXK::ShadowStyles> record(new TXK::ShadowStyles());
      // The record's index is the run's start within the line, without the two leading characters
      // of the model.
      record->index = at;
      record->orientation = r.orientation;
      record->orientationSet = r.orientation != 0;
      TXK::Array<TXK::AutoPtr<TXK::ShadowStyles>> styles(0, 1);
      styles.Append(record);
      buffer.AppendStyledRun(length, length, styles, true);
      at += length;
    }
    // Has to wait until all runs are appended, since the count must cover the whole line. Tests
    // that need other starting amounts replace them afterwards.
    buffer.ResetAdjustments(buffer.GlyphCount());
  }

  TXK::TextModelIterator Start() const { return TXK::TextModelIterator(model.Get(), 2); }
  // Half open: it starts after the "xx" and ends one past the last character, so "ab c" covers
  // model positions 2 to 6.
  TXK::TextModelRange Range() const {
    return TXK::TextModelRange(Start(),
                               TXK::TextModelIterator(model.Get(), 2 + static_cast<std::int32_t>(text.size())));
  }
  TXK::GlyphAdjustments At(std::int32_t glyph) { return buffer.AdjustmentsAt(glyph); }

  // Declared first and so destroyed last, after the model and the font handle obtained through it.
  ModelDocument doc;
  TXK::ConstAutoResource<TXK::VirtualFont> font;
  std::u16string text;
  TXK::AutoPtr<TXK::TextModel> model;
  TXK::GlyphRunBuffer buffer;
};

// The four amounts of every glyph of the line, and its fixed-advance flag
// when asked.
inline void ExpectAdjustments(PassLine& line, const std::vector<TXK::GlyphAdjustments>& expected,
                              bool fixedAdvanceToo = false) {
  // Stops this helper before a wrong count could lead to indexing past either side; the calling
  // test itself goes on.
  ASSERT_EQ(line.buffer.GlyphCount(), static_cast<std::int32_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const TXK::GlyphAdjustments a = line.At(static_cast<std::int32_t>(i));
    EXPECT_NEAR(a.frontScale, expected[i].frontScale, 1e-4);
    EXPECT_NEAR(a.backScale, expected[i].backScale, 1e-4);
    EXPECT_NEAR(a.frontFixed, expected[i].frontFixed, 1e-4);
    EXPECT_NEAR(a.backFixed, expected[i].backFixed, 1e-4);
    // Compares the flag alone; a test that cares about the fixed advance's value has to check it
    // itself.
    if (fixedAdvanceToo) {
      EXPECT_EQ(a.fixedAdvanceSet, expected[i].fixedAdvanceSet);
    }
  }
}

// The fields not named here, such as the fixed advance and the auto-tsume flag, keep their
// defaults.
inline TXK::GlyphAdjustments Adjust(TXK::Real frontScale, TXK::Real backScale, TXK::Real frontFixed,
                                    TXK::Real backFixed) {
  TXK::GlyphAdjustments a;
  a.frontScale = frontScale;
  a.backScale = backScale;
  a.frontFixed = frontFixed;
  a.backFixed = backFixed;
  return a;
}

// The position counts in the model, so the tab in "ab\tcd e" is at 4, not 2. An empty leader
// leaves hasLeader false.
inline TXK::TabAssignment Tab(std::int32_t position, TXK::Real width, TXK::Real start, const std::u16string& leader) {
  TXK::TabAssignment t;
  t.position = position;
  t.width = width;
  t.tabStart = start;
  for (char16_t u : leader) t.leader.Append(static_cast<unsigned short>(u));
  t.hasLeader = !leader.empty();
  return t;
}

}  // namespace txktest
