// The font resource interface, as far as this layer uses it: a named,
// streamable resource that compares its identity and its data. The fonts
// of the engine implement it.
#pragma once

#include "TXKNamedResource.h"

namespace TXK {

class VirtualFont : public TXKAlloc::Object, public MResource {
public:
  using MResource::HasSameNameAs;
  bool HasSameNameAs(const VirtualFont& other) const { return MResource::HasSameNameAs(other); }
  // Whether the other font carries the same tagged data.
  virtual bool IsEquivalentTo(const VirtualFont& other) const = 0;
};

}  // namespace TXK
