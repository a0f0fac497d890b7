// The glue against the real broker; compiled once per build of the glue.
#include "glue_test_support.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// ---- start-up -------------------------------------------------------------------

class StartUpTest : public ::testing::Test {
protected:
  // The broker runs but the glue is left shut down, unlike in GlueTest, so the tests here make the
  // first KuxServicesInit call themselves and see its real answer.
  void SetUp() override {
    lookup_ = Kux::Start();
    Kux::testing::ResetHooks();
    KuxServicesTerminate();
  }
  void TearDown() override {
    // The hooks go first, so that nothing a test hid or recorded is still in force while the glue
    // shuts down.
    Kux::testing::ResetHooks();
    KuxServicesTerminate();
  }
  ::KuxLookupProc lookup_ = nullptr;
};

struct StartCase {
  const char* iface;
  const char* method;  // empty: the whole interface
  // kZero is a plain answer of 0 in both kinds of build. With kMissingInterface the throwing
  // builds raise CKuxError instead, while the build without exceptions still answers 0.
  enum { kZero, kMissingInterface } outcome;
};

// Each gap in the broker makes start-up fail its own way; afterwards nothing
// is left started, so a later start-up runs again.
TEST_F(StartUpTest, MissingServicesAndInterfaces) {
  const StartCase cases[] = {
      {"Kux", "KuxRegisterProcAddress", StartCase::kZero},
      {"Kux", "KuxReportError", StartCase::kZero},
      {"Kux", "KuxUnregisterInterface", StartCase::kZero},
      {"Kux", "KuxGetUnregisterCountAddr", StartCase::kZero},
      {"Kux", "KuxIsMultiThreaded", StartCase::kZero},
      {"KuxErrorInterface", "", StartCase::kZero},
      {"KuxStringInterface", "", StartCase::kZero},
      {"KuxStringInterface", "AddRef", StartCase::kZero},
      {"KuxContainerInterface", "", StartCase::kMissingInterface},
      {"KuxMemoryInterface", "Free", StartCase::kMissingInterface},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.iface) + " " + c.method);
    MoveCounter();  // the core tables must be bound again
    Kux::testing::Hide(c.iface, c.method);
    if (c.outcome == StartCase::kZero) {
      EXPECT_EQ(KuxServicesInit(lookup_), 0);
    } else {
#if KUX_THROWS
      EXPECT_KUX_ERROR(KuxServicesInit(lookup_), "Missing Interface");
#else
      EXPECT_EQ(KuxServicesInit(lookup_), 0);
#endif
    }
    // A start-up that threw must leave the glue just as unstarted as one that answered 0.
    EXPECT_FALSE(KuxServicesStarted());
    Kux::testing::UnhideAll();
    // Unhiding changes what the broker answers but not what was bound before. Moving the counter
    // makes the glue look its tables up again, so the start-up below can succeed.
    MoveCounter();
    EXPECT_EQ(KuxServicesInit(lookup_), 1);
    // The next case needs a glue that is not started, because a started one answers 1 at once and
    // would never meet the gap.
    KuxServicesTerminate();
  }
}

TEST_F(StartUpTest, SecondCallAnswersOneWithoutLookup) {
  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  uint64_t lookups = Kux::testing::LookupCount();
  EXPECT_EQ(KuxServicesInit(lookup_), 1);
  EXPECT_EQ(Kux::testing::LookupCount(), lookups);
  // Once started, the glue answers before the argument matters: null gives 1 here, while the same
  // call on a glue that is shut down gives 0 in the next test.
  EXPECT_EQ(KuxServicesInit(nullptr), 1);
}

TEST_F(StartUpTest, NullLookupAnswersZero) {
  EXPECT_EQ(KuxServicesInit(nullptr), 0);
  EXPECT_FALSE(KuxServicesStarted());
}

// Shared by all LoggingTerminator objects, so it shows their calls in one order. The test clears
// it before each phase it compares.
std::vector<std::string> g_log;

// Building one is enough to put it in the glue's list, at the head, so the object built last is
// initialised first. It must stay alive through the start-up and shut-down calls that are to use
// it.
class LoggingTerminator : public LazyTerminate {
public:
  enum Mode { kOk, kFalse, kThrow };
  LoggingTerminator(std::string name, Mode mode) : name_(std::move(name)), mode_(mode) {}
  bool Initialize() override {
    // Logged before the mode is looked at, so a failing terminator still leaves its ".init" entry,
    // and both ways of failing give the same log.
    g_log.push_back(name_ + ".init");
    if (mode_ == kThrow) throw std::runtime_error("init failed");
    return mode_ == kOk;
  }
  void Terminate() override { g_log.push_back(name_ + ".term"); }

private:
  std::string name_;
  Mode mode_;
};

// A terminator that fails (by answering false or by throwing) terminates
// exactly those nearer the head; the failed start-up leaves nothing behind
// for a shut-down, and the next start-up runs all again.
TEST_F(StartUpTest, FailingTerminatorUnwindsTheOnesBefore) {
  for (auto mode : {LoggingTerminator::kFalse, LoggingTerminator::kThrow}) {
    g_log.clear();
    {
      // With a, b and c built in this order the list runs c, b, a. Start-up initialises c, then b
      // fails, so a is never reached, and c is the one that has to be terminated.
      LoggingTerminator a("a", LoggingTerminator::kOk);
      LoggingTerminator b("b", mode);
      LoggingTerminator c("c", LoggingTerminator::kOk);  // head of the list
      EXPECT_EQ(KuxServicesInit(lookup_), 0);
      EXPECT_EQ(g_log, (std::vector<std::string>{"c.init", "b.init", "c.term"}));
      g_log.clear();
      KuxServicesTerminate();
      EXPECT_TRUE(g_log.empty());
      EXPECT_EQ(KuxServicesInit(lookup_), 0);
      EXPECT_EQ(g_log, (std::vector<std::string>{"c.init", "b.init", "c.term"}));
    }
    g_log.clear();
    // The three objects went out of scope and left the list with that, so the failing one no
    // longer stands in the way and start-up succeeds.
    EXPECT_EQ(KuxServicesInit(lookup_), 1);
    KuxServicesTerminate();
  }
}

