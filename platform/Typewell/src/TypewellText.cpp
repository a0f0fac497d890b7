// Text objects ("YWNewTextInterface" NewText): a run of glyph points over a
// font, with the text's matrix, optional per-glyph matrices, design values
// and the vertical flag. A text is a broker container whose methods are
// registered under "YWTextContainer"; GetOutlines writes the glyphs'
// unhinted outlines into a graphics-manager shared path and DoPlatformShow
// paints them on a port. The other text methods answer "not supported".
//
// Forms (the engine's choice):
//   NewText (out text, font, encoding or null, float[6] matrix, glyph points,
//            count, per-glyph float[6] matrices or null, design values,
//            design count 0-4, vertical, flags)
//   GetOutlines (text, shared path, int32[4] clip, options)
//   DoPlatformShow (text, port, mode): mode 1 fills, 2 strokes.
// A point p of an outline (in ems, y up) lands at M(p), then G(M(p)) with
// the glyph's own matrix G when there is one, moved by the glyph point.
#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"
#include "TypewellObjects.h"

#include "Kux/Kux.h"
#include "Zplg/ZplgSharedPath.h"
#include "kuxglue/KuxGlue.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Typewell::detail {

namespace {

namespace glue = Kux_T_NMT;
using Err = void*;
using Lookup = void* (*)(const char*, const char*, const char*);

constexpr const char* kTextInterface = "YWTextContainer";

Lookup g_textLookup = nullptr;

Err Error(int32_t id, const std::string& text) { return KuxBrokerNewErrorWithID(text.c_str(), "Typewell", id); }

struct Text {
  FontDict* dict = nullptr;          // counted
  FontInstance* instance = nullptr;  // unit instance for the outlines, counted
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  std::vector<YWRealGlyphPoint> points;
  std::vector<float> glyphMatrices;  // six per glyph, or none
  int32_t vertical = 0;
  int32_t flags = 0;
};

std::mutex g_textLock;
std::map<void*, Text*> g_texts;    // container -> text
std::vector<int32_t> g_textsMade;  // glyph counts, for the tests

void DeleteText(void* instance) {
  auto* t = static_cast<Text*>(instance);
  {
    std::lock_guard<std::mutex> g(g_textLock);
    for (auto it = g_texts.begin(); it != g_texts.end(); ++it)
      if (it->second == t) {
        g_texts.erase(it);
        break;
      }
  }
  if (t->instance) Drop(t->instance);
  if (t->dict) Drop(t->dict);
  delete t;
}

Text* TextOf(void* container) {
  std::lock_guard<std::mutex> g(g_textLock);
  auto it = g_texts.find(container);
  return it == g_texts.end() ? nullptr : it->second;
}

template <class F>
F Proc(const char* iface, const char* method, const char* proc) {
  return g_textLookup ? reinterpret_cast<F>(g_textLookup(iface, method, proc)) : nullptr;
}

// A broker string atom (one count), null without the broker.
void* Atom(const char* text) {
  auto p = Proc<void* (*)(const char*)>("KuxStringInterface", "NewStringAtom", "KuxNewStringAtomProc");
  return p ? p(text) : nullptr;
}
// The atom of a fixed name (a text that lives as long as the program),
// made once and kept with its count: texts and shows name the same
// interfaces and methods every time.
void* KeptAtom(const char* name) {
  static std::mutex lock;
  // Never destroyed: the atoms stay reachable (and counted) to the end.
  static std::map<const char*, void*>& kept = *new std::map<const char*, void*>;
  std::lock_guard<std::mutex> g(lock);
  auto it = kept.find(name);
  if (it != kept.end()) return it->second;
  void* atom = Atom(name);
  if (atom) kept.emplace(name, atom);
  return atom;
}

void* NewContainer(Text* t) {
  using New = void* (*)(void**, void*, void*, void (*)(void*), void*, void*, void*, void*);
  auto make = Proc<New>("KuxContainerInterface", "NewFullContainer", "KuxNewFullContainerV5Proc");
  if (!make) return nullptr;
  static const char* const kTextClass = "YWText";
  void* cls = KeptAtom(kTextClass);
  void* iface = KeptAtom(kTextInterface);
  void* out = nullptr;
  void* error = make(&out, t, cls, &DeleteText, iface, nullptr, nullptr, nullptr);
  if (error) {
    try {
      glue::KuxCheck(static_cast<glue::KuxErrorRef>(error));
    } catch (...) {
    }
    return nullptr;
  }
  return out;
}

// Binds a container's (a port's) methods by name (the names' kept atoms);
// the broker's GetMethod is found once, when the binder is made.
class MethodBinder {
public:
  MethodBinder() : get_(Proc<Get>("KuxContainerInterface", "GetMethod", "KuxGetMethodV3Proc")) {}

