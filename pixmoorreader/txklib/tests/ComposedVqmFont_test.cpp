// The composed "VQM-" font test against a small broker component that
// answers the dictionary queries it makes.
#include "TXKFontFactory.h"

#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Kux_T_NMT;

// The tests pass the address of one of these as the font handle, so it must stay alive for the
// whole call under test.
struct FakeFont {
  std::int32_t technology;
  std::u16string font, family, full;
  std::vector<unsigned char> cfma;
  // When set, the matching query returns an error and leaves its output untouched.
  bool technologyFails = false;
  bool familyFails = false;
};

// Both counters are global because the fakes are plain functions; each test zeroes those it checks
// before calling.
int gReleases = 0;
int gCfmaCalls = 0;

FakeFont& F(YWObject o) { return *reinterpret_cast<FakeFont*>(o); }
KuxErrorRef Error() { return static_cast<KuxErrorRef>(KuxBrokerNewErrorWithID("made to fail", "Typewell", 2)); }

KuxErrorRef Stub() { return nullptr; }
// Hands back the same handle without counting, so only releases are checked.
YWObject AddRef(YWObject o) { return o; }
void Release(YWObject) { ++gReleases; }
KuxErrorRef Technology(YWObject o, std::int32_t* out) {
  if (F(o).technologyFails) return Error();
  *out = F(o).technology;
  return nullptr;
}
// Capacity counts UTF-16 units including the terminator and must be at least 1. The reported
// length leaves the terminator out: "VQM-Gothic" with a capacity of 8 yields 7 units and reports
// 7.
KuxErrorRef Name(const std::u16string& s, void* buf, std::int32_t cap, std::int32_t* written) {
  auto* u = static_cast<char16_t*>(buf);
  const std::int32_t n = std::min<std::int32_t>(std::int32_t(s.size()), cap - 1);
  std::copy(s.begin(), s.begin() + n, u);
  u[n] = 0;
  *written = n;
  return nullptr;
}
KuxErrorRef FontName(YWObject o, void* buf, std::int32_t cap, std::int32_t, std::int32_t* written) {
  return Name(F(o).font, buf, cap, written);
}
KuxErrorRef FamilyName(YWObject o, void* buf, std::int32_t cap, std::int32_t, std::int32_t* written) {
  if (F(o).familyFails) return Error();
  return Name(F(o).family, buf, cap, written);
}
KuxErrorRef FullName(YWObject o, void* buf, std::int32_t cap, std::int32_t, std::int32_t* written) {
  return Name(F(o).full, buf, cap, written);
}
// A null buffer only asks for the size. Otherwise at most the incoming size is copied, and either
// way the size becomes the full data length. Both kinds of call are counted, so fetching the data
// after asking its size counts as 2.
KuxErrorRef Cfma(YWObject o, void* buf, std::int32_t* size) {
  ++gCfmaCalls;
  const auto& data = F(o).cfma;
  if (buf)
    std::copy(data.begin(), data.begin() + std::min<std::int32_t>(*size, std::int32_t(data.size())),
              static_cast<unsigned char*>(buf));
  *size = std::int32_t(data.size());
  return nullptr;
}

