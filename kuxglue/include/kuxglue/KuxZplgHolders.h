// Holders of graphics-manager objects (one counted container reference and
// the kind's method table) and the call-wrapper forms.
#pragma once

#include "kuxglue/KuxError.h"
#include "kuxglue/KuxZplg.h"
#include "kuxglue/ZplgRecords.h"

#include <concepts>
#include <type_traits>
#include <utility>

namespace KUX_NS {

// One counted container reference; the shapes below add their tables.
class CZplgHolder {
public:
  CZplgHolder() noexcept = default;
  // A counted reference (a null container gives an empty holder).
  explicit CZplgHolder(KuxContainer c) : CZplgHolder(c, false) {}
  // adopt: takes over the caller's reference without adding one.
  CZplgHolder(KuxContainer c, bool adopt) : fContainer(adopt ? c : AddRefOrThrow(c)) {}
  CZplgHolder(const CZplgHolder& other) : fContainer(AddRefOrThrow(other.fContainer)) {}
  CZplgHolder& operator=(const CZplgHolder& other) {
    CZplgHolder copy(other);  // the new reference first, so self-assignment is safe
    std::swap(fContainer, copy.fContainer);
    return *this;
  }
  ~CZplgHolder() { Release(fContainer); }

  KuxContainer Get() const noexcept { return fContainer; }
  bool IsEmpty() const noexcept { return fContainer == nullptr; }
  // Lowers the count without deleting and forgets the container: the caller
  // receives it unowned.
  KuxContainer Detach();
  // Adds a reference to c, releases the old one and keeps c.
  void Reset(KuxContainer c);

