// The composite values of the character features: the warichu sub-line
// amount and settings, byte strings, and the comparison, override and
// clearing steps the feature records apply to real values and to feature
// objects; the "AutoKern" stream rule and the modifiers' numeric step.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKFeatures.h"
#include "TXKRange.h"
#include "TXKStream.h"
#include "TXKValueTypes.h"

namespace TXK {

class WariChuSubLineAmount : public TXKAlloc::Object, public MStreamable {
public:
  WariChuSubLineAmount() = default;
  // The value goes to the scale or, when isScale is false, to the size.
  WariChuSubLineAmount(Real value, bool isScale) {
    if (isScale)
      scale.Set(value);
    else
      size.Set(value);
  }
  WariChuSubLineAmount(const WariChuSubLineAmount&) = default;
  WariChuSubLineAmount& operator=(const WariChuSubLineAmount&) = default;

  void Stream(TXK::Stream& stream) override;
  bool operator==(const WariChuSubLineAmount& o) const;
  bool operator!=(const WariChuSubLineAmount& o) const { return !(*this == o); }
  bool IsSizeAssigned() const { return size.assigned; }
  Real GetScale() const { return scale.value; }

  Assigned<Real> scale;
  Assigned<Real> size;
};

// The resolved warichu settings the style getters hand the composer.
struct WariChuSettings {
  WariChuSettings(bool enabled, std::int32_t lineCount, std::int32_t lineGap, const WariChuSubLineAmount& amount,
                  std::int32_t widowAmount, std::int32_t orphanAmount, std::int32_t justification)
      : enabled(enabled),
        lineCount(lineCount),
        lineGap(lineGap),
        subLineAmount(amount),
        widowAmount(widowAmount),
        orphanAmount(orphanAmount),
        justification(justification) {}
  bool enabled;
  std::int32_t lineCount;
  std::int32_t lineGap;
  WariChuSubLineAmount subLineAmount;
  std::int32_t widowAmount;
  std::int32_t orphanAmount;
  std::int32_t justification;
};

// A byte string holds its NUL as its last element.
StupidCharString MakeStupidCharString(const char* text);
bool StupidCharStringsEqual(const Array<char>& a, const Array<char>& b);
bool StupidCharStringArraysEqual(const Array<StupidCharString>& a, const Array<StupidCharString>& b);

// Reals of the character features: flags equal and, when set, within 0.005;
// the two scales within 0.0001.
inline bool RealFeatureEquals(const Assigned<Real>& a, const Assigned<Real>& b) {
  if (a.assigned != b.assigned) return false;
  return !a.assigned || RealsClose(a.value, b.value);
}
inline bool ScaleFeatureEquals(const Assigned<Real>& a, const Assigned<Real>& b) {
  if (a.assigned != b.assigned) return false;
  if (!a.assigned) return true;
  const Real d = a.value - b.value;
  return d >= -0.0001f && d <= 0.0001f;
}

bool RealArraysEqual(const Array<Real>& a, const Array<Real>& b);

// Feature objects: both unassigned, or both assigned and either empty, the
// same object, equal as one class or equivalent across classes.
template <class T>
bool FeatureObjectEquals(const Assigned<AutoPtr<T>>& a, const Assigned<AutoPtr<T>>& b) {
  if (a.assigned != b.assigned) return false;
  if (!a.assigned) return true;
  const T* x = a.value.Get();
  const T* y = b.value.Get();
  if (!x || !y || x == y) return true;
  if (typeid(*x) == typeid(*y)) return x->EqualsSameKind(*y);
  return x->IsEquivalent(*y) || y->IsEquivalent(*x);
}

// The override step of a feature-object member: the other's object is
// shared.
template <class T>
bool OverrideFeatureObject(Assigned<AutoPtr<T>>& mine, const Assigned<AutoPtr<T>>& other) {
  return mine.AssignIfSet(other);
}

// "CustomFeature": equal only as the same object; then emptied.
bool ClearCustomFeatureIfSameObject(Assigned<AutoPtr<CustomFeature>>& mine,
                                    const Assigned<AutoPtr<CustomFeature>>& other);
// Emptied when assigned here and not in the other.
bool ClearCustomFeatureIfOtherUnassigned(Assigned<AutoPtr<CustomFeature>>& mine,
                                         const Assigned<AutoPtr<CustomFeature>>& other);
// Emptied when assigned in both.
bool ClearCustomFeatureIfBothAssigned(Assigned<AutoPtr<CustomFeature>>& mine,
                                      const Assigned<AutoPtr<CustomFeature>>& other);

// "AutoKern" (index 11): read into the feature and its flag; nothing in a
// resource walk; any other stream is handed a copy, and before format 5 a
// kind 3 is handed as 0.
void StreamAutoKern(Stream& stream, Assigned<std::int32_t>& autoKern);

// The modifiers' numeric step. operation: 0 the operand, 1 and 3 current +
// operand, 2 current x operand, 4 current - operand, 5 current when it
// exceeds the operand by more than 0.005 else the operand, else current. A
// candidate outside the range leaves current.
Real* ApplyNumeric(Real* out, Real current, Real operand, std::int32_t operation, const InclusiveRange<Real>& range);

}  // namespace TXK
