// The standard exporter parameters of the private standard-parameter suite.
// The parameters are ordinary ones in multi-group "0"; plug-ins read them
// back with the Param suite.
#include "writerhost/rest/StdParams.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "HoneybellSupport/HoneybellSupport.h"
#include "qelcore/Localizer.h"
#include "writerhost/ExporterParamContainer.h"

#include "../ExporterImpl.h"

namespace Zq::StdParams {
namespace {

using Kvx::IExporterParam;
using Kvx::ParamValue;
using QDR::InterfaceRef;
using ParamRef = InterfaceRef<IExporterParam>;
using ContainerRef = InterfaceRef<Kvx::IExporterParamContainer>;

// Frame rates are kept as ticks per frame, so a larger value means a slower rate.
constexpr int64_t kTicksPerSecond = 254016000000LL;
// 254016000000 / 25 = 10160640000 ticks, with no remainder.
constexpr int64_t kTicks25fps = kTicksPerSecond / 25;

// Builds a localization key by joining adjacent literals, so both arguments must be string
// literals. The part after the equals sign is the English text: WH_KEY("Width", "Width") ends in
// "Width=Width".
#define WH_KEY(name, text) "$$$/Framewell/Vidstrate/WriterHost/Exporter/" name "=" text

// The tables below hold keys, not finished text; the lookup happens when a name is applied.
UTF16String L(std::string_view key) { return zereviz::config::Localize(key); }

// The order is tied to kHostType in CreateRow, which is indexed by these values. A new kind needs
// an entry there and a case in the switch.
enum class Kind { Int, Ticks, Point, Bool };
enum class Place { Codec, Basic };

// One parameter as data. CreateRow makes a parameter from it and NamePass later renews name, range
// and description. Numbers are held in 64 bits for the tick values and narrowed to 32 for Int and
// Point. The range is not used when a Point or Bool is created, and slider counts for Int alone.
struct Row {
    const char* identifier;
    Place place;
    Kind kind;
    bool slider;
    int64_t minimum, maximum, value; // a point's default is (value, value)
    const char* nameKey;
    const char* descriptionKey;
};

// Identifiers and name keys of one set's tab and its subgroups. A null codec has to go with a set
// that has no Place::Codec rows, since such rows would find no parent and be dropped.
struct Groups {
    const char* tab;
    const char* codec; // null: the set has none
    const char* basic;
    const char* tabName;
    const char* codecName;
    const char* basicName;
};

const Groups kVideoGroups{"KSTVVideoTabGroup",
                          "KSTVVideoCodecGroup",
                          "KSTVBasicVideoGroup",
                          WH_KEY("VideoGroup", "Video"),
                          WH_KEY("VideoCodec", "Video Codec"),
                          WH_KEY("VideoBasicGroup", "Basic Video Settings")};
const Groups kAudioGroups{"KSTVAudioTabGroup",
                          "KSTVAudioCodecGroup",
                          "KSTVBasicAudioGroup",
                          WH_KEY("AudioGroup", "Audio"),
                          WH_KEY("AudioCodec", "Audio Codec"),
                          WH_KEY("AudioBasicGroup", "Basic Audio Settings")};
// Stills reuse the video tab and basic group identifiers, so a lookup by identifier cannot tell
// the two sets apart.
const Groups kStillGroups{"KSTVVideoTabGroup",           nullptr, "KSTVBasicVideoGroup",
                          WH_KEY("StillGroup", "Video"), nullptr, WH_KEY("StillBasicGroup", "Basic Settings")};

// Rows are created in this order. The frame rate runs from 1 tick to kTicksPerSecond ticks per
// frame, so the slowest rate allowed is one frame per second; the default is 25.
const Row kVideoRows[] = {
    {"KSTVVideoCodec", Place::Codec, Kind::Int, false, 0, -1, 0, WH_KEY("VideoCodec", "Video Codec"),
     WH_KEY("VideoCodecDescription", "The video codec to be used for encode.")},
    {"KSTVVideoQuality", Place::Basic, Kind::Int, true, 0, 100, 100, WH_KEY("Quality", "Quality"),
     WH_KEY("VideoQualityDescription", "Quality of the video.")},
    {"KSTVVideoWidth", Place::Basic, Kind::Int, false, 16, 4096, 720, WH_KEY("Width", "Width"),
     WH_KEY("VideoWidthDescription", "Width of the video frame.")},
    {"KSTVVideoHeight", Place::Basic, Kind::Int, false, 16, 4096, 480, WH_KEY("Height", "Height"),
     WH_KEY("VideoHeightDescription", "Height of the video frame.")},
    {"KSTVVideoFPS", Place::Basic, Kind::Ticks, false, 1, kTicksPerSecond, kTicks25fps,
     WH_KEY("FrameRate", "Frame Rate"), WH_KEY("VideoFPSDescription", "Frame rate of the video.")},
    {"KSTVVideoFieldType", Place::Basic, Kind::Int, false, 0, 2, 0, WH_KEY("FieldType", "Field Type"),
     WH_KEY("VideoFieldTypeDescription", "Field Type of the video.")},
    {"KSTVVideoAspect", Place::Basic, Kind::Point, false, 0, 0, 1, WH_KEY("VideoAspect", "Aspect"),
     WH_KEY("VideoAspectDescription", "Pixel Aspect Ratio of the video.")},
    {"KSTVRenderDeepColor", Place::Basic, Kind::Bool, false, 0, 0, 0,
     WH_KEY("RenderAtMaximumDepth", "Render at Maximum Depth"),
     WH_KEY("VideoMaximumDepthDescription", "8 bit rendering when unchecked")},
};

// Stills share most identifiers with the video rows but allow frames up to 10240 by 8192, and add
// the sequence switch. No row sits in a codec group.
const Row kStillRows[] = {
    {"KSTVVideoQuality", Place::Basic, Kind::Int, true, 0, 100, 100, WH_KEY("Quality", "Quality"),
     WH_KEY("StillQualityDescription", "Quality of the video.")},
    {"KSTVVideoWidth", Place::Basic, Kind::Int, false, 16, 10240, 720, WH_KEY("Width", "Width"),
     WH_KEY("StillWidthDescription", "Width of the video frame.")},
    {"KSTVVideoHeight", Place::Basic, Kind::Int, false, 16, 8192, 480, WH_KEY("Height", "Height"),
     WH_KEY("StillHeightDescription", "Height of the video frame.")},
    {"KSTVStillSequence", Place::Basic, Kind::Bool, false, 0, 0, 0, WH_KEY("StillSequence", "Export As Sequence"),
     WH_KEY("StillSequenceDescription",
            "If checked, then a sequence of still files is written, one for each video frame.")},
    {"KSTVVideoFPS", Place::Basic, Kind::Ticks, false, 1, kTicksPerSecond, kTicks25fps,
     WH_KEY("FrameRate", "Frame Rate"), WH_KEY("StillFPSDescription", "Frame rate of the video.")},
    {"KSTVVideoFieldType", Place::Basic, Kind::Int, false, 0, 2, 0, WH_KEY("FieldType", "Field Type"),
     WH_KEY("StillFieldTypeDescription", "Field Type of the video.")},
    {"KSTVVideoAspect", Place::Basic, Kind::Point, false, 0, 0, 1, WH_KEY("VideoAspect", "Aspect"),
     WH_KEY("StillAspectDescription", "Pixel Aspect Ratio of the video.")},
    {"KSTVRenderDeepColor", Place::Basic, Kind::Bool, false, 0, 0, 0,
     WH_KEY("RenderAtMaximumDepth", "Render at Maximum Depth"),
     WH_KEY("StillMaximumDepthDescription", "8 bit rendering when unchecked")},
};

// The sample type is a position in kSampleTypes, so 0 to 4 covers its five entries and the default
// 1 means 16 bit.
const Row kAudioRows[] = {
    {"KSTVAudioCodec", Place::Codec, Kind::Int, false, 0, -1, 0, WH_KEY("AudioCodec", "Audio Codec"),
     WH_KEY("AudioCodecDescription", "The audio codec to be used for encode.")},
    {"KSTVAudioRatePerSecond", Place::Basic, Kind::Int, false, 8000, 192000, 48000, WH_KEY("AudioRate", "Sample Rate"),
     WH_KEY("AudioFPSDescription", "The sample rate of the audio.")},
    {"KSTVAudioNumChannels", Place::Basic, Kind::Int, false, 1, 16, 2, WH_KEY("AudioChannels", "Channels"),
     WH_KEY("AudioNumChannelDescription", "The number of channel of audio.")},
    {"KSTVAudioSampleType", Place::Basic, Kind::Int, false, 0, 4, 1, WH_KEY("AudioSampleType", "Sample Type"),
     WH_KEY("AudioSampleTypeDescription", "The sample type or bit depth of audio.")},
};

// Ties a group description to its rows; count must be the length of rows, hence std::size in the
// table.
struct Set {
    const Groups* groups;
    const Row* rows;
    size_t count;
};
// Indexed by the set number a plug-in passes and by kSetVideo, kSetAudio and kSetStill, so the
// order here must agree with those constants.
const Set kSets[] = {{&kVideoGroups, kVideoRows, std::size(kVideoRows)},
                     {&kAudioGroups, kAudioRows, std::size(kAudioRows)},
                     {&kStillGroups, kStillRows, std::size(kStillRows)}};

struct IntChoice {
    int32_t value;
    const char* nameKey;
};
// Each value must equal its position: the summary indexes this table directly by the parameter's
// value, and kCodes in GetStandardOutputSettings follows the same order.
const IntChoice kSampleTypes[] = {
    {0, WH_KEY("AudioSampleType_8Bit", "8 bit")},
    {1, WH_KEY("AudioSampleType_16Bit", "16 bit")},
    {2, WH_KEY("AudioSampleType_24Bit", "24 bit")},
    {3, WH_KEY("AudioSampleType_32Bit", "32 bit")},
    {4, WH_KEY("AudioSampleType_32BitFloat", "32 bit float")},
};
// The three values fill the 0 to 2 range of the field type rows.
const IntChoice kFieldTypes[] = {
    {0, WH_KEY("Progressive", "Progressive")},
    {1, WH_KEY("UpperFirst", "Upper First")},
    {2, WH_KEY("LowerFirst", "Lower First")},
};
const IntChoice kSampleRates[] = {
    {8000, WH_KEY("AudioSampleRate8000", "8000 Hz")},    {11025, WH_KEY("AudioSampleRate11025", "11025 Hz")},
    {16000, WH_KEY("AudioSampleRate16000", "16000 Hz")}, {22050, WH_KEY("AudioSampleRate22050", "22050 Hz")},
    {32000, WH_KEY("AudioSampleRate32000", "32000 Hz")}, {44100, WH_KEY("AudioSampleRate44100", "44100 Hz")},
    {48000, WH_KEY("AudioSampleRate48000", "48000 Hz")}, {88200, WH_KEY("AudioSampleRate88200", "88200 Hz")},
    {96000, WH_KEY("AudioSampleRate96000", "96000 Hz")},
};
// The channel count and the layout number differ: six channels go with layout 3.
struct ChannelChoice {
    int32_t value;
    uint32_t layout; // offered when not above the source's layout
    const char* nameKey;
};
// Layout 2 offers Mono and Stereo, layout 3 adds 5.1, and layout 0 leaves the list empty.
const ChannelChoice kChannels[] = {
    {1, 1, WH_KEY("Mono", "Mono")},
    {2, 2, WH_KEY("Stereo", "Stereo")},
    {6, 3, WH_KEY("51", "5.1")},
};
// A pixel aspect as a ratio of x to y, kept as two integers so that no rounding enters the stored
// value.
struct AspectChoice {
    int32_t x, y;
    const char* nameKey;
};
// The decimals in the names are the quotients: 10 / 11 is 0.9091 and 768 / 702 is 1.0940. A
// changed pair needs its text changed too.
const AspectChoice kAspects[] = {
    {1, 1, WH_KEY("AspectSquarePixels", "Square Pixels (1.0)")},
    {10, 11, WH_KEY("AspectD1DV_NTSC", "D1/DV NTSC (0.9091)")},
    {40, 33, WH_KEY("AspectD1DV_NTSCWidescreen", "D1/DV NTSC Widescreen 16:9 (1.2121)")},
    {768, 702, WH_KEY("AspectD1DV_PAL", "D1/DV PAL (1.0940)")},
    {1024, 702, WH_KEY("AspectD1DV_PALWidescreen", "D1/DV PAL Widescreen 16:9 (1.4587)")},
    {2, 1, WH_KEY("AspectAnamorphic_21", "Anamorphic 2:1 (2.0)")},
    {4, 3, WH_KEY("AspectHD_Anamorphic1080", "HD Anamorphic 1080 (1.333)")},
    {3, 2, WH_KEY("AspectDVCProHD", "DVC Pro HD (1.5)")},
};
// Below 0x80000000, so the cast to a signed 32-bit choice value keeps it positive.
constexpr uint32_t kRawCodec = 0x52415720u; // 'RAW '

// The rates are offered in this order. Their labels come from FrameRateName, so a new rate needs
// no text of its own.
const qelmediatypes::FrameRate kFrameRates[] = {
    qelmediatypes::kFrameRate_Video1,      qelmediatypes::kFrameRate_Video5,       qelmediatypes::kFrameRate_Video6,
    qelmediatypes::kFrameRate_Video7_5,    qelmediatypes::kFrameRate_Video8,       qelmediatypes::kFrameRate_Video9,
    qelmediatypes::kFrameRate_Video10,     qelmediatypes::kFrameRate_Video12,      qelmediatypes::kFrameRate_Video12_5,
    qelmediatypes::kFrameRate_Video15,     qelmediatypes::kFrameRate_23976,        qelmediatypes::kFrameRate_Film24,
    qelmediatypes::kFrameRate_VideoPAL,    qelmediatypes::kFrameRate_VideoNTSC,    qelmediatypes::kFrameRate_Video30,
    qelmediatypes::kFrameRate_VideoPAL_HD, qelmediatypes::kFrameRate_VideoNTSC_HD, qelmediatypes::kFrameRate_Video60,
};

// Throws instead of answering null, so callers use the result unchecked. In the suite calls
// WithSession catches the exception, which ends the rest of that call's work.
InterfaceRef<Kvx::IExporterParamEditor> EditorOf(const ParamRef& p)
{
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(p);
    if (!editor)
        throw QDR::NullInterfaceException();
    return editor;
}

template <class T>
void SetValue(Kvx::IExporterParamEditor& e, const T& v)
{
    // The interface takes values through a holder object, which here lives on the stack just for
    // the call.
    ParamValue<T> h(v);
    e.SetValue(&h);
}
template <class T>
void SetRange(Kvx::IExporterParamEditor& e, const T& lo, const T& hi)
{
    ParamValue<T> a(lo), b(hi);
    e.SetMinMax(&a, &b);
}
template <class T>
T GetValue(const ParamRef& p)
{
    // The holder starts as T(), so a read that writes nothing gives zero. The parameter itself
    // must not be null.
    ParamValue<T> h{T()};
    p->GetValue(&h);
    return h.GetValue();
}

// A null container gives a null parameter, so lookups can be chained and tested once at the end.
ParamRef Find(const ContainerRef& container, const UTF16String& identifier, bool recursive = true)
{
    ParamRef found;
    if (container)
        container->FindParam(found, identifier, recursive);
    return found;
}
// Takes the tables' plain char identifiers, which must be ASCII.
ParamRef Find(const ContainerRef& container, const char* identifier, bool recursive = true)
{
    return Find(container, zereviz::utility::AsciiToUTF16(identifier), recursive);
}

// Does not return null: a session without a container raises an exception here.
ContainerRef SessionContainer(Exporter& session)
{
    ContainerRef container;
    session.GetParamContainer(container);
    if (!container)
        throw QDR::NullInterfaceException();
    return container;
}

// Multi-group "0" found by name at the top of the session's tree.
ContainerRef FirstMultiGroupChildren(Exporter& session)
{
    // The search is not recursive, so a parameter called "0" deeper in the tree is not mistaken
    // for the multi-group.
    ParamRef group = Find(SessionContainer(session), "0", false);
    return group ? group->GetChildParams() : ContainerRef();
}

// Makes one parameter under its codec or basic group. The group is looked up by identifier, so
// AddStandardParams must have created it first; without it, or if the factory yields nothing, the
// row is skipped silently.
void CreateRow(const ContainerRef& multiGroupChildren, const Groups& groups, const Row& row)
{
    const char* groupID = row.place == Place::Codec ? groups.codec : groups.basic;
    ParamRef group = groupID ? Find(multiGroupChildren, groupID) : ParamRef();
    if (!group)
        return;
    // In the order of Kind: Int, Ticks, Point, Bool.
    static const int32_t kHostType[] = {IExporterParam::Type_int, IExporterParam::Type_ticksRate,
                                        IExporterParam::Type_point, IExporterParam::Type_bool};
    ParamRef param;
    GetExporterParamFactory()->CreateParam(param, uint32_t(kHostType[int(row.kind)]), group);
    if (!param)
        return;
    auto e = EditorOf(param);
    e->SetName(L(row.nameKey));
    e->SetIdentifier(zereviz::utility::AsciiToUTF16(row.identifier));
    e->SetIsDisabled(false);
    e->SetIsHidden(false);
    e->SetIsIndependant(false);
    // The holder type has to fit the kind: 32 bits for Int, 64 for Ticks, a point or a bool for
    // the others.
    switch (row.kind) {
    case Kind::Int:
        SetValue<int32_t>(*e, int32_t(row.value));
        SetRange<int32_t>(*e, int32_t(row.minimum), int32_t(row.maximum));
        e->SetIsSlider(row.slider);
        break;
    case Kind::Ticks:
        SetValue<int64_t>(*e, row.value);
        SetRange<int64_t>(*e, row.minimum, row.maximum);
        break;
    // The single default fills both halves, so the aspect row's 1 becomes 1:1.
    case Kind::Point: SetValue<ParamPoint>(*e, ParamPoint(int32_t(row.value), int32_t(row.value))); break;
    case Kind::Bool: SetValue<bool>(*e, row.value != 0); break;
    }
}

// Builds from the top down: multi-group "0", the set's tab, its subgroups, then the rows, because
// CreateRow looks for the groups. Groups are found or created, so a call for video and another for
// audio put two tabs under the same multi-group.
void AddStandardParams(Exporter& session, uint32_t set)
{
    auto factory = GetExporterParamFactory();
    if (!factory)
        throw QDR::NullInterfaceException();
    ParamRef multiGroup;
    factory->FindOrCreateMultiGroup(multiGroup, SessionContainer(session), u"0");
    if (!multiGroup)
        throw QDR::NullInterfaceException();
    EditorOf(multiGroup)->SetIdentifier(u"0");
    // An unknown set number still leaves the multi-group in place; just the tab and rows are left
    // out.
    if (set >= std::size(kSets))
        return;
    const Set& s = kSets[set];
    ParamRef tab, ignored;
    factory->FindOrCreateGroup(tab, multiGroup, zereviz::utility::AsciiToUTF16(s.groups->tab));
    if (!tab)
        throw QDR::NullInterfaceException();
    // The returned subgroup is not needed, as CreateRow finds it again by identifier. The still
    // set has no codec group and skips this.
    if (s.groups->codec)
        factory->FindOrCreateGroup(ignored, tab, zereviz::utility::AsciiToUTF16(s.groups->codec));
    factory->FindOrCreateGroup(ignored, tab, zereviz::utility::AsciiToUTF16(s.groups->basic));
    const ContainerRef children = multiGroup->GetChildParams();
    for (size_t i = 0; i < s.count; ++i)
        CreateRow(children, *s.groups, s.rows[i]);
}

// Renames and re-ranges whatever part of the set exists. Missing groups and parameters are passed
// over, so it can run for sets the plug-in did not add.
void NamePass(const ContainerRef& children, const Set& s)
{
    const Groups& g = *s.groups;
    const std::pair<const char*, const char*> groups[] = {
        {g.tab, g.tabName}, {g.codec, g.codecName}, {g.basic, g.basicName}};
    for (const auto& [identifier, nameKey] : groups)
        if (identifier)
            if (ParamRef group = Find(children, identifier))
                EditorOf(group)->SetName(L(nameKey));
    for (size_t i = 0; i < s.count; ++i) {
        const Row& row = s.rows[i];
        ParamRef param = Find(children, row.identifier);
        if (!param)
            continue;
        auto e = EditorOf(param);
        e->SetName(L(row.nameKey));
        // Chosen by the type the parameter holds, not by the row's kind, so one created elsewhere
        // as a double under the same identifier gets a double range. The table's limits replace
        // those set before; types not listed keep theirs.
        switch (param->GetValueType()) {
        case Kvx::kValueType_Int: SetRange<int32_t>(*e, int32_t(row.minimum), int32_t(row.maximum)); break;
        case Kvx::kValueType_Int64: SetRange<int64_t>(*e, row.minimum, row.maximum); break;
        case Kvx::kValueType_Double: SetRange<double>(*e, double(row.minimum), double(row.maximum)); break;
        default: break;
        }
        e->SetDescription(L(row.descriptionKey));
    }
}

// Clears the parameter's list and adds the choices through the Param
// suite's operation, which records each as a change.
template <class Value, class Each>
void FillChoices(Exporter& session, const ContainerRef& whole, const char* identifier, Each&& each)
{
    // Without the parameter, each is not called and no name is looked up.
    ParamRef param = Find(whole, identifier);
    if (!param)
        return;
    // Clearing first keeps a second call from listing the choices twice.
    EditorOf(param)->ClearConstrainedValues();
    // The callback handed to each as add. Value must match what the parameter stores: 32 bits,
    // 64-bit ticks, or two 32-bit halves for a point. Both pointers are valid during the call
    // alone. The leading 0 is the multi-group index.
    each([&](const Value& value, const UTF16String& name) {
        session.AddConstrainedValuePair(0, identifier, &value, reinterpret_cast<const exUnichar*>(name.c_str()));
    });
}

// Expects the parameters to exist already: without multi-group "0" it does nothing. Names and
// ranges are renewed first, then the choice lists are rebuilt; layout limits just the channel
// list.
void LocalizeStandardParams(Exporter& session, uint32_t layout)
{
    const ContainerRef whole = SessionContainer(session);
    ParamRef multiGroup = Find(whole, "0", false);
    if (!multiGroup)
        return;
    const ContainerRef children = multiGroup->GetChildParams();
    NamePass(children, kSets[kSetVideo]);
    NamePass(children, kSets[kSetAudio]);
    // The still pass runs last and therefore decides for identifiers shared with video:
    // KSTVVideoWidth ends with the range 16 to 10240, and the shared basic group with the name
    // "Basic Settings".
    NamePass(children, kSets[kSetStill]);

    FillChoices<int32_t>(session, whole, "KSTVAudioNumChannels", [&](auto add) {
        for (const auto& c : kChannels)
            if (c.layout <= layout)
                add(c.value, L(c.nameKey));
    });
    FillChoices<int32_t>(session, whole, "KSTVAudioRatePerSecond", [&](auto add) {
        for (const auto& c : kSampleRates)
            add(c.value, L(c.nameKey));
    });
    // The uncompressed codec is the single audio choice given here; a plug-in's earlier list is
    // cleared.
    FillChoices<int32_t>(session, whole, "KSTVAudioCodec", [&](auto add) {
        add(int32_t(kRawCodec), L(WH_KEY("CodecNameUncompressed", "Uncompressed")));
    });
    FillChoices<int32_t>(session, whole, "KSTVAudioSampleType", [&](auto add) {
        for (const auto& c : kSampleTypes)
            add(c.value, L(c.nameKey));
    });
    FillChoices<int32_t>(session, whole, "KSTVVideoFieldType", [&](auto add) {
        for (const auto& c : kFieldTypes)
            add(c.value, L(c.nameKey));
    });
    // The array lays x and y side by side as two 32-bit integers, the form in which the pair is
    // passed on.
    FillChoices<std::array<int32_t, 2>>(session, whole, "KSTVVideoAspect", [&](auto add) {
        for (const auto& c : kAspects)
            add(std::array<int32_t, 2>{c.x, c.y}, L(c.nameKey));
    });
    // Of the lists filled here, the aspect's alone is marked optional.
    if (ParamRef aspect = Find(whole, "KSTVVideoAspect"))
        EditorOf(aspect)->SetConstrainedListIsOptional(true);
    // The choice value is ticks per frame, the same unit as the row's default, so 25 fps is stored
    // as 10160640000.
    FillChoices<int64_t>(session, whole, "KSTVVideoFPS", [&](auto add) {
        for (const auto& rate : kFrameRates)
            add(rate.GetTicksPerFrame(), FrameRateName(rate));
    });
}

// Copies parameter values into the plug-in's record. A field is written only when its parameter is
// found, so the others keep what the caller put there; the record's own flags select the video and
// audio parts.
void GetStandardOutputSettings(Exporter& session, exQueryExportOutputSettingsRec* rec)
{
    if (!rec)
        return;
    // The record's index is turned into the multi-group's name: index 0 looks for "0".
    ParamRef multiGroup =
        Find(SessionContainer(session), zereviz::utility::NumberToString(rec->multiGroupIndex), false);
    if (!multiGroup)
        return;
    const ContainerRef children = multiGroup->GetChildParams();
    if (rec->exportVideo) {
        ParamRef width = Find(children, "KSTVVideoWidth"), height = Find(children, "KSTVVideoHeight");
        // The size is written as a pair or not at all, so a new width is not mixed with an old
        // height.
        if (width && height) {
            rec->outVideoWidth = uint32_t(GetValue<int32_t>(width));
            rec->outVideoHeight = uint32_t(GetValue<int32_t>(height));
        }
        if (ParamRef fps = Find(children, "KSTVVideoFPS"))
            rec->outVideoFrameRate = qelmediatypes::FrameRate::Create(GetValue<int64_t>(fps)).GetTicksPerFrame();
        if (ParamRef field = Find(children, "KSTVVideoFieldType"))
            rec->outVideoFieldType = uint32_t(GetValue<int32_t>(field));
        if (ParamRef aspect = Find(children, "KSTVVideoAspect")) {
            // x is the numerator and y the denominator, matching the order in kAspects.
            const ParamPoint pt = GetValue<ParamPoint>(aspect);
            rec->outVideoAspectNum = uint32_t(pt.x);
            rec->outVideoAspectDen = uint32_t(pt.y);
        }
    }
    if (rec->exportAudio) {
        if (ParamRef rate = Find(children, "KSTVAudioRatePerSecond"))
            rec->outAudioSampleRate = double(GetValue<int32_t>(rate));
        ParamRef channels = Find(children, "KSTVAudioNumChannels");
        // A hidden channel parameter leaves the record's channel type alone.
        if (channels && !channels->IsHidden()) {
            // Maps a count to a channel type, with the same numbers as the layouts in kChannels: 6
            // channels give 3. Other counts leave the field unchanged.
            switch (GetValue<int32_t>(channels)) {
            case 1: rec->outAudioChannelType = 1; break;
            case 2: rec->outAudioChannelType = 2; break;
            case 6: rec->outAudioChannelType = 3; break;
            default: break;
            }
        }
        if (ParamRef type = Find(children, "KSTVAudioSampleType")) {
            // Translates the parameter's position into the record's code: 0 becomes 1, and 1 (16
            // bit) becomes 3. The order follows kSampleTypes, so the two tables must change
            // together.
            static const uint32_t kCodes[] = {1, 3, 4, 5, 6};
            const int32_t v = GetValue<int32_t>(type);
            // A value outside the five positions must not reach the table; the record then keeps
            // its sample type.
            if (v >= 0 && v < int32_t(std::size(kCodes)))
                rec->outAudioSampleType = kCodes[v];
        }
    }
}

// The longest line copied is 254 units, plus its terminator. A null buffer is accepted and means
// that nothing is written.
void CopyLine(exUnichar* buffer, const UTF16String& line)
{
    // The buffers hold 256 units: a line that would not fit with its
    // terminator leaves the buffer as it was.
    if (!buffer || line.size() >= 255)
        return;
    // The extra unit is the terminator, and the size is in bytes: "720x480" copies 8 units, or 16
    // bytes.
    std::memcpy(buffer, line.c_str(), (line.size() + 1) * sizeof(char16_t));
}

// Lets the summary treat a missing parameter and a hidden one alike.
bool Shown(const ParamRef& p) { return p && !p->IsHidden(); }

// Builds one line for video and one for audio from the parameters in multi-group "0". With the
// table defaults and English text they read "720x480, 25 [fps], Progressive, Quality 100" and
// "48000 Hz, Stereo, 16 bit". Without the multi-group neither buffer is touched.
void GetStandardSummary(Exporter& session, int32_t video, int32_t audio, exUnichar* videoText, exUnichar* audioText)
{
    const ContainerRef children = FirstMultiGroupChildren(session);
    if (!children)
        return;
    using zereviz::utility::NumberToString;
    if (video) {
        UTF16String line;
        ParamRef width = Find(children, "KSTVVideoWidth"), height = Find(children, "KSTVVideoHeight");
        if (width && height)
            line = NumberToString(GetValue<int32_t>(width)) + u"x" + NumberToString(GetValue<int32_t>(height));
        // The stored ticks per frame are turned back into a rate to be named, since the raw number
        // would mean nothing to a reader.
        if (ParamRef fps = Find(children, "KSTVVideoFPS"); Shown(fps))
            line += u", " + FrameRateName(qelmediatypes::FrameRate::Create(GetValue<int64_t>(fps))) +
                    L(WH_KEY("FPS", " [fps]"));
        if (ParamRef field = Find(children, "KSTVVideoFieldType"); Shown(field)) {
            const int32_t v = GetValue<int32_t>(field);
            // Values other than 1 and 2 read as Progressive.
            line += u", " + (v == 1   ? L(WH_KEY("FieldTypeUpper", "Upper"))
                             : v == 2 ? L(WH_KEY("FieldTypeLower", "Lower"))
                                      : L(WH_KEY("FieldTypeProgressive", "Progressive")));
        }
        if (ParamRef quality = Find(children, "KSTVVideoQuality"); Shown(quality))
            line += u", " + L(WH_KEY("Quality", "Quality")) + u" " + NumberToString(GetValue<int32_t>(quality));
        CopyLine(videoText, line);
    }
    if (audio) {
        UTF16String line;
        if (ParamRef rate = Find(children, "KSTVAudioRatePerSecond"))
            line = NumberToString(GetValue<int32_t>(rate)) + u" Hz";
        if (ParamRef channels = Find(children, "KSTVAudioNumChannels")) {
            const int32_t n = GetValue<int32_t>(channels);
            // Counts without a name of their own are spelled out: 4 gives "4 Channels".
            line += u", " + (n == 1   ? L(WH_KEY("ChannelsMono", "Mono"))
                             : n == 2 ? L(WH_KEY("ChannelsStereo", "Stereo"))
                             : n == 6 ? L(WH_KEY("ChannelsSurround", "5.1 Surround"))
                                      : NumberToString(n) + u" " + L(WH_KEY("Channels", "Channels")));
        }
        if (ParamRef type = Find(children, "KSTVAudioSampleType"); Shown(type)) {
            const int32_t v = GetValue<int32_t>(type);
            // The check guards the direct index into kSampleTypes; a value beyond it adds nothing
            // to the line.
            if (v >= 0 && v < int32_t(std::size(kSampleTypes)))
                line += u", " + L(kSampleTypes[v].nameKey);
        }
        CopyLine(audioText, line);
    }
}

// Suite slots: a missing session or any failure leaves the outputs as they
// were; nothing escapes to the plug-in.
template <class F>
void WithSession(uint32_t exporterID, F&& work)
{
    try {
        // The reference is held in a local until work returns, since work gets a plain C++
        // reference to the same session.
        InterfaceRef<IExporterImpl> ref = Exporter::Resolve(exporterID);
        if (ref)
            work(*Exporter::From(ref));
    } catch (...) {
    }
}

// The four Suite functions give the table plain function pointers. They turn the exporter ID into
// a session through WithSession and report no result, so a plug-in cannot tell a failed call from
// one that had nothing to do.
void SuiteAddStandardParams(uint32_t id, uint32_t set)
{
    WithSession(id, [&](Exporter& s) { AddStandardParams(s, set); });
}
void SuiteLocalizeStandardParams(uint32_t id, uint32_t layout)
{
    WithSession(id, [&](Exporter& s) { LocalizeStandardParams(s, layout); });
}
void SuiteGetStandardOutputSettings(uint32_t id, exQueryExportOutputSettingsRec* rec)
{
    WithSession(id, [&](Exporter& s) { GetStandardOutputSettings(s, rec); });
}
void SuiteGetStandardSummary(uint32_t id, int32_t video, int32_t audio, exUnichar* videoText, exUnichar* audioText)
{
    WithSession(id, [&](Exporter& s) { GetStandardSummary(s, video, audio, videoText, audioText); });
}

// Filled by position, so the order must match the members of the suite structure. It is static
// because plug-ins are given its address.
const exPrivateStandardParamSuite1 sSuite = {&SuiteAddStandardParams, &SuiteLocalizeStandardParams,
                                             &SuiteGetStandardOutputSettings, &SuiteGetStandardSummary};

} // namespace

// Hands out the same table that RegisterStandardParamSuite registers.
const exPrivateStandardParamSuite1* GetStandardParamSuite() { return &sSuite; }

int RegisterStandardParamSuite()
{
    return HoneybellSupport::RegisterSuite(kExportPrivateStandardParamSuite, kExportPrivateStandardParamSuiteVersion,
                                           &sSuite);
}

// Gives the shortest usual form of a rate: whole rates without decimals, 23.976 with three, others
// with up to two.
UTF16String FrameRateName(const qelmediatypes::FrameRate& rate)
{
    const double value = rate.GetValue();
    char text[64];
    // An exact comparison is enough, because it is meant for rates that are whole numbers, such as
    // 25 giving "25".
    if (value == std::floor(value)) {
        std::snprintf(text, sizeof text, "%.*f", 0, value);
    } else if (rate == qelmediatypes::kFrameRate_23976) {
        // Tested before the general case, which would round this rate to "23.98".
        std::snprintf(text, sizeof text, "%.*f", 3, value);
    } else {
        std::snprintf(text, sizeof text, "%.*f", 2, value);
        size_t n = std::strlen(text);
        // Drops the padding of the two-decimal form: 7.5 prints as "7.50" and becomes "7.5", while
        // "29.97" stays as it is.
        while (n > 0 && text[n - 1] == '0')
            text[--n] = 0;
    }
    return zereviz::utility::AsciiToUTF16(text);
}

} // namespace Zq::StdParams
