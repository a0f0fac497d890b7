// The Interpret Footage dialog: its state, its controls and the apply.
#include "InterpretFootageDialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "HotlinkRunMedia/LinkedMediaCreator.h"
#include "QDR/Exceptions.h"
#include "QDR/StringUtils.h"
#include "qelcore/Localizer.h"
#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/Timecode.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/utility/ResourceManager.h"
#include "queueshell/Dialogs.h"
#include "transcodecore/FootageOverrideSettings.h"
#include "transcodecore/MediaHelpers.h"

namespace QVT::Frontend::Dialog {

using qelmediatypes::FrameRate;
using qelmediatypes::PixelAspectRatio;
using qelui::ui::NodeCast;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

// Used both as the resource name of the layout and as the name of the dialog.
constexpr char kLayoutName[] = "InterpretFootageDialog";

// Turns a null pointer into a NullInterfaceException. Callers pass Get_NoThrow() so that the check
// happens here.
template <class T>
T* Require(T* p)
{
    if (!p)
        throw QDR::NullInterfaceException();
    return p;
}

// The group itself must exist, but its settings may be absent: callers test the result and then
// fall back on what the media stream says.
QDR::InterfaceRef<TranscodeCore::FootageOverrideSettings> SettingsOf(const QVTBatch::IBatchItemGroupRef& group)
{
    Require(group.Get_NoThrow());
    return QDR::QueryInterfaceRef<TranscodeCore::FootageOverrideSettings>(group->GetFootageOverrideSettings());
}

QDR::InterfaceRef<BE::Deprecated::IMedia> DeprecatedMediaOf(const BE::IMasterClipRef& clip)
{
    return QDR::QueryInterfaceRef<BE::Deprecated::IMedia>(BE::MasterClipUtils::GetDeprecatedMedia(clip));
}

// Steps from the media to its video stream's interpretation. Empty media gives an empty result, so
// callers need just one test for both missing media and missing video.
QDR::InterfaceRef<BE::IVideoStreamInterpretation>
VideoInterpretationOf(const QDR::InterfaceRef<BE::Deprecated::IMedia>& media)
{
    if (!media)
        return {};
    return QDR::QueryInterfaceRef<BE::IVideoStreamInterpretation>(media->GetStream(BE::kMediaType_Video));
}

// Loads a layout resource as a terminated string. The address of this very function identifies the
// module to search, and an empty pointer means that the module or the resource was not found.
std::shared_ptr<char[]> ReadLayout(const std::string& name)
{
    auto resources = qelui::utility::OS_ModuleResourceManager::FromAddress(reinterpret_cast<const void*>(&ReadLayout));
    std::vector<uint8_t> bytes;
    if (!resources || !resources->GetBinary("eve", name, bytes))
        return {};
    // One character more than the resource holds, for the terminator: 10 bytes give a buffer of
    // 11. Readers treat the result as a C string, so the final zero is what ends it.
    std::shared_ptr<char[]> text(new char[bytes.size() + 1]);
    std::memcpy(text.get(), bytes.data(), bytes.size());
    text.get()[bytes.size()] = '\0';
    return text;
}

// A radio button that was not found in the layout counts as not selected, which lets Apply() run
// on a partly bound dialog.
bool IsSelected(const qelui::ui::NodeRef<qelui::controls::UI_RadioButton>& radio)
{
    return radio && radio->IsChecked();
}

} // namespace

// ---- texts

UTF16String InterpretFootageDialog::FieldOrderName(FieldOrder order)
{
    // These codes are shared with the stream interpretation and the stored settings. Two have a
    // special role in this dialog: 4 in the source data makes the code look for a fallback, and -1
    // is what Apply() stores when no order is chosen.
    switch (order) {
    case -1: return Localize("$$$/QVT/Frontend/VideoFieldTypeInvald=Field Presence Unknown");
    case 0: return Localize("$$$/QVT/Frontend/VideoFieldTypeNoFields=No Fields (Progressive Scan)");
    case 1: return Localize("$$$/QVT/Frontend/VideoFieldTypeUpperFirst=Upper Field First");
    case 2: return Localize("$$$/QVT/Frontend/VideoFieldTypeLowerFirst=Lower Field First");
    case 3: return Localize("$$$/QVT/Frontend/VideoFieldTypeUnknownDominance=Fields (Unknown Dominance)");
    case 4: return Localize("$$$/QVT/Frontend/VideoFieldTypeAny=Any Field Order");
    default: return {};
    }
}

// Names a ratio by comparing it with the known ones. The popup is both filled and searched with
// this function, so an entry and its search text are formed the same way.
UTF16String InterpretFootageDialog::PixelAspectRatioName(const PixelAspectRatio& ratio)
{
    static const struct {
        PixelAspectRatio ratio;
        const char* key;
    } kNames[] = {
        {qelmediatypes::kPixelAspectRatio_Square, "$$$/QVT/Frontend/PixAspectSquare=Square Pixels (1.0)"},
        {qelmediatypes::kPixelAspectRatio_DVNTSC, "$$$/QVT/Frontend/PrjVidPixAspectD1NTSC=D1/DV NTSC (0.9091)"},
        {qelmediatypes::kPixelAspectRatio_DVNTSCWide,
         "$$$/QVT/Frontend/PixAspectD1NTSCWideScreen=D1/DV NTSC Widescreen 16:9 (1.2121)"},
        {qelmediatypes::kPixelAspectRatio_DVPAL, "$$$/QVT/Frontend/PixAspectD1PAL=D1/DV PAL (1.0940)"},
        {qelmediatypes::kPixelAspectRatio_DVPALWide,
         "$$$/QVT/Frontend/PixAspectD1PALWide=D1/DV PAL Widescreen 16:9 (1.4587)"},
        {qelmediatypes::kPixelAspectRatio_Anamorphic, "$$$/QVT/Frontend/PixAspectAnamorphic=Anamorphic 2:1 (2.0)"},
        {qelmediatypes::kPixelAspectRatio_HDAnamorphic1080,
         "$$$/QVT/Frontend/PixAspectHDAnamorphic1080=HD Anamorphic 1080 (1.333)"},
        {qelmediatypes::kPixelAspectRatio_DVCProHD, "$$$/QVT/Frontend/PixAspectDVCProHD=DVCPRO HD (1.5)"},
    };
    for (const auto& n : kNames)
        if (n.ratio == ratio)
            return Localize(n.key);
    // A ratio outside the table is shown by its value with three decimals, so 1.25 fills the
    // template as "1.250".
    char number[64];
    std::snprintf(number, sizeof number, "%.*f", 3, ratio.ToDouble());
    return QDR::ParseString(Localize("$$$/QVT/Frontend/PixAspectRatioOtherTemplate=Other Aspect Ratio (%1)"),
                            {QDR::MakeString(number)});
}

