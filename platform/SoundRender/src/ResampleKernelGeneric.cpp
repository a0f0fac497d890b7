// Builds the shared resampling loop under the name RunKernelGeneric.
#define SR_KERNEL_NAME RunKernelGeneric
#include "ResampleKernel.inc"
