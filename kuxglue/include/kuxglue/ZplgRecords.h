// Procedure records handed to the graphics manager's creation procedures,
// shared by the glue and the graphics-manager stand-in. A record is a size
// word followed by procedure slots in a fixed order. Slots hold addresses, so
// on a 64-bit build each is 8 bytes wide and the size word is padded to 8;
// the size word holds the record's real size in this layout, and the
// receiving side refuses a record whose size word differs.
#pragma once

#include <cstdint>
#include <cstring>

template <int Slots>
struct ZplgProcRecord {
  static constexpr int kSlots = Slots;
  uint32_t size;
  uint32_t reserved;
  void (*slot[Slots])();  // slot[i] is word i + 1

  // Word n (1 = the first after the size word) as a procedure of type F.
  template <class F>
  F Word(int n) const {
    return reinterpret_cast<F>(slot[n - 1]);
  }
  template <class F>
  void SetWord(int n, F f) {
    slot[n - 1] = reinterpret_cast<void (*)()>(f);
  }
};

// Delete, eight segment procedures, 49 port procedures.
using ZplgPortSegmentRecord = ZplgProcRecord<58>;
// Delete, ten colour-conversion procedures.
using ZplgColorConvRecord = ZplgProcRecord<11>;
// Nineteen words after the size word; the five handler procedures are words 5 to 9.
using ZplgFlattenerEventsRecord = ZplgProcRecord<19>;

static_assert(sizeof(void (*)()) != 8 || sizeof(ZplgPortSegmentRecord) == 472);
static_assert(sizeof(void (*)()) != 8 || sizeof(ZplgColorConvRecord) == 96);
static_assert(sizeof(void (*)()) != 8 || sizeof(ZplgFlattenerEventsRecord) == 160);

template <class R>
void ZplgInitRecord(R& record) {
  std::memset(&record, 0, sizeof record);
  record.size = sizeof record;
}

template <class R>
bool ZplgRecordSizeOK(const void* record) {
  if (!record) return false;
  uint32_t size = 0;
  std::memcpy(&size, record, sizeof size);
  return size == sizeof(R);
}
