/*
 * Plays a graphics manager behind the component broker: Start registers its procedures, and the
 * containers they make record what is done to them so that Zplg::testing can read it back. Ports,
 * clients, tiles, external segments and constant paints each have a state struct, found by
 * container address in a map under gLock; the container's delete procedure takes the entry out
 * before freeing the state. A call arrives with the container as self, looks up the state, then
 * records, answers or forwards to a client's procedure. Client procedures run with gLock released,
 * because the mutex is not recursive.
 */
#include "Zplg/Zplg.h"

#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"
#include "kuxglue/ZplgRecords.h"

#include <array>
#include <cstring>
#include <map>
#include <utility>
#include <mutex>
#include <string>

using namespace Kux_T_NMT;

namespace {

// A procedure without behaviour here answers the broker error of component
// "Zplg" naming the method.
void* ZplgNotSupported(const char* method) {
  // The name becomes part of the error text: GetBuffer answers "not supported: GetBuffer".
  const std::string text = std::string("not supported: ") + method;
  return KuxBrokerNewErrorWithID(text.c_str(), "Zplg", 2);
}

// The graphic state a port's path drawing records with each fill and stroke.
struct PortGraphicState {
  // These are the values a fill records before any setter is called. With both paints null, such a
  // fill finds no constant paint and its paintType stays -1.
  float lineWidth = 1;
  int32_t overprint = 0;
  float alpha = 1;
  int32_t blend = 0;
  void* fillPaint = nullptr;  // not counted: compared only
  void* strokePaint = nullptr;
};

// One state type serves ports and basic segments. NewPort sets the two flags, NewBasicSegment sets
// the overprint value, and both kinds live in gPorts and are freed by DeletePort.
struct PortState {
  std::vector<std::string> calls;
  // Path drawing: the current path, the graphic state and its saved copies,
  // and what was filled or stroked.
  std::vector<Zplg::testing::PathElement> path;
  PortGraphicState graphic;
  // Used as a stack with the newest copy at the back; its size is the depth recorded with a
  // painting.
  std::vector<PortGraphicState> saved;
  std::vector<Zplg::testing::PortPainting> paintings;
  bool gstate = false;
  bool flattening = false;
  // Basic segments: the overprint setting and the next segment (counted).
  int32_t overprint = 0;
  // The state owns one count of this container, taken in BasicSetNextSegment and given back when
  // another takes its place or when DeletePort runs.
  KuxContainer next = nullptr;
};

// Guards the container maps and the recorded lists. PortOf, ClientOf, TileOf, SegmentOf and
// Recorded answer a raw pointer that is used after the lock is released, so the caller's container
// must stay alive for the whole call. No function holding this lock may call one that takes it.
std::mutex gLock;
std::map<void*, PortState*> gPorts;  // container -> its state
// Constant paints: the colour of each paint container, which is also the
// container's object.
struct ConstantPaint {
  int32_t type = 0;
  std::vector<float> values;
};
// Paint looks up a port's uncounted paint address here and copies the colour found; it does not
// follow the address itself.
std::map<void*, ConstantPaint*> gConstantPaints;
// Set only at the end of a Start in which no step answered 0. Start and Stop use it without gLock,
// so they must not overlap.
bool gStarted = false;
// The constant paints' class and interface names, kept (one count each)
// from start to stop so that every paint finds them instead of making them
// again.
constexpr const char* kPaintClass = "ZplgPaint";
constexpr const char* kPaintInterface = "ZplgObject";
// Slot 0 holds the class name and slot 1 the interface name; Start picks the text by the slot's
// address.
KuxStringAtomRef gPaintAtoms[2] = {nullptr, nullptr};

// Declared here because ZplgDefaults.inc is included before the definition.
void* ZplgPortCall(void* self, int index, void* a, void* b, void* c, void* d, void* e, void* f);

}  // namespace

#include "ZplgDefaults.inc"

namespace {

void* ExternalPortCall(void* self, int index, void* a, void* b, void* c, void* d, void* e, void* f);

// Tells recorded containers from external segments by whether self is in gPorts. A recorded one
// notes the method's name from the table and answers null, which means no error; anything else
// goes on to ExternalPortCall.
void* ZplgPortCall(void* self, int index, void* a, void* b, void* c, void* d, void* e, void* f) {
  {
    // The inner block ends the lock before ExternalPortCall, whose SegmentOf takes gLock again;
    // holding it across that call would lock the same mutex twice.
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gPorts.find(self);
    if (it != gPorts.end()) {
      it->second->calls.emplace_back(kPortVTabEntries[index].method);
      return nullptr;
    }
  }
  return ExternalPortCall(self, index, a, b, c, d, e, f);
}

PortState* PortOf(void* self) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(self);
  return it == gPorts.end() ? nullptr : it->second;
}

// Path drawing on a port container: each call is recorded by name as the
// other methods are, and changes the port's path or graphic state.
template <class F>
void* Drawing(void* self, const char* method, F&& change) {
  // The lock is held while change runs, so the name and its effect are recorded as one step. In
  // return, change must not call anything that takes gLock, such as PortOf. For a container that
  // is not in gPorts, change does not run and the answer is still null.
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(self);
  if (it != gPorts.end()) {
    it->second->calls.emplace_back(method);
    change(*it->second);
  }
  return nullptr;
}
void* PortNewPath(void* self) {
  return Drawing(self, "NewPath", [](PortState& p) { p.path.clear(); });
}
void* PortMoveTo(void* self, float x, float y) {
  // Unused coordinates are zero: MoveTo(10, 20) appends op 0 with {10, 20, 0, 0, 0, 0}.
  return Drawing(self, "MoveTo", [&](PortState& p) { p.path.push_back({0, {x, y, 0, 0, 0, 0}}); });
}
void* PortLineTo(void* self, float x, float y) {
  return Drawing(self, "LineTo", [&](PortState& p) { p.path.push_back({1, {x, y, 0, 0, 0, 0}}); });
}
void* PortCurveTo(void* self, float x1, float y1, float x2, float y2, float x3, float y3) {
  return Drawing(self, "CurveTo", [&](PortState& p) { p.path.push_back({2, {x1, y1, x2, y2, x3, y3}}); });
}
void* PortClosePath(void* self) {
  // Closing only appends an element. The path stays open to further elements until NewPath clears
  // it.
  return Drawing(self, "ClosePath", [](PortState& p) { p.path.push_back({3, {0, 0, 0, 0, 0, 0}}); });
}
// Fill and stroke keep the path (the text's outlines are painted twice in
// one pass); a new path starts each outline.
void Paint(PortState& p, const char* kind) {
  // Takes a snapshot by value, so later changes to the path, the graphic state or the paint leave
  // earlier paintings as they were. It reads gConstantPaints without locking, since it runs inside
  // Drawing, which already holds gLock.
  Zplg::testing::PortPainting painting;
  painting.kind = kind;
  painting.path = p.path;
  painting.lineWidth = p.graphic.lineWidth;
  painting.overprint = p.graphic.overprint;
  painting.alpha = p.graphic.alpha;
  painting.blend = p.graphic.blend;
  // The kind decides the paint: "Stroke" takes the stroke paint, while "Fill" and "FillPath" both
  // take the fill paint.
  painting.paint = std::string(kind) == "Stroke" ? p.graphic.strokePaint : p.graphic.fillPaint;
  // Two GSave calls and one GRestore before a fill give a depth of 1.
  painting.depth = static_cast<int32_t>(p.saved.size());
  // A paint that did not come from NewConstantServer is not in the map, so paintType keeps -1 and
  // paintValues stays empty.
  auto colour = gConstantPaints.find(painting.paint);
  if (colour != gConstantPaints.end()) {
    painting.paintType = colour->second->type;
    painting.paintValues = colour->second->values;
  }
  p.paintings.push_back(std::move(painting));
}
void* PortFill(void* self) {
  return Drawing(self, "Fill", [](PortState& p) { Paint(p, "Fill"); });
}
void* PortStroke(void* self) {
  return Drawing(self, "Stroke", [](PortState& p) { Paint(p, "Stroke"); });
}
}  // namespace

