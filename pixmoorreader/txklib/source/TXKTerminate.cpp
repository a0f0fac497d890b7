/*
 * Shuts down shared text services; the translator cache goes before the font families.
 */
#include "TXKTerminate.h"

#include "TXKFontFamilies.h"
#include "TXKTranslatorCache.h"
#include "TXKWorldReady.h"

namespace TXK {

void TerminateTextEngine() {
  TerminateTranslatorCache();
  ReleaseFontFamilies();
}

bool TerminateWorldReadyServices() { return ShutDownWorldReady(); }

}  // namespace TXK
