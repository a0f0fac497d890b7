// The batch library's counted start and stop, called by the host.
#pragma once

#include <vector>

#include "batch/BatchConstants.h"

namespace QVTBatch {

// Only the first Initialize and the last Terminate act, under the module
// lock held for the whole call. The first registers the five batch classes,
// starts the media-link and script layers, adds "getTranscodeCore" to the
// application script object, starts the engine, installs the host
// configuration, hands the system preset folders to the preset handler and
// makes the user preset folder chain. An exception leaves with the count
// raised. The last stops the engine, the script layer and the media-link
// layer; nothing is unregistered.
QVTBATCH_EXPORT void Initialize();
QVTBATCH_EXPORT void Terminate();

namespace testing {
QVTBATCH_EXPORT uint32_t GetUseCount();
// The folders the last start handed to the preset handler.
QVTBATCH_EXPORT std::vector<zereviz::UTF16String> LastSystemPresetFolders();
} // namespace testing

} // namespace QVTBatch