  template <class F>
  F Of(void* container, const char* method, const char* procName) const {
    if (!get_) return nullptr;
    void* m = KeptAtom(method);
    void* p = KeptAtom(procName);
    if (!m || !p) return nullptr;
    void* out = nullptr;
    void* error = get_(&out, container, m, p, 1);
    if (error) {
      try {
        glue::KuxCheck(static_cast<glue::KuxErrorRef>(error));
      } catch (...) {
      }
      return nullptr;
    }
    return reinterpret_cast<F>(out);
  }

private:
  using Get = void* (*)(void**, void*, void*, void*, int32_t);
  Get get_;
};

using P0 = void* (*)(void*);
using P2 = void* (*)(void*, float, float);
using P6 = void* (*)(void*, float, float, float, float, float, float);

// A port's path drawing methods.
struct PortMethods {
  P0 newPath = nullptr;
  P2 moveTo = nullptr;
  P2 lineTo = nullptr;
  P6 curveTo = nullptr;
  P0 closePath = nullptr;
  P0 fill = nullptr;
  P0 stroke = nullptr;
};

// The methods bound once for every port of one primary interface (the
// container's signature, by its text), and bound again when the broker's
// counter moves (a procedure unregistered or replaced). The broker's
// GetSignature checks the container first.
bool BindPortMethods(void* port, PortMethods& out) {
  using Signature = const char* (*)(void*);
  using CounterAddress = const uint32_t* (*)();
  auto signatureOf = Proc<Signature>("KuxContainerInterface", "GetSignature", "KuxGetSignatureProc");
  auto counterAt = Proc<CounterAddress>("Kux", "KuxGetUnregisterCountAddr", "KuxGetUnregisterCountAddr");
  const char* signature = signatureOf ? signatureOf(port) : nullptr;
  const uint32_t* counter = counterAt ? counterAt() : nullptr;
  if (!signature || !counter) return false;
  struct Bound {
    uint32_t at;
    PortMethods methods;
  };
  static std::mutex lock;
  static std::map<std::string, Bound, std::less<>> bound;
  {
    std::lock_guard<std::mutex> g(lock);
    auto it = bound.find(std::string_view(signature));
    if (it != bound.end() && it->second.at == *counter) {
      out = it->second.methods;
      return true;
    }
  }
  const uint32_t at = *counter;
  const MethodBinder methods;
  auto entry = [](int32_t i) { return glue::kPortVTabEntries[i]; };
  PortMethods m;
  m.newPath = methods.Of<P0>(port, entry(glue::PortVTab::kNewPath).method, entry(glue::PortVTab::kNewPath).proc);
  m.moveTo = methods.Of<P2>(port, entry(glue::PortVTab::kMoveTo).method, entry(glue::PortVTab::kMoveTo).proc);
  m.lineTo = methods.Of<P2>(port, entry(glue::PortVTab::kLineTo).method, entry(glue::PortVTab::kLineTo).proc);
  m.curveTo = methods.Of<P6>(port, entry(glue::PortVTab::kCurveTo).method, entry(glue::PortVTab::kCurveTo).proc);
  m.closePath = methods.Of<P0>(port, entry(glue::PortVTab::kClosePath).method, entry(glue::PortVTab::kClosePath).proc);
  m.fill = methods.Of<P0>(port, entry(glue::PortVTab::kFill).method, entry(glue::PortVTab::kFill).proc);
  m.stroke = methods.Of<P0>(port, entry(glue::PortVTab::kStroke).method, entry(glue::PortVTab::kStroke).proc);
  std::lock_guard<std::mutex> g(lock);
  bound[std::string(signature)] = Bound{at, m};
  out = m;
  return true;
}

struct Placed {
  int32_t op;
  float pts[6];
};

// The outlines of every glyph, placed: ops with up to three points each.
Err PlacedOutlines(const Text& t, std::vector<Placed>& out) {
  // Room for the longest outline, left unset: the engine writes what it answers.
  const std::unique_ptr<YWOutlineEntry[]> entries(new YWOutlineEntry[kMaxOutlineEntries]);
  // Room for a few entries a glyph, so that the list grows once or not at all.
  out.reserve(out.size() + 8 * t.points.size());
  for (size_t g = 0; g < t.points.size(); ++g) {
    const YWRealGlyphPoint& at = t.points[g];
    int32_t count = 0;
    const int32_t e = GetGlyphOutline(t.instance, at.glyph, entries.get(), kMaxOutlineEntries, &count);
    if (e) return Error(e, "glyph outline refused");
    const float* G = t.glyphMatrices.empty() ? nullptr : &t.glyphMatrices[g * 6];
    const float* M = t.matrix;
    for (int32_t i = 0; i < count; ++i) {
      Placed& p = out.emplace_back(Placed{entries[i].op, {0, 0, 0, 0, 0, 0}});
      const int n = entries[i].op == kOpCurve ? 3 : entries[i].op == kOpClose ? 0 : 1;
      for (int k = 0; k < n; ++k) {
        const double x = entries[i].pts[2 * k], y = entries[i].pts[2 * k + 1];
        double mx = M[0] * x + M[2] * y + M[4];
        double my = M[1] * x + M[3] * y + M[5];
        if (G) {
          const double gx = G[0] * mx + G[2] * my + G[4];
          const double gy = G[1] * mx + G[3] * my + G[5];
          mx = gx;
          my = gy;
        }
        p.pts[2 * k] = float(mx + at.x);
        p.pts[2 * k + 1] = float(my + at.y);
      }
    }
  }
  return nullptr;
}

Err NewText(void** out, void* font, void* encoding, const float* matrix, const YWRealGlyphPoint* points, int32_t count,
            const float* glyphMatrices, const float* design, int32_t numDesign, int32_t vertical,
            int32_t flags) noexcept {
  try {
    if (!out) return Error(kErrBadParameter, "bad parameter: out");
    *out = nullptr;
    auto* d = static_cast<FontDict*>(Live(font, Kind::kFontDict));
    if (!d) return Error(kErrBadObject, "bad object: font");
    if (encoding && !Live(encoding, Kind::kEncoding)) return Error(kErrBadObject, "bad object: encoding");
    if (count < 0 || (count > 0 && !points)) return Error(kErrBadParameter, "bad parameter: glyph points");
    if (numDesign < 0 || numDesign > 4 || (numDesign > 0 && !design))
      return Error(kErrBadParameter, "bad parameter: design values");
    auto* t = new Text;
    t->dict = static_cast<FontDict*>(Retain(d));
    t->instance = New<FontInstance>();
    t->instance->dict = static_cast<FontDict*>(Retain(d));
    t->instance->vertical = vertical ? 1 : 0;
    t->instance->design.assign(design, design + numDesign);
    if (matrix) std::memcpy(t->matrix, matrix, sizeof t->matrix);
    t->points.assign(points, points + count);
    if (glyphMatrices) t->glyphMatrices.assign(glyphMatrices, glyphMatrices + 6 * size_t(count));
    t->vertical = vertical ? 1 : 0;
    t->flags = flags;
    void* c = NewContainer(t);
    if (!c) {
      DeleteText(t);
      return Error(kErrOutOfMemory, "out of memory");
    }
    {
      std::lock_guard<std::mutex> g(g_textLock);
      g_texts[c] = t;
      g_textsMade.push_back(count);
    }
    *out = c;
    return nullptr;
  } catch (const std::bad_alloc&) {
    return Error(kErrOutOfMemory, "out of memory");
  } catch (...) {
    return Error(kErrBadParameter, "internal error");
  }
}

// The shared path's record through the graphics manager's own procedures.
Err GetOutlines(void* text, void* path, const int32_t* /*clip*/, int32_t /*options*/) noexcept {
  try {
    Text* t = TextOf(text);
    if (!t) return Error(kErrBadObject, "bad object: text");
    using GetState = void* (*)(void*, ZplgSharedBezierPathRecord**);
    using Realloc = void* (*)(void*, int32_t, int32_t);
    using ReallocGlyphs = void* (*)(void*, int32_t);
    auto state = Proc<GetState>("ZplgSharedBezierPathInterface", "GetState", "ZplgSharedBezierPathGetStateProc");
    auto grow = Proc<Realloc>("ZplgSharedBezierPathInterface", "Realloc", "ZplgSharedBezierPathReallocProc");
    auto growStarts =
        Proc<ReallocGlyphs>("ZplgSharedBezierPathInterface", "ReallocGlyphs", "ZplgSharedBezierPathReallocGlyphsProc");
    if (!state || !grow || !growStarts) return Error(kErrNotSupported, "no shared path");
    std::vector<Placed> placed;
    if (Err e = PlacedOutlines(*t, placed)) return e;
    ZplgSharedBezierPathRecord* r = nullptr;
    if (Err e = state(path, &r)) return e;
    int32_t points = 0, moves = 0;
    for (const Placed& p : placed) {
      points += p.op == kOpCurve ? 3 : 1;
      moves += p.op == kOpMove ? 1 : 0;
    }
    if (Err e = grow(path, r->opCount + int32_t(placed.size()), r->pointCount + points)) return e;
    if (Err e = growStarts(path, r->contourCount + moves)) return e;
    for (const Placed& p : placed) {
      if (p.op == kOpMove) r->contourStarts[r->contourCount++] = r->opCount;
      r->ops[r->opCount++] = uint8_t(p.op);
      const int n = p.op == kOpCurve ? 3 : 1;  // a close carries one unread pair
      for (int k = 0; k < n; ++k) {
        r->points[2 * r->pointCount] = p.op == kOpClose ? 0.0f : p.pts[2 * k];
        r->points[2 * r->pointCount + 1] = p.op == kOpClose ? 0.0f : p.pts[2 * k + 1];
        ++r->pointCount;
      }
    }
    return nullptr;
  } catch (const std::bad_alloc&) {
    return Error(kErrOutOfMemory, "out of memory");
  } catch (...) {
    return Error(kErrBadParameter, "internal error");
  }
}

Err DoPlatformShow(void* text, void* port, int32_t mode) noexcept {
  try {
    Text* t = TextOf(text);
    if (!t) return Error(kErrBadObject, "bad object: text");
    if (mode != 1 && mode != 2) return Error(kErrBadParameter, "bad parameter: show mode");
    PortMethods m;
    if (!BindPortMethods(port, m)) return Error(kErrBadObject, "bad object: port");
    const P0 newPath = m.newPath, closePath = m.closePath, paint = mode == 1 ? m.fill : m.stroke;
    const P2 moveTo = m.moveTo, lineTo = m.lineTo;
    const P6 curveTo = m.curveTo;
    if (!newPath || !moveTo || !lineTo || !curveTo || !closePath || !paint)
      return Error(kErrBadObject, "bad object: port");
    std::vector<Placed> placed;
    if (Err e = PlacedOutlines(*t, placed)) return e;
    newPath(port);
    for (const Placed& p : placed) {
      switch (p.op) {
        case kOpMove: moveTo(port, p.pts[0], p.pts[1]); break;
        case kOpLine: lineTo(port, p.pts[0], p.pts[1]); break;
        case kOpCurve: curveTo(port, p.pts[0], p.pts[1], p.pts[2], p.pts[3], p.pts[4], p.pts[5]); break;
        default: closePath(port); break;
      }
    }
    return paint(port);
  } catch (const std::bad_alloc&) {
    return Error(kErrOutOfMemory, "out of memory");
  } catch (...) {
    return Error(kErrBadParameter, "internal error");
  }
}

Err TextNotSupported() noexcept { return Error(kErrNotSupported, "not supported: text method"); }

}  // namespace

