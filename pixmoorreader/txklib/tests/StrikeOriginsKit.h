// The glyph origins found below a strike, for tests that compare a tree's
// glyphs before and after a move or a rebuild.
#pragma once

#include <cstdint>
#include <vector>

#include "TXKGlyphStrike.h"
#include "TXKVirtualStrike.h"

namespace striketest {

// Every glyph origin below the strike, in tree order.
inline std::vector<TXK::Point<TXK::Real>> GlyphOrigins(TXK::VirtualStrike& strike) {
  std::vector<TXK::Point<TXK::Real>> out;
  if (auto* glyphs = dynamic_cast<TXK::GlyphStrike*>(&strike)) {
    for (std::int32_t i = 0; i < glyphs->GlyphCount(); ++i) out.push_back(glyphs->GlyphOrigin(i));
    return out;
  }
  if (strike.ChildCount() == 0) return out;
  for (auto* n = strike.Children().First(); n != strike.Children().Sentinel(); n = n->next) {
    const std::vector<TXK::Point<TXK::Real>> more = GlyphOrigins(*TXK::StrikeList::Value(n));
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

}  // namespace striketest