namespace Zplg::detail {
bool PointsPathElements(void* path, std::vector<Zplg::testing::PathElement>* elements, float* fillRule);
}  // namespace Zplg::detail

namespace {
// (port, path): fills a path object made by "NewPath" with the graphic
// state in force; the port's own current path stays as it was.
void* PortFillPath(void* self, void* path) {
  std::vector<Zplg::testing::PathElement> elements;
  float fillRule = 0;
  // The path is read before Drawing is entered. When it cannot be read, the port records neither
  // the call nor a painting.
  if (!Zplg::detail::PointsPathElements(path, &elements, &fillRule))
    return KuxBrokerNewErrorWithID("bad parameter", "Zplg", 3);
  return Drawing(self, "FillPath", [&](PortState& p) {
    // Paint copies whatever p.path holds, so the filled path is put there for the moment and the
    // port's own path is set back afterwards. The fill rule goes on the painting just appended,
    // which is the last one.
    const std::vector<Zplg::testing::PathElement> current = std::exchange(p.path, elements);
    Paint(p, "FillPath");
    p.paintings.back().fillRule = fillRule;
    p.path = current;
  });
}
void* PortGSave(void* self) {
  // Saves the graphic state alone. The current path is not part of it, so a later GRestore leaves
  // the path as it is.
  return Drawing(self, "GSave", [](PortState& p) { p.saved.push_back(p.graphic); });
}
void* PortGRestore(void* self) {
  return Drawing(self, "GRestore", [](PortState& p) {
    // A GRestore without a GSave is recorded among the calls but changes nothing.
    if (p.saved.empty()) return;
    p.graphic = p.saved.back();
    p.saved.pop_back();
  });
}
void* PortSetLineWidth(void* self, float width) {
  return Drawing(self, "SetLineWidth", [&](PortState& p) { p.graphic.lineWidth = width; });
}
void* PortSetOverPrint(void* self, int32_t on) {
  return Drawing(self, "SetOverPrint", [&](PortState& p) { p.graphic.overprint = on; });
}
void* PortSetAlpha(void* self, float alpha) {
  return Drawing(self, "SetAlpha", [&](PortState& p) { p.graphic.alpha = alpha; });
}
void* PortSetBlendingMode(void* self, int32_t mode) {
  return Drawing(self, "SetBlendingMode", [&](PortState& p) { p.graphic.blend = mode; });
}
// (port, paint, stroke flag): the paint for filling, or for stroking when
// the flag is set.
void* PortSetColorServer(void* self, void* paint, int32_t stroke) {
  return Drawing(self, "SetColorServer",
                 [&](PortState& p) { (stroke ? p.graphic.strokePaint : p.graphic.fillPaint) = paint; });
}

int32_t RegisterPortDrawing(const char* iface) {
  // Each row pairs a port method's table index with its drawing procedure. The index finds both
  // the method and the procedure name in kPortVTabEntries, so the rows may stand in any order.
  const struct {
    int32_t index;
    void* procedure;
  } drawing[] = {
      {PortVTab::kNewPath, reinterpret_cast<void*>(&PortNewPath)},
      {PortVTab::kMoveTo, reinterpret_cast<void*>(&PortMoveTo)},
      {PortVTab::kLineTo, reinterpret_cast<void*>(&PortLineTo)},
      {PortVTab::kCurveTo, reinterpret_cast<void*>(&PortCurveTo)},
      {PortVTab::kClosePath, reinterpret_cast<void*>(&PortClosePath)},
      {PortVTab::kFill, reinterpret_cast<void*>(&PortFill)},
      {PortVTab::kStroke, reinterpret_cast<void*>(&PortStroke)},
      {PortVTab::kFillPath, reinterpret_cast<void*>(&PortFillPath)},
      {PortVTab::kGSave, reinterpret_cast<void*>(&PortGSave)},
      {PortVTab::kGRestore, reinterpret_cast<void*>(&PortGRestore)},
      {PortVTab::kSetLineWidth, reinterpret_cast<void*>(&PortSetLineWidth)},
      {PortVTab::kSetOverPrint, reinterpret_cast<void*>(&PortSetOverPrint)},
      {PortVTab::kSetAlpha, reinterpret_cast<void*>(&PortSetAlpha)},
      {PortVTab::kSetBlendingMode, reinterpret_cast<void*>(&PortSetBlendingMode)},
      {PortVTab::kSetColorServer, reinterpret_cast<void*>(&PortSetColorServer)},
  };
  // Stops at the first registration that does not answer 1 and returns 0, which makes Start return
  // 0 as well.
  for (const auto& d : drawing)
    if (KuxRegisterProcAddress(iface, kPortVTabEntries[d.index].method, kPortVTabEntries[d.index].proc,
                               reinterpret_cast<KuxProc>(d.procedure)) != 1)
      return 0;
  return 1;
}

// Graphics-state port methods of a port container: IsGStatePort answers the
// port's kind, the others are recorded.
int32_t PortIsGStatePort(void* self) {
  // A container that is not in gPorts answers 0, the same as a port without the flag.
  PortState* p = PortOf(self);
  return p && p->gstate ? 1 : 0;
}
// Start registers this one procedure for the graphics-state methods other than IsGStatePort, so
// the record shows that such a method was called but not which one.
void* PortGStateMethod(void* self) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(self);
  if (it != gPorts.end()) it->second->calls.emplace_back("GStatePortMethod");
  return nullptr;
}
// Shared by the Graphix-port methods in the same way: one common name is recorded for them.
void* PortGraphixMethod(void* self) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(self);
  if (it != gPorts.end()) it->second->calls.emplace_back("GraphixPortMethod");
  return nullptr;
}
int32_t PortIsFlatteningPort(void* self) {
  PortState* p = PortOf(self);
  return p && p->flattening ? 1 : 0;
}

