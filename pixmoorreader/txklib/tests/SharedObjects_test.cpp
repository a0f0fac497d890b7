// The engine's process-wide shared objects: the root sheet's empty feature
// values, the slot of a shared object made on first use, the font-engine
// object kept for the process (released at exit, checked in a child that
// really exits), and the document's flag record.
#include "FontEngineFixture.h"
#include "Typewell/TypewellTesting.h"

#include "TXKSharedObjects.h"
#include "TXKStyleSheet.h"
#include "TXKUndoContext.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using TXK::Real;
using TXK::StyleSheet;

std::int32_t gLiveBeforeFill = -1;
bool gCheckHolderAtExit = false;

// Constructed at start-up, before the holder (made on first use), so it is
// destroyed after it: ends the child with the verdict.
struct ExitChecker {
  ~ExitChecker() {
    if (gCheckHolderAtExit) std::_Exit(Typewell::testing::LiveObjects() == gLiveBeforeFill ? 0 : 3);
  }
} gExitChecker;

TEST(RootStyleDefaults, EveryCallAnswersTheSameEmptyValue) {
  EXPECT_EQ(&TXK::RootStyleDefaults::FillColor(), &TXK::RootStyleDefaults::FillColor());
  EXPECT_EQ(&TXK::RootStyleDefaults::Blend(), &TXK::RootStyleDefaults::Blend());
  EXPECT_NE(static_cast<const void*>(&TXK::RootStyleDefaults::FillColor()),
            static_cast<const void*>(&TXK::RootStyleDefaults::StrokeColor()));
  EXPECT_FALSE(TXK::RootStyleDefaults::FillColor());
  EXPECT_FALSE(TXK::RootStyleDefaults::StrokeColor());
  EXPECT_FALSE(TXK::RootStyleDefaults::FillBackgroundColor());
  EXPECT_FALSE(TXK::RootStyleDefaults::Blend());
  EXPECT_FALSE(TXK::RootStyleDefaults::Font().IsSet());
  EXPECT_FALSE(TXK::RootStyleDefaults::Font().HasPrivateCopy());

  const TXK::Array<Real>& reals = TXK::RootStyleDefaults::RealList();
  EXPECT_EQ(reals.Length(), 0);
  EXPECT_EQ(reals.Capacity(), 0);
  EXPECT_EQ(reals.GrowthStep(), 8);
  EXPECT_TRUE(reals.IsPlainData());
  const TXK::Array<TXK::StupidCharString>& strings = TXK::RootStyleDefaults::StringList();
  EXPECT_EQ(strings.Length(), 0);
  EXPECT_EQ(strings.Capacity(), 0);
  EXPECT_EQ(strings.GrowthStep(), 8);
  EXPECT_FALSE(strings.IsPlainData());
}

// A list feature unassigned up to the root answers the shared empty list;
// an assigned one answers its own.
TEST(RootStyleDefaults, UnassignedListFeaturesAnswerTheSharedLists) {
  StyleSheet sheet(TXK::AutoPtr<TXK::UndoContext>(), 0, TXK::UTF16FromBytes("Root"), StyleSheet::Handle());
  EXPECT_EQ(&sheet.GetLineDashArray(), &TXK::RootStyleDefaults::RealList());
  EXPECT_EQ(&sheet.GetType1EncodingNames(), &TXK::RootStyleDefaults::StringList());

  sheet.features.LineDashArray.value.Append(3);
  sheet.features.LineDashArray.assigned = true;
  EXPECT_EQ(&sheet.GetLineDashArray(), &sheet.features.LineDashArray.value);
  EXPECT_EQ(TXK::RootStyleDefaults::RealList().Length(), 0);
}

struct Made : TXKAlloc::Object {
  static inline int made = 0;
  Made() { ++made; }
  virtual ~Made() = default;
};

TXK::AutoPtr<Made> MakeOne() { return TXK::AutoPtr<Made>(new Made); }

TEST(LazySharedObject, MadeOnFirstUseThenShared) {
  TXK::LazySharedObject<Made> slot;
  EXPECT_FALSE(slot.IsFilled());
  const int before = Made::made;
  const TXK::AutoPtr<Made> first = slot.Get(MakeOne);
  const TXK::AutoPtr<Made> second = slot.Get(MakeOne);
  EXPECT_EQ(Made::made, before + 1);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_TRUE(slot.IsFilled());
  slot.Reset();
  EXPECT_NE(slot.Get(MakeOne).Get(), nullptr);
  EXPECT_EQ(Made::made, before + 2);
}

// While counting is suspended the slot is neither filled nor read: every
// call asks for its own object. (The maker answers an empty handle then, as
// a counted one made while suspended would count nothing.)
TEST(LazySharedObject, FreshObjectWhileCountingIsSuspended) {
  int calls = 0;
  const auto make = [&calls] {
    ++calls;
    return TXK::CountingSuspended() ? TXK::AutoPtr<Made>() : MakeOne();
  };
  TXK::LazySharedObject<Made> empty;
  TXK::LazySharedObject<Made> filled;
  Made* kept = filled.Get(make).Get();
  ASSERT_EQ(calls, 1);

  *TXK::gCountingSuspended = 1;
  const bool emptyAnswer = static_cast<bool>(empty.Get(make));
  const bool filledAnswer = static_cast<bool>(filled.Get(make));
  (void)filled.Get(make);
  *TXK::gCountingSuspended = 0;
  EXPECT_EQ(calls, 4);
  EXPECT_FALSE(emptyAnswer);
  EXPECT_FALSE(filledAnswer);

  EXPECT_FALSE(empty.IsFilled());
  EXPECT_EQ(filled.Get(make).Get(), kept);
  EXPECT_EQ(calls, 4);
}

TEST(DocumentFlagRecord, StartsFalseFalseTrueFalse) {
  const TXK::DocumentFlagRecord flags;
  EXPECT_FALSE(flags.first);
  EXPECT_FALSE(flags.second);
  EXPECT_TRUE(flags.third);
  EXPECT_FALSE(flags.fourth);
}

class FontGroupHolderTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override {
    TXK::FontGroupHolder() = TXK::FontEngineHandle();
    FontEngineTest::TearDown();
  }
  // A dictionary the holder takes over (the caller's count).
  static void Fill() {
    void* dict = Typewell::DefaultFontForScript(0);
    ASSERT_NE(dict, nullptr);
    TXK::FontGroupHolder().StoreAdopted(static_cast<Kux_T_NMT::YWObject>(dict));
  }
};

TEST_F(FontGroupHolderTest, EmptyUntilFilledAndReleasesWhatItHolds) {
  EXPECT_TRUE(TXK::FontGroupHolder().IsEmpty());
  EXPECT_EQ(&TXK::FontGroupHolder(), &TXK::FontGroupHolder());
  const std::int32_t live = Typewell::testing::LiveObjects();
  Fill();
  EXPECT_FALSE(TXK::FontGroupHolder().IsEmpty());
  EXPECT_GT(Typewell::testing::LiveObjects(), live);
  TXK::FontGroupHolder() = TXK::FontEngineHandle();
  EXPECT_TRUE(TXK::FontGroupHolder().IsEmpty());
  EXPECT_EQ(Typewell::testing::LiveObjects(), live);
}

// An object still held when the process exits is released then.
TEST_F(FontGroupHolderTest, HeldObjectIsReleasedAtExit) {
  EXPECT_EXIT(
      {
        gLiveBeforeFill = Typewell::testing::LiveObjects();
        Fill();
        if (Typewell::testing::LiveObjects() == gLiveBeforeFill) std::_Exit(4);
        gCheckHolderAtExit = true;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