// A failed start-up gives its two held core errors back.
TEST_F(StartUpTest, FailedStartUpReleasesHeldErrors) {
  // Both procedures come straight from the broker, since the glue's own tables cannot be counted
  // on while start-up is made to fail.
  auto getCore =
      reinterpret_cast<void* (*)(int32_t)>(Kux::Lookup("KuxErrorInterface", "GetCoreError", "KuxGetCoreErrorProc"));
  auto release = reinterpret_cast<void (*)(void*)>(Kux::Lookup("KuxErrorInterface", "Release", "KuxErrorReleaseProc"));
  void* general = getCore(0);
  // This number already includes the count that getCore gave to the test. Comparing before and
  // after start-up therefore shows only what the glue took and did not return.
  int32_t before = Kux::testing::GetCount(general);
  Kux::testing::Hide("KuxStringInterface");
  MoveCounter();
  EXPECT_EQ(KuxServicesInit(lookup_), 0);
  EXPECT_EQ(Kux::testing::GetCount(general), before);
  release(general);
}

class CountingPurge : public KuxPurgeClient {
public:
  int32_t Purge() override { return ++purges; }
  int32_t purges = 0;
};

// A purge client joins the broker's cache at start-up and leaves it at
// shut-down, which also purges it once.
TEST_F(StartUpTest, PurgeClientsJoinAndLeaveTheCache) {
  auto purgeAll = reinterpret_cast<int32_t (*)()>(
      Kux::Lookup("KuxCacheInterface", "PurgeAllStaticCaches", "KuxCachePurgeAllStaticCachesProc"));
  // The client has to exist before KuxServicesInit, because joining the cache happens during
  // start-up. It also has to outlive the shut-down, which calls it once more.
  CountingPurge client;
  Kux::testing::RecordCalls({"KuxCacheAddRemoveClientPurgeProcV2"});
  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  EXPECT_EQ(Kux::testing::RecordedCalls().size(), 1u);
  purgeAll();
  EXPECT_EQ(client.purges, 1);
  KuxServicesTerminate();
  EXPECT_EQ(Kux::testing::RecordedCalls().size(), 1u);
  // One purge came from purgeAll and one from the shut-down. The purgeAll that follows leaves the
  // number at 2, which shows that the broker no longer knows the client.
  EXPECT_EQ(client.purges, 2);
  purgeAll();
  EXPECT_EQ(client.purges, 2);
}

// ---- binding ----------------------------------------------------------------------

using BindingTest = GlueTest;

TEST_F(BindingTest, AccessorLooksUpOnlyAfterTheCounterMoves) {
  // This call makes sure that the table is bound, so the next one has nothing left to look up and
  // the lookup count must stand still.
  ASSERT_NE(GetKuxFilterProcs(), nullptr);
  uint64_t lookups = Kux::testing::LookupCount();
  EXPECT_NE(GetKuxFilterProcs(), nullptr);
  EXPECT_EQ(Kux::testing::LookupCount(), lookups);

  MoveCounter();
  Kux::testing::RecordLookups(true);
  ASSERT_NE(GetKuxFilterProcs(), nullptr);
  auto log = Kux::testing::RecordedLookups();
  // Binding makes one lookup per entry and runs downwards, so log[0] belongs to entry 16 and
  // log[16] to entry 0.
  ASSERT_EQ(log.size(), 17u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].iface, "KuxFilterInterface");
    EXPECT_EQ(log[i].method, kKuxFilterEntries[16 - i].method) << i;  // last entry first
    EXPECT_FALSE(log[i].method.empty());                              // the closing pair is never read
  }
}

TEST_F(BindingTest, ProcedureHiddenAfterStartUpThrowsEmptyKuxError) {
  Kux::testing::Hide("KuxProgressInterface", "Update");
  // Without this the accessor could go on answering with a table bound earlier and would not
  // notice that Update is hidden.
  MoveCounter();
#if KUX_THROWS
  try {
    GetKuxProgressProcs();
    ADD_FAILURE() << "no error";
  } catch (const CKuxError& e) {
    // The empty text tells this failure from a failed start-up, whose error reads "Missing
    // Interface". The component is still "Kux".
    EXPECT_STREQ(e.what(), "");
    EXPECT_STREQ(e.GetComponentAtom().c_str(), "Kux");
  }
#else
  EXPECT_EQ(GetKuxProgressProcs(), nullptr);
#endif
}

// Last entry first: with entry 0 missing every other entry is already bound.
TEST_F(BindingTest, BindProcTableBindsLastEntryFirst) {
  // The other slots start as null and slot 0 holds a marker. Afterwards the test can tell an
  // untouched slot 0 from one that was cleared. The marker is never called, so any address that is
  // not null would serve.
  KuxProc table[17] = {};
  KuxProc marker = reinterpret_cast<KuxProc>(&MoveCounter);
  table[0] = marker;
  Kux::testing::Hide("KuxFilterInterface", "NewNullDataSink");
  // Starts as true so that the check below cannot pass by accident. In the throwing builds the
  // assignment inside EXPECT_THROW never happens, so false is set by hand there.
  bool bound = true;
#if KUX_THROWS
  EXPECT_THROW(bound = KuxBindProcTable(kKuxFilterEntries, 17, "KuxFilterInterface", table), CKuxError);
  bound = false;
#else
  bound = KuxBindProcTable(kKuxFilterEntries, 17, "KuxFilterInterface", table);
#endif
  EXPECT_FALSE(bound);
  EXPECT_EQ(table[0], marker);
  for (int i = 1; i < 17; ++i)
    EXPECT_EQ(reinterpret_cast<void*>(table[i]),
              Kux::Lookup("KuxFilterInterface", kKuxFilterEntries[i].method, kKuxFilterEntries[i].proc))
        << i;
}

