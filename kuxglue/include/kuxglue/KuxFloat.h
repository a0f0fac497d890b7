// The floating-point control scope the glyph-outline caches run under, and
// the processor probe it consults, filled once when the library loads.
#pragma once

#include "kuxglue/KuxConfig.h"

#include <cstdint>

namespace KUX_NS {

struct KuxProcessorProbe {
  uint8_t mmx;
  uint8_t sse;
  uint8_t sse2;
  uint8_t sse3;
  uint8_t amd3dNow;
  uint8_t reserved[4];    // stay 0
  uint16_t architecture;  // of the system information
};
extern KuxProcessorProbe gKuxProcessorProbe;

// Fills the probe record again; run once by a static initialiser at load.
// After XP the system's feature queries answer (SSE3 stays 0); on older
// systems the identification instruction does.
void ProbeProcessor();

// Sets the calling thread's x87 control word (and with alsoSse, on a
// processor with SSE, the SSE control word) for the scope's lifetime:
// precision mode 4 keeps 24-bit precision, any other 53-bit; roundDown
// rounds toward minus infinity; SSE also flushes to zero. Only words that
// change are restored. On x86-64 the compiler's float arithmetic runs in SSE,
// so the x87 word changes no compiled result; it is still set and restored.
// Outside x86 the scope does nothing.
class FloatControlScope {
public:
  FloatControlScope(int32_t precisionMode, bool roundDown, bool alsoSse);
  ~FloatControlScope();
  FloatControlScope(const FloatControlScope&) = delete;
  FloatControlScope& operator=(const FloatControlScope&) = delete;

private:
  uint16_t fSavedX87 = 0;
  uint32_t fSavedSse = 0;
  uint8_t fX87Changed = 0;
  uint8_t fSseChanged = 0;
};

}  // namespace KUX_NS
