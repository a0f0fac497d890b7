// The factory of a document's fonts (by the class tag the stream reads) and
// the test whether a font dictionary of the font engine is a composed
// "VQM-" font.
#pragma once

#include "TXKFactory.h"
#include "TXKVirtualFont.h"

#include "kuxglue/KuxTypewell.h"

#include <string>

namespace TXK {

class FontFactory : public TaggedFactory<VirtualFont> {
public:
  // A copy made by the font's own Clone.
  AutoPtr<VirtualFont> CreateCopy(const VirtualFont& font) override { return font.Clone(); }
  // "TypewellFont" and "CompositeFont" make an empty font of their class;
  // any other tag raises ParsingException (TXKFontFactory, 71).
  AutoPtr<VirtualFont> CreateFromStreamTag(const std::u16string& tag) override;
};

// True for a font of technology 4 whose name begins "VQM-" and whose font,
// family and full names are equal, or whose CFMA data (at least 5 bytes)
// starts with a little-endian number above 0x10000. Consumes the caller's
// reference on the dictionary on every path; an engine error of the
// technology or CFMA queries is raised as the glue's error.
bool IsComposedVqmFont(Kux_T_NMT::YWObject dict);

}  // namespace TXK
