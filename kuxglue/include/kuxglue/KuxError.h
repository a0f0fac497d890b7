// Broker errors as exceptions inside the library, and back into error
// references at every procedure the library hands to the broker.
#pragma once

#include "kuxglue/KuxServices.h"

#include <exception>
#include <new>

namespace KUX_NS {

class CKuxStringAtom;

// Carries one counted broker error reference (none allowed).
class CKuxError : public std::exception {
public:
  CKuxError() noexcept = default;
  explicit CKuxError(KuxErrorRef adopt) noexcept : fRef(adopt) {}
  explicit CKuxError(int32_t coreCode) noexcept;
  CKuxError(const char* text, const char* component, void* a1 = nullptr, void* a2 = nullptr,
            void* a3 = nullptr) noexcept;
  CKuxError(const CKuxError& other) noexcept;
  explicit CKuxError(const std::exception& e) noexcept;
  ~CKuxError() override;
  CKuxError& operator=(const CKuxError& other) noexcept;

  const char* what() const noexcept override;
  CKuxStringAtom GetComponentAtom() const;
  bool Is(const char* component, int32_t id) const noexcept;
  KuxErrorRef Get() const noexcept { return fRef; }

private:
  KuxErrorRef fRef = nullptr;
};

// Plain exception of the graphics-manager glue; the text is not owned.
class TsqException : public std::exception {
public:
  explicit TsqException(const char* text) noexcept : fText(text) {}
  TsqException(const TsqException&) noexcept = default;
  const char* what() const noexcept override { return fText; }

private:
  const char* fText;
};

// In the build that does not throw these release what they would have thrown
// and return.
KUX_RAISES void ThrowKuxError(KuxErrorRef error);
KUX_RAISES void ThrowKuxErrorText(const char* text, const char* component, void* a1 = nullptr, void* a2 = nullptr,
                                  void* a3 = nullptr);
KUX_RAISES void ThrowKuxCoreError(int32_t code);
KUX_RAISES void ThrowBadAlloc();
KUX_RAISES void ThrowNoSignature();
KUX_RAISES void ThrowInvalidContainer();
KUX_RAISES void ThrowMissingInterface();
KUX_RAISES void ThrowMissingProc();
KUX_RAISES void ThrowCacheIDCreation();
KUX_RAISES void ThrowProgressConstruction();

// An error answer passed on: nonzero goes to ThrowKuxError; answers whether it
// was 0 (so the build that does not throw can stop).
inline bool KuxCheck(void* answer) {
  if (!answer) return true;
  ThrowKuxError(static_cast<KuxErrorRef>(answer));
  return false;
}

// The error answers of the outer handlers.
KuxErrorRef KuxErrorFromException(const std::exception& e) noexcept;
KuxErrorRef KuxGeneralError() noexcept;  // one count of core error 0

// The outer handler of every procedure given to the broker that answers an
// error reference: 0, or one counted error the broker owns.
template <class F>
KuxErrorRef KuxCatchToError(F&& body) noexcept {
  try {
    body();
    return nullptr;
  } catch (const std::exception& e) {
    return KuxErrorFromException(e);
  } catch (...) {
    return KuxGeneralError();
  }
}

// The outer handler of procedures without an error result that report.
template <class F>
void KuxCatchToReport(F&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    KuxReportErrorText(e.what());
  } catch (...) {
    KuxReportErrorText("unknown Kux error");
  }
}

// The outer handler of callbacks that drop failures.
template <class F>
void KuxCatchAndDrop(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace KUX_NS
