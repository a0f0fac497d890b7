/*
 * Finds, marks and drops the entry of a shared array that a reference names by its serial number,
 * which need not equal the entry's position. A search stores the position it finds as a hint for
 * later lookups. An empty reference has serial -1 and no array.
 */
#include "TXKResource.h"

namespace TXK {

void RaiseResourceGone() { throw BadPointerException("txklib/source/TXKResource", 210); }
void RaiseNoOwningSet() { throw ProgrammerException("txklib/source/TXKResource", 262); }

void SharedResourceRef::Init(std::int32_t serial, BaseArray* entries, const EntryAccess* access,
                             const AutoPtr<bool>& setFlag, std::int32_t hint) {
  serial_ = serial;
  entries_ = entries;
  access_ = access;
  setFlag_ = setFlag;
  hint_ = hint;
}

void SharedResourceRef::Reset() {
  serial_ = -1;
  entries_ = nullptr;
  access_ = nullptr;
  setFlag_.SetNullCounter();
  hint_ = -1;
}

std::int32_t SharedResourceRef::FindEntryIndex() {
  if (!entries_) return -1;
  const std::int32_t length = entries_->Length();
  std::int32_t found = -1;
  // The serial doubles as a first guess at the index: serial 7 is tried at position 7, and the
  // scan runs only if another entry sits there or the array is shorter.
  if (serial_ >= 0 && serial_ < length && At(serial_)->serial == serial_) {
    found = serial_;
  } else {
    for (std::int32_t i = 0; i < length; ++i)
      if (At(i)->serial == serial_) {
        found = i;
        break;
      }
  }
  if (found >= 0) hint_ = found;
  return found;
}

// The hint missed: the last position, then by serial number.
std::int32_t SharedResourceRef::LocateElsewhere() {
  if (serial_ < 0) return -1;
  const std::int32_t length = entries_->Length();
  // For an empty array last is 0, which fails the test below, so no entry is read.
  const std::int32_t last = length > 0 ? length - 1 : 0;
  if (last < length && At(last)->serial == serial_) {
    hint_ = last;
    return last;
  }
  return FindEntryIndex();
}

bool SharedResourceRef::SetStreamMark(bool mark) {
  SharedEntryState* entry = At(EntryPosition());
  const unsigned char value = mark ? 1 : 0;
  const bool changed = entry->streamMark != value;
  entry->streamMark = value;
  return changed;
}

std::int32_t SharedResourceRef::StreamIndex() {
  if (IsSetGone()) return -1;
  const std::int32_t position = Locate();
  if (position < 0) return -1;
  // Counts the marked entries ahead of this one: marks 1, 0, 1 before position 3 give 2. The
  // entry's own mark is not looked at.
  std::int32_t marked = 0;
  for (std::int32_t i = 0; i < position; ++i)
    if (At(i)->streamMark) ++marked;
  return marked;
}

void SharedResourceRef::DropEntry() {
  if (!IsSetGone()) {
    const std::int32_t position = Locate();
    if (position >= 0) {
      // Reset nulls both members, so the drop has to work from these locals.
      BaseArray* entries = entries_;
      const EntryAccess* access = access_;
      // Empty first: the dropped resource may reach this reference again.
      AutoPtr<bool> flag(setFlag_);
      ReleaseSetFlag();
      Reset();
      access->drop(entries, position);
      return;
    }
  }
  ReleaseSetFlag();
  Reset();
}

}  // namespace TXK
