// A host of the library as an outside program would be: the public headers,
// its own copy of the broker glue, the broker and the font-engine stand-in,
// and the library loaded with dlopen.
#pragma once

#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include "Typewell/Typewell.h"
#include "svgemit/SVGEmit.h"
#include "svgemit/SVGEmitClient.h"

#include <kuxglue/KuxGlue.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

using namespace KUX_NS;

namespace host {

struct Library {
  void* handle = nullptr;
  SVGEmitInitProc init = nullptr;
  SVGEmitTerminateProc terminate = nullptr;
  // Loaded once per process and kept.
  static Library& Get() {
    static Library lib = [] {
      Library l;
      l.handle = dlopen(SVGEMIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
      if (l.handle) {
        l.init = reinterpret_cast<SVGEmitInitProc>(dlsym(l.handle, "SVGEmit_KuxServices_Init"));
        l.terminate = reinterpret_cast<SVGEmitTerminateProc>(dlsym(l.handle, "SVGEmit_KuxServices_Terminate"));
      }
      return l;
    }();
    return lib;
  }
};

inline SVGEmitLookupProc BrokerLookup() { return reinterpret_cast<SVGEmitLookupProc>(Kux::Start()); }

// A data sink collecting every byte.
struct CollectingSink : KuxClientDataSink {
  std::string* out;
  explicit CollectingSink(std::string* o) : out(o) {}
  void Write(const void* b, int32_t n) override { out->append(static_cast<const char*>(b), size_t(n)); }
};

// A data sink that refuses every write.
struct RefusingSink : KuxClientDataSink {
  void Write(const void*, int32_t) override { throw CKuxError("disk full", "HostTest"); }
};

inline std::string Message(SVGErrorRef e) { return Kux::testing::ErrorMessage(e); }
inline std::string Component(SVGErrorRef e) { return Kux::testing::ErrorComponent(e); }
inline void Release(SVGErrorRef e) {
  if (e) GetKuxErrorProcs()->Release(reinterpret_cast<KuxErrorRef>(e));
}
inline void Release(SVGContainerRef c) {
  if (c) GetKuxContainerProcs()->Release(reinterpret_cast<KuxContainer>(c));
}
inline SVGStringAtom Atom(const char* text) {
  return reinterpret_cast<SVGStringAtom>(GetKuxStringProcs()->NewStringAtom(text));
}
inline void Release(SVGStringAtom a) {
  if (a) GetKuxStringProcs()->DeleteStringAtom(reinterpret_cast<KuxStringAtomRef>(a));
}
inline std::string Text(SVGStringAtom a) {
  const char* t = a ? GetKuxStringProcs()->GetCString(reinterpret_cast<KuxStringAtomRef>(a)) : nullptr;
  return t ? t : "";
}

// The tables a client binds by name.
template <class T>
bool BindByName(const KuxProcEntry* entries, int32_t count, const char* iface, T* table) {
  return KuxBindProcTable(entries, count, iface, table);
}

// The broker and the font engine started, the host's glue set up, the
// library initialised and its tables bound; torn down in reverse.
class HostTest : public ::testing::Test {
protected:
  void SetUp() override {
    lib_ = &Library::Get();
    ASSERT_NE(lib_->handle, nullptr) << dlerror();
    ASSERT_NE(lib_->init, nullptr);
    lookup_ = BrokerLookup();
    ASSERT_TRUE(Typewell::Start(reinterpret_cast<Typewell::LookupProc>(lookup_)));
    ASSERT_EQ(KuxServicesInit(reinterpret_cast<KuxLookupProc>(lookup_)), 1);
    ASSERT_EQ(lib_->init(lookup_), 1);
    initialised_ = true;
    ASSERT_TRUE(BindAll());
  }
  void TearDown() override {
    if (initialised_) lib_->terminate();
    KuxServicesTerminate();
    Kux::testing::ResetHooks();
  }
  bool BindAll() {
    using namespace svgemit_client;
    return BindByName(kNewSVGWriterEntries, SVGEMIT_NEWSVGWRITER_COUNT, SVGEMIT_NEWSVGWRITER_NAME, &newWriter_) &&
           BindByName(kSVGWriterEntries, SVGEMIT_SVGWRITER_COUNT, SVGEMIT_SVGWRITER_NAME, &writer_) &&
           BindByName(kNewSVGStyleWriterEntries, SVGEMIT_NEWSVGSTYLEWRITER_COUNT, SVGEMIT_NEWSVGSTYLEWRITER_NAME,
                      &newStyleWriter_) &&
           BindByName(kSVGStyleWriterEntries, SVGEMIT_SVGSTYLEWRITER_COUNT, SVGEMIT_SVGSTYLEWRITER_NAME,
                      &styleWriter_) &&
           BindByName(kNewSVGStyleArrayEntries, SVGEMIT_NEWSVGSTYLEARRAY_COUNT, SVGEMIT_NEWSVGSTYLEARRAY_NAME,
                      &newStyleArray_) &&
           BindByName(kSVGStyleArrayEntries, SVGEMIT_SVGSTYLEARRAY_COUNT, SVGEMIT_SVGSTYLEARRAY_NAME, &styleArray_);
  }
  // A writer over a collecting sink, in utf-8.
  SVGContainerRef NewWriter(std::string* out, const char* path = "/tmp/svgemit-host/doc.svg") {
    CKuxFilter sink(KuxNewClientDataSink(new CollectingSink(out)));
    SVGContainerRef c = nullptr;
    EXPECT_EQ(newWriter_.NewSVGWriter(&c, reinterpret_cast<SVGDataSinkRef>(sink.Get()), path, nullptr, nullptr, 0),
              nullptr);
    EXPECT_NE(c, nullptr);
    return c;
  }

  Library* lib_ = nullptr;
  SVGEmitLookupProc lookup_ = nullptr;
  bool initialised_ = false;
  NewSVGWriterProcs newWriter_{};
  SVGWriterProcs writer_{};
  NewSVGStyleWriterProcs newStyleWriter_{};
  SVGStyleWriterProcs styleWriter_{};
  NewSVGStyleArrayProcs newStyleArray_{};
  SVGStyleArrayProcs styleArray_{};
};

}  // namespace host
