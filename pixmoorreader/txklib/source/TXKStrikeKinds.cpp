// The strike classes that the strike factory makes from their stream tags.
#include "TXKGroupCharacterStrike.h"
#include "TXKGlyphStrike.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKGroupStrike.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStrike.h"

namespace TXK {

namespace {

// Each instantiation is a plain function without arguments, so its address can be stored as a
// Maker.
template <class S>
AutoPtr<VirtualStrike> Make() {
  return AutoPtr<VirtualStrike>(new S());
}

}  // namespace

// A repeated call is harmless, because AddKind ignores a short tag that it already holds. A new
// class needs its own line here, with its tag and maker paired.
void AddEngineStrikeKinds() {
  StrikeFactory::AddKind(kRowColStrikeTag, &Make<RowColStrike>);
  StrikeFactory::AddKind(kPathSelectGroupCharacterStrikeTag, &Make<PathSelectGroupCharacterStrike>);
  StrikeFactory::AddKind(kBoxSelectGroupCharacterStrikeTag, &Make<BoxSelectGroupCharacterStrike>);
  StrikeFactory::AddKind(kGroupGlyphStrikeTag, &Make<GroupGlyphStrike>);
  StrikeFactory::AddKind(kGlyphStrikeTag, &Make<GlyphStrike>);
  StrikeFactory::AddKind(kSegmentStrikeTag, &Make<SegmentStrike>);
}

}  // namespace TXK
