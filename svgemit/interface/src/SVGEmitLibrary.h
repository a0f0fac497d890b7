// What every interface procedure shares: the object behind a container,
// the conversion of results and failures, handed-out atoms and containers,
// and the library's shared result records.
#pragma once

#include "SVGEmitRegister.h"
#include "svgemit/SVGEmitClient.h"

#include "svgwriter/SVGStyleArray.h"
#include "svgwriter/SVGWriter.h"

#include <kuxglue/KuxGlue.h>

#include <string>
#include <vector>

namespace svgemit {

using KUX_NS::KuxContainer;
using KUX_NS::KuxErrorRef;

inline KuxContainer ToKux(SVGContainerRef c) { return reinterpret_cast<KuxContainer>(c); }
inline SVGContainerRef FromKux(KuxContainer c) { return reinterpret_cast<SVGContainerRef>(c); }
inline KUX_NS::KuxStringAtomRef ToKux(SVGStringAtom a) { return reinterpret_cast<KUX_NS::KuxStringAtomRef>(a); }
inline SVGStringAtom FromKux(KUX_NS::KuxStringAtomRef a) { return reinterpret_cast<SVGStringAtom>(a); }

// The instance of class "SVGWriter" / "SVGStyleArray" behind a container:
// the primary instance when its class text is the interned one, else the
// broker's instance lookup (its failure is thrown).
SVGWriter* SVGWriterFromContainer(SVGContainerRef container);
SVGStyleArray* SVGStyleArrayFromContainer(SVGContainerRef container);

// A nonzero status becomes the "svgErr" error of "SVGEmitLibrary".
void CheckStatus(int32_t status);
// A pending error of the writer becomes an error with its message.
void CheckPending(const SVGWriter& writer);
// An argument the procedure must read: null answers status 7.
void Require(const void* pointer);

// The outer handler of every procedure except the writers' constructors.
template <class F>
SVGErrorRef Procedure(F&& body) noexcept {
  return reinterpret_cast<SVGErrorRef>(KUX_NS::KuxCatchToError(static_cast<F&&>(body)));
}

// The text of an atom argument, read without taking the caller's reference.
std::string AtomText(SVGStringAtom atom);
// A required atom's text (null: status 7).
std::string RequiredText(SVGStringAtom atom);
// A new atom with one reference for the caller.
SVGStringAtom NewAtom(const char* text);
// Out atom: a new atom for a non-empty text; an empty one leaves it.
void StoreAtom(SVGStringAtom* out, const XPString& text);
// In/out atom: the atom it holds is released and the variable emptied.
void ReleaseInOut(SVGStringAtom* inout);

// Counted four-byte arrays copied into a list (null: empty).
std::vector<int32_t> CopyArray(const SVGArrayRecord* array);

// The shared result records: released at the next call of their procedure
// and when a container made by NewSVGWriter is deleted.
SVGPathStyleRecord* RenewSharedPathStyle();
SVGTextStyleRecord* RenewSharedTextStyle();
SVGStringAtom* RenewSharedNames(int32_t count);  // count 0: released only
void ReleaseSharedRecords();

// A container over a style array (owned or not), one reference for the caller.
KuxContainer NewStyleArrayContainer(SVGStyleArray* array);

// Client wrapper of one style-array container and its bound table.
class CSVGStyleArray {
public:
  explicit CSVGStyleArray(KuxContainer container);
  explicit CSVGStyleArray(SVGStyleArray* array);
  CSVGStyleArray(const CSVGStyleArray&) = delete;
  CSVGStyleArray& operator=(const CSVGStyleArray&) = delete;
  virtual ~CSVGStyleArray();
  KuxContainer Container() const { return fContainer.Get(); }
  // A new reference to the container, for handing out.
  KuxContainer TakeContainer();
  SVGStyleArray* GetStyles() const;
  void SetStyles(SVGStyleArray* source) const;
  void Add(SVGStringAtom atom) const;

private:
  void BindProcs();
  KUX_NS::KuxContainerRef fContainer;
  SVGStyleArrayProcs* fProcs = nullptr;
};

// Wraps an array in a new container through the library's own constructor
// interface; "couldn't construct CSVGStyleArray" without it.
KuxContainer WrapStyleArray(SVGStyleArray* array);

// Testing: the library's init count.
int32_t InitCount();

}  // namespace svgemit
