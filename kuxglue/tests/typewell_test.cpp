// The font-engine tables bound against a test component that registers a
// stub under every name.
#include "glue_test_support.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// ProcFor hands this out for a procedure name that kSpecial does not list. A null error reference
// stands for success, here and in the other test procedures.
KuxErrorRef Stub() { return nullptr; }

// Its address alone matters: both creation stubs answer it as the engine object, so a test can
// recognise the object by comparing pointers. Its value is not read.
int g_object = 0;
// AddRef answers the same object and Release does nothing, so holders can take and drop counts on
// g_object, which is static and must not be freed.
YWObject TestAddRef(YWObject o) { return o; }
void TestRelease(YWObject) {}
// Id 99 is the one refused id: the error comes back and *out is not written. Any other id succeeds
// with g_object.
KuxErrorRef TestNewEncoding(YWObject* out, int32_t id) {
  if (id == 99) return static_cast<KuxErrorRef>(KuxBrokerNewErrorWithID("unknown encoding", "Typewell", 4));
  *out = reinterpret_cast<YWObject>(&g_object);
  return nullptr;
}
KuxErrorRef TestNewFontSet(YWObject* out, uint8_t) {
  *out = reinterpret_cast<YWObject>(&g_object);
  return nullptr;
}
// Finding nothing is a success here: the error is null and both out-parameters are set to null, so
// the caller has to look at them and not at the error alone.
KuxErrorRef TestFindSimpleNothing(YWObject, const char*, YWObject* font, KuxStringAtomRef* name) {
  *font = nullptr;
  *name = nullptr;
  return nullptr;
}
// Filled by TestFindNothing in the order script, variant, technology, and read back in
// FontSetLookupThatFindsNothing.
int32_t g_findFilters[3];
KuxErrorRef TestFindNothing(YWObject, const char*, YWObject* font, KuxStringAtomRef* name, int32_t script,
                            int32_t variant, int32_t technology) {
  g_findFilters[0] = script;
  g_findFilters[1] = variant;
  g_findFilters[2] = technology;
  *font = nullptr;
  *name = nullptr;
  return nullptr;
}
KuxErrorRef TestGetNumText(KuxContainer, int32_t* n) {
  *n = 3;
  return nullptr;
}

struct Special {
  const char* proc;
  KuxProc p;
};
// Keyed by procedure name, not by method name. The casts erase the signatures, so a caller must go
// back to the real signature before calling through such a pointer.
const Special kSpecial[] = {
    {"YWBaseAddRefProc", reinterpret_cast<KuxProc>(&TestAddRef)},
    {"YWBaseReleaseProc", reinterpret_cast<KuxProc>(&TestRelease)},
    {"YWEncodingNewFromPreDefEncodingProc", reinterpret_cast<KuxProc>(&TestNewEncoding)},
    {"YWFontSetNewProc", reinterpret_cast<KuxProc>(&TestNewFontSet)},
    {"YWFontSetFindFontProc", reinterpret_cast<KuxProc>(&TestFindNothing)},
    {"YWFontSetFindFontSimpleProc", reinterpret_cast<KuxProc>(&TestFindSimpleNothing)},
    {"YWTextListGetNumTextProc", reinterpret_cast<KuxProc>(&TestGetNumText)},
};

KuxProc ProcFor(const char* proc) {
  for (const auto& s : kSpecial)
    if (std::strcmp(s.proc, proc) == 0) return s.p;
  return reinterpret_cast<KuxProc>(&Stub);
}

// With skip null the whole table is registered; otherwise the one method of that name is left out,
// which gives an incomplete interface. A failed ASSERT_EQ leaves this helper only, and the calling
// test runs on.
void RegisterEntries(const char* iface, const KuxProcEntry* e, int32_t n, const char* skip = nullptr) {
  for (int32_t i = 0; i < n; ++i)
    if (!skip || std::strcmp(e[i].method, skip) != 0) {
      ASSERT_EQ(KuxRegisterProcAddress(iface, e[i].method, e[i].proc, ProcFor(e[i].proc)), 1);
    }
}

