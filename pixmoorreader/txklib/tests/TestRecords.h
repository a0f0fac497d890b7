// Streamable records for the container, stream and factory tests.
#pragma once

#include "TXKAlloc.h"
#include "TXKStream.h"
#include "TXKStreamable.h"

namespace txktest {

struct Record : TXKAlloc::Object, TXK::MStreamable {
  // Counts the records alive, copies included, in one counter for the whole program; assignment
  // leaves it unchanged.
  static inline int live = 0;
  explicit Record(int v = 0) : value(v) { ++live; }
  Record(const Record& other) : TXKAlloc::Object(), TXK::MStreamable(), value(other.value) { ++live; }
  Record& operator=(const Record&) = default;
  ~Record() override { --live; }
  void Stream(TXK::Stream& stream) override {
    // In mode 2 nothing is streamed, so the value stays as it was.
    if (stream.mode != 2) stream.StreamInteger(&value, TXK::StreamKey{"Value", 0, 2});
  }
  bool operator==(const Record& other) const { return value == other.value; }
  int value;
};

// A streamable type unrelated to Record, with no data to stream.
struct OtherRecord : TXKAlloc::Object, TXK::MStreamable {
  void Stream(TXK::Stream&) override {}
};

}  // namespace txktest
