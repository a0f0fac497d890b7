// Registry, lookup, services, string atoms, errors, memory, shared buffers and
// containers of the broker.
#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include "KuxObjects.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Kux::detail {
namespace {

using Key = std::tuple<std::string, std::string, std::string>;
// A key of borrowed texts: lookups find a procedure without copying names.
using KeyView = std::tuple<std::string_view, std::string_view, std::string_view>;

// Orders owned and borrowed keys alike, each seen as borrowed texts (tuples
// of different element types do not compare with every standard library).
struct KeyLess {
  using is_transparent = void;
  static KeyView View(const Key& k) { return {std::get<0>(k), std::get<1>(k), std::get<2>(k)}; }
  static const KeyView& View(const KeyView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return View(a) < View(b);
  }
};

struct Registry {
  std::mutex lock;
  std::map<Key, void*, KeyLess> procs;
  std::set<std::pair<std::string, std::string>> hidden;   // (iface, method or "")
  std::set<std::pair<std::string, std::string>> refused;  // (iface, method or "")
  const void* lastErrorArgs[3] = {nullptr, nullptr, nullptr};
  uint64_t lookups = 0;
  bool recordLookups = false;
  std::vector<testing::LookupRecord> lookupLog;
  std::vector<std::string> reported;
};

Registry& Reg() {
  static Registry r;
  return r;
}

// One counter at one address for the broker's lifetime; never 0.
uint32_t g_counter = 1;

std::mutex& LiveLock() {
  static std::mutex m;
  return m;
}
std::unordered_set<const void*>& LiveSet() {
  static std::unordered_set<const void*> s;
  return s;
}

std::mutex& AtomLock() {
  static std::mutex m;
  return m;
}
// Atoms by text, found from a borrowed text.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};
using AtomMap = std::unordered_map<std::string, Atom*, TextHash, std::equal_to<>>;
AtomMap& Atoms() {
  static AtomMap m;
  return m;
}

std::atomic<int64_t> g_liveAtoms{0}, g_liveErrors{0}, g_liveBlocks{0}, g_liveContainers{0};
std::atomic<bool> g_failAtom{false}, g_failAlloc{false}, g_failBuffer{false};

std::atomic<bool> g_recordCalls{false};
std::mutex& CallLock() {
  static std::mutex m;
  return m;
}
std::set<std::string> g_callNames;
std::vector<testing::CallRecord> g_calls;

bool HiddenLocked(Registry& r, const std::string& iface, const std::string& method) {
  if (r.hidden.empty()) return false;
  return r.hidden.count({iface, ""}) || r.hidden.count({iface, method});
}

void MoveCounterLocked() {
  if (++g_counter == 0) g_counter = 1;
}

bool TakeFail(std::atomic<bool>& flag) { return flag.exchange(false); }

}  // namespace

bool IsLive(const void* p, uint32_t kind) {
  if (!p) return false;
  std::lock_guard<std::mutex> g(LiveLock());
  if (!LiveSet().count(p)) return false;
  // Every object, containers included, starts with its kind tag.
  return *static_cast<const uint32_t*>(p) == kind;
}
void AddLive(const void* p) {
  std::lock_guard<std::mutex> g(LiveLock());
  LiveSet().insert(p);
}
void RemoveLive(const void* p) {
  std::lock_guard<std::mutex> g(LiveLock());
  LiveSet().erase(p);
}

