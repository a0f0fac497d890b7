// The newer binders, the version-3 shared buffer, the glue shutdown, the
// floating-point control scope and the processor probe.
#include "glue_test_support.h"

#include "Win32/Processor.h"

#include <cpuid.h>
#include <xmmintrin.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

KuxErrorRef Stub() { return nullptr; }

// ---- binding ----------------------------------------------------------------------

class BinderTest : public GlueTest {
protected:
  void Register(const char* skip) {
    for (int32_t i = 0; i < TypewellFontInstance::kCount; ++i) {
      const auto& e = kTypewellFontInstanceEntries[i];
      if (skip && std::strcmp(e.method, skip) == 0) continue;
      ASSERT_EQ(
          KuxRegisterProcAddress(TypewellFontInstance::kInterface, e.method, e.proc, reinterpret_cast<KuxProc>(&Stub)),
          1);
    }
  }
  void TearDown() override {
    Kux::testing::Unregister(TypewellFontInstance::kInterface);
    GlueTest::TearDown();
  }
};

// Binding walks the list from its last entry and stops at the first name the
// broker does not know, with the slots above it filled and none below.
TEST_F(BinderTest, BindingStopsAtTheFirstUnknownNameFromTheLast) {
  Register("GetWidth");  // slot 9
  KuxProc* table = TypewellFontInstanceProcsTable();
  std::memset(static_cast<void*>(table), 0, sizeof(KuxProc) * TypewellFontInstance::kCount);
  Kux::testing::RecordLookups(true);
  EXPECT_FALSE(BindTypewellFontInstanceProcs(1));
  const auto looked = Kux::testing::RecordedLookups();
  Kux::testing::RecordLookups(false);
  ASSERT_EQ(looked.size(), 7u);
  for (size_t k = 0; k < looked.size(); ++k) {
    const auto& e = kTypewellFontInstanceEntries[15 - k];
    EXPECT_EQ(looked[k].method, e.method);
    EXPECT_EQ(looked[k].proc, e.proc);
    EXPECT_EQ(looked[k].found, k + 1 < looked.size()) << e.method;
  }
  for (int32_t i = 0; i < TypewellFontInstance::kCount; ++i)
    EXPECT_EQ(table[i] != nullptr, i > TypewellFontInstance::kGetWidth) << i;

  Register(nullptr);
  EXPECT_TRUE(BindTypewellFontInstanceProcs(0));
  for (int32_t i = 0; i < TypewellFontInstance::kCount; ++i) EXPECT_NE(table[i], nullptr) << i;
}

