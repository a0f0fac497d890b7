// The graphics-manager tables bound against the graphics-manager stand-in.
#include "glue_test_support.h"
#include "Zplg/Zplg.h"

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

class ZplgTest : public GlueTest {
protected:
  void SetUp() override {
    GlueTest::SetUp();
    // Taken before Zplg::Start, so containers made by the start-up count as leaks too if Stop does
    // not release them.
    containersBefore_ = Kux::testing::LiveContainers();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
  }
  void TearDown() override {
    Kux::testing::UnhideAll();
    Zplg::Stop();
    // The braced list is deduced from two pointers, so both functions must return a reference to
    // the same list type. Both lists are emptied before the live count is compared.
    for (auto& l : {&KuxZplgPortList(), &KuxZplgVirtualImageTileList()}) l->DeleteAll();
    EXPECT_EQ(Kux::testing::LiveContainers(), containersBefore_);
    GlueTest::TearDown();
  }
  int64_t containersBefore_ = 0;
};

const KuxZplgTableInfo& Table(const char* iface) {
  for (const auto& t : kZplgTables)
    if (std::strcmp(t.iface, iface) == 0) return t;
  // An unknown name is recorded as a failure, and the first table is returned so that the
  // reference stays valid and the caller can finish.
  ADD_FAILURE() << "no table " << iface;
  return kZplgTables[0];
}

// The accessor's answer, with a CKuxError (a missing procedure in the
// throwing builds) taken as null.
KuxProc* Access(KuxProc* (*accessor)()) {
#if KUX_THROWS
  try {
    return accessor();
  } catch (const CKuxError&) {
    return nullptr;
  }
#else
  return accessor();
#endif
}

TEST_F(ZplgTest, EveryInterfaceBindsAgainstTheStandIn) {
  ASSERT_EQ(std::size(kZplgTables), 91u);
  for (const auto& t : kZplgTables) {
    KuxProc* table = t.accessor();
    ASSERT_NE(table, nullptr) << t.iface;
    // The accessor answers the table's own storage, not a copy, which is why other tests can write
    // to info.table() and see the effect through the accessor.
    EXPECT_EQ(table, t.table()) << t.iface;
    for (int32_t i = 0; i < t.count; ++i)
      EXPECT_EQ(reinterpret_cast<void*>(table[i]), Kux::Lookup(t.iface, t.entries[i].method, t.entries[i].proc))
          << t.iface << " " << t.entries[i].method;
  }
  // A sample of eleven tables with counts written by hand. The loop above takes its count from the
  // table itself and so could not notice a lost entry.
  const std::map<std::string, int32_t> counts = {
      {"ZplgNewColorProfileInterface", 8}, {"ZplgColorSpaceInterface", 37},
      {"ZplgImageInterface", 27},          {"ZplgPaintInterface", 27},
      {"ZplgUtilsInterface", 36},          {"ZplgRasterPortInterface", 35},
      {"GPLineUtilsInterface", 23},        {"GPLineMgrInterface", 33},
      {"ZplgGraphicInterface", 37},        {"ZplgNewStrokeParameterInterface", 2},
      {"ZplgDisplayListInterface", 1}};
  for (const auto& [iface, n] : counts) EXPECT_EQ(Table(iface.c_str()).count, n) << iface;
}

// Names off the rules, typed here apart from the catalogue.
TEST_F(ZplgTest, NamesOffTheRulesBindToTheirProcedures) {
  struct Case {
    const char *iface, *method, *proc;
  };
  // The version mark has no fixed place: GetIntent ends in "ProcV2", GetImageParameters in
  // "V4Proc", and GetColorSpace of the image interface in "V3" without "Proc". Such names cannot
  // be derived from the method and must be spelled out.
  const Case cases[] = {
      {"ZplgColorProfileInterface", "GetColorSpaceFamily", "ZplgColorProfileGetFamilyProc"},
      {"ZplgColorProfileInterface", "GetIntent", "ZplgColorProfileGetIntentProcV2"},
      {"ZplgImageInterface", "GetColorSpace", "ZplgImageGetColorSpaceV3"},
      {"ZplgNewFunctionInterface", "NewSampledFunction", "ZplgNewSampledFunctionProcV3"},
      {"NewGPLineSegmentInterface", "NewExternalGPLineSegment", "NewExternalGPLineSegmentProcV3"},
      {"ZplgNewGraphixToGStatePortInterface", "NewPort", "ZplgNewGraphixToGStatePortProcV2"},
      {"ZplgPaintInterface", "GetImageParameters", "ZplgPaintGetImageParametersV4Proc"},
      {"ZplgFlatteningPortInterface", "NewFlatPort", "ZplgFlatteningPortNewPortProc"},
      {"ZplgFlatSettingsInterface", "SetMinimumStrokePath", "ZplgFlatSettingsSetMinStrokePathProc"},
      {"ZplgNewColorProfileInterface", "NewRGBProfile", "ZplgNewColorProfileRGBProcV7"},
      {"ZplgFlatSettingsInterface", "SetFlattenerEventsHandler20", "ZplgFlatSettingsSetFlattenerEventsHandler20Proc"},
      {"ZplgMultiPlexPortInterface", "NullPort", "ZplgMultiPlexPortNullPortV2Proc"},
      {"ZplgUtilsInterface", "SetUncalProfilePolicy", "ZplgUtilsSetUncalProfilePolicyV3"},
      {"ZplgNewHalftoneListInterface", "NewHalftoneList", "ZplgNewHalftoneListProcV2"},
  };
  for (const auto& c : cases) {
    const KuxZplgTableInfo& t = Table(c.iface);
    void* registered = Kux::Lookup(c.iface, c.method, c.proc);
    ASSERT_NE(registered, nullptr) << c.proc;
    KuxProc* table = t.accessor();
    ASSERT_NE(table, nullptr);
    // Without this flag a method that the table does not contain would pass, because the loop
    // would then compare nothing.
    bool found = false;
    for (int32_t i = 0; i < t.count; ++i)
      if (std::strcmp(t.entries[i].method, c.method) == 0) {
        EXPECT_STREQ(t.entries[i].proc, c.proc);
        EXPECT_EQ(reinterpret_cast<void*>(table[i]), registered);
        found = true;
      }
    EXPECT_TRUE(found) << c.method;
  }
  // The port table's dictionary procedures at positions 61 to 64.
  const char* dict[] = {"WZKDictionaryCloneProc", "WZKDictionaryCopyEntriesProc", "WZKDictionaryGetProc",
                        "WZKDictionarySetProc"};
  // Positions count from 1 and indexes from 0, so positions 61 to 64 are indexes 60 to 63. Index
  // 64, checked next, is the first entry after the dictionary block.
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(kPortVTabEntries[60 + i].proc, dict[i]);
  EXPECT_STREQ(kPortVTabEntries[64].method, "BeginGroup");
}

TEST_F(ZplgTest, ProcedureWithoutBehaviourAnswersNotSupported) {
  KuxProc* t = GetZplgPaintProcs();
  ASSERT_NE(t, nullptr);
  auto proc = reinterpret_cast<KuxErrorRef (*)()>(t[ZplgPaintTable::kGetFlags]);
  // The returned error belongs to the caller, who gives it back through the error table's Release
  // at the end of the test.
  KuxErrorRef e = proc();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Kux::testing::ErrorMessage(e), "not supported: GetFlags");
  EXPECT_EQ(Kux::testing::ErrorComponent(e), "Zplg");
  GetKuxErrorProcs()->Release(e);
}

TEST_F(ZplgTest, AccessorBindsOncePerCounterLastEntryFirst) {
  const KuxZplgTableInfo& info = Table("ZplgColorProfileInterface");
  ASSERT_NE(GetZplgColorProfileProcs(), nullptr);
  // From here lookups are recorded. The second accessor call must add none, because the counter
  // has not moved since the table was bound.
  Kux::testing::RecordLookups(true);
  EXPECT_EQ(GetZplgColorProfileProcs(), info.table());
  EXPECT_TRUE(Kux::testing::RecordedLookups().empty());
  // Moving the counter makes the accessor treat its binding as out of date, so the next call looks
  // up the whole table again.
  MoveCounter();
  (void)Kux::testing::RecordedLookups();
  ASSERT_NE(GetZplgColorProfileProcs(), nullptr);
  auto looked = Kux::testing::RecordedLookups();
  ASSERT_EQ(looked.size(), 17u);
  // The table has 17 entries and is bound from the end: lookup 0 is entry 16 and lookup 16 is
  // entry 0. Entry 0 being last is what makes it usable as the sign of a complete binding.
  for (size_t i = 0; i < looked.size(); ++i) EXPECT_EQ(looked[i].method, info.entries[16 - i].method);
  // The closing pair with its empty name must not be looked up.
  for (const auto& l : looked) EXPECT_FALSE(l.method.empty());
}

TEST_F(ZplgTest, FailedBindKeepsLowerEntriesAndNullsEntryZero) {
  const KuxZplgTableInfo& info = Table("ZplgColorProfileInterface");
  KuxProc* table = info.table();
  ASSERT_NE(GetZplgColorProfileProcs(), nullptr);
  // Just a recognisable address: it is written to the slots to show which ones the next binding
  // reaches, and is not called through the table.
  KuxProc marker = reinterpret_cast<KuxProc>(&MoveCounter);
  for (int32_t i = 0; i < info.count; ++i) table[i] = marker;
  // Binding runs from entry 16 downwards, so with entry 5 hidden it fills 16 to 6 and stops at 5.
  // Slots 1 to 5 keep the marker; slot 0 is looked at separately because a failure may clear it.
  const int32_t k = 5;
  Kux::testing::Hide("ZplgColorProfileInterface", info.entries[k].method);
  MoveCounter();
  EXPECT_EQ(Access(&GetZplgColorProfileProcs), nullptr);
  for (int32_t i = k + 1; i < info.count; ++i)
    EXPECT_EQ(reinterpret_cast<void*>(table[i]), Kux::Lookup(info.iface, info.entries[i].method, info.entries[i].proc));
  for (int32_t i = 1; i <= k; ++i) EXPECT_EQ(table[i], marker) << i;
#if !KUX_THROWS
  // In the builds that do not throw, a failed binding clears slot 0, so entry 0 cannot be mistaken
  // for a bound procedure.
  EXPECT_EQ(table[0], nullptr);
#endif
  // Not bound: the next call binds again.
  Kux::testing::RecordLookups(true);
  // The counter has not moved since the failure, yet lookups are made again: a failed binding is
  // not remembered as done.
  EXPECT_EQ(Access(&GetZplgColorProfileProcs), nullptr);
  EXPECT_FALSE(Kux::testing::RecordedLookups().empty());
  Kux::testing::UnhideAll();
  // Once the name is visible again the same accessor succeeds, still without moving the counter,
  // and answers the same storage.
  EXPECT_EQ(GetZplgColorProfileProcs(), table);
  EXPECT_NE(table[0], nullptr);
}

TEST_F(ZplgTest, CheckAndRequireForms) {
  // Hiding by interface name alone takes away the whole interface, where
  // FailedBindKeepsLowerEntriesAndNullsEntryZero hides a single method.
  Kux::testing::Hide("ZplgNewPaintInterface");
  MoveCounter();
#if KUX_THROWS
  EXPECT_THROW(CheckZplgNewPaintProcs(), CKuxError);
#else
  EXPECT_FALSE(CheckZplgNewPaintProcs());
  EXPECT_EQ(gZplgNewPaintProcs, nullptr);
#endif
  Kux::testing::UnhideAll();
  // The check form tries again after its failure, so it recovers without another MoveCounter and
  // sets the global pointer to the table's storage.
  EXPECT_TRUE(CheckZplgNewPaintProcs());
  EXPECT_EQ(gZplgNewPaintProcs, Table("ZplgNewPaintInterface").table());

  ASSERT_TRUE(RequireNewGPLineSegmentProcs());
  EXPECT_EQ(gNewGPLineSegmentProcs, Table("NewGPLineSegmentInterface").table());
  Kux::testing::Hide("NewGPLineSegmentInterface");
  MoveCounter();
  Kux::testing::RecordLookups(true);
  // Unlike the check form, the require form is content with a table it has already bound. The
  // interface is hidden and the counter moved, yet it answers true and looks nothing up. A test
  // that replaces a procedure therefore has to call the accessor as well.
  EXPECT_TRUE(RequireNewGPLineSegmentProcs());
  EXPECT_TRUE(Kux::testing::RecordedLookups().empty());
}

TEST_F(ZplgTest, ThrowingFormWithTheInterfaceMissing) {
  EXPECT_NE(GetZplgFlatSettingsProcsOrThrow(), nullptr);
  Kux::testing::Hide("ZplgFlatSettingsInterface");
  MoveCounter();
#if KUX_THROWS
  // EXPECT_THROW also accepts classes derived from the one it names, so naming std::exception
  // leaves the exact type open.
  EXPECT_THROW(GetZplgFlatSettingsProcsOrThrow(), std::exception);
#else
  EXPECT_EQ(GetZplgFlatSettingsProcsOrThrow(), nullptr);
#endif
}

TEST_F(ZplgTest, PortContainerAnswersItsMethodsAndTheDictionary) {
  KuxContainerRef port(static_cast<KuxContainer>(Zplg::testing::NewPort()), true);
  ASSERT_NE(port.Get(), nullptr);
  // The list returns a table for this container and uses the Bind function passed in to fill it.
  KuxProc* t = KuxZplgPortList().GetVTab(port.Get(), &PortVTab::Bind);
  ASSERT_NE(t, nullptr);
  using M = KuxErrorRef (*)(KuxContainer);
  for (int32_t i : {int32_t(PortVTab::kMoveTo), int32_t(PortVTab::kClone), int32_t(PortVTab::kCopyEntries),
                    int32_t(PortVTab::kGet), int32_t(PortVTab::kSet)})
    EXPECT_EQ(reinterpret_cast<M>(t[i])(port.Get()), nullptr);
  EXPECT_EQ(Zplg::testing::PortCalls(port.Get()),
            (std::vector<std::string>{"MoveTo", "Clone", "CopyEntries", "Get", "Set"}));
  EXPECT_EQ(PortVTab::kClone, 60);

  // The dictionary sides bind from the port's own procedures.
  KuxProc read[3] = {}, write[2] = {nullptr, reinterpret_cast<KuxProc>(&MoveCounter)};
  EXPECT_EQ(const_WZKDictionaryVTab::Bind(port.Get(), 1, read), 1);
  EXPECT_EQ(read[2], t[PortVTab::kGet]);
  EXPECT_EQ(WZKDictionaryVTab::Bind(port.Get(), 1, write), 1);
  EXPECT_EQ(write[0], t[PortVTab::kSet]);
  EXPECT_EQ(write[1], reinterpret_cast<KuxProc>(&MoveCounter));
  // The write side consists of one procedure and the read side of three, which matches the sizes
  // the two Bind calls above rely on.
  EXPECT_EQ(KuxDictionaryList().ProcCount(), 1);
  EXPECT_EQ(KuxConstDictionaryList().ProcCount(), 3);
}

