// The identity of a font of the font engine as a document stores it: its
// PostScript name, writing script, technology, synthetic style and design
// values. The font class over it comes with the fonts' own operations.
#pragma once

#include "TXKArray.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"

#include <cstdint>

namespace TXK {

class TypewellFontIdentifier : public VirtualResourceName, public MStreamable {
 public:
  TypewellFontIdentifier() = default;
  TypewellFontIdentifier(const TypewellFontIdentifier& other) = default;
  TypewellFontIdentifier& operator=(const TypewellFontIdentifier& other) = default;
  ~TypewellFontIdentifier() override = default;

  // "Name" 0, "ScriptType" 1 (default 0), "Type" 2 (default -1),
  // "Synthetic" 3 (default 0), "MMAxis" 4; the resource walk skips the
  // three integers.
  void Stream(TXK::Stream& stream) override;
  // Another font identifier with the same name (unit by unit, so case
  // counts), script, type, synthetic style and design values.
  bool IsSameAs(const VirtualResourceName& other) const override;

  StaticArray<unsigned short, 32> name;
  std::int32_t scriptType = 0;
  std::int32_t type = -1;
  std::int32_t synthetic = 0;
  Array<std::int32_t> mmAxis;  // 16.16
};

// A design value in 16.16, truncated toward zero (0.5 is 32768).
std::int32_t DesignValueToFixed(float value);
// The identifier's Type as the technology filter of a font search: 0 to 4 as
// they are, -1 the engine's any-value 0x40000000; 100 raises
// ProgrammerException (TXKTypewellFont, 795), any other value 799.
std::int32_t TypeToEngineTechnology(std::int32_t type);
// The synthetic style number from the engine's synthetic-style bits: both
// bits 3, bit 1 alone 2, else bit 0.
std::int32_t SyntheticStyleFromBits(std::int32_t bits);

}  // namespace TXK
