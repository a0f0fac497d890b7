// The engine's script object, handed out by the script function
// "getTranscodeCore". Its script methods come with the batch scripting
// library; until then it binds none.
#pragma once

#include "ScriptTier/ScriptTier.h"
#include "batch/BatchConstants.h"

namespace QVTBatch {

class QVTBATCH_EXPORT TranscodeCoreWrapper : public ScriptTier::ScriptObject {
public:
    TranscodeCoreWrapper() : ScriptTier::ScriptObject(true) {}

protected:
    ~TranscodeCoreWrapper() override = default;
};

} // namespace QVTBatch
