// Compiles bench_glue.inc with NMT as the suffix, defined before the include.
#define KUX_BENCH_SUFFIX NMT
#include "bench_glue.inc"
