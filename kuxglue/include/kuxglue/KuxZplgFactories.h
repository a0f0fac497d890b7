// Factory wrappers of the graphics-manager creation interfaces: one struct
// per interface (named by its stem), one static member per method. Members
// that follow the generic form come from the catalogue's lists; the others
// are written here.
#pragma once

#include "kuxglue/KuxZplgHolders.h"

namespace KUX_NS {

// The generic form: (out container, arguments...) after the check form;
// holders go as their containers, booleans as 0 or 1, floating values in
// single precision. Null when the interface is missing.
#define KUX_ZPLG_FACTORY(Stem, Method) \
  template <class... A> \
  static KuxContainer Method(const A&... args) { \
    return ZplgCreate(&Check##Stem##Procs, g##Stem##Procs, Stem##Table::k##Method, args...); \
  }
// The raster ports: the new container answered, its error reported last.
#define KUX_ZPLG_ERROR_OUT_FACTORY(Stem, Method) \
  template <class... A> \
  static KuxContainer Method(const A&... args) { \
    return ZplgCreateErrorOut(&Check##Stem##Procs, g##Stem##Procs, Stem##Table::k##Method, args...); \
  }
#define KUX_ZPLG_FACTORY_STRUCT(Stem) \
  struct Stem { \
    KUX_ZPLG_FACTORIES_##Stem(KUX_ZPLG_FACTORY) \
  };
KUX_ZPLG_PLAIN_FACTORY_INTERFACES(KUX_ZPLG_FACTORY_STRUCT)
#undef KUX_ZPLG_FACTORY_STRUCT

struct ZplgNewRasterPort {
  KUX_ZPLG_ERROR_OUT_FACTORIES_ZplgNewRasterPort(KUX_ZPLG_ERROR_OUT_FACTORY)
};

struct ZplgNewColorSpace {
  KUX_ZPLG_FACTORIES_ZplgNewColorSpace(KUX_ZPLG_FACTORY)
      // Booleans packed into one flag word, bit 0 = b1 ... bit 4 = b5.
      static KuxContainer NewBaseColorSpace(int32_t family, bool b1, bool b2, bool b3, bool b4, bool b5) {
    return ZplgNewBaseColorSpace(family, b1, b2, b3, b4, b5);
  }
  static KuxContainer NewCalColorSpace(const CZplgHolder& profile, bool b1, bool b2, bool b3, bool b4, bool b5) {
    return ZplgNewCalColorSpace(profile.Get(), b1, b2, b3, b4, b5);
  }
  // bit 2 = b1, bit 3 = b2.
  static KuxContainer NewUcrBgColorSpace(const CZplgHolder& space, const CZplgHolder& ucr, const CZplgHolder& bg,
                                         bool b1, bool b2) {
    return ZplgCreate(&CheckZplgNewColorSpaceProcs, gZplgNewColorSpaceProcs,
                      ZplgNewColorSpaceTable::kNewUcrBgColorSpace, space, ucr, bg,
                      uint32_t(b1) << 2 | uint32_t(b2) << 3);
  }
};

struct ZplgNewPath {
  // (a, b, c, f0, d, f2, f3, f1, e, g): bit 0 = f0, bit 1 = f1, bit 2 = f2,
  // bit 3 = f3, the flag word after c.
  template <class A, class B, class C, class D, class E, class G>
  static KuxContainer NewPath(const A& a, const B& b, const C& c, bool f0, const D& d, bool f2, bool f3, bool f1,
                              const E& e, const G& g) {
    const uint32_t flags = uint32_t(f0) | uint32_t(f1) << 1 | uint32_t(f2) << 2 | uint32_t(f3) << 3;
    return ZplgCreate(&CheckZplgNewPathProcs, gZplgNewPathProcs, ZplgNewPathTable::kNewPath, a, b, c, flags, d, e, g);
  }
  // (path, a, b, c, f2, f1, d, e): bit 1 = f1, bit 2 = f2, the flag word after c.
  template <class A, class B, class C, class D, class E>
  static KuxContainer NewTextPath(const CZplgHolder& path, const A& a, const B& b, const C& c, bool f2, bool f1,
                                  const D& d, const E& e) {
    const uint32_t flags = uint32_t(f1) << 1 | uint32_t(f2) << 2;
    return ZplgCreate(&CheckZplgNewPathProcs, gZplgNewPathProcs, ZplgNewPathTable::kNewTextPath, path, a, b, c, flags,
                      d, e);
  }
};

struct ZplgNewGraphicGroup {
  KUX_ZPLG_FACTORIES_ZplgNewGraphicGroup(KUX_ZPLG_FACTORY)
      // The method takes eight values after the result; each form fills them
      // in its own order.
      static KuxContainer
      NewGroup(intptr_t first, intptr_t second, intptr_t third, intptr_t fourth, intptr_t fifth, intptr_t sixth) {
    return Group(0, second, first, third, fourth, fifth, sixth, 0);
  }
  static KuxContainer NewGroup(intptr_t first, intptr_t second, intptr_t third) {
    return Group(first, third, second, 0, 0, 0, 0, 0);
  }
  static KuxContainer NewGroup(const CZplgHolder& holder, intptr_t second, intptr_t third, intptr_t fourth) {
    return Group(second, fourth, third, 0, 0, 0, 0, reinterpret_cast<intptr_t>(holder.Get()));
  }

private:
  static KuxContainer Group(intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5, intptr_t v6, intptr_t v7,
                            intptr_t v8) {
    return ZplgCreate(&CheckZplgNewGraphicGroupProcs, gZplgNewGraphicGroupProcs, ZplgNewGraphicGroupTable::kNewGroup,
                      v1, v2, v3, v4, v5, v6, v7, v8);
  }
};

struct ZplgNewGStateToGraphixPort {
  KUX_ZPLG_FACTORIES_ZplgNewGStateToGraphixPort(KUX_ZPLG_FACTORY)
      // The second form: a Graphix capture port is made from the port first
      // (adopted, released after the call) and passed in its place.
      template <class... A>
      static KuxContainer NewPortThroughCapture(const CZplgHolder& port, const A&... args) {
    CZplgGraphixPort capture(ZplgNewGraphixCapturePort::NewPort(port));
    return NewPort(capture, args...);
  }
};

// Two rectangles of four 32-bit integers.
struct ZplgOPIRects {
  int32_t first[4];
  int32_t second[4];
};
struct ZplgNewOPI {
  KUX_ZPLG_FACTORIES_ZplgNewOPI(KUX_ZPLG_FACTORY)
      // The rectangles go in single precision, as two arrays of four values in
      // their place, before the other arguments.
      template <class... A>
      static KuxContainer NewOPIFromRects(const ZplgOPIRects& rects, const A&... args) {
    float first[4], second[4];
    for (int i = 0; i < 4; ++i) {
      first[i] = float(rects.first[i]);
      second[i] = float(rects.second[i]);
    }
    return NewOPI(first, second, args...);
  }
};

// Holders made by the stripe-list and stroke-parameter factories, keeping
// the answered count; empty when nothing was made.
template <class... A>
CZplgStripeList ZplgMakeEmptyStripeList(const A&... args) {
  return CZplgStripeList(ZplgNewStripeList::NewEmptyStripeList(args...), true);
}
template <class... A>
CZplgStripeList ZplgMakeSingleStripeList(const A&... args) {
  return CZplgStripeList(ZplgNewStripeList::NewSingleStripeList(args...), true);
}
template <class... A>
CZplgStrokeParameter ZplgMakeStrokeParameters(const A&... args) {
  return CZplgStrokeParameter(ZplgNewStrokeParameter::NewStrokeParameters(args...), true);
}
template <class... A>
CZplgStrokeParameter ZplgMakeStrokeStripesAndParameters(const A&... args) {
  return CZplgStrokeParameter(ZplgNewStrokeParameter::NewStrokeStripesAndParameters(args...), true);
}

// The virtual-image interface: the tile through the generic form, producers
// and iterators from their implementations.
struct ZplgNewVirtualImage {
  KUX_ZPLG_FACTORIES_ZplgNewVirtualImage(KUX_ZPLG_FACTORY)
};

#undef KUX_ZPLG_FACTORY
#undef KUX_ZPLG_ERROR_OUT_FACTORY

}  // namespace KUX_NS