void Note(const char* proc, const void* object) {
  if (!g_recordCalls.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> g(CallLock());
  if (g_callNames.count("*") || g_callNames.count(proc)) g_calls.push_back({proc, object});
}

void RegisterBuiltin(const char* iface, const char* method, const char* proc, void* p) {
  Reg().procs[Key{iface, method, proc}] = p;
}

// ---- string atoms: interned, one object per text --------------------------

Atom* NewAtom(const char* text) {
  if (!text) return nullptr;
  std::lock_guard<std::mutex> g(AtomLock());
  auto& m = Atoms();
  auto it = m.find(std::string_view(text));
  if (it != m.end()) {
    it->second->count.fetch_add(1);
    return it->second;
  }
  auto* a = new Atom;
  a->kind = kAtom;
  a->count = 1;
  a->text = text;
  m.emplace(a->text, a);
  AddLive(a);
  ++g_liveAtoms;
  return a;
}

void DeleteAtom(Atom* a) {
  std::lock_guard<std::mutex> g(AtomLock());
  if (!IsLive(a, kAtom)) return;
  if (a->count.fetch_sub(1) != 1) return;
  Atoms().erase(a->text);
  RemoveLive(a);
  --g_liveAtoms;
  delete a;
}

extern "C" {
static void* KuxNewStringAtom(const char* text) {
  Note("KuxNewStringAtomProc", text);
  if (TakeFail(g_failAtom)) return nullptr;
  return NewAtom(text);
}
static void KuxDeleteStringAtom(void* atom) {
  Note("KuxDeleteStringAtomProc", atom);
  DeleteAtom(static_cast<Atom*>(atom));
}
static const char* KuxGetCString(void* atom) {
  Note("KuxGetCStringProc", atom);
  if (!IsLive(atom, kAtom)) return nullptr;
  return static_cast<Atom*>(atom)->text.c_str();
}
static void* KuxAddRefStringAtom(void* atom) {
  Note("KuxAddRefStringAtomProc", atom);
  std::lock_guard<std::mutex> g(AtomLock());
  if (!IsLive(atom, kAtom)) return nullptr;
  static_cast<Atom*>(atom)->count.fetch_add(1);
  return atom;
}
}

// ---- errors ---------------------------------------------------------------

void* NewErrorRef(const char* text, const char* component, int32_t id) {
  auto* e = new Error;
  e->kind = kError;
  e->count = 1;
  e->message = NewAtom(text ? text : "");
  e->component = NewAtom(component ? component : "");
  e->id = id;
  e->permanent = false;
  AddLive(e);
  ++g_liveErrors;
  return e;
}

namespace {
const char* const kCoreTexts[] = {"general error", "out of memory", "not supported",
                                  "bad parameter", "end of stream", "file error"};
constexpr int32_t kCoreCount = int32_t(sizeof(kCoreTexts) / sizeof(kCoreTexts[0]));

Error* CoreErrors() {
  static Error* errors = [] {
    auto* all = new Error[kCoreCount];
    for (int32_t i = 0; i < kCoreCount; ++i) {
      all[i].kind = kError;
      all[i].count = 1;
      all[i].message = NewAtom(kCoreTexts[i]);
      all[i].component = NewAtom("Kux");
      all[i].id = i;
      all[i].permanent = true;
      AddLive(&all[i]);
    }
    return all;
  }();
  return errors;
}

// How NewError composes its message: the error text, then for each non-null
// argument ": " and its text (a string atom's text, an error's message, or
// "?" for any other object).
std::string ComposeMessage(const char* text, void* const* args) {
  std::string msg = text ? text : "";
  for (int i = 0; i < 3; ++i) {
    if (!args[i]) continue;
    msg += ": ";
    if (IsLive(args[i], kAtom))
      msg += static_cast<Atom*>(args[i])->text;
    else if (IsLive(args[i], kError))
      msg += static_cast<Error*>(args[i])->message->text;
    else
      msg += "?";
  }
  return msg;
}
}  // namespace

void* CoreError(int32_t code) {
  if (code < 0 || code >= kCoreCount) code = 0;
  Error* e = &CoreErrors()[code];
  e->count.fetch_add(1);
  return e;
}

extern "C" {
static void* KuxNewError(const char* text, const char* component, void* a1, void* a2, void* a3) {
  Note("KuxNewErrorProc", text);
  void* args[3] = {a1, a2, a3};
  {
    std::lock_guard<std::mutex> g(Reg().lock);
    for (int i = 0; i < 3; ++i) Reg().lastErrorArgs[i] = args[i];
  }
  std::string msg = ComposeMessage(text, args);
  return NewErrorRef(msg.c_str(), component, 0);
}
static void* KuxGetCoreError(int32_t code) {
  Note("KuxGetCoreErrorProc", nullptr);
  return CoreError(code);
}
static void* KuxErrorAddRef(void* err) {
  Note("KuxErrorAddRefProcV2", err);
  if (!IsLive(err, kError)) return err;
  static_cast<Error*>(err)->count.fetch_add(1);
  return err;
}
static void KuxErrorRelease(void* err) {
  Note("KuxErrorReleaseProc", err);
  if (!IsLive(err, kError)) return;
  auto* e = static_cast<Error*>(err);
  if (e->count.fetch_sub(1) != 1 || e->permanent) return;
  RemoveLive(e);
  DeleteAtom(e->message);
  DeleteAtom(e->component);
  --g_liveErrors;
  delete e;
}
static void* KuxErrorGetMessage(void* err) {
  Note("KuxErrorGetMessageProc", err);
  return IsLive(err, kError) ? static_cast<Error*>(err)->message : nullptr;
}
static void* KuxErrorGetComponent(void* err) {
  Note("KuxErrorGetComponentProc", err);
  return IsLive(err, kError) ? static_cast<Error*>(err)->component : nullptr;
}
static int32_t KuxErrorGetID(void* err) {
  Note("KuxErrorGetIDProc", err);
  return IsLive(err, kError) ? static_cast<Error*>(err)->id : 0;
}
// GetErrorInfo(error, out ID, out component atom, not counted) -> 0.
static void* KuxGetErrorInfo(void* err, int32_t* id, void** component) {
  Note("KuxGetErrorInfoProc", err);
  if (id) *id = IsLive(err, kError) ? static_cast<Error*>(err)->id : 0;
  if (component) *component = IsLive(err, kError) ? static_cast<Error*>(err)->component : nullptr;
  return nullptr;
}
}

// ---- memory: blocks know their size -----------------------------------------

namespace {
struct BlockHeader {
  size_t size;
  size_t magic;
};
constexpr size_t kBlockMagic = 0x4B75784D656D4B;
BlockHeader* HeaderOf(void* p) {
  if (!p) return nullptr;
  auto* h = static_cast<BlockHeader*>(p) - 1;
  return h->magic == kBlockMagic ? h : nullptr;
}
}  // namespace

extern "C" {
static void* KuxMemAlloc(size_t size) {
  Note("KuxMemAllocProc", nullptr);
  if (TakeFail(g_failAlloc)) return nullptr;
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!h) return nullptr;
  h->size = size;
  h->magic = kBlockMagic;
  ++g_liveBlocks;
  return h + 1;
}
static void KuxMemFree(void* p) {
  Note("KuxMemFreeProc", p);
  BlockHeader* h = HeaderOf(p);
  if (!h) return;
  h->magic = 0;
  --g_liveBlocks;
  std::free(h);
}
static void* KuxMemRealloc(void* p, size_t size) {
  Note("KuxMemReallocProc", p);
  if (!p) return KuxMemAlloc(size);
  BlockHeader* h = HeaderOf(p);
  if (!h) return nullptr;
  auto* n = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + size));
  if (!n) return nullptr;
  n->size = size;
  return n + 1;
}
static size_t KuxMemGetBlockSize(void* p) {
  Note("KuxMemGetBlockSizeProc", p);
  BlockHeader* h = HeaderOf(p);
  return h ? h->size : 0;
}
}

