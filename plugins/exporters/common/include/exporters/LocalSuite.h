// A suite acquired through the basic suite for the length of one call and
// released when it ends, for exporters that must not use the module's own
// pointer.
#pragma once

#include "exporters/CwlExporterModule.h"

namespace cwl {

template <typename Suite>
class LocalSuite {
public:
    LocalSuite(exportStdParms* stdParms, const char* name, int32_t version) : mName(name), mVersion(version)
    {
        mBasic = stdParms && stdParms->getBasicSuite ? stdParms->getBasicSuite() : nullptr;
        if (!mBasic || !mBasic->AcquireSuite) {
            mBasic = nullptr;
            return;
        }
        const void* suite = nullptr;
        mResult = mBasic->AcquireSuite(name, version, &suite);
        mAcquired = mResult == 0;
        mSuite = static_cast<const Suite*>(suite);
    }
    ~LocalSuite()
    {
        if (mAcquired && mBasic->ReleaseSuite)
            mBasic->ReleaseSuite(mName, mVersion);
    }
    LocalSuite(const LocalSuite&) = delete;
    LocalSuite& operator=(const LocalSuite&) = delete;

    // False when the host offers no basic suite.
    bool HasBasic() const { return mBasic != nullptr; }
    int32_t Result() const { return mResult; }
    const Suite* Get() const { return mSuite; }

private:
    const char* mName;
    int32_t mVersion;
    HBBasicSuite* mBasic = nullptr;
    const Suite* mSuite = nullptr;
    int32_t mResult = 0;
    bool mAcquired = false;
};

using LocalStandardParamSuite = LocalSuite<exPrivateStandardParamSuite1>;

inline LocalStandardParamSuite AcquireStandardParamSuite(exportStdParms* stdParms)
{
    return LocalStandardParamSuite(stdParms, kExportPrivateStandardParamSuite, kExportPrivateStandardParamSuiteVersion);
}

} // namespace cwl
