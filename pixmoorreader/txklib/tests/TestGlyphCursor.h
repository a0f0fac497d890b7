// A style-run cursor for the glyph geometry's templates: a font over the
// font-engine stand-in at a size, with the run values a test sets.
#pragma once

#include "TXKGlyphGeometry.h"
#include "TXKGlyphOutlines.h"
#include "TXKTypewellFont.h"

namespace txktest {

struct TestGlyphCursor {
  TestGlyphCursor(const TXK::VirtualFont& font, TXK::Real size, std::int32_t direction = 0)
      : font_(font.Clone(), nullptr), direction_(direction) {
    font.GetFontMetrics(metrics_, direction != 0 ? 1 : 0, size, 1, 1);
  }

  std::int32_t GetOrientation() const { return direction_; }
  TXK::Real GetCharacterRotation() const { return rotation; }
  const TXK::ConstAutoResource<TXK::VirtualFont>& GetFont() const { return font_; }
  const TXK::FontGroupInfo& GetFontMetrics() const { return metrics_; }
  void GetGlyphRotation(TXK::Matrix& m) const {
    m = TXK::Matrix::MakeRotation(-rotation);
    if (direction_ == 2) m.Rotate(90);
  }
  TXK::Real GetBaselineShift() const { return baselineShift; }
  std::int32_t GetParagraphDirection() const { return paragraphDirection; }
  bool UseFractionalWidths() const { return fractional; }
  bool GetModelStateFlag() const { return modelStateFlag; }
  void GetFullGlyphMatrix(TXK::Matrix& m) const { m = fullGlyphMatrix; }
  // The run style a path sink begins with: the cursor's tag here.
  void FillRunStyle(int& style) const { style = styleTag; }

  TXK::Real rotation = 0;
  TXK::Real baselineShift = 0;
  TXK::Matrix scale;
  std::int32_t paragraphDirection = 0;
  std::int32_t composerEngine = 0;
  bool fractional = true;
  bool modelStateFlag = true;
  TXK::Matrix fullGlyphMatrix;
  int styleTag = 7;
  TXK::GlyphPaintRecord paint;

private:
  TXK::ConstAutoResource<TXK::VirtualFont> font_;
  TXK::FontGroupInfo metrics_;
  std::int32_t direction_;
};

// The pen positions the font's layout gives (each glyph's advance at the
// run's em size, along the line), for the test cursor.
inline void LayoutOriginsThroughFont(TestGlyphCursor& cursor, const TXK::VirtualFont& font,
                                     const TXK::Array<int>& glyphs, TXK::Array<TXK::Point<TXK::Real>>& origins,
                                     const TXK::Point<TXK::Real>& start, bool) {
  const std::int32_t d = cursor.GetOrientation();
  const std::array<TXK::Real, 2> em = TXK::MetricsEmSize(cursor.GetFontMetrics());
  TXK::FontEngineHandle instance;
  TXK::Point<TXK::Real> pen = start;
  if (d == 2) pen.x -= TXK::MetricsFirstExtent(cursor.GetFontMetrics()) * 0.5f;
  for (std::int32_t i = 0; i < glyphs.Length(); ++i) {
    origins.Append(pen);
    TXK::Point<TXK::Real> advance;
    TXK::FontBox box;
    font.GetGlyphExtent(glyphs[i], advance, box, d, em[0], em[1], instance);
    TXK::AlongLine(pen, d) += d == 0 ? advance.x : advance.y;
  }
  origins.Append(pen);
}

inline std::int32_t ComposerEngineOf(const TestGlyphCursor& cursor) { return cursor.composerEngine; }
inline TXK::Real ScaleXOf(const TestGlyphCursor& cursor) { return cursor.scale.a; }
inline TXK::Matrix GlyphRotationOf(const TestGlyphCursor& cursor) {
  TXK::Matrix m;
  cursor.GetGlyphRotation(m);
  return m;
}

// The run's paint record, as the test set it.
inline void FillRunPaint(const TestGlyphCursor& cursor, TXK::GlyphPaintRecord& record) { record = cursor.paint; }

}  // namespace txktest

template <>
struct TXK::RunStyleOf<txktest::TestGlyphCursor> {
  using type = int;
};