UTF16String InterpretFootageDialog::FrameRateText(const FrameRate& rate)
{
    // A zero rate stands for clips without a usable rate and gets words instead of a number. Other
    // rates show four decimals, for example 25 as "25.0000".
    if (rate.IsZero())
        return Localize("$$$/QVT/Frontend/Dialogs/NotApplicable=n/a");
    char number[64];
    std::snprintf(number, sizeof number, "%.4f", rate.GetValue());
    return QDR::MakeString(number);
}

// ---- state

InterpretFootageDialog::InterpretFootageDialog(std::string name, paintrig::Ref<paintrig::Supplier> supplier,
                                               qelui::ui::UI_NodeRef parent,
                                               const std::vector<QVTBatch::IBatchItemGroupRef>& groups)
    : UI_Eve(std::move(name), std::move(supplier), std::move(parent)),
      mGroups(groups), mPixelAspectChoices{qelmediatypes::kPixelAspectRatio_Square,
                                           qelmediatypes::kPixelAspectRatio_DVNTSC,
                                           qelmediatypes::kPixelAspectRatio_DVNTSCWide,
                                           qelmediatypes::kPixelAspectRatio_DVPAL,
                                           qelmediatypes::kPixelAspectRatio_DVPALWide,
                                           qelmediatypes::kPixelAspectRatio_Anamorphic,
                                           qelmediatypes::kPixelAspectRatio_HDAnamorphic1080,
                                           qelmediatypes::kPixelAspectRatio_DVCProHD},
      mFieldOrderChoices{0, 1, 2}
{
    // Builds a private master clip for each group that has media information. Groups without it
    // are skipped here, so mClips can be shorter than mGroups and the two must not be indexed
    // together.
    for (const QVTBatch::IBatchItemGroupRef& group : mGroups) {
        Require(group.Get_NoThrow());
        QVTBatch::IMediaCreatorRef creator = group->GetMediaCreator();
        Require(creator.Get_NoThrow());
        BE::Deprecated::IMediaInfoRef info;
        Kvx::BinaryData data;
        BE::ISequenceRef unused;
        creator->GetMedia(true, info, data, unused);
        unused = nullptr;
        if (!info)
            continue;
        BE::IMasterClipRef clip;
        TranscodeCore::CreateMasterClipFromMediaInfo(info, data, clip);
        // The clip has just been created from the media, so the overrides already stored on the
        // group are put on it again before anything reads its interpretation.
        if (auto settings = SettingsOf(group); settings && clip)
            TranscodeCore::SetInterpretFootageSettings(
                clip, settings->mOverrideFrameRate, settings->mFrameRate, settings->mOverridePixelAspectRatio,
                settings->mPixelAspectRatio, settings->mOverrideFieldType, settings->mFieldType, settings->mIgnoreAlpha,
                settings->mInvertAlpha, settings->mRemovePulldown);
        // Pushed even if no clip came out, which keeps mClips and mFallbackFieldOrders the same
        // length. Code that uses the clip has to allow for an empty reference.
        mClips.push_back({clip, group});

        // Picks a field order for a source that reports 4. The first summary value other than 4
        // wins: 4 and then 2 gives 2, while 4 and 4 leaves the starting 0.
        FieldOrder fallback = 0;
        if (auto linked = QDR::QueryInterfaceRef<HotlinkRunMedia::ILinkedMediaCreator>(creator)) {
            const HotlinkRunMedia::MediaSummary summary = linked->GetMediaSummary();
            if (summary.fieldOrder != 4)
                fallback = summary.fieldOrder;
            else if (summary.secondFieldOrder != 4)
                fallback = summary.secondFieldOrder;
        }
        mFallbackFieldOrders.push_back(fallback);
    }
}

InterpretFootageDialog::~InterpretFootageDialog()
{
    if (mAssumeFrameRateEdit)
        mAssumeFrameRateEdit->UI_SetDisabled(true);
}

