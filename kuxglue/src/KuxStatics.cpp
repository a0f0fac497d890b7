// Every static object of the glue, in one translation unit so that their
// order (and so the order of the lazy terminators, reversed) is fixed.
#include "KuxState.h"
#include "kuxglue/KuxStreams.h"
#include "kuxglue/KuxTypewell.h"
#include "kuxglue/KuxZplg.h"

namespace KUX_NS {

namespace {
TDelVTabList<KuxDataStoreTraits::proctable_type> gDataStoreList;
TDelVTabList<KuxSizedDataStoreTraits::proctable_type> gSizedDataStoreList;
TDelVTabList<KuxDataBlockStreamTraits::proctable_type> gDataBlockStreamList;
TDelVTabList<_t_YWTextInterface> gYWTextList;
TDelVTabList<_t_YWTextListInterface> gYWTextListList;
TDelVTabList<_t_YWTextWithCTMListInterface> gYWTextWithCTMListList;
TDelVTabList<_t_YWPSEmitterInterface> gYWPSEmitterList;

KuxVTabListGeneric gSimpleStreamList(2);
KuxVTabListGeneric gRewindableStreamList(2);
KuxVTabListGeneric gPositionableStreamList(3);

class CKuxSimpleStreamTerminate : public KuxVTabListTerminate {
public:
  CKuxSimpleStreamTerminate() : KuxVTabListTerminate(&gSimpleStreamList) {}
} gSimpleStreamTerminate;
class CKuxRewindableStreamTerminate : public KuxVTabListTerminate {
public:
  CKuxRewindableStreamTerminate() : KuxVTabListTerminate(&gRewindableStreamList) {}
} gRewindableStreamTerminate;
class CKuxPositionableStreamTerminate : public KuxVTabListTerminate {
public:
  CKuxPositionableStreamTerminate() : KuxVTabListTerminate(&gPositionableStreamList) {}
} gPositionableStreamTerminate;

// Graphics-manager kinds: each list followed by its terminator.
KuxVTabListGeneric gZplgGStatePortList(GStatePortVTab::kCount);
class CZplgGStatePortTerminate : public KuxVTabListTerminate {
public:
  CZplgGStatePortTerminate() : KuxVTabListTerminate(&gZplgGStatePortList) {}
} gCZplgGStatePortTerminate;
KuxVTabListGeneric gZplgGraphixPortList(GraphixPortVTab::kCount);
class CZplgGraphixPortTerminate : public KuxVTabListTerminate {
public:
  CZplgGraphixPortTerminate() : KuxVTabListTerminate(&gZplgGraphixPortList) {}
} gCZplgGraphixPortTerminate;
KuxVTabListGeneric gZplgVirtualImageIteratorList(VirtualImageIteratorVTab::kCount);
class CZplgVirtualImageIteratorTerminate : public KuxVTabListTerminate {
public:
  CZplgVirtualImageIteratorTerminate() : KuxVTabListTerminate(&gZplgVirtualImageIteratorList) {}
} gCZplgVirtualImageIteratorTerminate;
KuxVTabListGeneric gZplgVirtualImageProducerList(VirtualImageTileVTab::kCount);
class CZplgVirtualImageProducerTerminate : public KuxVTabListTerminate {
public:
  CZplgVirtualImageProducerTerminate() : KuxVTabListTerminate(&gZplgVirtualImageProducerList) {}
} gCZplgVirtualImageProducerTerminate;
KuxVTabListGeneric gZplgVirtualImageTileList(VirtualImageTileVTab::kCount);
class CZplgVirtualImageTileTerminate : public KuxVTabListTerminate {
public:
  CZplgVirtualImageTileTerminate() : KuxVTabListTerminate(&gZplgVirtualImageTileList) {}
} gCZplgVirtualImageTileTerminate;
KuxVTabListGeneric gZplgPortList(PortVTab::kCount);
class CZplgPortTerminate : public KuxVTabListTerminate {
public:
  CZplgPortTerminate() : KuxVTabListTerminate(&gZplgPortList) {}
} gCZplgPortTerminate;
KuxVTabListGeneric gZplgEPSClientList(EPSContainerVTab::kCount);
class CZplgEPSClientTerminate : public KuxVTabListTerminate {
public:
  CZplgEPSClientTerminate() : KuxVTabListTerminate(&gZplgEPSClientList) {}
} gCZplgEPSClientTerminate;
KuxVTabListGeneric gZplgPrintDeviceControllerList(PrintDeviceControllerVTab::kCount);
class CZplgPrintDeviceControllerTerminate : public KuxVTabListTerminate {
public:
  CZplgPrintDeviceControllerTerminate() : KuxVTabListTerminate(&gZplgPrintDeviceControllerList) {}
} gCZplgPrintDeviceControllerTerminate;
KuxVTabListGeneric gZplgPrintPSResInfoClientList(PrintPSResInfoVTab::kCount);
class CZplgPrintPSResInfoClientTerminate : public KuxVTabListTerminate {
public:
  CZplgPrintPSResInfoClientTerminate() : KuxVTabListTerminate(&gZplgPrintPSResInfoClientList) {}
} gCZplgPrintPSResInfoClientTerminate;
KuxVTabListGeneric gGPLineSegmentList(GPLineSegmentVTab::kCount);
class GPLineSegmentTerminate : public KuxVTabListTerminate {
public:
  GPLineSegmentTerminate() : KuxVTabListTerminate(&gGPLineSegmentList) {}
} gGPLineSegmentTerminate;
KuxVTabListGeneric gGPColorConvSegmentList(GPColorConvSegmentVTab::kCount);
class GPColorConvSegmentTerminate : public KuxVTabListTerminate {
public:
  GPColorConvSegmentTerminate() : KuxVTabListTerminate(&gGPColorConvSegmentList) {}
} gGPColorConvSegmentTerminate;
TDelVTabList<const_WZKDictionaryTraits::proctable_type> gConstDictionaryList;
TDelVTabList<WZKDictionaryTraits::proctable_type> gDictionaryList;
Zplg_CCO_keys gZplgCCOKeys;
}  // namespace

TDelVTabList<KuxDataStoreTraits::proctable_type>& KuxDataStoreList() { return gDataStoreList; }
TDelVTabList<KuxSizedDataStoreTraits::proctable_type>& KuxSizedDataStoreList() { return gSizedDataStoreList; }
TDelVTabList<KuxDataBlockStreamTraits::proctable_type>& KuxDataBlockStreamList() { return gDataBlockStreamList; }
TDelVTabList<_t_YWTextInterface>& KuxYWTextList() { return gYWTextList; }
TDelVTabList<_t_YWTextListInterface>& KuxYWTextListList() { return gYWTextListList; }
TDelVTabList<_t_YWTextWithCTMListInterface>& KuxYWTextWithCTMListList() { return gYWTextWithCTMListList; }
TDelVTabList<_t_YWPSEmitterInterface>& KuxYWPSEmitterList() { return gYWPSEmitterList; }
KuxVTabListGeneric& KuxSimpleStreamList() { return gSimpleStreamList; }
KuxVTabListGeneric& KuxRewindableStreamList() { return gRewindableStreamList; }
KuxVTabListGeneric& KuxPositionableStreamList() { return gPositionableStreamList; }
KuxVTabListGeneric& KuxZplgGStatePortList() { return gZplgGStatePortList; }
KuxVTabListGeneric& KuxZplgGraphixPortList() { return gZplgGraphixPortList; }
KuxVTabListGeneric& KuxZplgVirtualImageIteratorList() { return gZplgVirtualImageIteratorList; }
KuxVTabListGeneric& KuxZplgVirtualImageProducerList() { return gZplgVirtualImageProducerList; }
KuxVTabListGeneric& KuxZplgVirtualImageTileList() { return gZplgVirtualImageTileList; }
KuxVTabListGeneric& KuxZplgPortList() { return gZplgPortList; }
KuxVTabListGeneric& KuxZplgEPSClientList() { return gZplgEPSClientList; }
KuxVTabListGeneric& KuxZplgPrintDeviceControllerList() { return gZplgPrintDeviceControllerList; }
KuxVTabListGeneric& KuxZplgPrintPSResInfoClientList() { return gZplgPrintPSResInfoClientList; }
KuxVTabListGeneric& KuxGPLineSegmentList() { return gGPLineSegmentList; }
KuxVTabListGeneric& KuxGPColorConvSegmentList() { return gGPColorConvSegmentList; }
TDelVTabList<const_WZKDictionaryTraits::proctable_type>& KuxConstDictionaryList() { return gConstDictionaryList; }
TDelVTabList<WZKDictionaryTraits::proctable_type>& KuxDictionaryList() { return gDictionaryList; }
Zplg_CCO_keys& KuxZplgCCOKeys() { return gZplgCCOKeys; }

}  // namespace KUX_NS
