#include "kuxglue/KuxZplgHolders.h"

namespace KUX_NS {

KuxContainer CZplgHolder::AddRefOrThrow(KuxContainer c) {
  if (!c) return nullptr;
  KuxContainerProcs* p = GetKuxContainerProcsOrThrow();
  KuxContainer added = p ? p->AddRef(c) : nullptr;
  if (!added) ThrowInvalidContainer();
  return added;
}

void CZplgHolder::Release(KuxContainer c) {
  if (c) KuxContainerProcsTable()->Release(c);
}

KuxContainer CZplgHolder::Detach() {
  KuxContainer c = std::exchange(fContainer, nullptr);
  if (c) KuxContainerProcsTable()->DecrementWithoutDelete(c);
  return c;
}

void CZplgHolder::Reset(KuxContainer c) {
  KuxContainer added = AddRefOrThrow(c);
  KuxContainer old = std::exchange(fContainer, added);
  Release(old);
}

CZplgGStatePort::CZplgGStatePort(const CZplgPort& port) : CZplgPort(port) {
  if (!fContainer) return;
  fGStateTable = KuxZplgGStatePortList().GetVTab(fContainer, &GStatePortVTab::Bind);
  if (!fGStateTable) {
    Clear();
    fTable = nullptr;
    return;
  }
  auto isGState = ZplgProc<int32_t (*)(KuxContainer)>(fGStateTable, GStatePortVTab::kIsGStatePort);
  if (!isGState(fContainer)) {
    Clear();
    fTable = fGStateTable = nullptr;
  }
}

CZplgFlatteningPort::CZplgFlatteningPort(const CZplgPort& port) : CZplgGStatePort(port) {
  if (!fContainer) return;
  fFlatteningTable = GetZplgFlatteningPortProcs();
  if (!fFlatteningTable ||
      !ZplgProc<int32_t (*)(KuxContainer)>(fFlatteningTable, ZplgFlatteningPortTable::kIsFlatteningPort)(fContainer)) {
    Clear();
    fTable = fGStateTable = fFlatteningTable = nullptr;
  }
}

CZplgGraphicGroup::CZplgGraphicGroup(KuxContainer graphic) : CZplgGraphicBase(graphic) {
  if (!fContainer) return;
  KuxProc* g = GetZplgGraphicProcs();
  int32_t type = 0;
  if (g &&
      KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, int32_t*)>(g, ZplgGraphicTable::kGetType)(fContainer, &type)) &&
      type == 1) {
    fGroupTable = GetZplgGraphicGroupProcs();
    return;
  }
  Clear();
  fTable = nullptr;
}

namespace {
// GetFlatteningPortForCurrentTile(manager, out port): false for an error
// answer (thrown where the build throws).
bool TilePort(KuxProc* table, KuxContainer manager, CZplgFlatteningPort& port) {
  port = CZplgFlatteningPort();  // the last tile's port goes before the next one is asked for
  KuxContainer out = nullptr;
  if (!table || !KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer*)>(
                    table, ZplgFlatteningPortManagerTable::kGetFlatteningPortForCurrentTile)(manager, &out)))
    return false;
  port = CZplgFlatteningPort(CZplgPort(out, true));
  return true;
}
}  // namespace

CZplgFlatteningPort CZplgFlatteningPortManager::CurrentTilePort() const {
  CZplgFlatteningPort port;
  TilePort(fTable, fContainer, port);
  return port;
}

void CZplgFlatteningPortManager::ShowPageOnAllTiles(int32_t page) const {
  if (!fContainer || !fTable) return;
  auto nextTile = ZplgProc<int32_t (*)(KuxContainer)>(fTable, ZplgFlatteningPortManagerTable::kNextTile);
  CZplgFlatteningPort port;
  do {
    if (!TilePort(fTable, fContainer, port)) return;
    // A tile without a flattening port has nothing to show.
    if (!port.IsEmpty() &&
        !KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer, int32_t)>(
            port.FlatteningTable(), ZplgFlatteningPortTable::kShowPageB)(port.Get(), port.Get(), page)))
      return;
  } while (nextTile(fContainer));
}

