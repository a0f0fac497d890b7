// The filter parameters: the encoder's Gaussian blur settings as exporter
// parameters ("FiltersParamsMultiGroup"), read back from a preset's filter
// container and pushed to the encoder's standard filters on every change.
#pragma once

#include "QDR/ObjectImpl.h"
#include "QDR/WeakReference.h"
#include "transcodecore/EngineConstants.h"
#include "writerhost/ChangedParam.h"

namespace TranscodeCore {

// The top bit is set, so as an int32_t the value is negative and falls outside the range of zero
// or more that means success.
inline constexpr QDR::Result kResultNoStandardFilters = int32_t(0xA01402BC);

// The trailing numbers are positions in the method table, counted after the three of QDRUnknown;
// inserting or reordering methods shifts them for callers already built.
class IFiltersParams : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFiltersParams;
    virtual QDR::Result GetParams(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) = 0;           // 4
    virtual QDR::Result SetFromParams(QDR::InterfaceRef<Kvx::IExporterParamContainer> container) = 0;  // 5
    virtual void ParamChanged(zereviz::UTF16String identifier) = 0;                                    // 6
    // Hands out the object's own list, not a copy: edits reach the object, and the reference must
    // not outlive it.
    virtual Zq::ChangedParamList& GetGroupList() = 0;                                                  // 7
    virtual QDR::InterfaceRef<IFiltersParams> GetSelfReference() = 0;                                  // 8
    virtual QDR::Result AttachStandardFilters(QDR::InterfaceRef<QDR::QDRUnknown> standardFilters) = 0; // 9
};
using IFiltersParamsRef = QDR::InterfaceRef<IFiltersParams>;

class TRANSCODECORE_EXPORT FiltersParams : public QDR::ObjectImpl<FiltersParams, IFiltersParams> {
public:
    QDR::Result GetParams(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override;
    QDR::Result SetFromParams(QDR::InterfaceRef<Kvx::IExporterParamContainer> container) override;
    void ParamChanged(zereviz::UTF16String identifier) override;
    Zq::ChangedParamList& GetGroupList() override { return mGroupList; }
    QDR::InterfaceRef<IFiltersParams> GetSelfReference() override { return IFiltersParamsRef(this); }
    QDR::Result AttachStandardFilters(QDR::InterfaceRef<QDR::QDRUnknown> standardFilters) override;

    // The class's own ID is answered beside the interface's.
    void* QueryOtherInterface(const QDR::IID& iid);

    // These getters are not in IFiltersParams; a holder of the interface must query the class's
    // own ID to reach them.
    bool GetBlurEnabled() const { return mBlurEnabled; }
    double GetBlurriness() const { return mBlurriness; }
    int32_t GetBlurDimension() const { return mBlurDimension; }

protected:
    // Protected, so outside code cannot delete the object directly or put one on the stack.
    ~FiltersParams() override;

private:
    void BuildParams();
    // The group's switch comes as an argument because no field keeps it; mBlurEnabled is separate.
    void PushBlur(bool groupEnabled);

    bool mBlurEnabled = false;
    double mBlurriness = 0.0;
    int32_t mBlurDimension = 0;
    // Weak, so this object does not keep the filters alive; they can be gone by the next push.
    QDR::WeakReference mStandardFilters;
    QDR::InterfaceRef<Kvx::IExporterParamContainer> mParams;
    Zq::ChangedParamList mGroupList;
};

} // namespace TranscodeCore
