// GPLine segments: segment holders, the segment list and pipeline manager,
// the utility wrappers that make ready-made segments and external segments
// whose procedures forward to an implementation object.
#pragma once

#include "kuxglue/KuxZplgHolders.h"

#include <memory>

namespace KUX_NS {

class CGPLineSegment : public CZplgPort {
public:
  CGPLineSegment() noexcept = default;
  // A counted reference; null throws TsqException (an empty segment without exceptions).
  explicit CGPLineSegment(KuxContainer segment);
  // An external segment made for impl (which then belongs to the container).
  explicit CGPLineSegment(class GPLineSegmentImpl* impl);
  // The same, owning impl: when no container is made it is deleted here.
  explicit CGPLineSegment(std::unique_ptr<GPLineSegmentImpl> impl);
  CGPLineSegment(const CGPLineSegment& other);
  CGPLineSegment& operator=(const CGPLineSegment& other);
  KuxProc* SegmentTable() const noexcept { return fSegmentTable; }
  KuxContainer Segment() const noexcept { return fSegment; }

protected:
  void BindSegment();
  // Takes over the creation's count of a new external segment.
  void AdoptMade(KuxContainer made);
  KuxProc* fSegmentTable = nullptr;
  KuxContainer fSegment = nullptr;
};

class CGPColorConvSegment : public CGPLineSegment {
public:
  CGPColorConvSegment() noexcept = default;
  explicit CGPColorConvSegment(KuxContainer segment);
  // An external colour-conversion segment made for impl.
  explicit CGPColorConvSegment(class GPColorConvSegmentImpl* impl);
  explicit CGPColorConvSegment(std::unique_ptr<GPColorConvSegmentImpl> impl);
  KuxProc* ColorConvTable() const noexcept { return fColorConvTable; }

private:
  void AdoptMade(KuxContainer made);
  KuxProc* fColorConvTable = nullptr;
};

class CGPLineMgr : public TZplgGlobalHolder<&GetGPLineMgrProcs> {
public:
  // A new manager (NewMgr); none made throws "invalid container".
  CGPLineMgr();
  explicit CGPLineMgr(KuxContainer c) : TZplgGlobalHolder<&GetGPLineMgrProcs>(c) {}
};

// The implementation of an external segment. Operations 6 to 54 are the port
// operations, reached through PortOperation with their number; those of words
// 24 and 42 take a paint, that of word 56 a read-only dictionary, that of
// word 57 answers a container.
class GPLineSegmentImpl {
public:
  virtual ~GPLineSegmentImpl() = default;
  virtual CGPLineSegment Clone() { return CGPLineSegment(); }
  virtual void SetNextSegment(const CGPLineSegment& next) { fNext = next; }
  virtual bool OverridesMethod(int32_t method) {
    (void)method;
    return false;
  }
  virtual CGPLineSegment GetNextSegmentForMethod(int32_t method) {
    (void)method;
    return fNext;
  }
  virtual void Initialize(const CGPLineSegment&, const CGPLineSegmentList&, const CGPLineMgr&, const CZplgPort&) {}
  virtual intptr_t PortOperation(int32_t op, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f) {
    (void)op, (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
    return 0;
  }
  virtual intptr_t PaintOperation(int32_t op, const CZplgPaint& paint, bool flag, intptr_t a) {
    (void)op, (void)paint, (void)flag, (void)a;
    return 0;
  }
  virtual intptr_t DictionaryOperation(const CZplgHolder& dictionary) {
    (void)dictionary;
    return 0;
  }
  virtual CZplgHolder ContainerOperation() { return CZplgHolder(); }

  CGPLineSegment fNext;
};

// The colour-conversion operations 55 to 64, and the four values the
// creation call passes.
class GPColorConvSegmentImpl : public GPLineSegmentImpl {
public:
  virtual CZplgHolder ConvertPaint(const CZplgPaint& paint, bool f1, bool f2, intptr_t value) {
    (void)paint, (void)f1, (void)f2, (void)value;
    return CZplgHolder();
  }
  virtual CZplgHolder ConvertPaintWithFlag(const CZplgPaint& paint, bool flag, uint8_t* out) {
    (void)paint, (void)flag, (void)out;
    return CZplgHolder();
  }
  virtual CZplgHolder ConvertSpace(const CZplgColorSpace& space, bool flag, uint8_t* out) {
    (void)space, (void)flag, (void)out;
    return CZplgHolder();
  }
  virtual bool WillConvertSpace(const CZplgColorSpace& space) {
    (void)space;
    return false;
  }
  virtual intptr_t ConvertColors(const CZplgColorSpace& a, const CZplgColorSpace& b, intptr_t v1, intptr_t v2,
                                 intptr_t v3, intptr_t v4, intptr_t v5, intptr_t v6) {
    (void)a, (void)b, (void)v1, (void)v2, (void)v3, (void)v4, (void)v5, (void)v6;
    return 0;
  }
  virtual intptr_t ConvertOneColor(const CZplgColorSpace& a, const CZplgColorSpace& b, intptr_t v1, intptr_t v2,
                                   intptr_t v3) {
    (void)a, (void)b, (void)v1, (void)v2, (void)v3;
    return 0;
  }
  virtual bool Flag61() { return false; }
  virtual bool Flag62() { return false; }
  virtual bool PaintFlag(const CZplgPaint& paint) {
    (void)paint;
    return false;
  }
  virtual bool Flag64() { return false; }