// A general table that cannot be bound gets entry 0 cleared and keeps its
// bound-at count, so the next call tries again.
TEST_F(BindingTest, FailedGeneralTableTriesAgain) {
  ASSERT_NE(GetKuxFilterProcs(), nullptr);
  uint32_t boundAt = KuxFilterProcsBoundAt();
  KuxServicesTerminate();
  MoveCounter();
  // With the glue shut down and the counter moved, the old table is stale and cannot be bound
  // again. The answer is null in the throwing builds too, unlike for a procedure that is hidden
  // while the glue is started.
  EXPECT_EQ(GetKuxFilterProcs(), nullptr);
  EXPECT_EQ(KuxFilterProcsTable()->NewNullDataSink, nullptr);
  EXPECT_EQ(KuxFilterProcsBoundAt(), boundAt);
  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  // The old bound-at count still differs from the broker's counter, so the table is taken as stale
  // and bound here. Had the failed try stored the new count, the table with its null entry 0 would
  // look up to date.
  EXPECT_NE(GetKuxFilterProcs(), nullptr);
  EXPECT_EQ(KuxFilterProcsBoundAt(), Kux::testing::Counter());
}

// Never called: the tests register its address and compare it with what the broker gives back.
KuxErrorRef DummyProc() { return nullptr; }

TEST_F(BindingTest, RegisterProcTableStopsAtFirstRefusal) {
  const KuxRegisterEntry good[] = {{"A", "GlueRegAProc", reinterpret_cast<KuxProc>(&DummyProc)},
                                   {"B", "GlueRegBProc", reinterpret_cast<KuxProc>(&DummyProc)}};
  EXPECT_EQ(KuxRegisterProcTable(good, 2, "GlueRegInterface"), 1);
  EXPECT_EQ(Kux::Lookup("GlueRegInterface", "B", "GlueRegBProc"), reinterpret_cast<void*>(&DummyProc));
  // The null procedure in the first entry is refused, so the run ends there. D is valid in itself
  // but comes later, and looking it up finds nothing.
  const KuxRegisterEntry bad[] = {{"C", "GlueRegCProc", nullptr},
                                  {"D", "GlueRegDProc", reinterpret_cast<KuxProc>(&DummyProc)}};
  EXPECT_EQ(KuxRegisterProcTable(bad, 2, "GlueRegInterface"), 0);
  EXPECT_EQ(Kux::Lookup("GlueRegInterface", "D", "GlueRegDProc"), nullptr);
  Kux::testing::Unregister("GlueRegInterface");
}

// ---- method tables ------------------------------------------------------------------

const KuxProcEntry kTestMethods[] = {{"M0", "GlueTestM0Proc"}, {"M1", "GlueTestM1Proc"}, {"", ""}};
// The callback that the list uses to fill a node's table. It passes 2, not 3, so the closing pair
// of empty names is never bound. The list hands stop over as an integer, which becomes a bool
// here.
int32_t BindTestMethods(KuxContainer c, int32_t stop, KuxProc* t) {
  return KuxBindProcTableOptional(kTestMethods, 2, c, stop != 0, t);
}
KuxErrorRef TestM0(KuxContainer) { return nullptr; }
KuxErrorRef TestM1(KuxContainer) { return nullptr; }

// The 2 is the table size of each node and has to match the number of entries that BindTestMethods
// fills; change them together.
KuxVTabListGeneric gTestList(2);
// Ties the list to the glue's shut-down, which empties it. As GlueTest shuts down after each test,
// a test finds the list empty, and OneNodePerSignature can expect exactly 1 and then 2 nodes.
KuxVTabListTerminate gTestListTerminate(&gTestList);

// With withM1 false the interface lacks one of the two methods, so a container made with it has a
// signature but cannot be bound.
void RegisterTestInterface(const std::string& iface, bool withM1 = true) {
  KuxRegisterProcAddress(iface.c_str(), "M0", "GlueTestM0Proc", reinterpret_cast<KuxProc>(&TestM0));
  if (withM1) KuxRegisterProcAddress(iface.c_str(), "M1", "GlueTestM1Proc", reinterpret_cast<KuxProc>(&TestM1));
}

using MethodTableTest = GlueTest;

TEST_F(MethodTableTest, OneNodePerSignature) {
  RegisterTestInterface("GlueSigAInterface");
  RegisterTestInterface("GlueSigBInterface");
  // The argument true makes the holder take over the count that came with the new container
  // instead of adding one. a1 and a2 are separate containers with the same interface, hence the
  // same signature.
  KuxContainerRef a1(KuxNewFullContainer(nullptr, "A", "GlueSigAInterface", nullptr), true);
  KuxContainerRef a2(KuxNewFullContainer(nullptr, "A", "GlueSigAInterface", nullptr), true);
  KuxContainerRef b(KuxNewFullContainer(nullptr, "B", "GlueSigBInterface", nullptr), true);
  KuxProc* t1 = gTestList.GetVTab(a1.Get(), &BindTestMethods);
  KuxProc* t2 = gTestList.GetVTab(a2.Get(), &BindTestMethods);
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(gTestList.count, 1);
  EXPECT_EQ(t1[1], reinterpret_cast<KuxProc>(&TestM1));
  KuxProc* tb = gTestList.GetVTab(b.Get(), &BindTestMethods);
  EXPECT_NE(tb, t1);
  EXPECT_EQ(gTestList.count, 2);
  // A new node goes in at the head, so the table bound last is found there.
  EXPECT_EQ(gTestList.Head()->Table(), tb);
}

