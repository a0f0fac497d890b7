// CKuxError, the raise operations and the outer handlers' answers.
#include "KuxState.h"

#include <cstring>

namespace KUX_NS {

// Carries host errors as C++ exceptions and turns exceptions back into host error references.
// Constructors obtain or share a reference, and the destructor releases it. The named raise
// functions end in ThrowKuxErrorText, which throws in one build and does nothing in the other, so
// their callers must be ready for a return. Constructors that make a new error test their slot
// first, since the error table may not be bound yet.
CKuxError::CKuxError(int32_t coreCode) noexcept
    : fRef(gKuxErrorProcs.GetCoreError ? gKuxErrorProcs.GetCoreError(coreCode) : nullptr) {}

CKuxError::CKuxError(const char* text, const char* component, void* a1, void* a2, void* a3) noexcept
    : fRef(gKuxErrorProcs.NewError ? gKuxErrorProcs.NewError(text, component, a1, a2, a3) : nullptr) {}

// The AddRef slot is called without a test because it is filled from the start; the initial
// procedure just answers its argument.
CKuxError::CKuxError(const CKuxError& other) noexcept
    : std::exception(other), fRef(gKuxErrorProcs.AddRef(other.fRef)) {}

CKuxError::CKuxError(const std::exception& e) noexcept {
  // The order matters: a CKuxError shares its reference, bad_alloc becomes core error 1, and
  // anything else is rebuilt from its what() text.
  if (auto* k = dynamic_cast<const CKuxError*>(&e)) {
    fRef = k->fRef ? gKuxErrorProcs.AddRef(k->fRef) : nullptr;
  } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
    fRef = gKuxErrorProcs.GetCoreError ? gKuxErrorProcs.GetCoreError(1) : nullptr;
  } else if (gKuxErrorProcs.NewError) {
    fRef = gKuxErrorProcs.NewError(e.what(), "Tsq", nullptr, nullptr, nullptr);
  }
}

CKuxError::~CKuxError() { gKuxErrorProcs.Release(fRef); }

CKuxError& CKuxError::operator=(const CKuxError& other) noexcept {
  CKuxError temp(other);
  std::swap(fRef, temp.fRef);
  return *this;
}

const char* CKuxError::what() const noexcept {
  if (!fRef || !gKuxErrorProcs.GetErrorMessage || !gKuxStringProcs.GetCString) return "Invalid CKuxError";
  KuxStringAtomRef msg = gKuxErrorProcs.GetErrorMessage(fRef);
  const char* text = msg ? gKuxStringProcs.GetCString(msg) : nullptr;
  return text ? text : "";
}

CKuxStringAtom CKuxError::GetComponentAtom() const {
  if (fRef && gKuxErrorProcs.GetComponent) {
    // False means not adopted, so the new atom object adds a reference of its own.
    if (KuxStringAtomRef a = gKuxErrorProcs.GetComponent(fRef)) return CKuxStringAtom(a, false);
  }
  return CKuxStringAtom("");
}

// Component text and ID must both match. Without an error they count as empty text and 0, so
// Is(nullptr, 0) then answers true.
bool CKuxError::Is(const char* component, int32_t id) const noexcept {
  const char* mine = "";
  if (fRef && gKuxErrorProcs.GetComponent && gKuxStringProcs.GetCString) {
    KuxStringAtomRef a = gKuxErrorProcs.GetComponent(fRef);
    const char* t = a ? gKuxStringProcs.GetCString(a) : nullptr;
    if (t) mine = t;
  }
  if (std::strcmp(mine, component ? component : "") != 0) return false;
  const int32_t myID = fRef && gKuxErrorProcs.GetID ? gKuxErrorProcs.GetID(fRef) : 0;
  return myID == id;
}

#if KUX_THROWS
void ThrowKuxError(KuxErrorRef error) {
  CKuxError adopted(error);
  // The reverse of the mapping in the constructor from std::exception, so an out-of-memory error
  // survives a round trip as bad_alloc.
  if (adopted.Is("Tsq", 1)) throw std::bad_alloc();
  throw adopted;
}
void ThrowKuxErrorText(const char* text, const char* component, void* a1, void* a2, void* a3) {
  throw CKuxError(text, component, a1, a2, a3);
}
void ThrowKuxCoreError(int32_t code) { throw CKuxError(code); }
void ThrowBadAlloc() { throw std::bad_alloc(); }
#else
// The holder exists only so that its destructor releases the caller's reference.
void ThrowKuxError(KuxErrorRef error) { CKuxError adopted(error); }
void ThrowKuxErrorText(const char*, const char*, void*, void*, void*) {}
void ThrowKuxCoreError(int32_t) {}
void ThrowBadAlloc() {}
#endif

void ThrowNoSignature() { ThrowKuxErrorText("couldn't get signature", ""); }
void ThrowInvalidContainer() { ThrowKuxErrorText("invalid container", ""); }
void ThrowMissingInterface() { ThrowKuxErrorText("Missing Interface", "Kux"); }
void ThrowMissingProc() { ThrowKuxErrorText("", "Kux"); }
void ThrowCacheIDCreation() { ThrowKuxErrorText("couldn't create cacheID", ""); }
void ThrowProgressConstruction() { ThrowKuxErrorText("couldn't construct CKuxProgress", ""); }

KuxErrorRef KuxErrorFromException(const std::exception& e) noexcept {
  CKuxError err(e);
  // The extra reference outlives err, whose destructor drops its own; the caller must release the
  // one returned.
  return gKuxErrorProcs.AddRef(err.Get());
}

KuxErrorRef KuxGeneralError() noexcept { return gKuxErrorProcs.AddRef(gKux.generalError); }

}  // namespace KUX_NS
