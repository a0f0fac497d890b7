// The broker on its own, called through its lookup as a client would.
#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

template <class F>
F Proc(const char* iface, const char* method, const char* proc) {
  void* p = Kux::Lookup(iface, method, proc);
  EXPECT_NE(p, nullptr) << iface << " " << method;
  return reinterpret_cast<F>(p);
}

struct Broker {
  using NewAtomF = void* (*)(const char*);
  using DelAtomF = void (*)(void*);
  using CStrF = const char* (*)(void*);
  using NewErrF = void* (*)(const char*, const char*, void*, void*, void*);
  using RelF = void (*)(void*);
  using AddRefF = void* (*)(void*);
  using NewFullF = void* (*)(void**, void*, void*, void (*)(void*), void*, void*, void*, void*);
  NewAtomF newAtom = Proc<NewAtomF>("KuxStringInterface", "NewStringAtom", "KuxNewStringAtomProc");
  DelAtomF delAtom = Proc<DelAtomF>("KuxStringInterface", "DeleteStringAtom", "KuxDeleteStringAtomProc");
  CStrF cstr = Proc<CStrF>("KuxStringInterface", "GetCString", "KuxGetCStringProc");
  NewErrF newError = Proc<NewErrF>("KuxErrorInterface", "NewError", "KuxNewErrorProc");
  RelF errRelease = Proc<RelF>("KuxErrorInterface", "Release", "KuxErrorReleaseProc");
  NewFullF newFull = Proc<NewFullF>("KuxContainerInterface", "NewFullContainer", "KuxNewFullContainerV5Proc");
  AddRefF contAddRef = Proc<AddRefF>("KuxContainerInterface", "AddRef", "KuxAddRefContainerV2Proc");
  RelF contRelease = Proc<RelF>("KuxContainerInterface", "Release", "KuxReleaseContainerProc");
};

class KuxBroker : public ::testing::Test {
protected:
  void SetUp() override {
    Kux::Start();
    Kux::testing::ResetHooks();
  }
  void TearDown() override { Kux::testing::ResetHooks(); }
  Broker b;
};

// The counter is never 0: a forced wrap skips it.
TEST_F(KuxBroker, UnregisterCounterSkipsZeroWhenItWraps) {
  using CountF = uint32_t* (*)();
  using RegF = int32_t (*)(const char*, const char*, const char*, void*);
  auto addr = Proc<CountF>("Kux", "KuxGetUnregisterCountAddr", "KuxGetUnregisterCountAddr")();
  auto reg = Proc<RegF>("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress");
  Kux::testing::SetCounter(0xFFFFFFFFu);
  ASSERT_EQ(*addr, 0xFFFFFFFFu);
  ASSERT_EQ(reg("WrapTestInterface", "M", "WrapTestMProc", reinterpret_cast<void*>(&Kux::Start)), 1);
  EXPECT_EQ(Kux::Lookup("WrapTestInterface", "M", "WrapTestMProc"), reinterpret_cast<void*>(&Kux::Start));
  ASSERT_TRUE(Kux::testing::Unregister("WrapTestInterface"));
  EXPECT_EQ(*addr, 1u);
  EXPECT_EQ(Kux::Lookup("WrapTestInterface", "M", "WrapTestMProc"), nullptr);
  // Nothing removed: the counter stays.
  EXPECT_FALSE(Kux::testing::Unregister("WrapTestInterface"));
  EXPECT_EQ(*addr, 1u);
}

// Registering over a procedure moves the counter, so tables bound to the
// old one bind again; registering the same procedure again does not.
TEST_F(KuxBroker, ReplacingAProcedureMovesTheCounter) {
  using CountF = uint32_t* (*)();
  using RegF = int32_t (*)(const char*, const char*, const char*, void*);
  auto addr = Proc<CountF>("Kux", "KuxGetUnregisterCountAddr", "KuxGetUnregisterCountAddr")();
  auto reg = Proc<RegF>("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress");
  void* first = reinterpret_cast<void*>(&Kux::Start);
  void* second = reinterpret_cast<void*>(&Kux::Lookup);
  const uint32_t start = *addr;
  ASSERT_EQ(reg("ReplaceTestInterface", "M", "ReplaceTestMProc", first), 1);
  EXPECT_EQ(*addr, start);
  ASSERT_EQ(reg("ReplaceTestInterface", "M", "ReplaceTestMProc", first), 1);
  EXPECT_EQ(*addr, start);
  ASSERT_EQ(reg("ReplaceTestInterface", "M", "ReplaceTestMProc", second), 1);
  EXPECT_NE(*addr, start);
  EXPECT_EQ(Kux::Lookup("ReplaceTestInterface", "M", "ReplaceTestMProc"), second);
  EXPECT_TRUE(Kux::testing::Unregister("ReplaceTestInterface"));
}