  intptr_t fValues[4] = {};
};

// The colour-conversion record of an external colour-conversion segment.
void GPLineBuildColorConvRecord(ZplgColorConvRecord& record);
KuxContainer GPLineNewExternalColorConvSegment(GPColorConvSegmentImpl* impl);
// The basic segments: arguments passed unchanged.
template <class R, class... A>
R GPLineNewBasic(int32_t index, A... args) {
  if (!RequireNewGPLineSegmentProcs()) return R();
  return ZplgProc<R (*)(A...)>(gNewGPLineSegmentProcs, index)(args...);
}
template <class... A>
KuxContainer GPLineNewBasicSegment(A... args) {
  return GPLineNewBasic<KuxContainer>(NewGPLineSegmentTable::kNewBasicGPLineSegment, args...);
}
template <class... A>
KuxContainer GPLineNewBasicColorConvSegment(A... args) {
  return GPLineNewBasic<KuxContainer>(NewGPLineSegmentTable::kNewBasicGPColorConvSegment, args...);
}

// The operation number of a port word (10 to 58), 0 for none.
int32_t GPLineOperationOfWord(int32_t word);
// The port-and-segment record of an external segment.
void GPLineBuildRecord(ZplgPortSegmentRecord& record);

// GPLine utility wrappers (the require form first).
CGPLineMgr GPLineGetPipelineMgr(const CZplgPort& port);
// Create...Segment: (out container, arguments...); none answered gives an empty segment.
// Holders go as their containers.
template <class... A>
CGPLineSegment GPLineCreateSegment(int32_t index, const A&... args) {
  if (!RequireGPLineUtilsProcs()) return CGPLineSegment();
  KuxContainer out = nullptr;
  if (!KuxCheck(
          ZplgProc<KuxErrorRef (*)(KuxContainer*, ZplgArgT<A>...)>(gGPLineUtilsProcs, index)(&out, ZplgArg(args)...)))
    return CGPLineSegment();
  if (!out) return CGPLineSegment();
  CGPLineSegment seg(out);
  CZplgHolder::Release(out);
  return seg;
}
KuxContainer GPLineNewExternalSegment(GPLineSegmentImpl* impl);
// ResampleImage(out image, image, a, b, c); none answered gives an empty image.
CZplgImage GPLineResampleImage(const CZplgImage& image, intptr_t a, intptr_t b, intptr_t c);

// The GPLine utility interface's wrappers under their method names: the
// pipeline manager, the resampled image and one member per segment-making
// method (its arguments after the out segment, in their order).
struct CGPLineUtils {
  static CGPLineMgr GetPipelineMgr(const CZplgPort& port) { return GPLineGetPipelineMgr(port); }
  static CZplgImage ResampleImage(const CZplgImage& image, intptr_t a, intptr_t b, intptr_t c) {
    return GPLineResampleImage(image, a, b, c);
  }
#define KUX_GPLINE_SEGMENT_MAKER(Method) \
  template <class... A> \
  static CGPLineSegment Method(const A&... args) { \
    return GPLineCreateSegment(GPLineUtilsTable::k##Method, args...); \
  }
  KUX_GPLINE_SEGMENT_MAKERS(KUX_GPLINE_SEGMENT_MAKER)
#undef KUX_GPLINE_SEGMENT_MAKER
};

}  // namespace KUX_NS