TEST_F(ZplgTest, ContainerLackingOneMethod) {
  Kux::testing::Hide(Zplg::kPortInterface, "SetFlat");
  KuxContainerRef port(static_cast<KuxContainer>(Zplg::testing::NewPort()), true);
  KuxProc t[PortVTab::kCount] = {};
  // A container's table is bound from index 0 upwards, the reverse of the interface accessors.
  // Bind stops at SetFlat and answers 0: what lies below is filled, SetFlat is null, and the rest
  // is left as it was.
  EXPECT_EQ(PortVTab::Bind(port.Get(), 1, t), 0);
  for (int32_t i = 0; i < PortVTab::kSetFlat; ++i) EXPECT_NE(t[i], nullptr) << i;
  EXPECT_EQ(t[PortVTab::kSetFlat], nullptr);
  EXPECT_EQ(t[PortVTab::kSetFlat + 1], nullptr);  // later entries untouched
  KuxProc all[PortVTab::kCount] = {};
  // The optional form passes over the gap and binds the remainder, so it answers 1 with a null at
  // SetFlat. Its caller has to test a slot before calling through it.
  EXPECT_EQ(PortVTab::BindOptional(port.Get(), all), 1);
  EXPECT_EQ(all[PortVTab::kSetFlat], nullptr);
  EXPECT_NE(all[PortVTab::kCount - 1], nullptr);
  EXPECT_KUX_ERROR(KuxZplgPortList().GetVTab(port.Get(), &PortVTab::Bind), "invalid container");
}

KuxErrorRef TileStub(KuxContainer) { return nullptr; }

TEST_F(ZplgTest, TileMustSupplyTheProducersMethod) {
  const char* iface = "ZplgTestTileInterface";
  // Starting at 1 leaves out entry 0, GetProducer, so the tile's interface lacks exactly one
  // method.
  for (int32_t i = 1; i < VirtualImageTileVTab::kCount; ++i)
    KuxRegisterProcAddress(iface, kVirtualImageTileVTabEntries[i].method, kVirtualImageTileVTabEntries[i].proc,
                           reinterpret_cast<KuxProc>(&TileStub));
  KuxContainerRef tile(KuxNewFullContainer(nullptr, "Tile", iface, nullptr), true);
  KuxProc t[VirtualImageTileVTab::kCount] = {};
  EXPECT_EQ(VirtualImageTileVTab::Bind(tile.Get(), 1, t), 0);
  EXPECT_EQ(VirtualImageTileVTab::BindOptional(tile.Get(), t), 1);
  EXPECT_STREQ(kVirtualImageTileVTabEntries[0].proc, "ZplgVirtualImageGetProducerProc");
  KuxRegisterProcAddress(iface, "GetProducer", "ZplgVirtualImageGetProducerProc", reinterpret_cast<KuxProc>(&TileStub));
  // The container is the one made before GetProducer was registered. That it binds now shows that
  // its methods are looked up when Bind runs, not when the container is created.
  EXPECT_EQ(VirtualImageTileVTab::Bind(tile.Get(), 1, t), 1);
  // The container goes before its interface is unregistered, so none of this interface is left
  // without its procedures.
  tile.ReleaseAndEmpty();
  Kux::testing::Unregister(iface);
}

}  // namespace

namespace {

// Drives the services' start-up and shut-down itself, so it derives from the plain test class and
// not from GlueTest.
class CCOKeysTest : public ::testing::Test {
protected:
  void SetUp() override {
    lookup_ = Kux::Start();
    Kux::testing::ResetHooks();
    // The tests here count atoms from a stopped state, so services left running by an earlier test
    // are ended first.
    KuxServicesTerminate();  // whatever ran before in this process
    ASSERT_FALSE(KuxServicesStarted());
  }
  void TearDown() override { KuxServicesTerminate(); }
  static bool AllEmpty() {
    // Key numbers run from 1 to kCount inclusive; there is no key 0. A key counts as empty when
    // the holder says so and its text pointer is null as well.
    for (int32_t m = 1; m <= Zplg_CCO_keys::kCount; ++m)
      if (!KuxZplgCCOKeys().Member(m).IsEmpty() || KuxZplgCCOKeys().Member(m).c_str()) return false;
    return true;
  }
  ::KuxLookupProc lookup_ = nullptr;
};

TEST_F(CCOKeysTest, MadeAtStartUpDeletedAtShutDown) {
  EXPECT_TRUE(AllEmpty());
  const int64_t atomsBefore = Kux::testing::LiveAtoms();
  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  const Zplg_CCO_keys& keys = KuxZplgCCOKeys();
  EXPECT_STREQ(keys.Member(18).c_str(), "ZplgCCOInkList");
  EXPECT_STREQ(keys.Member(1).c_str(), "ZplgCCODefaultGrayProfile");
  EXPECT_STREQ(keys.Member(21).c_str(), "ZplgCCOMapGrayToK");
  // A bare reference without a count of its own. A holder here would keep the atom alive through
  // the shut-down and spoil the check below.
  KuxStringAtomRef first = keys.Member(18).Get();
  EXPECT_EQ(Kux::testing::GetCount(first), 1);
  const int64_t atomsUp = Kux::testing::LiveAtoms();
  // At least, not exactly, because start-up may make other atoms besides the keys. The comparison
  // after the shut-down leaves the same room.
  EXPECT_GE(atomsUp - atomsBefore, Zplg_CCO_keys::kCount);

  KuxServicesTerminate();
  EXPECT_TRUE(AllEmpty());
  EXPECT_EQ(Kux::testing::GetCount(first), -1);  // deleted
  const int64_t atomsDown = Kux::testing::LiveAtoms();
  EXPECT_LE(atomsDown, atomsUp - Zplg_CCO_keys::kCount);

  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  // A second start must end at the same number of live atoms as the first, so a round of start and
  // stop leaves nothing behind.
  EXPECT_EQ(Kux::testing::LiveAtoms(), atomsUp);
  for (int32_t m = 1; m <= Zplg_CCO_keys::kCount; ++m) {
    EXPECT_STREQ(keys.Member(m).c_str(), Zplg_CCO_keys::KeyText(m));
    EXPECT_EQ(Kux::testing::GetCount(keys.Member(m).Get()), 1) << m;
  }
  KuxServicesTerminate();
  EXPECT_EQ(Kux::testing::LiveAtoms(), atomsDown);
  // What library exit does after a shut-down: nothing is left to delete.
  KuxZplgCCOKeys().Reset();
  // With the keys already deleted by the shut-down, another Reset must not change the count, that
  // is, not delete them a second time.
  EXPECT_EQ(Kux::testing::LiveAtoms(), atomsDown);
}

}  // namespace

namespace {

// The new object comes with one count for the caller, who must adopt it in a holder or release it.
KuxContainer NewObject(const char* kind) { return static_cast<KuxContainer>(Zplg::testing::NewObject(kind)); }

using ZplgHolderTest = ZplgTest;

TEST_F(ZplgHolderTest, CountsOfCountedAndAdoptingHolders) {
  KuxContainer c = NewObject("ZplgPaint");
  ASSERT_NE(c, nullptr);
  {
    // Constructing from a bare container adds a count: the caller's one plus this holder's gives
    // 2. The copy makes 3, and the assignment to other makes 4.
    CZplgPaint counted(c);
    EXPECT_EQ(Kux::testing::GetCount(c), 2);
    EXPECT_EQ(counted.Table(), GetZplgPaintProcs());
    CZplgPaint copy(counted);
    EXPECT_EQ(Kux::testing::GetCount(c), 3);
    CZplgPaint& alias = copy;
    copy = alias;  // self-assignment keeps the container alive
    EXPECT_EQ(Kux::testing::GetCount(c), 3);
    EXPECT_EQ(copy.Get(), c);
    CZplgPaint other;
    other = counted;
    EXPECT_EQ(Kux::testing::GetCount(c), 4);
    // Detach empties the holder and gives up its count, 4 to 3, while answering the pointer. The
    // answer is thus not owned, and it is valid here because others still hold the container.
    EXPECT_EQ(other.Detach(), c);  // lowered, not deleted
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(Kux::testing::GetCount(c), 3);
  }
  EXPECT_EQ(Kux::testing::GetCount(c), 1);
  {
    // The flag true means no count is added, so the caller must not release c afterwards. Passing
    // it for a container the caller still releases would take one count away twice.
    CZplgPaint adopted(c, true);  // takes over the caller's count
    EXPECT_EQ(Kux::testing::GetCount(c), 1);
  }
  EXPECT_EQ(Kux::testing::GetCount(c), -1);  // released once: gone

  CZplgImage empty(nullptr);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Table(), nullptr);
  KuxContainer d = NewObject("ZplgDisplayList");
  CZplgDisplayList list;
  list.Reset(d);
  EXPECT_EQ(Kux::testing::GetCount(d), 2);
  EXPECT_EQ(list.Table(), GetZplgDisplayListProcs());
  // Gives back the test's own count from NewObject. The list still holds the second one, and its
  // destructor releases the container.
  CZplgHolder::Release(d);
}

TEST_F(ZplgHolderTest, PortConversionsCheckTheKind) {
  struct Case {
    bool gstate, flattening;
  };
  // A flattening port has to be a GState port too, so {false, true} gives two empty holders.
  // Counts follow the successful conversions: {true, false} gives 2, {true, true} gives 3, and the
  // other two cases stay at 1.
  for (const Case& k : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
    CZplgPort port(static_cast<KuxContainer>(Zplg::testing::NewPort(k.gstate, k.flattening)), true);
    ASSERT_NE(port.Table(), nullptr);
    CZplgGStatePort gs(port);
    EXPECT_EQ(gs.IsEmpty(), !k.gstate) << k.gstate << k.flattening;
    EXPECT_EQ(gs.GStateTable() != nullptr, k.gstate);
    CZplgFlatteningPort fp(port);
    EXPECT_EQ(fp.IsEmpty(), !(k.gstate && k.flattening)) << k.gstate << k.flattening;
    EXPECT_EQ(Kux::testing::GetCount(port.Get()), 1 + int(!gs.IsEmpty()) + int(!fp.IsEmpty()));
  }
}

TEST_F(ZplgHolderTest, FactoryWrapperWithItsInterfaceMissingAnswersNull) {
  KuxContainer made = ZplgNewBaseColorSpace(1, true, false, true, false, false);
  ASSERT_NE(made, nullptr);
  CZplgColorSpace space(made, true);
  EXPECT_EQ(space.Table(), GetZplgColorSpaceProcs());
  // The first boolean goes to bit 0, the next to bit 1 and so on: true, false, true, false, true
  // is 1 + 4 + 16 = 0x15.
  EXPECT_EQ(ZplgPackFlags(true, false, true, false, true), 0x15u);

  Kux::testing::Hide("ZplgNewColorSpaceInterface");
  MoveCounter();
  // Starts as some address other than null, so the null below must come from the wrapper.
  KuxContainer none = reinterpret_cast<KuxContainer>(&made);
  // The wrapper answers null for a missing interface in the throwing builds too, so callers of
  // such factories have to test the result in either build.
  EXPECT_NO_THROW(none = ZplgNewBaseColorSpace(1, false, false, false, false, false));
  EXPECT_EQ(none, nullptr);
#if !KUX_THROWS
  EXPECT_EQ(gZplgNewColorSpaceProcs, nullptr);
#endif
}

// The first two keep what the test procedures found in their in-out arguments on entry;
// gFinalStatus is what a test wants them to write back.
int32_t gStatusSeen = 0, gValueSeen = 0, gFinalStatus = 0;
// Reads *status and *value before overwriting them, which lets the test see what the wrapper had
// put there.
KuxErrorRef TestCheckGPU(int32_t* result, int32_t, int32_t, int32_t* value, int32_t, int32_t, int32_t,
                         int32_t* status) {
  gStatusSeen = *status;
  gValueSeen = *value;
  *status = gFinalStatus;
  *value = 7;
  *result = 42;
  return nullptr;
}
KuxErrorRef TestGPUInfo(int32_t, int32_t, int32_t* value, int32_t, int32_t, int32_t* status) {
  gStatusSeen = *status;
  gValueSeen = *value;
  *status = gFinalStatus;
  return nullptr;
}

// A constant paint keeps the colour it was made with until its last count
// goes; a missing value list is refused.
TEST_F(ZplgHolderTest, ConstantPaintsKeepTheirColour) {
  const float rgb[4] = {1.0f, 0.25f, 0.5f, 0.75f};
  void* kept = nullptr;
  {
    CZplgPaint paint(ZplgNewPaint::NewConstantServer(int32_t(1), static_cast<const float*>(rgb), int32_t(4)), true);
    ASSERT_FALSE(paint.IsEmpty());
    kept = paint.Get();
    int32_t type = -1;
    std::vector<float> values;
    ASSERT_TRUE(Zplg::testing::ConstantPaintOf(kept, &type, &values));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(values, (std::vector<float>{1.0f, 0.25f, 0.5f, 0.75f}));
  }
  EXPECT_FALSE(Zplg::testing::ConstantPaintOf(kept, nullptr, nullptr));
  // An object of kind ZplgPaint that did not come from NewConstantServer has no recorded colour,
  // so the query answers false for it as well.
  CZplgImage other(NewObject("ZplgPaint"), true);
  EXPECT_FALSE(Zplg::testing::ConstantPaintOf(other.Get(), nullptr, nullptr));
  // A null list with a count of 2 is an error, not an empty colour.
  EXPECT_KUX_ERROR(ZplgNewPaint::NewConstantServer(int32_t(0), static_cast<const float*>(nullptr), int32_t(2)),
                   "bad parameter");
}

