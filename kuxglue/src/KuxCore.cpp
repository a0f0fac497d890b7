// Core interface tables, their accessors and the counted holders.
#include "KuxState.h"

#include <cstdio>
#include <cstring>

namespace KUX_NS {

// Describes six host interfaces as name tables, binds them on demand, and wraps atoms, containers,
// memory, buffers and cache IDs in holders. The Get accessors return a table bound for the current
// count, and the OrThrow forms raise when there is none. Several copies and destructors call the
// global tables directly, so they rely on a table bound earlier. In builds without exceptions the
// raise functions return, which is why a null or empty result follows them.
const KuxProcEntry kKuxStringEntries[] = {{"NewStringAtom", "KuxNewStringAtomProc"},
                                          {"DeleteStringAtom", "KuxDeleteStringAtomProc"},
                                          {"GetCString", "KuxGetCStringProc"},
                                          {"AddRef", "KuxAddRefStringAtomProc"},
                                          {"", ""}};
const KuxProcEntry kKuxErrorEntries[] = {{"NewError", "KuxNewErrorProc"},
                                         {"GetCoreError", "KuxGetCoreErrorProc"},
                                         {"AddRef", "KuxErrorAddRefProcV2"},
                                         {"Release", "KuxErrorReleaseProc"},
                                         {"GetErrorMessage", "KuxErrorGetMessageProc"},
                                         {"GetComponent", "KuxErrorGetComponentProc"},
                                         {"GetID", "KuxErrorGetIDProc"},
                                         {"GetErrorInfo", "KuxGetErrorInfoProc"},
                                         {"", ""}};
const KuxProcEntry kKuxMemoryEntries[] = {{"Alloc", "KuxMemAllocProc"},
                                          {"Realloc", "KuxMemReallocProc"},
                                          {"Free", "KuxMemFreeProc"},
                                          {"GetBlockSize", "KuxMemGetBlockSizeProc"},
                                          {"", ""}};
// Asks the same interface as the version-3 table; the one difference is the procedure name for
// NewBuffer, whose arguments also come in another order.
const KuxProcEntry kKuxSharedBuffEntries[] = {{"NewBuffer", "KuxSharedBuffNewBufferV2Proc"},
                                              {"DeleteUnowned", "KuxSharedBuffDelUnownedProc"},
                                              {"AddRef", "KuxSharedBuffAddRefProc"},
                                              {"Release", "KuxSharedBuffReleaseProc"},
                                              {"GetBuffer", "KuxSharedBuffGetBufferProc"},
                                              {"GetSize", "KuxSharedBuffGetSizeProc"},
                                              {"", ""}};
// AddClientPurge and RemoveClientPurge share one procedure name, so the method name alone tells
// the two lookups apart.
const KuxProcEntry kKuxCacheEntries[] = {{"NewCacheID", "KuxCacheNewCacheIDProc"},
                                         {"AddRef", "KuxCacheAddRefProc"},
                                         {"Release", "KuxCacheReleaseProc"},
                                         {"Attach", "KuxCacheAttachProcV2"},
                                         {"Add", "KuxCacheAddProc"},
                                         {"UpdateCost", "KuxCacheUpdateCostProc"},
                                         {"ReturnCost", "KuxCacheReturnCostProc"},
                                         {"MarkNoPurge", "KuxCacheMarkNoPurgeProcV2"},
                                         {"MarkPurge", "KuxCacheMarkPurgeProc"},
                                         {"GetCacheTime", "KuxCacheGetCacheTimeProc"},
                                         {"CurrentCacheSize", "KuxCurrentCacheSizeProc"},
                                         {"NewCachePurge", "KuxCacheNewCachePurgeProc"},
                                         {"PurgeNextBlock", "KuxCachePurgeNextBlockProc"},
                                         {"DeleteCachePurge", "KuxCacheDeleteCachePurgeProc"},
                                         {"PurgeAllStaticCaches", "KuxCachePurgeAllStaticCachesProc"},
                                         {"AddClientPurge", "KuxCacheAddRemoveClientPurgeProcV2"},
                                         {"RemoveClientPurge", "KuxCacheAddRemoveClientPurgeProcV2"},
                                         {"NewCacheSet", "KuxCacheNewCacheSetProc"},
                                         {"AddRefCacheSet", "KuxCacheAddRefCacheSetProc"},
                                         {"DeleteCacheSet", "KuxCacheDeleteCacheSetProc"},
                                         {"SearchForID", "KuxCacheSearchForIDProc"},
                                         {"RemoveID", "KuxCacheRemoveIDProc"},
                                         {"RemoveIDs", "KuxCacheRemoveIDsProc"},
                                         {"", ""}};
const KuxProcEntry kKuxContainerEntries[] = {{"NewFullContainer", "KuxNewFullContainerV5Proc"},
                                             {"NewContainer", "KuxNewContainerV2Proc"},
                                             {"CloneContainer", "KuxCloneContainerProc"},
                                             {"AddRef", "KuxAddRefContainerV2Proc"},
                                             {"Release", "KuxReleaseContainerProc"},
                                             {"DecrementWithoutDelete", "KuxDecrementWithoutDeleteProc"},
                                             {"DeleteUnownedContainer", "KuxDeleteUnownedContainerProc"},
                                             {"RegisterInterface", "KuxRegisterInterfaceV2Proc"},
                                             {"RegisterInstance", "KuxRegisterInstanceV2Proc"},
                                             {"GetMethod", "KuxGetMethodV3Proc"},
                                             {"GetParentMethod", "KuxGetParentMethodV2Proc"},
                                             {"GetInstance", "KuxGetInstanceProc"},
                                             {"NGetInstance", "KuxNGetInstanceProc"},
                                             {"GetSignature", "KuxGetSignatureProc"},
                                             {"DebugGetRefCountAddr", "KuxGetRefCountAddrProc"},
                                             {"GetOffsetToPrimaryInstance", "KuxGetOffsetToPrimaryInstProc"},
                                             {"", ""}};

template <class T>
constexpr int32_t Slots() {
  // A table is treated as a plain array of procedure pointers. A member of another size would
  // shift the slots after it, and this stops the build when the total no longer divides evenly.
  static_assert(sizeof(T) % sizeof(KuxProc) == 0);
  return int32_t(sizeof(T) / sizeof(KuxProc));
}
// Pins the slot counts that the accessors pass to the binder. KuxStringProcs has 4 slots while its
// list has 5 entries, so the closing entry is never looked up. A member added to a struct needs
// its entry at the same position in the list and a new number here.
static_assert(Slots<KuxStringProcs>() == 4 && Slots<KuxErrorProcs>() == 8 && Slots<KuxMemoryProcs>() == 4 &&
              Slots<KuxSharedBuffProcs>() == 6 && Slots<KuxCacheProcs>() == 23 && Slots<KuxContainerProcs>() == 16);

// The Get form goes through the lazy binding and can answer null. The Table form returns the
// address as it stands, bound or not, so it suits code that must not trigger a lookup.
#define KUX_CORE_ACCESSOR(Name, table, boundAt, entries, iface) \
  Name* Get##Name() { \
    return static_cast<Name*>(KuxLazyAccess(&table, boundAt, entries, Slots<Name>(), iface, true)); \
  } \
  Name* Name##Table() { return &table; }

