// The six core broker interfaces (string atoms, errors, memory, shared
// buffers, cache, containers), their accessors and counted holders.
#pragma once

#include "kuxglue/KuxError.h"

#include <atomic>

namespace KUX_NS {

// The binder gets this table as a plain void pointer next to an entry array, so a slot is tied to
// its broker name by position alone. A slot added, removed or moved here needs the same change in
// kKuxStringEntries, or a call lands in a procedure of another signature without any compiler
// message.
struct KuxStringProcs {
  KuxStringAtomRef (*NewStringAtom)(const char* text);
  void (*DeleteStringAtom)(KuxStringAtomRef atom);
  const char* (*GetCString)(KuxStringAtomRef atom);
  KuxStringAtomRef (*AddRef)(KuxStringAtomRef atom);
};

struct KuxErrorProcs {
  KuxErrorRef (*NewError)(const char* text, const char* component, void* a1, void* a2, void* a3);
  KuxErrorRef (*GetCoreError)(int32_t code);
  KuxErrorRef (*AddRef)(KuxErrorRef error);
  void (*Release)(KuxErrorRef error);
  KuxStringAtomRef (*GetErrorMessage)(KuxErrorRef error);
  KuxStringAtomRef (*GetComponent)(KuxErrorRef error);
  int32_t (*GetID)(KuxErrorRef error);
  KuxErrorRef (*GetErrorInfo)(KuxErrorRef error, int32_t* id, KuxStringAtomRef* component);
};

struct KuxMemoryProcs {
  void* (*Alloc)(std::size_t size);
  void* (*Realloc)(void* block, std::size_t size);
  void (*Free)(void* block);
  std::size_t (*GetBlockSize)(void* block);
};

using KuxBufferReleaseProc = void (*)(void* data, void* bytes);
struct KuxSharedBuffProcs {
  // The argument order differs from the version-3 table, which takes the data before its release
  // procedure and has a second integer at the end. The release procedure also has two arguments
  // here and one there, so the two tables share slot names but cannot stand in for each other.
  KuxSharedBuffRef (*NewBuffer)(std::size_t size, KuxBufferReleaseProc release, void* data, int32_t flags);
  void (*DeleteUnowned)(KuxSharedBuffRef buffer);
  KuxSharedBuffRef (*AddRef)(KuxSharedBuffRef buffer);
  void (*Release)(KuxSharedBuffRef buffer);
  void* (*GetBuffer)(KuxSharedBuffRef buffer);
  std::size_t (*GetSize)(KuxSharedBuffRef buffer);
};

using KuxClientPurgeProc = int32_t (*)();
struct KuxCacheProcs {
  KuxCacheIDRef (*NewCacheID)();
  KuxCacheIDRef (*AddRef)(KuxCacheIDRef id);
  void (*Release)(KuxCacheIDRef id);
  KuxErrorRef (*Attach)(KuxCacheIDRef id, void* set, int64_t key);
  KuxErrorRef (*Add)(KuxCacheIDRef id, int64_t cost, void* data, void (*purge)(void*));
  KuxErrorRef (*UpdateCost)(KuxCacheIDRef id, int64_t cost);
  int64_t (*ReturnCost)(KuxCacheIDRef id);
  KuxErrorRef (*MarkNoPurge)(KuxCacheIDRef id, const int64_t* value, int32_t flag);
  KuxErrorRef (*MarkPurge)(KuxCacheIDRef id);
  int64_t (*GetCacheTime)();
  int64_t (*CurrentCacheSize)();
  KuxErrorRef (*NewCachePurge)(void** out);
  int32_t (*PurgeNextBlock)(void* purge);
  void (*DeleteCachePurge)(void* purge);
  int32_t (*PurgeAllStaticCaches)();
  KuxErrorRef (*AddClientPurge)(KuxClientPurgeProc callback, int32_t flag);
  KuxErrorRef (*RemoveClientPurge)(KuxClientPurgeProc callback, int32_t flag);
  KuxErrorRef (*NewCacheSet)(void** out);
  void* (*AddRefCacheSet)(void* set);
  void (*DeleteCacheSet)(void* set);
  KuxErrorRef (*SearchForID)(void* set, int64_t key, KuxCacheIDRef* out);
  KuxErrorRef (*RemoveID)(void* set, int64_t key);
  KuxErrorRef (*RemoveIDs)(void* set);
};

using KuxDeleteProc = void (*)(void* instance);
struct KuxContainerProcs {
  KuxErrorRef (*NewFullContainer)(KuxContainer* out, void* instance, KuxStringAtomRef className, KuxDeleteProc del,
                                  KuxStringAtomRef primaryIface, void*, void*, void*);
  KuxErrorRef (*NewContainer)(KuxContainer* out);
  KuxErrorRef (*CloneContainer)(KuxContainer* out, KuxContainer container);
  KuxContainer (*AddRef)(KuxContainer container);
  void (*Release)(KuxContainer container);
  void (*DecrementWithoutDelete)(KuxContainer container);
  void (*DeleteUnownedContainer)(KuxContainer container);
  KuxErrorRef (*RegisterInterface)(KuxContainer container, KuxStringAtomRef iface);
  KuxErrorRef (*RegisterInstance)(KuxContainer container, KuxStringAtomRef iface, void* instance);
  KuxErrorRef (*GetMethod)(KuxProc* out, KuxContainer container, KuxStringAtomRef method, KuxStringAtomRef proc,
                           int32_t optional);
  KuxErrorRef (*GetParentMethod)(KuxProc* out, KuxContainer container, KuxStringAtomRef method, KuxStringAtomRef proc,
                                 int32_t optional);
  void* (*GetInstance)(KuxContainer container, KuxStringAtomRef iface);
  KuxErrorRef (*NGetInstance)(void** out, KuxContainer container, KuxStringAtomRef iface);
  const char* (*GetSignature)(KuxContainer container);
  void* (*DebugGetRefCountAddr)(KuxContainer container);
  int32_t (*GetOffsetToPrimaryInstance)();
};

// Declared without a bound, so sizeof cannot give the count and a binder must be told it. The
// count leaves out the closing empty pair: the version-3 shared-buffer array has seven elements
// for six bound names.
extern const KuxProcEntry kKuxStringEntries[];
extern const KuxProcEntry kKuxErrorEntries[];
extern const KuxProcEntry kKuxMemoryEntries[];
extern const KuxProcEntry kKuxSharedBuffEntries[];
extern const KuxProcEntry kKuxCacheEntries[];
extern const KuxProcEntry kKuxContainerEntries[];

// Lazy accessors (a failed binding leaves the table as the binder left it).
KuxStringProcs* GetKuxStringProcs();
// The accessors hand out one table that is refilled in place when the broker's counter moves. With
// a table bound at 5, a counter of 5 returns it at once, while 6 sends the call through
// KuxLazyBind. Ask the accessor again for each use instead of keeping a copied slot, which may be
// stale after a move.
KuxErrorProcs* GetKuxErrorProcs();
KuxMemoryProcs* GetKuxMemoryProcs();
KuxMemoryProcs* GetKuxMemoryProcsOrThrow();
KuxSharedBuffProcs* GetKuxSharedBuffProcs();
KuxSharedBuffProcs* GetKuxSharedBuffProcsOrThrow();
KuxCacheProcs* GetKuxCacheProcs();
KuxCacheProcs* GetKuxCacheProcsOrThrow();
bool KuxRequireCache();
KuxContainerProcs* GetKuxContainerProcs();
KuxContainerProcs* GetKuxContainerProcsOrThrow();

// The tables without refreshing them.
KuxStringProcs* KuxStringProcsTable();
KuxErrorProcs* KuxErrorProcsTable();
KuxMemoryProcs* KuxMemoryProcsTable();
KuxSharedBuffProcs* KuxSharedBuffProcsTable();
KuxCacheProcs* KuxCacheProcsTable();
KuxContainerProcs* KuxContainerProcsTable();

// ---- string atoms -----------------------------------------------------------

class CKuxStringAtom {
public:
  CKuxStringAtom() noexcept = default;
  explicit CKuxStringAtom(const char* text);
  // The flag settles who owns the count, since a bare atom reference does not show whether one
  // comes with it. Adopting a borrowed reference releases a count the holder never had; not
  // adopting an owned one leaks it.
  CKuxStringAtom(KuxStringAtomRef atom, bool adopt);
  CKuxStringAtom(const CKuxStringAtom& other);
  CKuxStringAtom& operator=(const CKuxStringAtom& other);
  ~CKuxStringAtom();