// Small counted objects (colour spaces, paints, images, display lists...).
struct SmallObject {
  std::string kind;
};
void DeleteSmallObject(void* instance) { delete static_cast<SmallObject*>(instance); }
// kind serves as the container's class name and is also copied into the object. It must not be
// null, since a std::string is built from it. If no container comes back, the object is freed here
// and the answer is null.
KuxContainer NewSmallObject(const char* kind) {
  auto* o = new SmallObject{kind};
  KuxContainer c = nullptr;
  try {
    c = KuxNewFullContainer(o, kind, "ZplgObject", &DeleteSmallObject);
  } catch (...) {
    c = nullptr;
  }
  if (!c) delete o;
  return c;
}
void* NewBaseColorSpace(KuxContainer* out, int32_t family, uint32_t flags) {
  // A missing out pointer is an error, but an out-of-range request is not: a negative family, or
  // flags above 0x1F (32 and up), gives a null colour space and no error. The family and flags are
  // checked and not kept.
  if (!out) return KuxBrokerNewErrorWithID("bad parameter", "Zplg", 3);
  *out = family < 0 || flags > 0x1F ? nullptr : NewSmallObject("ZplgColorSpace");
  return nullptr;
}

// Constant paints: (out paint, colour type, values, value count). The type
// and values are kept as given (the engine's colours: 0 grey, 1 RGB, 2 CMYK,
// 3 Lab, the opacity first) for the tests to read back.
void DeleteConstantPaint(void* instance) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    // The delete procedure is given the instance, while the map is keyed by container, so the
    // entry is found by comparing values.
    for (auto it = gConstantPaints.begin(); it != gConstantPaints.end(); ++it)
      if (it->second == instance) {
        gConstantPaints.erase(it);
        break;
      }
  }
  delete static_cast<ConstantPaint*>(instance);
}
void* NewConstantServer(KuxContainer* out, int32_t type, const float* values, int32_t count) {
  // Null values are accepted when count is 0 and give a paint with an empty list. A negative count
  // is refused, because it would make an invalid range for the copy below.
  if (!out || count < 0 || (count > 0 && !values)) return KuxBrokerNewErrorWithID("bad parameter", "Zplg", 3);
  *out = nullptr;
  auto* o = new ConstantPaint{type, std::vector<float>(values, values + count)};
  KuxContainer c = nullptr;
  try {
    // Uses the names whose atoms gPaintAtoms keeps while the manager runs.
    c = KuxNewFullContainer(o, kPaintClass, kPaintInterface, &DeleteConstantPaint);
  } catch (...) {
    c = nullptr;
  }
  if (!c) {
    delete o;
    return KuxBrokerNewErrorWithID("out of memory", "Zplg", 1);
  }
  // The paint enters the map before out is set, so a caller that reads its paint can be sure that
  // ConstantPaintOf and Paint find it.
  std::lock_guard<std::mutex> lock(gLock);
  gConstantPaints[c] = o;
  *out = c;
  return nullptr;
}

// Client-implemented containers: the implementation object and the
// library's procedures; container method i calls procedure i with the
// implementation, release calls the delete procedure once.
struct Client {
  // The client's own object, passed as first argument to its procedures. It belongs to the
  // container once NewClient succeeds, and del is what frees it.
  void* impl = nullptr;
  // Indexed by container method number; an entry may be null, and that method then answers null.
  std::vector<void*> procs;
  void (*del)(void*) = nullptr;
};
std::map<void*, Client*> gClients;  // container -> client

void DeleteClient(void* instance) {
  auto* c = static_cast<Client*>(instance);
  {
    // The entry goes first, under the lock, so no new lookup finds a client that is being deleted.
    // The client's delete procedure runs after the unlock because it may call back into functions
    // that take gLock.
    std::lock_guard<std::mutex> lock(gLock);
    for (auto it = gClients.begin(); it != gClients.end(); ++it)
      if (it->second == c) {
        gClients.erase(it);
        break;
      }
  }
  if (c->del) c->del(c->impl);
  delete c;
}

KuxContainer NewClient(void* impl, std::vector<void*> procs, void* del, const char* iface) {
  // Wraps an implementation and its procedures in a container of the given interface, whose name
  // doubles as the class name. The order of procs is the order of the interface's methods, since
  // ClientMethod uses its index directly.
  auto* c = new Client;
  c->impl = impl;
  c->procs = std::move(procs);
  c->del = reinterpret_cast<void (*)(void*)>(del);
  KuxContainer made = nullptr;
  try {
    made = KuxNewFullContainer(c, iface, iface, &DeleteClient);
  } catch (...) {
    made = nullptr;
  }
  if (!made) {
    delete c;  // the implementation stays the caller's
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gLock);
  // From here on ClientOf knows the container. Until then its methods would find no client and
  // answer null.
  gClients[made] = c;
  return made;
}

Client* ClientOf(void* self) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gClients.find(self);
  return it == gClients.end() ? nullptr : it->second;
}

// One instance exists per method index. The broker calls it with the container; it swaps that for
// the implementation and passes the remaining five arguments on unchanged.
template <int I>
void* ClientMethod(void* self, void* a, void* b, void* c, void* d, void* e) {
  Client* cl = ClientOf(self);
  if (!cl) return nullptr;
  // The method just past the client's procedures answers the implementation itself. An EPS client
  // has 8 procedures, so indices 0 to 7 are forwarded and index 8 returns impl; a resource-info
  // client has 10, so index 10 does.
  if (I >= int(cl->procs.size())) return cl->impl;  // GetClient
  auto p = reinterpret_cast<void* (*)(void*, void*, void*, void*, void*, void*)>(cl->procs[I]);
  return p ? p(cl->impl, a, b, c, d, e) : nullptr;
}
template <int... I>
constexpr auto MakeClientProcs(std::integer_sequence<int, I...>) {
  return std::array<void*, sizeof...(I)>{reinterpret_cast<void*>(&ClientMethod<I>)...};
}
// Eleven entries, indices 0 to 10, cover the longest client: ten procedures and the method that
// answers the implementation.
const auto kClientProcs = MakeClientProcs(std::make_integer_sequence<int, 11>{});

constexpr const char* kEPSClientInterface = "ZplgEPSClientContainer";
constexpr const char* kPSResInfoInterface = "ZplgPrintPSResInfoContainer";
constexpr const char* kErrorHandlerInterface = "ZplgGPLineErrorHandlerContainer";
constexpr const char* kProducerInterface = "ZplgVirtualImageProducerContainer";