KUX_CORE_ACCESSOR(KuxStringProcs, gKuxStringProcs, gKuxStringBoundAt, kKuxStringEntries, "KuxStringInterface")
KUX_CORE_ACCESSOR(KuxErrorProcs, gKuxErrorProcs, gKuxErrorBoundAt, kKuxErrorEntries, "KuxErrorInterface")
KUX_CORE_ACCESSOR(KuxMemoryProcs, gKuxMemoryProcs, gKuxMemoryBoundAt, kKuxMemoryEntries, "KuxMemoryInterface")
KUX_CORE_ACCESSOR(KuxSharedBuffProcs, gKuxSharedBuffProcs, gKuxSharedBuffBoundAt, kKuxSharedBuffEntries,
                  "KuxSharedBuffInterface")
KUX_CORE_ACCESSOR(KuxCacheProcs, gKuxCacheProcs, gKuxCacheBoundAt, kKuxCacheEntries, "KuxCacheInterface")
KUX_CORE_ACCESSOR(KuxContainerProcs, gKuxContainerProcs, gKuxContainerBoundAt, kKuxContainerEntries,
                  "KuxContainerInterface")
#undef KUX_CORE_ACCESSOR

namespace {
template <class T>
T* OrThrow(T* t) {
  // With exceptions a null table never reaches the caller. Without them the raise returns and the
  // null is passed on, so callers still test the result.
  if (!t) ThrowMissingInterface();
  return t;
}
}  // namespace

