// The element list a path hands to the graphics manager's offset
// procedure: points and kinds (0 move, 1 line, 2 curve, each curve point
// recorded with kind 2), 64 of each held inline, two broker memory blocks
// beyond.
#pragma once

#include <cstdint>
#include <memory>

#include "TXKBezier.h"

namespace Kux_T_NMT {
class CKuxMemoryBlock;
}  // namespace Kux_T_NMT

namespace TXK {

class ZplgPathBuffer {
public:
  static constexpr std::int32_t kInlineElements = 64;

  // Room for the elements needed: when they reach the capacity it becomes
  // twice the elements needed, in broker memory.
  explicit ZplgPathBuffer(std::int32_t elementsNeeded);
  ~ZplgPathBuffer();
  ZplgPathBuffer(const ZplgPathBuffer&) = delete;
  ZplgPathBuffer& operator=(const ZplgPathBuffer&) = delete;

  void MoveTo(Point<Real> p);
  // Before any move: the broker error "no current point".
  void LineTo(Point<Real> p);
  void CurveTo(Point<Real> p1, Point<Real> p2, Point<Real> p3);

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return capacity_; }
  bool UsesBrokerMemory() const { return pointBlock_ != nullptr; }
  const float* Points() const { return points_; }
  const std::int32_t* Kinds() const { return kinds_; }

private:
  void Reserve(std::int32_t elementsNeeded);
  void Add(Point<Real> p, std::int32_t kind);

  float inlinePoints_[2 * kInlineElements] = {};
  std::int32_t inlineKinds_[kInlineElements] = {};
  float* points_ = inlinePoints_;
  std::int32_t* kinds_ = inlineKinds_;
  std::int32_t count_ = 0;
  std::int32_t lastMove_ = -1;
  std::int32_t capacity_ = kInlineElements;
  std::unique_ptr<Kux_T_NMT::CKuxMemoryBlock> pointBlock_;
  std::unique_ptr<Kux_T_NMT::CKuxMemoryBlock> kindBlock_;
};

}  // namespace TXK