  static KuxContainer AddRefOrThrow(KuxContainer c);
  static void Release(KuxContainer c);

protected:
  // Drops the container (after a failed kind check).
  void Clear() {
    KuxContainer old = std::exchange(fContainer, nullptr);
    Release(old);
  }
  KuxContainer fContainer = nullptr;
};

// Container and the table from the kind's lazy accessor (none for an empty holder).
template <KuxProc* (*Accessor)()>
class TZplgGlobalHolder : public CZplgHolder {
public:
  TZplgGlobalHolder() noexcept = default;
  explicit TZplgGlobalHolder(KuxContainer c) : CZplgHolder(c) { Bind(); }
  TZplgGlobalHolder(KuxContainer c, bool adopt) : CZplgHolder(c, adopt) { Bind(); }
  TZplgGlobalHolder(const TZplgGlobalHolder& o) : CZplgHolder(o), fTable(o.fTable) {}
  TZplgGlobalHolder& operator=(const TZplgGlobalHolder& o) = default;
  void Reset(KuxContainer c) {
    CZplgHolder::Reset(c);
    Bind();
  }
  KuxProc* Table() const noexcept { return fTable; }

protected:
  void Bind() { fTable = fContainer ? Accessor() : nullptr; }
  KuxProc* fTable = nullptr;
};

// Container and the table bound for its signature through the kind's list.
template <KuxVTabListGeneric& (*List)(), KuxBinder Binder>
class TZplgVTabHolder : public CZplgHolder {
public:
  TZplgVTabHolder() noexcept = default;
  explicit TZplgVTabHolder(KuxContainer c) : CZplgHolder(c) { Bind(); }
  TZplgVTabHolder(KuxContainer c, bool adopt) : CZplgHolder(c, adopt) { Bind(); }
  TZplgVTabHolder(const TZplgVTabHolder& o) : CZplgHolder(o), fTable(o.fTable) {}
  TZplgVTabHolder& operator=(const TZplgVTabHolder& o) = default;
  void Reset(KuxContainer c) {
    CZplgHolder::Reset(c);
    Bind();
  }
  KuxProc* Table() const noexcept { return fTable; }

protected:
  // An unbindable container: "invalid container" (an empty holder without exceptions).
  void Bind() {
    fTable = fContainer ? List().GetVTab(fContainer, Binder) : nullptr;
    if (fContainer && !fTable) Clear();
  }
  KuxProc* fTable = nullptr;
};

// Global-table kinds.
using CZplgColorSpace = TZplgGlobalHolder<&GetZplgColorSpaceProcs>;
using CZplgColorSpaceList = TZplgGlobalHolder<&GetZplgColorSpaceListProcs>;
using CZplgFunction = TZplgGlobalHolder<&GetZplgFunctionProcs>;
using CZplgFunctionList = TZplgGlobalHolder<&GetZplgFunctionListProcs>;
using CZplgHalftone = TZplgGlobalHolder<&GetZplgHalftoneProcs>;
using CZplgHalftoneList = TZplgGlobalHolder<&GetZplgHalftoneListProcs>;
using CZplgOPI = TZplgGlobalHolder<&GetZplgOPIProcs>;
using CZplgPaint = TZplgGlobalHolder<&GetZplgPaintProcs>;
using CZplgImage = TZplgGlobalHolder<&GetZplgImageProcs>;
using CZplgDisplayList = TZplgGlobalHolder<&GetZplgDisplayListProcs>;
using CZplgGraphic = TZplgGlobalHolder<&GetZplgGraphicProcs>;
using CZplgGraphicBase = TZplgGlobalHolder<&GetZplgGraphicBaseProcs>;
using CZplgGraphicIterator = TZplgGlobalHolder<&GetZplgGraphicIteratorProcs>;
using CZplgStripeList = TZplgGlobalHolder<&GetZplgStripeListProcs>;
using CZplgStrokeParameter = TZplgGlobalHolder<&GetZplgStrokeParameterProcs>;
using CZplgDisplayListPort = TZplgGlobalHolder<&GetZplgDisplayListPortProcs>;
using CZplgFlatSettings = TZplgGlobalHolder<&GetZplgFlatSettingsProcs>;
using CGPLineSegmentList = TZplgGlobalHolder<&GetGPLineSegmentListProcs>;
using CZplgGPLineErrorHandlerHolder = TZplgGlobalHolder<&GetGPLineErrorHandlerProcs>;

// Per-container kinds.
using CZplgPort = TZplgVTabHolder<&KuxZplgPortList, &PortVTab::Bind>;
class CZplgVirtualImageTile : public TZplgVTabHolder<&KuxZplgVirtualImageTileList, &VirtualImageTileVTab::Bind> {
public:
  using TZplgVTabHolder<&KuxZplgVirtualImageTileList, &VirtualImageTileVTab::Bind>::TZplgVTabHolder;
  // GetProducer(tile, the delete procedure of this library's producers): the
  // method's answer, the producer's implementation when it is one of ours.
  void* GetProducer() const;
};
using CZplgVirtualImageProducer = TZplgVTabHolder<&KuxZplgVirtualImageProducerList, &VirtualImageTileVTab::Bind>;
using CZplgPrintDeviceController = TZplgVTabHolder<&KuxZplgPrintDeviceControllerList, &PrintDeviceControllerVTab::Bind>;

// A port with the graphics-state port table; made from a port it is empty
// unless IsGStatePort answers true.
class CZplgGStatePort : public CZplgPort {
public:
  CZplgGStatePort() noexcept = default;
  explicit CZplgGStatePort(const CZplgPort& port);
  KuxProc* GStateTable() const noexcept { return fGStateTable; }

protected:
  KuxProc* fGStateTable = nullptr;
};

// A graphics-state port that is also a flattening port (IsFlatteningPort).
class CZplgFlatteningPort : public CZplgGStatePort {
public:
  CZplgFlatteningPort() noexcept = default;
  explicit CZplgFlatteningPort(const CZplgPort& port);
  KuxProc* FlatteningTable() const noexcept { return fFlatteningTable; }

private:
  KuxProc* fFlatteningTable = nullptr;
};

// Made from a container with the adopt flag.
class CZplgGraphixPort : public TZplgVTabHolder<&KuxZplgGraphixPortList, &GraphixPortVTab::Bind> {
public:
  CZplgGraphixPort() noexcept = default;
  explicit CZplgGraphixPort(KuxContainer c)
      : TZplgVTabHolder<&KuxZplgGraphixPortList, &GraphixPortVTab::Bind>(c, true) {}
};

// A graphic-base holder that keeps the group table when the graphic's type is 1.
class CZplgGraphicGroup : public CZplgGraphicBase {
public:
  CZplgGraphicGroup() noexcept = default;
  explicit CZplgGraphicGroup(KuxContainer graphic);
  KuxProc* GroupTable() const noexcept { return fGroupTable; }

private:
  KuxProc* fGroupTable = nullptr;
};

// The flattening-port manager; ShowPageOnAllTiles shows the page on the
// flattening port of every tile, from the current one on.
class CZplgFlatteningPortManager : public TZplgGlobalHolder<&GetZplgFlatteningPortManagerProcs> {
public:
  using TZplgGlobalHolder<&GetZplgFlatteningPortManagerProcs>::TZplgGlobalHolder;
  void ShowPageOnAllTiles(int32_t page) const;
  // GetFlatteningPortForCurrentTile(manager, out port): the port (adopted),
  // empty when none was answered or it is not a flattening port.
  CZplgFlatteningPort CurrentTilePort() const;
};

// ---- call wrappers ----------------------------------------------------------

template <class F>
F ZplgProc(KuxProc* table, int32_t index) {
  return reinterpret_cast<F>(table[index]);
}

// An argument as the broker procedures take it: a holder as its container,
// a boolean as 0 or 1, a floating value in single precision.
template <class T>
auto ZplgArg(const T& v) {
  if constexpr (requires {
                  { v.Get() } -> std::same_as<KuxContainer>;
                })
    return KuxContainer(v.Get());
  else if constexpr (std::is_same_v<T, bool>)
    return int32_t(v ? 1 : 0);
  else if constexpr (std::is_floating_point_v<T>)
    return float(v);
  else
    return v;
}
template <class T>
using ZplgArgT = decltype(ZplgArg(std::declval<const T&>()));

// A table through its check form; a missing interface (CKuxError in the
// throwing builds) answers false.
inline bool ZplgChecked(bool (*check)()) {
#if KUX_THROWS
  try {
    return check();
  } catch (const CKuxError&) {
    return false;
  }
#else
  return check();
#endif
}

// Form 1, factory: the check form first (null without a call when the
// interface cannot be bound), then (out container, arguments...); a nonzero
// answer is thrown. Answers the new container unowned by any holder.
template <class... A>
KuxContainer ZplgCreate(bool (*check)(), KuxProc* const& procs, int32_t index, const A&... args) {
  if (!ZplgChecked(check)) return nullptr;
  KuxContainer out = nullptr;
  if (!KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer*, ZplgArgT<A>...)>(procs, index)(&out, ZplgArg(args)...)))
    return nullptr;
  return out;
}

