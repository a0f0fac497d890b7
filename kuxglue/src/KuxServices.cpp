// Start-up, shut-down, reset, lookup, binding, method-table lists and lazy
// terminators.
#include "KuxState.h"

#include <cstring>

namespace KUX_NS {

namespace {
// Connects the glue to the host through one lookup procedure and keeps the shared state: the gKux
// record, the core tables, and the lists of terminators and purge clients. KuxServicesInit must
// succeed before most host calls do anything. Tables remember the unregister count at which they
// were bound and are looked up again when it changes. KuxServicesTerminate runs the clean-up and
// clears the lookup, while KuxServicesReset forgets objects without releasing them. Method-table
// lists use the same count for each container signature.
KuxErrorRef NoErrorAddRef(KuxErrorRef e) { return e; }
void NoErrorRelease(KuxErrorRef) {}
void NoContainerRelease(KuxContainer) {}
void NoDeleteStringAtom(KuxStringAtomRef) {}
void NoBufferRelease(KuxSharedBuffRef) {}
void NoFree(void*) {}
}  // namespace

// The do-nothing procedures are in place before any constructor runs, so
// error and container references copied or destroyed before start-up call
// nothing.
constinit KuxServicesRecord gKux{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, false,   0,       13,      nullptr, nullptr};
constinit KuxStringProcs gKuxStringProcs{};
constinit KuxErrorProcs gKuxErrorProcs{nullptr, nullptr, &NoErrorAddRef, &NoErrorRelease,
                                       nullptr, nullptr, nullptr,        nullptr};
constinit KuxMemoryProcs gKuxMemoryProcs{};
constinit KuxSharedBuffProcs gKuxSharedBuffProcs{};
constinit KuxCacheProcs gKuxCacheProcs{};
constinit KuxContainerProcs gKuxContainerProcs{nullptr, nullptr, nullptr, nullptr, &NoContainerRelease,
                                               nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr};
// The counter value at which each table was last bound; KuxLazyBind looks the procedures up again
// when the current value differs.
constinit uint32_t gKuxStringBoundAt = 0, gKuxErrorBoundAt = 0, gKuxMemoryBoundAt = 0, gKuxSharedBuffBoundAt = 0,
                   gKuxCacheBoundAt = 0, gKuxContainerBoundAt = 0;

constinit const uint32_t* gKuxCounter = nullptr;

namespace {
// Initialised at compile time, so static objects in other source files can link themselves in
// whatever order their constructors run.
constinit no_construct_double_linked_list<LazyTerminate, KuxDLLEParent> gLazyTerminators{};
constinit KuxPurgeClient* gPurgeClients = nullptr;

int32_t PurgeCallback() {
  int32_t last = 0;
  // One host callback serves all clients; the answer is that of the last one called, or 0 when
  // there are none.
  for (KuxPurgeClient* c = gPurgeClients; c; c = c->fNextPurge) last = c->Purge();
  return last;
}

void ReleaseHeldErrors() {
  KuxErrorRef g = gKux.generalError, m = gKux.outOfMemoryError;
  // The fields are cleared before the releases, so nothing reached from Release can find a
  // reference that is being given up.
  gKux.generalError = gKux.outOfMemoryError = nullptr;
  gKuxErrorProcs.Release(g);
  gKuxErrorProcs.Release(m);
}

// Start-up steps 2 to 12; the caller undoes a failure.
int32_t StartUp(KuxLookupProc lookup) {
  gKux.lookup = lookup;
  gKux.registerProc =
      reinterpret_cast<KuxRegisterProcAddressProc>(lookup("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress"));
  gKux.reportError = reinterpret_cast<KuxReportErrorProc>(lookup("Kux", "KuxReportError", "KuxReportError"));
  gKux.unregisterInterface =
      reinterpret_cast<KuxUnregisterInterfaceProc>(lookup("Kux", "KuxUnregisterInterface", "KuxUnregisterInterface"));
  gKux.getUnregisterCountAddr = reinterpret_cast<KuxGetUnregisterCountAddrProc>(
      lookup("Kux", "KuxGetUnregisterCountAddr", "KuxGetUnregisterCountAddr"));
  gKux.isMultiThreaded =
      reinterpret_cast<KuxIsMultiThreadedProc>(lookup("Kux", "KuxIsMultiThreaded", "KuxIsMultiThreaded"));
  // All five are required; a single missing one fails the start-up before any table is bound.
  if (!gKux.registerProc || !gKux.reportError || !gKux.unregisterInterface || !gKux.getUnregisterCountAddr ||
      !gKux.isMultiThreaded)
    return 0;

  gKux.counter = gKux.getUnregisterCountAddr();
  if (!gKux.counter) return 0;
  gKuxCounter = gKux.counter;
  // While this is false, KuxFindProc answers null for a missing procedure, so the checks below
  // decide what happens. It turns true once the core tables are bound.
  gKux.throwOnMissing = false;

  if (gKux.marker != 13) return 0;
  KuxContainerProcs* containers = GetKuxContainerProcs();
  if (!containers) {
    ThrowMissingInterface();
    return 0;
  }
  gKux.primaryOffset = containers->GetOffsetToPrimaryInstance();

  KuxErrorProcs* errors = GetKuxErrorProcs();
  if (!errors) return 0;
  KuxErrorRef general = errors->GetCoreError(0);
  KuxErrorRef oom = errors->GetCoreError(1);
  // Drops errors held from before. It comes after the error table is bound, so the real Release is
  // called, and after the new references have been fetched.
  ReleaseHeldErrors();
  gKux.generalError = general;
  gKux.outOfMemoryError = oom;
  // Only the general error is required; a null out-of-memory error does not stop the start-up.
  if (!general) return 0;

  if (!GetKuxStringProcs()) return 0;
  if (!GetKuxMemoryProcs()) {
    ThrowMissingInterface();
    return 0;
  }
  gKux.throwOnMissing = true;

  // Runs in list order, and an exception counts the same as a false answer.
  for (LazyTerminate* t = gLazyTerminators.Head(); t; t = t->Next()) {
    bool ok = false;
    try {
      ok = t->Initialize();
    } catch (...) {
      ok = false;
    }
    if (!ok) {
      // Undoes only those that succeeded. If the third fails, the first and second are terminated
      // and the third is not.
      for (LazyTerminate* d = gLazyTerminators.Head(); d != t; d = d->Next()) d->Terminate();
      return 0;
    }
  }

  // The callback is registered only if a client exists by now; the host is not troubled otherwise.
  if (gPurgeClients) {
    if (!KuxRequireCache()) return 0;
    KuxCheck(KuxAddClientPurge(&PurgeCallback));
  }
  return 1;
}

// A failed start-up leaves nothing behind: a later start-up runs again and a
// shut-down in between does nothing.
void UndoFailedStartUp() {
  gKux.lookup = nullptr;
  gKux.throwOnMissing = false;
  ReleaseHeldErrors();
}
}  // namespace

int32_t KuxServicesInit(KuxLookupProc lookup) {
  // A second call succeeds without looking at its argument, so the first lookup stays in force
  // until KuxServicesTerminate.
  if (gKux.lookup) return 1;
  if (!lookup) return 0;
  int32_t ok = 0;
  try {
    ok = StartUp(lookup);
  } catch (...) {
    // The state is undone before the exception goes on, so the caller may catch it and try again.
    UndoFailedStartUp();
    throw;
  }
  if (!ok) UndoFailedStartUp();
  return ok;
}

// The order carries the work. The host callback goes first, so the host cannot start a purge
// during the clean-up; then clients purge, terminators run and the held errors are released. The
// lookup is cleared last because the earlier steps may still have to bind a table. A second call
// returns at once.
void KuxServicesTerminate() {
  if (!gKux.lookup) return;
  if (gPurgeClients) {
    if (KuxRequireCache()) KuxCheck(KuxRemoveClientPurge(&PurgeCallback));
  }
  for (KuxPurgeClient* c = gPurgeClients; c; c = c->fNextPurge) c->Purge();
  for (LazyTerminate* t = gLazyTerminators.Head(); t; t = t->Next()) t->Terminate();
  ReleaseHeldErrors();
  gKux.lookup = nullptr;
}

void KuxServicesReset() {
  for (KuxPurgeClient* c = gPurgeClients; c; c = c->fNextPurge) c->ResetPurge();
  for (LazyTerminate* t = gLazyTerminators.Head(); t; t = t->Next()) t->Reset();
  // From here on, holders that still exist call procedures that do nothing, so their destructors
  // do not reach the host. The lookup stays set, and a later binding at a new count puts the
  // host's procedures back in these slots.
  gKuxContainerProcs.Release = &NoContainerRelease;
  gKuxStringProcs.DeleteStringAtom = &NoDeleteStringAtom;
  gKuxErrorProcs.AddRef = &NoErrorAddRef;
  gKuxErrorProcs.Release = &NoErrorRelease;
  gKuxSharedBuffProcs.Release = &NoBufferRelease;
  gKuxMemoryProcs.Free = &NoFree;
}

bool KuxServicesStarted() { return gKux.lookup != nullptr; }

// Without a lookup this answers null and does not raise, whatever throwOnMissing says. After a
// completed start-up a missing procedure raises in builds with exceptions.
KuxProc KuxFindProc(const char* iface, const char* method, const char* proc) {
  if (!gKux.lookup) return nullptr;
  if (void* p = gKux.lookup(iface, method, proc)) return reinterpret_cast<KuxProc>(p);
#if KUX_THROWS
  if (gKux.throwOnMissing) ThrowMissingProc();
#endif
  return nullptr;
}

bool KuxBindProcTable(const KuxProcEntry* entries, int32_t count, const char* iface, void* table) {
  auto* slots = static_cast<unsigned char*>(table);
  // Fills downwards, so slot 0 is written last and only when all the others were found. A raise
  // from KuxFindProc leaves the higher slots already written.
  for (int32_t i = count - 1; i >= 0; --i) {
    KuxProc p = KuxFindProc(iface, entries[i].method, entries[i].proc);
    if (!p) return false;
    std::memcpy(slots + std::size_t(i) * sizeof(KuxProc), &p, sizeof p);
  }
  return true;
}

void* KuxLazyBind(void* table, uint32_t& boundAt, const KuxProcEntry* entries, int32_t count, const char* iface,
                  bool core) {
  if (!gKux.counter) return nullptr;
  const uint32_t now = *gKux.counter;
  // The usual path: an unchanged counter costs one comparison and no lookup.
  if (now == boundAt) return table;
  // On failure boundAt keeps its old value, so the next call at this count tries again.
  if (KuxBindProcTable(entries, count, iface, table)) {
    boundAt = now;
    return table;
  }
  // A null in slot 0 marks another table as unusable. Core tables keep their contents, because
  // holders call slots such as Release without coming through here.
  if (!core) {
    KuxProc none = nullptr;
    std::memcpy(table, &none, sizeof none);
  }
  return nullptr;
}

bool KuxBindProcTableOptional(const KuxProcEntry* entries, int32_t count, KuxContainer container, bool stopAtMissing,
                              KuxProc* table) {
  // Goes upwards, unlike the other binders. If entry 1 of 3 is missing, stopAtMissing leaves a
  // null in slot 1, does not touch slot 2 and answers false; otherwise the null is stored, the
  // loop goes on and the answer is true.
  for (int32_t i = 0; i < count; ++i) {
    CKuxStringAtom proc(entries[i].proc);
    CKuxStringAtom method(entries[i].method);
#if !KUX_THROWS
    if (proc.IsEmpty() || method.IsEmpty()) return false;
#endif
    KuxContainerProcs* c = GetKuxContainerProcsOrThrow();
    if (!c) return false;
    KuxProc p = nullptr;
    if (!KuxCheck(c->GetMethod(&p, container, method.Get(), proc.Get(), stopAtMissing ? 0 : 1))) return false;
    table[i] = p;
    if (stopAtMissing && !p) return false;
  }
  return true;
}

int32_t KuxRegisterProcTable(const KuxRegisterEntry* entries, int32_t count, const char* iface) {
  // Stops at the first refusal; entries registered before it stay registered.
  for (int32_t i = 0; i < count; ++i)
    if (!KuxRegisterProcAddress(iface, entries[i].method, entries[i].proc, entries[i].procedure)) return 0;
  return 1;
}

void KuxReportErrorText(const char* message) {
  if (gKux.reportError) gKux.reportError(message);
}

void* KuxLookup(const char* iface, const char* method, const char* proc) {
  // Adds no raise of its own, in contrast to KuxFindProc.
  return gKux.lookup ? gKux.lookup(iface, method, proc) : nullptr;
}
int32_t KuxRegisterProcAddress(const char* iface, const char* method, const char* proc, KuxProc p) {
  // Answers 0 until start-up has fetched the procedure. KuxServicesTerminate clears only the
  // lookup, so this pointer stays in place after a shut-down.
  return gKux.registerProc ? gKux.registerProc(iface, method, proc, reinterpret_cast<void*>(p)) : 0;
}
int32_t KuxUnregisterInterface(const char* iface) {
  return gKux.unregisterInterface ? gKux.unregisterInterface(iface) : 0;
}
int32_t KuxIsMultiThreaded() { return gKux.isMultiThreaded ? gKux.isMultiThreaded() : 0; }

uint32_t KuxCurrentCount() { return KuxCounterNow(); }
int32_t KuxPrimaryInstanceOffset() { return gKux.primaryOffset; }

LazyTerminate* KuxLazyTerminators() { return gLazyTerminators.Head(); }
no_construct_double_linked_list<LazyTerminate, KuxDLLEParent>* KuxLazyTerminatorList() { return &gLazyTerminators; }
KuxPurgeClient* KuxPurgeClients() { return gPurgeClients; }

// ---- broker memory for glue objects -------------------------------------------

void* CKuxClientBase::operator new(std::size_t size) KUX_ALLOC_NOEXCEPT {
  // Objects of this class cannot be created before the memory table is bound: a null slot is
  // treated like a failed allocation.
  void* p = gKuxMemoryProcs.Alloc ? gKuxMemoryProcs.Alloc(size) : nullptr;
#if KUX_THROWS
  if (!p) throw std::bad_alloc();
#endif
  return p;
}
void* CKuxClientBase::operator new(std::size_t size, KuxExtraBytes extra) KUX_ALLOC_NOEXCEPT {
  // The extra bytes lie behind the object in the same block; KuxVTabGeneric keeps its procedure
  // slots there.
  return operator new(size + extra.bytes);
}
void CKuxClientBase::operator delete(void* p) {
  if (p && gKuxMemoryProcs.Free) gKuxMemoryProcs.Free(p);
}
// Matches the operator new with extra bytes; the language calls it when a constructor throws after
// that allocation.
void CKuxClientBase::operator delete(void* p, KuxExtraBytes) { operator delete(p); }

// ---- lazy terminators and purge clients -----------------------------------------

LazyTerminate::LazyTerminate() : double_linked_list_element(&gLazyTerminators) {}
LazyTerminate::~LazyTerminate() = default;

KuxPurgeClient::KuxPurgeClient() {
  // New clients go to the front, so the purge loops reach the newest first.
  fNextPurge = gPurgeClients;
  gPurgeClients = this;
}
KuxPurgeClient::~KuxPurgeClient() {
  // Walks the links themselves instead of the clients, so removing the first client needs no
  // special case.
  for (KuxPurgeClient** p = &gPurgeClients; *p; p = &(*p)->fNextPurge)
    if (*p == this) {
      *p = fNextPurge;
      break;
    }
}

// ---- method-table lists -------------------------------------------------------------

KuxVTabGeneric::KuxVTabGeneric(list_type* list, int32_t procCount) : double_linked_list_element(list) {
  // The slots live in the extra bytes, which the allocation does not clear.
  for (int32_t i = 0; i < procCount; ++i) Table()[i] = nullptr;
}

KuxVTabGeneric::~KuxVTabGeneric() {
  // The unlink happens in the element's destructor, also when this throws.
  if (fSignatureAtom && gKuxStringProcs.DeleteStringAtom) gKuxStringProcs.DeleteStringAtom(fSignatureAtom);
}

KuxVTabListGeneric::KuxVTabListGeneric(int32_t procCount) : fProcCount(procCount) {
  // The spin-count service ("SetCriticalSectionSpinCount" in "KERNEL32.DLL")
  // has no POSIX form: it counts as looked up once and not found, so no lock
  // gets a spin count.
  head = nullptr;
  count = 0;
}

// The loop ends because deleting a node also unlinks it, which moves head on.
void KuxVTabListGeneric::DeleteAll() {
  while (head) delete Head();
}

namespace {
// Binds one node: new signature atom, then the binder.
// A re-binding that throws leaves the node unbound until the counter moves.
void BindNode(KuxVTabGeneric* node, KuxContainer container, const char* signature, KuxBinder binder) {
  // Count and flag are written before any step that can throw, so a failure is not retried at the
  // same count.
  node->fBoundAt = KuxCounterNow();
  node->fBound = false;
  // Made before the old atom is deleted, so the old signature stays in place if this throws. When
  // a node is bound again, signature is the same address as its current text.
  CKuxStringAtom atom(signature);
  if (node->fSignatureAtom && gKuxStringProcs.DeleteStringAtom) gKuxStringProcs.DeleteStringAtom(node->fSignatureAtom);
  node->fSignatureAtom = atom.Detach();
  node->fSignature = node->fSignatureAtom ? gKuxStringProcs.GetCString(node->fSignatureAtom) : nullptr;
  node->fBound = binder(container, 1, node->Table()) != 0;
}
}  // namespace

KuxProc* KuxVTabListGeneric::FindOrBindVTab(KuxContainer container, KuxBinder binder) {
  // Read from the container's memory: the second pointer of the record at primaryOffset. With an
  // offset of 16 and 8-byte pointers it lies at byte 24.
  const char* signature = nullptr;
  if (container)
    signature = reinterpret_cast<const char* const*>(reinterpret_cast<const char*>(container) + gKux.primaryOffset)[1];
  if (!signature) {
    ThrowNoSignature();
    return nullptr;
  }
#if KUX_LOCKS
  // Held through the search and the binder call. The mutex is not recursive, so a binder must not
  // come back into the same list.
  std::lock_guard<std::mutex> guard(fLock);
#endif
  // Signatures are compared by address and not by characters, so two equal texts at different
  // addresses get a node each.
  KuxVTabGeneric* node = Head();
  while (node && node->fSignature != signature) node = node->Next();
  if (node) {
    if (node->fBoundAt != KuxCounterNow()) BindNode(node, container, signature, binder);
  } else {
    node = new (KuxExtraBytes{std::size_t(fProcCount) * sizeof(KuxProc)}) KuxVTabGeneric(this, fProcCount);
    if (!node) return nullptr;
    try {
      BindNode(node, container, signature, binder);
    } catch (...) {
      // The half-made node is taken out of the list before the exception goes on, so a later call
      // starts afresh.
      delete node;
      throw;
    }
    // Without exceptions an atom that could not be made leaves no signature.
    if (!node->fSignature) {
      delete node;
      return nullptr;
    }
  }
  // A node whose binder failed stays in the list and answers null until the counter moves.
  return node->fBound ? node->Table() : nullptr;
}

KuxProc* KuxVTabListGeneric::GetVTab(KuxContainer container, KuxBinder binder) {
  KuxProc* t = FindOrBindVTab(container, binder);
  // A null container has already been reported by FindOrBindVTab as a missing signature, so it is
  // not reported again here.
  if (!t && container) ThrowInvalidContainer();
  return t;
}

// Being a LazyTerminate as well as a list, the object links itself into the terminators, and
// shut-down empties it without further registration.
DelVTabListGeneric::DelVTabListGeneric(int32_t procCount, KuxBinder binder)
    : LazyTerminate(), KuxVTabListGeneric(procCount), fBinder(binder) {}

void DelVTabListGeneric::Terminate() { DeleteAll(); }
// Forgets the nodes without deleting them, so no atom is deleted and no memory freed.
void DelVTabListGeneric::Reset() {
  head = nullptr;
  count = 0;
}

// Does the same for a list held by pointer, which must outlive this object's use as a terminator.
void KuxVTabListTerminate::Terminate() { fList->DeleteAll(); }
void KuxVTabListTerminate::Reset() {
  fList->head = nullptr;
  fList->count = 0;
}

}  // namespace KUX_NS