class ComposedVqmFontTest : public ::testing::Test {
protected:
  void SetUp() override {
    lookup_ = Kux::Start();
    Kux::testing::ResetHooks();
    ASSERT_EQ(KuxServicesInit(lookup_), 1);
    const struct {
      const char* method;
      KuxProc p;
    } fakes[] = {
        {"GetFontTechnology", reinterpret_cast<KuxProc>(&Technology)},
        {"GetFontName", reinterpret_cast<KuxProc>(&FontName)},
        {"GetFamilyName", reinterpret_cast<KuxProc>(&FamilyName)},
        {"GetFullName", reinterpret_cast<KuxProc>(&FullName)},
        {"GetVQMCFMA", reinterpret_cast<KuxProc>(&Cfma)},
    };
    // Every entry of the dictionary table gets a procedure: the fake whose method name matches, or
    // the stub, which reports success and writes nothing.
    for (std::int32_t i = 0; i < TypewellFontDict::kCount; ++i) {
      const auto& e = kTypewellFontDictEntries[i];
      KuxProc p = reinterpret_cast<KuxProc>(&Stub);
      for (const auto& f : fakes)
        if (std::string(f.method) == e.method) p = f.p;
      ASSERT_EQ(KuxRegisterProcAddress(TypewellFontDict::kInterface, e.method, e.proc, p), 1);
    }
    // Reference counting belongs to a separate interface that the dictionary loop does not cover.
    ASSERT_EQ(
        KuxRegisterProcAddress("YWBaseInterface", "AddRef", "YWBaseAddRefProc", reinterpret_cast<KuxProc>(&AddRef)), 1);
    ASSERT_EQ(
        KuxRegisterProcAddress("YWBaseInterface", "Release", "YWBaseReleaseProc", reinterpret_cast<KuxProc>(&Release)),
        1);
  }
  void TearDown() override {
    // The fakes are unregistered while the services are still up, so none stays registered for the
    // next test.
    Kux::testing::Unregister(TypewellFontDict::kInterface);
    Kux::testing::Unregister("YWBaseInterface");
    KuxServicesTerminate();
  }
  ::KuxLookupProc lookup_ = nullptr;
};

// Each case answers as the steps say and releases the caller's reference
// once; CFMA data is asked only when the names differ.
TEST_F(ComposedVqmFontTest, Cases) {
  // The first four bytes are read with the lowest first: 01 00 01 00 is 1 + 65536 = 65537, just
  // over the limit. The fifth byte only makes the data longer than four bytes.
  const std::vector<unsigned char> above = {0x01, 0x00, 0x01, 0x00, 0xFF};    // 0x10001
  const std::vector<unsigned char> exactly = {0x00, 0x00, 0x01, 0x00, 0xFF};  // 0x10000
  // Same value as the first array, so only its length can make the answer false; the single
  // expected call shows that the size alone settles it.
  const std::vector<unsigned char> fourBytes = {0x01, 0x00, 0x01, 0x00};
  const struct {
    const char* what;
    FakeFont font;
    bool expected;
    int cfmaCalls;
  } cases[] = {
      {"three equal names", {4, u"VQM-Gothic", u"VQM-Gothic", u"VQM-Gothic", {}}, true, 0},
      {"technology 3", {3, u"VQM-Gothic", u"VQM-Gothic", u"VQM-Gothic", {}}, false, 0},
      {"no hyphen", {4, u"VQMGothic", u"VQMGothic", u"VQMGothic", {}}, false, 0},
      {"short name", {4, u"VQM", u"VQM", u"VQM", {}}, false, 0},
      {"CFMA above 0x10000", {4, u"VQM-Gothic", u"Gothic", u"Gothic W3", above}, true, 2},
      {"CFMA exactly 0x10000", {4, u"VQM-Gothic", u"Gothic", u"Gothic W3", exactly}, false, 2},
      {"CFMA of 4 bytes", {4, u"VQM-Gothic", u"Gothic", u"Gothic W3", fourBytes}, false, 1},
      {"family unreadable", {4, u"VQM-Gothic", u"Gothic", u"Gothic", above, false, true}, false, 0},
  };
  for (const auto& c : cases) {
    // A mutable copy, since the table is const and the handle is not.
    FakeFont font = c.font;
    gReleases = 0;
    gCfmaCalls = 0;
    EXPECT_EQ(TXK::IsComposedVqmFont(reinterpret_cast<YWObject>(&font)), c.expected) << c.what;
    EXPECT_EQ(gReleases, 1) << c.what;
    EXPECT_EQ(gCfmaCalls, c.cfmaCalls) << c.what;
  }
}

// An engine error of the technology query is raised, after the reference
// went.
TEST_F(ComposedVqmFontTest, EngineErrorRaisedAfterTheRelease) {
  // The last value makes the technology query fail. The names would otherwise give true, so the
  // exception can come only from that error, unlike an unreadable family name, which just answers
  // false.
  FakeFont font{4, u"VQM-Gothic", u"VQM-Gothic", u"VQM-Gothic", {}, true};
  gReleases = 0;
  EXPECT_THROW(TXK::IsComposedVqmFont(reinterpret_cast<YWObject>(&font)), CKuxError);
  EXPECT_EQ(gReleases, 1);
}

}  // namespace
