/*
 * Stores a colour as a type code and a list of values whose length SetValues derives from the
 * type. The getters look only at how many values are held and fall back to opacity 1 and zeros
 * when there are too few. Comparison goes value by value with a tolerance, and streaming passes
 * the type and then the values.
 */
#include "TXKColor.h"

#include "TXKStream.h"

namespace TXK {

Color::Color() : type_(0), values_(8, true) {
  values_.Append(1);
  values_.Append(0);
}

Color::Color(std::int32_t type, const Real* values) : type_(0), values_(8, true) { SetValues(type, values); }

Color::Color(const Color& other) : TXKAlloc::Object(), MStreamable(), type_(other.type_), values_(8, true) {
  values_ = other.values_;
}

Color& Color::operator=(const Color& other) {
  type_ = other.type_;
  values_ = other.values_;
  return *this;
}

std::int32_t Color::ValueCount(std::int32_t type) {
  switch (type) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 5;
    case 3: return 4;
    default: return 0;
  }
}

// Null values or an unknown type leave the list empty, though the type is still stored. The list
// is emptied before the copy, so values must not point into it.
void Color::SetValues(std::int32_t type, const Real* values) {
  type_ = type;
  values_.RemoveAll();
  const std::int32_t count = values ? ValueCount(type) : 0;
  for (std::int32_t i = 0; i < count; ++i) values_.Append(values[i]);
}

void Color::MakeColor(Real opacity, Real first, Real second, Real third) {
  const Real values[4] = {opacity, first, second, third};
  SetValues(1, values);
}

GrayValue Color::GetGray() const {
  GrayValue v;
  if (values_.Length() >= 2) {
    v.opacity = values_[0];
    v.gray = values_[1];
  }
  return v;
}

// Tests the count and not the type: a CMYK colour passes and yields opacity, cyan, magenta and
// yellow.
ThreeComponentValue Color::GetThreeComponents() const {
  ThreeComponentValue v;
  if (values_.Length() >= 4) {
    v.opacity = values_[0];
    v.first = values_[1];
    v.second = values_[2];
    v.third = values_[3];
  }
  return v;
}

CMYKValue Color::GetCMYK() const {
  CMYKValue v;
  if (values_.Length() >= 5) {
    v.opacity = values_[0];
    v.cyan = values_[1];
    v.magenta = values_[2];
    v.yellow = values_[3];
    v.black = values_[4];
  }
  return v;
}

bool Color::operator==(const Color& other) const {
  if (this == &other) return true;
  // Black as grey and black as RGB differ here, whatever their values.
  if (type_ != other.type_ || values_.Length() != other.values_.Length()) return false;
  for (std::int32_t i = 0; i < values_.Length(); ++i)
    if (!RealsClose(values_[i], other.values_[i])) return false;
  return true;
}

void Color::Stream(TXK::Stream& stream) {
  if (stream.mode == 2) return;
  stream.StreamInteger(&type_, StreamKey{"Type", 0, 2});
  stream.StreamRealArray(values_, StreamKey{"Values", 1, 2});
}

}  // namespace TXK
