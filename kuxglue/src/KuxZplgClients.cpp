#include "kuxglue/KuxZplgClients.h"

namespace KUX_NS {

namespace {

// Convention A: a bad argument or a failure answers an error with that text.
[[noreturn]] void Fail(const char* id) { throw CKuxError(id, ""); }

ZplgEPSClientImpl* Eps(void* p) { return static_cast<ZplgEPSClientImpl*>(p); }

KuxErrorRef EpsGetType(void* impl, int32_t* out) {
  return KuxCatchToError([&] {
    if (!impl || !out) Fail("client getType bad params");
    *out = Eps(impl)->fType;
  });
}
KuxErrorRef EpsPlayArtwork(void* impl, KuxContainer port) {
  return KuxCatchToError([&] {
    CZplgPort p(port);
    if (!Eps(impl)->PlayArtwork(p)) Fail("client playEPS failed");
  });
}
KuxErrorRef EpsGetInjectionType(void* impl, int32_t* out) {
  return KuxCatchToError([&] {
    if (!impl || !out) Fail("client GetInjectionType bad params");
    *out = Eps(impl)->GetInjectionType();
  });
}
KuxErrorRef EpsGetEPSResourceServer(void* impl, KuxContainer* out) {
  return KuxCatchToError([&] {
    if (!impl || !out) Fail("client GetEPSResourceServer bad params");
    CZplgPrintPSResInfoClient r = Eps(impl)->GetEPSResourceServer();
    *out = r.Detach();
  });
}
KuxErrorRef EpsGetOPI(void* impl, KuxContainer* out) {
  return KuxCatchToError([&] {
    if (!impl || !out) Fail("client GetOPI bad params");
    CZplgOPI h = Eps(impl)->GetOPI();
    *out = h.Get();  // the implementation keeps the object alive
  });
}
KuxErrorRef EpsGetFontPSStream(void* impl, KuxContainer font, KuxContainer* out) {
  return KuxCatchToError([&] {
    if (!impl || !font || !out) Fail("client GetFontPSStream bad params");
    CKuxSimpleStream h = Eps(impl)->GetFontPSStream(font);
    *out = h.Get();  // as GetOPI: the implementation keeps the stream alive
  });
}
KuxErrorRef EpsInjectEPSContent(void* impl, KuxContainer container, void* value) {
  return KuxCatchToError([&] {
    if (!impl || !container || !value) Fail("client InjectEPSContent bad params");
    CZplgHolder h(container);
    Eps(impl)->InjectEPSContent(h, value);
  });
}
KuxErrorRef EpsPlayEPS(void* impl, KuxContainer port) {
  return KuxCatchToError([&] {
    CZplgGStatePort p{CZplgPort(port)};
    if (!Eps(impl)->PlayEPS(p)) Fail("client playEPS failed");
  });
}
void EpsDelete(void* impl) { delete Eps(impl); }

const ZplgEPSClientProcs kEpsProcs = {{
    reinterpret_cast<KuxProc>(&EpsGetType),
    reinterpret_cast<KuxProc>(&EpsPlayArtwork),
    reinterpret_cast<KuxProc>(&EpsGetInjectionType),
    reinterpret_cast<KuxProc>(&EpsGetEPSResourceServer),
    reinterpret_cast<KuxProc>(&EpsGetOPI),
    reinterpret_cast<KuxProc>(&EpsGetFontPSStream),
    reinterpret_cast<KuxProc>(&EpsInjectEPSContent),
    reinterpret_cast<KuxProc>(&EpsPlayEPS),
    reinterpret_cast<KuxProc>(&EpsDelete),
}};

// PostScript resource information: forwarded unchanged, nothing caught.
CZplgPrintPSResInfoClient* Res(void* p) { return static_cast<CZplgPrintPSResInfoClient*>(p); }
intptr_t ResFontNeeded(void* i, intptr_t a, intptr_t b) { return Res(i)->FontNeeded(a, b); }
intptr_t ResFontSupplied(void* i, intptr_t a, intptr_t b) { return Res(i)->FontSupplied(a, b); }
intptr_t ResProcNeeded(void* i, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  return Res(i)->ProcNeeded(a, b, c, d);
}
intptr_t ResProcSupplied(void* i, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  return Res(i)->ProcSupplied(a, b, c, d);
}
intptr_t ResInk(void* i, intptr_t a, intptr_t b, intptr_t c) { return Res(i)->Ink(a, b, c); }
intptr_t ResNInk(void* i, intptr_t a, intptr_t b, intptr_t c) { return Res(i)->NInk(a, b, c); }
intptr_t ResRGBColor(void* i, intptr_t a, intptr_t b, intptr_t c) { return Res(i)->RGBColor(a, b, c); }
intptr_t ResCMYKCustomColor(void* i, intptr_t a, intptr_t b, intptr_t c) { return Res(i)->CMYKCustomColor(a, b, c); }
intptr_t ResCMYKProcessColor(void* i, intptr_t a, intptr_t b, intptr_t c) { return Res(i)->CMYKProcessColor(a, b, c); }
intptr_t ResProcessColorsUsed(void* i, uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k) {
  bool b[4] = {};
  bool r = Res(i)->ProcessColorsUsed(&b[0], &b[1], &b[2], &b[3]);
  if (c) *c = b[0] ? 1 : 0;
  if (m) *m = b[1] ? 1 : 0;
  if (y) *y = b[2] ? 1 : 0;
  if (k) *k = b[3] ? 1 : 0;
  return r ? 1 : 0;
}
void ResDelete(void* i) { delete Res(i); }

}  // namespace

const ZplgEPSClientProcs& ZplgEPSClientProcedures() { return kEpsProcs; }

// ---- PostScript resource information ----------------------------------------

CZplgPrintPSResInfoClient::CZplgPrintPSResInfoClient(KuxContainer c) {
  fContainer = CZplgHolder(c);
  Bind();
}

CZplgPrintPSResInfoClient::CZplgPrintPSResInfoClient(CZplgPrintPSResInfoClient* impl) {
  KuxContainer made = nullptr;
  if (CheckZplgNewPrintPSResInfoProcs()) {
    using New = KuxContainer (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*);
    made = ZplgProc<New>(gZplgNewPrintPSResInfoProcs, ZplgNewPrintPSResInfoTable::kNewPrintPSResInfoClient)(
        impl, reinterpret_cast<void*>(&ResFontNeeded), reinterpret_cast<void*>(&ResFontSupplied),
        reinterpret_cast<void*>(&ResProcNeeded), reinterpret_cast<void*>(&ResProcSupplied),
        reinterpret_cast<void*>(&ResInk), reinterpret_cast<void*>(&ResNInk), reinterpret_cast<void*>(&ResRGBColor),
        reinterpret_cast<void*>(&ResCMYKCustomColor), reinterpret_cast<void*>(&ResCMYKProcessColor),
        reinterpret_cast<void*>(&ResProcessColorsUsed), reinterpret_cast<void*>(&ResDelete));
  }
  if (!made) {
    ThrowInvalidContainer();
    return;
  }
  fContainer = CZplgHolder(made, true);
  Bind();
}

void CZplgPrintPSResInfoClient::Bind() {
  fTable = fContainer.Get() ? KuxZplgPrintPSResInfoClientList().GetVTab(fContainer.Get(), &PrintPSResInfoVTab::Bind)
                            : nullptr;
  if (fContainer.Get() && !fTable) fContainer = CZplgHolder();
}

KuxContainer CZplgPrintPSResInfoClient::Detach() {
  fTable = nullptr;
  return fContainer.Detach();
}

intptr_t CZplgPrintPSResInfoClient::FontNeeded(intptr_t a, intptr_t b) {
  return ZplgProc<intptr_t (*)(KuxContainer, intptr_t, intptr_t)>(fTable, PrintPSResInfoVTab::kFontNeeded)(Get(), a, b);
}
intptr_t CZplgPrintPSResInfoClient::FontSupplied(intptr_t a, intptr_t b) {
  return ZplgProc<intptr_t (*)(KuxContainer, intptr_t, intptr_t)>(fTable, PrintPSResInfoVTab::kFontSupplied)(Get(), a,
                                                                                                             b);
}
intptr_t CZplgPrintPSResInfoClient::ProcNeeded(intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  return ZplgProc<intptr_t (*)(KuxContainer, intptr_t, intptr_t, intptr_t, intptr_t)>(
      fTable, PrintPSResInfoVTab::kProcNeeded)(Get(), a, b, c, d);
}
intptr_t CZplgPrintPSResInfoClient::ProcSupplied(intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  return ZplgProc<intptr_t (*)(KuxContainer, intptr_t, intptr_t, intptr_t, intptr_t)>(
      fTable, PrintPSResInfoVTab::kProcSupplied)(Get(), a, b, c, d);
}
#define KUX_RES3(Name) \
  intptr_t CZplgPrintPSResInfoClient::Name(intptr_t a, intptr_t b, intptr_t c) { \
    return ZplgProc<intptr_t (*)(KuxContainer, intptr_t, intptr_t, intptr_t)>(fTable, PrintPSResInfoVTab::k##Name)( \
        Get(), a, b, c); \
  }
KUX_RES3(Ink)
KUX_RES3(NInk)
KUX_RES3(RGBColor)
KUX_RES3(CMYKCustomColor)
KUX_RES3(CMYKProcessColor)
#undef KUX_RES3

bool CZplgPrintPSResInfoClient::ProcessColorsUsed(bool* cyan, bool* magenta, bool* yellow, bool* black) {
  uint8_t b[4] = {};
  ZplgProc<intptr_t (*)(KuxContainer, uint8_t*, uint8_t*, uint8_t*, uint8_t*)>(
      fTable, PrintPSResInfoVTab::kProcessColorsUsed)(Get(), &b[0], &b[1], &b[2], &b[3]);
  if (cyan) *cyan = b[0] != 0;
  if (magenta) *magenta = b[1] != 0;
  if (yellow) *yellow = b[2] != 0;
  if (black) *black = b[3] != 0;
  return b[3] != 0;
}

// ---- EPS client ---------------------------------------------------------------

CZplgEPSClient::CZplgEPSClient(ZplgEPSClientImpl* impl) {
  KuxContainer made = nullptr;
  if (CheckZplgNewEPSClientProcs()) {
    using New =
        KuxContainer (*)(void*, KuxProc, KuxProc, KuxProc, KuxProc, KuxProc, KuxProc, KuxProc, KuxProc, KuxProc);
    const KuxProc* p = kEpsProcs.procs;
    made = ZplgProc<New>(gZplgNewEPSClientProcs, ZplgNewEPSClientTable::kNewEPSClient)(impl, p[0], p[1], p[2], p[3],
                                                                                       p[4], p[5], p[6], p[7], p[8]);
  }
  if (!made) {
    ThrowInvalidContainer();
    return;
  }
  fContainer = CZplgHolder(made, true);
  Rebind();
}

CZplgEPSClient::CZplgEPSClient(KuxContainer c) {
  fContainer = CZplgHolder(c);
  Rebind();
}

KuxProc* CZplgEPSClient::Rebind() {
  fTable = Get() ? KuxZplgEPSClientList().GetVTab(Get(), &EPSContainerVTab::Bind) : nullptr;
  return fTable;
}

bool CZplgEPSClient::PlayArtwork(KuxContainer port) {
  return KuxCheck(
      ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer)>(fTable, EPSContainerVTab::kPlayArtwork)(Get(), port));
}
bool CZplgEPSClient::PlayEPS(KuxContainer port) {
  return KuxCheck(
      ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer)>(fTable, EPSContainerVTab::kPlayEPS)(Get(), port));
}
int32_t CZplgEPSClient::GetType() {
  int32_t type = 0;
  KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, int32_t*)>(fTable, EPSContainerVTab::kGetType)(Get(), &type));
  return type;
}
int32_t CZplgEPSClient::GetInjectionType() {
  int32_t v = 0;
  KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, int32_t*)>(fTable, EPSContainerVTab::kGetInjectionType)(Get(), &v));
  return v;
}
CZplgPrintPSResInfoClient CZplgEPSClient::GetEPSResourceServer() {
  KuxContainer out = nullptr;
  if (!KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer*)>(fTable, EPSContainerVTab::kGetEPSResourceServer)(
          Get(), &out)))
    return CZplgPrintPSResInfoClient();
  return out ? CZplgPrintPSResInfoClient(out) : CZplgPrintPSResInfoClient();
}

