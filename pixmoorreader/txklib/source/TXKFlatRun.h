// A run array flattened into two plain arrays (data and lengths), for
// streaming and for building run arrays.
#pragma once

#include <algorithm>
#include <cstdint>

#include "TXKArray.h"
#include "TXKBaseUndoRun.h"
#include "TXKException.h"
#include "TXKRange.h"
#include "TXKStream.h"
#include "TXKStreamable.h"

namespace TXK {

inline constexpr const char* kFlatRunSource = "txklib/source/TXKFlatRun";
// Read arrays whose lengths differ, or a negative run length.
inline constexpr std::int32_t kFlatRunMismatch = 1;

template <class T>
class FlatRun : public MStreamable {
public:
  FlatRun() : data(32), lengths(32, true) {}
  FlatRun(const FlatRun& other) : MStreamable(), data(8), lengths(8, true) {
    data = other.data;
    lengths = other.lengths;
  }
  FlatRun& operator=(const FlatRun& other) {
    if (this != &other) {
      data = other.data;
      lengths = other.lengths;
    }
    return *this;
  }
  explicit FlatRun(const UndoRun<T>& runs)
      : data(std::max<std::int32_t>(runs.RunCount(), 1)), lengths(std::max<std::int32_t>(runs.RunCount(), 1), true) {
    Array<ExclusiveRange<std::int32_t>> whole;
    whole.Append(ExclusiveRange<std::int32_t>{0, runs.TotalLength(), false});
    AppendRanges(runs, whole);
  }

  // Appends the pieces of runs inside each range (clamped into the text);
  // a piece cut from a run whose data has a whole-run value takes the
  // array's default data instead.
  void AppendRanges(const UndoRun<T>& constRuns, const Array<ExclusiveRange<std::int32_t>>& ranges) {
    auto& runs = const_cast<UndoRun<T>&>(constRuns);
    const std::int32_t total = runs.TotalLength();
    for (std::int32_t i = 0; i < ranges.Length(); ++i) {
      const std::int32_t start = std::max(0, std::min(total, ranges[i].start));
      const std::int32_t end = std::max(0, std::min(total, ranges[i].end));
      for (std::int32_t pos = start; pos < end;) {
        const std::int32_t run = runs.RunIndexAt(pos, -1);
        const std::int32_t runLength = runs.RunLength(run);
        const std::int32_t runEnd = runs.RunStart(run) + runLength;
        const std::int32_t piece = std::min(runEnd, end) - pos;
        const T* own = runs.DataAt(run);
        if (own && own->HasValue() && piece < runLength)
          data.Append(runs.DefaultData());
        else
          data.Append(own ? *own : T());
        lengths.Append(piece);
        pos += piece;
      }
    }
  }

  // No merging with the last run; the record may lie inside data.
  void Append(const T& runData, std::int32_t length) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): runData may lie inside data
    const T copy = runData;
    data.Append(copy);
    lengths.Append(length);
  }

  // Mode 1 destroys the runs and keeps the storage; any other mode resets
  // both arrays.
  void Clear(std::int32_t mode) {
    if (mode == 1) {
      data.Resize(0);
      lengths.Resize(0);
    } else {
      data.RemoveAll();
      lengths.RemoveAll();
    }
  }

  void InsertRun(std::int32_t index, const T& runData, std::int32_t length) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): runData may lie inside data
    const T copy = runData;
    data.Insert(index, copy);
    lengths.Insert(index, length);
  }

  void Stream(TXK::Stream& stream) override {
    stream.StreamObjectArray(data, StreamKey{"Data", 0, 2});
    stream.StreamIntArray(lengths, StreamKey{"RunLengths", 1, 2});
  }

  // Stored runs are outside input, and every user indexes one array by the
  // other's count: arrays of different lengths or a negative length are
  // refused.
  void AfterStream() override {
    bool bad = data.Length() != lengths.Length();
    for (std::int32_t i = 0; !bad && i < lengths.Length(); ++i) bad = lengths[i] < 0;
    if (bad) throw ParsingException(kFlatRunSource, kFlatRunMismatch);
  }

  StaticArray<T, 2> data;
  StaticArray<std::int32_t, 2> lengths{8, true};
};

}  // namespace TXK