KuxMemoryProcs* GetKuxMemoryProcsOrThrow() { return OrThrow(GetKuxMemoryProcs()); }
KuxSharedBuffProcs* GetKuxSharedBuffProcsOrThrow() { return OrThrow(GetKuxSharedBuffProcs()); }
KuxCacheProcs* GetKuxCacheProcsOrThrow() { return OrThrow(GetKuxCacheProcs()); }
KuxContainerProcs* GetKuxContainerProcsOrThrow() { return OrThrow(GetKuxContainerProcs()); }
// Binds the cache table as a side effect, after which its slots may be used directly. False is
// seen only in builds without exceptions.
bool KuxRequireCache() { return GetKuxCacheProcsOrThrow() != nullptr; }

// ---- string atoms -----------------------------------------------------------

CKuxStringAtom::CKuxStringAtom(const char* text) {
  KuxStringProcs* s = GetKuxStringProcs();
  if (!s) {
    ThrowMissingInterface();
    return;
  }
  fAtom = s->NewStringAtom(text);
  if (!fAtom) {
    ThrowBadAlloc();
    return;
  }
  fText = s->GetCString(fAtom);
}

CKuxStringAtom::CKuxStringAtom(KuxStringAtomRef atom, bool adopt) : fAtom(atom) {
  if (!fAtom) return;
  // An adopted atom brings its reference along; otherwise one is added here, to balance the
  // DeleteStringAtom in the destructor.
  if (!adopt) gKuxStringProcs.AddRef(fAtom);
  fText = gKuxStringProcs.GetCString(fAtom);
}

// Both objects refer to the same atom, so the text pointer can be copied without asking the host
// again.
CKuxStringAtom::CKuxStringAtom(const CKuxStringAtom& other) : fAtom(other.fAtom), fText(other.fText) {
  if (fAtom) gKuxStringProcs.AddRef(fAtom);
}

CKuxStringAtom& CKuxStringAtom::operator=(const CKuxStringAtom& other) {
  // The copy takes its reference first, and after the swap temp's destructor drops the old atom.
  // Assigning an object to itself adds one reference and drops one.
  CKuxStringAtom temp(other);
  std::swap(fAtom, temp.fAtom);
  std::swap(fText, temp.fText);
  return *this;
}

CKuxStringAtom::~CKuxStringAtom() {
  if (fAtom) gKuxStringProcs.DeleteStringAtom(fAtom);
}

void CKuxStringAtom::Assign(const char* text) {
  KuxStringProcs* s = GetKuxStringProcs();
  if (!s) {
    ThrowMissingInterface();
    return;
  }
  // The new atom is made before the old one is deleted, so text may point into this object's own
  // string. A null atom leaves the object empty without raising.
  KuxStringAtomRef atom = s->NewStringAtom(text);
  if (fAtom) s->DeleteStringAtom(fAtom);
  fAtom = atom;
  fText = atom ? s->GetCString(atom) : nullptr;
}

KuxStringAtomRef CKuxStringAtom::GetAtomAddRef() const {
  // The added reference belongs to the caller, and this object keeps its own.
  if (fAtom) gKuxStringProcs.AddRef(fAtom);
  return fAtom;
}

// Passes this object's reference to the caller. With fAtom cleared, the destructor has nothing
// left to delete.
KuxStringAtomRef CKuxStringAtom::Detach() noexcept {
  KuxStringAtomRef a = fAtom;
  fAtom = nullptr;
  fText = nullptr;
  return a;
}

CKuxStringAtom operator+(const CKuxStringAtom& a, const CKuxStringAtom& b) {
  const char* ta = a.c_str() ? a.c_str() : "";
  const char* tb = b.c_str() ? b.c_str() : "";
  const std::size_t la = std::strlen(ta), lb = std::strlen(tb);
  KuxMemoryProcs* m = GetKuxMemoryProcsOrThrow();
  if (!m) return CKuxStringAtom();
  // Room for both texts and the terminator: "ab" and "cde" give la 2, lb 3, a block of 6 bytes and
  // the zero at index 5.
  auto* buf = static_cast<char*>(m->Alloc(la + lb + 1));
  if (!buf) {
    ThrowBadAlloc();
    return CKuxStringAtom();
  }
  std::memcpy(buf, ta, la);
  std::memcpy(buf + la, tb, lb);
  buf[la + lb] = 0;
  // Frees the joined text after the returned atom has been built from it, and also when that
  // constructor throws.
  struct FreeOnExit {
    char* p;
    ~FreeOnExit() { gKuxMemoryProcs.Free(p); }
  } guard{buf};
  return CKuxStringAtom(buf);
}

