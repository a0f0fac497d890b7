// The document, as far as its text objects and text models use it: its
// undo context, its resources, its settings and the list of its text
// objects. The document model completes the class.
#pragma once

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKDocumentResources.h"
#include "TXKDocumentSettings.h"
#include "TXKHiddenGlyphFont.h"
#include "TXKTextObject.h"
#include "TXKUndoContext.h"

namespace TXK {

class Document : public TXKAlloc::Object {
public:
  explicit Document(const AutoPtr<UndoContext>& undo,
                    const AutoPtr<MYWFontDictRetriever>& retriever = AutoPtr<MYWFontDictRetriever>(),
                    const AutoPtr<DocumentResourcesSource>& source = AutoPtr<DocumentResourcesSource>())
      : undo_(undo), resources_(undo, retriever, source) {}
  ~Document() {
    textObjects_.RemoveAll();
    settings_ = DocumentSettings();
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const AutoPtr<UndoContext>& GetUndoContext() const { return undo_; }
  DocumentResources& GetResources() { return resources_; }
  DocumentSettings& GetSettings() { return settings_; }
  Array<AutoPtr<TextObject>>& TextObjects() { return textObjects_; }

  // The text object whose model is the given one (empty when none).
  AutoPtr<TextObject> FindEntryFor(const TextModel* model) {
    for (std::int32_t i = 0; i < textObjects_.Length(); ++i)
      if (textObjects_[i] && textObjects_[i]->model.Get() == model)
        return textObjects_[i];
    return AutoPtr<TextObject>();
  }

private:
  AutoPtr<UndoContext> undo_;
  DocumentResources resources_;
  // Holds handles of the resources' sets, so it goes first.
  DocumentSettings settings_;
  Array<AutoPtr<TextObject>> textObjects_;
};

}  // namespace TXK
