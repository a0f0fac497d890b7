// Path output allocates nothing per segment after the first: counted by a
// replacement of the global allocation functions, in a program of its own.
#include "writer_test_support.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> gAllocations{0};
std::atomic<bool> gCounting{false};
}  // namespace

void* operator new(std::size_t n) {
  if (gCounting) ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST_F(WriterTest, PathSegmentsAllocateNothingAfterTheFirst) {
  for (int32_t encoding : {1, 2}) {
    SCOPED_TRACE(encoding);
    SVGWriter& w = NewWriter(encoding);
    w.BeginPath(nullptr);
    w.MoveTo(0, 0);
    w.CurveTo(1.5f, -2.25f, 3, 4, 5, 6);
    w.LineTo(7, 8);
    w.CurveToQuad(1, 2, 3, 4);
    w.MoveTo(9, 9);
    out_.reserve(1 << 22);  // the test's own sink must not count
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 20000; ++i) {
      const float f = float(i % 977) * 0.37f;
      w.CurveTo(f, -f, f + 1, f * 2, -f, f + 0.5f);
      w.LineTo(f, f + 3);
      w.CurveToQuad(f, 1, -f, 2);
      if (i % 100 == 0) w.MoveTo(f, f);
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    w.EndPath(true);
  }
}
