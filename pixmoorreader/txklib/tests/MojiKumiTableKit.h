// Building moji-kumi tables by hand in tests.
#pragma once

#include <cstdint>

#include "TXKMojiKumi.h"

namespace txktest {

// Puts the data of the class pair into the sparse array, keeping its rows
// ordered by first class and each row's elements by second class.
inline void AddPair(TXK::SparseArray<TXK::MojiKumiData>& array, std::int32_t first, std::int32_t second,
                    const TXK::MojiKumiData& data) {
  std::int32_t row = 0;
  while (row < array.inner.Length() && array.inner[row].index < first) ++row;
  if (row == array.inner.Length() || array.inner[row].index != first) {
    TXK::SparseArray<TXK::MojiKumiData>::Inner inner;
    inner.index = first;
    array.inner.Insert(row, inner);
  }
  auto& elements = array.inner[row].elements;
  std::int32_t at = 0;
  while (at < elements.Length() && elements[at].secondClass < second) ++at;
  TXK::SparseElement<TXK::MojiKumiData> e;
  e.firstClass = first;
  e.secondClass = second;
  e.data = data;
  elements.Insert(at, e);
}

}  // namespace txktest
