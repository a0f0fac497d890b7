#include "kuxglue/KuxZplgSegments.h"

#include <exception>

namespace KUX_NS {

CGPLineSegment::CGPLineSegment(KuxContainer segment) {
  if (!segment) {
    ThrowTsqException("null GPLineSegment passed to CGPLineSegment constructor");
    return;
  }
  CZplgPort port(segment);
  static_cast<CZplgPort&>(*this) = port;
  fSegment = fContainer;
  BindSegment();
}

CGPLineSegment::CGPLineSegment(GPLineSegmentImpl* impl) {
  KuxContainer made = GPLineNewExternalSegment(impl);
  if (!made) {
    ThrowTsqException("null GPLineSegment passed to CGPLineSegment constructor");
    return;
  }
  AdoptMade(made);
}

void CGPLineSegment::AdoptMade(KuxContainer made) {
  fSegment = made;
  fContainer = made;  // the creation's count
  BindSegment();
}

CGPLineSegment::CGPLineSegment(std::unique_ptr<GPLineSegmentImpl> impl) {
  KuxContainer made = GPLineNewExternalSegment(impl.get());
  if (!made) {
    impl.reset();
    ThrowTsqException("null GPLineSegment passed to CGPLineSegment constructor");
    return;
  }
  (void)impl.release();  // the container's now
  AdoptMade(made);
}

CGPLineSegment::CGPLineSegment(const CGPLineSegment& other)
    : CZplgPort(other), fSegmentTable(other.fSegmentTable), fSegment(other.fSegment) {}

CGPLineSegment& CGPLineSegment::operator=(const CGPLineSegment& other) {
  if (this == &other) return *this;
  CZplgPort::operator=(other);
  fSegmentTable = other.fSegmentTable;
  fSegment = other.fSegment;
  return *this;
}

void CGPLineSegment::BindSegment() {
  fSegmentTable = nullptr;
  if (!fSegment) {
    ThrowTsqException("null container passed to CGPLineSegment");
    return;
  }
  fSegmentTable = KuxGPLineSegmentList().GetVTab(fSegment, &GPLineSegmentVTab::Bind);
  if (!fSegmentTable) {
    Clear();
    fTable = nullptr;
    fSegment = nullptr;
  }
}

CGPColorConvSegment::CGPColorConvSegment(KuxContainer segment) : CGPLineSegment(segment) {
  if (!fContainer) return;
  fColorConvTable = KuxGPColorConvSegmentList().GetVTab(fContainer, &GPColorConvSegmentVTab::Bind);
  if (!fColorConvTable) {
    Clear();
    fTable = fSegmentTable = nullptr;
    fSegment = nullptr;
  }
}

CGPColorConvSegment::CGPColorConvSegment(GPColorConvSegmentImpl* impl) {
  KuxContainer made = GPLineNewExternalColorConvSegment(impl);
  if (!made) {
    ThrowTsqException("null GPLineSegment passed to CGPLineSegment constructor");
    return;
  }
  AdoptMade(made);
}

void CGPColorConvSegment::AdoptMade(KuxContainer made) {
  CGPLineSegment::AdoptMade(made);
  if (!fContainer) return;
  fColorConvTable = KuxGPColorConvSegmentList().GetVTab(fContainer, &GPColorConvSegmentVTab::Bind);
  if (!fColorConvTable) {
    Clear();
    fSegmentTable = nullptr;
    fSegment = nullptr;
  }
}

CGPColorConvSegment::CGPColorConvSegment(std::unique_ptr<GPColorConvSegmentImpl> impl) {
  KuxContainer made = GPLineNewExternalColorConvSegment(impl.get());
  if (!made) {
    impl.reset();
    ThrowTsqException("null GPLineSegment passed to CGPLineSegment constructor");
    return;
  }
  (void)impl.release();  // the container's now
  AdoptMade(made);
}

CGPLineMgr::CGPLineMgr() {
  KuxProc* t = GetGPLineMgrProcs();
  KuxContainer made = t ? ZplgProc<KuxContainer (*)()>(t, GPLineMgrTable::kNewMgr)() : nullptr;
  if (!made) {
    ThrowInvalidContainer();
    return;
  }
  fContainer = made;  // the creation's count
  fTable = t;
}

CGPLineMgr GPLineGetPipelineMgr(const CZplgPort& port) {
  if (!RequireGPLineUtilsProcs()) return CGPLineMgr(nullptr);
  KuxContainer mgr =
      ZplgProc<KuxContainer (*)(KuxContainer)>(gGPLineUtilsProcs, GPLineUtilsTable::kGetPipelineMgr)(port.Get());
  if (!mgr) return CGPLineMgr();
  return CGPLineMgr(mgr);
}

CZplgImage GPLineResampleImage(const CZplgImage& image, intptr_t a, intptr_t b, intptr_t c) {
  if (!RequireGPLineUtilsProcs()) return CZplgImage();
  KuxContainer out = nullptr;
  if (!KuxCheck(ZplgProc<KuxErrorRef (*)(KuxContainer*, KuxContainer, intptr_t, intptr_t, intptr_t)>(
          gGPLineUtilsProcs, GPLineUtilsTable::kResampleImage)(&out, image.Get(), a, b, c)))
    return CZplgImage();
  CZplgImage result(out);
  CZplgHolder::Release(out);
  return result;
}

// ---- the record's procedures (errors are reported, never thrown) -----------

namespace {

template <class R, class F>
R Reported(R neutral, F&& f) noexcept {
  try {
    return f();
  } catch (const std::exception& e) {
    KuxReportErrorText(e.what());
  } catch (...) {
    KuxReportErrorText("unknown Kux error");
  }
  return neutral;
}

GPLineSegmentImpl* Impl(void* p) { return static_cast<GPLineSegmentImpl*>(p); }

void SegDelete(void* impl) {
  Reported(0, [&] {
    delete Impl(impl);
    return 0;
  });
}
KuxContainer SegClone(void* impl) {
  return Reported<KuxContainer>(nullptr, [&] {
    CGPLineSegment h = Impl(impl)->Clone();
    return h.Detach();
  });
}
void SegSetNext(void* impl, KuxContainer next) {
  Reported(0, [&] {
    Impl(impl)->SetNextSegment(CGPLineSegment(next));
    return 0;
  });
}
int32_t SegOverrides(void* impl, int32_t method) {
  return Reported(0, [&] { return Impl(impl)->OverridesMethod(method) ? 1 : 0; });
}
KuxContainer SegNextForMethod(void* impl, int32_t method) {
  return Reported<KuxContainer>(nullptr, [&] {
    CGPLineSegment h = Impl(impl)->GetNextSegmentForMethod(method);
    return h.Get();  // no count of its own
  });
}
void SegInitialize(void* impl, KuxContainer seg, KuxContainer list, KuxContainer mgr, KuxContainer port) {
  Reported(0, [&] {
    Impl(impl)->Initialize(CGPLineSegment(seg), CGPLineSegmentList(list), CGPLineMgr(mgr), CZplgPort(port));
    return 0;
  });
}
// Answered by the next segment, without the implementation.
KuxErrorRef SegGetOverPrint(void* impl, uint8_t* out) {
  return Reported<KuxErrorRef>(nullptr, [&]() -> KuxErrorRef {
    if (out) *out = 0;
    const CGPLineSegment& next = Impl(impl)->fNext;
    if (!next.SegmentTable() || !out) return nullptr;
    int32_t value = 0;
    KuxErrorRef e = ZplgProc<KuxErrorRef (*)(KuxContainer, int32_t*)>(
        next.SegmentTable(), GPLineSegmentVTab::kGetOverPrint)(next.Segment(), &value);
    *out = value != 0;
    return e;
  });
}
template <int32_t Index>
KuxErrorRef SegServer(void* impl, KuxContainer* out, intptr_t a, intptr_t b) {
  return Reported<KuxErrorRef>(nullptr, [&]() -> KuxErrorRef {
    if (out) *out = nullptr;
    const CGPLineSegment& next = Impl(impl)->fNext;
    if (!next.SegmentTable() || !out) return nullptr;
    KuxContainer answered = nullptr;
    KuxErrorRef e = ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer*, intptr_t, intptr_t)>(
        next.SegmentTable(), Index)(next.Segment(), &answered, a, b);
    CZplgPaint paint(answered);
    *out = paint.Get();
    return e;
  });
}

constexpr int32_t kWordOps43[13] = {40, 41, 39, 43, 42, 44, 46, 48, 49, 50, 51, 45, 47};

template <int32_t Word>
intptr_t PortWord(void* impl, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f) {
  return Reported<intptr_t>(0, [&]() -> intptr_t {
    if constexpr (Word == 24 || Word == 42) {
      CZplgPaint paint(reinterpret_cast<KuxContainer>(a));
      return Impl(impl)->PaintOperation(GPLineOperationOfWord(Word), paint, true, b);
    } else if constexpr (Word == 56) {
      CZplgHolder dictionary(reinterpret_cast<KuxContainer>(a));
      return Impl(impl)->DictionaryOperation(dictionary);
    } else if constexpr (Word == 57) {
      CZplgHolder h = Impl(impl)->ContainerOperation();
      if (a) *reinterpret_cast<KuxContainer*>(a) = h.Get();
      return 0;
    } else {
      return Impl(impl)->PortOperation(GPLineOperationOfWord(Word), a, b, c, d, e, f);
    }
  });
}

template <int32_t... W>
void SetPortWords(ZplgPortSegmentRecord& r, std::integer_sequence<int32_t, W...>) {
  (r.SetWord(10 + W, &PortWord<10 + W>), ...);
}

GPColorConvSegmentImpl* Cc(void* p) { return static_cast<GPColorConvSegmentImpl*>(p); }

void CcConvertPaint(void* impl, KuxContainer* out, KuxContainer paint, int32_t f1, int32_t f2, intptr_t value) {
  Reported(0, [&] {
    if (out) *out = nullptr;
    CZplgHolder h = Cc(impl)->ConvertPaint(CZplgPaint(paint), f1 != 0, f2 != 0, value);
    KuxContainer c = h.Detach();
    if (out) *out = c;
    return 0;
  });
}
void CcConvertPaintFlag(void* impl, KuxContainer* out, KuxContainer paint, int32_t flag, uint8_t* outBool) {
  Reported(0, [&] {
    if (out) *out = nullptr;
    uint8_t b = 0;
    CZplgHolder h = Cc(impl)->ConvertPaintWithFlag(CZplgPaint(paint), flag != 0, outBool ? &b : nullptr);
    KuxContainer c = h.Detach();
    if (out) *out = c;
    if (outBool) *outBool = b != 0;
    return 0;
  });
}
void CcConvertSpace(void* impl, KuxContainer* out, KuxContainer space, int32_t flag, uint8_t* outBool) {
  Reported(0, [&] {
    if (out) *out = nullptr;
    uint8_t b = 0;
    CZplgHolder h = Cc(impl)->ConvertSpace(CZplgColorSpace(space), flag != 0, outBool ? &b : nullptr);
    KuxContainer c = h.Detach();
    if (out) *out = c;
    if (outBool) *outBool = b != 0;
    return 0;
  });
}
void CcWillConvertSpace(void* impl, uint8_t* out, KuxContainer space) {
  Reported(0, [&] {
    bool r = Cc(impl)->WillConvertSpace(CZplgColorSpace(space));
    if (out) *out = r;
    return 0;
  });
}
intptr_t CcConvertColors(void* impl, KuxContainer a, KuxContainer b, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4,
                         intptr_t v5, intptr_t v6) {
  return Reported<intptr_t>(
      0, [&] { return Cc(impl)->ConvertColors(CZplgColorSpace(a), CZplgColorSpace(b), v1, v2, v3, v4, v5, v6); });
}
intptr_t CcConvertOneColor(void* impl, KuxContainer a, KuxContainer b, intptr_t v1, intptr_t v2, intptr_t v3) {
  return Reported<intptr_t>(
      0, [&] { return Cc(impl)->ConvertOneColor(CZplgColorSpace(a), CZplgColorSpace(b), v1, v2, v3); });
}
template <int Op>
void CcFlag(void* impl, uint8_t* out) {
  Reported(0, [&] {
    bool r = Op == 61 ? Cc(impl)->Flag61() : Op == 62 ? Cc(impl)->Flag62() : Cc(impl)->Flag64();
    if (out) *out = r;
    return 0;
  });
}
void CcPaintFlag(void* impl, uint8_t* out, KuxContainer paint) {
  Reported(0, [&] {
    bool r = Cc(impl)->PaintFlag(CZplgPaint(paint));
    if (out) *out = r;
    return 0;
  });
}

}  // namespace

