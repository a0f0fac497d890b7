#include "kuxglue/KuxZplg.h"

#include "kuxglue/KuxError.h"

namespace KUX_NS {

void ThrowTsqException(const char* text) {
#if KUX_THROWS
  throw TsqException(text);
#else
  (void)text;
#endif
}

}  // namespace KUX_NS
