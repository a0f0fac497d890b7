// Compiles bench_glue.inc with MT as the suffix, defined before the include.
#define KUX_BENCH_SUFFIX MT
#include "bench_glue.inc"
