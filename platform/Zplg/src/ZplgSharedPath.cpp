// The shared Bezier path procedures of "ZplgSharedBezierPathInterface":
// NewPath (out path), Realloc (path, operations, points), ReallocGlyphs
// (path, contour starts), Reset (path) and GetState (path, out record).
// A path is a counted container; its record lives until the last count.
#include "Zplg/ZplgSharedPath.h"

#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

using namespace Kux_T_NMT;

namespace {

constexpr const char* kInterface = ZplgSharedBezierPathTable::kInterface;

std::mutex gPathLock;
std::map<void*, ZplgSharedBezierPathRecord*> gPaths;  // container -> record
std::atomic<int32_t> gRefused{0};
std::atomic<int32_t> gLive{0};

void* Error(const char* text, int32_t id) { return KuxBrokerNewErrorWithID(text, "Zplg", id); }

void DeletePath(void* instance) {
  auto* r = static_cast<ZplgSharedBezierPathRecord*>(instance);
  {
    std::lock_guard<std::mutex> lock(gPathLock);
    for (auto it = gPaths.begin(); it != gPaths.end(); ++it)
      if (it->second == r) {
        gPaths.erase(it);
        break;
      }
  }
  std::free(r->ops);
  std::free(r->points);
  std::free(r->contourStarts);
  delete r;
  --gLive;
}

ZplgSharedBezierPathRecord* RecordOf(void* path) {
  std::lock_guard<std::mutex> lock(gPathLock);
  auto it = gPaths.find(path);
  return it == gPaths.end() ? nullptr : it->second;
}

// Grows one array to room for at least n entries of `width` elements each;
// false when memory is refused.
template <class T>
bool Grow(T*& data, int32_t& capacity, int32_t n, size_t width = 1) {
  if (n <= capacity) return true;
  const int64_t doubled = int64_t(capacity) * 2;
  const int32_t wanted = doubled > n && doubled <= INT32_MAX ? int32_t(doubled) : n;
  void* grown = std::realloc(data, sizeof(T) * width * static_cast<size_t>(wanted));
  if (!grown) return false;
  data = static_cast<T*>(grown);
  capacity = wanted;
  return true;
}

void* NewPath(KuxContainer* out) {
  if (!out) return Error("bad parameter", 3);
  *out = nullptr;
  int32_t refused = gRefused.load();
  while (refused > 0 && !gRefused.compare_exchange_weak(refused, refused - 1)) {
  }
  if (refused > 0) return nullptr;
  auto* r = new ZplgSharedBezierPathRecord{};
  KuxContainer c = nullptr;
  try {
    c = KuxNewFullContainer(r, "ZplgSharedBezierPath", "ZplgObject", &DeletePath);
  } catch (...) {
    c = nullptr;
  }
  if (!c) {
    delete r;
    return Error("out of memory", 4);
  }
  ++gLive;
  std::lock_guard<std::mutex> lock(gPathLock);
  gPaths[c] = r;
  *out = c;
  return nullptr;
}

void* Realloc(KuxContainer path, int32_t ops, int32_t points) {
  ZplgSharedBezierPathRecord* r = RecordOf(path);
  if (!r || ops < 0 || points < 0) return Error("bad parameter", 3);
  if (!Grow(r->ops, r->opCapacity, ops) || !Grow(r->points, r->pointCapacity, points, 2))
    return Error("out of memory", 4);
  return nullptr;
}

void* ReallocGlyphs(KuxContainer path, int32_t contours) {
  ZplgSharedBezierPathRecord* r = RecordOf(path);
  if (!r || contours < 0) return Error("bad parameter", 3);
  if (!Grow(r->contourStarts, r->contourCapacity, contours)) return Error("out of memory", 4);
  return nullptr;
}

void* Reset(KuxContainer path) {
  ZplgSharedBezierPathRecord* r = RecordOf(path);
  if (!r) return Error("bad parameter", 3);
  r->opCount = r->pointCount = r->contourCount = 0;
  return nullptr;
}

void* GetState(KuxContainer path, ZplgSharedBezierPathRecord** out) {
  ZplgSharedBezierPathRecord* r = RecordOf(path);
  if (!r || !out) return Error("bad parameter", 3);
  *out = r;
  return nullptr;
}

}  // namespace

namespace Zplg::detail {

bool RegisterSharedPath() {
  void* const procedures[ZplgSharedBezierPathTable::kCount] = {
      reinterpret_cast<void*>(&NewPath), reinterpret_cast<void*>(&Realloc), reinterpret_cast<void*>(&ReallocGlyphs),
      reinterpret_cast<void*>(&Reset), reinterpret_cast<void*>(&GetState)};
  for (int32_t i = 0; i < ZplgSharedBezierPathTable::kCount; ++i) {
    const KuxProcEntry& e = kZplgSharedBezierPathTableEntries[i];
    if (KuxRegisterProcAddress(kInterface, e.method, e.proc, reinterpret_cast<KuxProc>(procedures[i])) != 1)
      return false;
  }
  return true;
}

}  // namespace Zplg::detail

namespace Zplg::testing {

void RefuseSharedPaths(int32_t n) { gRefused = n; }
int32_t LiveSharedPaths() { return gLive.load(); }

}  // namespace Zplg::testing
