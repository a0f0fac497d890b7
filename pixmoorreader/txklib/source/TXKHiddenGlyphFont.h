// The font and the table that show hidden characters: each whitespace
// character maps to the visible character that stands for it.
#pragma once

#include "TXKArray.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKVirtualFont.h"

namespace TXK {

class WhitespaceCharacterMapping : public TXKAlloc::Object, public MStreamable {
public:
  WhitespaceCharacterMapping() = default;
  WhitespaceCharacterMapping(unsigned short whitespace, unsigned short alternate)
      : whitespaceCharacter(whitespace), alternateCharacter(alternate) {}
  // "WhitespaceCharacter" 0, "AlternateCharacter" 1.
  void Stream(TXK::Stream& stream) override;

  unsigned short whitespaceCharacter = 0;
  unsigned short alternateCharacter = 0;
};

class HiddenGlyphFont : public TXKAlloc::Object, public MStreamable {
public:
  // "AlternateGlyphFont" 0 (a font of the document's set), then
  // "WhitespaceCharacterMapping" 1.
  void Stream(TXK::Stream& stream) override;
  ConstAutoResource<VirtualFont> GetFont() const { return alternateGlyphFont; }
  // The first mapping of the character, in stored order.
  bool LookUp(unsigned short character, unsigned short& alternate) const;

  ConstAutoResource<VirtualFont> alternateGlyphFont;
  Array<WhitespaceCharacterMapping> mappings{0, 8};
};

}  // namespace TXK