CZplgOPI CZplgEPSClient::GetOPI() {
  KuxContainer out = nullptr;
  if (!KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer*)>(fTable, EPSContainerVTab::kGetOPI)(Get(), &out)))
    return CZplgOPI();
  return CZplgOPI(out);
}
CKuxSimpleStream CZplgEPSClient::GetFontPSStream(KuxContainer font) {
  KuxContainer out = nullptr;
  if (!KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer, KuxContainer*, int32_t)>(
          fTable, EPSContainerVTab::kGetFontPSStream)(Get(), font, &out, 0)))
    return CKuxSimpleStream();
  return out ? CKuxSimpleStream(out) : CKuxSimpleStream();
}
void CZplgEPSClient::InjectEPSContent(const CZplgHolder& holder, const CZplgHolder& value) {
  KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer, KuxContainer)>(
      fTable, EPSContainerVTab::kInjectEPSContent)(Get(), holder.Get(), value.Get()));
}

// ---- GPLine error handler -------------------------------------------------------

void GPLineErrorHandlerDeleteProc(void* impl) {
  KuxCatchToReport([&] { delete static_cast<CGPLineErrorHandler*>(impl); });
}

void GPLineErrorHandlerErrorProc(void* impl, KuxStringAtomRef message, int32_t flag) {
  KuxCatchToReport([&] {
    if (!impl) return;
    CKuxStringAtom atom(message, false);  // adds a reference
    static_cast<CGPLineErrorHandler*>(impl)->Error(atom, flag != 0);
  });
}

