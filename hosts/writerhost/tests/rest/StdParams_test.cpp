// The standard parameters built, named and read through the private
// standard-parameter suite by the test exporter and directly.
#include "RestSupport.h"

#include <cstring>

#include "qelcore/Localizer.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/rest/StdParams.h"

#include "../../Src/ExporterImpl.h"

namespace whrest {
namespace {

using namespace Zq;

class StdParamsTest : public RestTest {
protected:
    // A session whose defaults the test exporter built.
    IExporterRef Defaults(const char (&type)[5], uint32_t classID, bool video = false)
    {
        IExporterRef session = MakeSession(type, classID, video);
        EXPECT_TRUE(session);
        session->GenerateDefaultParams(mContainer);
        EXPECT_TRUE(mContainer);
        return session;
    }
    // The session's exporter ID, with an empty container of its own.
    uint32_t Bare(const IExporterRef& session)
    {
        mContainer = CreateExporterParamContainer();
        session->SetParamContainer(mContainer);
        return uint32_t(Exporter::From(QDR::QueryInterfaceRef<IExporterImpl>(session))->GetExporterID());
    }
    const exPrivateStandardParamSuite1& Suite() { return *StdParams::GetStandardParamSuite(); }
    ParamRef P(const UTF16String& identifier) { return Find(mContainer, identifier); }