void* NewEPSClient(void* impl, void* p0, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, void* p7,
                   void* del) {
  // The procedures must keep this order, as p0 becomes method 0 of the interface.
  return NewClient(impl, {p0, p1, p2, p3, p4, p5, p6, p7}, del, kEPSClientInterface);
}
void* NewPrintPSResInfoClient(void* impl, void* p0, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6,
                              void* p7, void* p8, void* p9, void* del) {
  return NewClient(impl, {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9}, del, kPSResInfoInterface);
}
void* NewGPLineErrorHandler(void* impl, void* del, void* error) {
  return NewClient(impl, {error}, del, kErrorHandlerInterface);
}
// (handler container, message atom, flag, 0): the handler's error procedure.
void GPLineErrorHandlerError(void* self, void* message, int32_t flag, int32_t) {
  // Calls the single procedure directly instead of through ClientMethod, because it takes a 32-bit
  // flag and answers nothing. An unknown container is ignored.
  Client* cl = ClientOf(self);
  if (cl && !cl->procs.empty())
    reinterpret_cast<void (*)(void*, void*, int32_t)>(cl->procs[0])(cl->impl, message, flag);
}
void* NewVirtualImageProducer(void* impl, void* p1, void* p2, void* p3, void* del) {
  return NewClient(impl, {p1, p2, p3}, del, kProducerInterface);
}
// An iterator container's GetTile calls the iterator procedure; GetTileImage
// has no behaviour here.
constexpr const char* kIteratorInterface = "ZplgVirtualImageIteratorContainer";
void* NewVirtualImageIterator(void* impl, void* next, void* del) {
  // The one procedure is method 0, which Start registers as GetTile through kClientProcs[0].
  return NewClient(impl, {next}, del, kIteratorInterface);
}
void* IteratorGetTileImage(void*, void** out) {
  // The out pointer is cleared before the error is answered, so a caller that ignores the error
  // reads null and not an old value.
  if (out) *out = nullptr;
  return ZplgNotSupported("GetTileImage");
}

// Virtual-image tiles: the producer (counted) and the bounds.
struct TileState {
  // One count, taken when the tile is made and released in DeleteTile.
  KuxContainer producer = nullptr;
  // Left, top, right, bottom, in that order; TileGetBounds copies them out as they stand.
  int32_t bounds[4] = {};
};
constexpr const char* kTileInterface = "ZplgVirtualImageTileContainer";
std::map<void*, TileState*> gTiles;  // container -> tile

void DeleteTile(void* instance) {
  auto* tile = static_cast<TileState*>(instance);
  {
    std::lock_guard<std::mutex> lock(gLock);
    for (auto it = gTiles.begin(); it != gTiles.end(); ++it)
      if (it->second == tile) {
        gTiles.erase(it);
        break;
      }
  }
  // Released after the unlock: the producer may be a client container, and its last release then
  // runs DeleteClient, which takes gLock.
  CZplgHolder::Release(tile->producer);
  delete tile;
}
TileState* TileOf(void* self) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gTiles.find(self);
  return it == gTiles.end() ? nullptr : it->second;
}
// (out tile, producer, left, top, right, bottom).
void* NewVirtualImageTile(KuxContainer* out, KuxContainer producer, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) {
  // Equal edges pass, so a tile may be empty: left 5 and right 5 give a width of 0. Only reversed
  // edges are refused.
  if (!out || !producer || right < left || bottom < top) return KuxBrokerNewErrorWithID("bad parameter", "Zplg", 3);
  *out = nullptr;
  auto* tile = new TileState{nullptr, {left, top, right, bottom}};
  KuxContainer c = nullptr;
  try {
    // The count is taken inside the try block. If taking it throws, the producer field is still
    // null; if making the container fails, the field holds the count that the failure path gives
    // back.
    tile->producer = CZplgHolder::AddRefOrThrow(producer);
    c = KuxNewFullContainer(tile, "ZplgVirtualImageTile", kTileInterface, &DeleteTile);
  } catch (...) {
    c = nullptr;
  }
  if (!c) {
    CZplgHolder::Release(tile->producer);
    delete tile;
    return KuxBrokerNewErrorWithID("no memory", "Zplg", 4);
  }
  std::lock_guard<std::mutex> lock(gLock);
  gTiles[c] = tile;
  *out = c;
  return nullptr;
}
// (tile, delete procedure): the producer's implementation when the producer
// is a client container of that delete procedure, else null.
void* TileGetProducer(void* self, void* del) {
  TileState* t = TileOf(self);
  // The delete procedure's address serves as a type check: the caller gets the implementation only
  // by naming the same procedure the producer was made with. The pointer carries no count, so it
  // is good only while the producer lives.
  Client* cl = t ? ClientOf(t->producer) : nullptr;
  return cl && reinterpret_cast<void*>(cl->del) == del ? cl->impl : nullptr;
}
void* TileGetBuffer(void*, void** out) {
  if (out) *out = nullptr;
  return ZplgNotSupported("GetBuffer");
}
void* TileGetBounds(void* self, int32_t* out) {
  TileState* t = TileOf(self);
  if (!t || !out) return KuxBrokerNewErrorWithID("bad parameter", "Zplg", 3);
  std::memcpy(out, t->bounds, sizeof t->bounds);
  return nullptr;
}
void* TileGetByteWidth(void* self, int32_t* out) {
  TileState* t = TileOf(self);
  // Checked before the bounds are used. For a tile with left 10 and right 74 the answer is (74 -
  // 10) * 4 = 256 bytes.
  if (!t || !out) return KuxBrokerNewErrorWithID("bad parameter", "Zplg", 3);
  *out = (t->bounds[2] - t->bounds[0]) * 4;  // four bytes a pixel
  return nullptr;
}
int32_t RegisterTiles() {
  // Position is what ties a procedure to its method here: procs[i] is registered under entry i of
  // the tile table, so this order must follow the table.
  void* const procs[VirtualImageTileVTab::kCount] = {
      reinterpret_cast<void*>(&TileGetProducer), reinterpret_cast<void*>(&TileGetBuffer),
      reinterpret_cast<void*>(&TileGetBounds), reinterpret_cast<void*>(&TileGetByteWidth)};
  for (int32_t i = 0; i < VirtualImageTileVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kTileInterface, kVirtualImageTileVTabEntries[i].method,
                               kVirtualImageTileVTabEntries[i].proc, reinterpret_cast<KuxProc>(procs[i])) != 1)
      return 0;
  return KuxRegisterProcAddress(ZplgNewVirtualImageTable::kInterface, "NewVirtualImageTile",
                                kZplgNewVirtualImageTableEntries[ZplgNewVirtualImageTable::kNewVirtualImageTile].proc,
                                reinterpret_cast<KuxProc>(&NewVirtualImageTile));
}

// Flattening settings keep the last events record and client given.
struct FlattenerEvents {
  // A copy of the record, so the caller's own may go away after the call.
  ZplgFlattenerEventsRecord record;
  void* client;
};
std::map<void*, FlattenerEvents> gFlattenerEvents;  // settings container -> events

void* SetFlattenerEventsHandler(void* settings, const void* record, void* client) {
  // The size is checked before the fixed-size copy below. A refused record leaves the settings'
  // earlier events in place.
  if (!ZplgRecordSizeOK<ZplgFlattenerEventsRecord>(record)) return KuxBrokerNewErrorWithID("bad parameter", "Zplg", 3);
  std::lock_guard<std::mutex> lock(gLock);
  // Makes an entry on the first call for these settings and overwrites it on later ones, so only
  // the last handler is kept.
  FlattenerEvents& e = gFlattenerEvents[settings];
  std::memcpy(&e.record, record, sizeof e.record);
  e.client = client;
  return nullptr;
}

