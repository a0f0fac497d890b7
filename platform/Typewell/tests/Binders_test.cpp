// The glue's newer tables bound against the running broker and font engine.
#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"

#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Kux_T_NMT;

namespace {

class RunningBindersTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QVT_FONT_DIRS", TYPEWELL_FIXTURES, 1);
    lookup_ = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup_));
    ASSERT_EQ(KuxServicesInit(lookup_), 1);
  }
  void TearDown() override { KuxServicesTerminate(); }
  ::KuxLookupProc lookup_ = nullptr;
};

// Every slot of the four tables binds to what the broker answers for its
// names, in list order and with the exact counts.
TEST_F(RunningBindersTest, FourTablesBindWithTheirCounts) {
  ASSERT_TRUE(BindKuxSharedBuffV3Procs(1));
  ASSERT_TRUE(BindTypewellFontDictProcs(1));
  ASSERT_TRUE(BindTypewellFontSetProcs(1));
  ASSERT_TRUE(BindTypewellFontInstanceProcs(1));
  const struct {
    const char* iface;
    const KuxProcEntry* entries;
    int32_t count;
    KuxProc* table;
  } tables[] = {
      {"KuxSharedBuffInterface", kKuxSharedBuffV3Entries, 6, reinterpret_cast<KuxProc*>(KuxSharedBuffV3ProcsTable())},
      {"YWFontDictInterface", kTypewellFontDictEntries, 192, TypewellFontDictProcsTable()},
      {"YWFontSetInterface", kTypewellFontSetEntries, 22, TypewellFontSetProcsTable()},
      {"YWFontInstanceInterface", kTypewellFontInstanceEntries, 16, TypewellFontInstanceProcsTable()},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.iface);
    EXPECT_STREQ(t.entries[t.count].method, "");
    EXPECT_STRNE(t.entries[t.count - 1].method, "");
    for (int32_t i = 0; i < t.count; ++i)
      EXPECT_EQ(reinterpret_cast<void*>(t.table[i]), Kux::Lookup(t.iface, t.entries[i].method, t.entries[i].proc))
          << t.entries[i].method;
  }
}

// The set's SWF device-font lookup is there and answers "not supported".
TEST_F(RunningBindersTest, DeviceFontLookupIsNotSupported) {
  KuxProc* t = GetTypewellFontSetProcs();
  ASSERT_NE(t, nullptr);
  auto p = reinterpret_cast<KuxErrorRef (*)()>(t[TypewellFontSet::kSWFDeviceFontLookup]);
  KuxErrorRef e = p();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Kux::testing::ErrorMessage(e), "not supported: SWFDeviceFontLookup");
  EXPECT_EQ(Kux::testing::ErrorComponent(e), "Typewell");
  try {
    KuxCheck(e);
  } catch (const CKuxError&) {
  }
}

}  // namespace

namespace {
// A new font set and a font found come with the caller's count, which the
// glue's holders adopt: nothing stays alive after them.
TEST_F(RunningBindersTest, HoldersAdoptTheEnginesAnswers) {
  const int32_t before = Typewell::testing::LiveObjects();
  {
    CKuxTypewellFontSet set(uint8_t(1));
    ASSERT_FALSE(set.IsEmpty());
    for (bool simple : {true, false}) {
      CKuxTypewellObject font;
      CKuxStringAtom name;
      if (simple)
        TypewellFontSetFindFontSimple(set, "FixtureSans-Regular", font, name);
      else
        TypewellFontSetFindFont(set, "FixtureSans-Regular", font, name, 0x40000000, 0, 0x40000000);
      EXPECT_FALSE(font.IsEmpty()) << simple;
    }
  }
  EXPECT_EQ(Typewell::testing::LiveObjects(), before);
}
}  // namespace
