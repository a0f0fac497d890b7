// The font-access adapter: the engine's face of the font engine towards the
// world-ready text services, which own it once it is handed to them.
#pragma once

#include "KWServices/KWServices.h"
#include "kuxglue/KuxTypewell.h"

#include <cstdint>
#include <map>

namespace TXK {

class Typewell5aBasedFontAccess : public IKWFontAccess {
 public:
  // Makes its font set of the system fonts (NewProc with 1).
  Typewell5aBasedFontAccess();
  ~Typewell5aBasedFontAccess() override;
  Typewell5aBasedFontAccess(const Typewell5aBasedFontAccess&) = delete;
  Typewell5aBasedFontAccess& operator=(const Typewell5aBasedFontAccess&) = delete;

  const Kux_T_NMT::CKuxTypewellFontSet& FontSet() const { return fFontSet; }

 private:
  Kux_T_NMT::CKuxTypewellFontSet fFontSet;
  // Dictionary (by address) -> it has none of the complex scripts.
  std::map<const void*, bool> fScriptCache;
  int64_t fLastSyncSeconds = 0;
  int32_t fSyncToken = 0;
};

}  // namespace TXK