// ---- shared buffers ---------------------------------------------------------

namespace {
struct Buffer : Obj {
  std::vector<unsigned char> bytes;
  void (*release)(void* data, void* bytes);
  void* releaseData;
  void (*releaseV3)(void* data) = nullptr;
};
void DropBuffer(Buffer* b) {
  RemoveLive(b);
  if (b->release) b->release(b->releaseData, b->bytes.data());
  if (b->releaseV3) b->releaseV3(b->releaseData);
  delete b;
}
}  // namespace

extern "C" {
// NewBuffer(size, release, release data, flags): the broker owns the bytes;
// a release procedure, when given, is called with (release data, bytes) when
// the last count goes.
static void* KuxSharedBuffNewBuffer(size_t size, void (*release)(void*, void*), void* data, int32_t) {
  Note("KuxSharedBuffNewBufferV2Proc", nullptr);
  if (TakeFail(g_failBuffer)) return nullptr;
  auto* b = new Buffer;
  b->kind = kBuffer;
  b->count = 1;
  b->bytes.resize(size);
  b->release = release;
  b->releaseData = data;
  AddLive(b);
  return b;
}
// NewBuffer version 3 (size, data, release data procedure, 0, 0): the broker
// owns the bytes; data with a release procedure is released with the buffer.
// The last two words are reserved and must be 0.
static void* KuxSharedBuffNewBufferV3(size_t size, void* data, void (*releaseData)(void*), int32_t a, int32_t b) {
  Note("KuxSharedBuffNewBufferV3Proc", nullptr);
  if (TakeFail(g_failBuffer) || a != 0 || b != 0) return nullptr;
  auto* buf = new Buffer;
  buf->kind = kBuffer;
  buf->count = 1;
  buf->bytes.resize(size);
  buf->release = nullptr;
  buf->releaseData = data;
  buf->releaseV3 = releaseData;
  AddLive(buf);
  return buf;
}
// Deletes a buffer whose count has gone to 0 without deleting it.
static void KuxSharedBuffDelUnowned(void* p) {
  Note("KuxSharedBuffDelUnownedProc", p);
  if (!IsLive(p, kBuffer)) return;
  auto* b = static_cast<Buffer*>(p);
  if (b->count.load() <= 0) DropBuffer(b);
}
static void* KuxSharedBuffAddRef(void* p) {
  Note("KuxSharedBuffAddRefProc", p);
  if (!IsLive(p, kBuffer)) return nullptr;
  static_cast<Buffer*>(p)->count.fetch_add(1);
  return p;
}
static void KuxSharedBuffRelease(void* p) {
  Note("KuxSharedBuffReleaseProc", p);
  if (!IsLive(p, kBuffer)) return;
  auto* b = static_cast<Buffer*>(p);
  if (b->count.fetch_sub(1) == 1) DropBuffer(b);
}
static void* KuxSharedBuffGetBuffer(void* p) {
  Note("KuxSharedBuffGetBufferProc", p);
  return IsLive(p, kBuffer) ? static_cast<Buffer*>(p)->bytes.data() : nullptr;
}
static size_t KuxSharedBuffGetSize(void* p) {
  Note("KuxSharedBuffGetSizeProc", p);
  return IsLive(p, kBuffer) ? static_cast<Buffer*>(p)->bytes.size() : 0;
}
}