// Registers NewText over the "not supported" answer and the text
// container's methods; false when the broker refuses one.
bool RegisterTextObjects(Lookup lookup) {
  g_textLookup = lookup;
  using Reg = int32_t (*)(const char*, const char*, const char*, void*);
  auto reg = reinterpret_cast<Reg>(lookup("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress"));
  if (!reg) return false;
  bool ok =
      reg(glue::TypewellNewText::kInterface, glue::kTypewellNewTextEntries[glue::TypewellNewText::kNewText].method,
          glue::kTypewellNewTextEntries[glue::TypewellNewText::kNewText].proc, reinterpret_cast<void*>(&NewText)) == 1;
  for (int32_t i = 0; i < glue::_t_YWTextInterface::kCount; ++i) {
    void* p = reinterpret_cast<void*>(&TextNotSupported);
    if (i == glue::_t_YWTextInterface::kGetOutlines) p = reinterpret_cast<void*>(&GetOutlines);
    if (i == glue::_t_YWTextInterface::kDoPlatformShow) p = reinterpret_cast<void*>(&DoPlatformShow);
    const auto& e = glue::k_t_YWTextInterfaceEntries[i];
    ok = reg(kTextInterface, e.method, e.proc, p) == 1 && ok;
  }
  return ok;
}

}  // namespace Typewell::detail

namespace Typewell::testing {

std::vector<int32_t> TextsMade() {
  std::lock_guard<std::mutex> g(Typewell::detail::g_textLock);
  return std::exchange(Typewell::detail::g_textsMade, {});
}

}  // namespace Typewell::testing
