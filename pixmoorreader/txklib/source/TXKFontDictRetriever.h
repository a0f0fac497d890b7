// How a document finds the font-engine dictionaries of its fonts: the
// document model implements the retriever over the document's font set;
// the fonts ask it when they are read and when a styled variant is wanted.
#pragma once

#include "TXKAlloc.h"
#include "TXKVirtualFont.h"

#include <cstdint>

namespace TXK {

class TypewellFontIdentifier;
class CompositeFont;

class MYWFontDictRetriever : public TXKAlloc::Object {
public:
  virtual ~MYWFontDictRetriever() = default;
  // Slot 1: the dictionary of the identifier (counted; empty when none).
  // The flag is set when only a search over any technology found it.
  virtual void FindFontDict(FontEngineHandle& out, const TypewellFontIdentifier& identifier, bool& anyTechnology,
                            std::int32_t option) = 0;
  // Slot 2: the dictionary of the base font in a style (1 italic, 2 bold, 3
  // both), found or made synthetic.
  virtual void FindStyledFontDict(FontEngineHandle& out, const FontEngineHandle& base, std::int32_t style,
                                  const TypewellFontIdentifier& identifier) = 0;
  // Slot 4: the dictionary of a composite font.
  virtual void FindCompositeFontDict(FontEngineHandle& out, const CompositeFont& font) = 0;
};

}  // namespace TXK
