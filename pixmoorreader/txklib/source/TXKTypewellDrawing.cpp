// The font's draw (slot 36) and outline (slot 37) operations: a placed run
// through the engine's text objects, with the run's paint from its style.
#include "TXKGlyphOutlines.h"
#include "TXKGlyphStrike.h"
#include "TXKGraphicsManagerPort.h"
#include "TXKStyleRunCursor.h"
#include "TXKTypewellFont.h"

namespace TXK {

Array<Real> TypewellFont::DesignValues() const {
  Array<Real> values;
  for (std::int32_t i = 0; i < identifier_.mmAxis.Length(); ++i)
    values.Append(static_cast<Real>(identifier_.mmAxis[i]) / 65536.0f);
  return values;
}

void TypewellFont::DrawGlyphs(const GlyphGeometry& run, std::int32_t first, std::int32_t end,
                              Kux_T_NMT::KuxContainer port, StyleRunCursor& cursor,
                              const GlyphDrawParameters* paint) const {
  DrawGlyphsOf(*this, run, first, end, port, cursor, paint, DesignValues());
}

void TypewellFont::GetGlyphOutlines(const GlyphGeometry& run, std::int32_t first, std::int32_t end, PathSink& sink,
                                    StyleRunCursor& cursor) const {
  GetGlyphOutlinesOf(*this, run, first, end, sink, cursor, DesignValues());
}

}  // namespace TXK
