// The engine's abstract input file, which the importer's file adapters
// implement; and a file over bytes in memory.
#pragma once

#include <cstdint>
#include <cstring>

#include "TXKAlloc.h"

namespace TXK {

class VirtualFile : public TXKAlloc::Object {
public:
  virtual ~VirtualFile() {}
  virtual bool IsAtEnd() = 0;
  // Copies up to count bytes; 0 at the end.
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual std::int32_t GetSize() = 0;
};

// Reads bytes the caller keeps alive; writes nothing.
class MemoryFile : public VirtualFile {
public:
  MemoryFile(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  bool IsAtEnd() override { return position_ >= size_; }
  std::int32_t Read(void* buffer, std::int32_t count) override {
    if (count <= 0 || position_ >= size_) return 0;
    std::size_t n = size_ - position_;
    if (n > static_cast<std::size_t>(count)) n = static_cast<std::size_t>(count);
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return static_cast<std::int32_t>(n);
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int32_t GetSize() override { return size_ > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(size_); }

private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace TXK
