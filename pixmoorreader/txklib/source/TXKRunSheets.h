// The sheets of the runs at an iterator, read in place: readers that only
// look take no counted handle.
#pragma once

#include "TXKRunData.h"
#include "TXKTextModel.h"
#include "TXKUndoRunData.h"

namespace TXK::runsheet {

// The sheet of a run's data, or null.
inline const ParagraphSheet* ParagraphSheetOf(const BaseUndoRunData* paragraphData) {
  const auto* data = RunDataOfKind<BasicParagraphRunData<ParagraphSheet>>(paragraphData);
  return data ? data->sheet.GetIfSet() : nullptr;
}

inline const StyleSheet* StyleSheetOf(const BaseUndoRunData* styleData) {
  const auto* data = RunDataOfKind<BasicStyleRunData<StyleSheet>>(styleData);
  return data ? data->sheet.GetIfSet() : nullptr;
}

inline const ParagraphSheet* RunParagraphSheet(TextModelIterator& at) { return ParagraphSheetOf(at.ParagraphData()); }

inline const StyleSheet* RunStyleSheet(TextModelIterator& at) { return StyleSheetOf(at.StyleData()); }

}  // namespace TXK::runsheet
