// Feature-presence answers a font keeps for its feature lists.
#pragma once

#include "kuxglue/KuxTypewell.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace TXK {

// A font dictionary's answers to "has the feature" (no script, the default
// language), kept by its font so that run after run asks the engine once
// per tag. Answers for another dictionary are dropped on first use; the
// memo keeps a count on its dictionary, so no other one can take its
// address while the answers stand.
class FeaturePresenceMemo {
public:
  // 1 present, 0 absent, -1 not asked yet.
  std::int32_t Find(const Kux_T_NMT::CKuxTypewellObject& dict, std::uint32_t tag) const;
  void Record(const Kux_T_NMT::CKuxTypewellObject& dict, std::uint32_t tag, bool present);
  void Clear() {
    dict_ = Kux_T_NMT::CKuxTypewellObject();
    answers_.clear();
  }

private:
  Kux_T_NMT::CKuxTypewellObject dict_;
  std::vector<std::pair<std::uint32_t, bool>> answers_;
};

}  // namespace TXK