uint32_t ZplgPackFlags(bool b1, bool b2, bool b3, bool b4, bool b5) {
  return uint32_t(b1) | uint32_t(b2) << 1 | uint32_t(b3) << 2 | uint32_t(b4) << 3 | uint32_t(b5) << 4;
}

KuxContainer ZplgNewBaseColorSpace(int32_t family, bool b1, bool b2, bool b3, bool b4, bool b5) {
  return ZplgCreate(&CheckZplgNewColorSpaceProcs, gZplgNewColorSpaceProcs, ZplgNewColorSpaceTable::kNewBaseColorSpace,
                    family, ZplgPackFlags(b1, b2, b3, b4, b5));
}

KuxContainer ZplgNewCalColorSpace(KuxContainer profile, bool b1, bool b2, bool b3, bool b4, bool b5) {
  return ZplgCreate(&CheckZplgNewColorSpaceProcs, gZplgNewColorSpaceProcs, ZplgNewColorSpaceTable::kNewCalColorSpace,
                    profile, ZplgPackFlags(b1, b2, b3, b4, b5));
}

KuxContainer ZplgNewIndexedColorSpace(KuxContainer base, const void* palette, int32_t count, int32_t comps,
                                      int32_t flags) {
  return ZplgCreate(&CheckZplgNewColorSpaceProcs, gZplgNewColorSpaceProcs,
                    ZplgNewColorSpaceTable::kNewIndexedColorSpace, base, palette, count, comps, flags);
}

KuxContainer ZplgNewHalftoneList() {
  if (!RequireZplgNewHalftoneListProcs()) return nullptr;
  KuxContainer out = nullptr;
  if (!KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer*)>(gZplgNewHalftoneListProcs,
                                                         ZplgNewHalftoneListTable::kNewHalftoneList)(&out)))
    return nullptr;
  return out;
}

bool ZplgUtilsBound() { return ZplgChecked(&CheckZplgUtilsProcs); }

KuxProc* ZplgUtilsPlainTable() {
#if KUX_THROWS
  try {
    return GetZplgUtilsProcs();
  } catch (const CKuxError&) {
    return nullptr;
  }
#else
  return GetZplgUtilsProcs();
#endif
}

bool ZplgUnregisterMonitorProc(void* proc) {
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kUnregisterMonitorProc, proc);
}

bool ZplgGradientSetColorStop(ZplgGradient gradient, int32_t value, float a, float b, const CZplgHolder& color,
                              int32_t value2) {
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kZplgGradientSetColorStop, gradient, value, a, b, color, value2);
}

bool ZplgGradientAddRef(ZplgGradient gradient) {
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kZplgGradientAddRef, gradient);
}

bool ZplgGradientRelease(ZplgGradient gradient) {
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kZplgGradientRelease, gradient);
}

bool ZplgSetUncalProfile(int32_t value, const CZplgHolder& profile) {
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kSetUncalProfile, value, profile);
}

bool ZplgResetDrawWindow(const CZplgHolder& window) {
  return ZplgUtilsCall<int32_t>(false, ZplgUtilsTable::kResetDrawWindow, window);
}

bool ZplgGetGlobalPalette(void** palette, int32_t a) {
  if (!ZplgUtilsBound()) return false;
  void* got = nullptr;
  if (!KuxCheck(
          ZplgProc<KuxErrorRef (*)(void**, int32_t)>(gZplgUtilsProcs, ZplgUtilsTable::kGetGlobalPalette)(&got, a)))
    return false;
  if (palette) *palette = got;
  return got != nullptr;
}

int32_t ZplgSetUncalProfilePolicy(int32_t policy) {
  if (!ZplgUtilsBound()) return 0x40000000;
  return ZplgProc<int32_t (*)(int32_t)>(gZplgUtilsProcs, ZplgUtilsTable::kSetUncalProfilePolicy)(policy);
}

bool ZplgRegisterMonitorProc(void* proc) {
  if (!ZplgUtilsBound()) return false;
  return ZplgProc<int32_t (*)(void*)>(gZplgUtilsProcs, ZplgUtilsTable::kRegisterMonitorProc)(proc) != 0;
}