TEST_F(MethodTableTest, BadContainers) {
  // Without a container there is no signature, so this fails before any node is made. The
  // container below does have a signature but lacks M1, and so fails later with another text.
  EXPECT_KUX_ERROR(gTestList.GetVTab(nullptr, &BindTestMethods), "couldn't get signature");
  RegisterTestInterface("GlueSigCInterface", false);
  KuxContainerRef c(KuxNewFullContainer(nullptr, "C", "GlueSigCInterface", nullptr), true);
  int32_t nodes = gTestList.count;
  EXPECT_KUX_ERROR(gTestList.GetVTab(c.Get(), &BindTestMethods), "invalid container");
  EXPECT_EQ(gTestList.count, nodes + 1);  // the node stays, unbound
  // Not bound again until the counter moves.
  RegisterTestInterface("GlueSigCInterface", true);
  // FindOrBindVTab answers null where GetVTab raises an error. M1 is registered by now, but the
  // node has already been tried at this counter value, so it stays unbound.
  EXPECT_EQ(gTestList.FindOrBindVTab(c.Get(), &BindTestMethods), nullptr);
  MoveCounter();
  EXPECT_NE(gTestList.FindOrBindVTab(c.Get(), &BindTestMethods), nullptr);
  // Binding again after the counter moved filled the node that was already there, so the number
  // has not grown a second time.
  EXPECT_EQ(gTestList.count, nodes + 1);
}

// Only the locked build may be shared by threads.
TEST_F(MethodTableTest, ThreadsShareOneNodePerSignature) {
#if !KUX_LOCKS
  GTEST_SKIP() << "method-table lists are not locked in this build";
#endif
  std::vector<KuxContainerRef> containers;
  for (int i = 0; i < 16; ++i) {
    std::string iface = "GlueThreadSig" + std::to_string(i) + "Interface";
    RegisterTestInterface(iface);
    containers.emplace_back(KuxNewFullContainer(nullptr, "T", iface.c_str(), nullptr), true);
  }
  int32_t before = gTestList.count;
  // The threads count wrong tables here instead of using test assertions inside the loop, and the
  // sum is checked once all have ended.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i) {
        // The offset t lets the threads begin at different signatures, so they add and search
        // nodes at the same time: thread 3 starts with container 3 and reaches container 0 at i =
        // 13. However the 80000 calls interleave, just 16 nodes may appear.
        KuxProc* table = gTestList.FindOrBindVTab(containers[(i + t) % 16].Get(), &BindTestMethods);
        if (!table || table[0] != reinterpret_cast<KuxProc>(&TestM0)) ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(gTestList.count, before + 16);
}

// Shut-down frees every node: the broker's blocks are back to their number
// before start-up.
TEST_F(MethodTableTest, ShutDownFreesEveryNode) {
  RegisterTestInterface("GlueSigDInterface");
  {
    // The container and the stream live in an inner block so that they are given back while the
    // glue is still started. Their own blocks then do not disturb the comparison after the
    // shut-down.
    KuxContainerRef d(KuxNewFullContainer(nullptr, "D", "GlueSigDInterface", nullptr), true);
    ASSERT_NE(gTestList.GetVTab(d.Get(), &BindTestMethods), nullptr);
    CKuxPositionableStream s;
    s.Write("x", 1);
  }
  // Both holders are gone here, so what is still above the starting number is kept by the glue
  // itself until it shuts down.
  EXPECT_GT(Kux::testing::LiveBlocks(), blocksBefore_);
  KuxServicesTerminate();
  EXPECT_EQ(gTestList.count, 0);
  EXPECT_EQ(Kux::testing::LiveBlocks(), blocksBefore_);
}

// ---- errors ------------------------------------------------------------------------

using ErrorTest = GlueTest;

TEST_F(ErrorTest, ThrowKuxErrorByComponentAndID) {
  struct Case {
    const char* component;
    // Only the component "Tsq" in exactly this spelling together with ID 1 means out of memory.
    // "tsq" with 1 and "Kux" with 1 travel as a normal CKuxError.
    int32_t id;
    bool outOfMemory;
  } cases[] = {{"Tsq", 1, true}, {"Tsq", 2, false}, {"tsq", 1, false}, {"Kux", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.component) + "/" + std::to_string(c.id));
    auto ref = static_cast<KuxErrorRef>(KuxBrokerNewErrorWithID("text", c.component, c.id));
    GetKuxErrorProcs()->AddRef(ref);  // one count kept to watch
#if KUX_THROWS
    if (c.outOfMemory) {
      EXPECT_THROW(ThrowKuxError(ref), std::bad_alloc);
    } else {
      try {
        ThrowKuxError(ref);
      } catch (const CKuxError& e) {
        EXPECT_EQ(e.Get(), ref);
        // One count is the test's own and the other belongs to the exception.
        EXPECT_EQ(Kux::testing::GetCount(ref), 2);  // exactly one travels
      }
    }
#else
    ThrowKuxError(ref);
#endif
    // The count that was handed to ThrowKuxError is gone on every path: released with the caught
    // exception, or given back by the call itself when it throws std::bad_alloc or does not throw
    // at all.
    EXPECT_EQ(Kux::testing::GetCount(ref), 1);
    GetKuxErrorProcs()->Release(ref);
  }
}

