/*
 * Loads source bytes a block at a time into one reused buffer for the inline Peek; an empty or
 * failed read sets a lasting end mark, so the source isn't read again.
 */
#include "TXKStreamReader.h"

namespace TXK {

StreamReader::StreamReader(VirtualFile& source) : source_(source), buffer_(8, true) { Refill(); }

StreamReader::~StreamReader() = default;

void StreamReader::Refill() {
  buffer_.Resize(kBlockSize);
  std::int32_t got = source_.Read(buffer_.Elements(), kBlockSize);
  if (got < 0) got = 0;
  if (got > kBlockSize) got = kBlockSize;
  buffer_.Resize(got);
  data_ = buffer_.Elements();
  count_ = got;
  position_ = 0;
  if (got == 0) endOfData_ = true;
}

int StreamReader::PeekAfterRefill() {
  if (!endOfData_) Refill();
  return position_ < count_ ? data_[position_] : -1;
}

}  // namespace TXK
