// Feature-presence answers a font keeps for its feature lists.
#pragma once

#include "kuxglue/KuxTypewell.h"

#include <cstdint>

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
  // Past kMaxAnswers tags the answers are no longer kept (asked again).
  void Record(const Kux_T_NMT::CKuxTypewellObject& dict, std::uint32_t tag, bool present);
  void Clear();

private:
  // Open addressing by the tag's hash; tag 0 marks a free slot.
  static constexpr std::int32_t kSlots = 128;
  static constexpr std::int32_t kMaxAnswers = 96;
  static std::uint32_t SlotOf(std::uint32_t tag) { return (tag * 2654435761u) >> 25; }

  Kux_T_NMT::CKuxTypewellObject dict_;
  std::int32_t count_ = 0;
  std::uint32_t tags_[kSlots] = {};
  bool present_[kSlots] = {};
};

}  // namespace TXK