CGPLineErrorHandler::CGPLineErrorHandler(CGPLineErrorHandler* impl) {
  KuxProc* t = GetGPLineErrorHandlerProcs();
  KuxContainer made = nullptr;
  if (t)
    made = ZplgProc<KuxContainer (*)(void*, KuxProc, KuxProc)>(t, GPLineErrorHandlerTable::kNewGPLineErrorHandler)(
        impl, reinterpret_cast<KuxProc>(&GPLineErrorHandlerDeleteProc),
        reinterpret_cast<KuxProc>(&GPLineErrorHandlerErrorProc));
  if (!made) {
    ThrowInvalidContainer();
    return;
  }
  fContainer = CZplgHolder(made, true);
  fTable = t;
}

void CGPLineErrorHandler::Error(const CKuxStringAtom& message, bool flag) {
  if (!fTable || !Get()) return;
  ZplgProc<void (*)(KuxContainer, KuxStringAtomRef, int32_t, int32_t)>(fTable, GPLineErrorHandlerTable::kError)(
      Get(), message.Get(), flag ? 1 : 0, 0);
}

// ---- virtual images ------------------------------------------------------------

namespace {
ZplgVirtualImageProducerImpl* Prod(void* p) { return static_cast<ZplgVirtualImageProducerImpl*>(p); }
KuxErrorRef ProducerAnswer(const CKuxError& e) { return e.Get() ? KuxErrorProcsTable()->AddRef(e.Get()) : nullptr; }
KuxErrorRef Producer1(void* impl, KuxContainer* image, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                      KuxContainer* iterator, intptr_t e, intptr_t* out) {
  KuxErrorRef answer = nullptr;
  KuxErrorRef caught = KuxCatchToError([&] {
    CZplgImage img(image ? *image : nullptr);
    if (image) *image = nullptr;
    if (iterator) *iterator = nullptr;
    if (out) *out = 0;
    KuxContainer it = nullptr;
    CKuxError err = Prod(impl)->Produce(img, a, b, c, d, it, e, out);
    if (image && img.Get()) *image = img.Detach();
    if (iterator && it) *iterator = it;
    answer = ProducerAnswer(err);
  });
  return caught ? caught : answer;
}
template <int N>
KuxErrorRef ProducerOut(void* impl, KuxContainer* out) {
  KuxErrorRef answer = nullptr;
  KuxErrorRef caught = KuxCatchToError([&] {
    CZplgHolder h;
    CKuxError err = N == 2 ? Prod(impl)->Second(h) : Prod(impl)->Third(h);
    if (out) *out = h.Detach();
    answer = ProducerAnswer(err);
  });
  return caught ? caught : answer;
}
void ProducerDelete(void* impl) { delete Prod(impl); }
}  // namespace

