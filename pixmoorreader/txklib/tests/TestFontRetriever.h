// A font-dictionary retriever over the font-engine stand-in, as a document
// would give its fonts one, counting what it was asked; and the test fixture
// that starts the broker, the stand-in, the glue and the world-ready
// services over the fixture fonts and the single-case fonts; beside them a
// composite font character class over one range.
#pragma once

#include "FontEngineFixture.h"

#include "TXKCompositeFont.h"
#include "TXKDocumentResources.h"
#include "TXKFontDictRetriever.h"
#include "TXKRecords.h"
#include "TXKTypewellFont.h"
#include "TXKUndoContext.h"
#include "TXKWorldReady.h"

#include <map>
#include <string>
#include <utility>

namespace txktest {

inline std::string Ascii(const TXK::Array<unsigned short>& units) {
  std::string s;
  for (std::int32_t i = 0; i < units.Length(); ++i) s += char(units[i] & 0x7F);
  return s;
}

// A dictionary of the stand-in's system font set by PostScript name (one
// count held), empty when there is none.
inline TXK::FontEngineHandle FindDict(const std::string& name, std::int32_t technology = 0x40000000) {
  Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
  TXK::FontEngineHandle font;
  Kux_T_NMT::CKuxStringAtom found;
  Kux_T_NMT::TypewellFontSetFindFont(set, name.c_str(), font, found, 0x40000000, 0, technology);
  return font;
}

// A composite font character class of the type over one range of code units.
inline TXK::AutoPtr<TXK::CompositeFontClass> CompositeClass(std::int32_t type, unsigned short first,
                                                            unsigned short last) {
  TXK::AutoPtr<TXK::CompositeFontClass> c(new TXK::CompositeFontClass());
  c->Identifier().type = type;
  TXK::BaseFontRange range;
  range.first = first;
  range.last = last;
  c->Identifier().baseFontRanges.Append(range);
  return c;
}

class StandInRetriever : public TXK::MYWFontDictRetriever {
public:
  void FindFontDict(TXK::FontEngineHandle& out, const TXK::TypewellFontIdentifier& id, bool* anyTechnology,
                    bool) override {
    ++findCalls;
    const std::string name = Ascii(id.name);
    out = FindDict(name, TXK::TypeToEngineTechnology(id.type));
    if (anyTechnology) *anyTechnology = false;
    if (out.IsEmpty()) {
      out = FindDict(name);
      if (anyTechnology) *anyTechnology = !out.IsEmpty();
    }
  }
  // One synthetic dictionary per base and style, as the font set keeps it.
  void MakeSyntheticFontDict(TXK::FontEngineHandle& out, const TXK::FontEngineHandle& base, std::int32_t style,
                             const TXK::TypewellFontIdentifier&) override {
    ++styledCalls;
    auto key = std::make_pair(static_cast<void*>(base.Get()), style);
    auto found = styled_.find(key);
    if (found == styled_.end()) {
      TXK::FontEngineHandle made;
      made.StoreAdopted(Kux_T_NMT::TypewellCreate(
          &Kux_T_NMT::GetTypewellFontDictProcs, Kux_T_NMT::TypewellFontDict::kNewSyntheticFont, base.Get(),
          style >= 1 && style <= 3 ? style : std::int32_t(0), std::int32_t(0x40000000), 0.0f, 0.0f,
          static_cast<Kux_T_NMT::YWObject>(nullptr)));
      found = styled_.emplace(key, made).first;
    }
    out = found->second;
  }
  void FindDefaultFontDict(TXK::FontEngineHandle& out, std::int32_t) override { out = TXK::FontEngineHandle(); }
  // The stand-in has no composite fonts: for one, the dictionary named by
  // the composite name, when there is one.
  void FindFontDictForFont(TXK::FontEngineHandle& out, const TXK::VirtualFont& font, bool* substituted) override;
  TXK::AutoPtr<TXK::MCompositeFontConflictResolverCallback> GetConflictResolverCallback() const override {
    return resolver;
  }
  void SetConflictResolverCallback(const TXK::AutoPtr<TXK::MCompositeFontConflictResolverCallback>& c) override {
    resolver = c;
  }
  TXK::AutoPtr<TXK::MCompositeFontConflictResolverCallback> resolver;

  int findCalls = 0;
  int styledCalls = 0;
  int compositeCalls = 0;

private:
  std::map<std::pair<void*, std::int32_t>, TXK::FontEngineHandle> styled_;
};

inline void StandInRetriever::FindFontDictForFont(TXK::FontEngineHandle& out, const TXK::VirtualFont& font,
                                                  bool* substituted) {
  if (const auto* composite = dynamic_cast<const TXK::CompositeFont*>(&font)) {
    ++compositeCalls;
    out = FindDict(Ascii(composite->CompositeIdentifier().psName));
    if (substituted) *substituted = false;
  } else if (const auto* typewell = dynamic_cast<const TXK::TypewellFont*>(&font)) {
    FindFontDict(out, typewell->Identifier(), substituted, false);
  }
}

// The fixture fonts and the single-case fonts, with the world-ready services
// started, so that fonts find their glyphs through the services' font
// context.
class FontObjectTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    setenv("QVT_COMMON_FILES_DIR", TXKLIB_TEST_DATA "/no-common-files", 1);
    TXK::ClearTextServicesStarted();
    TXK::SetTextServicesStartup(nullptr);
    ASSERT_TRUE(TXK::EnsureTextServicesStarted());
    retriever = TXK::AutoPtr<StandInRetriever>(new StandInRetriever());
    resources.reset(
        new TXK::DocumentResources(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever)));
  }
  void TearDown() override {
    resources.reset();
    retriever = TXK::AutoPtr<StandInRetriever>();
    TXK::ShutDownWorldReady();
    unsetenv("QVT_COMMON_FILES_DIR");
    FontEngineTest::TearDown();
  }
  std::string FontDirs() const override { return std::string(TXKLIB_FONTS) + ":" + TXKLIB_CASE_FONTS; }

  TXK::AutoPtr<StandInRetriever> retriever;
  std::unique_ptr<TXK::DocumentResources> resources;
};

}  // namespace txktest
