#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKVirtualStrike.h"

namespace TXK {

// Glyph strikes of a line's previous composition that nobody else holds:
// while the scope stands, BuildGlyphStrikes on this thread refills them in
// turn (GlyphStrike::Refill) instead of making new ones. The strikes not
// taken go with the list.
class KeptGlyphStrikesScope {
public:
  using List = StaticArray<AutoPtr<VirtualStrike>, 4>;
  explicit KeptGlyphStrikesScope(List& kept);
  ~KeptGlyphStrikesScope();
  KeptGlyphStrikesScope(const KeptGlyphStrikesScope&) = delete;
  KeptGlyphStrikesScope& operator=(const KeptGlyphStrikesScope&) = delete;

  // The next kept strike, or none.
  static VirtualStrike* Take(AutoPtr<VirtualStrike>& out);

private:
  List* previousList_;
  std::int32_t previousNext_;
};

}  // namespace TXK
