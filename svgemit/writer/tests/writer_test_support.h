// What the writer's tests share: the broker started, a client data sink that
// collects the bytes (or refuses after a limit), and a writer on it.
#pragma once

#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"
#include "svgwriter/SVGWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace KUX_NS;

struct CollectingSink : KuxClientDataSink {
  std::string* out;
  long limit;  // refuse every write once this many bytes are in; -1: never
  int* writes;
  CollectingSink(std::string* o, long l, int* w) : out(o), limit(l), writes(w) {}
  void Write(const void* b, int32_t n) override {
    if (writes) ++*writes;
    if (limit >= 0 && long(out->size()) + n > limit) throw CKuxError("sink full", "SVGWriterTest");
    out->append(static_cast<const char*>(b), size_t(n));
  }
};

class WriterTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(KuxServicesInit(Kux::Start()), 1); }
  void TearDown() override {
    writer_.reset();
    KuxServicesTerminate();
  }
  // A writer on a fresh collecting sink; the writer holds its own reference.
  SVGWriter& NewWriter(int32_t encoding = 2, long limit = -1) {
    writer_.reset();
    out_.clear();
    writes_ = 0;
    CKuxFilter sink(KuxNewClientDataSink(new CollectingSink(&out_, limit, &writes_)));
    writer_ = std::make_unique<SVGWriter>(sink.Get(), "/tmp/out/doc.svg");
    SVGWriterOptions o;
    o.encoding = encoding;
    writer_->SetOptions(o);
    return *writer_;
  }
  std::string Take() {
    std::string s = out_;
    out_.clear();
    return s;
  }
  std::unique_ptr<SVGWriter> writer_;
  std::string out_;
  int writes_ = 0;
};

// The UTF-16LE bytes of an ASCII text.
inline std::string Utf16LE(const std::string& ascii) {
  std::string r;
  for (char c : ascii) {
    r.push_back(c);
    r.push_back('\0');
  }
  return r;
}

inline void PrintTo(const XPString& s, std::ostream* os) { *os << '"' << s.CStr() << '"'; }