// Form 1, the raster-port factories: (arguments..., out error) answering the
// new container; a reported error is thrown (and a container answered with
// it released).
template <class... A>
KuxContainer ZplgCreateErrorOut(bool (*check)(), KuxProc* const& procs, int32_t index, const A&... args) {
  if (!ZplgChecked(check)) return nullptr;
  KuxErrorRef error = nullptr;
  KuxContainer made = ZplgProc<KuxContainer (*)(ZplgArgT<A>..., KuxErrorRef*)>(procs, index)(ZplgArg(args)..., &error);
  if (error) {
    CZplgHolder dropped(made, true);
    KuxCheck(error);
    return nullptr;
  }
  return made;
}

// Form 2, member: (container, arguments...) through the holder's table; a
// nonzero answer is thrown.
template <class H, class... A>
bool ZplgCall(const H& holder, int32_t index, const A&... args) {
  return KuxCheck(
      ZplgProc<KuxErrorRef (*)(KuxContainer, ZplgArgT<A>...)>(holder.Table(), index)(holder.Get(), ZplgArg(args)...));
}

// Form 2 with an answered container (counted into the caller's holder, or an
// empty holder when none was answered).
template <class H, class R, class... A>
bool ZplgCallAnswering(const H& holder, int32_t index, R& result, const A&... args) {
  KuxContainer out = nullptr;
  if (!KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer*, ZplgArgT<A>...)>(holder.Table(), index)(
          holder.Get(), &out, ZplgArg(args)...)))
    return false;
  result = R(out);
  return true;
}

// Flag packing of the colour-space factories.
uint32_t ZplgPackFlags(bool b1, bool b2, bool b3, bool b4, bool b5);

KuxContainer ZplgNewBaseColorSpace(int32_t family, bool b1, bool b2, bool b3, bool b4, bool b5);
KuxContainer ZplgNewCalColorSpace(KuxContainer profile, bool b1, bool b2, bool b3, bool b4, bool b5);
KuxContainer ZplgNewIndexedColorSpace(KuxContainer base, const void* palette, int32_t count, int32_t comps,
                                      int32_t flags);
// The new-halftone-list factory uses the require form.
KuxContainer ZplgNewHalftoneList();

// Form 4: utility wrappers. Bound through the check form, or (the tags,
// counters and memory statistics) the plain accessor; a missing table answers
// the wrapper's default.
bool ZplgUtilsBound();
KuxProc* ZplgUtilsPlainTable();  // the plain accessor, null for a missing table

