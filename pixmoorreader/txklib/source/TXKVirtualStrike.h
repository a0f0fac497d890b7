// The root class of the rendered strike tree, as far as the forest iterator
// needs it. Slots 0-5 are the streamable interface's; the strike's other
// operations are placed around these four by the strike tree's own code.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKList.h"
#include "TXKStreamable.h"

namespace TXK {

class VirtualStrike;
using StrikeList = List<AutoPtr<VirtualStrike>>;

// A place in the strike tree: the list, the node holding the strike, and an
// index word that no iterator operation reads.
struct StrikeCursor {
  StrikeList* list = nullptr;
  StrikeList::NodeBase* node = nullptr;
  std::int32_t index = 0;
};

class VirtualStrike : public TXKAlloc::Object, public MStreamable {
public:
  ~VirtualStrike() override {}
  // Where the strike's parent sits: the list holding the parent and its node
  // (null at the top level).
  virtual void ParentCursor(StrikeCursor& cursor) const = 0;
  // Records that place after an insertion.
  virtual void SetParentCursor(StrikeList* list, StrikeList::NodeBase* node, std::int32_t index) = 0;
  virtual std::int32_t ChildCount() const = 0;
  // The strike's own list of children.
  virtual StrikeList* ChildList() = 0;
};

}  // namespace TXK
