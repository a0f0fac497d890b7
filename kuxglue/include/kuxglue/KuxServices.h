// Broker services: start-up, shut-down, reset, procedure lookup and the
// by-name binding of procedure tables, per-signature method tables and the
// lazy terminators.
#pragma once

#include "kuxglue/KuxConfig.h"

#include <cstddef>
#include <cstdint>
#if KUX_LOCKS
#include <mutex>
#endif

namespace KUX_NS {

using KuxProc = void (*)();
using KuxLookupProc = void* (*)(const char* iface, const char* method, const char* proc);

struct _t_KuxStringAtom;
struct _t_KuxError;
struct _t_KuxContainer;
struct _t_KuxSharedBuff;
struct _t_KuxCacheID;
struct _t_KuxFilter;
struct _t_KuxProgress;
using KuxStringAtomRef = _t_KuxStringAtom*;
using KuxErrorRef = _t_KuxError*;
using KuxContainer = _t_KuxContainer*;
using KuxSharedBuffRef = _t_KuxSharedBuff*;
using KuxCacheIDRef = _t_KuxCacheID*;
using KuxFilterRef = _t_KuxFilter*;
using KuxProgressRef = _t_KuxProgress*;

// (method name, procedure name); entry arrays end with one empty pair.
struct KuxProcEntry {
  const char* method;
  const char* proc;
};
// (method name, procedure name, procedure) of the library's own interfaces.
struct KuxRegisterEntry {
  const char* method;
  const char* proc;
  KuxProc procedure;
};

// Binder of a method-table kind: (container, stop at a missing method, table).
using KuxBinder = int32_t (*)(KuxContainer container, int32_t stopAtMissing, KuxProc* table);

// ---- lists usable before any constructor has run ----------------------------

template <class T, class P>
class double_linked_list_element;

// Links are kept as element pointers, so an element links and unlinks itself
// while it is being constructed or destroyed.
template <class T, class P>
struct no_construct_double_linked_list {
  double_linked_list_element<T, P>* head;
  int32_t count;
  T* Head() const { return static_cast<T*>(head); }
};

template <class T, class P>
class double_linked_list_element : public P {
public:
  using list_type = no_construct_double_linked_list<T, P>;
  explicit double_linked_list_element(list_type* list, bool atTail = false) : fList(list) {
    if (atTail && list->head) {
      double_linked_list_element* last = list->head;
      while (last->fNext) last = last->fNext;
      last->fNext = this;
      fPrev = last;
    } else {
      fNext = list->head;
      if (fNext) fNext->fPrev = this;
      list->head = this;
    }
    ++list->count;
  }
  virtual ~double_linked_list_element() { Unlink(); }
  T* Next() const { return static_cast<T*>(fNext); }

protected:
  void Unlink() {
    if (!fList) return;
    if (fPrev)
      fPrev->fNext = fNext;
    else if (fList->head == this)
      fList->head = fNext;
    if (fNext) fNext->fPrev = fPrev;
    --fList->count;
    fList = nullptr;
  }
  double_linked_list_element* fNext = nullptr;
  double_linked_list_element* fPrev = nullptr;
  list_type* fList;
};

// Empty base of the lazy terminators' elements (ordinary allocator).
struct KuxDLLEParent {};

// Room after an object for a variable-length table.
struct KuxExtraBytes {
  std::size_t bytes;
};

#if KUX_THROWS
#define KUX_ALLOC_NOEXCEPT
#else
#define KUX_ALLOC_NOEXCEPT noexcept
#endif

// Glue objects that live in broker memory (Alloc and Free). Without
// exceptions a failed allocation answers null and no object is made.
struct CKuxClientBase {
  static void* operator new(std::size_t size) KUX_ALLOC_NOEXCEPT;
  static void* operator new(std::size_t size, KuxExtraBytes extra) KUX_ALLOC_NOEXCEPT;
  static void operator delete(void* p);
  static void operator delete(void* p, KuxExtraBytes extra);
};
struct CKuxClientBasePMT : CKuxClientBase {};
struct CKuxVirtualClientBase : CKuxClientBase {
  virtual ~CKuxVirtualClientBase() = default;
};

// One bound method table for one container signature.
class KuxVTabGeneric : public double_linked_list_element<KuxVTabGeneric, CKuxClientBasePMT> {
public:
  KuxVTabGeneric(list_type* list, int32_t procCount);
  ~KuxVTabGeneric() override;
  KuxProc* Table() { return reinterpret_cast<KuxProc*>(this + 1); }

  KuxStringAtomRef fSignatureAtom = nullptr;
  const char* fSignature = nullptr;
  uint32_t fBoundAt = 0;
  bool fBound = false;
};

// The nodes of one kind of client object, one per distinct signature.
class KuxVTabListGeneric : public no_construct_double_linked_list<KuxVTabGeneric, CKuxClientBasePMT> {
public:
  explicit KuxVTabListGeneric(int32_t procCount);
  ~KuxVTabListGeneric() = default;
  KuxVTabListGeneric(const KuxVTabListGeneric&) = delete;
  KuxVTabListGeneric& operator=(const KuxVTabListGeneric&) = delete;