int32_t ZplgCheckGPUCompatibility(int32_t a, int32_t b, int32_t* value, int32_t c, int32_t d, int32_t e,
                                  int32_t* status) {
  if (!ZplgUtilsBound()) {
    if (status) *status = 1;
    return 0;
  }
  int32_t st = 255, v = 3, result = 0;
  auto p = ZplgProc<KuxErrorRef (*)(int32_t*, int32_t, int32_t, int32_t*, int32_t, int32_t, int32_t, int32_t*)>(
      gZplgUtilsProcs, ZplgUtilsTable::kCheckGPUCompatibility);
  if (!KuxCheck(p(&result, a, b, &v, c, d, e, &st))) return 0;
  if (status) *status = st;
  if (value) *value = v;
  return result;
}

bool ZplgGetGPUInfo(int32_t a, int32_t b, int32_t* value, int32_t c, int32_t d, int32_t* status) {
  if (!ZplgUtilsBound()) {
    if (status) *status = 1;
    return false;
  }
  int32_t st = 255, v = 3;
  auto p = ZplgProc<KuxErrorRef (*)(int32_t, int32_t, int32_t*, int32_t, int32_t, int32_t*)>(
      gZplgUtilsProcs, ZplgUtilsTable::kGetGPUInfo);
  if (!KuxCheck(p(a, b, &v, c, d, &st))) return false;
  if (status) *status = st;
  if (value) *value = v;
  return st == 0;
}

KuxContainer ZplgImageFromRaster(const ZplgRasterDescriptor& d, KuxContainer profile, int32_t value) {
  const int32_t model = d.flags & 0xB;
  if (model > 3) return nullptr;
  const bool csFlag = (d.flags & 0x10) != 0;
  uint8_t imageFlags = uint8_t(d.flags >> 8);
  CZplgColorSpace space(profile ? ZplgNewCalColorSpace(profile, csFlag, false, false, false, false)
                                : ZplgNewBaseColorSpace(model, csFlag, true, false, false, false),
                        true);
  if (d.paletteCount && d.palette) {
    space = CZplgColorSpace(
        ZplgNewIndexedColorSpace(space.Get(), d.palette, d.paletteCount, model != 0 ? 4 : 1, imageFlags), true);
    imageFlags = 0;
  }
  KuxSharedBuffRef buffer = nullptr;
  void* bytes = nullptr;
  KuxSharedBuffProcs* sb = nullptr;
  if (d.pixels) {
    buffer = KuxNewSharedBuffer(0, nullptr, d.pixels, 0);
    sb = GetKuxSharedBuffProcs();
    if (buffer && sb) bytes = sb->GetBuffer(buffer);
  }
  (void)bytes;
  KuxContainer image = nullptr;
  if (CheckZplgNewImageProcs()) {
    auto p = ZplgProc<KuxErrorRef (*)(KuxContainer*, KuxContainer, int32_t, int32_t, int32_t, int32_t, int16_t,
                                      KuxSharedBuffRef, int32_t, int16_t, int32_t, int32_t, int32_t, int32_t)>(
        gZplgNewImageProcs, ZplgNewImageTable::kNewImage);
    KuxErrorRef e = p(&image, space.Get(), d.left, d.top, d.right, d.bottom, d.value2, buffer, d.value1,
                      int16_t(uint16_t(imageFlags) << 8), d.value3, 0, value, 0);
    if (e) {
      if (buffer && sb) sb->Release(buffer);
      ThrowKuxError(e);
      return nullptr;
    }
  }
  if (buffer && sb) sb->Release(buffer);
  return image;
}

}  // namespace KUX_NS

namespace KUX_NS {

CZplgReadDictionary::CZplgReadDictionary(KuxContainer c) {
  if (!c) return;
  fTable = KuxConstDictionaryList().GetVTab(c);
  if (fTable) fContainer = AddRefOrThrow(c);
}

CZplgWriteDictionary::CZplgWriteDictionary(KuxContainer c) {
  if (!c) return;
  fTable = KuxDictionaryList().GetVTab(c);
  if (fTable) fContainer = AddRefOrThrow(c);
}

}  // namespace KUX_NS
