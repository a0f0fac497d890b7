// The sheets of the runs at an iterator, read in place: readers that only
// look take no counted handle.
#pragma once

#include <typeinfo>

#include "TXKRunData.h"
#include "TXKTextModel.h"

namespace TXK::runsheet {

// The model's runs hold exactly these kinds, so the exact type is tried
// before the cast.
template <class Data>
const Data* RunDataAs(const BaseUndoRunData* data) {
  if (data && typeid(*data) == typeid(Data))
    return static_cast<const Data*>(data);
  return dynamic_cast<const Data*>(data);
}

// The sheet of a run's data, or null.
inline const ParagraphSheet* ParagraphSheetOf(const BaseUndoRunData* paragraphData) {
  const auto* data = RunDataAs<BasicParagraphRunData<ParagraphSheet>>(paragraphData);
  return data ? data->sheet.GetIfSet() : nullptr;
}

inline const StyleSheet* StyleSheetOf(const BaseUndoRunData* styleData) {
  const auto* data = RunDataAs<BasicStyleRunData<StyleSheet>>(styleData);
  return data ? data->sheet.GetIfSet() : nullptr;
}

inline const ParagraphSheet* RunParagraphSheet(TextModelIterator& at) { return ParagraphSheetOf(at.ParagraphData()); }

inline const StyleSheet* RunStyleSheet(TextModelIterator& at) { return StyleSheetOf(at.StyleData()); }

}  // namespace TXK::runsheet
