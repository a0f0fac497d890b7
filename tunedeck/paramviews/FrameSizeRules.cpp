// The integer field's apply, with the linked frame width and height: while
// the link is on, a new width gives the height of the same proportion (and
// the other way round), both are written and reported, and the change is
// backed out when the partner's range or the exporter refuses it.
#include <cmath>

#include "ParamViewsInternal.h"
#include "qelcore/Localizer.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/Transcoder.h"

namespace QVT {

using namespace paramviews;

namespace {

constexpr const char16_t* kWidth = u"KSTVVideoWidth";
constexpr const char16_t* kHeight = u"KSTVVideoHeight";

// The encoder fills both flags through reference arguments. They start as false, so an encoder
// that leaves them alone counts as having accepted the value with no further effect.
struct ReportAnswer {
    bool changed = false;
    bool refreshAll = false;
};

// Tells the exporter that param, a member of group, has a new value. The value must be written
// before the call, because only identifiers are passed. Throws when the transcoder has no encoder.
ReportAnswer Report(const Transcoder& transcoder, Kvx::IExporterParam* group, Kvx::IExporterParam* param)
{
    TranscodeCore::IEncoderRef encoder = transcoder.GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    ReportAnswer answer;
    encoder->ExportParamChanged(group->GetIdentifier(), param->GetIdentifier(), answer.changed, answer.refreshAll);
    return answer;
}

void PostUpdateAll(const Transcoder& transcoder)
{
    QDR::StationUtils::PostMessageToUIThread(transcoder.GetStationID(), UpdateAllSettings(), true);
}

} // namespace

// Adds a half and rounds down, so halves go upwards: 562.5 becomes 563 and -2.5 becomes -2. The
// rounded value has to fit in int32_t, as the cast does not check it.
int32_t ToNearestInt(double value) { return int32_t(std::floor(value + 0.5)); }

// Writes the widget's number into param, then treats a linked width or height as a pair. The order
// is write, check the partner's range, report the edited side, write the partner, report the
// partner; each refusal undoes only what has been written so far.
void ApplyIntegerWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    Contract(param != nullptr, "inParamRef!=NULL", __LINE__);
    Contract(widget != nullptr, "inWidget!=NULL", __LINE__);
    // A parameter with a fixed list of values goes to the enum path, so the frame link below does
    // not run for it.
    if (param->HasConstrainedValues()) {
        ApplyEnumWidget(param, widget);
        return;
    }
    auto field = As<IQVTIntegerPropertyWidget>(widget);
    if (!field)
        return;
    // Read before the write below, since every way of backing out needs it.
    const int32_t oldValue = ValueOf<int32_t>(param);
    const int32_t newValue = field->GetValue();
    WriteValue(param, newValue);

    // Held as a separate string because it is needed again after the exporter may have replaced
    // the parameters.
    const zereviz::UTF16String identifier = param->GetIdentifier();
    const bool isWidth = identifier == kWidth;
    if (!isWidth && identifier != kHeight)
        return;
    const boost::shared_ptr<Transcoder> transcoder = QVTDialog::GetTranscoder();
    if (!transcoder || !transcoder->GetWidthHeightConstraint())
        return;
    // The proportion comes from the transcoder's stored pair. The edited parameter already holds
    // the new value here and could no longer supply it.
    const uint32_t referenceWidth = transcoder->GetLinkedFrameWidth();
    const uint32_t referenceHeight = transcoder->GetLinkedFrameHeight();
    // Without a reference proportion each dimension changes alone.
    if (referenceWidth == 0 || referenceHeight == 0)
        return;

    ParamRef group = GetEnclosingMultiGroup(param);
    if (!group)
        throw QDR::NullInterfaceException();
    ParamRef partner;
    FindParamByIdentifier(group.Get_NoThrow(), isWidth ? kHeight : kWidth, partner);
    if (!partner)
        throw QDR::NullInterfaceException();
    // Both sides are converted before dividing, as integer division would turn 1080 / 1920 into 0.
    // With a reference of 1920 x 1080, a new width of 1280 gives 1280 * 0.5625 = 720, and a new
    // height of 720 gives 1280.
    const double ratio =
        isWidth ? double(referenceHeight) / double(referenceWidth) : double(referenceWidth) / double(referenceHeight);
    const int32_t partnerValue = ToNearestInt(double(newValue) * ratio);

    Kvx::ParamValue<int32_t> low, high;
    partner->GetMinMax(&low, &high);
    // Both limits are allowed values. Compared as unsigned, a negative partner becomes very large,
    // for example -16 turns into 4294967280, and so fails against any ordinary upper limit.
    if (uint32_t(partnerValue) < uint32_t(low.GetValue()) || uint32_t(partnerValue) > uint32_t(high.GetValue())) {
        WriteValue(param, oldValue);
        Report(*transcoder, group.Get_NoThrow(), param);
        QVTDialog::ShowStopAlert(
            zereviz::config::Localize("$$$/QVTTuneDeck/GeneralCaption=Tollan Reelmill"),
            zereviz::config::Localize("$$$/QVTTuneDeck/IncorrectFrameSize=Frame dimension not supported. Please "
                                      "check that both width/height values are within limits."));
        PostUpdateAll(*transcoder);
        SetReportFlag(false);
        return;
    }

    ReportAnswer answer = Report(*transcoder, group.Get_NoThrow(), param);
    // A wish to refresh everything is taken as a refusal. The partner has not been written yet, so
    // restoring the edited value and reporting it again is enough.
    if (answer.refreshAll) {
        WriteValue(param, oldValue);
        Report(*transcoder, group.Get_NoThrow(), param);
        PostUpdateAll(*transcoder);
        SetReportFlag(false);
        return;
    }
    if (answer.changed) {
        RefreshChangedParams(group->GetIdentifier());
        SetReportFlag(false);
    }

    WriteValue(partner.Get_NoThrow(), ToNearestInt(double(newValue) * ratio));
    answer = Report(*transcoder, group.Get_NoThrow(), partner.Get_NoThrow());
    if (answer.refreshAll) {
        // The exporter may have rebuilt its parameters: the edited one is
        // looked up anew; the partner keeps its new value.
        ParamRef edited;
        // The search starts from the selected target parameters, not from group, which was fetched
        // before the exporter was asked. From group only the identifier is still used.
        FindParamByIdentifier(transcoder->GetSelectedTargetParams().Get_NoThrow(), identifier, edited);
        if (!edited)
            throw QDR::NullInterfaceException();
        WriteValue(edited.Get_NoThrow(), oldValue);
        Report(*transcoder, group.Get_NoThrow(), edited.Get_NoThrow());
        PostUpdateAll(*transcoder);
        SetReportFlag(false);
        return;
    }
    if (answer.changed) {
        RefreshChangedParams(group->GetIdentifier());
        SetReportFlag(false);
    }
    // The user did not edit the partner's row, so its listeners learn of the new value from this
    // message. It is sent only when both values stand.
    QDR::StationUtils::BroadcastMessage(transcoder->GetStationID(),
                                        PropertyChanged(uint32_t(partner->GetInstanceID())));
}

} // namespace QVT
