// The pass that mends documents of stream versions below 4, which kept the
// horizontal and vertical scale of vertical stories exchanged. Sheets are
// shared between stories, so each sheet follows the majority of the runs
// that use it, and the runs that disagree get explicit scales that keep
// their appearance.
#pragma once

#include <cstdint>
#include <vector>

#include "TXKNormalParagraphSheet.h"
#include "TXKResource.h"
#include "TXKStyleSheet.h"

namespace TXK {

class Document;
class TextModel;

// How one sheet is used: the balance counts runs, -1 for each run of a
// vertical story and +1 for each of a horizontal one.
template <class Sheet>
struct SheetUsage {
  SheetUsage() = default;
  SheetUsage(const ConstAutoResource<Sheet>& handle, std::int32_t start) : sheet(handle), balance(start) {}
  bool IsSameAs(const Sheet* other) const { return sheet.Get() == other; }

  ConstAutoResource<Sheet> sheet;
  std::int32_t balance = 0;
  bool resolved = false;
};

// One object per pass: constructed over the document, Run once.
class VerticalScaleFixup {
public:
  explicit VerticalScaleFixup(Document& document) : document_(document) {}

  void Run();

  const std::vector<SheetUsage<StyleSheet>>& StyleUsages() const { return styleUsages_; }
  const std::vector<SheetUsage<ParagraphSheet>>& ParagraphUsages() const { return paragraphUsages_; }
  bool Done() const { return done_; }

private:
  void Count(TextModel& model, std::int32_t sign);
  void FixRuns(TextModel& model, bool vertical);
  void ApplyRunScales(TextModel& model, std::int32_t start, std::int32_t end, const StyleSheet::Handle& style,
                      const ParagraphSheet::Handle& paragraph, bool vertical);
  template <class Sheet>
  void Resolve(std::vector<SheetUsage<Sheet>>& usages, std::size_t index);

  Document& document_;
  std::vector<SheetUsage<StyleSheet>> styleUsages_;
  std::vector<SheetUsage<ParagraphSheet>> paragraphUsages_;
  bool done_ = false;
};

}  // namespace TXK
