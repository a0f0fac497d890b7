/*
 * Implements comparison, clearing and streaming for composite character features, plus the
 * modifiers' arithmetic. An assigned flag travels beside each feature value: streaming points the
 * stream's currentFlag at it before handing over the value, and comparisons consult it before the
 * value. The clearing functions share one helper that empties both parts and reports success.
 */
#include "TXKFeatureValues.h"

namespace TXK {

void WariChuSubLineAmount::Stream(TXK::Stream& stream) {
  if (stream.mode == 2) return;
  // Each inner value has its own flag, so currentFlag is moved before each call. On return it
  // still points at the size's flag, which the enclosing feature resets.
  stream.currentFlag = &scale.assigned;
  stream.StreamReal(&scale.value, StreamKey{"WariChuSubLineScale", 0, 2});
  stream.currentFlag = &size.assigned;
  stream.StreamReal(&size.value, StreamKey{"WariChuSubLineSize", 1, 2});
}

bool WariChuSubLineAmount::operator==(const WariChuSubLineAmount& o) const {
  return RealFeatureEquals(scale, o.scale) && RealFeatureEquals(size, o.size);
}

StupidCharString MakeStupidCharString(const char* text) {
  StupidCharString s;
  // Null is treated as empty text. The terminator is appended too, so "ab" gives length 3 and an
  // empty string length 1.
  const char* p = text ? text : "";
  for (; *p; ++p) s.Append(*p);
  s.Append('\0');
  return s;
}

bool StupidCharStringsEqual(const Array<char>& a, const Array<char>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool StupidCharStringArraysEqual(const Array<StupidCharString>& a, const Array<StupidCharString>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (!StupidCharStringsEqual(a[i], b[i])) return false;
  return true;
}

bool RealArraysEqual(const Array<Real>& a, const Array<Real>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (!RealsClose(a[i], b[i])) return false;
  return true;
}

namespace {
// Always returns true, so callers can return its result directly as "was cleared".
bool EmptyCustom(Assigned<AutoPtr<CustomFeature>>& mine) {
  mine.value = AutoPtr<CustomFeature>();
  mine.assigned = false;
  return true;
}
}  // namespace

bool ClearCustomFeatureIfSameObject(Assigned<AutoPtr<CustomFeature>>& mine,
                                    const Assigned<AutoPtr<CustomFeature>>& other) {
  if (mine.assigned != other.assigned) return false;
  // Both unassigned counts as a match: any leftover object is released and the result is true.
  if (!mine.assigned) return EmptyCustom(mine);
  if (mine.value.Get() != other.value.Get()) return false;
  return EmptyCustom(mine);
}

bool ClearCustomFeatureIfOtherUnassigned(Assigned<AutoPtr<CustomFeature>>& mine,
                                         const Assigned<AutoPtr<CustomFeature>>& other) {
  if (!mine.assigned || other.assigned) return false;
  return EmptyCustom(mine);
}

bool ClearCustomFeatureIfBothAssigned(Assigned<AutoPtr<CustomFeature>>& mine,
                                      const Assigned<AutoPtr<CustomFeature>>& other) {
  if (!mine.assigned || !other.assigned) return false;
  return EmptyCustom(mine);
}

void StreamAutoKern(Stream& stream, Assigned<std::int32_t>& autoKern) {
  const StreamKey key{"AutoKern", 11, 2};
  if (stream.mode == 0) {
    // Mode 0 fills the feature itself, so the stream gets the real flag and value instead of a
    // copy.
    stream.currentFlag = &autoKern.assigned;
    stream.StreamEnum(&autoKern.value, key);
    return;
  }
  if (stream.mode == 2) return;
  // Older formats know no kind 3: the copy goes out as 0.
  Assigned<std::int32_t> copy = autoKern;
  // With version 4 an assigned 3 goes out as 0, with version 5 it stays 3. The feature keeps its 3
  // either way.
  if (copy.assigned && copy.value == 3 && stream.version < 5) copy.value = 0;
  stream.currentFlag = &copy.assigned;
  stream.StreamEnum(&copy.value, key);
  // The flag belongs to a local copy, so the pointer would dangle after return.
  stream.currentFlag = nullptr;
}

// The range test applies to the result only: with range 0 to 20, current 10 times operand 3 gives
// 30, so 10 is kept. Current itself is not checked.
Real* ApplyNumeric(Real* out, Real current, Real operand, std::int32_t operation, const InclusiveRange<Real>& range) {
  Real candidate;
  switch (operation) {
    case 0: candidate = operand; break;
    case 1:
    case 3: candidate = current + operand; break;
    case 2: candidate = current * operand; break;
    case 4: candidate = current - operand; break;
    // In effect the larger of the two: current 12 and operand 10 give 12, current 10 and operand
    // 12 also give 12.
    case 5: candidate = current - operand > kRealTolerance ? current : operand; break;
    default: candidate = current; break;
  }
  *out = range.Contains(candidate) ? candidate : current;
  return out;
}

}  // namespace TXK