// The newer lists: their lengths, the additions in place and the names off
// the rule.
TEST_F(BinderTest, NewerListsCarryTheirAdditions) {
  EXPECT_EQ(TypewellFontDict::kCount, 192);
  EXPECT_EQ(TypewellFontSet::kCount, 22);
  EXPECT_EQ(TypewellFontInstance::kCount, 16);
  const struct {
    const KuxProcEntry* entries;
    int32_t index;
    const char* method;
    const char* proc;
  } cases[] = {
      {kKuxSharedBuffV3Entries, 0, "NewBuffer", "KuxSharedBuffNewBufferV3Proc"},
      {kKuxSharedBuffV3Entries, 1, "DeleteUnowned", "KuxSharedBuffDelUnownedProc"},
      {kKuxSharedBuffV3Entries, 5, "GetSize", "KuxSharedBuffGetSizeProc"},
      {kTypewellFontDictEntries, 6, "Type3FontInfoGetNthGlyphInfo", "YWType3FontInfoGetNthGlyphInfo"},
      {kTypewellFontDictEntries, 42, "CSSFontDescriptionsGetNthFontDescription",
       "CSSFontDescriptionsGetNthFontDescriptionProc"},
      {kTypewellFontDictEntries, 57, "FontValuesSetCSSFontProperties", "YWFontValuesSetCSSFontPropertiesProc"},
      {kTypewellFontDictEntries, 58, "NewFont", "YWFontDictNewFontProcV2"},
      {kTypewellFontDictEntries, 59, "NewSizedStreamFont", "YWFontDictNewSizedStreamFontProc"},
      {kTypewellFontDictEntries, 66, "NewSubstituteFont", "YWFontDictNewSubstituteFontProcV2"},
      {kTypewellFontDictEntries, 82, "GetSWFFontDesc", "YWFontDictGetSWFFontDescProc"},
      {kTypewellFontDictEntries, 101, "GetVendorID", "YWFontDictGetVendorIDProc"},
      {kTypewellFontDictEntries, 119, "GetVRNHorizontalMetrics", "YWFontDictGetVRNHorizontalMetricsProc"},
      {kTypewellFontDictEntries, 171, "IsProcessFeaturesCompatible", "YWFontDictIsProcessFeaturesCompatibleProc"},
      {kTypewellFontDictEntries, 181, "IsScriptPresent", "YWFontDictIsScriptPresentProc"},
      {kTypewellFontDictEntries, 182, "IsFeaturePresent", "YWFontDictIsFeaturePresentProc"},
      {kTypewellFontDictEntries, 188, "StreamForLayout", "YWFontDictStreamForLayoutProc"},
      {kTypewellFontDictEntries, 189, "FontValuesSetFamilyName", "YWFontValuesSetFamilyNameProc"},
      {kTypewellFontDictEntries, 190, "FontValuesSetStyleName", "YWFontValuesSetStyleNameProc"},
      {kTypewellFontDictEntries, 191, "FontValuesSetFullName", "YWFontValuesSetFullNameProc"},
      {kTypewellFontSetEntries, 0, "NewProc", "YWFontSetNewProc"},
      {kTypewellFontSetEntries, 1, "NewProcLink", "YWFontSetNewProcLink"},
      {kTypewellFontSetEntries, 3, "AddSystemFontSet", "YWFontSetAddSystemProc"},
      {kTypewellFontSetEntries, 11, "SWFDeviceFontLookup", "YWFontSetSWFDeviceFontLookupProc"},
      {kTypewellFontSetEntries, 21, "Sync", "YWFontSetSyncProc"},
      {kTypewellFontInstanceEntries, 0, "NewFontInstance", "YWFontInstanceNewFontInstanceProcV3"},
      {kTypewellFontInstanceEntries, 8, "GetGlyphIDs", "YWFontInstanceGetGlyphIDsProcV2"},
      {kTypewellFontInstanceEntries, 13, "ApplyFeatures", "YWFontInstanceApplyFeaturesProcV2"},
      {kTypewellFontInstanceEntries, 14, "ProcessFeatures", "YWFontInstanceProcessFeaturesProc"},
      {kTypewellFontInstanceEntries, 15, "GetRasterWarningInfo", "YWFontInstanceGetRasterWarningInfoProc"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.entries[c.index].method, c.method) << c.index;
    EXPECT_STREQ(c.entries[c.index].proc, c.proc) << c.method;
  }
}

// ---- version-3 shared buffers -----------------------------------------------------

std::vector<std::string> g_log;
int g_data = 0;
void ReleaseData(void* data) { g_log.push_back(data == &g_data ? "release data" : "release other"); }

using SharedBufferV3Test = GlueTest;

// A buffer the broker allocates; the table is looked up again only after
// the broker's unregister count has moved; data given is released with the
// buffer.
TEST_F(SharedBufferV3Test, MakesBuffersAndRebindsWhenTheCountMoves) {
  g_log.clear();
  KuxSharedBuffRef b = KuxNewSharedBufferV3(64);
  ASSERT_NE(b, nullptr);
  KuxSharedBuffV3Procs* t = GetKuxSharedBuffV3Procs();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetSize(b), 64u);
  EXPECT_NE(t->GetBuffer(b), nullptr);
  t->Release(b);

  const uint64_t lookups = Kux::testing::LookupCount();
  KuxSharedBuffRef owned = KuxNewSharedBufferV3(8, &g_data, &ReleaseData);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(Kux::testing::LookupCount(), lookups);
  EXPECT_TRUE(g_log.empty());
  t->Release(owned);
  EXPECT_EQ(g_log, std::vector<std::string>{"release data"});

  MoveCounter();
  const uint64_t moved = Kux::testing::LookupCount();
  b = KuxNewSharedBufferV3(4);
  EXPECT_EQ(Kux::testing::LookupCount(), moved + 6);
  t->Release(b);
}

// A failed re-binding raises "Missing Interface" of "Kux" and a null answer
// std::bad_alloc; either way the caller's data is released first.
TEST_F(SharedBufferV3Test, FailuresReleaseTheCallersDataFirst) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "null answer");
    g_log.clear();
    if (missing) {
      Kux::testing::Hide("KuxSharedBuffInterface", "NewBuffer");
      MoveCounter();
    } else {
      Kux::testing::FailNextNewBuffer();
    }
    KuxSharedBuffRef b = nullptr;