class TypewellTest : public GlueTest {
protected:
  // The base set-up runs first and the tables are registered after it; TearDown undoes the two
  // steps in the opposite order.
  void SetUp() override {
    GlueTest::SetUp();
    for (const auto& t : kTypewellTables) RegisterEntries(t.iface, t.entries, t.count);
  }
  void TearDown() override {
    for (const auto& t : kTypewellTables) Kux::testing::Unregister(t.iface);
    GlueTest::TearDown();
  }
};

TEST_F(TypewellTest, AllTablesBindWithTheirCounts) {
  const std::map<std::string, int32_t> counts = {{"YWGDICacheInterface", 1},
                                                 {"YWNewTextInterface", 4},
                                                 {"YWNewTextListInterface", 2},
                                                 {"YWNewTextWithCTMListInterface", 2},
                                                 {"YWBaseInterface", 2},
                                                 {"YWFontDictInterface", 192},
                                                 {"YWCMapInterface", 6},
                                                 {"YWEncodingInterface", 15},
                                                 {"YWNewPSEmitterInterface", 1},
                                                 {"YWFontSetInterface", 22},
                                                 {"YWFamilyInterface", 2},
                                                 {"YWFamilyListInterface", 5},
                                                 {"YWPSFontGeneratorInterface", 5},
                                                 {"YWFontInstanceInterface", 16},
                                                 {"YWTranslatorInterface", 5},
                                                 {"YWUniSupportInterface", 2},
                                                 {"YWUniPropertiesInterface", 12},
                                                 {"YWGlyphAccessInterface", 7},
                                                 {"YWRasterWarningInterface", 6},
                                                 {"YWFeatureHarvestInterface", 3},
                                                 {"YWCustomKernInterface", 11}};
  // Equal sizes catch a table added without a count here, and counts.at throws for a table whose
  // name the map does not hold.
  ASSERT_EQ(std::size(kTypewellTables), counts.size());
  for (const auto& t : kTypewellTables) {
    SCOPED_TRACE(t.iface);
    EXPECT_EQ(t.count, counts.at(t.iface));
    KuxProc* table = t.accessor();
    ASSERT_NE(table, nullptr);
    // Slot i must hold what is registered under the names of entry i, so the order of the entries
    // is part of what is checked.
    for (int32_t i = 0; i < t.count; ++i)
      EXPECT_EQ(reinterpret_cast<void*>(table[i]), Kux::Lookup(t.iface, t.entries[i].method, t.entries[i].proc));
  }
  EXPECT_EQ(_t_YWTextInterface::kCount, 22);
  EXPECT_EQ(_t_YWTextListInterface::kCount, 5);
  EXPECT_EQ(_t_YWTextWithCTMListInterface::kCount, 3);
  EXPECT_EQ(_t_YWPSEmitterInterface::kCount, 8);
}

// The first entry with the method's name decides: it answers whether that entry has the expected
// procedure. An unknown method gives false, the same as a wrong procedure.
bool HasProc(const KuxProcEntry* e, int32_t n, const char* method, const char* proc) {
  for (int32_t i = 0; i < n; ++i)
    if (std::strcmp(e[i].method, method) == 0) return std::strcmp(e[i].proc, proc) == 0;
  return false;
}

