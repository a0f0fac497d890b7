// Modifiers that derive changed copies of sheets: warichu on or off and the
// two scales on character sheets, the composer engine and the paragraph
// direction on paragraph sheets. Each hands back a read-only handle to a
// changed copy and leaves the given sheet as it was. Also the document's
// inline-input record.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKParagraphInspector.h"
#include "TXKRange.h"
#include "TXKResource.h"
#include "TXKStyleSheet.h"
#include "TXKVirtualFont.h"

namespace TXK {

// The numeric step of a modifier by its operation kind: 0 the operand, 1
// and 3 current + operand, 2 current x operand, 4 current - operand, 5 the
// current value while it exceeds the operand by more than 0.005 (else the
// operand), any other kind the current value; a candidate outside the range
// keeps the current value.
Real ApplyNumeric(std::int32_t kind, Real current, Real operand, const InclusiveRange<Real>& range);

// The style-sheet modifiers of warichu (kind code 61).
class WariChuModifier : public StyleSheetModifier {
public:
  explicit WariChuModifier(std::int32_t code) : StyleSheetModifier(code, 0) {}
};

class EnableWariChuModifier : public WariChuModifier {
public:
  explicit EnableWariChuModifier(bool enable) : WariChuModifier(61), enable_(enable) {}
  StyleSheet::Handle* Modify(StyleSheet::Handle* result, const StyleSheet::Handle& sheet) const override;

private:
  bool enable_;
};

// The current scale is the sheet's, resolved with the paragraph's default
// style at the run; the operation kind is the modifier's value.
class HorizontalScaleModifier : public StyleSheetModifier {
public:
  HorizontalScaleModifier(Real scale, std::int32_t operation) : StyleSheetModifier(23, operation), scale_(scale) {}
  StyleSheet::Handle* ModifyAt(StyleSheet::Handle* result, const StyleSheet::Handle& sheet,
                               StyleRunContext& at) const override;

private:
  Real scale_;
};

class VerticalScaleModifier : public StyleSheetModifier {
public:
  VerticalScaleModifier(Real scale, std::int32_t operation) : StyleSheetModifier(24, operation), scale_(scale) {}
  StyleSheet::Handle* ModifyAt(StyleSheet::Handle* result, const StyleSheet::Handle& sheet,
                               StyleRunContext& at) const override;

private:
  Real scale_;
};

// A paragraph-sheet modifier that sets one enumerated feature.
template <class Kinds, std::int32_t Code>
class ParagraphValueModifier : public ParagraphSheetModifier<Kinds> {
public:
  using Sheet = ParagraphSheetOf<Kinds>;
  using Handle = typename ParagraphSheetModifier<Kinds>::Handle;
  using Member = Assigned<std::int32_t> BasicParagraphFeatures<Kinds>::*;

  ParagraphValueModifier(Member member, std::int32_t value)
      : ParagraphSheetModifier<Kinds>(Code), member_(member), value_(value) {}
  Handle* Modify(Handle* result, const Handle& sheet) override {
    if (!sheet.IsSet()) {
      *result = sheet;
      return result;
    }
    AutoResource<Sheet> writable(sheet);
    (const_cast<Sheet*>(writable.Get())->features.*member_).Set(value_);
    *result = writable;
    return result;
  }
  std::int32_t Value() const { return value_; }

private:
  Member member_;
  std::int32_t value_;
};

template <class Kinds>
class ComposerEngineModifier : public ParagraphValueModifier<Kinds, 126> {
public:
  explicit ComposerEngineModifier(std::int32_t engine)
      : ParagraphValueModifier<Kinds, 126>(&BasicParagraphFeatures<Kinds>::ComposerEngine, engine) {}
};

template <class Kinds>
class ParagraphDirectionModifier : public ParagraphValueModifier<Kinds, 129> {
public:
  explicit ParagraphDirectionModifier(std::int32_t direction)
      : ParagraphValueModifier<Kinds, 129>(&BasicParagraphFeatures<Kinds>::ParagraphDirection, direction) {}
};

// The document's inline-input state: the font engine's predefined encoding
// 3, held with one reference of its own (empty when the reference could
// not be taken), the input text and its hole ranges.
class InlineInput : public TXKAlloc::Object {
public:
  struct HoleTextRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
  };
  InlineInput();

  FontEngineHandle encoding;
  Array<unsigned short> text;
  Array<HoleTextRange> holes;
  std::int32_t first = 1;
  std::int32_t second = 0;
};

}  // namespace TXK
