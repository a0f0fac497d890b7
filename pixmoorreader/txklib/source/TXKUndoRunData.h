// Run data: the record one run of a run array carries for all its
// characters.
#pragma once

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

}  // namespace TXK
