// Run data for run-array tests: an int that merges with an equal int, and
// a flag for data that belongs to a run as a whole.
#pragma once

#include "TXKBaseUndoRun.h"

namespace txktest {

class TestRunData : public TXK::BaseUndoRunData {
public:
  explicit TestRunData(int value = 0, bool valued = false) : value(value), valued(valued) {}
  // Both the value and the flag must match: Data(3) merges with Data(3), but not with Data(4) or
  // Data(3, true). Data of another type makes the cast null and is refused.
  bool CanMergeWith(const TXK::BaseUndoRunData& next) const override {
    const auto* other = dynamic_cast<const TestRunData*>(&next);
    return other && other->value == value && other->valued == valued;
  }
  bool HasValue() const override { return valued; }
  void Stream(TXK::Stream&) override {}
  int value;
  bool valued;
};

class TestRunDataFactory : public TXK::RunDataFactory {
public:
  TXK::AutoPtr<TXK::BaseUndoRunData> Create() override {
    return TXK::AutoPtr<TXK::BaseUndoRunData>(TXK::AutoPtr<TestRunData>(new TestRunData()));
  }
  TXK::AutoPtr<TXK::BaseUndoRunData> CreateCopy(const TXK::BaseUndoRunData& data) override {
    // The reference cast throws std::bad_cast for data of another type, where CanMergeWith just
    // answers false.
    const auto& d = dynamic_cast<const TestRunData&>(data);
    return TXK::AutoPtr<TXK::BaseUndoRunData>(TXK::AutoPtr<TestRunData>(new TestRunData(d.value, d.valued)));
  }
};

inline TXK::AutoPtr<TXK::BaseUndoRunData> Data(int value, bool valued = false) {
  return TXK::AutoPtr<TXK::BaseUndoRunData>(TXK::AutoPtr<TestRunData>(new TestRunData(value, valued)));
}

inline TXK::AutoPtr<TXK::RunDataFactory> Factory() {
  return TXK::AutoPtr<TXK::RunDataFactory>(TXK::AutoPtr<TestRunDataFactory>(new TestRunDataFactory()));
}

// The cast is unchecked, so the runs must hold TestRunData, as those made by Data and Factory do,
// and the run must exist and have data.
inline int ValueOf(const TXK::BaseUndoRun& runs, int run) {
  return static_cast<const TestRunData*>(runs.RunData(run).Get())->value;
}

}  // namespace txktest
