// The document, as far as its text objects use it: its undo context. The
// document model completes the class.
#pragma once

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKUndoContext.h"

namespace TXK {

class Document : public TXKAlloc::Object {
public:
  explicit Document(const AutoPtr<UndoContext>& undo) : undo_(undo) {}
  const AutoPtr<UndoContext>& GetUndoContext() const { return undo_; }

private:
  AutoPtr<UndoContext> undo_;
};

}  // namespace TXK
