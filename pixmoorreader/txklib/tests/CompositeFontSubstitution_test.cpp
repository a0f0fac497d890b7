// A composite font reports a substituted dictionary exactly as the retriever
// found it: only a dictionary found through substitution counts.
#include <gtest/gtest.h>

#include "TestFontRetriever.h"

namespace {

// The stand-in's retriever, answering the composite operation's
// substituted flag as a test sets it.
class SubstitutingRetriever : public txktest::StandInRetriever {
public:
  void FindFontDictForFont(TXK::FontEngineHandle& out, const TXK::VirtualFont& font, bool* substituted) override {
    txktest::StandInRetriever::FindFontDictForFont(out, font, substituted);
    if (substituted && dynamic_cast<const TXK::CompositeFont*>(&font)) *substituted = reportSubstituted;
  }
  bool reportSubstituted = false;
};

class CompositeFontSubstitution : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    substituting = TXK::AutoPtr<SubstitutingRetriever>(new SubstitutingRetriever());
    own.reset(
        new TXK::DocumentResources(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>(substituting)));
  }
  void TearDown() override {
    own.reset();
    substituting = TXK::AutoPtr<SubstitutingRetriever>();
    FontObjectTest::TearDown();
  }
  TXK::AutoPtr<SubstitutingRetriever> substituting;
  std::unique_ptr<TXK::DocumentResources> own;
};

TXK::CompositeFont Named(const std::string& name) {
  TXK::CompositeFont font;
  for (char c : name) font.CompositeIdentifier().psName.Append(static_cast<unsigned short>(c));
  return font;
}

TEST_F(CompositeFontSubstitution, FollowsTheRetrieversFlag) {
  const struct {
    const char* name;
    bool reported;
    bool substituted;
  } cases[] = {
      {"FixtureMincho-Regular", true, true},    // found through substitution
      {"FixtureMincho-Regular", false, false},  // found as named
      {"NoSuchComposite", true, false},         // nothing found, nothing stands in
  };
  for (const auto& c : cases) {
    substituting->reportSubstituted = c.reported;
    TXK::CompositeFont font = Named(c.name);
    font.SetStreamContext(reinterpret_cast<std::intptr_t>(own.get()));
    EXPECT_EQ(font.IsSubstituted(), c.substituted) << c.name << " " << c.reported;
    // A copy and a font adopting its content answer the same.
    const TXK::AutoPtr<TXK::VirtualFont> copy = font.Clone();
    EXPECT_EQ(copy->IsSubstituted(), c.substituted) << c.name;
    TXK::CompositeFont adopting;
    adopting.AdoptContent(font);
    EXPECT_EQ(adopting.IsSubstituted(), c.substituted) << c.name;
    // Placed again without a retriever, the font stands for nothing.
    font.SetStreamContext(0);
    EXPECT_FALSE(font.IsSubstituted()) << c.name;
  }
}

}  // namespace