  KuxProc* FindOrBindVTab(KuxContainer container, KuxBinder binder);
  // Null container or signature: "couldn't get signature"; binding failed:
  // "invalid container" (null in the build that does not throw).
  KuxProc* GetVTab(KuxContainer container, KuxBinder binder);
  void DeleteAll();
  int32_t ProcCount() const { return fProcCount; }

private:
#if KUX_LOCKS
  std::mutex fLock;
#endif
  int32_t fProcCount;
};

// Takes part in start-up, shut-down and reset; inserts itself at the head of
// the library's one lazy-terminator list.
class LazyTerminate : public double_linked_list_element<LazyTerminate, KuxDLLEParent> {
public:
  LazyTerminate();
  ~LazyTerminate() override;
  virtual bool Initialize() { return true; }
  virtual void Terminate() {}
  virtual void Reset() {}
};

// A method-table list that terminates itself.
class DelVTabListGeneric : public LazyTerminate, public KuxVTabListGeneric {
public:
  DelVTabListGeneric(int32_t procCount, KuxBinder binder);
  void Terminate() override;
  void Reset() override;
  KuxProc* GetVTab(KuxContainer container) { return KuxVTabListGeneric::GetVTab(container, fBinder); }
  KuxBinder Binder() const { return fBinder; }

private:
  KuxBinder fBinder;
};

// Fixes the procedure count and binder of one kind T (T::kCount, T::Bind).
template <class T>
class TDelVTabList : public DelVTabListGeneric {
public:
  TDelVTabList() : DelVTabListGeneric(T::kCount, &T::Bind) {}
};

// Terminator of a plain static list: Terminate frees its nodes, Reset forgets them.
class KuxVTabListTerminate : public LazyTerminate {
public:
  explicit KuxVTabListTerminate(KuxVTabListGeneric* list) : fList(list) {}
  void Terminate() override;
  void Reset() override;

private:
  KuxVTabListGeneric* fList;
};

// A cache purge client: Purge answers an integer; the second is called by reset.
class KuxPurgeClient {
public:
  KuxPurgeClient();
  virtual ~KuxPurgeClient();
  virtual int32_t Purge() = 0;
  virtual void ResetPurge() {}
  KuxPurgeClient* fNextPurge = nullptr;
};

// ---- services ---------------------------------------------------------------

int32_t KuxServicesInit(KuxLookupProc lookup);
void KuxServicesTerminate();
void KuxServicesReset();
bool KuxServicesStarted();

KuxProc KuxFindProc(const char* iface, const char* method, const char* proc);
bool KuxBindProcTable(const KuxProcEntry* entries, int32_t count, const char* iface, void* table);
// The same walk without the strict lookup's error: false at the first unknown name.
bool KuxBindProcTableByName(const KuxProcEntry* entries, int32_t count, const char* iface, void* table);
bool KuxBindProcTableOptional(const KuxProcEntry* entries, int32_t count, KuxContainer container, bool stopAtMissing,
                              KuxProc* table);
int32_t KuxRegisterProcTable(const KuxRegisterEntry* entries, int32_t count, const char* iface);
void KuxReportErrorText(const char* message);

// Forwarders (null or 0 while the services are not started).
void* KuxLookup(const char* iface, const char* method, const char* proc);
int32_t KuxRegisterProcAddress(const char* iface, const char* method, const char* proc, KuxProc p);
int32_t KuxUnregisterInterface(const char* iface);
int32_t KuxIsMultiThreaded();

// The broker's counter as last read (0 before the first start-up).
uint32_t KuxCurrentCount();
// Offset of the primary instance in every container.
int32_t KuxPrimaryInstanceOffset();

// Generic lazy refresh of one table: current when boundAt equals the counter.
// A non-core table gets its first entry set to null when binding fails.
void* KuxLazyBind(void* table, uint32_t& boundAt, const KuxProcEntry* entries, int32_t count, const char* iface,
                  bool core);

// The broker's counter address, known from the first start-up on.
extern const uint32_t* gKuxCounter;

// The accessors' fast path: one read of the counter and one comparison.
inline void* KuxLazyAccess(void* table, uint32_t& boundAt, const KuxProcEntry* entries, int32_t count,
                           const char* iface, bool core) {
  const uint32_t* counter = gKuxCounter;
  if (counter && *counter == boundAt) [[likely]]
    return table;
  return KuxLazyBind(table, boundAt, entries, count, iface, core);
}

LazyTerminate* KuxLazyTerminators();  // head of the list
no_construct_double_linked_list<LazyTerminate, KuxDLLEParent>* KuxLazyTerminatorList();
KuxPurgeClient* KuxPurgeClients();

}  // namespace KUX_NS
