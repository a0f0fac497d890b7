// The streamed half of a document that is not a resource: its settings, its
// text objects in document order, and the Normal style and paragraph
// features as they stood after the last read.
#pragma once

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKDocumentSettings.h"
#include "TXKHiddenGlyphFont.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKStreamable.h"
#include "TXKStyleSheet.h"
#include "TXKTextObject.h"
#include "TXKUndoContext.h"

namespace TXK {

class Document;

using TextObjectList = Array<AutoPtr<TextObject>>;
using ConstTextObjectList = Array<ConstAutoPtr<TextObject>>;

class DocumentObjects : public TXKAlloc::Object, public MStreamable {
public:
  DocumentObjects(const AutoPtr<UndoContext>& undo, const DocumentSettings& settings, Document* document);
  DocumentObjects(const DocumentObjects&) = delete;
  DocumentObjects& operator=(const DocumentObjects&) = delete;
  ~DocumentObjects() override = default;

  // "DocumentSettings" 0, "TextObjects" 1 (new text objects made for the
  // document, untagged), "OriginalNormalStyleFeatures" 2 and
  // "OriginalNormalParagraphFeatures" 3 with their present flags.
  void Stream(TXK::Stream& stream) override;

  const AutoPtr<UndoContext>& GetUndoContext() const { return undo; }
  Document* GetDocument() const { return document; }

  DocumentSettings settings;
  TextObjectList textObjects{0, 8};
  AutoPtr<UndoContext> undo;
  Document* document;
  StyleSheet::Features originalNormalStyleFeatures;
  bool hasOriginalNormalStyleFeatures = false;
  ParagraphSheet::Features originalNormalParagraphFeatures;
  bool hasOriginalNormalParagraphFeatures = false;
};

}  // namespace TXK
