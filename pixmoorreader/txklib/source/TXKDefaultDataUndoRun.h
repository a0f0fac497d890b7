// A run array that keeps the default datum it was made with, for run data
// whose factory default leaves fields to the caller.
#pragma once

#include "TXKAutoPtr.h"
#include "TXKBaseUndoRun.h"

namespace TXK {

// Runs whose data merge join after edits; a new run inserted by length
// takes the factory's default.
template <class T>
class DefaultDataUndoRun : public BaseUndoRun {
public:
  DefaultDataUndoRun(const AutoPtr<UndoContext>& context, const AutoPtr<RunDataFactory>& factory,
                     const AutoPtr<T>& defaultData)
      : BaseUndoRun(context, factory, 0, 0), defaultData_(defaultData) {}
  DefaultDataUndoRun(const DefaultDataUndoRun& source, const AutoPtr<UndoContext>& context,
                     const Array<ExclusiveRange<std::int32_t>>& ranges)
      : BaseUndoRun(source, context, ranges), defaultData_(source.defaultData_) {}

  const T* DataAt(std::int32_t run) const { return static_cast<const T*>(RunData(run).Get()); }
  // A copy of the datum the array was made with; without one, the factory's.
  T DefaultData() const {
    if (defaultData_) return *defaultData_;
    const AutoPtr<BaseUndoRunData> made = Factory() ? Factory()->Create() : AutoPtr<BaseUndoRunData>();
    const T* value = dynamic_cast<const T*>(made.Get());
    return value ? *value : T();
  }
  const AutoPtr<T>& DefaultDataHandle() const { return defaultData_; }

private:
  AutoPtr<T> defaultData_;
};

}  // namespace TXK