  void Assign(const char* text);
  // Lends the atom without adding a count, so the reference is good only while something still
  // holds the atom. Use GetAtomAddRef() or Detach() when the receiver is going to release it.
  KuxStringAtomRef Get() const noexcept { return fAtom; }
  // Null, not an empty string, for a default-made holder, so test it before passing it to string
  // functions.
  const char* c_str() const noexcept { return fText; }
  bool IsEmpty() const noexcept { return fAtom == nullptr; }
  // Hands the count over to the caller and empties the holder.
  KuxStringAtomRef Detach() noexcept;
  // The held atom with one more reference, for handing out; 0 when empty.
  KuxStringAtomRef GetAtomAddRef() const;

private:
  // fText goes with the atom in fAtom. c_str() reads one and Get() the other with no cross-check,
  // so code that changes the atom must change both.
  KuxStringAtomRef fAtom = nullptr;
  const char* fText = nullptr;
};

CKuxStringAtom operator+(const CKuxStringAtom& a, const CKuxStringAtom& b);
CKuxStringAtom KuxHexStringAtom(uint32_t value);

// ---- containers ---------------------------------------------------------------

class KuxContainerRef {
public:
  KuxContainerRef() noexcept = default;
  explicit KuxContainerRef(KuxContainer container);
  KuxContainerRef(KuxContainer container, bool adopt);
  KuxContainerRef(const KuxContainerRef& other);
  KuxContainerRef& operator=(const KuxContainerRef& other);
  ~KuxContainerRef();