// (answer when missing, entry, arguments): the procedure's answer, of type P,
// as the wrapper's type R.
template <class P, class R, class... A>
R ZplgUtilsCall(R missing, int32_t index, const A&... args) {
  if (!ZplgUtilsBound()) return missing;
  return static_cast<R>(ZplgProc<P (*)(ZplgArgT<A>...)>(gZplgUtilsProcs, index)(ZplgArg(args)...));
}
template <class P, class R, class... A>
R ZplgUtilsPlainCall(R missing, int32_t index, const A&... args) {
  KuxProc* t = ZplgUtilsPlainTable();
  if (!t) return missing;
  return static_cast<R>(ZplgProc<P (*)(ZplgArgT<A>...)>(t, index)(ZplgArg(args)...));
}

int32_t ZplgSetUncalProfilePolicy(int32_t policy);
bool ZplgRegisterMonitorProc(void* proc);
bool ZplgUnregisterMonitorProc(void* proc);
using ZplgGradient = void*;
template <class... A>
ZplgGradient ZplgGradientNew(const A&... args) {
  return ZplgUtilsCall<ZplgGradient>(ZplgGradient(nullptr), ZplgUtilsTable::kZplgGradientNew, args...);
}
bool ZplgGradientSetColorStop(ZplgGradient gradient, int32_t value, float a, float b, const CZplgHolder& color,
                              int32_t value2);
bool ZplgGradientAddRef(ZplgGradient gradient);
bool ZplgGradientRelease(ZplgGradient gradient);
template <class A1, class A2, class A3>
bool ZplgGradientGetInfo(ZplgGradient gradient, const A1& a1, const A2& a2, const A3& a3) {
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kZplgGradientGetInfo, gradient, a1, a2, a3);
}
template <class... A>
bool ZplgPaintImage(const CZplgHolder& a, const CZplgHolder& b, const A&... values) {
  static_assert(sizeof...(A) == 8, "PaintImage takes eight values after its two holders");
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kPaintImage, a, b, values...);
}
template <class A1, class A2, class A3>
bool ZplgWinInitImage(const A1& a, const A2& b, const A3& c) {
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kWinInitImage, a, b, c);
}
// (five values, out colour space): true with the colour space counted into
// the caller's holder when the procedure answers nonzero.
template <class A1, class A2, class A3, class A4, class A5>
bool ZplgGradientGetColorStop(const A1& a1, const A2& a2, const A3& a3, const A4& a4, const A5& a5,
                              CZplgColorSpace& color) {
  KuxContainer out = nullptr;
  if (!ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kZplgGradientGetColorStop, a1, a2, a3, a4, a5, &out)) return false;
  color = CZplgColorSpace(out);
  return true;
}
bool ZplgSetUncalProfile(int32_t value, const CZplgHolder& profile);
bool ZplgResetDrawWindow(const CZplgHolder& window);
template <class... A>
int32_t ZplgGetXFormCacheSizeMax(const A&... args) {
  return ZplgUtilsCall<int32_t>(int32_t(0), ZplgUtilsTable::kGetXFormCacheSizeMax, args...);
}
template <class... A>
int32_t ZplgGetXFormCacheSizeUsed(const A&... args) {
  return ZplgUtilsCall<int32_t>(int32_t(0), ZplgUtilsTable::kGetXFormCacheSizeUsed, args...);
}
#define KUX_ZPLG_UTILS_FLAG(Name) \
  template <class... A> \
  bool Zplg##Name(const A&... args) { \
    return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::k##Name, args...); \
  }
