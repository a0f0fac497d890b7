// A paragraph's tab stops: an ordered list of stops, each a position, an
// alignment, an optional leader text and an optional decimal character.
// Both are values, copied whole between feature records and sheets.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

class TabStop : public TXKAlloc::Object, public MStreamable {
public:
  TabStop() = default;
  TabStop(const TabStop& other) = default;
  // No leader; the decimal character given.
  TabStop(Real position, std::int32_t alignment, unsigned short decimal)
      : position(position), type(alignment), decimalCharacter(decimal), decimalCharacterPresent(true) {}
  TabStop& operator=(const TabStop& other) = default;
  ~TabStop() override = default;

  void Stream(TXK::Stream& stream) override;
  // Positions within 0.005; the same alignment, leader and decimal
  // character, each with its present flag.
  bool Equals(const TabStop& other) const;
  bool operator==(const TabStop& other) const { return Equals(other); }
  bool operator!=(const TabStop& other) const { return !Equals(other); }

  Real position = 0;
  std::int32_t type = 0;
  StaticArray<unsigned short, 32> leader;
  bool leaderPresent = false;
  unsigned short decimalCharacter = 0;
  bool decimalCharacterPresent = false;
};

class TabStops : public TXKAlloc::Object, public MStreamable {
public:
  TabStops() = default;
  TabStops(const TabStops& other) = default;
  TabStops& operator=(const TabStops& other) = default;
  ~TabStops() override = default;

  void Stream(TXK::Stream& stream) override;
  // The same number of stops, equal in order.
  bool Equals(const TabStops& other) const;
  bool operator==(const TabStops& other) const { return Equals(other); }
  bool operator!=(const TabStops& other) const { return !Equals(other); }

  Array<TabStop> stops{0, 8};
};

// The paragraph features' comparison: a list compared with itself never
// differs, else the lists differ unless equal.
inline bool TabStopsDiffer(const TabStops& a, const TabStops& b) { return &a != &b && !a.Equals(b); }

}  // namespace TXK
