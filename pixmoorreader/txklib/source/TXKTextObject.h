// One piece of text in a document: its model joined to its rendering, the
// object's undoable selection and the receivers told when it changes; and
// the factories through which documents and streams make text objects,
// models and renderings.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBroadcaster.h"
#include "TXKFactory.h"
#include "TXKRenderedText.h"
#include "TXKStreamable.h"
#include "TXKTextModel.h"
#include "TXKUndoObject.h"

namespace TXK {

class Document;
class TextObject;

using RangeList = Array<TextRange>;

// Slot 0: the selection changed.
class MTextObjectReceiver : public virtual MReceiver {
public:
  ~MTextObjectReceiver() override {}
  virtual void SelectionChanged(const RangeList& selection) = 0;
};

// Slot 1: whether a text object may take a rendering that differs.
class MAllowReflowCallback {
public:
  virtual ~MAllowReflowCallback() = default;
  virtual bool AllowReflow(TextObject& object) = 0;
};

class TextObject : public TXKAlloc::Object, public MStreamable {
public:
  TextObject(Document* document, const AutoPtr<UndoContext>& undo);
  // Shares the model and the rendering; copies the selection's revisions.
  TextObject(const TextObject& other);
  TextObject& operator=(const TextObject&) = delete;
  ~TextObject() override;

  // "Model", "View", "OpticalAlignment".
  void Stream(TXK::Stream& stream) override;
  void AfterStream() override;

  AutoPtr<UndoContext> GetUndoContext() const { return selection.ContextHandle(); }
  // Whether the object then has a valid rendering.
  bool EnsureRenderedText(MAllowReflowCallback* callback, bool force);
  bool IsInsertionPoint() const;
  bool HasSelection() const;
  void NormalizeSelection();
  const RangeList& GetSelection();
  void SetSelection(const RangeList& ranges, bool notify);
  void NotifySelection();

  AutoPtr<TextModel> model;
  AutoPtr<RenderedText> view;
  TextModelUpdateGuard guard;
  TransientUndoObject<RangeList> selection;
  bool opticalAlignment = false;
  Document* document;
  BroadcasterTemplate<MTextObjectReceiver> receivers{10};
};

class TextObjectFactory : public VirtualFactory<TextObject> {
public:
  explicit TextObjectFactory(Document* document) : document_(document) {}
  AutoPtr<TextObject> Create() override;
  AutoPtr<TextObject> CreateCopy(const TextObject& source) override;

private:
  Document* document_;
};

// Models without the terminating return; copies hold the source's whole
// text on the source's undo context.
class TextModelFactory : public VirtualFactory<TextModel> {
public:
  TextModelFactory(Document* document, const AutoPtr<UndoContext>& undo) : document_(document), undo_(undo) {}
  AutoPtr<TextModel> Create() override;
  AutoPtr<TextModel> CreateCopy(const TextModel& source) override;

private:
  Document* document_;
  AutoPtr<UndoContext> undo_;
};

class RTFactory : public VirtualFactory<RenderedText> {
public:
  RTFactory(Document* document, const AutoPtr<UndoContext>& undo) : document_(document), undo_(undo) {}
  AutoPtr<RenderedText> Create() override;
  // A new rendering as Create makes (the source is not used).
  AutoPtr<RenderedText> CreateCopy(const RenderedText& source) override;

private:
  Document* document_;
  AutoPtr<UndoContext> undo_;
};

}  // namespace TXK
