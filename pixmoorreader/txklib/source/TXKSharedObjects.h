// Process-wide shared objects of the engine: the empty values handed out
// for a character feature that no sheet up to the root assigns, the slot
// of a shared object made on first use, the font-engine object kept for the
// whole process, and two small records.
#pragma once

#include <utility>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBlockAllocator.h"
#include "TXKFeatures.h"
#include "TXKResource.h"
#include "TXKTypes.h"
#include "TXKVirtualFont.h"

namespace TXK {

// The empty values of a root character sheet's unassigned features. Every
// call answers the same object; none of them is ever filled.
namespace RootStyleDefaults {
const AutoPtr<VirtualPaint>& FillColor();
const AutoPtr<VirtualPaint>& StrokeColor();
const AutoPtr<VirtualPaint>& FillBackgroundColor();
const AutoPtr<VirtualBlender>& Blend();
// Growth step 8, no storage.
const Array<Real>& RealList();
const Array<StupidCharString>& StringList();
const ConstAutoResource<VirtualFont>& Font();

// The list of a feature's value type.
template <class V>
const V& EmptyList();
template <>
inline const Array<Real>& EmptyList<Array<Real>>() {
  return RealList();
}
template <>
inline const Array<StupidCharString>& EmptyList<Array<StupidCharString>>() {
  return StringList();
}
}  // namespace RootStyleDefaults

// A shared object made on first use and kept in one counted slot. While
// handle counting is suspended every call makes a fresh object and the slot
// is left alone: a handle made then counts nothing and could not keep it.
template <class T>
class LazySharedObject {
public:
  template <class Make>
  AutoPtr<T> Get(Make&& make) {
    if (CountingSuspended()) return std::forward<Make>(make)();
    if (!slot_) slot_ = std::forward<Make>(make)();
    return slot_;
  }
  bool IsFilled() const { return static_cast<bool>(slot_); }
  // Drops the shared object; the next Get makes a new one.
  void Reset() { slot_ = AutoPtr<T>(); }

private:
  AutoPtr<T> slot_;
};

// The font-engine object the line composer keeps for the whole process:
// empty until the composer fills it; an object still held at exit is
// released through the font engine's base interface.
FontEngineHandle& FontGroupHolder();

// Four flags a document starts with as false, false, true, false.
struct DocumentFlagRecord {
  bool first = false;
  bool second = false;
  bool third = true;
  bool fourth = false;
};

}  // namespace TXK