// The outer handler of a registered procedure, reached through the broker.
using ThrowingProc = KuxErrorRef (*)(int32_t what);
KuxErrorRef g_thrownRef = nullptr;
KuxErrorRef ThrowingProcImpl(int32_t what) {
  return KuxCatchToError([what] {
    switch (what) {
      // The exception takes over a count, so one is added for it and the test keeps its own on
      // g_thrownRef.
      case 0: throw CKuxError(GetKuxErrorProcs()->AddRef(g_thrownRef));
      case 1: throw TsqException("couldn't load flattening port manager interface");
      case 2: throw 42;
      case 3: throw std::bad_alloc();
    }
  });
}
void ReportingProcImpl(int32_t what) {
  KuxCatchToReport([what] {
    // An int carries no text, so the handler has to report a general one. The runtime_error below
    // is reported with its own text.
    if (what) throw 7;
    throw std::runtime_error("reported text");
  });
}

TEST_F(ErrorTest, OuterHandlersAnswerErrorsForTheBroker) {
  const KuxRegisterEntry procs[] = {{"Throw", "GlueErrThrowProc", reinterpret_cast<KuxProc>(&ThrowingProcImpl)},
                                    {"Report", "GlueErrReportProc", reinterpret_cast<KuxProc>(&ReportingProcImpl)}};
  ASSERT_EQ(KuxRegisterProcTable(procs, 2, "GlueErrInterface"), 1);
  auto call = reinterpret_cast<ThrowingProc>(Kux::Lookup("GlueErrInterface", "Throw", "GlueErrThrowProc"));
  auto report = reinterpret_cast<void (*)(int32_t)>(Kux::Lookup("GlueErrInterface", "Report", "GlueErrReportProc"));
  ASSERT_TRUE(call && report);

  g_thrownRef = GetKuxErrorProcs()->NewError("own", "Zplg", nullptr, nullptr, nullptr);
  KuxErrorRef same = call(0);
  EXPECT_EQ(same, g_thrownRef);
  // One count is the test's own and one came with the answer. The exception that carried the error
  // in between has left none behind, so two releases are due.
  EXPECT_EQ(Kux::testing::GetCount(same), 2);
  GetKuxErrorProcs()->Release(same);
  GetKuxErrorProcs()->Release(g_thrownRef);

  KuxErrorRef tsq = call(1);
  EXPECT_EQ(Kux::testing::ErrorComponent(tsq), "Tsq");
  EXPECT_EQ(Kux::testing::ErrorMessage(tsq), "couldn't load flattening port manager interface");
  GetKuxErrorProcs()->Release(tsq);

  KuxErrorRef general = call(2);
  EXPECT_EQ(Kux::testing::ErrorComponent(general), "Kux");
  // A thrown int says nothing about the cause and becomes the general error with ID 0, whereas the
  // std::bad_alloc below becomes ID 1.
  EXPECT_EQ(Kux::testing::ErrorID(general), 0);
  GetKuxErrorProcs()->Release(general);

  KuxErrorRef oom = call(3);
  EXPECT_EQ(Kux::testing::ErrorID(oom), 1);
  GetKuxErrorProcs()->Release(oom);

  report(0);
  report(1);
  EXPECT_EQ(Kux::testing::ReportedErrors(), (std::vector<std::string>{"reported text", "unknown Kux error"}));
  Kux::testing::Unregister("GlueErrInterface");
}

TEST_F(ErrorTest, CopyOfDefaultErrorCallsAddRefOnceAndReleaseTwice) {
  Kux::testing::RecordCalls({"KuxErrorAddRefProcV2", "KuxErrorReleaseProc"});
  {
    // A default error holds a null reference, yet the holder does not skip the broker for it.
    // Copying calls AddRef with null, and the ends of b and a call Release with null, which makes
    // the three calls checked below.
    CKuxError a;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    CKuxError b(a);
    EXPECT_STREQ(b.what(), "Invalid CKuxError");
    EXPECT_TRUE(b.Is("", 0));
  }
  auto calls = Kux::testing::RecordedCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].proc, "KuxErrorAddRefProcV2");
  EXPECT_EQ(calls[1].proc, "KuxErrorReleaseProc");
  EXPECT_EQ(calls[2].proc, "KuxErrorReleaseProc");
  for (const auto& c : calls) EXPECT_EQ(c.object, nullptr);
}

// ---- core holders ---------------------------------------------------------------------

using CoreTest = GlueTest;

TEST_F(CoreTest, StringAtomHolder) {
  // Fetched before the holder exists so that addresses can be compared: c_str() hands out the
  // broker's own text and not a copy of it.
  auto cstr = GetKuxStringProcs()->GetCString;
  Kux::testing::RecordCalls({"KuxDeleteStringAtomProc"});
  {
    CKuxStringAtom a("holder-text");
    EXPECT_EQ(a.c_str(), cstr(a.Get()));
    EXPECT_STREQ(a.c_str(), "holder-text");
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    CKuxStringAtom b(a);
    EXPECT_EQ(Kux::testing::GetCount(a.Get()), 2);
  }
  // Both holders refer to one atom, but each gives back its own count, hence two deletes.
  EXPECT_EQ(Kux::testing::RecordedCalls().size(), 2u);
  Kux::testing::StopRecordingCalls();

  EXPECT_STREQ((CKuxStringAtom("ab") + CKuxStringAtom()).c_str(), "ab");
  EXPECT_STREQ((CKuxStringAtom("ab") + CKuxStringAtom("cd")).c_str(), "abcd");
  // 6699 is 0x1a2b, so the text is filled up with zeros to eight digits, in lower case.
  EXPECT_STREQ(KuxHexStringAtom(6699).c_str(), "0x00001a2b");
  EXPECT_STREQ(KuxHexStringAtom(0xDEADBEEF).c_str(), "0xdeadbeef");

  CKuxStringAtom self("self");
  // Assigning to itself must not give the last count back before taking a new one. The text is
  // still readable and the count is still 1.
  self = self;
  EXPECT_STREQ(self.c_str(), "self");
  EXPECT_EQ(Kux::testing::GetCount(self.Get()), 1);
}