void GPLineBuildColorConvRecord(ZplgColorConvRecord& r) {
  ZplgInitRecord(r);
  r.SetWord(1, &SegDelete);
  r.SetWord(2, &CcConvertPaint);
  r.SetWord(3, &CcConvertPaintFlag);
  r.SetWord(4, &CcConvertSpace);
  r.SetWord(5, &CcWillConvertSpace);
  r.SetWord(6, &CcConvertColors);
  r.SetWord(7, &CcConvertOneColor);
  r.SetWord(8, &CcFlag<61>);
  r.SetWord(9, &CcFlag<62>);
  r.SetWord(10, &CcPaintFlag);
  r.SetWord(11, &CcFlag<64>);
}

KuxContainer GPLineNewExternalColorConvSegment(GPColorConvSegmentImpl* impl) {
  if (!impl || !RequireNewGPLineSegmentProcs()) return nullptr;
  ZplgPortSegmentRecord record;
  GPLineBuildRecord(record);
  ZplgColorConvRecord colors;
  GPLineBuildColorConvRecord(colors);
  using New = KuxContainer (*)(void*, intptr_t, intptr_t, intptr_t, intptr_t, const void*, const void*);
  return ZplgProc<New>(gNewGPLineSegmentProcs, NewGPLineSegmentTable::kNewExternalGPColorConvSegment)(
      impl, impl->fValues[0], impl->fValues[1], impl->fValues[2], impl->fValues[3], &record, &colors);
}

