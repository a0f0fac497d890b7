// Writing flat runs into a run array: the whole array replaced by them,
// the characters from a position on given their data, and flat runs
// inserted as new characters. Every datum goes in as a copy made by the
// array's own factory.
#pragma once

#include <algorithm>
#include <cstdint>

#include "TXKBaseUndoRun.h"
#include "TXKFlatRun.h"

namespace TXK {

template <class T>
AutoPtr<BaseUndoRunData> CopyOfFlatDatum(BaseUndoRun& runs, const T& datum) {
  if (runs.Factory()) return runs.Factory()->CreateCopy(datum);
  return AutoPtr<BaseUndoRunData>(AutoPtr<T>(new T(datum)));
}

// The array holds exactly the flat runs.
template <class T>
void ReplaceAllWithFlat(BaseUndoRun& runs, const FlatRun<T>& flat) {
  if (runs.TotalLength() > 0) runs.DeleteRange(runs.PositionAt(0), runs.PositionAt(runs.TotalLength()), false);
  runs.DropStartCache();
  for (std::int32_t i = 0; i < flat.data.Length() && i < flat.lengths.Length(); ++i)
    runs.InsertRun(runs.PositionAt(runs.TotalLength()), CopyOfFlatDatum(runs, flat.data[i]), flat.lengths[i]);
}

// From the position on, the characters take the flat runs' data; a
// negative position skips that many leading characters of the flat runs.
template <class T>
void OverwriteFromFlat(BaseUndoRun& runs, std::int32_t position, const FlatRun<T>& flat) {
  std::int32_t skip = position < 0 ? -position : 0;
  std::int32_t q = std::clamp(position, 0, runs.TotalLength());
  for (std::int32_t i = 0; i < flat.data.Length() && i < flat.lengths.Length(); ++i) {
    std::int32_t h = flat.lengths[i];
    const std::int32_t skipped = std::min(skip, std::max(h, 0));
    h -= skipped;
    skip -= skipped;
    if (h <= 0) continue;
    const std::int32_t end = std::min(q + h, runs.TotalLength());
    if (end > q) {
      runs.DeleteRange(runs.PositionAt(q), runs.PositionAt(end), true);
      runs.InsertRun(runs.PositionAt(q), CopyOfFlatDatum(runs, flat.data[i]), end - q);
    }
    q = std::min(q + h, runs.TotalLength());
  }
}

// Inserts the flat runs' characters at the position with their data.
template <class T>
void InsertFlatRuns(BaseUndoRun& runs, std::int32_t position, const FlatRun<T>& flat) {
  // A position past the end inserts at the end, and the inserted
  // characters take the flat runs' data there.
  position = std::min(position, runs.TotalLength());
  if (runs.TotalLength() == 0 && position == 0) {
    ReplaceAllWithFlat(runs, flat);
    return;
  }
  const std::int32_t count = std::min(flat.data.Length(), flat.lengths.Length());
  if (count > 0) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < count; ++i) n += flat.lengths[i];
    if (position < 0) n -= -position;
    if (n > 0) {
      const std::int32_t at = std::clamp(position, 0, runs.TotalLength());
      if (runs.TotalLength() == 0) {
        runs.InsertRun(runs.PositionAt(at), CopyOfFlatDatum(runs, flat.data[0]), n);
      } else {
        RunPosition p = runs.PositionAt(at);
        runs.InsertLength(p, n);
      }
    }
  }
  OverwriteFromFlat(runs, position, flat);
}

template <class T>
void BaseUndoRun::RebuildFromFlatRun(const FlatRun<T>& flat) {
  ReplaceAllWithFlat(*this, flat);
}

template <class T>
void BaseUndoRun::OverwriteFromFlatRun(std::int32_t start, const FlatRun<T>& flat) {
  OverwriteFromFlat(*this, start, flat);
}

template <class T>
void BaseUndoRun::AssignFromFlatRun(std::int32_t start, const FlatRun<T>& flat) {
  InsertFlatRuns(*this, start, flat);
}

}  // namespace TXK
