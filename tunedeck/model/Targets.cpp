/*
 * Manages the export targets held by the encoder: reading, selecting, copying, renaming and
 * removing them within the format's limits. The list itself stays in the encoder's parameter
 * container, which is fetched anew for each operation, while the predefined targets are kept from
 * the encoder given last. Without an encoder, operations on the live list throw. Copying and
 * removing are announced on the station shared with the transcoder, whose handler then refreshes
 * its own state.
 */
#include "tunedeck/Targets.h"

#include <set>

#include "QDR/ClassFactory.h"
#include "TranscoderInternal.h"
#include "qelcore/Localizer.h"
#include "transcodecore/EncoderFactory.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/Messages.h"

namespace QVT {

using model::Need;

namespace {

using zereviz::UTF16String;
using ContainerRef = QDR::InterfaceRef<Kvx::IExporterParamContainer>;

constexpr char kMuxerPaneTitle[] = "$$$/QVTTuneDeck/MuxerPaneTitle=Multiplexer";
constexpr char kTargetNoun[] = "$$$/QVT/Writer/WMedia/WMMultiplexer_TargetName=Audience";
constexpr char kTargetNounPlural[] = "$$$/QVT/Writer/WMedia/WMMultiplexer_Name=Audiences";
// The one exporter whose targets the dialog shows in a multiplexer pane.
constexpr char16_t kMultiplexerExporterName[] = u"Windows Media";

QDR::InterfaceRef<Kvx::IExporterParamEditor> EditorOf(const TargetRef& target)
{
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(target.Get_NoThrow());
    if (!editor)
        throw QDR::NullInterfaceException();
    return editor;
}

} // namespace

Targets::Targets(TranscodeCore::IEncoderRef encoder, QDR::StationID station)
    : mEncoder(std::move(encoder)), mStation(std::move(station)),
      mPaneTitle(zereviz::config::Localize(kMuxerPaneTitle)), mTargetNoun(zereviz::config::Localize(kTargetNoun))
{
    // The encoder may be absent at construction, as it is when Transcoder creates this object;
    // BindEncoder supplies it later.
    if (mEncoder)
        mEncoder->GetSystemPresetParams(mPredefinedTargets);
}

Targets::~Targets() = default;

void Targets::BindEncoder(TranscodeCore::IEncoderRef encoder)
{
    mEncoder = std::move(encoder);
    // The module is found by way of a preset: the encoder's settings are turned into one, and its
    // file type and class ID name the exporter to look up.
    TranscodeCore::IPresetRef preset;
    Need(mEncoder).CreatePresetFromSettings(preset);
    Need(preset);
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    Need(factory);
    Zq::IExporterModuleRef module =
        factory->FindExporterModule(preset->GetExporterFileType(), preset->GetExporterClassID());
    Need(module);

    mMinimumCount = 1;
    // The module answers all ones for no limit.
    mMaximumCount = static_cast<int32_t>(module->MaxAudiences());
    mHasMultiplexer = false;
    if (module->GetName() == kMultiplexerExporterName) {
        mHasMultiplexer = true;
        mShowsBitRates = true;
        mTargetNoun = zereviz::config::Localize(kTargetNounPlural);
    }
    ContainerRef predefined;
    mEncoder->GetSystemPresetParams(predefined);
    mPredefinedTargets = predefined;
}

ContainerRef Targets::ExportParams()
{
    ContainerRef params = Need(mEncoder).GetExportParams();
    Need(params);
    return params;
}

// An index outside the list gives an empty reference instead of throwing; the throw comes when
// DescribeTarget is handed that reference.
TargetRef Targets::EntryAt(const ContainerRef& container, int32_t index)
{
    const auto& params = Need(container).GetParams();
    if (index < 0 || static_cast<size_t>(index) >= params.size())
        return {};
    return params[static_cast<size_t>(index)];
}

int32_t Targets::GetTargetCount() { return static_cast<int32_t>(ExportParams()->GetParams().size()); }

TargetRef Targets::GetTarget(int32_t index) { return EntryAt(ExportParams(), index); }

void Targets::GetTargetInfo(int32_t index, UTF16String& name, uint32_t& targetID, uint32_t& bitRate)
{
    name.clear();
    DescribeTarget(GetTarget(index), name, targetID, bitRate);
}

void Targets::DescribeTarget(const TargetRef& target, UTF16String& name, uint32_t& targetID, uint32_t& bitRate)
{
    Kvx::IExporterParam& param = Need(target);
    name = param.GetName();
    // An unnamed target goes by its identifier, so IsTargetNameFree treats that identifier as
    // taken too.
    if (name.empty())
        name = param.GetIdentifier();
    targetID = param.GetTargetID();
    bitRate = param.GetTargetBitrate();
}

int32_t Targets::GetPredefinedTargetCount()
{
    return static_cast<int32_t>(Need(mPredefinedTargets).GetParams().size());
}

TargetRef Targets::GetPredefinedTarget(int32_t index) { return EntryAt(mPredefinedTargets, index); }

void Targets::GetPredefinedTargetInfo(int32_t index, UTF16String& name, uint32_t& targetID, uint32_t& bitRate)
{
    DescribeTarget(GetPredefinedTarget(index), name, targetID, bitRate);
}

void Targets::SelectTarget(int32_t index)
{
    mSelectedIndex = static_cast<uint32_t>(index);
    QDR::StationUtils::BroadcastMessage(mStation, TargetSelectionChanged());
}

bool Targets::IsTargetNameFree(const UTF16String& name)
{
    const int32_t count = GetTargetCount();
    for (int32_t i = 0; i < count; ++i) {
        UTF16String described;
        uint32_t id = 0, rate = 0;
        GetTargetInfo(i, described, id, rate);
        if (described == name)
            return false;
    }
    return true;
}

UTF16String Targets::MakeCopyName(const UTF16String& baseName, const ContainerRef& container)
{
    std::set<UTF16String> names;
    for (const auto& param : Need(container).GetParams())
        if (param)
            names.insert(param->GetName());
    // Each round wraps the last candidate: Main becomes Copy of Main and, if that is taken, Copy
    // of Copy of Main. The test comes after the wrapping, so even a free base name gets the
    // prefix.
    UTF16String name = baseName;
    do {
        name = zereviz::config::Localize(model::kCopyOf, {name});
    } while (names.count(name));
    return name;
}

TargetRef Targets::DuplicateTarget(const TargetRef& source)
{
    if (mMaximumCount != -1 && GetTargetCount() >= mMaximumCount)
        throw MaxTargetExceeded(static_cast<uint32_t>(mMaximumCount), mTargetNoun);
    UTF16String sourceName;
    uint32_t sourceID = 0, sourceRate = 0;
    DescribeTarget(source, sourceName, sourceID, sourceRate);
    ContainerRef params = ExportParams();
    const UTF16String newName = MakeCopyName(sourceName, params);

    // Starting at -1 gives ID 0 when no target exists. With 0 and 1 in use and a predefined 7, the
    // copy gets 8; the signed 64-bit type lets -1 sort below every unsigned ID.
    int64_t highest = -1;
    auto scan = [&highest](const ContainerRef& container) {
        for (const auto& param : container->GetParams())
            if (param)
                highest = std::max<int64_t>(highest, param->GetTargetID());
    };
    scan(params);
    if (mPredefinedTargets)
        scan(mPredefinedTargets);

    TargetRef copy;
    // A null source has already thrown in DescribeTarget above.
    source->Clone(copy, TargetRef(), params);
    auto editor = EditorOf(copy);
    editor->SetName(newName);
    editor->SetTargetID(static_cast<uint32_t>(highest + 1));
    editor->SetIdentifier(IntToUTF16String(static_cast<int32_t>(params->GetParams().size()) - 1));
    QDR::StationUtils::BroadcastMessage(mStation, TargetSettingsChanged());
    return copy;
}

int32_t Targets::RenameTarget(const TargetRef& target, const UTF16String& name)
{
    if (!target)
        throw QVTNullArgumentException();
    // The scan includes the target itself, so its present name counts as taken.
    if (!IsTargetNameFree(name))
        throw TargetNameExists();
    EditorOf(target)->SetName(name);
    return 0;
}

void Targets::RemoveTarget(const TargetRef& target)
{
    // With a minimum of 1, two targets allow a removal (1 < 1 is false) and a single one throws (0
    // < 1).
    if (GetTargetCount() - 1 < mMinimumCount)
        throw AtleastOneTargetNeeded(mTargetNoun);
    ContainerRef params = ExportParams();
    params->RemoveParam(Need(target).GetIdentifier());
    const int32_t count = GetTargetCount();
    if (count > 0) {
        // Removing one of three targets while index 2 is selected leaves two, so the selection
        // moves to 1. Otherwise the same index is selected again, because it may now stand for
        // another target and listeners must hear of it.
        if (static_cast<int64_t>(mSelectedIndex) >= count)
            SelectTarget(count - 1);
        else
            SelectTarget(static_cast<int32_t>(mSelectedIndex));
    }
    // Sent after the selection is settled, because Transcoder answers it by copying
    // GetSelectedIndex().
    QDR::StationUtils::BroadcastMessage(mStation, TargetSettingsChanged());
}

} // namespace QVT
