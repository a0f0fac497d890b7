// The two glyph passes that run before the line passes: each style run's
// tracking, and tab leaders laid on a grid so that the leaders of different
// lines line up.
#include <cmath>
#include <cstdint>
#include <vector>

#include "TXKFlatRun.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphGeometry.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

namespace {

void AddToRange(GlyphRunBuffer& buffer, std::int32_t kind, Real amount, std::int32_t first, std::int32_t end) {
  if (first >= end) return;
  GlyphRunBuffer::AdjustmentRuns& runs = buffer.SecondRun();
  TransformGlyphAdjustments(runs.PositionAt(first), runs.PositionAt(end), [&](const GlyphAdjustments& base) {
    return GlyphAdjustmentStep::AddedAlone(kind, amount, base);
  });
}

// The glyph the character starts, or -1 when it starts inside one.
std::int32_t ExactGlyphOf(const GlyphRunBuffer& buffer, std::int32_t character) {
  const GlyphPosition p = buffer.Mapping()->InputToOutput(character, 1, 0);
  return RealsClose(p.fraction, 0) ? p.index : -1;
}

}  // namespace

void GlyphGenerator::ApplyTracking(GlyphRunBuffer& buffer, const Array<TabAssignment>& tabList,
                                   const TextModelIterator& rangeStart) {
  GlyphRunBuffer::StyleRuns& runs = buffer.GlyphDataRun();
  const std::int32_t runCount = runs.RunCount();
  std::int32_t tab = 0;
  for (std::int32_t r = 0; r < runCount; ++r) {
    const std::int32_t f = runs.RunStart(r);
    const std::int32_t g = f + runs.RunLength(r);
    StyleRunCursor cursor(rangeStart, runs.DataAt(r));
    const Real tracking = cursor.GetTrackingAmount();

    if (cursor.IsTateChuYoko() && r + 1 < runCount) {
      StyleRunCursor next(rangeStart, runs.DataAt(r + 1));
      if (!next.IsTateChuYoko()) {
        // The group's tracking goes between its glyphs and before the next run.
        AddToRange(buffer, 4, tracking, f, g - 1);
        AddToRange(buffer, 2, tracking, g, g + 1);
        continue;
      }
    }

    // Tabs whose glyph lies before this run were passed by earlier runs.
    std::int32_t tabGlyph = -1;
    while (tab < tabList.Length()) {
      tabGlyph = buffer.Mapping()->InputToOutput(tabList[tab].position - rangeStart.Position(), 1, 0).index;
      if (tabGlyph >= f) break;
      ++tab;
    }
    if (tab < tabList.Length() && tabGlyph < g) {
      GlyphAdjustments fresh;
      fresh.backFixed = tracking;
      for (std::int32_t i = f; i < g; ++i)
        if (i != tabGlyph) buffer.ReplaceAdjustmentsAt(i, fresh);
      ++tab;
      continue;
    }
    AddToRange(buffer, 4, tracking, f, g);
  }
}

void GlyphGenerator::FillTabLeaders(GlyphRunBuffer& buffer, const Array<TabAssignment>& tabList,
                                    const TextModelIterator& rangeStart) {
  for (std::int32_t t = 0; t < tabList.Length(); ++t) {
    const TabAssignment& assignment = tabList[t];
    if (!assignment.hasLeader) continue;
    const std::int32_t offset = assignment.position - rangeStart.Position();
    const std::int32_t glyph = ExactGlyphOf(buffer, offset);
    if (glyph < 0 || glyph >= buffer.GlyphCount()) continue;

    GlyphRunBuffer::StyleRuns& runs = buffer.GlyphDataRun();
    const std::int32_t r = runs.RunIndexAt(glyph);
    if (r >= runs.RunCount()) continue;
    StyleRunCursor cursor(rangeStart, runs.DataAt(r));
    const ConstAutoResource<VirtualFont> font = cursor.GetFont();
    if (!font.Get()) continue;
    const std::int32_t direction = cursor.GetOrientation();
    const std::int32_t language = cursor.GetLanguage();
    GlyphGeometry leader;
    bool mapped = assignment.leader.Length() > 0;
    for (std::int32_t u = 0; u < assignment.leader.Length() && mapped; ++u) {
      std::int32_t id = 0;
      mapped = font.Get()->GetGlyphForCharacter(id, assignment.leader[u], direction, language);
      leader.Append(id);
    }
    if (!mapped) continue;

    leader.LayoutFromFont(Point<Real>{0, 0}, FlatRun<GlyphAdjustments>(), cursor, false);
    const Real W = leader.Boundaries.Length() ? leader.Boundaries[leader.Boundaries.Length() - 1] : 0;
    // A leader that takes no room, or runs backwards, cannot fill a grid.
    if (W <= kRealTolerance) continue;

    const double s = assignment.tabStart;
    const double w = assignment.width;
    // The last grid point at or before the tab start (within the tolerance).
    const double p = s + kRealTolerance < 0 ? 0 : std::floor((s + kRealTolerance) / W) * W;
    const double lead = W - (s - p);
    const double available = w - lead;
    const double q = available / W;
    const std::int32_t n = static_cast<std::int32_t>(q < 0 ? q - kRealTolerance : q + kRealTolerance);
    if (n < 1) continue;

    std::vector<std::int32_t> ids;
    ids.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(leader.Length()));
    for (std::int32_t k = 0; k < n; ++k)
      for (std::int32_t u = 0; u < leader.Length(); ++u) ids.push_back(leader[u]);
    const Real trailing = static_cast<Real>(available - n * static_cast<double>(W));
    buffer.ReplaceGlyphAtCharacter(offset, ids, trailing);
    if (std::fabs(lead) > kRealTolerance) {
      GlyphAdjustments first;
      first.frontFixed = static_cast<Real>(lead);
      // A single leader glyph is also the last: it keeps the trailing space.
      if (ids.size() == 1 && std::fabs(trailing) > kRealTolerance) first.backFixed = trailing;
      buffer.ReplaceAdjustmentsAt(glyph, first);
    }
  }
}

}  // namespace TXK