// The raster-port factories answer the port and report their error last:
// (source container, out error) -> a new port, or null and "bad parameter"
// for a null source.
void* NewRasterPort(void* source, void** error) {
  // Cleared first, so that after a success the caller does not read an old error.
  if (error) *error = nullptr;
  if (!source) {
    if (error) *error = KuxBrokerNewErrorWithID("bad parameter", "Zplg", 3);
    return nullptr;
  }
  // The new port answers 1 to IsGStatePort and 0 to IsFlatteningPort. The source is only tested
  // for null; nothing of it is copied.
  return Zplg::testing::NewPort(true, false);
}

// The utility procedures answer values, not errors: 0 here (all but the
// three that answer errors).
void* ZplgUtilsNoValue() { return nullptr; }
int32_t RegisterUtilsValues() {
  for (int32_t i = 0; i < ZplgUtilsTable::kCount; ++i) {
    // These three answer errors, so the procedure that always answers null must not take their
    // place.
    if (i == ZplgUtilsTable::kGetGlobalPalette || i == ZplgUtilsTable::kCheckGPUCompatibility ||
        i == ZplgUtilsTable::kGetGPUInfo)
      continue;
    if (KuxRegisterProcAddress(ZplgUtilsTable::kInterface, kZplgUtilsTableEntries[i].method,
                               kZplgUtilsTableEntries[i].proc, reinterpret_cast<KuxProc>(&ZplgUtilsNoValue)) != 1)
      return 0;
  }
  return 1;
}
// A flattening-port manager of the stand-in has no further tile.
int32_t FlatteningManagerNextTile(void*) { return 0; }

// Pipeline managers: a port has none until one is made.
void* NewMgr() { return NewSmallObject("GPLineMgr"); }
void* GetPipelineMgr(void* /*port*/) { return nullptr; }

void DeletePort(void* instance) {
  auto* state = static_cast<PortState*>(instance);
  {
    // Taking the entry out first means that no later lookup can reach the state while it is being
    // freed.
    std::lock_guard<std::mutex> lock(gLock);
    for (auto it = gPorts.begin(); it != gPorts.end(); ++it)
      if (it->second == state) {
        gPorts.erase(it);
        break;
      }
  }
  CZplgHolder::Release(state->next);  // outside the lock: it may be a segment too
  delete state;
}

// Basic segments: port containers that also answer the segment methods (and,
// for the colour-conversion kind, the colour methods, answering nothing).
constexpr const char* kBasicSegmentInterface = "ZplgBasicSegmentContainer";
constexpr const char* kBasicColorSegmentInterface = "ZplgBasicColorSegmentContainer";

KuxContainer NewBasicSegment(int32_t overprint, bool colour) {
  // A basic segment is entered in gPorts like a port, so ZplgPortCall records its port methods and
  // PortCalls can read them. The colour flag changes only the interface the container is made
  // with.
  auto* state = new PortState;
  state->overprint = overprint;
  KuxContainer c = nullptr;
  try {
    c = KuxNewFullContainer(state, "GPLineBasicSegment", colour ? kBasicColorSegmentInterface : kBasicSegmentInterface,
                            &DeletePort);
  } catch (...) {
    c = nullptr;
  }
  if (!c) {
    delete state;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gLock);
  gPorts[c] = state;
  return c;
}
// (overprint setting) -> a new basic segment, one count for the caller.
void* NewBasicGPLineSegment(int32_t overprint) { return NewBasicSegment(overprint, false); }
void* NewBasicGPColorConvSegment(int32_t overprint) { return NewBasicSegment(overprint, true); }

// Notes the method and answers the state, or null when the container is not in gPorts. The lock
// ends on return, so what callers then do with the state is not covered by it.
PortState* Recorded(void* self, const char* method) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(self);
  if (it == gPorts.end()) return nullptr;
  it->second->calls.emplace_back(method);
  return it->second;
}
void* BasicClone(void* self) {
  PortState* p = Recorded(self, "Clone");
  // The copy takes over the overprint setting alone: it starts with an empty call record and no
  // next segment.
  return p ? NewBasicSegment(p->overprint, false) : nullptr;
}
void BasicSetNextSegment(void* self, void* next) {
  PortState* p = Recorded(self, "SetNextSegment");
  if (!p) return;
  // The new segment is counted before the old one is released. Setting the same segment again
  // would otherwise risk dropping its last count before it is taken anew.
  KuxContainer added = next ? CZplgHolder::AddRefOrThrow(static_cast<KuxContainer>(next)) : nullptr;
  CZplgHolder::Release(std::exchange(p->next, added));
}
int32_t BasicOverridesMethod(void* self, int32_t) {
  Recorded(self, "OverridesMethod");
  return 0;
}
void* BasicGetNextSegmentForMethod(void* self, int32_t) {
  PortState* p = Recorded(self, "GetNextSegmentForMethod");
  // The caller borrows the pointer. It stays good only as long as this segment keeps its next one,
  // so a caller that holds it longer must take a count.
  return p ? p->next : nullptr;  // no count of its own
}
void BasicInitialize(void* self, void*, void*, void*, void*) { Recorded(self, "Initialize"); }
void* BasicGetOverPrint(void* self, int32_t* out) {
  PortState* p = Recorded(self, "GetOverPrint");
  // out is written for an unknown container as well, with 0, so the caller does not read an unset
  // value.
  if (out) *out = p ? p->overprint : 0;
  return nullptr;
}
void* BasicGetServer(void* self, void** out, void*, void*) {
  Recorded(self, "GetServer");
  if (out) *out = nullptr;
  return nullptr;
}
void* BasicColorMethod(void* self) {
  Recorded(self, "ColorMethod");
  return nullptr;
}
// The order follows the segment method table, because RegisterBasicSegments pairs entry i with
// slot i. BasicGetServer fills the last two slots, which therefore record the same name.
void* const kBasicSegmentProcs[GPLineSegmentVTab::kCount] = {
    reinterpret_cast<void*>(&BasicClone),           reinterpret_cast<void*>(&BasicSetNextSegment),
    reinterpret_cast<void*>(&BasicOverridesMethod), reinterpret_cast<void*>(&BasicGetNextSegmentForMethod),
    reinterpret_cast<void*>(&BasicInitialize),      reinterpret_cast<void*>(&BasicGetOverPrint),
    reinterpret_cast<void*>(&BasicGetServer),       reinterpret_cast<void*>(&BasicGetServer),
};

