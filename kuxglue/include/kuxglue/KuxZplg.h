// Graphics-manager interface tables and container-bound tables (generated from
// data/zplg_tables.txt) and the per-kind method-table lists.
#pragma once

#include "kuxglue/KuxCore.h"
#include "kuxglue/KuxZplgTables.h"

namespace KUX_NS {

// The two sides of a port's dictionary, bound per container.
struct const_WZKDictionaryTraits {
  using proctable_type = const_WZKDictionaryVTab;
};
struct WZKDictionaryTraits {
  using proctable_type = WZKDictionaryVTab;
};

// The per-kind lists, asked through GetVTab with the kind's binder.
KuxVTabListGeneric& KuxZplgGStatePortList();
KuxVTabListGeneric& KuxZplgGraphixPortList();
KuxVTabListGeneric& KuxZplgVirtualImageIteratorList();
KuxVTabListGeneric& KuxZplgVirtualImageProducerList();
KuxVTabListGeneric& KuxZplgVirtualImageTileList();
KuxVTabListGeneric& KuxZplgPortList();
KuxVTabListGeneric& KuxZplgEPSClientList();
KuxVTabListGeneric& KuxZplgPrintDeviceControllerList();
KuxVTabListGeneric& KuxZplgPrintPSResInfoClientList();
KuxVTabListGeneric& KuxGPLineSegmentList();
KuxVTabListGeneric& KuxGPColorConvSegmentList();
TDelVTabList<const_WZKDictionaryTraits::proctable_type>& KuxConstDictionaryList();
TDelVTabList<WZKDictionaryTraits::proctable_type>& KuxDictionaryList();

}  // namespace KUX_NS

namespace KUX_NS {

// The colour-conversion option keys as ready atoms, made at start-up and
// deleted at shut-down; empty outside that time.
class Zplg_CCO_keys : public LazyTerminate {
public:
  static constexpr int32_t kCount = 21;
  ~Zplg_CCO_keys() override;
  bool Initialize() override;
  void Terminate() override;
  void Reset() override;
  // Member 1 to 21.
  const CKuxStringAtom& Member(int32_t n) const { return fKeys[n - 1]; }
  static const char* KeyText(int32_t n);

private:
  CKuxStringAtom fKeys[kCount];
};

Zplg_CCO_keys& KuxZplgCCOKeys();

}  // namespace KUX_NS