    ContainerRef mContainer;
};

UTF16String Text(const exUnichar* buffer) { return UTF16String(reinterpret_cast<const char16_t*>(buffer)); }

// Each set builds its rows under their groups with their ranges and
// defaults (before any renaming pass).
TEST_F(StdParamsTest, SetsHaveTheirRowsRangesAndDefaults)
{
    IExporterRef session = MakeSession("NULL", FourCC("NULL"), true);
    ASSERT_TRUE(session);
    session->GenerateDefaultParams(mContainer);
    const uint32_t id = Bare(session);
    Suite().AddStandardParams(id, StdParams::kSetVideo);
    Suite().AddStandardParams(id, StdParams::kSetAudio);
    struct Case {
        const char16_t* identifier;
        const char16_t* parent;
        int32_t type;
        int64_t minimum, maximum, value;
        bool slider;
    };
    const Case cases[] = {
        {u"KSTVVideoCodec", u"KSTVVideoCodecGroup", Kvx::IExporterParam::Type_int, 0, -1, 0, false},
        {u"KSTVVideoQuality", u"KSTVBasicVideoGroup", Kvx::IExporterParam::Type_int, 0, 100, 100, true},
        {u"KSTVVideoWidth", u"KSTVBasicVideoGroup", Kvx::IExporterParam::Type_int, 16, 4096, 720, false},
        {u"KSTVVideoHeight", u"KSTVBasicVideoGroup", Kvx::IExporterParam::Type_int, 16, 4096, 480, false},
        {u"KSTVVideoFPS", u"KSTVBasicVideoGroup", Kvx::IExporterParam::Type_ticksRate, 1, 254016000000LL, 10160640000LL,
         false},
        {u"KSTVVideoFieldType", u"KSTVBasicVideoGroup", Kvx::IExporterParam::Type_int, 0, 2, 0, false},
        {u"KSTVAudioCodec", u"KSTVAudioCodecGroup", Kvx::IExporterParam::Type_int, 0, -1, 0, false},
        {u"KSTVAudioRatePerSecond", u"KSTVBasicAudioGroup", Kvx::IExporterParam::Type_int, 8000, 192000, 48000, false},
        {u"KSTVAudioNumChannels", u"KSTVBasicAudioGroup", Kvx::IExporterParam::Type_int, 1, 16, 2, false},
        {u"KSTVAudioSampleType", u"KSTVBasicAudioGroup", Kvx::IExporterParam::Type_int, 0, 4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zereviz::utility::UTF16to8(c.identifier));
        ParamRef p = P(c.identifier);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetType(), c.type);
        ASSERT_TRUE(p->GetParentParam());
        EXPECT_EQ(p->GetParentParam()->GetIdentifier(), c.parent);
        EXPECT_EQ(p->IsSlider(), c.slider);
        EXPECT_FALSE(p->IsDisabled() || p->IsHidden());
        if (c.type == Kvx::IExporterParam::Type_int) {
            Kvx::ParamValue<int32_t> lo, hi;
            p->GetMinMax(&lo, &hi);
            EXPECT_EQ(lo.GetValue(), c.minimum);
            EXPECT_EQ(hi.GetValue(), c.maximum);
            EXPECT_EQ(GetValue<int32_t>(p), c.value);
        } else {
            Kvx::ParamValue<int64_t> lo, hi;
            p->GetMinMax(&lo, &hi);
            EXPECT_EQ(lo.GetValue(), c.minimum);
            EXPECT_EQ(hi.GetValue(), c.maximum);
            EXPECT_EQ(GetValue<int64_t>(p), c.value);
        }
    }
    EXPECT_EQ(GetValue<ParamPoint>(P(u"KSTVVideoAspect")), ParamPoint(1, 1));
    EXPECT_FALSE(GetValue<bool>(P(u"KSTVRenderDeepColor")));
    EXPECT_EQ(P(u"KSTVVideoWidth")->GetName(), u"Width");
    EXPECT_EQ(P(u"KSTVBasicVideoGroup")->GetParentParam()->GetIdentifier(), u"KSTVVideoTabGroup");
}

// Set 3 makes only the multi-group; a second call of a set adds every row
// again, its groups being found.
TEST_F(StdParamsTest, UnknownSetAndRepeatedSet)
{
    IExporterRef session = MakeSession("WAVE", FourCC("????"));
    session->GenerateDefaultParams(mContainer);
    const uint32_t id = Bare(session);
    Suite().AddStandardParams(id, 3);
    ASSERT_EQ(mContainer->GetParamCount(), 1u);
    ParamRef group = mContainer->GetParams()[0];
    EXPECT_EQ(group->GetIdentifier(), u"0");
    EXPECT_EQ(group->GetType(), Kvx::IExporterParam::Type_multiGroup);
    EXPECT_EQ(group->GetChildParams()->GetParamCount(), 0u);
    Suite().AddStandardParams(id, StdParams::kSetAudio);
    Suite().AddStandardParams(id, StdParams::kSetAudio);
    EXPECT_EQ(group->GetChildParams()->GetParamCount(), 1u);
    EXPECT_EQ(P(u"KSTVBasicAudioGroup")->GetChildParams()->GetParamCount(), 6u);
}

// Localised names and choices; the channels offered follow the source's
// layout.
TEST_F(StdParamsTest, ChoicesAfterLocalizing)
{
    IExporterRef session = Defaults("NULL", FourCC("NULL"), true);
    const uint32_t id = Exporter::From(QDR::QueryInterfaceRef<IExporterImpl>(session))->GetExporterID();
    struct Layout {
        uint32_t layout;
        std::vector<int32_t> channels;
    };
    for (const Layout& l : {Layout{1, {1}}, Layout{2, {1, 2}}, Layout{3, {1, 2, 6}}}) {
        Suite().LocalizeStandardParams(id, l.layout);
        ParamRef channels = P(u"KSTVAudioNumChannels");
        std::vector<int32_t> offered;
        for (uint64_t i = 0; i < channels->GetConstrainedValueCount(); ++i) {
            Kvx::ParamValue<int32_t> v;
            channels->GetConstrainedValue(uint32_t(i), &v);
            offered.push_back(v.GetValue());
        }
        EXPECT_EQ(offered, l.channels) << "layout " << l.layout;
    }
    EXPECT_EQ(P(u"KSTVAudioNumChannels")->GetConstrainedValueName(2), u"5.1");
    EXPECT_EQ(P(u"KSTVAudioRatePerSecond")->GetConstrainedValueCount(), 9u);
    EXPECT_EQ(P(u"KSTVAudioRatePerSecond")->GetConstrainedValueName(5), u"44100 Hz");
    EXPECT_EQ(P(u"KSTVAudioSampleType")->GetConstrainedValueName(4), u"32 bit float");
    EXPECT_EQ(P(u"KSTVVideoFieldType")->GetConstrainedValueName(2), u"Lower First");
    Kvx::ParamValue<int32_t> codec;
    P(u"KSTVAudioCodec")->GetConstrainedValue(0, &codec);
    EXPECT_EQ(uint32_t(codec.GetValue()), 0x52415720u);
    EXPECT_EQ(P(u"KSTVAudioCodec")->GetConstrainedValueName(0), u"Uncompressed");
    ParamRef aspect = P(u"KSTVVideoAspect");
    EXPECT_EQ(aspect->GetConstrainedValueCount(), 8u);
    EXPECT_TRUE(aspect->IsConstrainedListOptional());
    Kvx::ParamValue<ParamPoint> pal;
    aspect->GetConstrainedValue(3, &pal);
    EXPECT_EQ(pal.GetValue(), ParamPoint(768, 702));
    // Frame-rate choices are named by number, not by key.
    ParamRef fps = P(u"KSTVVideoFPS");
    ASSERT_EQ(fps->GetConstrainedValueCount(), 18u);
    const std::vector<UTF16String> names = {u"1",  u"5",      u"6",  u"7.5", u"8",     u"9",  u"10", u"12",    u"12.5",
                                            u"15", u"23.976", u"24", u"25",  u"29.97", u"30", u"50", u"59.94", u"60"};
    for (uint32_t i = 0; i < 18; ++i)
        EXPECT_EQ(fps->GetConstrainedValueName(i), names[i]) << i;
    // The still pass names the shared basic group last.
    EXPECT_EQ(P(u"KSTVBasicVideoGroup")->GetName(), u"Basic Settings");
    EXPECT_EQ(P(u"KSTVVideoWidth")->GetDescription(), u"Width of the video frame.");
    EXPECT_EQ(P(u"KSTVAudioSampleType")->GetName(), u"Sample Type");
}

// The summary lines of a video and audio set at their defaults.
TEST_F(StdParamsTest, SummaryAtDefaults)
{
    IExporterRef session = Defaults("NULL", FourCC("NULL"), true);
    UTF16String video, audio, bitrate;
    ASSERT_EQ(session->GenerateSummary(true, true, video, audio, bitrate), 0);
    EXPECT_EQ(video, u"720x480, 25 [fps], Progressive, Quality 100");
    EXPECT_EQ(audio, u"48000 Hz, Stereo, 16 bit");

    const uint32_t id = Exporter::From(QDR::QueryInterfaceRef<IExporterImpl>(session))->GetExporterID();
    SetValue<int32_t>(P(u"KSTVVideoFieldType"), 2);
    SetValue<int64_t>(P(u"KSTVVideoFPS"), qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame());
    SetValue<int32_t>(P(u"KSTVAudioNumChannels"), 4);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(P(u"KSTVVideoQuality"))->SetIsHidden(true);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(P(u"KSTVAudioSampleType"))->SetIsHidden(true);
    exUnichar v[256] = {}, a[256] = {};
    Suite().GetStandardSummary(id, 1, 1, v, a);
    EXPECT_EQ(Text(v), u"720x480, 29.97 [fps], Lower");
    EXPECT_EQ(Text(a), u"48000 Hz, 4 Channels");
    exUnichar untouched[256] = {'x', 0};
    Suite().GetStandardSummary(id, 0, 1, untouched, a);
    EXPECT_EQ(Text(untouched), u"x");
}

// A line of 255 characters or more leaves its buffer as it was.
TEST_F(StdParamsTest, LongSummaryLineIsNotCopied)
{
    struct Long : zereviz::config::Localizer {
        UTF16String Localize(std::string_view key) const override
        {
            if (key.find("/Quality=") != std::string_view::npos)
                return UTF16String(240, u'q');
            return zereviz::config::Localizer::Localize(key);
        }
    } localizer;
    IExporterRef session = Defaults("NULL", FourCC("NULL"), true);
    const uint32_t id = Exporter::From(QDR::QueryInterfaceRef<IExporterImpl>(session))->GetExporterID();
    zereviz::config::Localizer::Set(&localizer);
    exUnichar v[256] = {'o', 'l', 'd', 0}, a[256] = {};
    Suite().GetStandardSummary(id, 1, 1, v, a);
    zereviz::config::Localizer::Set(nullptr);
    EXPECT_EQ(Text(v), u"old");
    EXPECT_EQ(Text(a), u"48000 Hz, Stereo, 16 bit");
}

// Output settings from the parameters, codes by table; missing or unknown
// values leave their fields alone.
TEST_F(StdParamsTest, OutputSettings)
{
    IExporterRef session = Defaults("NULL", FourCC("NULL"), true);
    const uint32_t id = Exporter::From(QDR::QueryInterfaceRef<IExporterImpl>(session))->GetExporterID();
    struct Case {
        int32_t channels, sampleType;
        uint32_t channelCode, sampleCode;
    };
    for (const Case& c : {Case{1, 0, 1, 1}, Case{2, 1, 2, 3}, Case{6, 2, 3, 4}, Case{4, 3, 99, 5}, Case{2, 4, 2, 6},
                          Case{2, 7, 2, 99}}) {
        SetValue<int32_t>(P(u"KSTVAudioNumChannels"), c.channels);
        SetValue<int32_t>(P(u"KSTVAudioSampleType"), c.sampleType);
        exQueryExportOutputSettingsRec rec{};
        rec.exportAudio = 1;
        rec.outAudioChannelType = rec.outAudioSampleType = 99;
        Suite().GetStandardOutputSettings(id, &rec);
        // The record is packed: its 8-byte fields are compared as values,
        // not bound to references at unaligned addresses.
        EXPECT_EQ(rec.outAudioChannelType, c.channelCode) << c.channels;
        EXPECT_EQ(rec.outAudioSampleType, c.sampleCode) << c.sampleType;
        EXPECT_EQ(double(rec.outAudioSampleRate), 48000.0);
        EXPECT_EQ(rec.outVideoWidth, 0u);
    }
    exQueryExportOutputSettingsRec rec{};
    rec.exportVideo = 1;
    Suite().GetStandardOutputSettings(id, &rec);
    EXPECT_EQ(rec.outVideoWidth, 720u);
    EXPECT_EQ(rec.outVideoHeight, 480u);
    EXPECT_EQ(int64_t(rec.outVideoFrameRate), 10160640000LL);
    EXPECT_EQ(rec.outVideoAspectNum, 1u);
    EXPECT_EQ(double(rec.outAudioSampleRate), 0.0);

    P(u"KSTVBasicVideoGroup")->GetChildParams()->RemoveParam(u"KSTVVideoHeight");
    exQueryExportOutputSettingsRec noHeight{};
    noHeight.exportVideo = 1;
    noHeight.outVideoWidth = noHeight.outVideoHeight = 7;
    Suite().GetStandardOutputSettings(id, &noHeight);
    EXPECT_EQ(noHeight.outVideoWidth, 7u);
    EXPECT_EQ(noHeight.outVideoHeight, 7u);
    EXPECT_EQ(int64_t(noHeight.outVideoFrameRate), 10160640000LL);
}

// The parameter-changed selector reports a change after ChangeParam, not
// after SetParamName.
TEST_F(StdParamsTest, ChangedFlagFollowsChangeNotRename)
{
    IExporterRef session = Defaults("WAVE", FourCC("????"));
    struct Case {
        const char16_t* identifier;
        bool changed;
    };
    for (const Case& c : {Case{u"KSTVAudioRatePerSecond", true}, Case{u"KSTVAudioCodec", false},
                          Case{u"KSTVAudioNumChannels", false}}) {
        bool changed = !c.changed, rebuild = true;
        session->ParamChanged(false, true, u"0", c.identifier, changed, rebuild);
        EXPECT_EQ(changed, c.changed) << zereviz::utility::UTF16to8(c.identifier);
    }
    EXPECT_EQ(P(u"KSTVAudioCodec")->GetName(), u"Renamed");
}

// Calls with an ID that names no session change nothing and do not throw.
TEST_F(StdParamsTest, UnknownExporterID)
{
    exUnichar v[256] = {'k', 0};
    Suite().AddStandardParams(987654, 0);
    Suite().LocalizeStandardParams(987654, 3);
    Suite().GetStandardSummary(987654, 1, 1, v, v);
    Suite().GetStandardOutputSettings(987654, nullptr);
    EXPECT_EQ(Text(v), u"k");
}

TEST(FrameRateName, Table)
{
    using qelmediatypes::FrameRate;
    EXPECT_EQ(StdParams::FrameRateName(qelmediatypes::kFrameRate_Video12_5), u"12.5");
    EXPECT_EQ(StdParams::FrameRateName(qelmediatypes::kFrameRate_VideoNTSC_HD), u"59.94");
    EXPECT_EQ(StdParams::FrameRateName(qelmediatypes::kFrameRate_Film24), u"24");
    EXPECT_EQ(StdParams::FrameRateName(qelmediatypes::kFrameRate_23976), u"23.976");
    EXPECT_EQ(StdParams::FrameRateName(FrameRate(14.25)), u"14.25");
}

} // namespace
} // namespace whrest
