// The outside libraries ArtImportLink calls, each opened at its first call
// from the library folder, always by full path, never through a search path.
#pragma once

#include <stdexcept>
#include <string>

namespace ArtImportLink {

enum class OutsideLibrary {
  Kux,
  KuxUtils,
  Krmc,
  Zplg,
  Wqvr,
  Qwtm,
  Typewell,
  TollanPDFL,
  PDFHarbor,
  TollanGXL,
  QRILoader
};

// The file name a library is opened by ("libKux.so", ...).
const char* LibraryFileName(OutsideLibrary library);

// What a call into a library or entry point that is not there raises.
class DelayLoadFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The folder libraries are opened from: the one set last, else (before it
// is set, and after it is cleared) ArtImportLink's own folder. Only an
// absolute folder opens anything.
void SetLibraryFolder(const std::u16string& folder);
void ClearLibraryFolder();
std::u16string LibraryFolder();

// The entry's address; raises DelayLoadFailure when the library is not in
// the folder or lacks the entry. A library, once opened, stays bound.
void* BindEntry(OutsideLibrary library, const char* entry);

namespace testing {
// Makes the next call of each library look in the folder again, as in a new
// process; the opened libraries stay loaded, so addresses taken stay valid.
void ForgetBoundLibraries();
}  // namespace testing
template <class F>
F Entry(OutsideLibrary library, const char* entry) {
  return reinterpret_cast<F>(BindEntry(library, entry));
}

}  // namespace ArtImportLink