KUX_ZPLG_UTILS_FLAG(SetXFormCacheSizeMax)
KUX_ZPLG_UTILS_FLAG(FlushXFormCache)
KUX_ZPLG_UTILS_FLAG(FlushGlobalCaches)
KUX_ZPLG_UTILS_FLAG(SetClientOptions)
#undef KUX_ZPLG_UTILS_FLAG
// GetGlobalPalette(out palette, a): the error thrown; whether a palette came.
bool ZplgGetGlobalPalette(void** palette, int32_t a);
// The tags, counters and memory statistics, through the plain accessor.
#define KUX_ZPLG_UTILS_PLAIN(P, R, Wrapper, Name) \
  template <class... A> \
  R Wrapper(const A&... args) { \
    return ZplgUtilsPlainCall<P>(std::type_identity_t<R>{}, ZplgUtilsTable::k##Name, args...); \
  }
KUX_ZPLG_UTILS_PLAIN(int32_t, bool, ZplgYWEnableTags, YWEnableTags)
KUX_ZPLG_UTILS_PLAIN(int32_t, bool, ZplgYWEnableWarningBroadcast, YWEnableWarningBroadcast)
KUX_ZPLG_UTILS_PLAIN(int32_t, bool, ZplgYWPythonCallback, YWPythonCallback)
KUX_ZPLG_UTILS_PLAIN(intptr_t, intptr_t, GetZplgCounter, GetZplgCounter)
KUX_ZPLG_UTILS_PLAIN(intptr_t, intptr_t, GetZplgCounterCount, GetZplgCounterCount)
KUX_ZPLG_UTILS_PLAIN(intptr_t, intptr_t, GetZplgCounterAccumulator, GetZplgCounterAccumulator)
KUX_ZPLG_UTILS_PLAIN(intptr_t, intptr_t, GetZplgCounterNum, GetZplgCounterNum)
KUX_ZPLG_UTILS_PLAIN(const char*, const char*, GetZplgCounterName, GetZplgCounterName)
KUX_ZPLG_UTILS_PLAIN(intptr_t, intptr_t, GetZplgMemStats, GetZplgMemStats)
KUX_ZPLG_UTILS_PLAIN(intptr_t, intptr_t, GetZplgMemStatsNumAllocs, GetZplgMemStatsNumAllocs)
KUX_ZPLG_UTILS_PLAIN(intptr_t, intptr_t, GetZplgMemStatsCurAlloc, GetZplgMemStatsCurAlloc)
KUX_ZPLG_UTILS_PLAIN(intptr_t, intptr_t, GetZplgMemStatsNum, GetZplgMemStatsNum)
KUX_ZPLG_UTILS_PLAIN(const char*, const char*, GetZplgMemStatsName, GetZplgMemStatsName)
#undef KUX_ZPLG_UTILS_PLAIN
template <class... A>
void ZplgMemStatsWrite(const A&... args) {
  if (KuxProc* t = ZplgUtilsPlainTable())
    ZplgProc<void (*)(ZplgArgT<A>...)>(t, ZplgUtilsTable::kZplgMemStatsWrite)(ZplgArg(args)...);
}
int32_t ZplgCheckGPUCompatibility(int32_t a, int32_t b, int32_t* value, int32_t c, int32_t d, int32_t e,
                                  int32_t* status);
bool ZplgGetGPUInfo(int32_t a, int32_t b, int32_t* value, int32_t c, int32_t d, int32_t* status);

// An image from a raster descriptor; null for a colour model above 3.
struct ZplgRasterDescriptor {
  int16_t left, top, right, bottom;
  void* pixels;
  int32_t value1;
  uint16_t flags;
  int16_t value2;
  int32_t value3;
  int32_t paletteCount;
  void* palette;
};
KuxContainer ZplgImageFromRaster(const ZplgRasterDescriptor& d, KuxContainer profile, int32_t value);

}  // namespace KUX_NS

namespace KUX_NS {

// The two sides of a dictionary: the table is bound through the side's list
// first ("invalid container" when it cannot be), then the reference added.
class CZplgReadDictionary : public CZplgHolder {
public:
  CZplgReadDictionary() noexcept = default;
  explicit CZplgReadDictionary(KuxContainer c);
  KuxProc* Table() const noexcept { return fTable; }

private:
  KuxProc* fTable = nullptr;
};
class CZplgWriteDictionary : public CZplgHolder {
public:
  CZplgWriteDictionary() noexcept = default;
  explicit CZplgWriteDictionary(KuxContainer c);
  KuxProc* Table() const noexcept { return fTable; }

private:
  KuxProc* fTable = nullptr;
};

// Form 3: creation through an object interface's own method, the result
// address last; the table from the throwing form.
template <class H, class... A>
H ZplgCreateThrough(KuxProc* (*orThrow)(), int32_t index, A... args) {
  KuxProc* t = orThrow();
  if (!t) return H();
  KuxContainer out = nullptr;
  if (!KuxCheck(ZplgProc<KuxErrorRef (*)(A..., KuxContainer*)>(t, index)(args..., &out))) return H();
  return H(out, true);
}
template <class... A>
CZplgFlatSettings ZplgNewFlatSettings(A... args) {
  return ZplgCreateThrough<CZplgFlatSettings>(&GetZplgFlatSettingsProcsOrThrow, ZplgFlatSettingsTable::kNewSettings,
                                              args...);
}
template <class... A>
CZplgFlatteningPortManager ZplgNewFlatteningPortManager(A... args) {
  return ZplgCreateThrough<CZplgFlatteningPortManager>(&GetZplgFlatteningPortManagerProcsOrThrow,
                                                       ZplgFlatteningPortManagerTable::kNewManager, args...);
}

}  // namespace KUX_NS
