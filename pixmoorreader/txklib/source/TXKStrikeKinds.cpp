// The strike classes that the strike factory makes from their stream tags.
#include "TXKGroupGlyphStrike.h"
#include "TXKGroupStrike.h"

namespace TXK {

namespace {

template <class S>
AutoPtr<VirtualStrike> Make() {
  return AutoPtr<VirtualStrike>(new S());
}

}  // namespace

void AddEngineStrikeKinds() {
  StrikeFactory::AddKind(kGroupGlyphStrikeTag, &Make<GroupGlyphStrike>);
}

}  // namespace TXK