// ---- containers -------------------------------------------------------------

struct ContainerImpl {
  std::atomic<int32_t> count{1};
  Atom* classAtom = nullptr;
  Atom* signatureAtom = nullptr;
  void (*del)(void*) = nullptr;
  std::mutex lock;
  std::vector<std::pair<Atom*, void*>> instances;  // interface atom -> instance
  StreamData* stream = nullptr;
};

Container* MakeContainer(void* instance, const char* className, const char* signature, void (*del)(void*),
                         StreamData* stream) {
  auto* c = new Container;
  c->kind = kContainer;
  c->unused = 0;
  c->impl = new ContainerImpl;
  c->impl->classAtom = NewAtom(className ? className : "");
  c->impl->signatureAtom = NewAtom(signature ? signature : "");
  c->impl->del = del;
  c->impl->stream = stream;
  c->primary.className = c->impl->classAtom->text.c_str();
  // Interned atoms: every container of one signature shares this address.
  c->primary.signature = c->impl->signatureAtom->text.c_str();
  c->primary.instance = instance;
  c->impl->instances.push_back({NewAtom(c->primary.signature), instance});
  AddLive(c);
  ++g_liveContainers;
  return c;
}

namespace {
Container* AsContainer(void* p) { return IsLive(p, kContainer) ? static_cast<Container*>(p) : nullptr; }
}  // namespace

StreamData* ContainerStream(void* p) {
  Container* c = AsContainer(p);
  return c ? c->impl->stream : nullptr;
}

namespace {
void DestroyContainer(Container* c) {
  RemoveLive(c);
  ContainerImpl* impl = c->impl;
  if (impl->del) impl->del(c->primary.instance);
  delete impl->stream;
  for (auto& [atom, inst] : impl->instances) DeleteAtom(atom);
  DeleteAtom(impl->classAtom);
  DeleteAtom(impl->signatureAtom);
  delete impl;
  delete c;
  --g_liveContainers;
}
std::string AtomText(void* atom) { return IsLive(atom, kAtom) ? static_cast<Atom*>(atom)->text : std::string(); }
// The text of an atom the caller holds a count on, without a copy.
const std::string& HeldAtomText(void* atom) {
  static const std::string none;
  return IsLive(atom, kAtom) ? static_cast<Atom*>(atom)->text : none;
}
void* FindMethod(Container* c, const std::string& method, const std::string& proc, bool parentsOnly) {
  std::vector<std::string> ifaces;
  {
    std::lock_guard<std::mutex> g(c->impl->lock);
    for (size_t i = parentsOnly ? 1 : 0; i < c->impl->instances.size(); ++i)
      ifaces.push_back(c->impl->instances[i].first->text);
  }
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  for (const auto& iface : ifaces) {
    if (HiddenLocked(r, iface, method)) continue;
    auto it = r.procs.find(KeyView{iface, method, proc});
    if (it != r.procs.end()) return it->second;
  }
  return nullptr;
}
}  // namespace

