// How a source's footage is to be interpreted instead of what its file
// says: a serialisable value object made by kFootageOverrideSettingsClassID.
#pragma once

#include <atomic>

#include "BE/Serialization.h"
#include "transcodecore/EngineConstants.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace TranscodeCore {

class TRANSCODECORE_EXPORT FootageOverrideSettings : public BE::ISerializeable {
public:
    // Callers holding a QDRUnknown ask for this ID to reach the fields.
    static constexpr QDR::IID kIID = kIID_FootageOverrideSettings;
    static constexpr uint32_t kVersion = 1;

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override;
    QDR::Result Write(BE::DataWriter& writer) override;
    uint32_t GetVersion() override { return kVersion; }
    QDR::CLSID GetClassID() override { return kFootageOverrideSettingsClassID; }
    QDR::ImmutableString GetClassName() override { return kFootageOverrideRecordName; }
    virtual QDR::InterfaceRef<FootageOverrideSettings> GetSelfReference();

    // The class factory's creator: a new object with the defaults.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    bool mOverrideFrameRate = false;
    qelmediatypes::FrameRate mFrameRate;
    bool mOverridePixelAspectRatio = false;
    qelmediatypes::PixelAspectRatio mPixelAspectRatio;
    bool mOverrideFieldType = false;
    qelmediatypes::FieldType mFieldType = 0;
    bool mIgnoreAlpha = false;
    bool mInvertAlpha = false;
    bool mRemovePulldown = false;

protected:
    FootageOverrideSettings() = default;
    ~FootageOverrideSettings() override = default;

    // The storage forms are chosen here so that a test can run the 32-bit
    // build's form.
    template <class Store>
    QDR::Result WriteWith(BE::DataWriter& writer);
    template <class Store>
    QDR::Result ReadWith(BE::DataReader& reader);

private:
    std::atomic<uint32_t> mCount{0};
};
using FootageOverrideSettingsRef = QDR::InterfaceRef<FootageOverrideSettings>;

} // namespace TranscodeCore
