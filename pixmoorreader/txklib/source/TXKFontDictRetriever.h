// How a document finds the font-engine dictionaries of its fonts: the fonts
// ask the retriever the document's resources hold when they are read and
// when a styled variant is wanted; TXK::TXKYWFontDictRetriever
// (TXKYWFontDictRetriever.h) is the engine's one implementation.
#pragma once

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKVirtualFont.h"

#include <cstdint>

namespace TXK {

class TypewellFontIdentifier;
class MCompositeFontConflictResolverCallback;

class MYWFontDictRetriever : public TXKAlloc::Object {
public:
  virtual ~MYWFontDictRetriever() = default;
  // Slot 1: the dictionary of the identifier (counted; empty when none).
  // The flag (when given) is set when only a search over any technology
  // found it. Without noFallback a dictionary is always answered or an
  // exception raised.
  virtual void FindFontDict(FontEngineHandle& out, const TypewellFontIdentifier& identifier, bool* substituted,
                            bool noFallback) = 0;
  // Slot 2: the dictionary of the base font in a style (1 italic, 2 bold, 3
  // both), found under its synthetic name or made synthetic.
  virtual void MakeSyntheticFontDict(FontEngineHandle& out, const FontEngineHandle& base, std::int32_t style,
                                     const TypewellFontIdentifier& identifier) = 0;
  // Slot 3: the default dictionary of a script (TXK::ScriptType).
  virtual void FindDefaultFontDict(FontEngineHandle& out, std::int32_t script) = 0;
  // Slot 4: slot 1 with the identifier the font holds, fallback allowed.
  virtual void FindFontDictForFont(FontEngineHandle& out, const VirtualFont& font, bool* substituted) = 0;
  // Slots 5 and 6: the composite fonts' conflict resolver.
  virtual AutoPtr<MCompositeFontConflictResolverCallback> GetConflictResolverCallback() const = 0;
  virtual void SetConflictResolverCallback(const AutoPtr<MCompositeFontConflictResolverCallback>& callback) = 0;
};

}  // namespace TXK