CKuxStringAtom KuxHexStringAtom(uint32_t value) {
  // Holds "0x", eight digits and the terminator, 11 characters in all; 255 becomes 0x000000ff.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", unsigned(value));
  return CKuxStringAtom(text);
}

// ---- containers ---------------------------------------------------------------

KuxContainerRef::KuxContainerRef(KuxContainer container) : fContainer(container) {
  KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
  if (!c) {
    fContainer = nullptr;
    return;
  }
  // The container that AddRef answers is the one stored. A null answer counts as an invalid
  // container, and if the raise throws, the destructor does not run, so nothing is released.
  // Unlike the adopting form, this one passes a null argument on to AddRef as well.
  fContainer = c->AddRef(container);
  if (!fContainer) ThrowInvalidContainer();
}

KuxContainerRef::KuxContainerRef(KuxContainer container, bool adopt) : fContainer(container) {
  // Null is accepted quietly here. An adopted container keeps the reference it came with, which
  // the destructor will release.
  if (!container || adopt) return;
  KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
  fContainer = c ? c->AddRef(container) : nullptr;
  if (!fContainer) ThrowInvalidContainer();
}

KuxContainerRef::KuxContainerRef(const KuxContainerRef& other) : fContainer(nullptr) {
  if (!other.fContainer) return;
  KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
  fContainer = c ? c->AddRef(other.fContainer) : nullptr;
  if (!fContainer) ThrowInvalidContainer();
}

KuxContainerRef& KuxContainerRef::operator=(const KuxContainerRef& other) {
  // Reset adds the new reference before it releases the old one, so assigning a holder to itself
  // does not let the count fall to zero in between.
  Reset(other.fContainer);
  return *this;
}

// The call is made for an empty holder too. Before the table is bound, and after KuxServicesReset,
// the slot holds a procedure that does nothing.
KuxContainerRef::~KuxContainerRef() { gKuxContainerProcs.Release(fContainer); }

void KuxContainerRef::ReleaseIfNotNull() {
  if (fContainer) gKuxContainerProcs.Release(fContainer);
}

void KuxContainerRef::ReleaseAndEmpty() {
  KuxContainer old = fContainer;
  // Cleared before the release, so code that runs as the container goes away finds this holder
  // already empty.
  fContainer = nullptr;
  gKuxContainerProcs.Release(old);
}

// Null empties the holder. If the table is missing or AddRef refuses, the function leaves before
// fContainer is touched and the old container stays held.
void KuxContainerRef::Reset(KuxContainer container) {
  KuxContainer added = nullptr;
  if (container) {
    KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
    if (!c) return;
    added = c->AddRef(container);
    if (!added) {
      ThrowInvalidContainer();
      return;
    }
  }
  KuxContainer old = fContainer;
  fContainer = added;
  gKuxContainerProcs.Release(old);
}

KuxContainer KuxContainerRef::Detach() {
  KuxContainer c = fContainer;
  // Gives up the holder's reference without letting the container be deleted. Unlike
  // CKuxStringAtom::Detach, the caller therefore receives a pointer and no reference to go with
  // it.
  if (c && gKuxContainerProcs.DecrementWithoutDelete) gKuxContainerProcs.DecrementWithoutDelete(c);
  fContainer = nullptr;
  return c;
}

void KuxContainerRef::AddRef() {
  if (fContainer && gKuxContainerProcs.AddRef) gKuxContainerProcs.AddRef(fContainer);
}

void KuxContainerRef::DeleteIfUnowned() {
  if (fContainer && gKuxContainerProcs.DeleteUnownedContainer) gKuxContainerProcs.DeleteUnownedContainer(fContainer);
}

bool KuxContainerRef::Test() const {
  return fContainer && gKuxContainerProcs.AddRef && gKuxContainerProcs.AddRef(fContainer) != nullptr;
}

