// The text model, as far as this layer of the engine uses it: the update
// suspension count that the text editor raises while it changes the text.
// The document model completes the class.
#pragma once

#include <cstdint>

namespace TXK {

class TextModel {
public:
  void SuspendUpdates() { ++suspendCount_; }
  bool UpdatesSuspended() const { return suspendCount_ > 0; }

private:
  std::int32_t suspendCount_ = 0;
};

}  // namespace TXK