int32_t GPLineOperationOfWord(int32_t word) {
  if (word >= 10 && word <= 42) return word - 4;
  if (word >= 43 && word <= 55) return kWordOps43[word - 43];
  if (word >= 56 && word <= 58) return word - 4;
  return 0;
}

void GPLineBuildRecord(ZplgPortSegmentRecord& r) {
  ZplgInitRecord(r);
  r.SetWord(1, &SegDelete);
  r.SetWord(2, &SegClone);
  r.SetWord(3, &SegSetNext);
  r.SetWord(4, &SegOverrides);
  r.SetWord(5, &SegNextForMethod);
  r.SetWord(6, &SegInitialize);
  r.SetWord(7, &SegGetOverPrint);
  r.SetWord(8, &SegServer<GPLineSegmentVTab::kGetColorServer>);
  r.SetWord(9, &SegServer<GPLineSegmentVTab::kGetAlphaServer>);
  SetPortWords(r, std::make_integer_sequence<int32_t, 49>{});
}

KuxContainer GPLineNewExternalSegment(GPLineSegmentImpl* impl) {
  if (!impl || !RequireNewGPLineSegmentProcs()) return nullptr;
  ZplgPortSegmentRecord record;
  GPLineBuildRecord(record);
  return ZplgProc<KuxContainer (*)(void*, KuxContainer, const void*)>(
      gNewGPLineSegmentProcs, NewGPLineSegmentTable::kNewExternalGPLineSegment)(impl, impl->fNext.Get(), &record);
}

}  // namespace KUX_NS