void* CZplgVirtualImageTile::GetProducer() const {
  if (!fTable) return nullptr;
  return ZplgProc<void* (*)(KuxContainer, KuxProc)>(fTable, VirtualImageTileVTab::kGetProducer)(
      fContainer, reinterpret_cast<KuxProc>(&ProducerDelete));
}

KuxContainer ZplgNewVirtualImageProducer(ZplgVirtualImageProducerImpl* impl) {
  bool bound = false;
#if KUX_THROWS
  try {
    bound = CheckZplgNewVirtualImageProcs();
  } catch (...) {
    bound = false;
  }
#else
  bound = CheckZplgNewVirtualImageProcs();
#endif
  if (!bound) {
    delete impl;
    return nullptr;
  }
  using New = KuxContainer (*)(void*, KuxProc, KuxProc, KuxProc, KuxProc);
  return ZplgProc<New>(gZplgNewVirtualImageProcs, ZplgNewVirtualImageTable::kNewVirtualImageProducer)(
      impl, reinterpret_cast<KuxProc>(&Producer1), reinterpret_cast<KuxProc>(&ProducerOut<2>),
      reinterpret_cast<KuxProc>(&ProducerOut<3>), reinterpret_cast<KuxProc>(&ProducerDelete));
}

}  // namespace KUX_NS

