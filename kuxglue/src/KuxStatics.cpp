// Every static object of the glue, in one translation unit so that their
// order (and so the order of the lazy terminators, reversed) is fixed.
#include "KuxState.h"
#include "kuxglue/KuxStreams.h"
#include "kuxglue/KuxTypewell.h"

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

}  // namespace KUX_NS
