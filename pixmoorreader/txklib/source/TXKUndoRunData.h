// Run data: the record one run of a run array carries for all its
// characters.
#pragma once

#include <typeinfo>

#include "TXKAlloc.h"
#include "TXKStreamable.h"

namespace TXK {

class BaseUndoRunData : public TXKAlloc::Object, public MStreamable {
public:
  // Whether this data may stand for the next run's characters too; the
  // joined run keeps this (the left) data.
  virtual bool CanMergeWith(const BaseUndoRunData& next) const = 0;
  // Whether the data belongs to the run as a whole, so a piece of the run
  // must not carry it alone.
  virtual bool HasValue() const = 0;
};

// The data as one kind, or null. A run array holds data of exactly its own
// kind, so the exact type is tried first; the cast answers for any other.
template <class Data>
const Data* RunDataOfKind(const BaseUndoRunData* data) {
  if (data && typeid(*data) == typeid(Data)) [[likely]]
    return static_cast<const Data*>(data);
  return dynamic_cast<const Data*>(data);
}

}  // namespace TXK