int32_t RegisterBasicSegments() {
  // Both interfaces get the full port and segment method sets; the colour methods are added
  // afterwards to the colour interface alone. RegisterPortDrawing is not called for either, so the
  // path-drawing procedures stay with the plain port interface.
  for (const char* iface : {kBasicSegmentInterface, kBasicColorSegmentInterface}) {
    for (int32_t i = 0; i < PortVTab::kCount; ++i)
      if (KuxRegisterProcAddress(iface, kPortVTabEntries[i].method, kPortVTabEntries[i].proc,
                                 reinterpret_cast<KuxProc>(kZplgPortProcs[i])) != 1)
        return 0;
    for (int32_t i = 0; i < GPLineSegmentVTab::kCount; ++i)
      if (KuxRegisterProcAddress(iface, kGPLineSegmentVTabEntries[i].method, kGPLineSegmentVTabEntries[i].proc,
                                 reinterpret_cast<KuxProc>(kBasicSegmentProcs[i])) != 1)
        return 0;
  }
  for (int32_t i = 0; i < GPColorConvSegmentVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kBasicColorSegmentInterface, kGPColorConvSegmentVTabEntries[i].method,
                               kGPColorConvSegmentVTabEntries[i].proc,
                               reinterpret_cast<KuxProc>(&BasicColorMethod)) != 1)
      return 0;
  KuxRegisterProcAddress("NewGPLineSegmentInterface", "NewBasicGPLineSegment", "NewBasicGPLineSegmentProc",
                         reinterpret_cast<KuxProc>(&NewBasicGPLineSegment));
  KuxRegisterProcAddress("NewGPLineSegmentInterface", "NewBasicGPColorConvSegment", "NewBasicGPColorConvSegmentProc",
                         reinterpret_cast<KuxProc>(&NewBasicGPColorConvSegment));
  return 1;
}

// External segments: the implementation object and a copy of its records;
// the segment methods call the record's words with the implementation.
struct ExternalSegment {
  // The client's object, passed first to each record word that is called. It is freed through the
  // record's delete word.
  void* impl;
  ZplgPortSegmentRecord record;
  // Tells whether colorRecord was given. Without it colorRecord is all zero, and ColorMethod
  // answers null before reading it.
  bool colorConv;
  ZplgColorConvRecord colorRecord;
};

std::map<void*, ExternalSegment*> gSegments;  // container -> segment

using SegWordProc = void* (*)(void* impl, void* a, void* b, void* c);

void DeleteExternalSegment(void* instance) {
  auto* seg = static_cast<ExternalSegment*>(instance);
  {
    // Only the map entry is handled under the lock. The delete word called further down is the
    // client's code and may come back into functions that take gLock.
    std::lock_guard<std::mutex> lock(gLock);
    for (auto it = gSegments.begin(); it != gSegments.end(); ++it)
      if (it->second == seg) {
        gSegments.erase(it);
        break;
      }
  }
  // One implementation object: the port-and-segment record's delete, or the
  // colour record's when that one has none.
  auto del = seg->record.Word<void (*)(void*)>(1);
  // Just one of the two delete words is called, so the shared implementation is not freed twice.
  if (!del && seg->colorConv) del = seg->colorRecord.Word<void (*)(void*)>(1);
  if (del) del(seg->impl);
  delete seg;
}

ExternalSegment* SegmentOf(void* container) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gSegments.find(container);
  return it == gSegments.end() ? nullptr : it->second;
}

// Segment method i (0..7) is record word i + 2.
// Port method i of an external segment is record word 10 + i (the record
// carries 49 port procedures; later port methods are not supported).
void* ExternalPortCall(void* self, int index, void* a, void* b, void* c, void* d, void* e, void* f) {
  ExternalSegment* seg = SegmentOf(self);
  // The 49 port procedures are indices 0 to 48, that is words 10 to 58. A later index is refused
  // here because the word it would name is not a port procedure. An unknown container gets the
  // same error.
  if (!seg || index >= 49) return ZplgNotSupported(kPortVTabEntries[index].method);
  using Word = void* (*)(void*, void*, void*, void*, void*, void*, void*);
  auto p = seg->record.Word<Word>(10 + index);
  // An empty word counts as a method that does nothing: the answer is null, which reads as no
  // error.
  return p ? p(seg->impl, a, b, c, d, e, f) : nullptr;
}

template <int I>
void* SegmentMethod(void* self, void* a, void* b, void* c) {
  ExternalSegment* seg = SegmentOf(self);
  if (!seg) return ZplgNotSupported(kGPLineSegmentVTabEntries[I].method);
  // Method 0 is word 2 and method 7 is word 9, just before the port procedures begin at word 10.
  // Word 1 is the delete procedure.
  auto p = seg->record.Word<SegWordProc>(I + 2);
  return p ? p(seg->impl, a, b, c) : nullptr;
}

// Colour-conversion method i (0..9) of an external colour segment is colour
// record word i + 2; the last three methods have no word.
template <int I>
void* ColorMethod(void* self, void* a, void* b, void* c, void* d, void* e, void* f, void* g, void* h) {
  ExternalSegment* seg = SegmentOf(self);
  // The index is tested before the record is read: method 9 is word 11, the last one used, and
  // methods 10 and up answer null without an error.
  if (!seg || !seg->colorConv || I >= 10) return nullptr;
  using Word = void* (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*);
  auto p = seg->colorRecord.Word<Word>(I + 2);
  return p ? p(seg->impl, a, b, c, d, e, f, g, h) : nullptr;
}
// Expands the index pack into an array in which entry i is the address of ColorMethod<i>, so the
// registration loops can choose a template instance by a run-time index.
template <int... I>
constexpr auto MakeColorProcs(std::integer_sequence<int, I...>) {
  return std::array<void*, sizeof...(I)>{reinterpret_cast<void*>(&ColorMethod<I>)...};
}

template <int... I>
constexpr auto MakeSegmentProcs(std::integer_sequence<int, I...>) {
  return std::array<void*, sizeof...(I)>{reinterpret_cast<void*>(&SegmentMethod<I>)...};
}
// The lengths come from the method tables' own counts, so a loop up to kCount stays inside these
// arrays.
const auto kSegmentProcs = MakeSegmentProcs(std::make_integer_sequence<int, GPLineSegmentVTab::kCount>{});
const auto kColorProcs = MakeColorProcs(std::make_integer_sequence<int, GPColorConvSegmentVTab::kCount>{});

KuxContainer NewExternal(void* impl, const void* record, const void* colorRecord) {
  // Both records are checked before anything is allocated, since the copies below read the full
  // record size from the caller's memory.
  if (!impl || !ZplgRecordSizeOK<ZplgPortSegmentRecord>(record)) return nullptr;
  if (colorRecord && !ZplgRecordSizeOK<ZplgColorConvRecord>(colorRecord)) return nullptr;
  // Value initialisation leaves colorConv false and colorRecord zeroed when no colour record
  // follows.
  auto* seg = new ExternalSegment{};
  seg->impl = impl;
  std::memcpy(&seg->record, record, sizeof seg->record);
  if (colorRecord) {
    seg->colorConv = true;
    std::memcpy(&seg->colorRecord, colorRecord, sizeof seg->colorRecord);
  }
  KuxContainer c = nullptr;
  try {
    c = KuxNewFullContainer(seg, "ZplgExternalSegment", Zplg::kExternalSegmentInterface, &DeleteExternalSegment);
  } catch (...) {
    c = nullptr;
  }
  if (!c) {
    // Frees only the wrapper. The client's delete word is not called, so after a null answer the
    // implementation is still the caller's.
    delete seg;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gLock);
  gSegments[c] = seg;
  return c;
}