TEST_F(ZplgHolderTest, UtilityWrappers) {
  KuxRegisterProcAddress("ZplgUtilsInterface", "CheckGPUCompatibility", "ZplgUtilsCheckGPUCompatibilityProc",
                         reinterpret_cast<KuxProc>(&TestCheckGPU));
  KuxRegisterProcAddress("ZplgUtilsInterface", "GetGPUInfo", "ZplgUtilsGetGPUInfoProc",
                         reinterpret_cast<KuxProc>(&TestGPUInfo));
  int32_t value = 0, status = 0;
  gFinalStatus = 4;
  EXPECT_EQ(ZplgCheckGPUCompatibility(1, 2, &value, 3, 4, 5, &status), 42);
  // The caller's status and value were both 0, yet the procedure saw 255 and 3: the wrapper sets
  // status to 255 and value to its fourth argument before the call. What the procedure writes then
  // reaches the caller.
  EXPECT_EQ(gStatusSeen, 255);
  EXPECT_EQ(gValueSeen, 3);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(value, 7);
  // Success means a final status of exactly 0. As the wrapper starts from 255, a procedure that
  // does not touch status counts as failed.
  for (int32_t final : {0, 1, 255}) {
    gFinalStatus = final;
    gStatusSeen = 0;
    EXPECT_EQ(ZplgGetGPUInfo(1, 2, &value, 3, 4, &status), final == 0) << final;
    EXPECT_EQ(gStatusSeen, 255);
    EXPECT_EQ(status, final);
  }

  Kux::testing::Hide("ZplgUtilsInterface");
  MoveCounter();
  EXPECT_EQ(ZplgSetUncalProfilePolicy(2), 0x40000000);
  EXPECT_FALSE(ZplgRegisterMonitorProc(nullptr));
  // Set to 0, the value of success, before the call, so the 1 below is known to be written by the
  // wrapper although no procedure ran.
  status = 0;
  EXPECT_EQ(ZplgCheckGPUCompatibility(1, 2, &value, 3, 4, 5, &status), 0);
  EXPECT_EQ(status, 1);
  status = 0;
  EXPECT_FALSE(ZplgGetGPUInfo(1, 2, &value, 3, 4, &status));
  EXPECT_EQ(status, 1);
}

TEST_F(ZplgHolderTest, ImageFromRasterWithAColourModelAboveThreeCallsNothing) {
  ZplgRasterDescriptor d{};
  d.right = d.bottom = 4;
  d.flags = 0x8;
  // Lookups and calls are both recorded from here. Both lists staying empty shows that the
  // descriptor is turned down before the component is consulted at all.
  Kux::testing::RecordLookups(true);
  Kux::testing::RecordCalls({"*"});
  EXPECT_EQ(ZplgImageFromRaster(d, nullptr, 0), nullptr);
  EXPECT_TRUE(Kux::testing::RecordedLookups().empty());
  EXPECT_TRUE(Kux::testing::RecordedCalls().empty());
  Kux::testing::StopRecordingCalls();
}

// An external segment made from a record built here, as the segment
// holders build it.
int gSegmentDeletes = 0;
void SegDelete(void* impl) { ++gSegmentDeletes, (void)impl; }
// Reads the implementation as an int32_t and adds the method number, so the result proves that
// both arguments arrived: 40 + 2 = 42.
int32_t SegOverrides(void* impl, int32_t method) { return *static_cast<int32_t*>(impl) + method; }

TEST_F(ZplgTest, ExternalSegmentRecordSizeAndWords) {
  ASSERT_TRUE(RequireNewGPLineSegmentProcs());
  // The factory is taken straight from its table slot, without the holder classes, so the record's
  // layout is what is tested here.
  auto make = ZplgProc<KuxContainer (*)(void*, KuxContainer, const void*)>(
      gNewGPLineSegmentProcs, NewGPLineSegmentTable::kNewExternalGPLineSegment);
  int32_t impl = 40;
  ZplgPortSegmentRecord record;
  ZplgInitRecord(record);
  // Both sizes are 59 words of pointer size: 59 * 8 = 472 and 59 * 4 = 236. The size tells the
  // component which layout the record has.
  EXPECT_EQ(record.size, sizeof(void*) == 8 ? 472u : 236u);
  record.SetWord(1, &SegDelete);
  record.SetWord(4, &SegOverrides);
  gSegmentDeletes = 0;

  ZplgPortSegmentRecord wrong = record;
  wrong.size = 236;  // the 32-bit size on a 64-bit build
  // On a 32-bit build 236 is the right size, so the refusal can be tested on 64-bit builds only.
  if (sizeof(void*) == 8) {
    EXPECT_EQ(make(&impl, nullptr, &wrong), nullptr);
  }
  // A refused record does not cost the caller the implementation: its delete procedure is not run.
  EXPECT_EQ(gSegmentDeletes, 0);

  KuxContainerRef segment(make(&impl, nullptr, &record), true);
  ASSERT_NE(segment.Get(), nullptr);
  KuxProc* t = KuxGPLineSegmentList().GetVTab(segment.Get(), &GPLineSegmentVTab::Bind);
  ASSERT_NE(t, nullptr);
  auto overrides = ZplgProc<int32_t (*)(KuxContainer, int32_t)>(t, GPLineSegmentVTab::kOverridesMethod);
  EXPECT_EQ(overrides(segment.Get(), 2), 42);
  segment.ReleaseAndEmpty();
  // The record's delete word runs once, when the last count on the segment goes.
  EXPECT_EQ(gSegmentDeletes, 1);
}

}  // namespace

namespace {

using SegmentTest = ZplgTest;

TEST_F(SegmentTest, NullContainerAndEmptyAnswers) {
#if KUX_THROWS
  try {
    CGPLineSegment s(static_cast<KuxContainer>(nullptr));
    ADD_FAILURE() << "no exception";
  } catch (const TsqException& e) {
    EXPECT_STREQ(e.what(), "null GPLineSegment passed to CGPLineSegment constructor");
  }
#else
  CGPLineSegment s(static_cast<KuxContainer>(nullptr));
  EXPECT_TRUE(s.IsEmpty());
#endif
  // This replacement succeeds but makes nothing: it answers no error and a null segment. The unary
  // plus turns the captureless lambda into a function pointer, which the cast needs.
  KuxRegisterProcAddress("GPLineUtilsInterface", "CreateGrayToKSegment", "GPLineUtilsCreateGrayToKSegmentProc",
                         reinterpret_cast<KuxProc>(+[](KuxContainer* out, int32_t) -> KuxErrorRef {
                           *out = nullptr;
                           return nullptr;
                         }));
  MoveCounter();
  ASSERT_NE(GetGPLineUtilsProcs(), nullptr);  // the require form alone never binds again
  CGPLineSegment none = GPLineCreateSegment(GPLineUtilsTable::kCreateGrayToKSegment, int32_t(1));
  // A maker's null answer becomes an empty segment, also in the throwing builds, where handing a
  // null container to the constructor throws.
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.SegmentTable(), nullptr);

  CZplgPort port(static_cast<KuxContainer>(Zplg::testing::NewPort()), true);
  CGPLineMgr mgr = GPLineGetPipelineMgr(port);
  EXPECT_FALSE(mgr.IsEmpty());
  EXPECT_EQ(mgr.Table(), GetGPLineMgrProcs());
  EXPECT_EQ(Kux::testing::GetCount(mgr.Get()), 1);
}

struct TestSegment : GPLineSegmentImpl {
  explicit TestSegment(int* deletes) : deletes(deletes) {}
  ~TestSegment() override { ++*deletes; }
  // Answers op * 100 + a, so a result shows both the operation and its first argument. Operation 7
  // throws an integer and operation 8 a std::exception; calls is raised first, so throwing calls
  // are counted as well.
  intptr_t PortOperation(int32_t op, intptr_t a, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) override {
    ++calls;
    if (op == 7) throw 3;
    if (op == 8) throw std::runtime_error("port failed");
    return op * 100 + a;
  }
  int* deletes;
  int calls = 0;
};

// A segment container of the test's own: GetOverPrint answers 1.
KuxErrorRef AnyMethod(KuxContainer) { return nullptr; }
// The one segment method here with an answer of its own; the others get AnyMethod, which reports
// success and writes nothing.
KuxErrorRef OverPrintOne(KuxContainer, int32_t* value) {
  *value = 1;
  return nullptr;
}
// Registers the port methods and the segment methods under one interface, so the container can be
// bound both as a port and as a segment. It comes with one count for the caller, who also has to
// unregister the interface.
KuxContainer NewTestSegmentContainer() {
  const char* iface = "ZplgTestSegmentInterface";
  for (int32_t i = 0; i < PortVTab::kCount; ++i)
    KuxRegisterProcAddress(iface, kPortVTabEntries[i].method, kPortVTabEntries[i].proc,
                           reinterpret_cast<KuxProc>(&AnyMethod));
  for (int32_t i = 0; i < GPLineSegmentVTab::kCount; ++i)
    KuxRegisterProcAddress(iface, kGPLineSegmentVTabEntries[i].method, kGPLineSegmentVTabEntries[i].proc,
                           i == GPLineSegmentVTab::kGetOverPrint ? reinterpret_cast<KuxProc>(&OverPrintOne)
                                                                 : reinterpret_cast<KuxProc>(&AnyMethod));
  return KuxNewFullContainer(nullptr, "TestSegment", iface, nullptr);
}

TEST_F(SegmentTest, ExternalSegmentForwardsToItsImplementation) {
  // The distance between word and operation varies: 29 - 25 = 4, 43 - 40 = 3, 55 - 47 = 8 and 58 -
  // 54 = 4. An operation can therefore not be worked out from its word by a fixed offset.
  EXPECT_EQ(GPLineOperationOfWord(29), 25);
  EXPECT_EQ(GPLineOperationOfWord(43), 40);
  EXPECT_EQ(GPLineOperationOfWord(55), 47);
  EXPECT_EQ(GPLineOperationOfWord(58), 54);
  ZplgPortSegmentRecord record;
  GPLineBuildRecord(record);
  EXPECT_EQ(record.size, sizeof(record));

  int deletes = 0;
  auto* impl = new TestSegment(&deletes);
  {
    KuxContainer next = NewTestSegmentContainer();
    impl->fNext = CGPLineSegment(next);
    // The segment stored in fNext has a count of its own, so the one from NewTestSegmentContainer
    // is given back at once. From here next lives as long as the implementation.
    CZplgHolder::Release(next);
    // From here the segment container owns impl. The pointer stays usable inside this block
    // because seg keeps the container alive.
    CGPLineSegment seg(impl);
    ASSERT_FALSE(seg.IsEmpty());
    ASSERT_NE(seg.SegmentTable(), nullptr);

    // A drawing call reaches the operation of its record word.
    KuxProc* port = KuxZplgPortList().GetVTab(seg.Get(), &PortVTab::Bind);
    ASSERT_NE(port, nullptr);
    using PortM = intptr_t (*)(KuxContainer, intptr_t);
    // MoveTo arrives as operation 25 with first argument 5: 25 * 100 + 5 = 2505.
    EXPECT_EQ(reinterpret_cast<PortM>(port[PortVTab::kMoveTo])(seg.Get(), 5), 2505);
    // Exceptions are reported and answer 0.
    (void)Kux::testing::ReportedErrors();
    EXPECT_EQ(reinterpret_cast<PortM>(port[PortVTab::kGetKuxError])(seg.Get(), 0), 0);  // op 7: an integer
    EXPECT_EQ(reinterpret_cast<PortM>(port[PortVTab::kSetKuxError])(seg.Get(), 0), 0);  // op 8: std::exception
    EXPECT_EQ(Kux::testing::ReportedErrors(), (std::vector<std::string>{"unknown Kux error", "port failed"}));

    // Word 7: the next segment's overprint, the implementation not called.
    const int before = impl->calls;
    uint8_t overprint = 0;
    auto getOverPrint =
        ZplgProc<KuxErrorRef (*)(KuxContainer, uint8_t*)>(seg.SegmentTable(), GPLineSegmentVTab::kGetOverPrint);
    EXPECT_EQ(getOverPrint(seg.Get(), &overprint), nullptr);
    EXPECT_EQ(overprint, 1);
    EXPECT_EQ(impl->calls, before);
    EXPECT_EQ(deletes, 0);
  }
  // The implementation went with seg and took its fNext along, so the test interface can be
  // unregistered now.
  EXPECT_EQ(deletes, 1);
  Kux::testing::Unregister("ZplgTestSegmentInterface");
}

}  // namespace