// Works in two passes. The first makes one record per clip from the stream and the group's stored
// settings; the second folds the records into mSummary, which the section initialisers use to
// decide what several clips can show together.
void InterpretFootageDialog::GatherClipInterpretations()
{
    mRecords.clear();
    for (size_t i = 0; i < mClips.size(); ++i) {
        const BE::IMasterClipRef& clip = mClips[i].clip;
        ClipInterpretation record;
        auto media = DeprecatedMediaOf(clip);
        // Stills and clips without a video stream do not count as moving video, and that flag
        // later decides whether a clip takes part in the frame rate and pulldown totals.
        record.movingVideo = BE::MasterClipUtils::GetContentType(clip) == 1 && media &&
                             media->GetStream(BE::kMediaType_Video) && !media->IsStillImage();
        if (!media) {
            // Without media the record gets neutral values but is still pushed, since mRecords[i]
            // has to describe mClips[i].
            record.fileFrameRate = record.frameRateInEffect = qelmediatypes::kFrameRate_Zero;
            record.filePixelAspect = record.overridingPixelAspect = qelmediatypes::kPixelAspectRatio_Square;
            mRecords.push_back(record);
            continue;
        }
        record.frameRateChangeable = media->IsFrameRateChangeable();
        auto stream = VideoInterpretationOf(media);
        if (!stream) {
            mRecords.push_back(record);
            continue;
        }
        auto rate = QDR::QueryInterfaceRef<BE::IFrameRateInterpretation>(stream);
        // A video interpretation is required to offer the frame rate interface as well; a stream
        // that lacks it ends the gathering with an exception.
        Require(rate.Get_NoThrow());
        record.frameRateOverridden = rate->IsFrameRateOverridden();
        record.fileFrameRate = rate->GetFileFrameRate();
        record.frameRateInEffect = record.frameRateOverridden ? rate->GetOverridingFrameRate() : record.fileFrameRate;

        record.pixelAspectOverridden = stream->IsPixelAspectRatioOverridden();
        record.filePixelAspect = stream->GetFilePixelAspectRatio();
        record.overridingPixelAspect = stream->GetOverridingPixelAspectRatio();
        record.fieldOrderOverridden = stream->IsFieldTypeOverridden();
        record.fileFieldOrder = stream->GetFileFieldType();
        // The fallback found in the constructor replaces the undecided 4, taken from the same
        // index as the clip.
        if (record.fileFieldOrder == 4)
            record.fileFieldOrder = mFallbackFieldOrders[i];
        record.overridingFieldOrder = stream->GetOverridingFieldType();
        record.pulldownRemoved = stream->IsPulldownRemoved();
        record.pulldownRemovable = stream->IsPulldownRemovable();

        // Settings stored on the group take precedence over the overrides reported by the stream.
        // The file's own values are kept from the stream, as the dialog shows them beside the
        // override. The rate is copied even if its flag is off, so it is meaningful only together
        // with frameRateOverridden.
        if (auto settings = SettingsOf(mClips[i].group)) {
            record.frameRateOverridden = settings->mOverrideFrameRate;
            record.frameRateInEffect = settings->mFrameRate;
            record.pixelAspectOverridden = settings->mOverridePixelAspectRatio;
            record.overridingPixelAspect = settings->mPixelAspectRatio;
            record.fieldOrderOverridden = settings->mOverrideFieldType;
            record.overridingFieldOrder = settings->mFieldType;
            record.pulldownRemoved = settings->mRemovePulldown;
        }
        mRecords.push_back(record);
    }

    InterpretationSummary& s = mSummary;
    // The pattern is the same for each property: the first clip supplies the common value, later
    // ones are only compared with it, and one mismatch clears the agreement for good. File rates
    // 25, 25 and 30 leave 25 as the common rate with fileRatesAgree false.
    for (const ClipInterpretation& r : mRecords) {
        if (r.movingVideo) {
            ++s.movingVideoCount;
            // One clip with a fixed rate is enough to make the whole frame rate section
            // unavailable.
            if (!r.frameRateChangeable)
                s.allRatesChangeable = false;
            // Only clips that can have pulldown removed take part in the comparison. The two flags
            // keep "some cannot" apart from "none can", which InitFrameRateSection() treats
            // differently.
            if (!r.pulldownRemovable) {
                s.someClipWithoutPulldown = true;
            } else {
                s.noClipWithPulldown = false;
                if (!s.pulldownSeen) {
                    s.pulldownSeen = true;
                    s.commonPulldownRemoved = r.pulldownRemoved;
                    s.pulldownAgrees = true;
                } else if (r.pulldownRemoved != s.commonPulldownRemoved) {
                    s.pulldownAgrees = false;
                }
            }
            if (!s.fileRateSeen) {
                s.fileRateSeen = true;
                s.commonFileRate = r.fileFrameRate;
                s.fileRatesAgree = true;
            } else if (r.fileFrameRate != s.commonFileRate) {
                s.fileRatesAgree = false;
            }
            // Each moving clip lands in exactly one of the two counts, so together they equal
            // movingVideoCount. Override rates are compared only among the overridden clips.
            if (r.frameRateOverridden) {
                ++s.overriddenRateCount;
                if (!s.overrideRateSeen) {
                    s.overrideRateSeen = true;
                    s.commonOverrideRate = r.frameRateInEffect;
                    s.overrideRatesAgree = true;
                } else if (r.frameRateInEffect != s.commonOverrideRate) {
                    s.overrideRatesAgree = false;
                }
            } else {
                ++s.fileRateCount;
            }
        }
        // Unlike the rates, pixel aspect and field order are taken from every record, including
        // stills. Clips agree only if the flag, the file value and the overriding value all match.
        if (!s.pixelAspectSeen) {
            s.pixelAspectSeen = true;
            s.commonPixelAspectOverridden = r.pixelAspectOverridden;
            s.commonFilePixelAspect = r.filePixelAspect;
            s.commonOverridingPixelAspect = r.overridingPixelAspect;
            s.pixelAspectAgrees = true;
        } else if (r.pixelAspectOverridden != s.commonPixelAspectOverridden ||
                   !(r.filePixelAspect == s.commonFilePixelAspect) ||
                   !(r.overridingPixelAspect == s.commonOverridingPixelAspect)) {
            s.pixelAspectAgrees = false;
        }
        if (!s.fieldOrderSeen) {
            s.fieldOrderSeen = true;
            s.commonFieldOrderOverridden = r.fieldOrderOverridden;
            s.commonFileFieldOrder = r.fileFieldOrder;
            s.commonOverridingFieldOrder = r.overridingFieldOrder;
            s.fieldOrderAgrees = true;
        } else if (r.fieldOrderOverridden != s.commonFieldOrderOverridden ||
                   r.fileFieldOrder != s.commonFileFieldOrder ||
                   r.overridingFieldOrder != s.commonOverridingFieldOrder) {
            s.fieldOrderAgrees = false;
        }
    }
}

