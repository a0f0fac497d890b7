// An item's export is written into a folder of its own beside its output,
// ".qvt-partial-TAG-ITEM" (TAG names the settings folder, ITEM is the item's
// ID), under the output's own file names, and its files are moved into
// place only when the item is Done. A failed, stopped or killed export so
// never leaves a partial file under an output's name, and a host only ever
// touches the partial folders of hosts on its own settings folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/BatchConstants.h"
#include "batch/BatchModel.h"
#include "qelcore/Guid.h"
#include "qelcore/String.h"

namespace QVTBatch::PartialOutputs {

// ".qvt-partial-TAG-": the start of every partial folder of this settings
// folder.
QVTBATCH_EXPORT std::string FolderPrefix();

// The partial folder of the item whose output is `output`.
QVTBATCH_EXPORT zereviz::UTF16String FolderFor(const zereviz::UTF16String& output, const zereviz::utility::Guid& item);

// Makes the folder (an old one of the same name is emptied first); false
// when it cannot be made.
QVTBATCH_EXPORT bool Make(const zereviz::UTF16String& folder);

// Moves every file of the folder into its parent, never over a file that is
// there, then removes the folder. False, with the reason, when a file could
// not be moved: what was not moved stays in the folder.
QVTBATCH_EXPORT bool Commit(const zereviz::UTF16String& folder, std::string& why);

// Removes the folder and what it holds. Only a partial folder is touched.
QVTBATCH_EXPORT void Remove(const zereviz::UTF16String& folder);

// The partial folders of this settings folder inside `folder`.
QVTBATCH_EXPORT std::vector<zereviz::UTF16String> FindIn(const zereviz::UTF16String& folder);

// A path inside the partial folder as the same name beside it; any other
// path as it is.
QVTBATCH_EXPORT zereviz::UTF16String FinalPath(const zereviz::UTF16String& folder, const zereviz::UTF16String& path);

// Called with the item after it is set Done and before its files move into
// place. A host that keeps a queue file saves it here: a run killed after
// the move then finds the item Done, and one killed before it finds the
// item Done with its files still in the partial folder (see Commit). The
// hook answers false to move the files itself later (after a later save);
// without a hook they move at once.
QVTBATCH_EXPORT void SetBeforeCommit(std::function<bool(const IBatchItemRef&)> hook);
QVTBATCH_EXPORT bool RunBeforeCommit(const IBatchItemRef& item);

} // namespace QVTBatch::PartialOutputs
