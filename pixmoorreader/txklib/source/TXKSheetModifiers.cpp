/*
 * Derives changed copies of character sheets and sets up the inline-input record. An unset sheet
 * handle passes straight through; otherwise a feature is set on a writable copy, which is handed
 * back through result. Both scale modifiers share one template, which takes the getter and the
 * field to change, and their numeric step is ApplyNumeric.
 */
#include "TXKSheetModifiers.h"

#include "TXKConstants.h"
#include "kuxglue/KuxTypewell.h"

namespace TXK {

Real ApplyNumeric(std::int32_t kind, Real current, Real operand, const InclusiveRange<Real>& range) {
  Real candidate;
  switch (kind) {
    case 0: candidate = operand; break;
    case 1:
    case 3: candidate = current + operand; break;
    case 2: candidate = current * operand; break;
    case 4: candidate = current - operand; break;
    // Works as a floor with tolerance: with operand 0.5, a current 0.502 is only 0.002 above and
    // becomes 0.5, while 0.6 stays.
    case 5: candidate = current - operand > kRealTolerance ? current : operand; break;
    default: candidate = current; break;
  }
  // An out-of-range candidate is dropped, not clamped: in a range of 0 to 2, 1.5 + 1 gives 1.5,
  // not 2.
  return range.Contains(candidate) ? candidate : current;
}

StyleSheet::Handle* EnableWariChuModifier::Modify(StyleSheet::Handle* result, const StyleSheet::Handle& sheet) const {
  if (!sheet.IsSet()) {
    *result = sheet;
    return result;
  }
  const AutoResource<StyleSheet> writable(sheet);
  const_cast<StyleSheet*>(writable.Get())->features.EnableWariChu.Set(enable_);
  *result = writable;
  return result;
}

namespace {

template <class Get, class Member>
StyleSheet::Handle* ModifyScale(StyleSheet::Handle* result, const StyleSheet::Handle& sheet, StyleRunContext& at,
                                std::int32_t operation, Real operand, Get get, Member member) {
  if (!sheet.IsSet()) {
    *result = sheet;
    return result;
  }
  const StyleSheet::Features* override = at.ParagraphDefaultStyle();
  const Real current = (sheet.Get()->*get)(override);
  // When ApplyNumeric keeps the current value, that resolved value is still set on the copy, so it
  // becomes the sheet's own assignment.
  const Real value = ApplyNumeric(operation, current, operand, ScaleRange);
  const AutoResource<StyleSheet> writable(sheet);
  // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): member is one of the callers' own fields, never null
  (const_cast<StyleSheet*>(writable.Get())->features.*member).Set(value);
  *result = writable;
  return result;
}

}  // namespace

StyleSheet::Handle* HorizontalScaleModifier::ModifyAt(StyleSheet::Handle* result, const StyleSheet::Handle& sheet,
                                                      StyleRunContext& at) const {
  return ModifyScale(result, sheet, at, Value(), scale_, &StyleSheet::GetHorizontalScale,
                     &StyleSheet::Features::HorizontalScale);
}

StyleSheet::Handle* VerticalScaleModifier::ModifyAt(StyleSheet::Handle* result, const StyleSheet::Handle& sheet,
                                                    StyleRunContext& at) const {
  return ModifyScale(result, sheet, at, Value(), scale_, &StyleSheet::GetVerticalScale,
                     &StyleSheet::Features::VerticalScale);
}

InlineInput::InlineInput() {
  // The engine's answer carries a count of its own: adopted for the call,
  // released when the held reference is taken.
  const FontEngineHandle local(Kux_T_NMT::TypewellNewPredefinedEncoding(3), true);
  // With an empty answer, encoding stays empty.
  if (!local.IsEmpty()) encoding = local;
}

}  // namespace TXK