void* KuxGetInstanceOrThrow(KuxContainer container, const CKuxStringAtom& iface) {
  KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
  if (!c) return nullptr;
  void* out = nullptr;
  // A host error goes through KuxCheck; when that answers false instead of raising, the caller
  // gets null.
  if (!KuxCheck(c->NGetInstance(&out, container, iface.Get()))) return nullptr;
  return out;
}

KuxContainer KuxNewContainer() {
  KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
  if (!c) return nullptr;
  KuxContainer out = nullptr;
  if (!KuxCheck(c->NewContainer(&out))) return nullptr;
  return out;
}

KuxProc KuxGetMethod(KuxContainer container, const CKuxStringAtom& method, const CKuxStringAtom& proc,
                     bool stopAtMissing) {
  KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
  if (!c) return nullptr;
  KuxProc out = nullptr;
  // The host flag runs the other way round from the parameter: stopAtMissing true passes 0 and
  // false passes 1. Null can also come back without an error, so callers must test the procedure.
  if (!KuxCheck(c->GetMethod(&out, container, method.Get(), proc.Get(), stopAtMissing ? 0 : 1))) return nullptr;
  return out;
}

KuxContainer KuxNewFullContainer(void* instance, const char* className, const char* primaryIface, KuxDeleteProc del) {
  KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
  if (!c) return nullptr;
  // Both atoms live until the function returns and so cover the host call; their destructors then
  // drop these references on success and on failure alike.
  CKuxStringAtom cls(className);
  CKuxStringAtom iface(primaryIface);
  KuxContainer out = nullptr;
  if (!KuxCheck(c->NewFullContainer(&out, instance, cls.Get(), del, iface.Get(), nullptr, nullptr, nullptr)))
    return nullptr;
  return out;
}

// ---- memory ---------------------------------------------------------------------

CKuxMemoryBlock::CKuxMemoryBlock(std::size_t size) {
  // Size 0 makes an empty block without touching the memory table, so no interface is needed for
  // it.
  if (!size) return;
  KuxMemoryProcs* m = GetKuxMemoryProcsOrThrow();
  if (!m) return;
  fBlock = m->Alloc(size);
  if (!fBlock) {
    ThrowBadAlloc();
    return;
  }
  // Set only once the block exists, after every early return above.
  fSize = size;
}

CKuxMemoryBlock::~CKuxMemoryBlock() {
  if (fBlock) gKuxMemoryProcs.Free(fBlock);
}

// ---- shared buffers ---------------------------------------------------------------

KuxSharedBuffRef KuxNewSharedBuffer(std::size_t size, KuxBufferReleaseProc release, void* data, int32_t flags) {
  KuxSharedBuffProcs* b = GetKuxSharedBuffProcsOrThrow();
  if (!b) return nullptr;
  KuxSharedBuffRef buf = b->NewBuffer(size, release, data, flags);
  if (!buf) ThrowBadAlloc();
  return buf;
}

CKuxSharedBuffer::CKuxSharedBuffer(std::size_t size, KuxBufferReleaseProc release, void* data, int32_t flags)
    : fBuffer(KuxNewSharedBuffer(size, release, data, flags)) {
  if (fBuffer) {
    fBytes = gKuxSharedBuffProcs.GetBuffer(fBuffer);
    // Records the size asked for; GetSize is not consulted.
    fSize = size;
  }
}

// The copy shares the same bytes, so a write through one holder shows in the other.
CKuxSharedBuffer::CKuxSharedBuffer(const CKuxSharedBuffer& other)
    : fBuffer(other.fBuffer), fBytes(other.fBytes), fSize(other.fSize) {
  if (fBuffer && gKuxSharedBuffProcs.AddRef) gKuxSharedBuffProcs.AddRef(fBuffer);
}

CKuxSharedBuffer& CKuxSharedBuffer::operator=(const CKuxSharedBuffer& other) {
  if (this == &other) return *this;
  // The new buffer is counted before the old one is released, which matters when two different
  // holders share one buffer.
  if (other.fBuffer && gKuxSharedBuffProcs.AddRef) gKuxSharedBuffProcs.AddRef(other.fBuffer);
  if (fBuffer && gKuxSharedBuffProcs.Release) gKuxSharedBuffProcs.Release(fBuffer);
  fBuffer = other.fBuffer;
  fBytes = other.fBytes;
  fSize = other.fSize;
  return *this;
}

