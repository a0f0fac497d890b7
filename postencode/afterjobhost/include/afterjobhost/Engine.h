// The command plug-in engine: loads every ".vpe" of the post-encode folder
// and presents their commands as one list. One per process at a time; it
// owns the process's services manager while it lives.
#pragma once

#include "afterjobhost/Services.h"

#include <vector>

namespace Pelorin {

class CVTranscoderEngine {
public:
    virtual VResult GetCommandCount(VUInt32* count);
    virtual VResult GetCommand(VUInt32 index, IVPostEncodeCmd** command);
    virtual VResult GetCommandByID(VUInt32 id, IVPostEncodeCmd** command);

    VResult GetServicesManager(IVServicesManager** out);
    VUInt32 AddRef();
    // The last release unloads every plug-in and ends the services manager.
    VUInt32 Release();

    CVTranscoderEngine() = default;
    CVTranscoderEngine(const CVTranscoderEngine&) = delete;
    CVTranscoderEngine& operator=(const CVTranscoderEngine&) = delete;

private:
    friend VResult GetEngine(CVTranscoderEngine** out, VServiceHook hook);
    virtual ~CVTranscoderEngine();
    VResult Initialize();
    VResult LoadDictionary();
    VResult LoadPlugins();

    VUInt32 mRefs = 1;
    std::vector<IVPostEncodeCmdIterator*> mIterators;
    std::vector<void*> mModules;
    IVErrorManager* mErrors = nullptr;
    QDR::CriticalSection mLock;
};

// The process's engine with one reference for the caller (none on failure);
// 0xFFFFFFFF when something threw.
VResult GetEngine(CVTranscoderEngine** out, VServiceHook hook);

} // namespace Pelorin
