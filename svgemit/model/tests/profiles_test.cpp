// The profile table, built between the broker's start-up and shut-down, and
// the resolution of keyed identifiers.
#include "svgmodel/SVGProfiles.h"

#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace KUX_NS;

namespace {

// Each test calls KuxServicesInit itself; TearDown shuts down and checks that the table is gone
// and no atom was left over.
class ProfilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    lookup_ = Kux::Start();
    Kux::testing::ResetHooks();
    // The glue keeps a few atoms of its own from its first start.
    ASSERT_EQ(KuxServicesInit(lookup_), 1);
    KuxServicesTerminate();
    // The baseline is taken after one full start and stop, so the atoms the glue keeps are already
    // counted. Taken earlier, it would make the check in TearDown report them as leaks.
    atomsBefore_ = Kux::testing::LiveAtoms();
  }
  void TearDown() override {
    Kux::testing::ResetHooks();
    KuxServicesTerminate();
    EXPECT_FALSE(SVGProfiles::TableBuilt());
    EXPECT_EQ(SVGProfiles::Profile(1), nullptr) << "the table is empty after shut-down";
    EXPECT_EQ(Kux::testing::LiveAtoms(), atomsBefore_);
  }
  ::KuxLookupProc lookup_ = nullptr;
  int64_t atomsBefore_ = 0;
};

TEST_F(ProfilesTest, ResolutionTable) {
  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  ASSERT_TRUE(SVGProfiles::TableBuilt());
  // The public identifier is tried first: the first row gives 2 although its version and base
  // alone would give 4. An unknown one falls back to version and base, and with no text at all the
  // result is 1. For version 1.0 the base "tiny" changes nothing.
  struct Row {
    const char* publicId;
    const char* version;
    const char* base;
    int32_t index;
  } rows[] = {
      {"-//W3C//DTD SVG 1.1 Basic//EN", "1.2", "tiny", 2},
      {"-//W3C//DTD SVG 1.0//EN", nullptr, nullptr, 0},
      {nullptr, "1.2", "basic", 1},
      {nullptr, "1.2", "tiny", 4},
      {nullptr, "1.1", "tiny", 3},
      {nullptr, "1.1", "basic", 2},
      {nullptr, "1.1", nullptr, 1},
      {nullptr, "1.0", "tiny", 0},
      {nullptr, nullptr, nullptr, 1},
      {"-//Nobody//DTD//EN", "1.1", "tiny", 3},
  };
  for (const Row& r : rows) {
    // Each key says what the text at the same position means: 1 public identifier, 8 version, 16
    // base profile. Key 32 is unknown here and must not affect the result.
    int32_t keys[4] = {1, 8, 16, 32};
    const char* texts[4] = {r.publicId, r.version, r.base, "ignored"};
    SVGProfileIdentifier id(keys, texts, 4);
    // The value -2 means not yet resolved; GetProfileIndex replaces it with the result.
    EXPECT_EQ(id.index, -2);
    EXPECT_EQ(id.GetProfileIndex(), r.index) << (r.publicId ? r.publicId : "") << " " << (r.version ? r.version : "");
    EXPECT_EQ(id.index, r.index);
  }
}

TEST_F(ProfilesTest, UseDefaultAccessorsAndCaching) {
  ASSERT_EQ(KuxServicesInit(lookup_), 1);
  SVGProfileIdentifier none(nullptr, nullptr, 0);
  // With false only the identifier's own text is returned, an empty string if it has none; with
  // true the resolved profile fills the gap.
  EXPECT_STREQ(none.GetSystemId(false), "");
  EXPECT_STREQ(none.GetSystemId(true), "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd");
  EXPECT_STREQ(none.GetNamespace(true), "http://www.w3.org/2000/svg");
  EXPECT_STREQ(none.GetPublicId(true), "-//W3C//DTD SVG 1.1//EN");
  EXPECT_STREQ(none.GetVersion(true), "1.1");

  int32_t keys[2] = {8, 16};
  const char* texts[2] = {"1.2", "tiny"};
  SVGProfileIdentifier tiny(keys, texts, 2);
  EXPECT_STREQ(tiny.GetPublicId(true), "") << "SVG 1.2 Tiny has no DOCTYPE";
  EXPECT_STREQ(tiny.GetBaseProfile(true), "tiny");
  EXPECT_STREQ(tiny.GetVersion(false), "1.2");

  // Key 2 is the system identifier. Version 1.0 resolves to profile 0, which supplies the missing
  // public identifier.
  int32_t k2[2] = {2, 8};
  const char* own[2] = {"my.dtd", "1.0"};
  SVGProfileIdentifier mine(k2, own, 2);
  EXPECT_STREQ(mine.GetSystemId(true), "my.dtd") << "an own text wins";
  EXPECT_STREQ(mine.GetPublicId(true), "-//W3C//DTD SVG 1.0//EN");
  EXPECT_STREQ(SVGProfiles::Profile(0)->GetSystemId(false), "http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd");
  EXPECT_STREQ(SVGProfiles::Profile(3)->GetSystemId(false), "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-tiny.dtd");
  EXPECT_STREQ(SVGProfiles::Profile(2)->GetSystemId(false), "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-basic.dtd");

  // The cached index is returned without comparing again.
  mine.index = 3;
  // Resolving again would give 0 from the version "1.0".
  EXPECT_EQ(mine.GetProfileIndex(), 3);
}

TEST_F(ProfilesTest, RefusedAtomFailsTheStartAndLeavesNoAtom) {
  // Armed only after SetUp, whose own start would otherwise use up the refusal. It applies once,
  // so the second start below succeeds without a reset.
  Kux::testing::FailNextNewStringAtom();
  EXPECT_EQ(KuxServicesInit(lookup_), 0);
  EXPECT_FALSE(SVGProfiles::TableBuilt());
  EXPECT_EQ(Kux::testing::LiveAtoms(), atomsBefore_);
  // A later start builds the table: its fifteen distinct texts are the only
  // atoms a start makes, so the refused one was the table's.
  EXPECT_EQ(KuxServicesInit(lookup_), 1);
  EXPECT_TRUE(SVGProfiles::TableBuilt());
  EXPECT_EQ(Kux::testing::LiveAtoms() - atomsBefore_, 15);
}

}  // namespace
