// The host's action executor, kept process-wide, and the host's document
// resolver: the two values the application hands the media layer.
#pragma once

#include "BE/Action.h"
#include "qelcore/Guid.h"

namespace Zq {

// Keeps the executor (an empty reference forgets it).
void SetExecutor(BE::IExecutorRef executor);
// Runs the action as one undoable step named by the ID and the text.
// Contracts: a non-empty action, ID and text, and an executor.
void ExecuteAction(const BE::IActionRef& action, const zereviz::UTF16String& actionID,
                   const zereviz::UTF16String& actionText);
void ExecuteActionWithoutUndo(const BE::IActionRef& action, bool flag);

namespace ZqFoundation {
using GetDocumentIDAndContentStateFunc = int (*)(const zereviz::UTF16String& path, bool flag,
                                                 zereviz::utility::Guid& documentID,
                                                 zereviz::utility::Guid& contentState);
// null removes it.
void RegisterGetDocumentIDAndContentStateFromPathFunction(GetDocumentIDAndContentStateFunc function);
// The registered function's answer; -1 (GUIDs untouched) without one. A
// negative result: the document is not identified.
int GetDocumentIDAndContentStateFromPath(const zereviz::UTF16String& path, bool flag,
                                         zereviz::utility::Guid& documentID, zereviz::utility::Guid& contentState);
} // namespace ZqFoundation

} // namespace Zq
