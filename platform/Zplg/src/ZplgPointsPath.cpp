// "NewPath" of "ZplgNewPathInterface": a path of moves and lines from
// points and their types, kept as a counted container until its last count.
#include "Zplg/ZplgPointsPath.h"

#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"

#include <map>
#include <mutex>

using namespace Kux_T_NMT;

namespace {

struct PointsPath {
  std::vector<Zplg::testing::PathElement> elements;
  float fillRule = 0;
};

std::mutex gPointsLock;
std::map<void*, PointsPath*> gPointsPaths;  // container -> path

void* Error(const char* text, int32_t id) { return KuxBrokerNewErrorWithID(text, "Zplg", id); }

void DeletePointsPath(void* instance) {
  auto* p = static_cast<PointsPath*>(instance);
  {
    std::lock_guard<std::mutex> lock(gPointsLock);
    for (auto it = gPointsPaths.begin(); it != gPointsPaths.end(); ++it)
      if (it->second == p) {
        gPointsPaths.erase(it);
        break;
      }
  }
  delete p;
}

// Every point is checked before anything is made: a type other than move
// or line, or a line before any move, is refused.
void* NewPointsPath(KuxContainer* out, const float* points, const uint8_t* types, int32_t count, float fillRule) {
  if (!out) return Error("bad parameter", 3);
  *out = nullptr;
  if (count < 0 || (count > 0 && (!points || !types))) return Error("bad parameter", 3);
  for (int32_t i = 0; i < count; ++i)
    if (types[i] > 1 || (i == 0 && types[i] != 0)) return Error("bad parameter", 3);
  auto* p = new PointsPath();
  p->fillRule = fillRule;
  p->elements.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) p->elements.push_back({types[i], {points[2 * i], points[2 * i + 1], 0, 0, 0, 0}});
  KuxContainer c = nullptr;
  try {
    c = KuxNewFullContainer(p, "ZplgPath", "ZplgObject", &DeletePointsPath);
  } catch (...) {
    c = nullptr;
  }
  if (!c) {
    delete p;
    return Error("out of memory", 4);
  }
  std::lock_guard<std::mutex> lock(gPointsLock);
  gPointsPaths[c] = p;
  *out = c;
  return nullptr;
}

}  // namespace

namespace Zplg::detail {

bool RegisterPointsPath() {
  const KuxProcEntry& e = kZplgNewPathTableEntries[ZplgNewPathTable::kNewPath];
  return KuxRegisterProcAddress(ZplgNewPathTable::kInterface, e.method, e.proc,
                                reinterpret_cast<KuxProc>(&NewPointsPath)) == 1;
}

// The elements and fill rule of a points path; false for other objects.
bool PointsPathElements(void* path, std::vector<Zplg::testing::PathElement>* elements, float* fillRule) {
  std::lock_guard<std::mutex> lock(gPointsLock);
  auto it = gPointsPaths.find(path);
  if (it == gPointsPaths.end()) return false;
  if (elements) *elements = it->second->elements;
  if (fillRule) *fillRule = it->second->fillRule;
  return true;
}

}  // namespace Zplg::detail

namespace Zplg::testing {

bool PointsPathOf(void* path, std::vector<PathElement>* elements, float* fillRule) {
  return Zplg::detail::PointsPathElements(path, elements, fillRule);
}

}  // namespace Zplg::testing