// Counts the clips with a video interpretation and how many of them ignore or invert alpha.
// Comparing a count with the total tells "all" from "some" without keeping the single values.
AlphaCounts InterpretFootageDialog::CountAlpha()
{
    AlphaCounts counts;
    for (const Clip& c : mClips) {
        BE::IClipRef clip = c.clip ? c.clip->GetClip(BE::kMediaType_Video, 0) : BE::IClipRef();
        if (!clip)
            continue;
        auto media = QDR::QueryInterfaceRef<BE::Deprecated::IMedia>(clip->GetMedia());
        Require(media.Get_NoThrow());
        auto stream = VideoInterpretationOf(media);
        if (!stream)
            continue;
        ++counts.video;
        // As in GatherClipInterpretations(), stored group settings are preferred to the state of
        // the stream.
        if (auto settings = SettingsOf(c.group)) {
            counts.ignore += settings->mIgnoreAlpha;
            counts.invert += settings->mInvertAlpha;
        } else {
            counts.ignore += stream->IsAlphaIgnored();
            counts.invert += stream->IsAlphaInverted();
        }
    }
    return counts;
}

// Reads the controls, validates the rate, asks about proxies and only then writes settings to the
// groups. The early returns come before the first write, so a refused apply leaves the groups
// untouched and mApplied false, and the dialog stays open.
void InterpretFootageDialog::Apply()
{
    using namespace QVT::Frontend::Dialogs;
    const bool overrideFrameRate = IsSelected(mAssumeFrameRateRadio);
    const bool useFileRate = IsSelected(mUseFrameRateRadio);
    const bool overridePixelAspect = IsSelected(mConformToRadio);
    const bool overrideFieldOrder = IsSelected(mConformFieldTypeToRadio);

    // The typed value goes through FrameRate and back, so the checks below see the number that the
    // rate type really represents. A missing field reads as 0.
    double r = FrameRate(mAssumeFrameRateEdit ? mAssumeFrameRateEdit->GetValue() : 0.0).GetValue();
    if (overrideFrameRate) {
        // Written as negated comparisons so that a value that is not a number is refused too. 0
        // and 1000 are out, 999.99 passes.
        if (!(r > 0.0) || !(r < 1000.0)) {
            DisplayMessageBox(Localize("$$$/QVT/Frontend/Dialogs/Error=Error"),
                              Localize("$$$/QVT/Frontend/Dialogs/InvalidRateMsg=The new frame rate must be greater "
                                       "than zero and less than 1000."),
                              kMessageBoxOK, kIcon1);
            return;
        }
        // Accepted rates below one are raised to one: 0.5 is stored as 1.
        if (r < 1.0)
            r = 1.0;
    }

    if (overrideFrameRate || useFileRate) {
        bool stateChanges = false;
        // The proxy question matters only if some clip moves from its file rate to an assumed one,
        // or back. With nothing switching, the search for proxies is skipped.
        for (const ClipInterpretation& record : mRecords)
            if ((record.frameRateOverridden && useFileRate) || (!record.frameRateOverridden && overrideFrameRate)) {
                stateChanges = true;
                break;
            }
        bool proxies = false;
        if (stateChanges)
            for (const Clip& c : mClips) {
                // Only content of type 1, the type GatherClipInterpretations() requires for moving
                // video, is checked for proxies. One clip that has them is enough to ask.
                if (BE::MasterClipUtils::GetContentType(c.clip) != 1)
                    continue;
                BE::IContentRef content = BE::MasterClipUtils::GetContent(c.clip, BE::kMediaType_Video);
                if (content && content->HasProxies()) {
                    proxies = true;
                    break;
                }
            }
        if (proxies &&
            DisplayMessageBox(Localize("$$$/QVT/Frontend/Dialogs/DeleteProxies=Delete Proxies"),
                              Localize("$$$/QVT/Frontend/Dialogs/ProxyDeleteWarning=This operation cannot be undone."),
                              kMessageBoxOKCancel, kIcon2) == kResponseCancel)
            return;
    }

    PixelAspectRatio pixelAspect;
    if (overridePixelAspect && mConformToPopup) {
        // The popup items were added in the order of mPixelAspectChoices, so the selected index
        // leads straight to the ratio. The range test covers a popup with no selection; the ratio
        // then keeps its default-constructed value.
        const int32_t index = mConformToPopup->GetSelectedIndex();
        if (index >= 0 && size_t(index) < mPixelAspectChoices.size())
            pixelAspect = mPixelAspectChoices[size_t(index)];
    }
    // Stays -1 unless an override is selected and the popup has a valid choice. Readers should
    // look at mOverrideFieldType before using the stored order.
    FieldOrder fieldOrder = -1;
    if (overrideFieldOrder && mConformFieldTypeToPopup) {
        const int32_t index = mConformFieldTypeToPopup->GetSelectedIndex();
        if (index >= 0 && size_t(index) < mFieldOrderChoices.size())
            fieldOrder = mFieldOrderChoices[size_t(index)];
    }
    // The checkbox values are read without regard to whether the boxes are enabled; a box that was
    // not found counts as unchecked.
    const bool ignoreAlpha = mIgnoreAlphaCheckbox && mIgnoreAlphaCheckbox->IsChecked();
    const bool invertAlpha = mInvertAlphaCheckbox && mInvertAlphaCheckbox->IsChecked();
    const bool removePulldown = mRemovePulldownCheckbox && mRemovePulldownCheckbox->IsChecked();

    FrameRate rate(r);
    // The NTSC rates are typed as their rounded values; a typed value is
    // matched as the rate it reads back as.
    if (overrideFrameRate) {
        // Compared as FrameRate objects, not as raw doubles, so both sides have gone through the
        // same conversion. A typed 29.97 is then stored as the exact NTSC rate, while 25 matches
        // none of the three and stays as typed.
        if (rate == FrameRate(29.97))
            rate = qelmediatypes::kFrameRate_VideoNTSC;
        else if (rate == FrameRate(59.94))
            rate = qelmediatypes::kFrameRate_VideoNTSC_HD;
        else if (rate == FrameRate(23.976))
            rate = qelmediatypes::kFrameRate_23976;
    }

    // Each group gets a settings object of its own, including groups that had no media information
    // and so no clip here. The object is new and every field listed is assigned, so earlier
    // settings are replaced and not merged.
    for (const QVTBatch::IBatchItemGroupRef& group : mGroups) {
        Require(group.Get_NoThrow());
        QDR::InterfaceRef<QDR::QDRUnknown> made;
        TranscodeCore::FootageOverrideSettings::Create(made);
        auto settings = QDR::QueryInterfaceRef<TranscodeCore::FootageOverrideSettings>(made);
        Require(settings.Get_NoThrow());
        settings->mOverrideFrameRate = overrideFrameRate;
        settings->mFrameRate = rate;
        settings->mOverridePixelAspectRatio = overridePixelAspect;
        settings->mPixelAspectRatio = pixelAspect;
        settings->mOverrideFieldType = overrideFieldOrder;
        settings->mFieldType = fieldOrder;
        settings->mIgnoreAlpha = ignoreAlpha;
        settings->mInvertAlpha = invertAlpha;
        settings->mRemovePulldown = removePulldown;
        group->SetFootageOverrideSettings(made);
    }
    // Has to be set before the close is posted: the callback installed in SetupView() keeps the
    // dialog open on OK for as long as this is false.
    mApplied = true;
    if (mDialogView) {
        mDialogView->SetResponse(qelui::ui::kResponseOK);
        mDialogView->PostClose();
    }
}