  KuxContainer Get() const noexcept { return fContainer; }
  void ReleaseIfNotNull();
  void ReleaseAndEmpty();
  void Reset(KuxContainer container);
  KuxContainer Detach();
  void AddRef();
  void DeleteIfUnowned();
  bool Test() const;

private:
  KuxContainer fContainer = nullptr;
};

void* KuxGetInstanceOrThrow(KuxContainer container, const CKuxStringAtom& iface);
KuxContainer KuxNewContainer();
KuxProc KuxGetMethod(KuxContainer container, const CKuxStringAtom& method, const CKuxStringAtom& proc,
                     bool stopAtMissing);
// A new container of the given class and primary interface owning instance.
KuxContainer KuxNewFullContainer(void* instance, const char* className, const char* primaryIface, KuxDeleteProc del);

// ---- memory ---------------------------------------------------------------------

class CKuxMemoryBlock {
public:
  explicit CKuxMemoryBlock(std::size_t size);
  ~CKuxMemoryBlock();
  CKuxMemoryBlock(const CKuxMemoryBlock&) = delete;
  CKuxMemoryBlock& operator=(const CKuxMemoryBlock&) = delete;
  void* Get() const noexcept { return fBlock; }
  std::size_t Size() const noexcept { return fSize; }

private:
  void* fBlock = nullptr;
  std::size_t fSize = 0;
};

// ---- shared buffers ---------------------------------------------------------------

KuxSharedBuffRef KuxNewSharedBuffer(std::size_t size, KuxBufferReleaseProc release, void* data, int32_t flags);

class CKuxSharedBuffer {
public:
  CKuxSharedBuffer() noexcept = default;
  // Not explicit and usable with a size alone, so a plain integer given where a CKuxSharedBuffer
  // is expected builds a new buffer.
  CKuxSharedBuffer(std::size_t size, KuxBufferReleaseProc release = nullptr, void* data = nullptr, int32_t flags = 0);
  CKuxSharedBuffer(const CKuxSharedBuffer& other);
  CKuxSharedBuffer& operator=(const CKuxSharedBuffer& other);
  ~CKuxSharedBuffer();
  KuxSharedBuffRef Get() const noexcept { return fBuffer; }
  void* Bytes() const noexcept { return fBytes; }
  std::size_t Size() const noexcept { return fSize; }

private:
  KuxSharedBuffRef fBuffer = nullptr;
  // The address and size are kept beside the reference so that Bytes() and Size() need no broker
  // call. All three describe one buffer and must be replaced together on assignment.
  void* fBytes = nullptr;
  std::size_t fSize = 0;
};

// Bytes the library lends to the broker: the broker counts the record with
// KuxLentMemoryCount; the last count calls release(data, owner).
struct KuxLentMemory : CKuxClientBase {
  using ReleaseProc = void (*)(void* data, void* owner);
  void* fOwner;
  // Called with fData first and fOwner second, while New takes the owner first and the data last.
  // Both are void pointers, so a swapped pair compiles silently.
  ReleaseProc fRelease;
  void* fData;
  // Atomic in all three builds, also in those with KUX_LOCKS at 0.
  std::atomic<int32_t> fCount;
  static KuxLentMemory* New(void* owner, ReleaseProc release, void* data);
};
// The data may be gone as soon as the caller's own count is given up, because the release
// procedure runs when the last count goes.
void KuxLentMemoryCount(KuxLentMemory* record, int32_t add);

// ---- cache ---------------------------------------------------------------------

KuxCacheIDRef KuxCreateCacheID();
void KuxCacheAddRef(KuxCacheIDRef id);
KuxErrorRef KuxCacheMarkNoPurge(KuxCacheIDRef id, const int64_t* value, int32_t flag);
KuxErrorRef KuxAddClientPurge(KuxClientPurgeProc callback);
// Pass the same procedure that was added. This has to happen while the library's code is still
// loaded, because the broker would otherwise keep a pointer to a procedure that is gone;
// KuxGlueShutdown() does it before the purge clients purge.
KuxErrorRef KuxRemoveClientPurge(KuxClientPurgeProc callback);

// A holder keeps the ID it was constructed with: assignment is deleted and no public member is
// offered to replace it. Unlike the string, container and shared-buffer holders, a default-made
// one is not empty but obtains a new ID, so even an unused local costs one.
class CKuxCacheID {
public:
  CKuxCacheID();  // a new ID
  explicit CKuxCacheID(KuxCacheIDRef id);
  CKuxCacheID(KuxCacheIDRef id, uint32_t value);
  CKuxCacheID(const CKuxCacheID& other);
  CKuxCacheID& operator=(const CKuxCacheID&) = delete;
  ~CKuxCacheID();
  KuxCacheIDRef Get() const noexcept { return fID; }
  uint32_t Value() const noexcept { return fValue; }
  // Adds a count; unless noMark, also marks the ID not purgeable.
  void AddRefID(bool noMark);

private:
  KuxCacheIDRef fID = nullptr;
  uint32_t fValue = 0;
};

}  // namespace KUX_NS