extern "C" {
// NewFullContainer(out, instance, class-name atom, delete procedure,
// primary-interface atom, three reserved words): the signature is the
// primary interface's name, and its methods are the procedures registered
// under that interface name.
static void* KuxNewFullContainer(void** out, void* instance, void* classAtom, void (*del)(void*), void* ifaceAtom,
                                 void*, void*, void*) {
  Note("KuxNewFullContainerV5Proc", instance);
  if (!out) return CoreError(3);
  *out = nullptr;
  if (!IsLive(ifaceAtom, kAtom)) return CoreError(3);
  std::string cls = AtomText(classAtom), iface = AtomText(ifaceAtom);
  *out = MakeContainer(instance, cls.c_str(), iface.c_str(), del, nullptr);
  return nullptr;
}
static void* KuxNewContainer(void** out) {
  Note("KuxNewContainerV2Proc", nullptr);
  if (!out) return CoreError(3);
  *out = MakeContainer(nullptr, "KuxContainer", "KuxContainer", nullptr, nullptr);
  return nullptr;
}
// A clone shares the instance and interfaces but does not own the instance.
static void* KuxCloneContainer(void** out, void* p) {
  Note("KuxCloneContainerProc", p);
  Container* c = AsContainer(p);
  if (!out || !c) return CoreError(3);
  Container* n = MakeContainer(c->primary.instance, c->primary.className, c->primary.signature, nullptr, nullptr);
  std::lock_guard<std::mutex> g(c->impl->lock);
  for (size_t i = 1; i < c->impl->instances.size(); ++i)
    n->impl->instances.push_back({NewAtom(c->impl->instances[i].first->text.c_str()), c->impl->instances[i].second});
  *out = n;
  return nullptr;
}
static void* KuxAddRefContainer(void* p) {
  Note("KuxAddRefContainerV2Proc", p);
  Container* c = AsContainer(p);
  if (!c) return nullptr;
  c->impl->count.fetch_add(1);
  return c;
}
static void KuxReleaseContainer(void* p) {
  Note("KuxReleaseContainerProc", p);
  Container* c = AsContainer(p);
  if (c && c->impl->count.fetch_sub(1) == 1) DestroyContainer(c);
}
static void KuxDecrementWithoutDelete(void* p) {
  Note("KuxDecrementWithoutDeleteProc", p);
  if (Container* c = AsContainer(p)) c->impl->count.fetch_sub(1);
}
static void KuxDeleteUnownedContainer(void* p) {
  Note("KuxDeleteUnownedContainerProc", p);
  Container* c = AsContainer(p);
  if (c && c->impl->count.load() <= 0) DestroyContainer(c);
}
// RegisterInterface(container, interface atom): GetMethod searches it too.
static void* KuxRegisterInterface(void* p, void* ifaceAtom) {
  Note("KuxRegisterInterfaceV2Proc", p);
  Container* c = AsContainer(p);
  if (!c || !IsLive(ifaceAtom, kAtom)) return CoreError(3);
  std::string name = AtomText(ifaceAtom);
  std::lock_guard<std::mutex> g(c->impl->lock);
  for (auto& e : c->impl->instances)
    if (e.first->text == name) return nullptr;
  c->impl->instances.push_back({NewAtom(name.c_str()), nullptr});
  return nullptr;
}
// RegisterInstance(container, interface atom, instance): the object that
// NGetInstance answers for that interface (the interface is added as above).
static void* KuxRegisterInstance(void* p, void* ifaceAtom, void* instance) {
  Note("KuxRegisterInstanceV2Proc", p);
  Container* c = AsContainer(p);
  if (!c || !IsLive(ifaceAtom, kAtom)) return CoreError(3);
  std::string name = AtomText(ifaceAtom);
  std::lock_guard<std::mutex> g(c->impl->lock);
  for (auto& e : c->impl->instances)
    if (e.first->text == name) {
      e.second = instance;
      return nullptr;
    }
  c->impl->instances.push_back({NewAtom(name.c_str()), instance});
  return nullptr;
}
static void* GetMethodImpl(void** out, void* p, void* methodAtom, void* procAtom, int32_t optional, bool parents) {
  if (!out) return CoreError(3);
  *out = nullptr;
  Container* c = AsContainer(p);
  if (!c) return CoreError(3);
  // A missing method answers 0 and a null procedure, asked as optional or
  // not: callers that stop at a missing method test the procedure. The
  // optional flag is kept for the interface's form.
  (void)optional;
  *out = FindMethod(c, HeldAtomText(methodAtom), HeldAtomText(procAtom), parents);
  return nullptr;
}
static void* KuxGetMethod(void** out, void* p, void* methodAtom, void* procAtom, int32_t optional) {
  Note("KuxGetMethodV3Proc", p);
  return GetMethodImpl(out, p, methodAtom, procAtom, optional, false);
}
// GetParentMethod searches only the interfaces added after the primary one.
static void* KuxGetParentMethod(void** out, void* p, void* methodAtom, void* procAtom, int32_t optional) {
  Note("KuxGetParentMethodV2Proc", p);
  return GetMethodImpl(out, p, methodAtom, procAtom, optional, true);
}
static void* FindInstance(Container* c, void* ifaceAtom, bool* found) {
  std::string name = AtomText(ifaceAtom);
  std::lock_guard<std::mutex> g(c->impl->lock);
  for (auto& e : c->impl->instances)
    if (e.first->text == name) {
      *found = true;
      return e.second;
    }
  *found = false;
  return nullptr;
}
static void* KuxGetInstance(void* p, void* ifaceAtom) {
  Note("KuxGetInstanceProc", p);
  Container* c = AsContainer(p);
  bool found = false;
  return c ? FindInstance(c, ifaceAtom, &found) : nullptr;
}
static void* KuxNGetInstance(void** out, void* p, void* ifaceAtom) {
  Note("KuxNGetInstanceProc", p);
  if (!out) return CoreError(3);
  *out = nullptr;
  Container* c = AsContainer(p);
  if (!c) return CoreError(3);
  bool found = false;
  *out = FindInstance(c, ifaceAtom, &found);
  return found ? nullptr : NewErrorRef("no instance for the interface", "Kux", 0);
}
static const char* KuxGetSignature(void* p) {
  Note("KuxGetSignatureProc", p);
  Container* c = AsContainer(p);
  return c ? c->primary.signature : nullptr;
}
static std::atomic<int32_t>* KuxGetRefCountAddr(void* p) {
  Note("KuxGetRefCountAddrProc", p);
  Container* c = AsContainer(p);
  return c ? &c->impl->count : nullptr;
}
static int32_t KuxGetOffsetToPrimaryInst() {
  Note("KuxGetOffsetToPrimaryInstProc", nullptr);
  return int32_t(offsetof(Container, primary));
}
}

