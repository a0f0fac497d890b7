// Counted client objects in broker memory: the base of objects that several
// holders share and that go when the last holder releases them.
#pragma once

#include "kuxglue/KuxServices.h"

#include <cstdint>

namespace KUX_NS {

// A client object with a virtual destructor that lives in broker memory.
struct CKuxVirtualClientBasePMT : CKuxVirtualClientBase {};

// Interface is the tag of what the object offers, Object the class that
// derives from this one. The count starts at 0: the first holder adds it.
template <class Interface, class Object>
class shared_object : public CKuxVirtualClientBasePMT {
public:
  shared_object() = default;
  shared_object(const shared_object&) = delete;
  shared_object& operator=(const shared_object&) = delete;

  void AddRef() noexcept { ++fRefCount; }
  // Deletes the object when the last count goes.
  void Release() noexcept {
    if (--fRefCount == 0) delete this;
  }
  int32_t RefCount() const noexcept { return fRefCount; }

protected:
  int32_t fRefCount = 0;
};

// Takes one count of a shared object, null stays null.
template <class T>
T* KuxShare(T* object) noexcept {
  if (object) object->AddRef();
  return object;
}

// Drops one count, skipped for null.
template <class T>
void KuxUnshare(T* object) noexcept {
  if (object) object->Release();
}

}  // namespace KUX_NS