// ---- the window

std::shared_ptr<char[]> InterpretFootageDialog::GetLayoutStream(const std::string& name) { return ReadLayout(name); }

// Installs a function that answers true only for the OK response. A view that is not a
// UI_EveDialog is left alone.
void InterpretFootageDialog::SetupPostCloseCallback()
{
    const auto view = GetView();
    auto* dialog = dynamic_cast<qeleve::UI_EveDialog*>(view.get());
    if (!dialog)
        return;
    dialog->SetOnHandlePostClosedFnx(std::make_shared<qeleve::UI_EveDialog::PostClosedFunction>(
        [](int32_t& response) { return response == qelui::ui::kResponseOK; }));
}

// Binds the layout's controls, connects their handlers and, if all required controls exist, loads
// the clip data into them. The groups are not changed here; that happens only in Apply().
void InterpretFootageDialog::SetupView()
{
    using namespace qelui::controls;
    mDialogView = GetView();
    if (mDialogView)
        // The toolkit closes on the OK button after its notifications; an
        // OK whose apply was refused keeps the dialog open.
        mDialogView->SetPostCloseCallback(
            [this](int32_t response) { return response == qelui::ui::kResponseOK && !mApplied; });

    if (auto ok = NodeCast<UI_Button>(GetUINodePtr("okButton", true))) {
        // Apply() runs as a notification of the button, ahead of the toolkit's own closing, so its
        // result is known when the close callback asks for it.
        ok->NotifyWhenChanged([this](const ChangedMessage&) { Apply(); });
        if (mDialogView)
            mDialogView->SetOkButton(ok.get());
    }
    if (auto cancel = NodeCast<UI_Button>(GetUINodePtr("cancelButton", true))) {
        // Closes without calling Apply(), so the settings on the groups stay as they were.
        cancel->NotifyWhenChanged([this](const ChangedMessage&) {
            if (mDialogView)
                mDialogView->PostClose();
        });
        if (mDialogView)
            mDialogView->SetCancelButton(cancel.get());
    }

    // Each control only while every one before it was found.
    auto find = [this]<class T>(qelui::ui::NodeRef<T>& member, const char* name) {
        // The chain of && below stops at the first control that is missing, which leaves the
        // members after it empty. That is why the handlers test the controls they touch.
        member = NodeCast<T>(GetUINodePtr(name, true));
        return bool(member);
    };
    // The fps label is kept when found but is not needed.
    const bool all =
        find(mUseFrameRateRadio, "useFrameRateRadioButton") && find(mUseFrameRateText, "useFrameRateStaticText") &&
        find(mAssumeFrameRateRadio, "assumeFrameRateRadioButton") &&
        find(mAssumeFrameRateEdit, "assumeFrameRateNumericTextEdit") &&
        (find(mAssumeFPSText, "assumeFPSStaticText") || true) &&
        find(mRemovePulldownCheckbox, "remove24PDVPulldownCheckbox") &&
        find(mDurationText, "durationTimecodeStaticText") &&
        find(mUsePixelAspectRadio, "usePixelAspectRatioRadioButton") &&
        find(mUsePixelAspectText, "usePixelAspectRatioStaticText") && find(mConformToRadio, "conformToRadioButton") &&
        find(mConformToPopup, "conformToPopup") && find(mUseFieldTypeRadio, "useFieldTypeRadioButton") &&
        find(mUseFieldTypeText, "useFieldTypeStaticText") &&
        find(mConformFieldTypeToRadio, "conformFieldTypeToRadioButton") &&
        find(mConformFieldTypeToPopup, "conformFieldTypeToPopup") &&
        find(mIgnoreAlphaCheckbox, "ignoreAlphaChannelCheckbox") &&
        find(mInvertAlphaCheckbox, "invertAlphaChannelCheckbox");

    // Handlers go on whichever controls were found, before the check of the whole set. Choosing
    // either rate button changes the rate that the duration is computed from.
    if (mUseFrameRateRadio)
        mUseFrameRateRadio->NotifyWhenChanged([this](const ChangedMessage&) { UpdateDuration(); });
    if (mAssumeFrameRateRadio)
        mAssumeFrameRateRadio->NotifyWhenChanged([this](const ChangedMessage&) {
            // Choosing the assumed rate moves the focus to its field, so that the number can be
            // typed at once.
            if (mAssumeFrameRateEdit)
                mAssumeFrameRateEdit->UI_GainKeyboardFocus();
            UpdateDuration();
        });
    if (mAssumeFrameRateEdit) {
        // The range, starting value and decimals are set before the field's own handlers are
        // attached, so this setup does not trigger them.
        mAssumeFrameRateEdit->SetMinMax(1, 999);
        mAssumeFrameRateEdit->SetValue(1);
        mAssumeFrameRateEdit->SetDecimalPlaces(2);
        mAssumeFrameRateEdit->NotifyWhenChanged([this](const ChangedMessage&) { UpdateDuration(); });
        mAssumeFrameRateEdit->NotifyWhenChangedInteractively([this](const UI_InteractiveControlChangedMessage&) {
            // Editing the number implies that the user wants it, so the assumed rate is selected.
            // The other radio button is cleared by hand along with it, because Apply() reads each
            // button separately.
            if (mAssumeFrameRateRadio && !mAssumeFrameRateRadio->IsChecked()) {
                mAssumeFrameRateRadio->SetValue(1);
                if (mUseFrameRateRadio)
                    mUseFrameRateRadio->SetValue(0);
            }
            UpdateDuration();
        });
    }
    // Changing the pulldown affects only the displayed file rate; the duration is not recomputed
    // from it.
    if (mRemovePulldownCheckbox)
        mRemovePulldownCheckbox->NotifyWhenChanged([this](const ChangedMessage&) { UpdateFileFrameRateText(); });
    // This handler and the next keep the popup usable only while its radio button is the chosen
    // one. The field order pair below works in the same way.
    if (mUsePixelAspectRadio)
        mUsePixelAspectRadio->NotifyWhenChanged([this](const ChangedMessage&) {
            if (mConformToPopup)
                mConformToPopup->UI_SetDisabled(true);
        });
    if (mConformToRadio)
        mConformToRadio->NotifyWhenChanged([this](const ChangedMessage&) {
            if (mConformToPopup)
                mConformToPopup->UI_SetDisabled(false);
        });
    if (mUseFieldTypeRadio)
        mUseFieldTypeRadio->NotifyWhenChanged([this](const ChangedMessage&) {
            if (mConformFieldTypeToPopup)
                mConformFieldTypeToPopup->UI_SetDisabled(true);
        });
    if (mConformFieldTypeToRadio)
        mConformFieldTypeToRadio->NotifyWhenChanged([this](const ChangedMessage&) {
            if (mConformFieldTypeToPopup)
                mConformFieldTypeToPopup->UI_SetDisabled(false);
        });
    if (mIgnoreAlphaCheckbox)
        mIgnoreAlphaCheckbox->NotifyWhenChanged([this](const ChangedMessage&) {
            // Inverting has no meaning for an alpha channel that is ignored, so the second box
            // follows the first.
            if (mInvertAlphaCheckbox)
                mInvertAlphaCheckbox->UI_SetDisabled(mIgnoreAlphaCheckbox->IsChecked());
        });

    // The section initialisers use the required controls without testing them, so they may run
    // only when the whole set was found. OK and Cancel are connected before this point and work
    // either way.
    if (!all)
        return;
    // The radio buttons the dialog puts the focus on take it.
    mUseFrameRateRadio->SetWantsKeyboardFocus(true);
    mUsePixelAspectRadio->SetWantsKeyboardFocus(true);
    mUseFrameRateRadio->UI_GainKeyboardFocus();
    // Must come before the sections, which read mSummary and mRecords. InitFrameRateSection() also
    // runs after the focus was given to its radio button, since it may have to pass that focus on.
    GatherClipInterpretations();
    InitFrameRateSection();
    InitPixelAspectSection();
    InitFieldOrderSection();
    InitAlphaSection();
}