// (impl, next segment's container, record) -> the segment, or null for a
// record whose size word is wrong.
void* NewExternalGPLineSegment(void* impl, void* /*next*/, const void* record) {
  return NewExternal(impl, record, nullptr);
}
// (impl, four values, port-and-segment record, colour-conversion record).
void* NewExternalGPColorConvSegment(void* impl, void*, void*, void*, void*, const void* record,
                                    const void* colorRecord) {
  // The four values are not used. A null colour record is accepted and gives a segment whose
  // colour methods answer null.
  return NewExternal(impl, record, colorRecord);
}

}  // namespace

namespace Zplg::detail {
// The offset procedure (ZplgOffsetPath.cpp).
bool RegisterOffsetPath();
void UnregisterOffsetPath();
// The shared Bezier path (ZplgSharedPath.cpp).
bool RegisterSharedPath();
// The path from points and types (ZplgPointsPath.cpp).
bool RegisterPointsPath();
}  // namespace Zplg::detail

namespace Zplg {

int32_t Start(LookupProc lookup) {
  // A repeated start answers 1 at once without looking at lookup, so a different lookup given then
  // has no effect.
  if (gStarted) return 1;
  // The broker's services must be up before the first registration, as every later step goes
  // through them.
  if (!lookup || KuxServicesInit(lookup) != 1) return 0;
  for (const auto& e : kZplgDefaults)
    if (KuxRegisterProcAddress(e.iface, e.method, e.proc, reinterpret_cast<KuxProc>(e.procedure)) != 1) return 0;
  for (int32_t i = 0; i < PortVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kPortInterface, kPortVTabEntries[i].method, kPortVTabEntries[i].proc,
                               reinterpret_cast<KuxProc>(kZplgPortProcs[i])) != 1)
      return 0;
  // Runs after the loop above, which gives every port method its kZplgPortProcs entry; the drawing
  // methods are then registered under the same interface and method names with their own
  // procedures.
  if (!RegisterPortDrawing(kPortInterface)) return 0;
  // An atom that is already present is kept, so a start repeated after one that returned 0 does
  // not take a second count.
  for (KuxStringAtomRef& a : gPaintAtoms)
    if (!a) a = CKuxStringAtom(&a == &gPaintAtoms[0] ? kPaintClass : kPaintInterface).Detach();
  for (int32_t i = 0; i < GPLineSegmentVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kExternalSegmentInterface, kGPLineSegmentVTabEntries[i].method,
                               kGPLineSegmentVTabEntries[i].proc, reinterpret_cast<KuxProc>(kSegmentProcs[i])) != 1)
      return 0;
  for (int32_t i = 0; i < GStatePortVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kPortInterface, kGStatePortVTabEntries[i].method, kGStatePortVTabEntries[i].proc,
                               i == GStatePortVTab::kIsGStatePort ? reinterpret_cast<KuxProc>(&PortIsGStatePort)
                                                                  : reinterpret_cast<KuxProc>(&PortGStateMethod)) != 1)
      return 0;
  // Port containers answer the Graphix-port methods too, recorded.
  for (int32_t i = 0; i < GraphixPortVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kPortInterface, kGraphixPortVTabEntries[i].method, kGraphixPortVTabEntries[i].proc,
                               reinterpret_cast<KuxProc>(&PortGraphixMethod)) != 1)
      return 0;
  KuxRegisterProcAddress("ZplgFlatteningPortInterface", "IsFlatteningPort", "ZplgFlatteningPortIsFlatteningPortProc",
                         reinterpret_cast<KuxProc>(&PortIsFlatteningPort));
  struct KindIface {
    const char* iface;
    const KuxProcEntry* entries;
    int32_t count;
  };
  // kClientProcs has eleven entries, so neither table's count may go beyond 11 unless that array
  // grows with it.
  for (const KindIface& k : {KindIface{kEPSClientInterface, kEPSContainerVTabEntries, EPSContainerVTab::kCount},
                             KindIface{kPSResInfoInterface, kPrintPSResInfoVTabEntries, PrintPSResInfoVTab::kCount}})
    for (int32_t i = 0; i < k.count; ++i)
      KuxRegisterProcAddress(k.iface, k.entries[i].method, k.entries[i].proc,
                             reinterpret_cast<KuxProc>(kClientProcs[i]));
  KuxRegisterProcAddress("ZplgNewEPSClientInterface", "NewEPSClient", "ZplgNewEPSClientProcV4",
                         reinterpret_cast<KuxProc>(&NewEPSClient));
  KuxRegisterProcAddress("ZplgNewPrintPSResInfoInterface", "NewPrintPSResInfoClient", "ZplgNewPrintPSResInfoClientProc",
                         reinterpret_cast<KuxProc>(&NewPrintPSResInfoClient));
  KuxRegisterProcAddress("GPLineErrorHandlerInterface", "NewGPLineErrorHandler", "GPLineErrorHandlerNewProc",
                         reinterpret_cast<KuxProc>(&NewGPLineErrorHandler));
  KuxRegisterProcAddress("GPLineErrorHandlerInterface", "Error", "GPLineErrorHandlerErrorProc",
                         reinterpret_cast<KuxProc>(&GPLineErrorHandlerError));
  KuxRegisterProcAddress(kIteratorInterface, "GetTile", "ZplgVirtualImageIteratorContainerGetTile",
                         reinterpret_cast<KuxProc>(kClientProcs[0]));
  KuxRegisterProcAddress(kIteratorInterface, "GetTileImage", "ZplgVirtualImageIteratorContainerGetTileImage",
                         reinterpret_cast<KuxProc>(&IteratorGetTileImage));
  KuxRegisterProcAddress("ZplgNewVirtualImageInterface", "NewVirtualImageIterator", "ZplgNewVirtualImageIteratorProc",
                         reinterpret_cast<KuxProc>(&NewVirtualImageIterator));
  KuxRegisterProcAddress("ZplgNewVirtualImageInterface", "NewVirtualImageProducer", "ZplgNewVirtualImageProducerProcV2",
                         reinterpret_cast<KuxProc>(&NewVirtualImageProducer));
  KuxRegisterProcAddress("ZplgFlatSettingsInterface", "SetFlattenerEventsHandler20",
                         "ZplgFlatSettingsSetFlattenerEventsHandler20Proc",
                         reinterpret_cast<KuxProc>(&SetFlattenerEventsHandler));
  // Every raster-port factory in the table gets the same procedure, so they all make the same kind
  // of port.
  for (int32_t i = 0; i < ZplgNewRasterPortTable::kCount; ++i)
    KuxRegisterProcAddress(ZplgNewRasterPortTable::kInterface, kZplgNewRasterPortTableEntries[i].method,
                           kZplgNewRasterPortTableEntries[i].proc, reinterpret_cast<KuxProc>(&NewRasterPort));
  KuxRegisterProcAddress("GPLineMgrInterface", "NewMgr", "GPLineMgrNewProc", reinterpret_cast<KuxProc>(&NewMgr));
  KuxRegisterProcAddress("GPLineUtilsInterface", "GetPipelineMgr", "GPLineUtilsGetPipelineMgrProc",
                         reinterpret_cast<KuxProc>(&GetPipelineMgr));
  KuxRegisterProcAddress("ZplgNewColorSpaceInterface", "NewBaseColorSpace", "ZplgNewColorSpaceBaseProcV5",
                         reinterpret_cast<KuxProc>(&NewBaseColorSpace));
  KuxRegisterProcAddress(ZplgNewPaintTable::kInterface, "NewConstantServer",
                         kZplgNewPaintTableEntries[ZplgNewPaintTable::kNewConstantServer].proc,
                         reinterpret_cast<KuxProc>(&NewConstantServer));
  for (int32_t i = 0; i < GPColorConvSegmentVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kExternalSegmentInterface, kGPColorConvSegmentVTabEntries[i].method,
                               kGPColorConvSegmentVTabEntries[i].proc, reinterpret_cast<KuxProc>(kColorProcs[i])) != 1)
      return 0;
  // External segments get the same port procedures as ports do. Their containers are in gSegments
  // and not in gPorts, which is how ZplgPortCall knows to hand the call to the client's record.
  for (int32_t i = 0; i < PortVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kExternalSegmentInterface, kPortVTabEntries[i].method, kPortVTabEntries[i].proc,
                               reinterpret_cast<KuxProc>(kZplgPortProcs[i])) != 1)
      return 0;
  KuxRegisterProcAddress("NewGPLineSegmentInterface", "NewExternalGPLineSegment", "NewExternalGPLineSegmentProcV3",
                         reinterpret_cast<KuxProc>(&NewExternalGPLineSegment));
  KuxRegisterProcAddress("NewGPLineSegmentInterface", "NewExternalGPColorConvSegment",
                         "NewExternalGPColorConvSegmentProcV4",
                         reinterpret_cast<KuxProc>(&NewExternalGPColorConvSegment));
  KuxRegisterProcAddress(ZplgFlatteningPortManagerTable::kInterface, "NextTile",
                         kZplgFlatteningPortManagerTableEntries[ZplgFlatteningPortManagerTable::kNextTile].proc,
                         reinterpret_cast<KuxProc>(&FlatteningManagerNextTile));
  if (!RegisterBasicSegments() || !RegisterTiles() || !RegisterUtilsValues()) return 0;
  if (!detail::RegisterOffsetPath()) return 0;
  if (!detail::RegisterSharedPath()) return 0;
  if (!detail::RegisterPointsPath()) return 0;
  // Set last, so that an early return above leaves the manager marked as not started.
  gStarted = true;
  return 1;
}