// ---- services of component "Kux" --------------------------------------------

extern "C" {
static int32_t KuxRegisterProcAddress(const char* iface, const char* method, const char* proc, void* p) {
  if (!iface || !method || !proc || !p || !*iface) return 0;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.refused.count({iface, ""}) || r.refused.count({iface, method})) return 0;
  void*& slot = r.procs[Key{iface, method, proc}];
  // A replaced procedure is gone for its clients as if unregistered: tables
  // bound to it must bind again.
  if (slot && slot != p) MoveCounterLocked();
  slot = p;
  return 1;
}
static void KuxReportError(const char* text) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  r.reported.push_back(text ? text : "");
}
// KuxUnregisterInterface(interface name) -> 1 when something was removed.
static int32_t KuxUnregisterInterface(const char* iface) {
  if (!iface) return 0;
  return Kux::testing::Unregister(iface) ? 1 : 0;
}
static uint32_t* KuxGetUnregisterCountAddr() { return &g_counter; }
static int32_t KuxIsMultiThreaded() { return 1; }
}

namespace {
#define KUX_REG(iface, method, proc, fn) RegisterBuiltin(iface, method, proc, reinterpret_cast<void*>(&fn))

void RegisterCore() {
  KUX_REG("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress", KuxRegisterProcAddress);
  KUX_REG("Kux", "KuxReportError", "KuxReportError", KuxReportError);
  KUX_REG("Kux", "KuxUnregisterInterface", "KuxUnregisterInterface", KuxUnregisterInterface);
  KUX_REG("Kux", "KuxGetUnregisterCountAddr", "KuxGetUnregisterCountAddr", KuxGetUnregisterCountAddr);
  KUX_REG("Kux", "KuxIsMultiThreaded", "KuxIsMultiThreaded", KuxIsMultiThreaded);

  const char* s = "KuxStringInterface";
  KUX_REG(s, "NewStringAtom", "KuxNewStringAtomProc", KuxNewStringAtom);
  KUX_REG(s, "DeleteStringAtom", "KuxDeleteStringAtomProc", KuxDeleteStringAtom);
  KUX_REG(s, "GetCString", "KuxGetCStringProc", KuxGetCString);
  KUX_REG(s, "AddRef", "KuxAddRefStringAtomProc", KuxAddRefStringAtom);

  const char* e = "KuxErrorInterface";
  KUX_REG(e, "NewError", "KuxNewErrorProc", KuxNewError);
  KUX_REG(e, "GetCoreError", "KuxGetCoreErrorProc", KuxGetCoreError);
  KUX_REG(e, "AddRef", "KuxErrorAddRefProcV2", KuxErrorAddRef);
  KUX_REG(e, "Release", "KuxErrorReleaseProc", KuxErrorRelease);
  KUX_REG(e, "GetErrorMessage", "KuxErrorGetMessageProc", KuxErrorGetMessage);
  KUX_REG(e, "GetComponent", "KuxErrorGetComponentProc", KuxErrorGetComponent);
  KUX_REG(e, "GetID", "KuxErrorGetIDProc", KuxErrorGetID);
  KUX_REG(e, "GetErrorInfo", "KuxGetErrorInfoProc", KuxGetErrorInfo);

  const char* m = "KuxMemoryInterface";
  KUX_REG(m, "Alloc", "KuxMemAllocProc", KuxMemAlloc);
  KUX_REG(m, "Realloc", "KuxMemReallocProc", KuxMemRealloc);
  KUX_REG(m, "Free", "KuxMemFreeProc", KuxMemFree);
  KUX_REG(m, "GetBlockSize", "KuxMemGetBlockSizeProc", KuxMemGetBlockSize);

  const char* b = "KuxSharedBuffInterface";
  KUX_REG(b, "NewBuffer", "KuxSharedBuffNewBufferV2Proc", KuxSharedBuffNewBuffer);
  KUX_REG(b, "NewBuffer", "KuxSharedBuffNewBufferV3Proc", KuxSharedBuffNewBufferV3);
  KUX_REG(b, "DeleteUnowned", "KuxSharedBuffDelUnownedProc", KuxSharedBuffDelUnowned);
  KUX_REG(b, "AddRef", "KuxSharedBuffAddRefProc", KuxSharedBuffAddRef);
  KUX_REG(b, "Release", "KuxSharedBuffReleaseProc", KuxSharedBuffRelease);
  KUX_REG(b, "GetBuffer", "KuxSharedBuffGetBufferProc", KuxSharedBuffGetBuffer);
  KUX_REG(b, "GetSize", "KuxSharedBuffGetSizeProc", KuxSharedBuffGetSize);

  const char* c = "KuxContainerInterface";
  KUX_REG(c, "NewFullContainer", "KuxNewFullContainerV5Proc", KuxNewFullContainer);
  KUX_REG(c, "NewContainer", "KuxNewContainerV2Proc", KuxNewContainer);
  KUX_REG(c, "CloneContainer", "KuxCloneContainerProc", KuxCloneContainer);
  KUX_REG(c, "AddRef", "KuxAddRefContainerV2Proc", KuxAddRefContainer);
  KUX_REG(c, "Release", "KuxReleaseContainerProc", KuxReleaseContainer);
  KUX_REG(c, "DecrementWithoutDelete", "KuxDecrementWithoutDeleteProc", KuxDecrementWithoutDelete);
  KUX_REG(c, "DeleteUnownedContainer", "KuxDeleteUnownedContainerProc", KuxDeleteUnownedContainer);
  KUX_REG(c, "RegisterInterface", "KuxRegisterInterfaceV2Proc", KuxRegisterInterface);
  KUX_REG(c, "RegisterInstance", "KuxRegisterInstanceV2Proc", KuxRegisterInstance);
  KUX_REG(c, "GetMethod", "KuxGetMethodV3Proc", KuxGetMethod);
  KUX_REG(c, "GetParentMethod", "KuxGetParentMethodV2Proc", KuxGetParentMethod);
  KUX_REG(c, "GetInstance", "KuxGetInstanceProc", KuxGetInstance);
  KUX_REG(c, "NGetInstance", "KuxNGetInstanceProc", KuxNGetInstance);
  KUX_REG(c, "GetSignature", "KuxGetSignatureProc", KuxGetSignature);
  KUX_REG(c, "DebugGetRefCountAddr", "KuxGetRefCountAddrProc", KuxGetRefCountAddr);
  KUX_REG(c, "GetOffsetToPrimaryInstance", "KuxGetOffsetToPrimaryInstProc", KuxGetOffsetToPrimaryInst);
}
#undef KUX_REG

void StartOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    RegisterCore();
    RegisterStreams();
    RegisterFilters();
    RegisterCache();
  });
}
}  // namespace

}  // namespace Kux::detail