CKuxSharedBuffer::~CKuxSharedBuffer() {
  if (fBuffer && gKuxSharedBuffProcs.Release) gKuxSharedBuffProcs.Release(fBuffer);
}

KuxLentMemory* KuxLentMemory::New(void* owner, ReleaseProc release, void* data) {
  auto* r = new KuxLentMemory;
  if (!r) return nullptr;
  r->fOwner = owner;
  r->fRelease = release;
  r->fData = data;
  // The count starts at 1 for the caller, who gives it up with KuxLentMemoryCount(record, 0).
  r->fCount.store(1);
  return r;
}

void KuxLentMemoryCount(KuxLentMemory* record, int32_t add) {
  if (!record) return;
  // The argument is a switch and not an amount: any nonzero value adds exactly one, and 0 drops
  // one.
  if (add) {
    record->fCount.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // fetch_sub answers the count before the drop: from 2 it gives 2 and returns, from 1 it gives 1
  // and goes on to the clean-up. The acquire-release order lets the last thread see what the
  // others wrote before it frees anything.
  if (record->fCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Runs before the delete because its arguments are read from the record; the data comes first,
  // then the owner.
  if (record->fRelease) record->fRelease(record->fData, record->fOwner);
  delete record;
}

// ---- cache ---------------------------------------------------------------------

KuxCacheIDRef KuxCreateCacheID() {
  if (!KuxRequireCache()) return nullptr;
  // The slot is used directly because KuxRequireCache has just bound the table.
  KuxCacheIDRef id = gKuxCacheProcs.NewCacheID();
  if (!id) ThrowCacheIDCreation();
  return id;
}

void KuxCacheAddRef(KuxCacheIDRef id) {
  if (!id) return;
  if (KuxCacheProcs* c = GetKuxCacheProcsOrThrow()) c->AddRef(id);
}

KuxErrorRef KuxCacheMarkNoPurge(KuxCacheIDRef id, const int64_t* value, int32_t flag) {
  // A null ID answers null, the same value as no error, so holders without an ID pass through
  // KuxCheck unharmed.
  if (!id) return nullptr;
  KuxCacheProcs* c = GetKuxCacheProcsOrThrow();
  return c ? c->MarkNoPurge(id, value, flag) : nullptr;
}

KuxErrorRef KuxAddClientPurge(KuxClientPurgeProc callback) {
  KuxCacheProcs* c = GetKuxCacheProcsOrThrow();
  return c ? c->AddClientPurge(callback, 1) : nullptr;
}

KuxErrorRef KuxRemoveClientPurge(KuxClientPurgeProc callback) {
  KuxCacheProcs* c = GetKuxCacheProcsOrThrow();
  return c ? c->RemoveClientPurge(callback, 1) : nullptr;
}

CKuxCacheID::CKuxCacheID() : fID(KuxCreateCacheID()) {}

// Adds a reference but sets no mark, unlike the constructor that also takes a value and unlike the
// copy.
CKuxCacheID::CKuxCacheID(KuxCacheIDRef id) : fID(id) { KuxCacheAddRef(id); }

CKuxCacheID::CKuxCacheID(KuxCacheIDRef id, uint32_t value) : fID(id), fValue(value) {
  KuxCacheAddRef(id);
  const int64_t zero = 0;
  KuxCheck(KuxCacheMarkNoPurge(id, &zero, 1));
}

// A copy repeats both steps, reference and mark, for the same ID.
CKuxCacheID::CKuxCacheID(const CKuxCacheID& other) : fID(other.fID), fValue(other.fValue) {
  KuxCacheAddRef(fID);
  const int64_t zero = 0;
  KuxCheck(KuxCacheMarkNoPurge(fID, &zero, 1));
}

CKuxCacheID::~CKuxCacheID() {
  if (fID && gKuxCacheProcs.Release) gKuxCacheProcs.Release(fID);
}

void CKuxCacheID::AddRefID(bool noMark) {
  KuxCacheAddRef(fID);
  // True leaves it at the added reference, as the constructor from a bare ID does.
  if (!noMark) {
    const int64_t zero = 0;
    KuxCheck(KuxCacheMarkNoPurge(fID, &zero, 1));
  }
}

}  // namespace KUX_NS
