#include "TXKSharedObjects.h"

namespace TXK {

namespace RootStyleDefaults {

// Each default is made on first use, after the counter pool, so it is
// released at exit while counting still runs.
const AutoPtr<VirtualPaint>& FillColor() {
  static const AutoPtr<VirtualPaint> empty;
  return empty;
}

const AutoPtr<VirtualPaint>& StrokeColor() {
  static const AutoPtr<VirtualPaint> empty;
  return empty;
}

const AutoPtr<VirtualPaint>& FillBackgroundColor() {
  static const AutoPtr<VirtualPaint> empty;
  return empty;
}

const AutoPtr<VirtualBlender>& Blend() {
  static const AutoPtr<VirtualBlender> empty;
  return empty;
}

const Array<Real>& RealList() {
  static const Array<Real> empty(0, 8);
  return empty;
}

const Array<StupidCharString>& StringList() {
  static const Array<StupidCharString> empty(0, 8);
  return empty;
}

const ConstAutoResource<VirtualFont>& Font() {
  static const ConstAutoResource<VirtualFont> empty;
  return empty;
}

}  // namespace RootStyleDefaults

FontEngineHandle& FontGroupHolder() {
  // The holder's destructor releases a held object through the font
  // engine's base interface.
  static FontEngineHandle holder;
  return holder;
}

}  // namespace TXK