namespace KUX_NS {

namespace {
ZplgFlattenerEventsHandler* Fl(void* p) { return static_cast<ZplgFlattenerEventsHandler*>(p); }

KuxErrorRef FlImage(KuxContainer image, void* client, uint8_t* out) {
  if (out) *out = 0;
  if (!client) return nullptr;
  return KuxCatchToError([&] {
    CZplgImage h(image);
    bool r = Fl(client)->OnImage(h);
    if (out) *out = r ? 1 : 0;
  });
}
KuxErrorRef FlValue(int32_t value, void* client, uint8_t* out) {
  if (out) *out = 0;
  if (!client) return nullptr;
  return KuxCatchToError([&] {
    bool r = Fl(client)->OnValue(value);
    if (out) *out = r ? 1 : 0;
  });
}
KuxErrorRef FlAnswer(void* client, KuxContainer* out) {
  if (out) *out = nullptr;
  if (!client) return nullptr;
  return KuxCatchToError([&] {
    CZplgHolder h = Fl(client)->Answer();
    KuxContainer c = h.Detach();
    if (out) *out = c;
  });
}
KuxErrorRef FlAnswerFor(int32_t value, void* client, KuxContainer* out) {
  if (out) *out = nullptr;
  if (!client) return nullptr;
  return KuxCatchToError([&] {
    CZplgHolder h = Fl(client)->AnswerFor(value);
    KuxContainer c = h.Detach();
    if (out) *out = c;
  });
}
KuxErrorRef FlAnswerForPaint(int32_t value, KuxContainer paint, void* client, KuxContainer* out) {
  if (out) *out = nullptr;
  if (!client) return nullptr;
  return KuxCatchToError([&] {
    CZplgPaint p(paint);
    CZplgHolder h = Fl(client)->AnswerForPaint(value, p);
    KuxContainer c = h.Detach();
    if (out) *out = c;
  });
}
}  // namespace

void ZplgBuildFlattenerEventsRecord(ZplgFlattenerEventsRecord& record) {
  ZplgInitRecord(record);
  record.SetWord(5, &FlImage);
  record.SetWord(6, &FlValue);
  record.SetWord(7, &FlAnswer);
  record.SetWord(8, &FlAnswerFor);
  record.SetWord(9, &FlAnswerForPaint);
}

void ZplgSetFlattenerEventsHandler(const CZplgFlatSettings& settings, ZplgFlattenerEventsHandler* client) {
  if (!settings.Table()) {
    ThrowInvalidContainer();
    return;
  }
  ZplgFlattenerEventsRecord record;
  ZplgBuildFlattenerEventsRecord(record);
  KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, const void*, void*)>(
      settings.Table(), ZplgFlatSettingsTable::kSetFlattenerEventsHandler20)(settings.Get(), &record, client));
}

}  // namespace KUX_NS