void InterpretFootageDialog::InitFrameRateSection()
{
    const InterpretationSummary& s = mSummary;
    // With a fixed rate among the clips, or no moving video at all, the whole section is switched
    // off and its texts are hidden.
    if (!s.allRatesChangeable || s.movingVideoCount == 0) {
        mUseFrameRateRadio->UI_SetDisabled(true);
        mAssumeFrameRateRadio->UI_SetDisabled(true);
        mAssumeFrameRateEdit->UI_SetDisabled(true);
        if (mAssumeFPSText)
            mAssumeFPSText->UI_SetDisabled(true);
        mRemovePulldownCheckbox->UI_SetDisabled(true);
        mDurationText->UI_Show(false);
        mUseFrameRateText->UI_Show(false);
        // The focus was on the frame rate button that has just been disabled, so it moves to the
        // next section.
        mUsePixelAspectRadio->UI_GainKeyboardFocus();
        return;
    }
    // With several different file rates no single number can be shown, so the button gets a
    // general caption and the text beside it stays blank.
    if (s.movingVideoCount > 1 && !s.fileRatesAgree)
        mUseFrameRateRadio->SetText(
            Localize("$$$/QVT/Frontend/Dialogs/UseFrameRateFromFileMulti=Use Frame Rate from File"));
    mUseFrameRateText->SetValue(s.fileRatesAgree ? FrameRateText(s.commonFileRate) : UTF16String());
    // Prefers the rate the overridden clips share. Without one, a common file rate that is not
    // zero is used; otherwise the field keeps the 1 from SetupView().
    if (s.overrideRatesAgree)
        mAssumeFrameRateEdit->SetValue(s.commonOverrideRate.GetValue());
    else if (s.fileRatesAgree && !s.commonFileRate.IsZero())
        // Nothing overridden yet: the field starts at the source's own rate.
        mAssumeFrameRateEdit->SetValue(s.commonFileRate.GetValue());
    // A button is checked only if it is true for all moving clips. Two clips at their file rate
    // and one overridden give counts of 2 and 1, so both buttons stay clear; the same happens if
    // all are overridden but at different rates.
    if (s.fileRateCount > 0 && s.overriddenRateCount == 0) {
        mUseFrameRateRadio->SetValue(1);
        mAssumeFrameRateRadio->SetValue(0);
    } else if (s.fileRateCount == 0 && s.overriddenRateCount > 0 && s.overrideRatesAgree) {
        mAssumeFrameRateRadio->SetValue(1);
        mUseFrameRateRadio->SetValue(0);
    } else {
        mUseFrameRateRadio->SetValue(0);
        mAssumeFrameRateRadio->SetValue(0);
    }
    // A duration is shown for a single moving clip only, since several clips have no common one.
    if (s.movingVideoCount < 2)
        UpdateDuration();
    else
        mDurationText->UI_Show(false);

    // The box is available as soon as one clip can have pulldown removed. It shows a stored state
    // only if every moving clip can and all agree; otherwise it starts unchecked.
    if (s.noClipWithPulldown) {
        mRemovePulldownCheckbox->UI_SetDisabled(true);
    } else {
        mRemovePulldownCheckbox->UI_SetDisabled(false);
        mRemovePulldownCheckbox->SetValue(0);
        if (s.pulldownAgrees && !s.someClipWithoutPulldown) {
            mRemovePulldownCheckbox->SetValue(s.commonPulldownRemoved ? 1 : 0);
            // Remembers the state that the file rate was read in. UpdateFileFrameRateText()
            // converts the rate only when the box differs from it.
            mRememberedPulldown = s.commonPulldownRemoved;
        }
    }
}