TEST_F(CoreTest, AtomThatCannotBeMade) {
  Kux::testing::FailNextNewStringAtom();
#if KUX_THROWS
  EXPECT_THROW(CKuxStringAtom("x"), std::bad_alloc);
#else
  EXPECT_TRUE(CKuxStringAtom("x").IsEmpty());
#endif
}

TEST_F(CoreTest, ContainerRefs) {
  KuxContainerRef empty;
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
  KuxContainerRef copy(empty);
  EXPECT_EQ(copy.Get(), nullptr);
  KuxContainer c = KuxNewContainer();
  ASSERT_NE(c, nullptr);
  {
    KuxContainerRef held(c, true);
    KuxContainerRef second(held);
    EXPECT_EQ(Kux::testing::GetCount(c), 2);
    second = second;
    EXPECT_EQ(Kux::testing::GetCount(c), 2);
    // Detach empties the holder and gives its count back as well, so the pointer it returns
    // carries none. The count drops from 2 to 1, and c stays alive through held alone.
    KuxContainer detached = second.Detach();
    EXPECT_EQ(detached, c);
    EXPECT_EQ(Kux::testing::GetCount(c), 1);
    EXPECT_TRUE(held.Test());  // Test adds a count through AddRef
    // Gives back the count that Test added. The count goes from 2 to 1 here, and the end of held
    // takes it to 0.
    GetKuxContainerProcs()->Release(c);
  }
  // -1 is the answer for an object that the broker no longer has, as opposed to one with a count
  // of 0 or more.
  EXPECT_EQ(Kux::testing::GetCount(c), -1);
  EXPECT_KUX_ERROR(KuxContainerRef stale(c), "invalid container");
}

TEST_F(CoreTest, CacheIDCreationFailure) {
  Kux::testing::FailNextNewCacheID();
#if KUX_THROWS
  EXPECT_KUX_ERROR(KuxCreateCacheID(), "couldn't create cacheID");
#else
  EXPECT_EQ(KuxCreateCacheID(), nullptr);
#endif
  // The forced failure was used up by the call above, so this creation works again.
  CKuxCacheID id;
  ASSERT_NE(id.Get(), nullptr);
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    CKuxCacheID copy(id);
    EXPECT_EQ(Kux::testing::GetCount(id.Get()), 2);
  }
  EXPECT_EQ(Kux::testing::GetCount(id.Get()), 1);
}

// Atomic because the callback runs on whichever thread gives back the last count.
std::atomic<int> g_lentReleases{0};
void LentRelease(void*, void*) { ++g_lentReleases; }

