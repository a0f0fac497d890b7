// The library entry, the registration of the six interfaces, the object
// lookup, the conversion of failures and the shared result records.
#include "SVGEmitLibrary.h"

#include <svgmodel/SVGInterface.h>

#include <cstring>

using namespace KUX_NS;

namespace svgemit {

namespace {

// Unlocked: Init and Terminate must not run concurrently.
int32_t gInitCount = 0;

// Lists of the client tables bound per container, and their terminators,
// made at load in this order.
KuxVTabListGeneric gStyleArrayTables(SVGEMIT_SVGSTYLEARRAY_COUNT);

// Each terminator is defined after its list, so on unload it is destroyed before the list it
// points to. Keep that order when adding another pair.
class SVGStyleArrayTerminate : public KuxVTabListTerminate {
public:
  SVGStyleArrayTerminate() : KuxVTabListTerminate(&gStyleArrayTables) {}
};
SVGStyleArrayTerminate gStyleArrayTerminate;

KuxVTabListGeneric gWriterTables(SVGEMIT_SVGWRITER_COUNT);

class SVGWriterTerminate : public KuxVTabListTerminate {
public:
  SVGWriterTerminate() : KuxVTabListTerminate(&gWriterTables) {}
};
SVGWriterTerminate gWriterTerminate;

// One slot per kind serves the whole library, whichever container asked. A renewed record replaces
// the previous one, so a pointer handed out earlier is dead after the next call. The struct has no
// destructor; ReleaseSharedRecords does the freeing.
struct SharedRecords {
  SVGPathStyleRecord* pathStyle = nullptr;
  SVGTextStyleRecord* textStyle = nullptr;
  SVGStringAtom* names = nullptr;
};
SharedRecords gShared;

// The record conversions hand their atoms to the record's holder; the shared
// records are the library's, so their atoms go with them.
void ReleaseAtom(SVGStringAtom* atom) {
  // The slot is emptied even without string procedures, so releasing the same slot twice does
  // nothing the second time.
  if (*atom)
    if (KuxStringProcs* s = GetKuxStringProcs()) s->DeleteStringAtom(ToKux(*atom));
  *atom = nullptr;
}
// Only the names go here. The stop array stays in place for the record's own free function.
void ReleaseStopAtoms(SVGStopListRecord* list) {
  if (!list || !list->stops) return;
  for (int32_t i = 0; i < list->count; ++i) ReleaseAtom(&list->stops[i].name);
}
// The paint's kind is not consulted: both names and both stop lists are tried, and those never set
// are null and skipped.
void ReleasePaintAtoms(SVGPaintRecord* paint) {
  ReleaseAtom(&paint->name);
  ReleaseAtom(&paint->gradient.name);
  ReleaseStopAtoms(paint->gradient.stops);
  ReleaseStopAtoms(paint->gradient.midpoint_stops);
}
// The atoms are reached through the fill and stroke pointers, so they must go before
// FreeInterfacePathStyle gets the record, and the record itself goes last.
void FreePathStyle(SVGPathStyleRecord* r) {
  if (!r) return;
  ReleaseAtom(&r->filter);
  if (r->fill) ReleasePaintAtoms(&r->fill->paint);
  if (r->stroke) ReleasePaintAtoms(&r->stroke->paint);
  FreeInterfacePathStyle(r);
  delete r;
}
void FreeTextStyle(SVGTextStyleRecord* r) {
  if (!r) return;
  // The fill is stored inline and needs no null test, unlike the stroke, which is a pointer.
  ReleasePaintAtoms(&r->fill);
  if (r->stroke) ReleasePaintAtoms(&r->stroke->paint);
  FreeInterfaceTextStyle(r);
  delete r;
}

// Tables are registered in array order, and the first refusal ends the loop; Init then answers 0.
bool RegisterSVGEmitInterfaces() {
  for (const SVGEmitTable& t : kSVGEmitTables)
    if (!KuxRegisterProcTable(t.entries, t.count, t.iface)) return false;
  return true;
}

// The primary instance when the container's class text is `className`'s
// interned text, else the broker's answer for that class.
void* InstanceOf(SVGContainerRef container, const char* className) {
  // Interning gives equal texts one address, so the class test below compares pointers, not
  // characters.
  CKuxStringAtom cls(className);
  if (container) {
    // The primary instance lies inside the container at an offset the broker glue supplies: entry
    // 0 is its class text, entry 2 the object.
    const auto* primary =
        reinterpret_cast<void* const*>(reinterpret_cast<const char*>(container) + KuxPrimaryInstanceOffset());
    if (primary[0] == cls.c_str()) return primary[2];
  }
  // A null container also ends up here, since only the shortcut above is skipped for it.
  return KuxGetInstanceOrThrow(ToKux(container), cls);
}

}  // namespace

int32_t InitCount() { return gInitCount; }

SVGWriter* SVGWriterFromContainer(SVGContainerRef container) {
  return static_cast<SVGWriter*>(InstanceOf(container, "SVGWriter"));
}

SVGStyleArray* SVGStyleArrayFromContainer(SVGContainerRef container) {
  return static_cast<SVGStyleArray*>(InstanceOf(container, "SVGStyleArray"));
}

// The status travels in the error's pointer-sized argument: a null pointer caught by Require
// arrives as status 7 cast to a pointer, not as the address of anything.
void CheckStatus(int32_t status) {
  if (status == 0) return;
  KuxErrorProcs* e = GetKuxErrorProcs();
  if (!e || !e->NewError) ThrowKuxCoreError(0);
  throw CKuxError(e->NewError("svgErr", "SVGEmitLibrary", reinterpret_cast<void*>(intptr_t(status)), nullptr, nullptr));
}

// The pending error is only read here, not cleared. Procedures call this after the writer call,
// because most of them ignore what the call itself returns.
void CheckPending(const SVGWriter& writer) {
  if (!writer.HasPendingError()) return;
  KuxErrorProcs* e = GetKuxErrorProcs();
  if (!e || !e->NewError) ThrowKuxCoreError(0);
  throw CKuxError(e->NewError(writer.GetPendingError().Message().CStr(), "", nullptr, nullptr, nullptr));
}

void Require(const void* pointer) {
  if (!pointer) CheckStatus(kSVGOutOfRange);
}

std::string AtomText(SVGStringAtom atom) {
  if (!atom) return {};
  // The text is copied into a std::string before the holder goes, so the result does not depend on
  // how long the atom lives.
  CKuxStringAtom held(ToKux(atom), false);
  const char* text = held.c_str();
  return text ? std::string(text) : std::string();
}

std::string RequiredText(SVGStringAtom atom) {
  Require(atom);
  return AtomText(atom);
}

// Null text gives an atom for the empty string. Detach hands the reference over, so the local
// holder does not drop it on return.
SVGStringAtom NewAtom(const char* text) {
  CKuxStringAtom atom(text ? text : "");
  return FromKux(atom.Detach());
}

// A null out means the caller does not want the text. Since empty text writes nothing, the
// variable must be initialised beforehand.
void StoreAtom(SVGStringAtom* out, const XPString& text) {
  if (!out || text.Empty()) return;
  *out = NewAtom(text.CStr());
}

// A null variable is an error, but a variable holding a null atom is fine and stays null.
void ReleaseInOut(SVGStringAtom* inout) {
  Require(inout);
  if (*inout) {
    if (KuxStringProcs* s = GetKuxStringProcs()) s->DeleteStringAtom(ToKux(*inout));
    *inout = nullptr;
  }
}

// A null record and one with no elements both give an empty list; a caller that must tell them
// apart tests the pointer itself, as the BeginMask procedure does.
std::vector<int32_t> CopyArray(const SVGArrayRecord* array) {
  std::vector<int32_t> list;
  if (array) AppendInterfaceArray(array, &list);
  return list;
}

SVGPathStyleRecord* RenewSharedPathStyle() {
  FreePathStyle(gShared.pathStyle);
  // Cleared before the allocation, so that if new throws the slot does not keep a freed pointer.
  // The empty braces then null every atom and pointer, which FreePathStyle relies on for a partly
  // filled record.
  gShared.pathStyle = nullptr;
  gShared.pathStyle = new SVGPathStyleRecord{};
  return gShared.pathStyle;
}

SVGTextStyleRecord* RenewSharedTextStyle() {
  FreeTextStyle(gShared.textStyle);
  gShared.textStyle = nullptr;
  gShared.textStyle = new SVGTextStyleRecord{};
  return gShared.textStyle;
}

SVGStringAtom* RenewSharedNames(int32_t count) {
  // The atoms in the array were the caller's: only the array goes.
  delete[] gShared.names;
  gShared.names = nullptr;
  // The parentheses zero the array: a count of 3 gives three null atoms. A count of 0 or less
  // leaves the slot null.
  if (count > 0) gShared.names = new SVGStringAtom[size_t(count)]();
  return gShared.names;
}

// Every slot is nulled after its release, so a repeated call is harmless and a later Renew starts
// from empty.
void ReleaseSharedRecords() {
  FreePathStyle(gShared.pathStyle);
  gShared.pathStyle = nullptr;
  FreeTextStyle(gShared.textStyle);
  gShared.textStyle = nullptr;
  delete[] gShared.names;
  gShared.names = nullptr;
}

// ---- style arrays ------------------------------------------------------------------------

namespace {
void DeleteStyleArray(void* instance) { delete static_cast<SVGStyleArray*>(instance); }
// Given as the delete callback when the array belongs to the caller, so the container's end leaves
// it alone.
void KeepStyleArray(void*) {}
}  // namespace

// With a null array a new one is made and passes to the container. An array passed in stays the
// caller's and must outlive the container.
KuxContainer NewStyleArrayContainer(SVGStyleArray* array) {
  std::unique_ptr<SVGStyleArray> own;
  if (!array) {
    own = std::make_unique<SVGStyleArray>();
    array = own.get();
  }
  // own keeps a new array until the container exists, so a throw from this call still frees it. It
  // also selects the callback, so it must not be released earlier.
  KuxContainer c =
      KuxNewFullContainer(array, "SVGStyleArray", "SVGStyleArrayInterface", own ? &DeleteStyleArray : &KeepStyleArray);
  (void)own.release();  // the container's now
  return c;
}

KuxContainer WrapStyleArray(SVGStyleArray* array) {
  NewSVGStyleArrayProcs* procs = svgemit_client::GetNewSVGStyleArrayProcs();
  if (!procs) ThrowKuxErrorText("couldn't construct CSVGStyleArray", "");
  SVGContainerRef out = nullptr;
  KuxCheck(procs->NewSVGStyleArrayFromArray(&out, array));
  return ToKux(out);
}

CSVGStyleArray::CSVGStyleArray(KuxContainer container) {
  if (!container) ThrowInvalidContainer();
  fContainer = KuxContainerRef(container);
  BindProcs();
}

CSVGStyleArray::CSVGStyleArray(SVGStyleArray* array) {
  // WrapStyleArray returns a container with one reference for its caller, and the true flag has
  // this wrapper take that reference over.
  fContainer = KuxContainerRef(WrapStyleArray(array), true);
  BindProcs();
}

CSVGStyleArray::~CSVGStyleArray() = default;

// Both constructors end here, so a finished wrapper has a usable table and the other methods need
// not test fProcs. A table whose first entry is null counts as unbound.
void CSVGStyleArray::BindProcs() {
  KuxProc* table = gStyleArrayTables.FindOrBindVTab(fContainer.Get(), &svgemit_client::BindSVGStyleArrayProcs);
  if (!table || !table[0]) {
    fContainer.ReleaseAndEmpty();
    ThrowInvalidContainer();
  }
  // The plain procedure array is read as a struct of typed pointers, so the struct's order must
  // match the order in which the table is bound.
  fProcs = reinterpret_cast<SVGStyleArrayProcs*>(table);
}

KuxContainer CSVGStyleArray::TakeContainer() {
  // The copy holds a reference of its own, which Detach gives away; the wrapper keeps the one it
  // had.
  KuxContainerRef copy(fContainer);
  return copy.Detach();
}

// The result is the container's own array, not a copy, so it must not be deleted or used after the
// container is gone.
SVGStyleArray* CSVGStyleArray::GetStyles() const {
  void* array = nullptr;
  KuxCheck(fProcs->GetStyles(FromKux(fContainer.Get()), &array));
  return static_cast<SVGStyleArray*>(array);
}

void CSVGStyleArray::SetStyles(SVGStyleArray* source) const {
  KuxCheck(fProcs->SetStyles(FromKux(fContainer.Get()), source));
}

void CSVGStyleArray::Add(SVGStringAtom atom) const { KuxCheck(fProcs->Add(FromKux(fContainer.Get()), atom)); }

}  // namespace svgemit

