// The engine's font-dictionary retriever over a font-engine context (a font
// set): the order of searches, the substitution report, the fallbacks that
// derive a dictionary under the requested name, and the synthetic bold and
// italic faces. Also TXK::SmartQuoteInfo, the document settings' smart
// quotes.
#pragma once

#include "TXKCompositeFont.h"
#include "TXKFactory.h"
#include "TXKFontDictRetriever.h"
#include "TXKStreamable.h"
#include "TXKTypewellFont.h"

#include <cstdint>
#include <string>

namespace TXK {

inline constexpr const char* kYWFontDictRetrieverSource = "..\\source\\TXKYWFontDictRetriever";

class TXKYWFontDictRetriever : public MYWFontDictRetriever {
public:
  // Takes a count on the context; a null context, or one the engine refuses,
  // leaves the retriever without one.
  explicit TXKYWFontDictRetriever(Kux_T_NMT::YWObject context);
  ~TXKYWFontDictRetriever() override;

  void FindFontDict(FontEngineHandle& out, const TypewellFontIdentifier& identifier, bool* substituted,
                    bool noFallback) override;
  void MakeSyntheticFontDict(FontEngineHandle& out, const FontEngineHandle& base, std::int32_t style,
                             const TypewellFontIdentifier& identifier) override;
  void FindDefaultFontDict(FontEngineHandle& out, std::int32_t script) override;
  void FindFontDictForFont(FontEngineHandle& out, const VirtualFont& font, bool* substituted) override;
  AutoPtr<MCompositeFontConflictResolverCallback> GetConflictResolverCallback() const override;
  void SetConflictResolverCallback(const AutoPtr<MCompositeFontConflictResolverCallback>& callback) override;

  const FontEngineHandle& Context() const { return context_; }
  // How many dictionaries the retriever derived or made and keeps.
  std::int32_t MadeCount() const { return made_.Length(); }

  // The style's name: the base name, then "-VNKSynthItalic" (1),
  // "-VNKSynthBold" (2) or "-VNKSynthBoldItalic" (3); empty for others.
  static std::string SyntheticName(std::int32_t style, const std::string& baseName);

private:
  // One engine search (an empty name searches by script alone).
  FontEngineHandle Search(const char* name, std::int32_t engineScript, std::int32_t variant,
                          std::int32_t technology) const;
  // A dictionary made from the found one under the requested name.
  FontEngineHandle Derive(const FontEngineHandle& found, const std::string& name);
  void Register(const FontEngineHandle& made);

  FontEngineHandle context_;
  AutoPtr<MCompositeFontConflictResolverCallback> resolver_;
  // The dictionaries made here, kept with the context (the engine has no
  // call that adds a made dictionary to a font set).
  Array<FontEngineHandle> made_;
};

// The identifier's name as the font engine's 8-bit name (at most 256 bytes).
std::string EngineFontName(const TypewellFontIdentifier& identifier);

class SmartQuoteInfo : public TXKAlloc::Object, public MStreamable {
public:
  SmartQuoteInfo() = default;
  SmartQuoteInfo(const SmartQuoteInfo&) = default;
  SmartQuoteInfo& operator=(const SmartQuoteInfo&) = default;
  ~SmartQuoteInfo() override = default;

  // "Language" 0 (not in the resource walk, no default), the four quotes
  // 1 to 4 with the straight quotes as defaults.
  void Stream(TXK::Stream& stream) override;
  bool operator==(const SmartQuoteInfo& o) const {
    return language == o.language && openDouble == o.openDouble && closeDouble == o.closeDouble &&
           openSingle == o.openSingle && closeSingle == o.closeSingle;
  }

  std::int32_t language = -1;
  unsigned short openDouble = 0x22;
  unsigned short closeDouble = 0x22;
  unsigned short openSingle = 0x27;
  unsigned short closeSingle = 0x27;
};

using SmartQuoteInfoFactory = DynamicFactory<SmartQuoteInfo, MStreamable>;

}  // namespace TXK