// Equal texts give one atom; its text lives while a count remains.
TEST_F(KuxBroker, AtomsAreInterned) {
  int64_t before = Kux::testing::LiveAtoms();
  void* a = b.newAtom("interned-text");
  void* c = b.newAtom("interned-text");
  EXPECT_EQ(a, c);
  EXPECT_EQ(Kux::testing::GetCount(a), 2);
  EXPECT_EQ(Kux::testing::LiveAtoms(), before + 1);
  const char* text = b.cstr(a);
  b.delAtom(a);
  EXPECT_STREQ(text, "interned-text");
  b.delAtom(c);
  EXPECT_EQ(Kux::testing::LiveAtoms(), before);
  EXPECT_EQ(Kux::testing::GetCount(a), -1);
}

std::atomic<int> g_deleted{0};
void CountDelete(void*) { ++g_deleted; }

// A client object's delete procedure runs once, when the last count goes.
TEST_F(KuxBroker, ClientDeleteRunsOnceOnLastRelease) {
  g_deleted = 0;
  void* iface = b.newAtom("TestClientInterface");
  void* cls = b.newAtom("TestClient");
  void* c = nullptr;
  int object = 0;
  ASSERT_EQ(b.newFull(&c, &object, cls, &CountDelete, iface, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(b.contAddRef(c), c);
  b.contRelease(c);
  EXPECT_EQ(g_deleted, 0);
  b.contRelease(c);
  EXPECT_EQ(g_deleted, 1);
  // A released container is no longer known: AddRef answers null, Release does nothing.
  EXPECT_EQ(b.contAddRef(c), nullptr);
  b.contRelease(c);
  EXPECT_EQ(g_deleted, 1);
  b.delAtom(iface);
  b.delAtom(cls);
}

// Same signature, same text address; the signature sits in the second word
// of the primary instance.
TEST_F(KuxBroker, EqualSignaturesShareOneText) {
  using OffF = int32_t (*)();
  int32_t off = Proc<OffF>("KuxContainerInterface", "GetOffsetToPrimaryInstance", "KuxGetOffsetToPrimaryInstProc")();
  void* iface = b.newAtom("SharedSigInterface");
  void* c1 = nullptr;
  void* c2 = nullptr;
  b.newFull(&c1, nullptr, iface, nullptr, iface, nullptr, nullptr, nullptr);
  b.newFull(&c2, nullptr, iface, nullptr, iface, nullptr, nullptr, nullptr);
  auto sig = [off](void* c) { return reinterpret_cast<const char* const*>(static_cast<char*>(c) + off)[1]; };
  EXPECT_STREQ(sig(c1), "SharedSigInterface");
  EXPECT_EQ(sig(c1), sig(c2));
  b.contRelease(c1);
  b.contRelease(c2);
  b.delAtom(iface);
}

// NewError keeps the text and appends its arguments' texts.
TEST_F(KuxBroker, NewErrorComposesMessage) {
  void* arg = b.newAtom("detail");
  void* e = b.newError("bad thing", "Tsq", arg, nullptr, nullptr);
  EXPECT_EQ(Kux::testing::ErrorMessage(e), "bad thing: detail");
  EXPECT_EQ(Kux::testing::ErrorComponent(e), "Tsq");
  b.errRelease(e);
  b.delAtom(arg);
}

// Many threads making and dropping atoms, errors and containers leave
// nothing alive.
TEST_F(KuxBroker, ThreadsLeaveNoLiveObjects) {
  int64_t atoms = Kux::testing::LiveAtoms(), errors = Kux::testing::LiveErrors(),
          containers = Kux::testing::LiveContainers();
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string text = "t" + std::to_string((t + i) % 5);
        void* a = b.newAtom(text.c_str());
        void* e = b.newError("e", "Kux", a, nullptr, nullptr);
        void* c = nullptr;
        b.newFull(&c, nullptr, a, nullptr, a, nullptr, nullptr, nullptr);
        b.contAddRef(c);
        b.contRelease(c);
        b.contRelease(c);
        b.errRelease(e);
        b.delAtom(a);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(Kux::testing::LiveAtoms(), atoms);
  EXPECT_EQ(Kux::testing::LiveErrors(), errors);
  EXPECT_EQ(Kux::testing::LiveContainers(), containers);
}

// Hidden names answer null without moving the counter; unhiding restores them.
TEST_F(KuxBroker, HideAndRecordLookups) {
  uint32_t counter = Kux::testing::Counter();
  Kux::testing::Hide("KuxStringInterface", "GetCString");
  Kux::testing::RecordLookups(true);
  EXPECT_EQ(Kux::Lookup("KuxStringInterface", "GetCString", "KuxGetCStringProc"), nullptr);
  EXPECT_NE(Kux::Lookup("KuxStringInterface", "AddRef", "KuxAddRefStringAtomProc"), nullptr);
  auto log = Kux::testing::RecordedLookups();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GetCString");
  EXPECT_FALSE(log[0].found);
  EXPECT_TRUE(log[1].found);
  EXPECT_EQ(Kux::testing::Counter(), counter);
  Kux::testing::UnhideAll();
  EXPECT_NE(Kux::Lookup("KuxStringInterface", "GetCString", "KuxGetCStringProc"), nullptr);
}

}  // namespace