TEST_F(CoreTest, LentMemoryReleasesOnceFromManyThreads) {
  g_lentReleases = 0;
  int owner = 0;
  KuxLentMemory* r = KuxLentMemory::New(&owner, &LentRelease, nullptr);
  ASSERT_NE(r, nullptr);
  // An argument of 1 adds a count and 0 gives one back. The new object starts with one count and
  // 7999 are added, so the 8 threads with 1000 releases each bring the 8000 down to exactly 0.
  // After that r must not be used.
  for (int i = 0; i < 8 * 1000 - 1; ++i) KuxLentMemoryCount(r, 1);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([r] {
      for (int i = 0; i < 1000; ++i) KuxLentMemoryCount(r, 0);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(g_lentReleases, 1);
}

// Fetches a procedure straight from the broker and so does not depend on the glue's tables, which
// the test below has reset. The caller must name the type F that fits the procedure.
template <class F>
F BrokerProc(const char* iface, const char* method, const char* proc) {
  return reinterpret_cast<F>(Kux::Lookup(iface, method, proc));
}

// After a reset, destroying every kind of holder calls nothing in the broker.
// (A stream holder's only count is its container reference.)
TEST_F(CoreTest, HoldersAfterResetCallNothing) {
  // The holders are made with new so that the test can choose to destroy them after the reset and
  // while calls are recorded.
  auto* error = new CKuxError("after reset", "Kux");
  auto* atom = new CKuxStringAtom("after reset");
  auto* container = new KuxContainerRef(KuxNewContainer(), true);
  auto* buffer = new CKuxSharedBuffer(16);
  auto* block = new CKuxMemoryBlock(16);
  // The raw references are saved before the reset, because the counts behind them still have to be
  // given back at the end and the holders will not do it.
  void* refs[] = {error->Get(), atom->Get(), container->Get(), buffer->Get(), block->Get()};
  std::vector<void*> keys;  // the colour-conversion keys, forgotten too
  // Members are numbered from 1, so the loop includes kCount itself.
  for (int32_t m = 1; m <= Zplg_CCO_keys::kCount; ++m) keys.push_back(KuxZplgCCOKeys().Member(m).Get());
  KuxServicesReset();
  Kux::testing::RecordCalls({"*"});
  delete error;
  delete atom;
  delete container;
  delete buffer;
  delete block;
  EXPECT_TRUE(Kux::testing::RecordedCalls().empty());
  Kux::testing::StopRecordingCalls();
  // What the reset forgot goes back to the broker directly.
  using Rel = void (*)(void*);
  BrokerProc<Rel>("KuxErrorInterface", "Release", "KuxErrorReleaseProc")(refs[0]);
  BrokerProc<Rel>("KuxStringInterface", "DeleteStringAtom", "KuxDeleteStringAtomProc")(refs[1]);
  BrokerProc<Rel>("KuxContainerInterface", "Release", "KuxReleaseContainerProc")(refs[2]);
  BrokerProc<Rel>("KuxSharedBuffInterface", "Release", "KuxSharedBuffReleaseProc")(refs[3]);
  BrokerProc<Rel>("KuxMemoryInterface", "Free", "KuxMemFreeProc")(refs[4]);
  for (void* k : keys) BrokerProc<Rel>("KuxStringInterface", "DeleteStringAtom", "KuxDeleteStringAtomProc")(k);
  MoveCounter();  // the tables are bound afresh for the next user
}

// ---- streams ---------------------------------------------------------------------------

class VectorStream : public KuxClientSimpleStream {
public:
  // The stream borrows the vector, which has to outlive it. If deleted is given, the destructor
  // adds one to it, so a test can see that the adaptor was destroyed exactly once.
  explicit VectorStream(std::vector<unsigned char>* bytes, int* deleted = nullptr) : bytes_(bytes), deleted_(deleted) {}
  ~VectorStream() override {
    if (deleted_) ++*deleted_;
  }
  int32_t Read(void* buffer, int32_t count) override {
    if (failRead_) throw std::bad_alloc();
    // pos_ never passes the size, since Read moves it by at most what is left and Write only adds
    // bytes, so the subtraction cannot wrap. With 1048576 bytes and a count of 70000, fourteen
    // calls give 70000, the fifteenth 68576 and the next 0.
    size_t n = std::min<size_t>(size_t(count), bytes_->size() - pos_);
    std::memcpy(buffer, bytes_->data() + pos_, n);
    pos_ += n;
    return int32_t(n);
  }
  void Write(const void* buffer, int32_t count) override {
    auto* p = static_cast<const unsigned char*>(buffer);
    // Writing appends at the end and leaves pos_ alone, so bytes written first can be read from
    // the start without a rewind.
    bytes_->insert(bytes_->end(), p, p + count);
  }
  // Set by a test before the adaptor is handed over; Read then throws instead of copying.
  bool failRead_ = false;

private:
  std::vector<unsigned char>* bytes_;
  int* deleted_;
  size_t pos_ = 0;
};

using StreamTest = GlueTest;

TEST_F(StreamTest, MegabyteRoundTripThroughClientAndMemoryStreams) {
  std::vector<unsigned char> data(1 << 20);
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 rng(59);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  std::vector<unsigned char> clientBytes;
  int deleted = 0;
  {
    KuxContainer c = KuxSimpleStreamFromAdaptor(new VectorStream(&clientBytes, &deleted));
    ASSERT_NE(c, nullptr);
    CKuxSimpleStream client(c);
    // client has added its own count, so the one that came with c can go at once. The container,
    // and the adaptor with it, then lasts until client goes out of scope, where deleted becomes 1.
    GetKuxContainerProcs()->Release(c);
    for (size_t off = 0; off < data.size(); off += 65536) client.Write(data.data() + off, 65536);
    ASSERT_EQ(clientBytes, data);

    CKuxPositionableStream memory;
    ASSERT_NE(memory.Positionable(), nullptr);
    std::vector<unsigned char> chunk(70000);
    // The chunk of 70000 differs from the 65536 used for writing, so the reads do not fall on the
    // same borders. The loop ends at the first answer of 0.
    for (int32_t got; (got = client.Read(chunk.data(), int32_t(chunk.size()))) > 0;) memory.Write(chunk.data(), got);
    // After the writes the memory stream stands at its end and has to go back before it can be
    // read.
    memory.Rewind();
    std::vector<unsigned char> back(data.size());
    ASSERT_EQ(memory.Read(back.data(), int32_t(back.size())), int32_t(back.size()));
    EXPECT_EQ(back, data);
    // The stream stood at its end after the full read, and Mark still answers 1000, so with 0 as
    // second argument the offset counts from the start.
    memory.Seek(1000, 0);
    EXPECT_EQ(memory.Mark(), 1000);
    unsigned char piece[64];
    ASSERT_EQ(memory.Read(piece, 64), 64);
    EXPECT_EQ(std::memcmp(piece, data.data() + 1000, 64), 0);
    CKuxPositionableStream copy(memory);
    EXPECT_EQ(copy.Positionable(), memory.Positionable());
  }
  EXPECT_EQ(deleted, 1);
}

TEST_F(StreamTest, AdaptorAfterShutDownIsDeletedOnce) {
  KuxServicesTerminate();
  MoveCounter();
  int deleted = 0;
  std::vector<unsigned char> bytes;
  // The adaptor is given away even when no stream can be made. The call deletes it before it
  // answers null, so the caller must not delete it again.
  EXPECT_EQ(KuxSimpleStreamFromAdaptor(new VectorStream(&bytes, &deleted)), nullptr);
  EXPECT_EQ(deleted, 1);
}

TEST_F(StreamTest, ClientReadThrowingBadAllocAnswersOutOfMemory) {
  std::vector<unsigned char> bytes(10, 1);
  auto* adaptor = new VectorStream(&bytes);
  adaptor->failRead_ = true;
  KuxContainerRef c(KuxSimpleStreamFromAdaptor(adaptor), true);
  CKuxSimpleStream s(c.Get());
  // Starts at a value that no read of 4 bytes gives, so the 0 checked below must have been written
  // by the failing call.
  int32_t got = 77;
  unsigned char buf[4];
  // Calls the method table directly rather than the holder's Read, to see the error that comes
  // back across the broker. That error carries a count, which is released at the end.
  KuxErrorRef err = s.Simple()->Read(s.Get(), buf, 4, &got);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(Kux::testing::ErrorComponent(err), "Kux");
  EXPECT_EQ(Kux::testing::ErrorID(err), 1);
  GetKuxErrorProcs()->Release(err);
}

class StopProgress : public KuxClientProgress {
public:
  // The exception must not pass through the broker. It is turned into the answer false, the same
  // as a receiver that asks to stop.
  bool Update(float, int32_t, int32_t) override { throw std::runtime_error("stop"); }
};
class GoProgress : public KuxClientProgress {
public:
  bool Update(float, int32_t, int32_t) override { return true; }
};

TEST_F(StreamTest, ProgressReceiverThatThrowsStops) {
  CKuxProgress stop(KuxNewClientProgress(new StopProgress), true);
  EXPECT_FALSE(stop.Update(0.5f));
  CKuxProgress go(KuxNewClientProgress(new GoProgress), true);
  EXPECT_TRUE(go.Update(0.5f));
}

TEST_F(StreamTest, PositionableLevelNeedsSeek) {
  // These are the methods of a positionable stream except Seek. The procedures themselves are the
  // broker's real ones, so the missing entry is the one thing that can make the positionable level
  // fail.
  const char* methods[][2] = {
      {"Read", "KuxSimpleStreamReadProc"},
      {"Write", "KuxSimpleStreamWriteProc"},
      {"CreateIndependentlyRewindableStream", "KuxRewindableStreamCreateIndependentlyRewindableStreamProc"},
      {"Rewind", "KuxRewindableStreamRewindProc"},
      {"CreateIndependentlyPositionableStream", "KuxPositionableStreamCreateIndependentlyPositionableStreamProc"},
      {"Mark", "KuxPositionableStreamMarkProc"}};
  for (auto& m : methods)
    KuxRegisterProcAddress("GlueNoSeekInterface", m[0], m[1],
                           reinterpret_cast<KuxProc>(Kux::Lookup("KuxPositionableStreamInterface", m[0], m[1])));
  KuxContainerRef c(KuxNewFullContainer(nullptr, "NoSeek", "GlueNoSeekInterface", nullptr), true);
  CKuxSimpleStream simple(c.Get());
  EXPECT_NE(simple.Simple(), nullptr);
  // One count belongs to c and one to simple, which adds its own because the holder is built
  // without true.
  EXPECT_EQ(Kux::testing::GetCount(c.Get()), 2);
#if KUX_THROWS
  EXPECT_KUX_ERROR(CKuxPositionableStream p(c.Get()), "invalid container");
#else
  CKuxPositionableStream p(c.Get());
  EXPECT_EQ(p.Positionable(), nullptr);
  EXPECT_NE(p.Simple(), nullptr);
#endif
  // A constructor that threw leaves no count behind, so c and simple make 2. In the build without
  // exceptions p exists and holds the container although its positionable level is null, which
  // makes 3.
  EXPECT_EQ(Kux::testing::GetCount(c.Get()), KUX_THROWS ? 2 : 3);
}

TEST_F(StreamTest, DataSinksAndFilters) {
  struct Sink : KuxClientDataSink {
    std::string* out;
    explicit Sink(std::string* o) : out(o) {}
    // The data is only valid as n bytes with no closing zero, so the length is passed to append.
    void Write(const void* b, int32_t n) override { out->append(static_cast<const char*>(b), size_t(n)); }
  };
  std::string seen, passed;
  CKuxFilter sink(KuxNewClientDataSink(new Sink(&passed)));
  // The filter shows the data to its own object and then passes it on to sink, which is why the
  // one write of "abc" ends up in both strings.
  CKuxFilter filter(KuxNewClientFilter(sink.Get(), new Sink(&seen)));
  ASSERT_NE(filter.Get(), nullptr);
  ASSERT_EQ(GetKuxFilterProcs()->Write(filter.Get(), "abc", 3), nullptr);
  EXPECT_EQ(seen, "abc");
  EXPECT_EQ(passed, "abc");
  KuxFilterRef target = KuxFilterPeekTarget(filter);
  EXPECT_EQ(target, sink.Get());
  // KuxFilterPeekTarget answers with a count added, in spite of its name, so it has to be released
  // here.
  GetKuxFilterProcs()->Release(target);
  // JPEG compression is not offered: the error comes back, the object is deleted.
  struct Jpeg : KuxClientJPEGFilter {
    void Write(const void*, int32_t) override {}
  };
  EXPECT_KUX_ERROR(KuxNewClientJPEGFilter(sink.Get(), new Jpeg), "not supported");
}

// ---- two libraries, one process ------------------------------------------------------------

TEST(TwoLibraries, EachKeepsItsOwnGlueState) {
  // RTLD_LOCAL keeps the symbols of each library to itself. Both export the same names, and with
  // shared symbols the second could end up using the glue state of the first.
  void* a = dlopen(KUXGLUE_TWOLIB_A, RTLD_NOW | RTLD_LOCAL);
  void* b = dlopen(KUXGLUE_TWOLIB_B, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(a && b) << dlerror();
  using InitF = int32_t (*)(::KuxLookupProc);
  using StartedF = int32_t (*)();
  auto initA = reinterpret_cast<InitF>(dlsym(a, "TwoLibInit"));
  auto startedA = reinterpret_cast<StartedF>(dlsym(a, "TwoLibStarted"));
  auto startedB = reinterpret_cast<StartedF>(dlsym(b, "TwoLibStarted"));
  auto termA = reinterpret_cast<void (*)()>(dlsym(a, "TwoLibTerminate"));
  ASSERT_TRUE(initA && startedA && startedB && termA);
  // Only the first library is started. The second carries the same code but must still say 0,
  // which shows that the state is not shared through the process.
  EXPECT_EQ(initA(Kux::Start()), 1);
  EXPECT_EQ(startedA(), 1);
  EXPECT_EQ(startedB(), 0);
  // The first library is shut down while its code is still loaded, before dlclose.
  termA();
  EXPECT_EQ(startedA(), 0);
  dlclose(a);
  dlclose(b);
}

}  // namespace
