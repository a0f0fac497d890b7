// A streamable colour: a type (0 grey, 1 RGB, 2 CMYK, 3 Lab) and its values,
// the opacity first. A type outside 0 to 3 holds no values.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

struct GrayValue {
  Real opacity = 1, gray = 0;
};
struct ThreeComponentValue {
  Real opacity = 1, first = 0, second = 0, third = 0;
};
struct CMYKValue {
  Real opacity = 1, cyan = 0, magenta = 0, yellow = 0, black = 0;
};

class Color : public TXKAlloc::Object, public MStreamable {
public:
  // Opaque grey 0.
  Color();
  Color(std::int32_t type, const Real* values);
  Color(const Color& other);
  Color& operator=(const Color& other);
  ~Color() override = default;

  // How many values a colour of the type holds (opacity included).
  static std::int32_t ValueCount(std::int32_t type);
  void SetValues(std::int32_t type, const Real* values);
  void MakeColor(Real opacity, Real first, Real second, Real third);
  void MakeRGB(Real red, Real green, Real blue) { MakeColor(1, red, green, blue); }
  void MakeBlack() { MakeRGB(0, 0, 0); }

  GrayValue GetGray() const;
  ThreeComponentValue GetThreeComponents() const;
  CMYKValue GetCMYK() const;

  // The receiver offers SetGray, SetRGB, SetCMYK, SetLab and SetOpacity.
  template <class Receiver>
  void ApplyTo(Receiver& receiver, bool skipOpacity) const {
    if (!skipOpacity) receiver.SetOpacity(Value(0));
    switch (type_) {
      case 0: receiver.SetGray(Value(1)); break;
      case 1: receiver.SetRGB(Value(1), Value(2), Value(3)); break;
      case 2: receiver.SetCMYK(Value(1), Value(2), Value(3), Value(4)); break;
      case 3: receiver.SetLab(Value(1), Value(2), Value(3)); break;
      default: receiver.SetGray(0); break;
    }
  }

  bool operator==(const Color& other) const;
  bool operator!=(const Color& other) const { return !(*this == other); }

  void Stream(TXK::Stream& stream) override;

  std::int32_t Type() const { return type_; }
  const StaticArray<Real, 5>& Values() const { return values_; }

private:
  Real Value(std::int32_t index) const { return index < values_.Length() ? values_[index] : 0; }

  std::int32_t type_;
  StaticArray<Real, 5> values_;
};

}  // namespace TXK