namespace {

using ClientTest = ZplgTest;

struct TestRes : CZplgPrintPSResInfoClient {
  explicit TestRes(int* deletes) : deletes(deletes) {}
  ~TestRes() override { ++*deletes; }
  int* deletes;
};

struct TestEps : ZplgEPSClientImpl {
  TestEps(int32_t type, int* deletes) : ZplgEPSClientImpl(type), deletes(deletes) {}
  ~TestEps() override { ++*deletes; }
  // mode picks the outcome: 1 succeeds, 0 answers false, 2 throws a std::exception and 3 throws an
  // integer. The client's procedure has to turn the last three into error objects.
  bool PlayArtwork(const CZplgPort&) override {
    if (mode == 2) throw std::runtime_error("artwork broke");
    if (mode == 3) throw 7;
    return mode == 1;
  }
  // Makes a new resource client for each call. It raises the same deletes counter as this class,
  // so a test sees the sum of both kinds of deletion.
  CZplgPrintPSResInfoClient GetEPSResourceServer() override { return CZplgPrintPSResInfoClient(new TestRes(deletes)); }
  int mode = 1;
  int* deletes;
};

TEST_F(ClientTest, EPSClientProceduresAnswerErrors) {
  int deletes = 0;
  auto* impl = new TestEps(5, &deletes);
  {
    CZplgEPSClient client(impl);
    ASSERT_FALSE(client.IsEmpty());
    EXPECT_EQ(client.GetType(), 5);

    using GetTypeM = KuxErrorRef (*)(KuxContainer, int32_t*);
    // The out-parameter is null, so the procedure must answer an error instead of writing through
    // it.
    KuxErrorRef bad = ZplgProc<GetTypeM>(client.Table(), EPSContainerVTab::kGetType)(client.Get(), nullptr);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(Kux::testing::ErrorMessage(bad), "client getType bad params");
    EXPECT_EQ(Kux::testing::GetCount(bad), 1);  // still valid: the answer's own count
    GetKuxErrorProcs()->Release(bad);
    EXPECT_EQ(impl->fType, 5);

    struct Case {
      int mode;
      const char* message;  // null: no error
    };
    // False and an exception both become errors. A std::exception passes its text on, while a
    // thrown integer has none and gives "general error".
    const Case cases[] = {{1, nullptr}, {0, "client playEPS failed"}, {2, "artwork broke"}, {3, "general error"}};
    KuxContainerRef port(static_cast<KuxContainer>(Zplg::testing::NewPort()), true);
    using PlayM = KuxErrorRef (*)(KuxContainer, KuxContainer);
    for (const Case& c : cases) {
      impl->mode = c.mode;
      KuxErrorRef e = ZplgProc<PlayM>(client.Table(), EPSContainerVTab::kPlayArtwork)(client.Get(), port.Get());
      // For the successful mode a null error is the whole check; there is nothing to read or
      // release.
      if (!c.message) {
        EXPECT_EQ(e, nullptr);
        continue;
      }
      ASSERT_NE(e, nullptr) << c.mode;
      EXPECT_EQ(Kux::testing::ErrorMessage(e), c.message);
      GetKuxErrorProcs()->Release(e);
    }

    // The resource server comes out unowned.
    KuxContainer server = nullptr;
    using ServerM = KuxErrorRef (*)(KuxContainer, KuxContainer*);
    EXPECT_EQ(ZplgProc<ServerM>(client.Table(), EPSContainerVTab::kGetEPSResourceServer)(client.Get(), &server),
              nullptr);
    ASSERT_NE(server, nullptr);
    // A count of 0 with the object still alive: the holder returned by the implementation has let
    // go without deleting. The receiver must take a count to own it.
    EXPECT_EQ(Kux::testing::GetCount(server), 0);
    EXPECT_EQ(deletes, 0);
    // This holder raises the count to 1, and its release at the end of the block deletes the
    // TestRes. That is the first of the two deletes expected below; the EPS client makes the
    // second.
    CZplgPrintPSResInfoClient taken(server);  // the new owner
    EXPECT_EQ(Kux::testing::GetCount(server), 1);
  }
  EXPECT_EQ(deletes, 2);  // the resource server's and the EPS client's implementation, once each
}

intptr_t AnyRes(KuxContainer) { return 0; }
// The bytes 2 and 0x80 are nonzero but differ from 1, and 0x80 has its low bit clear, so neither a
// comparison with 1 nor a test of one bit would recognise them both.
intptr_t ColorsUsed(KuxContainer, uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k) {
  *c = 2, *m = 0, *y = 0x80, *k = 255;
  return 1;
}

TEST_F(ClientTest, ProcessColorsUsedTakesAnyNonzeroByte) {
  const char* iface = "ZplgTestResInfoInterface";
  for (int32_t i = 0; i < PrintPSResInfoVTab::kCount; ++i)
    KuxRegisterProcAddress(iface, kPrintPSResInfoVTabEntries[i].method, kPrintPSResInfoVTabEntries[i].proc,
                           i == PrintPSResInfoVTab::kProcessColorsUsed ? reinterpret_cast<KuxProc>(&ColorsUsed)
                                                                       : reinterpret_cast<KuxProc>(&AnyRes));
  KuxContainerRef c(KuxNewFullContainer(nullptr, "Res", iface, nullptr), true);
  {
    CZplgPrintPSResInfoClient res(c.Get());
    // Each flag starts as the opposite of what is expected, so one that the call did not write
    // would be noticed.
    bool cyan = false, magenta = true, yellow = false, black = false;
    EXPECT_TRUE(res.ProcessColorsUsed(&cyan, &magenta, &yellow, &black));
    EXPECT_TRUE(cyan);
    EXPECT_FALSE(magenta);
    EXPECT_TRUE(yellow);
    EXPECT_TRUE(black);
  }
  // The container is released before its interface is unregistered; the holder res has already
  // gone with the inner block.
  c.ReleaseAndEmpty();
  Kux::testing::Unregister(iface);
}

struct CountingProducer : ZplgVirtualImageProducerImpl {
  explicit CountingProducer(int* deletes) : deletes(deletes) {}
  ~CountingProducer() override { ++*deletes; }
  int* deletes;
};

TEST_F(ClientTest, VirtualImageProducerOwnership) {
  int deletes = 0;
  KuxContainer made = ZplgNewVirtualImageProducer(new CountingProducer(&deletes));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(deletes, 0);
  // The producer container owns the implementation: dropping the test's one count deletes it.
  CZplgHolder::Release(made);
  EXPECT_EQ(deletes, 1);

  Kux::testing::Hide("ZplgNewVirtualImageInterface");
  MoveCounter();
  deletes = 0;
  // When no container can be made, the function deletes the implementation itself. The caller thus
  // gives it away in either case and must not delete it after a null answer.
  EXPECT_EQ(ZplgNewVirtualImageProducer(new CountingProducer(&deletes)), nullptr);
  EXPECT_EQ(deletes, 1);
}

struct ThrowingHandler : CGPLineErrorHandler {
  explicit ThrowingHandler(int mode) : mode(mode) {}
  void Error(const CKuxStringAtom& message, bool flag) override {
    // Noted before the throw, so a test can see that the message arrived even when the handler
    // fails. The last character shows the flag: + for true, - for false.
    seen = std::string(message.c_str()) + (flag ? "+" : "-");
    if (mode == 1) throw std::runtime_error("handler failed");
    if (mode == 2) throw 1.5;
  }
  int mode;
  std::string seen;
};

TEST_F(ClientTest, ErrorHandlerReportsAndReturns) {
  struct Case {
    int mode;
    std::vector<std::string> reported;
  };
  // Errors raised inside a handler are reported and do not reach the caller of Error. The
  // std::exception is reported with its text, the thrown double as "unknown Kux error".
  const Case cases[] = {{0, {}}, {1, {"handler failed"}}, {2, {"unknown Kux error"}}};
  for (const Case& c : cases) {
    auto* impl = new ThrowingHandler(c.mode);
    // The holder takes over impl; the bare pointer may be read while handler lives, which is to
    // the end of this round.
    CGPLineErrorHandler handler(impl);
    (void)Kux::testing::ReportedErrors();
    CKuxStringAtom text("segment trouble");
    EXPECT_NO_THROW(handler.Error(text, true));
    EXPECT_EQ(impl->seen, "segment trouble+");
    EXPECT_EQ(Kux::testing::ReportedErrors(), c.reported) << c.mode;
  }
}

}  // namespace

namespace {

struct TestFlattenerEvents : ZplgFlattenerEventsHandler {
  bool OnValue(int32_t value) override {
    if (value < 0) throw std::runtime_error("bad value");
    return value > 0;
  }
  CZplgHolder Answer() override { return CZplgHolder(NewObject("ZplgPaint"), true); }
};

TEST_F(ClientTest, FlattenerEventsRecord) {
  CZplgFlatSettings settings(NewObject("ZplgFlatSettings"), true);
  ASSERT_NE(settings.Table(), nullptr);
  TestFlattenerEvents events;
  ZplgSetFlattenerEventsHandler(settings, &events);

  void* client = nullptr;
  // Words 1 to 4 and 10 to 19 of the installed record have to be null. Words 6 and 7, fetched
  // further down, lead to OnValue and Answer.
  for (int w = 1; w <= 4; ++w) EXPECT_EQ(Zplg::testing::FlattenerEventsWord(settings.Get(), w, &client), nullptr);
  for (int w = 10; w <= 19; ++w) EXPECT_EQ(Zplg::testing::FlattenerEventsWord(settings.Get(), w, &client), nullptr);
  // The component keeps the handler's address as its client pointer and hands it back on each
  // call; no copy of events is made.
  EXPECT_EQ(client, &events);
  auto value = reinterpret_cast<KuxErrorRef (*)(int32_t, void*, uint8_t*)>(
      Zplg::testing::FlattenerEventsWord(settings.Get(), 6, &client));
  ASSERT_NE(value, nullptr);
  // Starts at 9, which is neither answer, so the 1 and the 0 below must have been written.
  uint8_t answer = 9;
  EXPECT_EQ(value(3, client, &answer), nullptr);
  EXPECT_EQ(answer, 1);
  // OnValue throws for negative values. The record's procedure catches that and answers an error
  // object with the exception's text, so no exception crosses the interface.
  KuxErrorRef e = value(-1, client, &answer);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Kux::testing::ErrorMessage(e), "bad value");
  GetKuxErrorProcs()->Release(e);
  answer = 9;
  EXPECT_EQ(value(3, nullptr, &answer), nullptr);  // no client: 0, no call
  EXPECT_EQ(answer, 0);

  auto answerProc = reinterpret_cast<KuxErrorRef (*)(void*, KuxContainer*)>(
      Zplg::testing::FlattenerEventsWord(settings.Get(), 7, &client));
  KuxContainer out = nullptr;
  EXPECT_EQ(answerProc(client, &out), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Kux::testing::GetCount(out), 0);  // handed out unowned
  // Takes the count that the answer came without, so the paint is deleted at the end of the test.
  // Left at 0 it would still be alive when TearDown compares the containers.
  CZplgHolder taken(out);

  // A record with the 32-bit size is refused.
  ZplgFlattenerEventsRecord record;
  ZplgBuildFlattenerEventsRecord(record);
  // Twenty words of pointer size: 20 * 8 = 160 and 20 * 4 = 80. Word 0 is thus the size and the
  // last word is 19, the end of the second loop above.
  EXPECT_EQ(record.size, sizeof(void*) == 8 ? 160u : 80u);
  record.size = 80;
  // On a 32-bit build 80 is the correct size and would be accepted, so the refusal is checked for
  // 8-byte pointers.
  if (sizeof(void*) == 8) {
    auto set = ZplgProc<KuxErrorRef (*)(KuxContainer, const void*, void*)>(
        settings.Table(), ZplgFlatSettingsTable::kSetFlattenerEventsHandler20);
    KuxErrorRef refused = set(settings.Get(), &record, &events);
    ASSERT_NE(refused, nullptr);
    GetKuxErrorProcs()->Release(refused);
  }
}

}  // namespace

namespace {

TEST_F(ZplgHolderTest, DictionarySidesOfAPort) {
  KuxContainerRef port(static_cast<KuxContainer>(Zplg::testing::NewPort()), true);
  CZplgPort p(port.Get());
  CZplgReadDictionary read(port.Get());
  CZplgWriteDictionary write(port.Get());
  ASSERT_NE(read.Table(), nullptr);
  ASSERT_NE(write.Table(), nullptr);
  // Both dictionary holders bind from the port container itself, so their Get and Set are the very
  // procedures of the port's table.
  EXPECT_EQ(read.Table()[const_WZKDictionaryVTab::kGet], p.Table()[PortVTab::kGet]);
  EXPECT_EQ(write.Table()[WZKDictionaryVTab::kSet], p.Table()[PortVTab::kSet]);
  // One count from the adopting reference and one for each of the three holders.
  EXPECT_EQ(Kux::testing::GetCount(port.Get()), 4);
}

TEST_F(ZplgHolderTest, CreationThroughTheObjectInterface) {
  // The stand-in has no behaviour for NewSettings: its error comes through.
#if KUX_THROWS
  EXPECT_KUX_ERROR(ZplgNewFlatSettings(int32_t(1)), "not supported: NewSettings");
#else
  EXPECT_TRUE(ZplgNewFlatSettings(int32_t(1)).IsEmpty());
#endif
  KuxRegisterProcAddress("ZplgFlatSettingsInterface", "NewSettings", "ZplgFlatSettingsNewSettingsProc",
                         reinterpret_cast<KuxProc>(+[](int32_t, KuxContainer* out) -> KuxErrorRef {
                           *out = NewObject("ZplgFlatSettings");
                           return nullptr;
                         }));
  MoveCounter();
  CZplgFlatSettings made = ZplgNewFlatSettings(int32_t(1));
  ASSERT_FALSE(made.IsEmpty());
  // The factory's answer is adopted, so its single count is the holder's.
  EXPECT_EQ(Kux::testing::GetCount(made.Get()), 1);
  EXPECT_EQ(made.Table(), GetZplgFlatSettingsProcs());

  Kux::testing::Hide("ZplgFlatSettingsInterface");
  MoveCounter();
#if KUX_THROWS
  // Creation through the object interface throws when that interface is missing, unlike the
  // factory wrappers such as ZplgNewBaseColorSpace, which answer null.
  EXPECT_THROW(ZplgNewFlatSettings(int32_t(1)), std::exception);
#else
  EXPECT_TRUE(ZplgNewFlatSettings(int32_t(1)).IsEmpty());
#endif
}

TEST_F(SegmentTest, ResampleImageWrapsTheAnswer) {
  // The replacement makes an image when its first number is not 0 and otherwise answers null
  // without an error, so the test gets both outcomes from one procedure.
  KuxRegisterProcAddress(
      "GPLineUtilsInterface", "ResampleImage", "GPLineUtilsResampleImageProc",
      reinterpret_cast<KuxProc>(+[](KuxContainer* out, KuxContainer, intptr_t a, intptr_t, intptr_t) -> KuxErrorRef {
        *out = a ? NewObject("ZplgImage") : nullptr;
        return nullptr;
      }));
  MoveCounter();
  ASSERT_NE(GetGPLineUtilsProcs(), nullptr);  // the require form alone never binds again
  CZplgImage source(NewObject("ZplgImage"), true);
  CZplgImage resampled = GPLineResampleImage(source, 1, 0, 0);
  ASSERT_FALSE(resampled.IsEmpty());
  EXPECT_EQ(Kux::testing::GetCount(resampled.Get()), 1);
  EXPECT_EQ(resampled.Table(), GetZplgImageProcs());
  // A null answer without an error becomes an empty image holder.
  EXPECT_TRUE(GPLineResampleImage(source, 0, 0, 0).IsEmpty());
}

}  // namespace

