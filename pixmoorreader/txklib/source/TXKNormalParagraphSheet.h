// The engine's paragraph sheet over the document's resource kinds, and the
// Normal paragraph sheet: the root of a document's paragraph-sheet chains,
// every feature assigned with its root value.
#pragma once

#include <cstdint>

#include "TXKJapaneseWordBreaks.h"
#include "TXKListStyle.h"
#include "TXKMojiKumi.h"
#include "TXKParagraphSheet.h"
#include "TXKUndoContext.h"
#include "TXKVirtualFont.h"

namespace TXK {

class DocumentResources;
class ParagraphSheet;

// The kinds a document's paragraph sheets refer to.
struct ParagraphSheetKinds {
  using Font = VirtualFont;
  using WordBreaks = JapaneseWordBreaks;
  using MojiKumi = MojiKumiTable;
  using ListStyle = TXK::ListStyle;
  using Sheet = ParagraphSheet;
};

// A class of its own (not an alias), as streams and run data name it.
class ParagraphSheet : public BasicParagraphSheet<ParagraphSheetKinds> {
public:
  using Base = BasicParagraphSheet<ParagraphSheetKinds>;

  ParagraphSheet() = default;
  ParagraphSheet(const AutoPtr<UndoContext>& undo, std::intptr_t context, const Array<unsigned short>& name,
                 const Handle& parent)
      : Base(undo, context, name, parent) {}
  ParagraphSheet(const ParagraphSheet& o) : Base(o) {}
  ParagraphSheet(const ParagraphSheet& o, const AutoPtr<UndoContext>& undo) : Base(o, undo) {}
  ~ParagraphSheet() override = default;
};

template <>
ResourceSet<ParagraphSheet>* ResourceSetLocator<ParagraphSheet>::Find(DocumentResources* resources);

template <class Kinds>
class BasicNormalParagraphSheet : public ParagraphSheetOf<Kinds> {
public:
  using Base = ParagraphSheetOf<Kinds>;

  // The document resources are the sheet's stream context.
  BasicNormalParagraphSheet(DocumentResources* resources, const Array<unsigned short>& name,
                            const AutoPtr<UndoContext>& undo)
      : Base(undo, reinterpret_cast<std::intptr_t>(resources), Array<unsigned short>(), typename Base::Handle()) {
    this->features = Base::Features::Normal();
    this->SetName(name);
  }
  ~BasicNormalParagraphSheet() override = default;
};

using NormalParagraphSheet = BasicNormalParagraphSheet<ParagraphSheetKinds>;

}  // namespace TXK