// The names off the rule, written out once more by hand.
TEST_F(TypewellTest, NamesOffTheRule) {
  struct Case {
    const KuxProcEntry* entries;
    int32_t count;
    const char* method;
    const char* proc;
  } cases[] = {
      {kTypewellNewTextEntries, 4, "NewText", "YWNewTextProcV3"},
      {kTypewellNewTextEntries, 4, "NewFontInstCPText", "YWNewTextFontInstanceCPProcV2"},
      {kTypewellFontSetEntries, 22, "AddSystemFontSet", "YWFontSetAddSystemProc"},
      {kTypewellFamilyListEntries, 5, "GetNumFamilies", "YWFamilyListGetNumFamsProc"},
      {kTypewellFontInstanceEntries, 16, "ApplyFeatures", "YWFontInstanceApplyFeaturesProcV2"},
      {kTypewellFontDictEntries, 192, "Type3FontInfoGetNthGlyphInfo", "YWType3FontInfoGetNthGlyphInfo"},
      {kTypewellFontDictEntries, 192, "CSSFontDescriptionsGetNthFontDescription",
       "CSSFontDescriptionsGetNthFontDescriptionProc"},
      {kTypewellFontDictEntries, 192, "NewFont", "YWFontDictNewFontProcV2"},
      {kTypewellFontDictEntries, 192, "FallbackFontSetNewCSS", "YWFallbackFontSetNewCSSProc"},
      {kTypewellFontDictEntries, 192, "GetFontName", "YWFontDictGetFontNameProc"},
      {k_t_YWTextInterfaceEntries, 22, "GetGlyphs", "YWTextGetGlyphsV2"},
      {k_t_YWTextInterfaceEntries, 22, "GetFont", "YWTextGetFont"},
      {k_t_YWTextListInterfaceEntries, 5, "GetTextImage", "YWTextListGetTextImageV2"},
      {k_t_YWPSEmitterInterfaceEntries, 8, "EmitPS", "YWPSEmitterEmitPSProcV2"},
      {kTypewellCMapEntries, 6, "GetName", "YWCMapGetNameProc"},
  };
  for (const auto& c : cases) EXPECT_TRUE(HasProc(c.entries, c.count, c.method, c.proc)) << c.method;
  // Index 191 is the last of the 192 counted entries. The array runs one further, to a pair with
  // an empty method name that the count leaves out.
  EXPECT_STREQ(kTypewellFontDictEntries[191].method, "FontValuesSetFullName");
  EXPECT_STREQ(kTypewellFontDictEntries[192].method, "");  // the closing pair
}

TEST_F(TypewellTest, RejectedEncodingThrowsTheEnginesError) {
  EXPECT_EQ(TypewellNewPredefinedEncoding(1), reinterpret_cast<YWObject>(&g_object));
#if KUX_THROWS
  try {
    TypewellNewPredefinedEncoding(99);
    // Without this line a call that returned normally would pass, since the expectations stand in
    // the catch block.
    ADD_FAILURE() << "no error";
  } catch (const CKuxError& e) {
    EXPECT_STREQ(e.what(), "unknown encoding");
    EXPECT_TRUE(e.Is("Typewell", 4));
  }
#else
  EXPECT_EQ(TypewellNewPredefinedEncoding(99), nullptr);
#endif
}

TEST_F(TypewellTest, FontSetLookupThatFindsNothing) {
  // The cast keeps the zero an integer; a bare literal 0 could also convert to a null pointer.
  CKuxTypewellFontSet set(uint8_t(0));
  ASSERT_FALSE(set.IsEmpty());
  CKuxTypewellObject font;
  // The name starts out filled, so finding it empty below shows that the lookup replaced it with
  // the engine's null answer.
  CKuxStringAtom name("previous");
  EXPECT_NO_THROW(TypewellFontSetFindFont(set, "Nothing", font, name, 3, 4, 0x40000000));
  EXPECT_TRUE(font.IsEmpty());
  EXPECT_TRUE(name.IsEmpty());
  // The engine's FindFont takes the three filters after the out-parameters.
  EXPECT_EQ(g_findFilters[0], 3);
  EXPECT_EQ(g_findFilters[1], 4);
  EXPECT_EQ(g_findFilters[2], 0x40000000);
}

TEST_F(TypewellTest, TextListNeedsGetTextImage) {
  // Four of the five methods are registered. The container itself can still be made; it is the
  // list's constructor that refuses it because GetTextImage cannot be bound.
  RegisterEntries("GlueTextListInterface", k_t_YWTextListInterfaceEntries, 5, "GetTextImage");
  KuxContainerRef c(KuxNewFullContainer(nullptr, "TL", "GlueTextListInterface", nullptr), true);
  EXPECT_KUX_ERROR(CKuxTypewellTextList list(c.Get()), "invalid container");
  RegisterEntries("GlueFullTextListInterface", k_t_YWTextListInterfaceEntries, 5);
  KuxContainerRef full(KuxNewFullContainer(nullptr, "TL", "GlueFullTextListInterface", nullptr), true);
  CKuxTypewellTextList list(full.Get());
  // The 3 comes from TestGetNumText, so the holder called through the table bound from this
  // container.
  EXPECT_EQ(list.GetNumText(), 3);
  // TearDown unregisters the interfaces of kTypewellTables; these two names belong to this test,
  // which has to remove them itself.
  Kux::testing::Unregister("GlueTextListInterface");
  Kux::testing::Unregister("GlueFullTextListInterface");
}

}  // namespace
