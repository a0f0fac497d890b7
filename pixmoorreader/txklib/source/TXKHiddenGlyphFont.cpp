/*
 * Streams the table that maps hidden characters to visible ones, with its font, and looks
 * characters up in it.
 */
#include "TXKHiddenGlyphFont.h"

#include "TXKFactory.h"

namespace TXK {

void WhitespaceCharacterMapping::Stream(TXK::Stream& stream) {
  stream.StreamCharacter(&whitespaceCharacter, StreamKey{"WhitespaceCharacter", 0, 2});
  stream.StreamCharacter(&alternateCharacter, StreamKey{"AlternateCharacter", 1, 2});
}

void HiddenGlyphFont::Stream(TXK::Stream& stream) {
  // A stream without a document's font set has nowhere to bind the font.
  if (ResourceSetLocator<VirtualFont>::Find(stream.resources))
    stream.StreamFontResource(alternateGlyphFont, StreamKey{"AlternateGlyphFont", 0, 2});
  const ObjectFactory factory(new DynamicFactory<WhitespaceCharacterMapping, MStreamable>());
  stream.StreamObjectArray(mappings, StreamKey{"WhitespaceCharacterMapping", 1, 2}, factory);
}

// Walks in stored order, so the earlier of two mappings for one character wins. When none matches,
// alternate keeps the caller's value, and only a true answer gives it meaning.
bool HiddenGlyphFont::LookUp(unsigned short character, unsigned short& alternate) const {
  for (std::int32_t i = 0; i < mappings.Length(); ++i)
    if (mappings[i].whitespaceCharacter == character) {
      alternate = mappings[i].alternateCharacter;
      return true;
    }
  return false;
}

}  // namespace TXK