// Shows what the file rate becomes if the pulldown box is changed. It does nothing unless the
// moving clips have one common rate that is not zero.
void InterpretFootageDialog::UpdateFileFrameRateText()
{
    const InterpretationSummary& s = mSummary;
    if (!s.allRatesChangeable || s.movingVideoCount == 0 || !s.fileRatesAgree || s.commonFileRate.IsZero() ||
        !mUseFrameRateText || !mRemovePulldownCheckbox)
        return;
    double rate = s.commonFileRate.GetValue();
    // Removing pulldown keeps 4 of 5 frames, so 30 becomes 30 * 4 / 5 = 24; putting it back gives
    // 24 * 5 * 0.25 = 30. The calculation starts from the common file rate each time, so repeated
    // clicks do not add up.
    if (mRemovePulldownCheckbox->IsChecked() != mRememberedPulldown)
        rate = mRememberedPulldown ? rate * 5 * 0.25 : rate * 4 / 5;
    mUseFrameRateText->SetValue(FrameRateText(FrameRate(rate)));
}

// Shows how long the first clip runs at the selected rate. The frames stay the same and only their
// speed changes, so the duration scales with the ratio of the source rate to the chosen one.
void InterpretFootageDialog::UpdateDuration()
{
    if (mClips.empty() || mRecords.empty() || !mDurationText)
        return;
    // Uses the typed rate if that button is selected, and in any other case the file rate from the
    // first record.
    double chosen = IsSelected(mAssumeFrameRateRadio) && mAssumeFrameRateEdit ? mAssumeFrameRateEdit->GetValue()
                                                                              : mRecords[0].fileFrameRate.GetValue();
    // The rate is a divisor below. Zero occurs for a record without media or for an empty field,
    // and is replaced by one.
    if (chosen == 0.0)
        chosen = 1.0;
    const BE::IMasterClipRef& clip = mClips[0].clip;
    BE::IMediaRef first = BE::MasterClipUtils::GetDeprecatedMedia(clip);
    auto media = QDR::QueryInterfaceRef<BE::Deprecated::IMedia>(first);
    auto stream = VideoInterpretationOf(media);
    BE::IVideoSourceRef video = first ? first->GetVideoSource() : BE::IVideoSourceRef();
    // Without a video stream or source there is no rate to scale from, so the text keeps its last
    // content.
    if (!stream || !video)
        return;
    // For example, 10 seconds at 30 frames per second played at 24 last 10 * (30 / 24) = 12.5
    // seconds.
    const double ticks = double(media->GetMediaDuration().GetTicks()) * (video->GetFrameRate().GetValue() / chosen);
    const FrameRate rate(chosen);
    // The timecode is counted in the chosen rate, with the display picked for that rate and for
    // whether the clip is drop-frame.
    const qelmediatypes::TimeDisplay display =
        qelmediatypes::GetTimeDisplayForFrameRate(rate, TranscodeCore::IsDropFrame(clip), true);
    const QDR::Timecode timecode(qelmediatypes::TickTime::TicksToTime(int64_t(std::llround(ticks))), rate, display);
    mDurationText->SetValue(timecode.GetString());
}

