// The encoder script object: one exporter, a chosen preset and the options
// a script sets; "encode" queues one item and the object follows it,
// relaying its progress and telling the script when it is finished.
#pragma once

#include <array>
#include <optional>

#include "Kvx/BinaryData.h"
#include "QDR/Listener.h"
#include "batch/BatchEncoder.h"
#include "batch/ScriptBinding.h"
#include "qelmediatypes/TickTime.h"
#include "writerhost/ExporterModule.h"

namespace QVTBatch {

// The three states of a boolean option a script may leave alone.
inline constexpr int32_t kSwitchOff = 0;
inline constexpr int32_t kSwitchOn = 1;
inline constexpr int32_t kSwitchNotSet = 2;

class QVTBATCH_EXPORT EncoderWrapper : public ScriptTier::ScriptObject, public QDR::Listener {
public:
    explicit EncoderWrapper(Zq::IExporterModuleRef exporterModule);

    // ---- script methods, in their binding order
    bool LoadPreset(const zereviz::UTF16String& nameOrPath);
    ScriptStringList GetPresetList();
    int32_t EncodeScript(const zereviz::UTF16String& source, const zereviz::UTF16String& output);
    int32_t EncodeHL(const zereviz::UTF16String& source, const zereviz::UTF16String& linkID,
                     const zereviz::UTF16String& output);
    double GetEncodeTime();
    bool SetFrameRate(const zereviz::UTF16String& rate);
    bool SetWorkArea(uint32_t type, double start, double end);
    bool SetUsePreviewFiles(bool on);
    bool SetUseMaximumRenderQuality(bool on);
    bool SetUseFrameBlending(bool on);
    bool SetIncludeSourceXMP(bool on);
    bool SetIncludeSourceCuePoints(bool on);
    bool SetCropState(bool on);
    bool SetCropType(uint32_t type);
    bool SetCropOffsets(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool SetOutputFrameSize(uint32_t width, uint32_t height);
    bool SetXMPData(const zereviz::UTF16String& path);
    bool SetCuePointData(const zereviz::UTF16String& path);
    bool SetSkyloomProject(const zereviz::UTF16String& id, const zereviz::UTF16String& name,
                           const zereviz::UTF16String& isoCode);

    // The common handler of "encode" (no creator) and "encodeHL".
    int32_t Encode(const zereviz::UTF16String& source, const zereviz::UTF16String& output,
                   const IMediaCreatorRef& creator);

    // ---- what tests read
    const Zq::IExporterModuleRef& GetExporterModule() const { return mExporterModule; }
    const TranscodeCore::IPresetRef& GetChosenPreset() const { return mPreset; }
    const IBatchItemRef& GetBatchItem() const { return mBatchItem; }
    int32_t GetSwitch(int index) const { return (&mUsePreviewFiles)[index]; }
    std::optional<uint32_t> GetWorkAreaType() const { return mWorkAreaType; }
    std::optional<qelmediatypes::TickTime> GetWorkAreaStart() const { return mWorkAreaStart; }
    std::optional<qelmediatypes::TickTime> GetWorkAreaEnd() const { return mWorkAreaEnd; }
    const Kvx::BinaryData& GetXMPData() const { return mXMPData; }
    std::optional<uint32_t> GetCropType() const { return mCropType; }
    std::optional<std::array<int32_t, 4>> GetCropOffsets() const { return mCropOffsets; }
    std::optional<uint32_t> GetOutputWidth() const { return mOutputWidth; }
    std::optional<uint32_t> GetOutputHeight() const { return mOutputHeight; }

protected:
    ~EncoderWrapper() override;
    void HandleMessage(const QDR::Message& message) override;

private:
    bool IsCurrentItem();
    void ResetCrop();

    TranscodeCore::IPresetRef mPreset;
    Zq::IExporterModuleRef mExporterModule;
    TranscodeCore::PresetList mPresets;
    IBatchItemRef mBatchItem;
    IBatchEncoderRef mBatchEncoder;
    EncodeStopwatch mEncodeTimer;
    zereviz::UTF16String mFrameRate;
    std::optional<uint32_t> mWorkAreaType;
    std::optional<qelmediatypes::TickTime> mWorkAreaStart;
    std::optional<qelmediatypes::TickTime> mWorkAreaEnd;
    // The six switches, in the order of their setters.
    int32_t mUsePreviewFiles = kSwitchNotSet;
    int32_t mUseMaximumRenderQuality = kSwitchNotSet;
    int32_t mUseFrameBlending = kSwitchNotSet;
    int32_t mIncludeSourceXMP = kSwitchNotSet;
    int32_t mIncludeSourceCuePoints = kSwitchNotSet;
    int32_t mCropState = kSwitchNotSet;
    std::optional<uint32_t> mCropType;
    std::optional<std::array<int32_t, 4>> mCropOffsets;
    std::optional<uint32_t> mOutputWidth;
    std::optional<uint32_t> mOutputHeight;
    Kvx::BinaryData mXMPData;
    zereviz::UTF16String mCuePointFile;
    bool mSkyloomProjectSet = false;
    // On the batch encoder's station while the item encodes.
    bool mOnEncoderStation = false;
};

} // namespace QVTBatch