#if KUX_THROWS
    try {
      b = KuxNewSharedBufferV3(16, &g_data, &ReleaseData);
      g_log.push_back("returned");
    } catch (const CKuxError& e) {
      g_log.push_back(std::string("CKuxError ") + e.what());
      EXPECT_EQ(Kux::testing::ErrorComponent(e.Get()), "Kux");
    } catch (const std::bad_alloc&) {
      g_log.push_back("bad_alloc");
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"release data", missing ? "CKuxError Missing Interface" : "bad_alloc"}));
#else
    b = KuxNewSharedBufferV3(16, &g_data, &ReleaseData);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(g_log, std::vector<std::string>{"release data"});
#endif
    EXPECT_EQ(b, nullptr);
    Kux::testing::UnhideAll();
    MoveCounter();
  }
}

// ---- glue shutdown ----------------------------------------------------------------

// Appends the broker calls recorded so far, then the entry itself, so the
// glue's own steps and the broker's land in one ordered log.
void Log(const std::string& entry) {
  for (const auto& c : Kux::testing::RecordedCalls()) g_log.push_back(c.proc);
  if (!entry.empty()) g_log.push_back(entry);
}

class LoggingPurge : public KuxPurgeClient {
public:
  int32_t Purge() override {
    Log("purge");
    return 0;
  }
};
class LoggingTerminator : public LazyTerminate {
public:
  explicit LoggingTerminator(std::string name) : fName(std::move(name)) {}
  void Terminate() override { Log(fName + ".term"); }

private:
  std::string fName;
};

class ShutdownTest : public ::testing::Test {
protected:
  void SetUp() override {
    lookup_ = Kux::Start();
    Kux::testing::ResetHooks();
    KuxServicesTerminate();
    g_log.clear();
  }
  void TearDown() override {
    Kux::testing::StopRecordingCalls();
    Kux::testing::ResetHooks();
    KuxServicesTerminate();
  }
  ::KuxLookupProc lookup_ = nullptr;
};

// The five steps in order: the purge callback leaves the cache, clients
// purge, terminators terminate (head first), the two held errors go, and the
// lookup is cleared; a second shutdown then does nothing.
TEST_F(ShutdownTest, StepsRunInOrder) {
  LoggingPurge purge;
  LoggingTerminator a("a");
  LoggingTerminator b("b");  // head of the list
  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  Kux::testing::RecordCalls({"KuxCacheAddRemoveClientPurgeProcV2", "KuxErrorReleaseProc"});
  KuxGlueShutdown();
  Log("");
  const std::vector<std::string> expected = {
      "KuxCacheAddRemoveClientPurgeProcV2", "purge", "b.term", "a.term", "KuxErrorReleaseProc", "KuxErrorReleaseProc"};
  EXPECT_EQ(g_log, expected);
  EXPECT_FALSE(KuxServicesStarted());
  g_log.clear();
  KuxGlueShutdown();
  Log("");
  EXPECT_TRUE(g_log.empty());
}

// Without a lookup procedure the shutdown does nothing, terminators or not.
TEST_F(ShutdownTest, NothingWithoutALookup) {
  LoggingPurge purge;
  LoggingTerminator a("a");
  Kux::testing::RecordCalls({"*"});
  KuxGlueShutdown();
  Log("");
  EXPECT_TRUE(g_log.empty());
}

// ---- floating-point control scope -------------------------------------------------

#if defined(__i386__) || defined(__x86_64__)
uint16_t X87() {
  uint16_t w;
  __asm__ __volatile__("fnstcw %0" : "=m"(w));
  return w;
}
void SetX87(uint16_t w) { __asm__ __volatile__("fldcw %0" : : "m"(w)); }

constexpr uint16_t kPrecisionAndRounding = 0x0F00;
constexpr uint16_t kSingleDown = 0x0400;  // 24-bit precision, toward minus infinity
constexpr uint32_t kSseRounding = 0x6000, kSseDown = 0x2000, kFlushToZero = 0x8000;

