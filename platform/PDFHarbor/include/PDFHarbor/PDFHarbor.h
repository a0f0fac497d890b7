// PDFHarbor (stand-in): the start and stop of the PDF port, which receives
// the PDF library's function tables at its start.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The tables handed over at start: ten table pointers (OstraSupport, Cos,
// Core, PDSysFont, PDModel, ASExtra, PDFEditWrite, PDFEditRead,
// PDFEditPrivate, PDFLPriv), then their ten versions in the same order. The
// twenty 32-bit fields keep their order, with the pointers widened.
struct PDFHarborTables {
  void* tables[10];
  int32_t versions[10];
};
static_assert(sizeof(PDFHarborTables) == 120, "PDFHarbor table record layout");
static_assert(offsetof(PDFHarborTables, versions) == 80, "PDFHarbor table record layout");

// Records "PDFHarborStartUp(lookup, {twenty fields})"; answers 1 unless a
// test chose another answer.
int32_t PDFHarborStartUp(void* lookup, const PDFHarborTables* tables);
// Records "PDFHarborShutDown()"; answers 1.
int32_t PDFHarborShutDown();
}
