// The glyphs of a composed text, walked out of its strike tree, for the
// tests that compare positions with outside shapers.
#pragma once

#include <cstdint>
#include <vector>

#include "TXKGlyphStrike.h"
#include "TXKVirtualStrike.h"

namespace txktest {

// Glyph ids and origins, in strike order.
struct PlacedGlyphs {
  std::vector<int> ids;
  std::vector<TXK::Point<TXK::Real>> origins;
};

inline void CollectGlyphs(TXK::StrikeList& list, PlacedGlyphs& out) {
  for (TXK::StrikeList::NodeBase* n = list.First(); n != list.Sentinel(); n = n->next) {
    TXK::VirtualStrike* strike = TXK::StrikeList::Value(n).Get();
    if (strike == nullptr) continue;
    if (auto* glyphs = dynamic_cast<TXK::GlyphStrike*>(strike)) {
      const TXK::GlyphGeometry& g = glyphs->Glyphs();
      for (std::int32_t i = 0; i < g.Length() && i < g.Origins.Length(); ++i) {
        out.ids.push_back(g[i]);
        out.origins.push_back(g.Origins[i]);
      }
    } else if (strike->ChildCount() > 0) {
      CollectGlyphs(strike->Children(), out);
    }
  }
}

}  // namespace txktest
