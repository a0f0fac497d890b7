// The settings side's Metadata... button: its state, the packet and the
// dialog settings handed to the metadata dialog, and what comes back.
#include <boost/make_shared.hpp>

#include "qelui/ui/NodeManager.h"
#include "transcodecore/XMPHelpers.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/metadata/MetadataDialogs.h"

namespace QVTUI {

namespace {
constexpr uint32_t kNoXMPFlag = 0x2;
constexpr uint32_t kLockedOptionsFlag = 0x1;
constexpr uint32_t kLockedOptionsMode = 3;
} // namespace

// The flag is a negative one: a module supports XMP unless the bit is set, so flags of 0 or 1 give
// true and 2 or 3 give false.
bool SupportsXMP(const Zq::IExporterModuleRef& module)
{
    return (uint32_t(TranscodeCore::GetXMPFlags(module)) & kNoXMPFlag) == 0;
}

void SuperSettingsView::UpdateMetadataButton()
{
    // While this element is hidden, neither the button nor the transcoder's option state is
    // updated.
    if (!Visible(21))
        return;
    const bool supported = SupportsXMP(mTranscoder->GetExporterModule());
    if (mMetadataButton)
        mMetadataButton->UI_SetDisabled(!supported);
    // The transcoder is told even when the button has not been created, so its state does not
    // depend on the control.
    mTranscoder->SetOptionAvailable(supported);
}

void SuperSettingsView::OnMetadataButton()
{
    // No modal window while the metadata dialog runs, so it becomes the one.
    qelui::ui::UI_NodeManager::SetModalWindow none(nullptr);
    ShowMetadataDialog();
}

void SuperSettingsView::ShowMetadataDialog()
{
    const uint8_t* bytes = mTranscoder->GetXMPData();
    const uint32_t size = mTranscoder->GetXMPDataSize();
    Kvx::BinaryData packet = bytes != nullptr && size > 0 ? Kvx::BinaryData(bytes, size) : Kvx::BinaryData();
    // The properties go in before the dialog opens, so the packet it receives already describes
    // the current output. This call throws when the encoder or module is null, and then the dialog
    // does not open and no option has been changed.
    AddInternalPropertiesToXMP(packet);
    auto settings = boost::make_shared<MetadataDialogSettings>();
    if (uint32_t(TranscodeCore::GetXMPFlags(mTranscoder->GetExporterModule())) & kLockedOptionsFlag) {
        settings->lockedOptions = kLockedOptionsMode;
        // Bit 1 is cleared and bit 0 set, with the other bits kept: options 2 become 1, and 6
        // become 5. This is written to the transcoder before the dialog runs, so it remains in
        // force even if the user cancels.
        mTranscoder->SetXMPExportOptions((mTranscoder->GetXMPExportOptions() & ~2u) | 1u);
    }
    // Read after the locking step above, so the dialog starts from the forced options and not the
    // earlier ones.
    settings->exportOptions = mTranscoder->GetXMPExportOptions();
    settings->templateName = mTranscoder->GetXMPTemplateName();
    settings->thinningTemplateName = mTranscoder->GetXMPThinningTemplateName();
    // Any answer but OK leaves the transcoder's packet and template names as they were.
    if (Dialogs::DisplayMetadataDialog(this, packet, settings) != qelui::ui::kResponseOK)
        return;
    // An empty packet is handed over as a null pointer with size 0, the same form that is accepted
    // when reading it above.
    mTranscoder->SetXMPData(packet.empty() ? nullptr : packet.data(), uint32_t(packet.size()));
    mTranscoder->SetXMPExportOptions(settings->exportOptions);
    mTranscoder->SetXMPTemplateName(settings->templateName);
    mTranscoder->SetXMPThinningTemplateName(settings->thinningTemplateName);
}

void SuperSettingsView::AddInternalPropertiesToXMP(Kvx::BinaryData& packet)
{
    const TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
    const Zq::IExporterModuleRef module = mTranscoder->GetExporterModule();
    if (!encoder || !module)
        throw QDR::NullInterfaceException();
    TranscodeCore::InternalXMPProperties record;
    uint32_t width = 0, height = 0, bitRate = 0;
    int32_t fieldType = 0, sampleType = 0, channelType = 0;
    // The query fills plain locals where the record's fields have other types, and they are
    // converted below. A failed query does not stop the work: the record is still filled, and the
    // failure travels on as the false value of queried >= 0.
    const QDR::Result queried =
        encoder->QueryOutputSettings(width, height, record.mFrameRate, record.mPixelAspectRatio, fieldType,
                                     record.mAudioSampleRate, sampleType, channelType, bitRate);
    record.mWidth = int32_t(width);
    record.mHeight = int32_t(height);
    record.mFieldOrder = uint32_t(fieldType);
    record.mAudioSampleType = Kvx::AudioSampleType(sampleType);
    record.mAudioChannelType = Kvx::AudioChannelType(channelType);
    record.mOutputValue = bitRate;
    record.mHasVideo = encoder->GetExportVideo();
    record.mHasAudio = encoder->GetExportAudio();
    record.mFormat = module->GetName();
    uint32_t option = 0;
    qelmediatypes::TickTime in, out;
    // A negative media index is treated as entry 0. If the range can't be read, the start falls
    // back to zero, so the start time below is just the current time.
    if (mTranscoder->GetExportRange(uint32_t(std::max(mTranscoder->GetCurrentMediaIndex(), 0)), option, in, out) != 0)
        in = qelmediatypes::kTime_Zero;
    // The current time counts from the in point: an in point of 10 s and a current time of 5 s
    // give a start of 15 s.
    record.mStartTime = mTranscoder->GetCurrentTime() + in;
    TranscodeCore::PropagateInternalPropertiesToXMP(packet, queried >= 0, record);
}

} // namespace QVTUI
