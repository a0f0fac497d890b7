// The cache: counted IDs with costs, no-purge marks, keyed sets and client
// purge callbacks.
//
// Policy: an ID added with Add is purgeable while it has no no-purge mark;
// PurgeNextBlock purges the purgeable ID added longest ago (its attached
// purge procedure runs and it leaves the cache and every set), and
// PurgeAllStaticCaches calls every client purge callback, then purges every
// purgeable ID.
#include "Kux/KuxTesting.h"
#include "KuxObjects.h"

#include <algorithm>
#include <list>
#include <map>
#include <mutex>

namespace Kux::detail {
namespace {

struct CacheID : Obj {
  int64_t cost = 0;
  int32_t noPurge = 0;
  int64_t lastUse = 0;
  bool inCache = false;
  void* data = nullptr;
  void (*purge)(void*) = nullptr;
};
struct CacheSet : Obj {
  std::map<int64_t, CacheID*> ids;  // each counted
};
struct CachePurge : Obj {};

using ClientPurge = int32_t (*)();

std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}
std::list<CacheID*>& InCache() {
  static std::list<CacheID*> l;
  return l;
}
std::vector<CacheSet*>& Sets() {
  static std::vector<CacheSet*> v;
  return v;
}
std::vector<ClientPurge>& Clients() {
  static std::vector<ClientPurge> v;
  return v;
}
std::atomic<bool> g_failID{false};
int64_t g_time = 0;

CacheID* AsID(void* p) { return IsLive(p, kCacheID) ? static_cast<CacheID*>(p) : nullptr; }
CacheSet* AsSet(void* p) { return IsLive(p, kCacheSet) ? static_cast<CacheSet*>(p) : nullptr; }

void ReleaseID(CacheID* id) {
  if (id->count.fetch_sub(1) != 1) return;
  RemoveLive(id);
  delete id;
}

// Purges one ID: leaves the cache and every set (the sets' counts dropped).
void PurgeLocked(CacheID* id) {
  id->inCache = false;
  InCache().remove(id);
  if (id->purge) id->purge(id->data);
  id->purge = nullptr;
  for (CacheSet* s : Sets())
    for (auto it = s->ids.begin(); it != s->ids.end();) {
      if (it->second == id) {
        it = s->ids.erase(it);
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the caller's count keeps the ID
        ReleaseID(id);
      } else {
        ++it;
      }
    }
}

bool PurgeOneLocked() {
  for (CacheID* id : InCache())
    if (id->noPurge <= 0) {
      id->count.fetch_add(1);
      PurgeLocked(id);
      ReleaseID(id);  // the cache's own count
      // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count taken above keeps the ID
      ReleaseID(id);
      return true;
    }
  return false;
}

void* Bad() { return CoreError(3); }

}  // namespace

