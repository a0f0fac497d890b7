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

namespace KUX_NS {

namespace {
const char* const kCCOKeys[Zplg_CCO_keys::kCount] = {
    "ZplgCCODefaultGrayProfile",
    "ZplgCCODefaultLabProfile",
    "ZplgCCODefaultRGBProfile",
    "ZplgCCODefaultCMYKProfile",
    "ZplgCCOPromoteDeviceGrayToSeparationBlack",
    "ZplgCCOPromoteDeviceNUndefinedColorants",
    "ZplgCCOPromoteDeviceNUndefinedProcess",
    "ZplgCCOPromoteSpotOnlyToNChannel",
    "ZplgCCOPromoteNoneToSynthesizedSpot",
    "ZplgCCOUseNewellBlending",
    "ZplgCCOProfilePolicy",
    "ZplgCCODICProfilePolicy",
    "ZplgCCODisableSameCsColorConv",
    "ZplgCCOFastColorTransform",
    "ZplgCCOOPPMixingRenderIntent",
    "ZplgCCOOPPMixingBPC",
    "ZplgCCOPreserveBlack",
    "ZplgCCOInkList",
    "ZplgCCOPreservePrimariesK",
    "ZplgCCOPreservePrimariesCMYK",
    "ZplgCCOMapGrayToK",
};
// The order the atoms are made in (members, from 1); the ink list comes last.
const int32_t kCCOMakeOrder[Zplg_CCO_keys::kCount] = {5,  6,  7,  8,  9,  1,  2,  3,  4,  10, 11,
                                                      12, 13, 14, 15, 16, 17, 19, 20, 21, 18};
}  // namespace

const char* Zplg_CCO_keys::KeyText(int32_t n) { return kCCOKeys[n - 1]; }

bool Zplg_CCO_keys::Initialize() {
  for (int32_t m : kCCOMakeOrder) {
    fKeys[m - 1].Assign(kCCOKeys[m - 1]);
#if !KUX_THROWS
    if (fKeys[m - 1].IsEmpty()) return false;
#endif
  }
  return true;
}

void Zplg_CCO_keys::Terminate() {
  for (auto& key : fKeys) CKuxStringAtom dropped(key.Detach(), true);
}

void Zplg_CCO_keys::Reset() {
  for (auto& key : fKeys) (void)key.Detach();
}

// At library exit the broker may be gone: the members are only forgotten.
Zplg_CCO_keys::~Zplg_CCO_keys() { Reset(); }

}  // namespace KUX_NS