namespace {

KuxErrorRef AnyTile(KuxContainer) { return nullptr; }
// The tile has the full set of methods, so it can be bound by a tile holder. It comes with one
// count for the caller; the test that uses it unregisters the interface at its end.
KuxContainer NewTestTile() {
  const char* iface = "ZplgTestTileContainerInterface";
  for (int32_t i = 0; i < VirtualImageTileVTab::kCount; ++i)
    KuxRegisterProcAddress(iface, kVirtualImageTileVTabEntries[i].method, kVirtualImageTileVTabEntries[i].proc,
                           reinterpret_cast<KuxProc>(&AnyTile));
  return KuxNewFullContainer(nullptr, "Tile", iface, nullptr);
}

struct TestIterator : ZplgVirtualImageIteratorImpl {
  explicit TestIterator(int* deletes) : deletes(deletes) {}
  ~TestIterator() override { ++*deletes; }
  // Replaces the caller's holder by one that adopts a new tile. The default CKuxError means no
  // error.
  CKuxError NextTile(CZplgVirtualImageTile& tile) override {
    tile = CZplgVirtualImageTile(NewTestTile(), true);
    return CKuxError();
  }
  int* deletes;
};

TEST_F(ClientTest, VirtualImageIteratorHandsOutItsTiles) {
  int deletes = 0;
  {
    KuxContainer made = ZplgNewVirtualImageIterator(new TestIterator(&deletes));
    ASSERT_NE(made, nullptr);
    CZplgVirtualImageIterator it(made);
    // The iterator holder took a count of its own, so the one from the creation is given back and
    // the holder alone keeps the iterator alive.
    CZplgHolder::Release(made);
    ASSERT_NE(it.Table(), nullptr);
    CZplgVirtualImageTile tile = it.GetTile();
    ASSERT_FALSE(tile.IsEmpty());
    // The tile's single count has passed through the interface to this holder; the iterator keeps
    // none.
    EXPECT_EQ(Kux::testing::GetCount(tile.Get()), 1);
    EXPECT_NE(tile.Table(), nullptr);
#if KUX_THROWS
    // TestIterator does not override the image method, so the call ends in an error with the
    // method's name.
    EXPECT_KUX_ERROR(it.GetTileImage(), "not supported: GetTileImage");
#else
    EXPECT_TRUE(it.GetTileImage().IsEmpty());
#endif
    EXPECT_EQ(deletes, 0);
  }
  EXPECT_EQ(deletes, 1);
  Kux::testing::Unregister("ZplgTestTileContainerInterface");

  Kux::testing::Hide("ZplgNewVirtualImageInterface");
  MoveCounter();
  deletes = 0;
  // As with the producer, a failed creation deletes the implementation it was given.
  EXPECT_EQ(ZplgNewVirtualImageIterator(new TestIterator(&deletes)), nullptr);
  EXPECT_EQ(deletes, 1);
}

}  // namespace

namespace {

struct TestColorSegment : GPColorConvSegmentImpl {
  explicit TestColorSegment(int* deletes) : deletes(deletes) {}
  ~TestColorSegment() override { ++*deletes; }
  // Adds the first and the last of the six numbers, so the sum is right only when the arguments
  // arrive in their places. sawSpaces notes whether both colour spaces came as filled holders.
  intptr_t ConvertColors(const CZplgColorSpace& a, const CZplgColorSpace& b, intptr_t v1, intptr_t, intptr_t, intptr_t,
                         intptr_t, intptr_t v6) override {
    sawSpaces = !a.IsEmpty() && !b.IsEmpty();
    return v1 + v6;
  }
  int* deletes;
  bool sawSpaces = false;
};

TEST_F(SegmentTest, ExternalColorConversionSegment) {
  ZplgColorConvRecord colors;
  GPLineBuildColorConvRecord(colors);
  // Twelve words of pointer size: 12 * 8 = 96 and 12 * 4 = 48.
  EXPECT_EQ(colors.size, sizeof(void*) == 8 ? 96u : 48u);
  int deletes = 0;
  auto* impl = new TestColorSegment(&deletes);
  {
    CGPColorConvSegment seg(impl);
    ASSERT_FALSE(seg.IsEmpty());
    ASSERT_NE(seg.ColorConvTable(), nullptr);
    CZplgColorSpace a(NewObject("ZplgColorSpace"), true), b(NewObject("ZplgColorSpace"), true);
    using M = intptr_t (*)(KuxContainer, KuxContainer, KuxContainer, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                           intptr_t);
    auto convert = ZplgProc<M>(seg.ColorConvTable(), GPColorConvSegmentVTab::kConvertColors);
    // 40 is the first number and 2 the last, with zeros between them, so the answer is 40 + 2 =
    // 42.
    EXPECT_EQ(convert(seg.Get(), a.Get(), b.Get(), 40, 0, 0, 0, 0, 2), 42);
    EXPECT_TRUE(impl->sawSpaces);
    EXPECT_EQ(Kux::testing::GetCount(a.Get()), 1);  // the operation's holders released
  }
  EXPECT_EQ(deletes, 1);
}

}  // namespace

namespace {

KuxErrorRef AnyTextMethod(KuxContainer) { return nullptr; }
KuxErrorRef TextImage(KuxContainer, KuxContainer* out, int32_t* flag) {
  *out = NewObject("ZplgImage");
  *flag = 2;
  return nullptr;
}

// The font engine's text list answers a graphics-manager image holder.
TEST_F(ZplgHolderTest, TextListImageIsAnImageHolder) {
  const char* iface = "ZplgTestTextListInterface";
  // The text list refuses a container that lacks a method, so the full table is registered
  // although GetTextImage is the one that matters here.
  for (int32_t i = 0; i < _t_YWTextListInterface::kCount; ++i)
    KuxRegisterProcAddress(iface, k_t_YWTextListInterfaceEntries[i].method, k_t_YWTextListInterfaceEntries[i].proc,
                           i == _t_YWTextListInterface::kGetTextImage ? reinterpret_cast<KuxProc>(&TextImage)
                                                                      : reinterpret_cast<KuxProc>(&AnyTextMethod));
  KuxContainerRef c(KuxNewFullContainer(nullptr, "TextList", iface, nullptr), true);
  {
    CKuxTypewellTextList list(c.Get());
    int32_t flag = 0;
    CZplgImage image = list.GetTextImage(&flag);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(Kux::testing::GetCount(image.Get()), 1);  // the answered count, adopted
    EXPECT_EQ(image.Table(), GetZplgImageProcs());
  }
  c.ReleaseAndEmpty();
  Kux::testing::Unregister(iface);
}

}  // namespace