// (4, round down, no SSE) sets single precision and downward rounding and
// restores the previous word on a normal exit and when an exception passes;
// MXCSR is left alone.
TEST(FloatControlScopeTest, SetsAndRestoresTheX87Word) {
  const uint16_t before = X87();
  const uint32_t mxcsr = _mm_getcsr();
  {
    FloatControlScope scope(4, true, false);
    EXPECT_EQ(X87() & kPrecisionAndRounding, kSingleDown);
    EXPECT_EQ(X87() & ~kPrecisionAndRounding, before & ~kPrecisionAndRounding);
    EXPECT_EQ(_mm_getcsr(), mxcsr);
  }
  EXPECT_EQ(X87(), before);
  try {
    FloatControlScope scope(4, true, false);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(X87(), before);
  {
    FloatControlScope scope(0, false, false);  // 53-bit, nearest
    EXPECT_EQ(X87() & kPrecisionAndRounding, 0x0200);
  }
  EXPECT_EQ(X87(), before);
}

// A word that already holds what the scope asks is neither changed nor
// restored: a change made inside the scope survives it.
TEST(FloatControlScopeTest, NoChangeMeansNoRestore) {
  const uint16_t before = X87();
  SetX87(uint16_t((before & ~kPrecisionAndRounding) | kSingleDown));
  {
    FloatControlScope scope(4, true, false);
    SetX87(uint16_t(before | 0x0C00));  // toward zero
  }
  EXPECT_EQ(X87() & kPrecisionAndRounding, (before | 0x0C00) & kPrecisionAndRounding);
  SetX87(before);
}

// With alsoSse on a processor with SSE, MXCSR gets flush-to-zero and
// downward rounding and is restored; without SSE it is left untouched.
TEST(FloatControlScopeTest, SseWordFollowsTheProbe) {
  const KuxProcessorProbe saved = gKuxProcessorProbe;
  const uint32_t mxcsr = _mm_getcsr();
  if (gKuxProcessorProbe.sse) {
    {
      FloatControlScope scope(4, true, true);
      EXPECT_EQ(_mm_getcsr() & (kSseRounding | kFlushToZero), kSseDown | kFlushToZero);
    }
    EXPECT_EQ(_mm_getcsr(), mxcsr);
  }
  gKuxProcessorProbe.sse = gKuxProcessorProbe.sse2 = gKuxProcessorProbe.sse3 = 0;
  {
    FloatControlScope scope(4, true, true);
    EXPECT_EQ(_mm_getcsr(), mxcsr);
  }
  gKuxProcessorProbe = saved;
}

// After XP the system's answers (SSE3 0); an older system reaches the
// identification instruction, which also gives SSE3 from ECX bit 0.
TEST(ProcessorProbeTest, BothBranches) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
  ProbeProcessor();
  EXPECT_EQ(gKuxProcessorProbe.mmx, (d >> 23) & 1);
  EXPECT_EQ(gKuxProcessorProbe.sse, (d >> 25) & 1);
  EXPECT_EQ(gKuxProcessorProbe.sse2, (d >> 26) & 1);
  EXPECT_EQ(gKuxProcessorProbe.sse3, 0);
  EXPECT_EQ(gKuxProcessorProbe.architecture,
            sizeof(void*) == 8 ? Win32::PROCESSOR_ARCHITECTURE_AMD64 : Win32::PROCESSOR_ARCHITECTURE_INTEL);
  for (uint8_t r : gKuxProcessorProbe.reserved) EXPECT_EQ(r, 0);

  Win32::testing::SetVersionForTesting(5, 0, Win32::VER_PLATFORM_WIN32_NT);
  ProbeProcessor();
  Win32::testing::SetVersionForTesting(0, 0, 0);
  EXPECT_EQ(gKuxProcessorProbe.mmx, (d >> 23) & 1);
  EXPECT_EQ(gKuxProcessorProbe.sse, (d >> 25) & 1);
  EXPECT_EQ(gKuxProcessorProbe.sse2, (d >> 26) & 1);
  EXPECT_EQ(gKuxProcessorProbe.sse3, c & 1);

  Win32::testing::SetVersionForTesting(0, 0, 0, true);
  ProbeProcessor();
  Win32::testing::SetVersionForTesting(0, 0, 0);
  EXPECT_EQ(gKuxProcessorProbe.sse, 0);
  EXPECT_EQ(gKuxProcessorProbe.architecture != 0 || sizeof(void*) == 4, true);
  ProbeProcessor();
}
#endif

}  // namespace