namespace KUX_NS {

CZplgVirtualImageIterator::CZplgVirtualImageIterator(KuxContainer c) {
  fContainer = CZplgHolder(c);
  fTable = Get() ? KuxZplgVirtualImageIteratorList().GetVTab(Get(), &VirtualImageIteratorVTab::Bind) : nullptr;
  if (Get() && !fTable) fContainer = CZplgHolder();
}

CZplgVirtualImageTile CZplgVirtualImageIterator::GetTile() {
  KuxContainer out = nullptr;
  if (!fTable || !KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer*)>(
                     fTable, VirtualImageIteratorVTab::kGetTile)(Get(), &out)))
    return CZplgVirtualImageTile();
  return CZplgVirtualImageTile(out);
}

CZplgImage CZplgVirtualImageIterator::GetTileImage() {
  KuxContainer out = nullptr;
  if (!fTable || !KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer*)>(
                     fTable, VirtualImageIteratorVTab::kGetTileImage)(Get(), &out)))
    return CZplgImage();
  return CZplgImage(out);
}

namespace {
ZplgVirtualImageIteratorImpl* Iter(void* p) { return static_cast<ZplgVirtualImageIteratorImpl*>(p); }
KuxErrorRef IteratorNext(void* impl, KuxContainer* out) {
  if (out) *out = nullptr;
  KuxErrorRef answer = nullptr;
  KuxErrorRef caught = KuxCatchToError([&] {
    CZplgVirtualImageTile tile;
    CKuxError err = Iter(impl)->NextTile(tile);
    KuxContainer c = tile.Detach();
    if (out) *out = c;
    answer = ProducerAnswer(err);
  });
  return caught ? caught : answer;
}
void IteratorDelete(void* impl) { delete Iter(impl); }
}  // namespace

KuxContainer ZplgNewVirtualImageIterator(ZplgVirtualImageIteratorImpl* impl) {
  bool bound = false;
#if KUX_THROWS
  try {
    bound = CheckZplgNewVirtualImageProcs();
  } catch (...) {
    bound = false;
  }
#else
  bound = CheckZplgNewVirtualImageProcs();
#endif
  if (!bound) {
    delete impl;
    return nullptr;
  }
  return ZplgProc<KuxContainer (*)(void*, KuxProc, KuxProc)>(gZplgNewVirtualImageProcs,
                                                             ZplgNewVirtualImageTable::kNewVirtualImageIterator)(
      impl, reinterpret_cast<KuxProc>(&IteratorNext), reinterpret_cast<KuxProc>(&IteratorDelete));
}

}  // namespace KUX_NS