extern "C" {
static void* KuxCacheNewCacheID() {
  Note("KuxCacheNewCacheIDProc", nullptr);
  if (g_failID.exchange(false)) return nullptr;
  auto* id = new CacheID;
  id->kind = kCacheID;
  id->count = 1;
  AddLive(id);
  return id;
}
static void* KuxCacheAddRef(void* p) {
  Note("KuxCacheAddRefProc", p);
  CacheID* id = AsID(p);
  if (!id) return nullptr;
  id->count.fetch_add(1);
  return id;
}
static void KuxCacheRelease(void* p) {
  Note("KuxCacheReleaseProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (CacheID* id = AsID(p)) ReleaseID(id);
}
// Attach(ID, set, key): the set answers the ID for the key (one count).
static void* KuxCacheAttach(void* p, void* set, int64_t key) {
  Note("KuxCacheAttachProcV2", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheID* id = AsID(p);
  CacheSet* s = AsSet(set);
  if (!id || !s) return Bad();
  id->count.fetch_add(1);
  auto [it, fresh] = s->ids.emplace(key, id);
  if (!fresh) {
    ReleaseID(it->second);
    it->second = id;
  }
  return nullptr;
}
// Add(ID, cost, data, purge procedure): the ID enters the cache (one count
// held by the cache); the purge procedure runs with data when it is purged.
static void* KuxCacheAdd(void* p, int64_t cost, void* data, void (*purge)(void*)) {
  Note("KuxCacheAddProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheID* id = AsID(p);
  if (!id || cost < 0) return Bad();
  id->cost = cost;
  id->data = data;
  id->purge = purge;
  id->lastUse = ++g_time;
  if (!id->inCache) {
    id->inCache = true;
    id->count.fetch_add(1);
    InCache().push_back(id);
  }
  return nullptr;
}
static void* KuxCacheUpdateCost(void* p, int64_t cost) {
  Note("KuxCacheUpdateCostProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheID* id = AsID(p);
  if (!id || cost < 0) return Bad();
  id->cost = cost;
  return nullptr;
}
static int64_t KuxCacheReturnCost(void* p) {
  Note("KuxCacheReturnCostProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheID* id = AsID(p);
  return id ? id->cost : 0;
}
// MarkNoPurge(ID, last-use time or null, flag): flag 1 adds a no-purge mark,
// 0 removes one; a nonzero time is stored as the ID's last use.
static void* KuxCacheMarkNoPurge(void* p, const int64_t* time, int32_t flag) {
  Note("KuxCacheMarkNoPurgeProcV2", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheID* id = AsID(p);
  if (!id) return Bad();
  id->noPurge += flag ? 1 : -1;
  if (id->noPurge < 0) id->noPurge = 0;
  if (time && *time) id->lastUse = *time;
  return nullptr;
}
static void* KuxCacheMarkPurge(void* p) {
  Note("KuxCacheMarkPurgeProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheID* id = AsID(p);
  if (!id) return Bad();
  id->noPurge = 0;
  return nullptr;
}
static int64_t KuxCacheGetCacheTime() {
  Note("KuxCacheGetCacheTimeProc", nullptr);
  std::lock_guard<std::recursive_mutex> g(Lock());
  return ++g_time;
}
static int64_t KuxCurrentCacheSize() {
  Note("KuxCurrentCacheSizeProc", nullptr);
  std::lock_guard<std::recursive_mutex> g(Lock());
  int64_t total = 0;
  for (CacheID* id : InCache()) total += id->cost;
  return total;
}
static void* KuxCacheNewCachePurge(void** out) {
  Note("KuxCacheNewCachePurgeProc", nullptr);
  if (!out) return Bad();
  auto* c = new CachePurge;
  c->kind = kCachePurge;
  c->count = 1;
  AddLive(c);
  *out = c;
  return nullptr;
}
static int32_t KuxCachePurgeNextBlock(void* p) {
  Note("KuxCachePurgeNextBlockProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!IsLive(p, kCachePurge)) return 0;
  return PurgeOneLocked() ? 1 : 0;
}
static void KuxCacheDeleteCachePurge(void* p) {
  Note("KuxCacheDeleteCachePurgeProc", p);
  if (!IsLive(p, kCachePurge)) return;
  RemoveLive(p);
  delete static_cast<CachePurge*>(p);
}
static int32_t KuxCachePurgeAllStaticCaches() {
  Note("KuxCachePurgeAllStaticCachesProc", nullptr);
  std::vector<ClientPurge> clients;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    clients = Clients();
  }
  int32_t total = 0;
  for (ClientPurge c : clients) total += c();
  std::lock_guard<std::recursive_mutex> g(Lock());
  while (PurgeOneLocked()) ++total;
  return total;
}
// One procedure serves AddClientPurge and RemoveClientPurge: a callback not
// listed is added, a listed one removed. The flag must be 1.
static void* KuxCacheAddRemoveClientPurge(ClientPurge cb, int32_t flag) {
  Note("KuxCacheAddRemoveClientPurgeProcV2", nullptr);
  if (!cb || flag != 1) return Bad();
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto& v = Clients();
  auto it = std::find(v.begin(), v.end(), cb);
  if (it == v.end())
    v.push_back(cb);
  else
    v.erase(it);
  return nullptr;
}
static void* KuxCacheNewCacheSet(void** out) {
  Note("KuxCacheNewCacheSetProc", nullptr);
  if (!out) return Bad();
  auto* s = new CacheSet;
  s->kind = kCacheSet;
  s->count = 1;
  AddLive(s);
  std::lock_guard<std::recursive_mutex> g(Lock());
  Sets().push_back(s);
  *out = s;
  return nullptr;
}
static void* KuxCacheAddRefCacheSet(void* p) {
  Note("KuxCacheAddRefCacheSetProc", p);
  CacheSet* s = AsSet(p);
  if (!s) return nullptr;
  s->count.fetch_add(1);
  return s;
}
static void KuxCacheDeleteCacheSet(void* p) {
  Note("KuxCacheDeleteCacheSetProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheSet* s = AsSet(p);
  if (!s || s->count.fetch_sub(1) != 1) return;
  RemoveLive(s);
  for (auto& [k, id] : s->ids) ReleaseID(id);
  auto& v = Sets();
  v.erase(std::remove(v.begin(), v.end(), s), v.end());
  delete s;
}
// SearchForID(set, key, out ID): the ID with one count for the caller, or null.
static void* KuxCacheSearchForID(void* p, int64_t key, void** out) {
  Note("KuxCacheSearchForIDProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheSet* s = AsSet(p);
  if (!s || !out) return Bad();
  auto it = s->ids.find(key);
  *out = nullptr;
  if (it != s->ids.end()) {
    it->second->count.fetch_add(1);
    it->second->lastUse = ++g_time;
    *out = it->second;
  }
  return nullptr;
}
static void* KuxCacheRemoveID(void* p, int64_t key) {
  Note("KuxCacheRemoveIDProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheSet* s = AsSet(p);
  if (!s) return Bad();
  auto it = s->ids.find(key);
  if (it != s->ids.end()) {
    ReleaseID(it->second);
    s->ids.erase(it);
  }
  return nullptr;
}
static void* KuxCacheRemoveIDs(void* p) {
  Note("KuxCacheRemoveIDsProc", p);
  std::lock_guard<std::recursive_mutex> g(Lock());
  CacheSet* s = AsSet(p);
  if (!s) return Bad();
  for (auto& [k, id] : s->ids) ReleaseID(id);
  s->ids.clear();
  return nullptr;
}
}

#define KUX_REG(method, proc, fn) RegisterBuiltin("KuxCacheInterface", method, proc, reinterpret_cast<void*>(&fn))

void RegisterCache() {
  KUX_REG("NewCacheID", "KuxCacheNewCacheIDProc", KuxCacheNewCacheID);
  KUX_REG("AddRef", "KuxCacheAddRefProc", KuxCacheAddRef);
  KUX_REG("Release", "KuxCacheReleaseProc", KuxCacheRelease);
  KUX_REG("Attach", "KuxCacheAttachProcV2", KuxCacheAttach);
  KUX_REG("Add", "KuxCacheAddProc", KuxCacheAdd);
  KUX_REG("UpdateCost", "KuxCacheUpdateCostProc", KuxCacheUpdateCost);
  KUX_REG("ReturnCost", "KuxCacheReturnCostProc", KuxCacheReturnCost);
  KUX_REG("MarkNoPurge", "KuxCacheMarkNoPurgeProcV2", KuxCacheMarkNoPurge);
  KUX_REG("MarkPurge", "KuxCacheMarkPurgeProc", KuxCacheMarkPurge);
  KUX_REG("GetCacheTime", "KuxCacheGetCacheTimeProc", KuxCacheGetCacheTime);
  KUX_REG("CurrentCacheSize", "KuxCurrentCacheSizeProc", KuxCurrentCacheSize);
  KUX_REG("NewCachePurge", "KuxCacheNewCachePurgeProc", KuxCacheNewCachePurge);
  KUX_REG("PurgeNextBlock", "KuxCachePurgeNextBlockProc", KuxCachePurgeNextBlock);
  KUX_REG("DeleteCachePurge", "KuxCacheDeleteCachePurgeProc", KuxCacheDeleteCachePurge);
  KUX_REG("PurgeAllStaticCaches", "KuxCachePurgeAllStaticCachesProc", KuxCachePurgeAllStaticCaches);
  KUX_REG("AddClientPurge", "KuxCacheAddRemoveClientPurgeProcV2", KuxCacheAddRemoveClientPurge);
  KUX_REG("RemoveClientPurge", "KuxCacheAddRemoveClientPurgeProcV2", KuxCacheAddRemoveClientPurge);
  KUX_REG("NewCacheSet", "KuxCacheNewCacheSetProc", KuxCacheNewCacheSet);
  KUX_REG("AddRefCacheSet", "KuxCacheAddRefCacheSetProc", KuxCacheAddRefCacheSet);
  KUX_REG("DeleteCacheSet", "KuxCacheDeleteCacheSetProc", KuxCacheDeleteCacheSet);
  KUX_REG("SearchForID", "KuxCacheSearchForIDProc", KuxCacheSearchForID);
  KUX_REG("RemoveID", "KuxCacheRemoveIDProc", KuxCacheRemoveID);
  KUX_REG("RemoveIDs", "KuxCacheRemoveIDsProc", KuxCacheRemoveIDs);
}

}  // namespace Kux::detail

namespace Kux::testing {
void FailNextNewCacheIDImpl(bool on) { Kux::detail::g_failID = on; }
}  // namespace Kux::testing
