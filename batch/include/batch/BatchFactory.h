// The entry object of the batch model: the process-wide queue and encoder,
// the saved queue loaded once, and new groups and items ready for use.
#pragma once

#include "QDR/CriticalSection.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchModel.h"

namespace QVTBatch {

class IBatchFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IBatchFactory;
    virtual IBatchRef LoadBatch(const zereviz::UTF16String& path) = 0;
    virtual IBatchRef GetBatch() = 0;
    virtual IBatchEncoderRef GetBatchEncoder(IBatchRef batch) = 0;
    virtual QDR::Result CreateBatchItemGroupForCreator(IMediaCreatorRef creator, IBatchItemGroupRef& out) = 0;
    virtual QDR::Result CreateBatchItemGroup(const zereviz::UTF16String& path, IBatchItemGroupRef& out) = 0;
    virtual IBatchItemRef CreateBatchItem(IBatchItemGroupRef group, Zq::IExporterModuleRef module,
                                          const zereviz::UTF16String& outputPath, TranscodeCore::IPresetRef preset,
                                          const TranscodeCore::SkyloomProject& project, uint32_t priority,
                                          const zereviz::utility::Guid& itemID,
                                          const zereviz::UTF16String& outputBaseName) = 0;
    virtual QDR::InterfaceRef<IBatchFactory> GetSelf() = 0;
};
using IBatchFactoryRef = QDR::InterfaceRef<IBatchFactory>;

// Why the format cannot serve the group's source (an audio format for a
// source without audio, a picture format for one without video), naming
// the file; empty when it can. CreateBatchItem makes no item then.
QVTBATCH_EXPORT zereviz::UTF16String UnfitFormatReason(const IBatchItemGroupRef& group,
                                                       const Zq::IExporterModuleRef& module);

class QVTBATCH_EXPORT BatchFactory : public IBatchFactory {
public:
    static constexpr QDR::Result kUnsupportedSourceType = int32_t(0xA0070064);

    // The class factory's creator.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    IBatchRef LoadBatch(const zereviz::UTF16String& path) override;
    IBatchRef GetBatch() override;
    IBatchEncoderRef GetBatchEncoder(IBatchRef batch) override;
    QDR::Result CreateBatchItemGroupForCreator(IMediaCreatorRef creator, IBatchItemGroupRef& out) override;
    QDR::Result CreateBatchItemGroup(const zereviz::UTF16String& path, IBatchItemGroupRef& out) override;
    IBatchItemRef CreateBatchItem(IBatchItemGroupRef group, Zq::IExporterModuleRef module,
                                  const zereviz::UTF16String& outputPath, TranscodeCore::IPresetRef preset,
                                  const TranscodeCore::SkyloomProject& project, uint32_t priority,
                                  const zereviz::utility::Guid& itemID,
                                  const zereviz::UTF16String& outputBaseName) override;
    IBatchFactoryRef GetSelf() override;

    // The outcome of the file read by LoadBatch: 0 when none was read or it
    // was read, else the reader's negative result (a file of another queue
    // version, or one whose values the queue cannot read, gives
    // BE::kResultXMLNotPropertyTree) and why, as text.
    QDR::Result GetLoadResult() const { return mLoadResult; }
    const zereviz::UTF16String& GetLoadFailure() const { return mLoadFailure; }

    BatchFactory() = default;

private:
    QDR::CriticalSection mLock;
    bool mLoaded = false;
    QDR::Result mLoadResult = 0;
    zereviz::UTF16String mLoadFailure;
};

} // namespace QVTBatch
