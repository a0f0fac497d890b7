#include "TXKRenderedText.h"

namespace TXK {

void RenderedText::NotifyUndoDone() {
  if (!HasState())
    return;
  // The callback lives on the stack, so it goes also when the update throws.
  AlwaysContinueCallback always;
  DamageRecord whole;
  SetWholeTextDamage(whole);
  TextDamaged(whole, &always);
}

}  // namespace TXK