namespace {

// An EPS client that hands out what it keeps and records what it is given.
struct KeepingEps : ZplgEPSClientImpl {
  // The OPI is adopted and the stream gets an additional count, so the caller gives away the first
  // and keeps its own count on the second. A null stream gives a default holder instead of being
  // passed to the constructor.
  KeepingEps(KuxContainer opi, KuxContainer stream, int* deletes)
      : opi(opi, true), stream(stream ? CKuxSimpleStream(stream) : CKuxSimpleStream()), deletes(deletes) {}
  ~KeepingEps() override { ++*deletes; }
  CZplgOPI GetOPI() override { return opi; }
  CKuxSimpleStream GetFontPSStream(KuxContainer font) override {
    seenFont = font;
    return stream;
  }
  void InjectEPSContent(const CZplgHolder& holder, void* v) override {
    injected = holder.Get();
    // Read while the call is running, to show that the holder passed in has a count of its own at
    // that time.
    countDuring = Kux::testing::GetCount(holder.Get());
    value = v;
  }
  CZplgOPI opi;
  CKuxSimpleStream stream;
  int* deletes;
  KuxContainer seenFont = nullptr, injected = nullptr;
  void* value = nullptr;
  int32_t countDuring = 0;
};

TEST_F(ClientTest, EPSClientResourceProceduresCheckAndHandOutTheirAnswers) {
  int deletes = 0;
  KuxContainerRef stream(KuxNewPositionableMemoryStream(), true);
  ASSERT_NE(stream.Get(), nullptr);
  // A bare pointer; its one count goes to the implementation below. It may be inspected while the
  // client lives.
  KuxContainer opiObject = NewObject("ZplgOPI");
  auto* impl = new KeepingEps(opiObject, stream.Get(), &deletes);
  {
    CZplgEPSClient client(impl);
    ASSERT_FALSE(client.IsEmpty());
    KuxContainerRef font(NewObject("TypewellFont"), true);
    KuxContainerRef content(NewObject("ZplgDisplayList"), true);
    int marker = 0;

    // Null arguments: the procedure's own error, the implementation not called.
    using OneOut = KuxErrorRef (*)(KuxContainer, KuxContainer*);
    using FontM = KuxErrorRef (*)(KuxContainer, KuxContainer, KuxContainer*);
    using InjectM = KuxErrorRef (*)(KuxContainer, KuxContainer, void*);
    KuxContainer out = nullptr;
    struct Case {
      std::function<KuxErrorRef()> call;
      const char* message;
    };
    // One null argument at a time, so each check of the procedures is reached by itself. The two
    // functions with two such arguments have one message for both.
    const Case cases[] = {
        {[&] { return ZplgProc<OneOut>(client.Table(), EPSContainerVTab::kGetOPI)(client.Get(), nullptr); },
         "client GetOPI bad params"},
        {[&] {
           return ZplgProc<FontM>(client.Table(), EPSContainerVTab::kGetFontPSStream)(client.Get(), nullptr, &out);
         },
         "client GetFontPSStream bad params"},
        {[&] {
           return ZplgProc<FontM>(client.Table(), EPSContainerVTab::kGetFontPSStream)(client.Get(), font.Get(),
                                                                                      nullptr);
         },
         "client GetFontPSStream bad params"},
        {[&] {
           return ZplgProc<InjectM>(client.Table(), EPSContainerVTab::kInjectEPSContent)(client.Get(), nullptr,
                                                                                         &marker);
         },
         "client InjectEPSContent bad params"},
        {[&] {
           return ZplgProc<InjectM>(client.Table(), EPSContainerVTab::kInjectEPSContent)(client.Get(), content.Get(),
                                                                                         nullptr);
         },
         "client InjectEPSContent bad params"},
    };
    for (const Case& c : cases) {
      KuxErrorRef e = c.call();
      ASSERT_NE(e, nullptr) << c.message;
      EXPECT_EQ(Kux::testing::ErrorMessage(e), c.message);
      EXPECT_EQ(Kux::testing::GetCount(e), 1);
      GetKuxErrorProcs()->Release(e);
    }
    // The arguments are checked before the implementation is called: it recorded nothing, and out
    // was not written.
    EXPECT_EQ(impl->seenFont, nullptr);
    EXPECT_EQ(impl->injected, nullptr);
    EXPECT_EQ(out, nullptr);

    // The OPI and the font stream come out without a count of their own: the
    // implementation keeps them alive.
    EXPECT_EQ(ZplgProc<OneOut>(client.Table(), EPSContainerVTab::kGetOPI)(client.Get(), &out), nullptr);
    EXPECT_EQ(out, opiObject);
    // Still the implementation's one count. A receiver that wants to keep the OPI beyond the
    // client's life must take its own.
    EXPECT_EQ(Kux::testing::GetCount(opiObject), 1);
    out = nullptr;
    // The stream is held by the test and by the implementation, so the check compares with the
    // count found now and not with a fixed number.
    const int32_t streamCount = Kux::testing::GetCount(stream.Get());
    EXPECT_EQ(ZplgProc<FontM>(client.Table(), EPSContainerVTab::kGetFontPSStream)(client.Get(), font.Get(), &out),
              nullptr);
    EXPECT_EQ(out, stream.Get());
    EXPECT_EQ(impl->seenFont, font.Get());
    EXPECT_EQ(Kux::testing::GetCount(stream.Get()), streamCount);

    // The holder made for the injected content is released after the call.
    const int32_t contentCount = Kux::testing::GetCount(content.Get());
    EXPECT_EQ(
        ZplgProc<InjectM>(client.Table(), EPSContainerVTab::kInjectEPSContent)(client.Get(), content.Get(), &marker),
        nullptr);
    EXPECT_EQ(impl->injected, content.Get());
    EXPECT_EQ(impl->countDuring, contentCount + 1);
    EXPECT_EQ(impl->value, &marker);
    EXPECT_EQ(Kux::testing::GetCount(content.Get()), contentCount);

    // The client's members wrap the answers with a count of their own.
    {
      CZplgOPI opi = client.GetOPI();
      EXPECT_EQ(opi.Get(), opiObject);
      EXPECT_EQ(opi.Table(), GetZplgOPIProcs());
      // One count belongs to the implementation and one to the holder the member returned. The
      // second goes with this block, as the check after it shows.
      EXPECT_EQ(Kux::testing::GetCount(opiObject), 2);
      CKuxSimpleStream fontStream = client.GetFontPSStream(font.Get());
      EXPECT_EQ(fontStream.Get(), stream.Get());
      EXPECT_NE(fontStream.Simple(), nullptr);
      EXPECT_EQ(Kux::testing::GetCount(stream.Get()), streamCount + 1);
      CZplgHolder value(NewObject("ZplgDictionary"), true);
      client.InjectEPSContent(CZplgHolder(content.Get()), value);
      // When the value is given as a holder, the implementation receives its container as the
      // plain pointer.
      EXPECT_EQ(impl->value, static_cast<void*>(value.Get()));
    }
    EXPECT_EQ(Kux::testing::GetCount(opiObject), 1);
    EXPECT_EQ(deletes, 0);
  }
  EXPECT_EQ(deletes, 1);
}

TEST_F(ClientTest, EPSClientWithoutAnOPIAnswersAnEmptyHolder) {
  int deletes = 0;
  auto* impl = new KeepingEps(nullptr, nullptr, &deletes);
  CZplgEPSClient client(impl);
  // Set to an address that is no container, so the null below shows that the procedure wrote its
  // out-parameter even with nothing to hand out.
  KuxContainer out = reinterpret_cast<KuxContainer>(&deletes);
  using OneOut = KuxErrorRef (*)(KuxContainer, KuxContainer*);
  EXPECT_EQ(ZplgProc<OneOut>(client.Table(), EPSContainerVTab::kGetOPI)(client.Get(), &out), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(client.GetOPI().IsEmpty());
  KuxContainerRef font(NewObject("TypewellFont"), true);
  EXPECT_EQ(client.GetFontPSStream(font.Get()).Get(), nullptr);
}

}  // namespace

namespace {

// Puts a test procedure in place of the stand-in's for entry `index` of the
// interface, and moves the counter so that the next accessor call binds it.
void Override(const char* iface, int32_t index, KuxProc proc) {
  const KuxZplgTableInfo& t = Table(iface);
  // The names come from the table's own entry, so the replacement lands exactly where the binding
  // looks. A failed assertion leaves this helper but not the test that called it.
  ASSERT_EQ(KuxRegisterProcAddress(iface, t.entries[index].method, t.entries[index].proc, proc), 1);
  MoveCounter();
}
template <class F>
KuxProc AsProc(F* f) {
  // Erases the signature. The test procedure must therefore have the parameters that the wrapper
  // passes, since nothing checks them any more.
  return reinterpret_cast<KuxProc>(f);
}

// What the test procedures were given.
struct Seen {
  int calls = 0;
  std::vector<intptr_t> values;
  KuxContainer container = nullptr;
  float f = 0;
};
// Shared by the procedures below. Tests clear it with gSeen = {} before the calls they look at;
// otherwise they would see what an earlier one left.
Seen gSeen;

KuxErrorRef TestImageServer(KuxContainer* out, KuxContainer image, int32_t flag, float f, int32_t v) {
  ++gSeen.calls;
  gSeen.container = image;
  gSeen.values = {flag, v};
  gSeen.f = f;
  *out = NewObject("ZplgPaint");
  return nullptr;
}

TEST_F(ZplgHolderTest, FactoryWrappersPassHoldersFlagsAndSinglePrecision) {
  Override("ZplgNewPaintInterface", ZplgNewPaintTable::kNewImageServer, AsProc(&TestImageServer));
  gSeen = {};
  CZplgImage image(NewObject("ZplgImage"), true);
  {
    CZplgPaint paint(ZplgNewPaint::NewImageServer(image, true, 2.5, int32_t(7)), true);
    ASSERT_FALSE(paint.IsEmpty());
    EXPECT_EQ(Kux::testing::GetCount(paint.Get()), 1);
    EXPECT_EQ(gSeen.container, image.Get());
    // The boolean true arrives as the integer 1, followed by the plain value 7.
    EXPECT_EQ(gSeen.values, (std::vector<intptr_t>{1, 7}));
    // The caller passes a double and the procedure receives a float. 2.5 is exact in both, so the
    // values can be compared for equality.
    EXPECT_EQ(gSeen.f, 2.5f);
    EXPECT_EQ(Kux::testing::GetCount(image.Get()), 1);  // no copy of the holder kept
  }
  // The stand-in's own creation methods answer its error.
  EXPECT_KUX_ERROR(ZplgNewPaint::NewAxialShadingServer(int32_t(1)), "not supported: NewAxialShadingServer");
  EXPECT_KUX_ERROR(ZplgNewGraphixCapturePort::NewPort(image), "not supported: NewPort");

  Kux::testing::Hide("ZplgNewPaintInterface");
  MoveCounter();
  gSeen = {};
  KuxContainer none = reinterpret_cast<KuxContainer>(&gSeen);
  EXPECT_NO_THROW(none = ZplgNewPaint::NewImageServer(image, true, 2.5, int32_t(7)));
  EXPECT_EQ(none, nullptr);
  // The replacement is still registered but hidden with its interface, so the null answer came
  // without a call.
  EXPECT_EQ(gSeen.calls, 0);
}

KuxContainer gRasterPort = nullptr;
// mode 0: a port; 1: an error only; 2: a port and an error.
KuxContainer TestImagePort(int32_t mode, KuxErrorRef* error) {
  ++gSeen.calls;
  // This factory has another form than most here: the port is the return value and the error an
  // out-parameter at the end. In mode 2 both are set, so the wrapper has a port in hand when it
  // finds the error.
  gRasterPort = mode != 1 ? static_cast<KuxContainer>(Zplg::testing::NewPort()) : nullptr;
  if (mode != 0) *error = KuxErrorFromException(std::runtime_error("raster port failed"));
  return gRasterPort;
}

TEST_F(ZplgHolderTest, RasterPortFactoriesReportTheirErrorLast) {
  Override("ZplgNewRasterPortInterface", ZplgNewRasterPortTable::kNewImagePort, AsProc(&TestImagePort));
  // Taken before the first port is made. It is compared after each failing mode, so the port of
  // mode 0 must be gone too.
  const int64_t live = Kux::testing::LiveContainers();
  {
    CZplgPort port(ZplgNewRasterPort::NewImagePort(int32_t(0)), true);
    ASSERT_FALSE(port.IsEmpty());
    EXPECT_EQ(port.Get(), gRasterPort);
    EXPECT_EQ(Kux::testing::GetCount(port.Get()), 1);
  }
  for (int32_t mode : {1, 2}) {
#if KUX_THROWS
    try {
      (void)ZplgNewRasterPort::NewImagePort(mode);
      ADD_FAILURE() << "no error for mode " << mode;
    } catch (const CKuxError& e) {
      EXPECT_STREQ(e.what(), "raster port failed");
    }
#else
    EXPECT_EQ(ZplgNewRasterPort::NewImagePort(mode), nullptr);
#endif
    // A port answered with the error is released.
    EXPECT_EQ(Kux::testing::LiveContainers(), live) << mode;
  }
}

// The stand-in's raster-port factories: a port for a source, its error last for none.
TEST_F(ZplgHolderTest, RasterPortFactoriesOfTheStandIn) {
  CZplgHolder window(NewObject("ZplgWindow"), true);
  using Factory = KuxContainer (*)(const CZplgHolder&);
  // Lambdas without captures convert to plain function pointers, so the four factories fit in one
  // array.
  const Factory factories[] = {
      [](const CZplgHolder& s) { return ZplgNewRasterPort::NewImagePort(s); },
      [](const CZplgHolder& s) { return ZplgNewRasterPort::NewWindowPort(s); },
      [](const CZplgHolder& s) { return ZplgNewRasterPort::NewBitmapPort(s); },
      [](const CZplgHolder& s) { return ZplgNewRasterPort::NewCompositePort(s); },
  };
  for (Factory make : factories) {
    CZplgPort port(make(window), true);
    ASSERT_FALSE(port.IsEmpty());
    EXPECT_NE(port.Table(), nullptr);
    EXPECT_EQ(Kux::testing::GetCount(port.Get()), 1);
    EXPECT_KUX_ERROR(make(CZplgHolder()), "bad parameter");
  }
}

KuxErrorRef TestGroup(KuxContainer* out, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5, intptr_t v6,
                      intptr_t v7, intptr_t v8) {
  // Records the eight values by position, so the table of cases below can show where each argument
  // of the wrapper ends up.
  gSeen.values = {v1, v2, v3, v4, v5, v6, v7, v8};
  *out = nullptr;
  return nullptr;
}
KuxErrorRef TestPath(KuxContainer* out, intptr_t a, intptr_t b, intptr_t c, uint32_t flags, intptr_t d, intptr_t e,
                     intptr_t g) {
  gSeen.values = {a, b, c, intptr_t(flags), d, e, g};
  *out = nullptr;
  return nullptr;
}
KuxErrorRef TestTextPath(KuxContainer* out, KuxContainer path, intptr_t a, intptr_t b, intptr_t c, uint32_t flags,
                         intptr_t d, intptr_t e) {
  gSeen.container = path;
  gSeen.values = {a, b, c, intptr_t(flags), d, e};
  *out = nullptr;
  return nullptr;
}
KuxErrorRef TestUcrBg(KuxContainer* out, KuxContainer space, KuxContainer, KuxContainer, uint32_t flags) {
  gSeen.container = space;
  // The booleans arrive packed in one word. The first is bit 2 and the second bit 3: (true, false)
  // gives 0x4 and (false, true) gives 0x8.
  gSeen.values = {intptr_t(flags)};
  *out = nullptr;
  return nullptr;
}

TEST_F(ZplgHolderTest, FactoryFormsWithTheirOwnArgumentOrder) {
  Override("ZplgNewGraphicGroupInterface", ZplgNewGraphicGroupTable::kNewGroup, AsProc(&TestGroup));
  Override("ZplgNewPathInterface", ZplgNewPathTable::kNewPath, AsProc(&TestPath));
  Override("ZplgNewPathInterface", ZplgNewPathTable::kNewTextPath, AsProc(&TestTextPath));
  Override("ZplgNewColorSpaceInterface", ZplgNewColorSpaceTable::kNewUcrBgColorSpace, AsProc(&TestUcrBg));
  CZplgGraphic graphic(NewObject("ZplgGraphic"), true);
  // The group form that takes a graphic passes its container as the last of the eight values, so
  // the expected list needs the address as an integer.
  const intptr_t g = reinterpret_cast<intptr_t>(graphic.Get());
  struct Case {
    std::function<KuxContainer()> call;
    std::vector<intptr_t> values;
  };
  // The wrappers reorder their arguments. NewGroup(1, 2, 3, 4, 5, 6) arrives as 0, 2, 1, 3, 4, 5,
  // 6, 0: the first two change places and both ends are filled with 0. NewGroup(1, 2, 3) arrives
  // as 1, 3, 2 followed by zeros.
  const Case cases[] = {
      {[] { return ZplgNewGraphicGroup::NewGroup(1, 2, 3, 4, 5, 6); }, {0, 2, 1, 3, 4, 5, 6, 0}},
      {[] { return ZplgNewGraphicGroup::NewGroup(1, 2, 3); }, {1, 3, 2, 0, 0, 0, 0, 0}},
      {[&] { return ZplgNewGraphicGroup::NewGroup(graphic, 2, 3, 4); }, {2, 4, 3, 0, 0, 0, 0, g}},
      // Booleans (a, b, c, f0, d, f2, f3, f1, e, g) packed into one word after c.
      {[] {
         // The booleans in call order go to bits 0, 2, 3 and 1, not to ascending bits. Here true,
         // false, true, false sets bits 0 and 3: 1 + 8 = 0x9. The opposite values in the next case
         // set bits 2 and 1: 4 + 2 = 0x6.
         return ZplgNewPath::NewPath(intptr_t(1), intptr_t(2), intptr_t(3), true, intptr_t(4), false, true, false,
                                     intptr_t(5), intptr_t(6));
       },
       {1, 2, 3, 0x9, 4, 5, 6}},
      {[] {
         return ZplgNewPath::NewPath(intptr_t(1), intptr_t(2), intptr_t(3), false, intptr_t(4), true, false, true,
                                     intptr_t(5), intptr_t(6));
       },
       {1, 2, 3, 0x6, 4, 5, 6}},
      {[&] {
         // In this form the first boolean is bit 2 and the second bit 1, so true, false gives 0x4,
         // and the next case with false, true gives 0x2.
         return ZplgNewPath::NewTextPath(graphic, intptr_t(1), intptr_t(2), intptr_t(3), true, false, intptr_t(4),
                                         intptr_t(5));
       },
       {1, 2, 3, 0x4, 4, 5}},
      {[&] {
         return ZplgNewPath::NewTextPath(graphic, intptr_t(1), intptr_t(2), intptr_t(3), false, true, intptr_t(4),
                                         intptr_t(5));
       },
       {1, 2, 3, 0x2, 4, 5}},
      {[&] { return ZplgNewColorSpace::NewUcrBgColorSpace(graphic, graphic, graphic, true, false); }, {0x4}},
      {[&] { return ZplgNewColorSpace::NewUcrBgColorSpace(graphic, graphic, graphic, false, true); }, {0x8}},
  };
  int n = 0;
  for (const Case& c : cases) {
    gSeen = {};
    EXPECT_EQ(c.call(), nullptr) << n;
    EXPECT_EQ(gSeen.values, c.values) << n++;
  }
  EXPECT_EQ(gSeen.container, graphic.Get());
}

}  // namespace

namespace {

KuxContainer gKeptSpace = nullptr;
// Answers the space without adding a count, so a wrapper that keeps it must take its own. A
// negative stop answers 0 and leaves *out alone.
int32_t TestGetColorStop(void*, int32_t stop, int32_t, int32_t, int32_t, KuxContainer* out) {
  if (stop < 0) return 0;
  *out = gKeptSpace;  // the gradient keeps the colour space
  return 1;
}
int32_t TestAnswer12() { return 12; }
int32_t TestAnswer5() { return 5; }
void TestMemStatsWrite(int32_t v) { gSeen.values.push_back(v); }
int gPalette = 0;
// Three outcomes by sign: negative is an error, 0 succeeds with a null palette, and positive
// succeeds with the address of gPalette.
KuxErrorRef TestGlobalPalette(void** out, int32_t a) {
  if (a < 0) return KuxErrorFromException(std::runtime_error("no palette"));
  *out = a ? &gPalette : nullptr;
  return nullptr;
}

TEST_F(ZplgHolderTest, UtilityWrappersOfGradientsPalettesAndStatistics) {
  Override("ZplgUtilsInterface", ZplgUtilsTable::kZplgGradientGetColorStop, AsProc(&TestGetColorStop));
  Override("ZplgUtilsInterface", ZplgUtilsTable::kGetZplgCounterCount, AsProc(&TestAnswer12));
  Override("ZplgUtilsInterface", ZplgUtilsTable::kYWEnableTags, AsProc(&TestAnswer5));
  Override("ZplgUtilsInterface", ZplgUtilsTable::kGetXFormCacheSizeMax, AsProc(&TestAnswer12));
  Override("ZplgUtilsInterface", ZplgUtilsTable::kZplgMemStatsWrite, AsProc(&TestMemStatsWrite));
  Override("ZplgUtilsInterface", ZplgUtilsTable::kGetGlobalPalette, AsProc(&TestGlobalPalette));
  gSeen = {};
  CZplgColorSpace kept(NewObject("ZplgColorSpace"), true);
  gKeptSpace = kept.Get();
  {
    CZplgColorSpace color;
    EXPECT_TRUE(ZplgGradientGetColorStop(ZplgGradient(nullptr), int32_t(0), int32_t(0), int32_t(0), int32_t(0), color));
    EXPECT_EQ(color.Get(), kept.Get());
    EXPECT_EQ(color.Table(), GetZplgColorSpaceProcs());
    // The test's count and the one that color took for itself. Adopting here would have left 1,
    // and the space would be released once too often.
    EXPECT_EQ(Kux::testing::GetCount(kept.Get()), 2);
    CZplgColorSpace untouched(NewObject("ZplgColorSpace"), true);
    KuxContainer before = untouched.Get();
    EXPECT_FALSE(
        ZplgGradientGetColorStop(ZplgGradient(nullptr), int32_t(-1), int32_t(0), int32_t(0), int32_t(0), untouched));
    // When there is no such stop the caller's holder keeps the space it had; it is not emptied.
    EXPECT_EQ(untouched.Get(), before);
  }
  EXPECT_EQ(Kux::testing::GetCount(kept.Get()), 1);
  EXPECT_EQ(GetZplgCounterCount(int32_t(3)), 12);
  // The procedure answers 5 and the wrapper makes a boolean of it: anything but 0 counts as true.
  EXPECT_TRUE(ZplgYWEnableTags(int32_t(1)));
  EXPECT_EQ(ZplgGetXFormCacheSizeMax(), 12);
  ZplgMemStatsWrite(int32_t(4));
  EXPECT_EQ(gSeen.values, (std::vector<intptr_t>{4}));

  // The stand-in's own value procedures answer 0, not an error.
  EXPECT_EQ(ZplgSetUncalProfilePolicy(1), 0);
  EXPECT_EQ(ZplgGetXFormCacheSizeUsed(), 0);
  EXPECT_EQ(GetZplgMemStatsName(int32_t(1)), nullptr);
  EXPECT_FALSE(ZplgYWEnableWarningBroadcast(int32_t(1)));

  void* palette = nullptr;
  EXPECT_TRUE(ZplgGetGlobalPalette(&palette, 1));
  EXPECT_EQ(palette, &gPalette);
  // A null palette without an error is answered as false; a real error, in the next check, is
  // passed on as an error.
  EXPECT_FALSE(ZplgGetGlobalPalette(&palette, 0));
  EXPECT_KUX_ERROR(ZplgGetGlobalPalette(&palette, -1), "no palette");
}

TEST_F(ZplgHolderTest, UtilityWrappersWithTheInterfaceMissingAnswerTheirDefaults) {
  Kux::testing::Hide("ZplgUtilsInterface");
  MoveCounter();
  gSeen = {};
  CZplgColorSpace color;
  CZplgHolder h;
  // Starts as a real address, so the last check of the test can tell that the wrapper left the
  // caller's variable alone.
  void* palette = &gPalette;
  struct Case {
    std::function<intptr_t()> call;
    intptr_t missing;
    const char* name;
  };
  const Case cases[] = {
      {[] { return intptr_t(ZplgUnregisterMonitorProc(nullptr)); }, 0, "UnregisterMonitorProc"},
      {[] { return reinterpret_cast<intptr_t>(ZplgGradientNew(int32_t(1))); }, 0, "ZplgGradientNew"},
      {[&] { return intptr_t(ZplgGradientSetColorStop(nullptr, 1, 0.5f, 0.5f, h, 2)); }, 0, "SetColorStop"},
      {[] { return intptr_t(ZplgGradientAddRef(nullptr)); }, 0, "ZplgGradientAddRef"},
      {[] { return intptr_t(ZplgGradientRelease(nullptr)); }, 0, "ZplgGradientRelease"},
      {[] { return intptr_t(ZplgGradientGetInfo(nullptr, 1, 2, 3)); }, 0, "ZplgGradientGetInfo"},
      {[&] { return intptr_t(ZplgGradientGetColorStop(nullptr, 1, 2, 3, 4, color)); }, 0, "GetColorStop"},
      {[&] { return intptr_t(ZplgPaintImage(h, h, 1, 2, 3, 4, 5, 6, 7, 8)); }, 0, "PaintImage"},
      {[] { return intptr_t(ZplgWinInitImage(1, 2, 3)); }, 0, "WinInitImage"},
      {[&] { return intptr_t(ZplgSetUncalProfile(1, h)); }, 0, "SetUncalProfile"},
      {[] { return intptr_t(ZplgSetUncalProfilePolicy(1)); }, 0x40000000, "SetUncalProfilePolicy"},
      {[&] { return intptr_t(ZplgResetDrawWindow(h)); }, 0, "ResetDrawWindow"},
      {[] { return intptr_t(ZplgGetXFormCacheSizeMax()); }, 0, "GetXFormCacheSizeMax"},
      {[] { return intptr_t(ZplgGetXFormCacheSizeUsed()); }, 0, "GetXFormCacheSizeUsed"},
      {[] { return intptr_t(ZplgSetXFormCacheSizeMax(1)); }, 0, "SetXFormCacheSizeMax"},
      {[] { return intptr_t(ZplgFlushXFormCache()); }, 0, "FlushXFormCache"},
      {[] { return intptr_t(ZplgFlushGlobalCaches()); }, 0, "FlushGlobalCaches"},
      {[&] { return intptr_t(ZplgGetGlobalPalette(&palette, 1)); }, 0, "GetGlobalPalette"},
      {[] { return intptr_t(ZplgSetClientOptions(1)); }, 0, "SetClientOptions"},
      {[] { return intptr_t(ZplgYWEnableTags(1)); }, 0, "YWEnableTags"},
      {[] { return intptr_t(ZplgYWEnableWarningBroadcast(1)); }, 0, "YWEnableWarningBroadcast"},
      {[] { return intptr_t(ZplgYWPythonCallback(nullptr)); }, 0, "YWPythonCallback"},
      {[] { return GetZplgCounter(1); }, 0, "GetZplgCounter"},
      {[] { return GetZplgCounterCount(1); }, 0, "GetZplgCounterCount"},
      {[] { return GetZplgCounterAccumulator(1); }, 0, "GetZplgCounterAccumulator"},
      {[] { return GetZplgCounterNum(); }, 0, "GetZplgCounterNum"},
      {[] { return reinterpret_cast<intptr_t>(GetZplgCounterName(1)); }, 0, "GetZplgCounterName"},
      {[] { return GetZplgMemStats(1); }, 0, "GetZplgMemStats"},
      {[] { return GetZplgMemStatsNumAllocs(1); }, 0, "GetZplgMemStatsNumAllocs"},
      {[] { return GetZplgMemStatsCurAlloc(1); }, 0, "GetZplgMemStatsCurAlloc"},
      {[] { return GetZplgMemStatsNum(); }, 0, "GetZplgMemStatsNum"},
      {[] { return reinterpret_cast<intptr_t>(GetZplgMemStatsName(1)); }, 0, "GetZplgMemStatsName"},
  };
  for (const Case& c : cases) {
    // -1 is none of the expected defaults, so a call that threw before the assignment cannot pass
    // by accident.
    intptr_t got = -1;
    EXPECT_NO_THROW(got = c.call()) << c.name;
    EXPECT_EQ(got, c.missing) << c.name;
  }
  // Returns nothing, so it does not fit the table of cases; what can be checked is that it does
  // not throw.
  EXPECT_NO_THROW(ZplgMemStatsWrite(int32_t(4)));
  EXPECT_TRUE(gSeen.values.empty());
  EXPECT_TRUE(color.IsEmpty());
  EXPECT_EQ(palette, &gPalette);
}

}  // namespace

namespace {

// A flattening-port manager of three tiles; each tile's port is a new port
// with one count for the caller.
struct TileRun {
  int tiles = 3;
  // Index of the tile the manager stands on, moved by TestNextTile. The two settings below it are
  // compared with this index, and their -1 matches no tile.
  int current = 0;
  int plainAt = -1;  // the tile whose port is no flattening port
  int failAt = -1;   // the tile whose ShowPageB fails
  int nextCalls = 0;
  std::vector<KuxContainer> ports;
  std::vector<int32_t> previousCounts;  // the last port's count when the next one is asked for
  std::vector<std::vector<intptr_t>> shown;
};
TileRun gTiles;

KuxErrorRef TestTilePort(KuxContainer, KuxContainer* out) {
  // At this point the port of the previous tile should be gone, so its count is noted before a new
  // one is made. The first tile has no predecessor and notes nothing.
  if (!gTiles.ports.empty()) gTiles.previousCounts.push_back(Kux::testing::GetCount(gTiles.ports.back()));
  const bool flattening = gTiles.current != gTiles.plainAt;
  *out = static_cast<KuxContainer>(Zplg::testing::NewPort(true, flattening));
  gTiles.ports.push_back(*out);
  return nullptr;
}
int32_t TestNextTile(KuxContainer) {
  ++gTiles.nextCalls;
  // On the last tile it answers 0 without moving. Three tiles therefore take three calls: two that
  // advance and one that ends the run.
  if (gTiles.current + 1 >= gTiles.tiles) return 0;
  ++gTiles.current;
  return 1;
}
KuxErrorRef TestShowPage(KuxContainer port, KuxContainer same, int32_t page) {
  // The middle value is 1 when the port is passed both as the container and as the argument and is
  // also the one made last for the current tile.
  gTiles.shown.push_back({gTiles.current, port == same && port == gTiles.ports.back(), page});
  if (gTiles.current == gTiles.failAt) return KuxErrorFromException(std::runtime_error("tile failed"));
  return nullptr;
}

TEST_F(ZplgHolderTest, ShowPageOnAllTiles) {
  {
    // The stand-in's manager: its port methods have no behaviour, the run stops.
    CZplgFlatteningPortManager standIn(NewObject("ZplgFlatteningPortManager"), true);
    EXPECT_KUX_ERROR(standIn.ShowPageOnAllTiles(1), "not supported: GetFlatteningPortForCurrentTile");
  }
  Override("ZplgFlatteningPortManagerInterface", ZplgFlatteningPortManagerTable::kGetFlatteningPortForCurrentTile,
           AsProc(&TestTilePort));
  Override("ZplgFlatteningPortManagerInterface", ZplgFlatteningPortManagerTable::kNextTile, AsProc(&TestNextTile));
  Override("ZplgFlatteningPortInterface", ZplgFlatteningPortTable::kShowPageB, AsProc(&TestShowPage));
  CZplgFlatteningPortManager mgr(NewObject("ZplgFlatteningPortManager"), true);
  ASSERT_NE(mgr.Table(), nullptr);
  // Counted with the manager already alive, so each run below has to release the ports it was
  // given, also when it ends in an error.
  const int64_t live = Kux::testing::LiveContainers();
  using Shown = std::vector<std::vector<intptr_t>>;

  gTiles = {};
  mgr.ShowPageOnAllTiles(9);
  EXPECT_EQ(gTiles.shown, (Shown{{0, 1, 9}, {1, 1, 9}, {2, 1, 9}}));
  // Two entries for three tiles, since the first port has none before it; -1 is the count of a
  // deleted container.
  EXPECT_EQ(gTiles.previousCounts, (std::vector<int32_t>{-1, -1}));  // released before the next is asked for
  EXPECT_EQ(gTiles.nextCalls, 3);
  EXPECT_EQ(Kux::testing::LiveContainers(), live);

  // A tile without a flattening port shows nothing.
  gTiles = {};
  gTiles.plainAt = 1;
  mgr.ShowPageOnAllTiles(2);
  // Tile 1 is passed over and the run goes on to tile 2. Its plain port is released all the same,
  // as the live count shows.
  EXPECT_EQ(gTiles.shown, (Shown{{0, 1, 2}, {2, 1, 2}}));
  EXPECT_EQ(Kux::testing::LiveContainers(), live);

  // A failing tile stops the run.
  gTiles = {};
  gTiles.failAt = 1;
  EXPECT_KUX_ERROR(mgr.ShowPageOnAllTiles(4), "tile failed");
  EXPECT_EQ(gTiles.shown, (Shown{{0, 1, 4}, {1, 1, 4}}));
  // The single call is the step from tile 0 to tile 1. After the failure on tile 1 the manager is
  // not asked for another.
  EXPECT_EQ(gTiles.nextCalls, 1);
  EXPECT_EQ(Kux::testing::LiveContainers(), live);
}

}  // namespace

namespace {

// Each named segment maker reaches its own method of the utility interface
// (the stand-in answers "not supported: " and the method's name).
TEST_F(SegmentTest, NamedSegmentMakersReachTheirMethods) {
  struct Case {
    CGPLineSegment (*make)();
    const char* method;
  };
  const Case cases[] = {
      {[] { return CGPLineUtils::CreateProfileSwapPipe(); }, "CreateProfileSwapPipe"},
      {[] { return CGPLineUtils::CreateGrayToKSegment(); }, "CreateGrayToKSegment"},
      {[] { return CGPLineUtils::CreateProcessConvSegment(); }, "CreateProcessConvSegment"},
      {[] { return CGPLineUtils::CreateTagUntagSegment(); }, "CreateTagUntagSegment"},
      {[] { return CGPLineUtils::CreateDPOESegment(); }, "CreateDPOESegment"},
      {[] { return CGPLineUtils::CreateSimOPSegment(); }, "CreateSimOPSegment"},
      {[] { return CGPLineUtils::CreateAlphaStripSegment(); }, "CreateAlphaStripSegment"},
      {[] { return CGPLineUtils::CreateStripOverprintSegment(); }, "CreateStripOverprintSegment"},
      {[] { return CGPLineUtils::CreateColorConvCacheMUXSegment(); }, "CreateColorConvCacheMUXSegment"},
      {[] { return CGPLineUtils::CreateMUXTerminatorSegment(); }, "CreateMUXTerminatorSegment"},
      {[] { return CGPLineUtils::CreateEPSOnlyProcessingSegment(); }, "CreateEPSOnlyProcessingSegment"},
      {[] { return CGPLineUtils::CreateSpotNormalizeSegment(); }, "CreateSpotNormalizeSegment"},
      {[] { return CGPLineUtils::CreateEPSDecoderSegment(); }, "CreateEPSDecoderSegment"},
      {[] { return CGPLineUtils::CreatePatternDecoderSegment(); }, "CreatePatternDecoderSegment"},
      {[] { return CGPLineUtils::CreatePatternCollectorSegment(); }, "CreatePatternCollectorSegment"},
      {[] { return CGPLineUtils::CreateMTSegment(); }, "CreateMTSegment"},
      {[] { return CGPLineUtils::CreateInkManageSegment(); }, "CreateInkManageSegment"},
      {[] { return CGPLineUtils::CreateImageDownsampleSegment(); }, "CreateImageDownsampleSegment"},
      {[] { return CGPLineUtils::CreateDecodeNormalizeSegment(); }, "CreateDecodeNormalizeSegment"},
      {[] { return CGPLineUtils::CreateForceOPMToZeroForCalCMYKSegment(); }, "CreateForceOPMToZeroForCalCMYKSegment"},
      {[] { return CGPLineUtils::CreateType3FontUnrollSegment(); }, "CreateType3FontUnrollSegment"},
  };
  // The members follow the interface's order.
  const KuxZplgTableInfo& utils = Table("GPLineUtilsInterface");
  std::vector<std::string> makers;
  // Gathers the Create methods from the interface's own entries, in their order. A method added
  // there without a case above then breaks the size check, and a changed order breaks the
  // comparison by index.
  for (int32_t i = 0; i < utils.count; ++i)
    if (std::strncmp(utils.entries[i].method, "Create", 6) == 0) makers.emplace_back(utils.entries[i].method);
  ASSERT_EQ(makers.size(), std::size(cases));
  ASSERT_NE(GetGPLineUtilsProcs(), nullptr);
  for (size_t i = 0; i < makers.size(); ++i) {
    EXPECT_EQ(makers[i], cases[i].method);
    const std::string text = std::string("not supported: ") + cases[i].method;
    EXPECT_KUX_ERROR((void)cases[i].make(), text.c_str());
#if !KUX_THROWS
    EXPECT_TRUE(cases[i].make().IsEmpty());
#endif
  }
}

KuxContainer gMakerPort = nullptr;
// Records the port it is given and makes a segment unless make is 0, in which case it succeeds
// with null.
KuxErrorRef TestMTSegment(KuxContainer* out, KuxContainer port, int32_t make) {
  gMakerPort = port;
  *out = make ? NewTestSegmentContainer() : nullptr;  // one count for the caller
  return nullptr;
}

TEST_F(SegmentTest, NamedSegmentMakerWrapsItsAnswer) {
  Override("GPLineUtilsInterface", GPLineUtilsTable::kCreateMTSegment, AsProc(&TestMTSegment));
  ASSERT_NE(GetGPLineUtilsProcs(), nullptr);  // the require form alone never binds again
  CZplgPort port(static_cast<KuxContainer>(Zplg::testing::NewPort()), true);
  {
    CGPLineSegment seg = CGPLineUtils::CreateMTSegment(port, int32_t(1));
    ASSERT_FALSE(seg.IsEmpty());
    EXPECT_EQ(gMakerPort, port.Get());
    EXPECT_EQ(seg.Segment(), seg.Get());
    EXPECT_NE(seg.SegmentTable(), nullptr);
    // The segment came with one count and the holder adopted it, so none has to be released by
    // hand.
    EXPECT_EQ(Kux::testing::GetCount(seg.Get()), 1);
    EXPECT_TRUE(CGPLineUtils::CreateMTSegment(port, int32_t(0)).IsEmpty());
  }
  Kux::testing::Unregister("ZplgTestSegmentInterface");
}

// Answers null without an error object, which is how a factory of this interface says that no
// segment was made.
KuxContainer RefuseSegment(void*, KuxContainer, const void*) { return nullptr; }
KuxContainer RefuseColorSegment(void*, intptr_t, intptr_t, intptr_t, intptr_t, const void*, const void*) {
  return nullptr;
}

// A segment that is not made: the owning forms delete the implementation,
// the plain ones leave it to the caller.
TEST_F(SegmentTest, OwningConstructorsDeleteAnImplementationNoSegmentTook) {
  ASSERT_TRUE(RequireNewGPLineSegmentProcs());
  Override("NewGPLineSegmentInterface", NewGPLineSegmentTable::kNewExternalGPLineSegment, AsProc(&RefuseSegment));
  ASSERT_NE(GetNewGPLineSegmentProcs(), nullptr);
  int deletes = 0;
  // Kept in a variable because the constructor that takes a bare pointer does not delete it on
  // failure; the test does so itself further down.
  auto* plain = new TestSegment(&deletes);
#if KUX_THROWS
  EXPECT_THROW(CGPLineSegment{plain}, TsqException);
  EXPECT_THROW(CGPLineSegment{std::unique_ptr<GPLineSegmentImpl>(new TestSegment(&deletes))}, TsqException);
#else
  EXPECT_TRUE(CGPLineSegment{plain}.IsEmpty());
  EXPECT_TRUE(CGPLineSegment{std::unique_ptr<GPLineSegmentImpl>(new TestSegment(&deletes))}.IsEmpty());
#endif
  // Two implementations were offered and refused. The one in the unique_ptr is gone, the plain one
  // is still alive.
  EXPECT_EQ(deletes, 1);  // the owned one
  delete plain;
  EXPECT_EQ(deletes, 2);

  Override("NewGPLineSegmentInterface", NewGPLineSegmentTable::kNewExternalGPColorConvSegment,
           AsProc(&RefuseColorSegment));
  ASSERT_NE(GetNewGPLineSegmentProcs(), nullptr);
  int colourDeletes = 0;
#if KUX_THROWS
  EXPECT_THROW(CGPColorConvSegment{std::unique_ptr<GPColorConvSegmentImpl>(new TestColorSegment(&colourDeletes))},
               TsqException);
#else
  EXPECT_TRUE(
      CGPColorConvSegment{std::unique_ptr<GPColorConvSegmentImpl>(new TestColorSegment(&colourDeletes))}.IsEmpty());
#endif
  EXPECT_EQ(colourDeletes, 1);

  // Back to the stand-in's procedure for the tests after this one.
  Zplg::Stop();
  ASSERT_EQ(Zplg::Start(lookup_), 1);
  MoveCounter();
  ASSERT_NE(GetNewGPLineSegmentProcs(), nullptr);
  {
    CGPLineSegment made{std::unique_ptr<GPLineSegmentImpl>(new TestSegment(&deletes))};
    EXPECT_FALSE(made.IsEmpty());
    // A successful owning construction moves the implementation into the segment, so nothing is
    // deleted until made goes out of scope.
    EXPECT_EQ(deletes, 2);
  }
  EXPECT_EQ(deletes, 3);
}

}  // namespace

namespace {

struct PlainProducer : ZplgVirtualImageProducerImpl {
  explicit PlainProducer(int* deletes) : deletes(deletes) {}
  ~PlainProducer() override { ++*deletes; }
  int* deletes;
};

// The stand-in's tiles answer their producer's implementation only to the
// library whose delete procedure made it.
TEST_F(ClientTest, TileAnswersItsProducersImplementation) {
  int deletes = 0;
  auto* impl = new PlainProducer(&deletes);
  {
    // The producer container takes over impl and the holder adopts the container, so impl is now
    // deleted through the last count on the producer.
    CZplgHolder producer(ZplgNewVirtualImageProducer(impl), true);
    ASSERT_FALSE(producer.IsEmpty());
    CZplgVirtualImageTile tile(
        ZplgNewVirtualImage::NewVirtualImageTile(producer, int32_t(2), int32_t(0), int32_t(10), int32_t(4)), true);
    ASSERT_FALSE(tile.IsEmpty());
    ASSERT_NE(tile.Table(), nullptr);
    EXPECT_EQ(tile.GetProducer(), static_cast<void*>(impl));
    int32_t bounds[4] = {}, width = 0;
    EXPECT_TRUE(ZplgCall(tile, VirtualImageTileVTab::kGetBounds, bounds));
    // The third of the four bounds is the 10 given as third number at the creation.
    EXPECT_EQ(bounds[2], 10);
    EXPECT_TRUE(ZplgCall(tile, VirtualImageTileVTab::kGetByteWidth, &width));
    EXPECT_EQ(width, 32);

    CZplgHolder foreign(NewObject("ZplgVirtualImageProducer"), true);
    CZplgVirtualImageTile other(
        ZplgNewVirtualImage::NewVirtualImageTile(foreign, int32_t(0), int32_t(0), int32_t(1), int32_t(1)), true);
    ASSERT_FALSE(other.IsEmpty());
    EXPECT_EQ(other.GetProducer(), nullptr);
    EXPECT_EQ(CZplgVirtualImageTile().GetProducer(), nullptr);
    EXPECT_KUX_ERROR(ZplgNewVirtualImage::NewVirtualImageTile(foreign, int32_t(3), int32_t(0), int32_t(1), int32_t(1)),
                     "bad parameter");
    // Drops the test's count on the producer while the tile is still there, to show that the tile
    // has one of its own.
    producer = CZplgHolder();
    EXPECT_EQ(deletes, 0);  // the tile keeps its producer
  }
  EXPECT_EQ(deletes, 1);
}

// The stand-in's basic segments answer the segment methods.
TEST_F(SegmentTest, BasicSegmentsOfTheStandIn) {
  ASSERT_TRUE(RequireNewGPLineSegmentProcs());
  ASSERT_NE(GetNewGPLineSegmentProcs(), nullptr);
  KuxContainer made = GPLineNewBasicSegment(int32_t(1));
  ASSERT_NE(made, nullptr);
  CGPLineSegment seg(made);
  // The segment holder took its own count, so the one from the factory is given back, leaving 1.
  CZplgHolder::Release(made);
  ASSERT_NE(seg.SegmentTable(), nullptr);
  EXPECT_EQ(Kux::testing::GetCount(seg.Get()), 1);
  int32_t overprint = 0;
  using OverPrintM = KuxErrorRef (*)(KuxContainer, int32_t*);
  EXPECT_EQ(ZplgProc<OverPrintM>(seg.SegmentTable(), GPLineSegmentVTab::kGetOverPrint)(seg.Segment(), &overprint),
            nullptr);
  EXPECT_EQ(overprint, 1);

  KuxContainer colourMade = GPLineNewBasicColorConvSegment(int32_t(0));
  ASSERT_NE(colourMade, nullptr);
  {
    CGPColorConvSegment colour(colourMade);
    CZplgHolder::Release(colourMade);
    ASSERT_NE(colour.ColorConvTable(), nullptr);
    using SetNextM = void (*)(KuxContainer, KuxContainer);
    using NextM = KuxContainer (*)(KuxContainer, int32_t);
    // Linking adds a count to the next segment, 1 to 2, so it stays alive as long as the segment
    // that points to it.
    ZplgProc<SetNextM>(colour.SegmentTable(), GPLineSegmentVTab::kSetNextSegment)(colour.Segment(), seg.Get());
    EXPECT_EQ(Kux::testing::GetCount(seg.Get()), 2);
    // Compared with seg.Get() as a bare pointer: the answer carries no count, since the check
    // after the block finds 1 again without a release here.
    EXPECT_EQ(ZplgProc<NextM>(colour.SegmentTable(), GPLineSegmentVTab::kGetNextSegmentForMethod)(colour.Segment(), 3),
              seg.Get());
  }
  EXPECT_EQ(Kux::testing::GetCount(seg.Get()), 1);  // the next segment's count went with its segment
}

KuxContainer gCapturePort = nullptr;
KuxErrorRef TestCapturePort(KuxContainer* out, KuxContainer) {
  // Remembers the capture port so that the test can recognise it as the argument of the second
  // factory.
  gCapturePort = *out = static_cast<KuxContainer>(Zplg::testing::NewPort());
  return nullptr;
}
KuxErrorRef TestGStateToGraphix(KuxContainer* out, KuxContainer port, int32_t value) {
  gSeen.container = port;
  // The count is read during the call, because the capture port may be gone by the time the test
  // looks at it.
  gSeen.values = {Kux::testing::GetCount(port), value};
  *out = nullptr;
  return nullptr;
}

TEST_F(ZplgHolderTest, GStateToGraphixThroughACapturePort) {
  Override("ZplgNewGraphixCapturePortInterface", ZplgNewGraphixCapturePortTable::kNewPort, AsProc(&TestCapturePort));
  Override("ZplgNewGStateToGraphixPortInterface", ZplgNewGStateToGraphixPortTable::kNewPort,
           AsProc(&TestGStateToGraphix));
  CZplgPort port(static_cast<KuxContainer>(Zplg::testing::NewPort()), true);
  // Counted with the test's own port already alive, so what remains to be checked is the capture
  // port made in between.
  const int64_t live = Kux::testing::LiveContainers();
  gSeen = {};
  EXPECT_EQ(ZplgNewGStateToGraphixPort::NewPortThroughCapture(port, int32_t(5)), nullptr);
  EXPECT_EQ(gSeen.container, gCapturePort);
  EXPECT_EQ(gSeen.values, (std::vector<intptr_t>{1, 5}));  // adopted: the capture's one count
  EXPECT_EQ(Kux::testing::LiveContainers(), live);         // and released after the call
  gSeen = {};
  (void)ZplgNewGStateToGraphixPort::NewPort(port, int32_t(6));
  // The plain form hands over the caller's port itself, without a capture port in between.
  EXPECT_EQ(gSeen.container, port.Get());
}

float gRects[8] = {};
KuxErrorRef TestOPI(KuxContainer* out, const float* first, const float* second, int32_t value) {
  // The rectangles are copied, not remembered by address, since the wrapper's converted floats
  // need not outlive the call.
  std::memcpy(gRects, first, 4 * sizeof(float));
  std::memcpy(gRects + 4, second, 4 * sizeof(float));
  gSeen.values = {value};
  *out = NewObject("ZplgOPI");
  return nullptr;
}
KuxErrorRef TestEmptyStripes(KuxContainer* out, int32_t make) {
  *out = make ? NewObject("ZplgStripeList") : nullptr;
  return nullptr;
}

TEST_F(ZplgHolderTest, OPIFromIntegerRectanglesAndStripeListHolders) {
  Override("ZplgNewOPIInterface", ZplgNewOPITable::kNewOPI, AsProc(&TestOPI));
  Override("ZplgNewStripeListInterface", ZplgNewStripeListTable::kNewEmptyStripeList, AsProc(&TestEmptyStripes));
  // 16777217 is 2^24 + 1, the first whole number that a float cannot hold. It becomes 16777216, as
  // expected below, while the small numbers stay exact and can be compared directly.
  const ZplgOPIRects rects = {{1, 2, 3, 4}, {-5, 6, 7, 16777217}};
  CZplgOPI opi(ZplgNewOPI::NewOPIFromRects(rects, int32_t(9)), true);
  ASSERT_FALSE(opi.IsEmpty());
  const float expected[8] = {1, 2, 3, 4, -5, 6, 7, 16777216.0f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gRects[i], expected[i]) << i;
  EXPECT_EQ(gSeen.values, (std::vector<intptr_t>{9}));

  CZplgStripeList stripes = ZplgMakeEmptyStripeList(int32_t(1));
  ASSERT_FALSE(stripes.IsEmpty());
  EXPECT_EQ(Kux::testing::GetCount(stripes.Get()), 1);
  EXPECT_EQ(stripes.Table(), GetZplgStripeListProcs());
  // A null list without an error gives an empty holder, the same as with the other wrapped
  // answers.
  EXPECT_TRUE(ZplgMakeEmptyStripeList(int32_t(0)).IsEmpty());
}

}  // namespace
