/*
 * Checks comparison and copying of arrays of 16-bit units with tables of cases. The arrays are
 * built from vectors, so zeros and high units can stand anywhere in them. Both comparisons answer
 * with the difference of the first units that differ, and the copy is checked for its answer and
 * for what it leaves untouched in the buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TXKArray.h"

namespace {

using Units = TXK::Array<unsigned short>;

struct CompareCase {
  std::vector<unsigned short> a, b;
  // If one array begins with the other, the longer one is greater here, but CompareFirst gives 0:
  // {a, b, c} against {a, b} is 1 and 0. For 0xFFFF against 1 the answer is 0xFFFE; signed units
  // would give -2.
  std::int32_t whole;  // Compare
  std::int32_t n;      // CompareFirst's limit
  std::int32_t first;  // CompareFirst
};

Units From(const std::vector<unsigned short>& v) {
  Units a;
  for (unsigned short u : v) a.Append(u);
  return a;
}

TEST(UnitArray, CompareAndCompareFirstReadUnitsAsUnsigned) {
  const unsigned short a = 'a', b = 'b', c = 'c', d = 'd';
  const std::vector<CompareCase> cases = {
      {{a, b, c}, {a, b, d}, -1, 2, 0},
      {{a, b, c}, {a, b, d}, -1, 3, -1},
      {{a, b, c}, {a, b}, 1, 5, 0},
      {{a, b}, {a, b, c}, -1, 5, 0},
      {{}, {}, 0, 3, 0},
      {{a, b}, {a, b}, 0, 0, 0},
      // Above 0x7FFF a unit is a large positive number, and a zero inside
      // the array is a unit like any other.
      {{0xFFFF}, {0x0001}, 0xFFFE, 1, 0xFFFE},
      {{0x8000, a}, {0x7FFF, a}, 1, 2, 1},
      {{a, 0, c}, {a, 0, b}, 1, 3, 1},
      {{0x0001}, {0xFFFF}, -0xFFFE, 1, -0xFFFE},
  };
  for (const CompareCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "case with " << k.a.size() << "/" << k.b.size() << " units, n " << k.n);
    EXPECT_EQ(From(k.a).Compare(From(k.b)), k.whole);
    EXPECT_EQ(From(k.a).CompareFirst(From(k.b), k.n), k.first);
  }
}

TEST(UnitArray, CopyToBufferAlwaysEndsWithAZero) {
  struct Case {
    std::vector<unsigned short> units;
    std::int32_t n;
    // Places written, counting the zero: three units into 8 give 4, into 3 they lose the last unit
    // and give 3. A limit of zero or less is returned as it came.
    std::int32_t answer;
    std::vector<unsigned short> written;  // the buffer's first n places
  };
  const unsigned short a = 'a', b = 'b', c = 'c', X = 0x5555;
  const std::vector<Case> cases = {
      {{a, b, c}, 3, 3, {a, b, 0}},
      {{a, b, c}, 8, 4, {a, b, c, 0, X, X, X, X}},
      {{a, b, c}, 0, 0, {}},
      {{a, b, c}, 1, 1, {0}},
      {{a, b, c}, 4, 4, {a, b, c, 0}},
      {{}, 2, 1, {0, X}},
      {{0xFFFF, 0x8000}, 3, 3, {0xFFFF, 0x8000, 0}},
      {{a}, -2, -2, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.units.size() << " units into " << k.n);
    // The buffer is longer than the largest limit and prefilled, so a write past the expected
    // places shows up.
    std::vector<unsigned short> buffer(10, X);
    EXPECT_EQ(From(k.units).CopyToBuffer(buffer.data(), k.n), k.answer);
    for (std::size_t i = 0; i < k.written.size(); ++i) EXPECT_EQ(buffer[i], k.written[i]) << "place " << i;
    for (std::size_t i = k.written.size(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], X) << "place " << i;
  }
}

}  // namespace