void InterpretFootageDialog::InitPixelAspectSection()
{
    const InterpretationSummary& s = mSummary;
    // Emptied and refilled in the order of mPixelAspectChoices. Apply() uses the selected index on
    // that vector, so the two must stay in step.
    mConformToPopup->DeleteAllItems();
    for (const PixelAspectRatio& ratio : mPixelAspectChoices)
        mConformToPopup->AddItem(PixelAspectRatioName(ratio));
    // Starts with the first choice, square pixels. This also remains selected if the clips
    // disagree or their common override is not among the choices.
    UTF16String chosen = PixelAspectRatioName(mPixelAspectChoices[0]);
    if (s.pixelAspectAgrees)
        for (const PixelAspectRatio& ratio : mPixelAspectChoices)
            if (ratio == s.commonOverridingPixelAspect) {
                chosen = PixelAspectRatioName(ratio);
                break;
            }
    mConformToPopup->SetSelectedIndex(mConformToPopup->FindStringExact(chosen));

    // The file's ratio is shown if it holds for the selection. Otherwise the button takes a
    // general caption and the text is cleared, as with the frame rate.
    if (s.movingVideoCount <= 1 || s.pixelAspectAgrees) {
        mUsePixelAspectText->SetValue(PixelAspectRatioName(s.commonFilePixelAspect));
    } else {
        mUsePixelAspectRadio->SetText(
            Localize("$$$/QVT/Frontend/Dialogs/UsePARFromFile=Use Pixel Aspect Ratio from File"));
        mUsePixelAspectText->SetValue({});
    }
    // Clips that disagree fall back to the file's ratio, so one button is checked in either case;
    // the frame rate section can leave both clear. The popup is set here directly and follows the
    // buttons from then on.
    if (s.commonPixelAspectOverridden && s.pixelAspectAgrees) {
        mConformToRadio->SetValue(1);
        mUsePixelAspectRadio->SetValue(0);
        mConformToPopup->UI_SetDisabled(false);
    } else {
        mUsePixelAspectRadio->SetValue(1);
        mConformToRadio->SetValue(0);
        mConformToPopup->UI_SetDisabled(true);
    }
}

void InterpretFootageDialog::InitFieldOrderSection()
{
    const InterpretationSummary& s = mSummary;
    // Same arrangement as the pixel aspect popup: items follow mFieldOrderChoices, which Apply()
    // indexes with the selection.
    mConformFieldTypeToPopup->DeleteAllItems();
    for (FieldOrder order : mFieldOrderChoices)
        mConformFieldTypeToPopup->AddItem(FieldOrderName(order));
    // Only the codes 0, 1 and 2 are offered. A common override of another value, such as the -1
    // that Apply() stores without an override, leaves the first entry selected.
    UTF16String chosen = FieldOrderName(mFieldOrderChoices[0]);
    if (s.fieldOrderAgrees)
        for (FieldOrder order : mFieldOrderChoices)
            if (order == s.commonOverridingFieldOrder) {
                chosen = FieldOrderName(order);
                break;
            }
    mConformFieldTypeToPopup->SetSelectedIndex(mConformFieldTypeToPopup->FindStringExact(chosen));

    // The file order shown here may be the fallback from the constructor, if the stream itself
    // reported 4.
    if (s.movingVideoCount <= 1 || s.fieldOrderAgrees) {
        mUseFieldTypeText->SetValue(FieldOrderName(s.commonFileFieldOrder));
    } else {
        mUseFieldTypeRadio->SetText(
            Localize("$$$/QVT/Frontend/Dialogs/UseFieldOrderFromFile=Use Field Order from File"));
        mUseFieldTypeText->SetValue({});
    }
    // The override button needs both agreement and an override; in all other cases the file's
    // order is selected and the popup is disabled.
    if (s.commonFieldOrderOverridden && s.fieldOrderAgrees) {
        mConformFieldTypeToRadio->SetValue(1);
        mUseFieldTypeRadio->SetValue(0);
        mConformFieldTypeToPopup->UI_SetDisabled(false);
    } else {
        mUseFieldTypeRadio->SetValue(1);
        mConformFieldTypeToRadio->SetValue(0);
        mConformFieldTypeToPopup->UI_SetDisabled(true);
    }
}

void InterpretFootageDialog::InitAlphaSection()
{
    const AlphaCounts counts = CountAlpha();
    // The ignore box is checked only if the count covers all video clips. For 3 clips with 3
    // ignoring it is checked, and the invert box is cleared and disabled to match.
    if (counts.ignore == counts.video) {
        mIgnoreAlphaCheckbox->SetValue(1);
        mInvertAlphaCheckbox->SetValue(0);
        mInvertAlphaCheckbox->UI_SetDisabled(true);
    } else if (counts.ignore > 0) {
        // Some clips ignore alpha but not all, for example 1 of 3, so the box is left unchecked.
        // Inverting is judged on its own count and likewise needs every clip.
        mIgnoreAlphaCheckbox->SetValue(0);
        mInvertAlphaCheckbox->SetValue(counts.invert == counts.video ? 1 : 0);
    } else {
        mInvertAlphaCheckbox->SetValue(counts.invert == counts.video ? 1 : 0);
    }
}

// ---- opening

void DisplayInterpretFootageDialog(qelui::ui::UI_NodeRef parent,
                                   const std::vector<QVTBatch::IBatchItemGroupRef>& groups)
{
    std::shared_ptr<char[]> text = ReadLayout(kLayoutName);
    // The string is read up to the terminator that ReadLayout() appends. A layout that was not
    // found gives an empty script.
    std::stringstream script(text ? std::string(text.get()) : std::string());
    // The dialog is a local object, so its clips, records and handlers end with this call; what
    // lasts is the settings that Apply() put on the groups.
    InterpretFootageDialog dialog(kLayoutName, qelui::paintrig::NewOSSupplier(), std::move(parent), groups);
    dialog.ParseEveScript(script);
}

} // namespace QVT::Frontend::Dialog