using namespace svgemit;

// ---- the two exports -------------------------------------------------------------------

extern "C" __attribute__((visibility("default"))) int32_t SVGEmit_KuxServices_Init(SVGEmitLookupProc lookup) {
  // Calls are counted: the first sees 0 and does the setup, a second sees 1 and answers 1 at once.
  // After two Inits, the first Terminate only lowers the count to 1 and the second tears down.
  const int32_t before = gInitCount++;
  if (before != 0) return 1;
  // The services come first, because registering the tables goes through the broker they connect
  // to.
  if (!KuxServicesInit(reinterpret_cast<KuxLookupProc>(lookup))) return 0;
  return RegisterSVGEmitInterfaces() ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void SVGEmit_KuxServices_Terminate(void) {
  // Below one there is nothing to tear down, and the count stays at 0 so a
  // later Init sets everything up again.
  if (gInitCount <= 0) return;
  if (gInitCount == 1) {
    // The shared records must go while the services are up, since releasing their atoms needs the
    // broker's string procedures.
    ReleaseSharedRecords();
    KuxServicesTerminate();
  }
  --gInitCount;
}

// ---- NewSVGStyleArrayInterface and SVGStyleArrayInterface ------------------------------

SVGErrorRef NewSVGStyleArrayNewSVGStyleArrayProc(SVGContainerRef* out) {
  // Cleared outside the body, so the caller finds null after any failure.
  if (out) *out = nullptr;
  return Procedure([&] {
    Require(out);
    *out = FromKux(NewStyleArrayContainer(nullptr));
  });
}

// A null array is not an error: the container then gets a new array of its own, as in the
// procedure above.
SVGErrorRef NewSVGStyleArrayNewSVGStyleArrayFromArrayProc(SVGContainerRef* out, void* array) {
  if (out) *out = nullptr;
  return Procedure([&] {
    Require(out);
    *out = FromKux(NewStyleArrayContainer(static_cast<SVGStyleArray*>(array)));
  });
}

SVGErrorRef SVGStyleArrayGetStylesProc(SVGContainerRef container, void** out) {
  return Procedure([&] {
    // The container is resolved before the out pointer is tested, so a bad container is the
    // failure reported when both are wrong.
    SVGStyleArray* array = SVGStyleArrayFromContainer(container);
    Require(out);
    *out = array;
  });
}

SVGErrorRef SVGStyleArraySetStylesProc(SVGContainerRef container, void* source) {
  return Procedure([&] {
    SVGStyleArray* array = SVGStyleArrayFromContainer(container);
    Require(source);
    // The contents are copied into the container's array; the source object itself is not adopted.
    array->CopyStyleArray(*static_cast<SVGStyleArray*>(source));
  });
}

SVGErrorRef SVGStyleArrayAddProc(SVGContainerRef container, SVGStringAtom atom) {
  return Procedure([&] {
    SVGStyleArray* array = SVGStyleArrayFromContainer(container);
    const std::string text = RequiredText(atom);
    array->AddStyle(XPString(text.c_str(), int32_t(text.size())));
  });
}
