// The path of a user edit: written into the parameter, reported to the
// exporter through the encoder, announced on the transcoder's station.
#include "ParamViewsInternal.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/Transcoder.h"

namespace QVT {

using namespace paramviews;
using Type = Kvx::IExporterParam::ParamType;

namespace {

// One flag for all parameters, not one per edit. An apply function clears it through
// SetReportFlag(false) once it has reported the change itself, and ApplyWidgetValue then skips its
// own report.
bool sReportFlag = true;

// Turns a missing transcoder into an exception, so callers can use the result without a test. The
// returned shared_ptr keeps the transcoder alive while the caller works with it.
boost::shared_ptr<Transcoder> NeedTranscoder()
{
    boost::shared_ptr<Transcoder> transcoder = QVTDialog::GetTranscoder();
    if (!transcoder)
        throw QDR::NullInterfaceException();
    return transcoder;
}

TranscodeCore::IEncoderRef NeedEncoder(const Transcoder& transcoder)
{
    TranscodeCore::IEncoderRef encoder = transcoder.GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    return encoder;
}

// Posted to the UI thread, unlike the other messages here, which are broadcast directly.
void PostUpdateAll(const Transcoder& transcoder)
{
    QDR::StationUtils::PostMessageToUIThread(transcoder.GetStationID(), UpdateAllSettings(), true);
}

} // namespace

bool GetReportFlag() { return sReportFlag; }
void SetReportFlag(bool on) { sReportFlag = on; }

uint32_t WidgetPropertyItem::OnWidgetChanged(IQVTPropertyWidget* widget)
{
    if (widget)
        widget->AddRef();
    Held<IQVTPropertyWidget> hold(widget);
    ApplyWidgetValue(this, widget);
    // Sent after the value is written, so listeners that read the parameter see the new value. An
    // exception from the apply skips this message.
    QDR::StationUtils::BroadcastMessage(mStation, SettingsChanged());
    return 0;
}

void ApplyWidgetValue(WidgetPropertyItem*, IQVTPropertyWidget* widget)
{
    Contract(widget != nullptr, "inWidget!=NULL", __LINE__);
    Kvx::IExporterParam* param = UserParam(widget);
    if (!param)
        throw QDR::NullInterfaceException();
    ParamRef hold(param);
    // Tested before the type: an optional parameter of any type goes to ApplyOptionalWidget and
    // never reaches the switch.
    if (param->IsOptionalParam()) {
        ApplyOptionalWidget(param, widget);
    } else {
        switch (param->GetType()) {
        case Type::Type_bool: ApplyBoolWidget(param, widget); break;
        case Type::Type_int: ApplyIntegerWidget(param, widget); break;
        case Type::Type_float: ApplyFloatingWidget(param, widget); break;
        case Type::Type_ticksRate: ApplyFrameRateWidget(param, widget); break;
        case Type::Type_string:
            if (param->IsFilePathString())
                ApplyFileFolderWidget(param, widget);
            else
                ApplyStringWidget(param, widget);
            break;
        case Type::Type_point: ApplyRatioWidget(param, widget); break;
        // A type without a case writes nothing, yet the report below still runs for it.
        default: break;
        }
    }
    // Cleared by an apply that has reported the change already.
    if (sReportFlag)
        ReportParamChange(param);
    // Set back whether or not the report ran, so a suppression lasts for one edit only.
    sReportFlag = true;
    // Announced after the report, so the exporter has dealt with the new codec before listeners
    // react to it.
    if (param->GetIdentifier() == u"KSTVVideoCodec")
        QDR::StationUtils::BroadcastMessage(NeedTranscoder()->GetStationID(), CodecChanged(1));
}

// Returns true only if the encoder asked for a full refresh. False also covers a parameter outside
// any multi-group, for which nothing is reported and no message is sent.
bool ReportParamChange(Kvx::IExporterParam* param)
{
    ParamRef group = GetEnclosingMultiGroup(param);
    if (!group)
        return false;
    const boost::shared_ptr<Transcoder> transcoder = NeedTranscoder();
    bool changed = false, refreshAll = false;
    NeedEncoder(*transcoder)->ExportParamChanged(group->GetIdentifier(), param->GetIdentifier(), changed, refreshAll);
    // A full refresh wins over single updates: with both flags set, only UpdateAllSettings goes
    // out and the changed records are not read.
    if (refreshAll)
        PostUpdateAll(*transcoder);
    else if (changed)
        RefreshChangedParams(group->GetIdentifier());
    // Sent after every report, even when the encoder set neither flag.
    QDR::StationUtils::BroadcastMessage(transcoder->GetStationID(), PreviewSettingsUpdated());
    return refreshAll;
}

void RefreshChangedParams(const zereviz::UTF16String& groupIdentifier)
{
    const boost::shared_ptr<Transcoder> transcoder = NeedTranscoder();
    const Zq::ChangedParamList records = NeedEncoder(*transcoder)->GetChangedParams(groupIdentifier);
    if (records.empty())
        return;
    // Only the first record is tested. A group change there replaces all single notifications with
    // one full update; a group change further back is announced by NotifyChangedParam like a
    // single parameter.
    if (records.front() && records.front()->IsGroupChange()) {
        PostUpdateAll(*transcoder);
        return;
    }
    for (const auto& record : records)
        NotifyChangedParam(record.Get_NoThrow());
}

// Walks a record tree depth first. A record without children, or one marked as a group change,
// announces its own parameter; any other record only passes the call on. A plain record with two
// leaf children thus gives two PropertyChanged messages and none for itself.
void NotifyChangedParam(Zq::IChangedParam* record)
{
    if (!record)
        return;
    const Zq::ChangedParamList& children = record->GetChildren();
    if (children.empty() || record->IsGroupChange()) {
        ParamRef param;
        record->GetParam(param);
        if (param)
            QDR::StationUtils::BroadcastMessage(NeedTranscoder()->GetStationID(),
                                                PropertyChanged(uint32_t(param->GetInstanceID())));
        return;
    }
    // A copy: a listener may change the records while they are announced.
    const Zq::ChangedParamList nested = children;
    for (const auto& child : nested)
        NotifyChangedParam(child.Get_NoThrow());
}

uint32_t OnParamButtonPressed(IQVTCmdButtonPropertyWidget* widget, void* row)
{
    if (!widget || !row)
        return 0;
    Kvx::IExporterParam* param = UserParam(widget);
    if (!param)
        throw QDR::NullInterfaceException();
    ParamRef group = GetEnclosingMultiGroup(param);
    // A button must sit inside a multi-group, because the encoder call needs the group's
    // identifier. ReportParamChange returns quietly in the same case.
    if (!group)
        throw QDR::NullInterfaceException();
    const boost::shared_ptr<Transcoder> transcoder = NeedTranscoder();
    bool changed = false;
    NeedEncoder(*transcoder)->ParamButton(group->GetIdentifier(), param->GetIdentifier(), changed);
    // Both messages follow every press, whatever the encoder put into changed.
    QDR::StationUtils::BroadcastMessage(transcoder->GetStationID(), SettingsChanged());
    PostUpdateAll(*transcoder);
    return 0;
}

// The search starts at the parameter itself, so a multi-group is its own result. Otherwise the
// nearest multi-group above it is returned, or an empty reference if there is none or the input is
// null.
ParamRef GetEnclosingMultiGroup(Kvx::IExporterParam* param)
{
    ParamRef current(param);
    while (current) {
        if (current->GetType() == Type::Type_multiGroup)
            return current;
        current = current->GetParentParam();
    }
    return {};
}

// Depth-first search that stops at the first match, a parent being tested before its children.
// Nothing is written to out when no parameter matches, so pass it in empty: a filled reference
// would end the loop after the first child.
void FindParamByIdentifier(Kvx::IExporterParam* root, const zereviz::UTF16String& identifier, ParamRef& out)
{
    if (!root)
        return;
    if (root->GetIdentifier() == identifier) {
        out = ParamRef(root);
        return;
    }
    const int32_t type = root->GetType();
    if (type != Type::Type_group && type != Type::Type_multiGroup)
        return;
    QDR::InterfaceRef<Kvx::IExporterParamContainer> children = root->GetChildParams();
    if (!children || children->GetParamCount() == 0)
        return;
    for (const ParamRef& child : children->GetParams()) {
        FindParamByIdentifier(child.Get_NoThrow(), identifier, out);
        if (out)
            return;
    }
}

} // namespace QVT
