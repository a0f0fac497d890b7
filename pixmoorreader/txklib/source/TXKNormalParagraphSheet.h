// The Normal paragraph sheet: the root of a document's paragraph-sheet
// chains, every feature assigned with its root value.
#pragma once

#include <cstdint>

#include "TXKParagraphSheet.h"
#include "TXKUndoContext.h"

namespace TXK {

class DocumentResources;

template <class Kinds>
class BasicNormalParagraphSheet : public BasicParagraphSheet<Kinds> {
public:
  using Base = BasicParagraphSheet<Kinds>;

  // The document resources are the sheet's stream context.
  BasicNormalParagraphSheet(DocumentResources* resources, const Array<unsigned short>& name,
                            const AutoPtr<UndoContext>& undo)
      : Base(undo, reinterpret_cast<std::intptr_t>(resources), Array<unsigned short>(), typename Base::Handle()) {
    this->features = Base::Features::Normal();
    this->SetName(name);
  }
  ~BasicNormalParagraphSheet() override = default;
};

}  // namespace TXK