void Stop() {
  // Stop does nothing unless a Start ran to its end, so calling it twice is harmless.
  if (!gStarted) return;
  const char* last = nullptr;
  // Compares the interface pointers and not their text. Neighbouring entries that share one
  // pointer are unregistered once, so entries of an interface should stay together in the table.
  for (const auto& e : kZplgDefaults)
    if (e.iface != last) {
      KuxUnregisterInterface(e.iface);
      last = e.iface;
    }
  KuxUnregisterInterface(kPortInterface);
  KuxUnregisterInterface(kExternalSegmentInterface);
  KuxUnregisterInterface(kEPSClientInterface);
  KuxUnregisterInterface(kPSResInfoInterface);
  KuxUnregisterInterface(kIteratorInterface);
  KuxUnregisterInterface(kBasicSegmentInterface);
  KuxUnregisterInterface(kBasicColorSegmentInterface);
  KuxUnregisterInterface(kTileInterface);
  detail::UnregisterOffsetPath();
  // The slot is emptied as its count is given up, so the next Start sees null and makes the atom
  // anew.
  for (KuxStringAtomRef& a : gPaintAtoms)
    if (a) CKuxStringAtom(std::exchange(a, nullptr), true);
  {
    std::lock_guard<std::mutex> lock(gLock);
    // No delete procedure removes these entries, as the settings containers are not followed, so
    // they are cleared here. The other maps empty themselves when their containers are deleted.
    gFlattenerEvents.clear();
  }
  // Comes after the unregistering above, which still needs the broker's services.
  KuxServicesTerminate();
  gStarted = false;
}

}  // namespace Zplg

namespace Zplg::testing {

void* NewObject(const char* kind) { return NewSmallObject(kind); }

void* NewPort(bool gstate, bool flattening) {
  auto* state = new PortState;
  state->gstate = gstate;
  state->flattening = flattening;
  KuxContainer c = nullptr;
  try {
    // The two flags are set before the container exists, so the port's first IsGStatePort or
    // IsFlatteningPort call already sees them.
    c = KuxNewFullContainer(state, "ZplgPort", kPortInterface, &DeletePort);
  } catch (...) {
    c = nullptr;
  }
  if (!c) {
    delete state;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gLock);
  gPorts[c] = state;
  return c;
}

void* FlattenerEventsWord(void* settings, int word, void** client) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gFlattenerEvents.find(settings);
  if (it == gFlattenerEvents.end()) return nullptr;
  if (client) *client = it->second.client;
  // Word numbers start at 1, so word 1 is slot[0] and word 3 is slot[2]. word must be at least 1
  // and within the record; it is not checked.
  return reinterpret_cast<void*>(it->second.record.slot[word - 1]);
}

bool ConstantPaintOf(void* paint, int32_t* type, std::vector<float>* values) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gConstantPaints.find(paint);
  if (it == gConstantPaints.end()) return false;
  // Either out pointer may be null when the caller wants only the other value or just the yes or
  // no.
  if (type) *type = it->second->type;
  if (values) *values = it->second->values;
  return true;
}

std::vector<PortPainting> PortPaintings(void* port) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(port);
  if (it == gPorts.end()) return {};
  // The record keeps its room: a port drained as it fills refills as much.
  std::vector<PortPainting> out;
  // The swap empties the port's list and takes the paintings without copying them, all under the
  // lock, so each painting is handed out exactly once.
  out.swap(it->second->paintings);
  it->second->paintings.reserve(out.size());
  return out;
}

std::vector<std::string> PortCalls(void* port) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(port);
  if (it == gPorts.end()) return {};
  std::vector<std::string> out;
  out.swap(it->second->calls);
  // After 40 calls are handed out, the emptied list has room for 40 again before it must grow.
  it->second->calls.reserve(out.size());
  return out;
}

}  // namespace Zplg::testing