using namespace Kux::detail;

extern "C" void* KuxBrokerLookup(const char* iface, const char* method, const char* proc) {
  StartOnce();
  if (!iface || !method || !proc) return nullptr;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  ++r.lookups;
  void* found = nullptr;
  if (r.hidden.empty() || !HiddenLocked(r, iface, method)) {
    auto it = r.procs.find(KeyView{iface, method, proc});
    if (it != r.procs.end()) found = it->second;
  }
  if (r.recordLookups) r.lookupLog.push_back({iface, method, proc, found != nullptr});
  return found;
}

extern "C" void* KuxBrokerNewErrorWithID(const char* text, const char* component, int32_t id) {
  StartOnce();
  return NewErrorRef(text, component, id);
}

namespace Kux {

KuxLookupProc Start() {
  StartOnce();
  return &KuxBrokerLookup;
}

void* Lookup(const char* iface, const char* method, const char* proc) { return KuxBrokerLookup(iface, method, proc); }

namespace testing {

uint64_t LookupCount() {
  std::lock_guard<std::mutex> g(Reg().lock);
  return Reg().lookups;
}
void RecordLookups(bool on) {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().recordLookups = on;
}
std::vector<LookupRecord> RecordedLookups() {
  std::lock_guard<std::mutex> g(Reg().lock);
  return std::exchange(Reg().lookupLog, {});
}
void Hide(const std::string& iface, const std::string& method) {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().hidden.insert({iface, method});
}
void Unhide(const std::string& iface, const std::string& method) {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().hidden.erase({iface, method});
}
void UnhideAll() {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().hidden.clear();
}
void RefuseRegistration(const std::string& iface, const std::string& method) {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().refused.insert({iface, method});
}
std::vector<std::pair<std::string, std::string>> RegisteredProcs(const std::string& iface) {
  StartOnce();
  std::lock_guard<std::mutex> g(Reg().lock);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, p] : Reg().procs)
    if (std::get<0>(key) == iface) out.emplace_back(std::get<1>(key), std::get<2>(key));
  return out;
}
std::vector<const void*> LastNewErrorArguments() {
  std::lock_guard<std::mutex> g(Reg().lock);
  return std::vector<const void*>(Reg().lastErrorArgs, Reg().lastErrorArgs + 3);
}
bool Unregister(const std::string& iface, const std::string& method) {
  StartOnce();
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  bool removed = false;
  for (auto it = r.procs.begin(); it != r.procs.end();) {
    if (std::get<0>(it->first) == iface && (method.empty() || std::get<1>(it->first) == method)) {
      it = r.procs.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) MoveCounterLocked();
  return removed;
}
uint32_t Counter() {
  std::lock_guard<std::mutex> g(Reg().lock);
  return g_counter;
}
void SetCounter(uint32_t value) {
  std::lock_guard<std::mutex> g(Reg().lock);
  g_counter = value == 0 ? 1 : value;
}
void FailNextNewStringAtom() { g_failAtom = true; }
void FailNextAlloc() { g_failAlloc = true; }
void FailNextNewBuffer() { g_failBuffer = true; }
int32_t GetCount(const void* object) {
  std::lock_guard<std::mutex> g(LiveLock());
  if (!object || !LiveSet().count(object)) return -1;
  auto* c = static_cast<const Container*>(object);
  if (c->kind == kContainer) return c->impl->count.load();
  return static_cast<const Obj*>(object)->count.load();
}
int64_t LiveAtoms() { return g_liveAtoms.load(); }
int64_t LiveErrors() { return g_liveErrors.load(); }
int64_t LiveBlocks() { return g_liveBlocks.load(); }
int64_t LiveContainers() { return g_liveContainers.load(); }
void RecordCalls(const std::vector<std::string>& procs) {
  std::lock_guard<std::mutex> g(CallLock());
  g_callNames = std::set<std::string>(procs.begin(), procs.end());
  g_calls.clear();
  g_recordCalls = true;
}
void StopRecordingCalls() { g_recordCalls = false; }
std::vector<CallRecord> RecordedCalls() {
  std::lock_guard<std::mutex> g(CallLock());
  return std::exchange(g_calls, {});
}
std::vector<std::string> ReportedErrors() {
  std::lock_guard<std::mutex> g(Reg().lock);
  return std::exchange(Reg().reported, {});
}
std::string ErrorMessage(const void* error) {
  return IsLive(error, kError) ? static_cast<const Error*>(error)->message->text : std::string();
}
std::string ErrorComponent(const void* error) {
  return IsLive(error, kError) ? static_cast<const Error*>(error)->component->text : std::string();
}
int32_t ErrorID(const void* error) { return IsLive(error, kError) ? static_cast<const Error*>(error)->id : -1; }
void FailNextNewCacheIDImpl(bool on);
void FailNextNewCacheID() { FailNextNewCacheIDImpl(true); }
void ResetHooks() {
  UnhideAll();
  {
    std::lock_guard<std::mutex> g(Reg().lock);
    Reg().refused.clear();
  }
  RecordLookups(false);
  RecordedLookups();
  StopRecordingCalls();
  RecordedCalls();
  ReportedErrors();
  g_failAtom = g_failAlloc = g_failBuffer = false;
  FailNextNewCacheIDImpl(false);
}

}  // namespace testing
}  // namespace Kux
