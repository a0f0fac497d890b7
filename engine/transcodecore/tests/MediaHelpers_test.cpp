// Sources into master clips and sequences through the importer host and the
// test importer; footage interpretation, drop frame, rounding, summaries.
#include "TestSupport.h"

#include <cmath>

#include "BE/Action.h"
#include "BE/Backend.h"
#include "IngestHost/SourceMetadata.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"
#include "qelmediatypes/Timecode.h"
#include "transcodecore/FootageOverrideSettings.h"

namespace {

using namespace TranscodeCore;
using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;
using tctest::EngineTest;
using tctest::U16;

// ---- names and tokens ---------------------------------------------------------------------

TEST(SyntheticNames, WhichNamesAreSynthetic)
{
    struct Case {
        const char16_t* name;
        bool synthetic;
    };
    // The prefix must stand at the very start, in this exact case and with its colon. The bare
    // prefix with nothing after it already counts.
    const Case cases[] = {
        {u"Synthetic:", true}, {u"Synthetic:Bars:720x480", true}, {u"synthetic:Bars:720x480", false},
        {u"Synthetic", false}, {u"/media/Synthetic:x", false},    {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSyntheticFileName(c.name), c.synthetic) << zereviz::utility::UTF16to8(c.name);
}

TEST(SyntheticNames, TokenizerFields)
{
    struct Case {
        const char16_t* name;
        const char16_t* first;
        const char16_t* second;
    };
    // Fields that are absent read as empty strings: the first row has no token left after the
    // prefix, and the last has none after Bars.
    const Case cases[] = {
        {u"Synthetic:", u"", u""},
        {u"Synthetic:Bars:NTSC", u"Bars", u"NTSC"},
        {u"Synthetic:Bars::NTSC", u"Bars", u"NTSC"},      // two colons count as one
        {u"Synthetic:Bars:NTSC:extra", u"Bars", u"NTSC"}, // a third colon cuts the second field
        {u"Synthetic:Bars", u"Bars", u""},
    };
    for (const Case& c : cases) {
        // With true, a run of separators is treated as one. Calls made after the last token return
        // an empty string and do not fail, so the three reads below work for every row.
        NextToken next(c.name, u":", true);
        EXPECT_EQ(next(), u"Synthetic");
        EXPECT_EQ(next(), c.first) << zereviz::utility::UTF16to8(c.name);
        EXPECT_EQ(next(), c.second) << zereviz::utility::UTF16to8(c.name);
    }
    // With false, the same double colon yields an empty token between its neighbours. AtEnd turns
    // true once the last token has been taken, without a further call that returns nothing.
    NextToken keepEmpty(u"a::b", u":", false);
    EXPECT_EQ(keepEmpty(), u"a");
    EXPECT_EQ(keepEmpty(), u"");
    EXPECT_EQ(keepEmpty(), u"b");
    EXPECT_TRUE(keepEmpty.AtEnd());
}

// ---- master clips and proxy sequences -----------------------------------------------------

class MediaHelpers : public EngineTest {
protected:
    // The preferences belong to the backend and not to the fixture, so a still rate set by one
    // test would reach the next; StillImageTakesThePreferenceRate needs to start without one. The
    // keys are removed before the base fixture is torn down.
    void TearDown() override
    {
        if (auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend().Get_NoThrow())) {
            prefs->RemoveKey(BE::kPrefsStillImagesDefaultFramerate);
            prefs->RemoveKey(BE::kPrefsStillImagesDefaultIsDropFrame);
        }
        EngineTest::TearDown();
    }
    // Stores the rate as ticks per frame in a 64-bit integer, not as frames per second. A failed
    // assertion in here leaves only this helper, and the calling test goes on.
    void SetStillRate(FrameRate rate)
    {
        auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend().Get_NoThrow());
        ASSERT_TRUE(prefs);
        prefs->SetValue(BE::kPrefsStillImagesDefaultFramerate, BE::SerializeableValue<int64_t>(rate.GetTicksPerFrame()),
                        false);
    }
    // Opens a test clip from its settings text and builds the sequence with no footage overrides
    // and no field preference. The result check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value; callers therefore test the returned sequence for null
    // themselves.
    BE::ISequenceRef SequenceOf(const std::string& settings, BE::IMasterClipRef* clipOut = nullptr)
    {
        auto info = OpenClip(settings);
        BE::ISequenceRef sequence;
        BE::IMasterClipRef clip;
        EXPECT_EQ(CreateSequenceFromMediaInfo(info, {}, sequence, clip, nullptr, qelmediatypes::kFieldType_Any), 0);
        if (clipOut)
            *clipOut = clip;
        return sequence;
    }
    static uint32_t OrigChannelType(const BE::ISequenceRef& sequence)
    {
        auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(sequence.Get_NoThrow());
        // The start value lies outside the 0 to 3 that the tests expect, so a property that was
        // not read cannot pass for a real channel type.
        uint32_t v = 99;
        // The null test comes first, so a sequence without a property map fails the check instead
        // of being dereferenced.
        EXPECT_TRUE(map && UInt32Storage::Get(*map, kSeqOrigMasterTrackChannelType, v));
        return v;
    }
};

TEST_F(MediaHelpers, TestClipBecomesMasterClipAndProxySequence)
{
    BE::IMasterClipRef clip;
    BE::ISequenceRef sequence =
        SequenceOf("width=320\nheight=240\nrate=30000/1001\nframes=30\naudiorate=48000\nchannels=2\n", &clip);
    ASSERT_TRUE(sequence);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->HasMedia(BE::kMediaType_Video));
    EXPECT_TRUE(clip->HasMedia(BE::kMediaType_Audio));
    EXPECT_EQ(clip->GetTimeDisplay(), qelmediatypes::kTimeDisplay_Frames);
    EXPECT_EQ(sequence->GetVideoFrameRate(), qelmediatypes::kFrameRate_VideoNTSC);
    const BE::FrameRect rect = sequence->GetFrameRect();
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 240);
    EXPECT_EQ(sequence->GetFieldType(), qelmediatypes::kFieldType_Progressive);
    EXPECT_EQ(sequence->GetAudioFrameRate(), qelmediatypes::kFrameRate_Audio48000);
    EXPECT_EQ(sequence->GetAudioChannelType(), Kvx::kAudioChannelType_Stereo);
    EXPECT_EQ(OrigChannelType(sequence), uint32_t(Kvx::kAudioChannelType_Stereo));
    EXPECT_TRUE(SequenceHasVideo(sequence));
    EXPECT_TRUE(SequenceHasAudio(sequence));
    EXPECT_EQ(sequence->GetEndTime(),
              TickTime::TicksToTime(30 * qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame()));

    // The summaries of the same sequence.
    zereviz::UTF16String video, audio;
    // The clip has 30 frames, and non-drop timecode at 29.97 counts 30 frames to the second, hence
    // 00:00:01:00 although the real length is slightly more than a second.
    GetSequenceSummary(sequence, qelmediatypes::kTimeDisplay_2997NonDropTimecode, video, audio, false);
    EXPECT_EQ(video, u"320x240 (1.0000), 29.97 fps, Progressive, 00:00:01:00");
    EXPECT_EQ(audio, u"48000 Hz, Stereo");
    // Clearing the strings makes sure that the checks below see text from the second call only.
    video.clear();
    audio.clear();
    // With true as the last argument the summary leaves out the frame rate and the duration.
    GetSequenceSummary(sequence, qelmediatypes::kTimeDisplay_2997NonDropTimecode, video, audio, true);
    EXPECT_EQ(video, u"320x240 (1.0000), Progressive");
    EXPECT_EQ(audio, u"48000 Hz, Stereo");
}

TEST_F(MediaHelpers, ChannelTypesOfProxySequences)
{
    struct Case {
        const char* settings;
        Kvx::AudioChannelType sequenceType;
        uint32_t original;
        const char16_t* summary;
    };
    // A sequence here is stereo or 5.1, so mono is widened to stereo and 16 channels are held as
    // 5.1; the property keeps what the source had. The first two rows share a sequence type but
    // differ in summary, so the summary cannot rest on the sequence type alone.
    const Case cases[] = {
        {"channels=1\n", Kvx::kAudioChannelType_Stereo, 0, u"44100 Hz, Mono"},
        {"channels=2\n", Kvx::kAudioChannelType_Stereo, 1, u"44100 Hz, Stereo"},
        {"channels=6\n", Kvx::kAudioChannelType_51, 2, u"44100 Hz, 5.1"},
        {"channels=16\n", Kvx::kAudioChannelType_51, 3, u"44100 Hz, 16 Channel"},
    };
    for (const Case& c : cases) {
        BE::ISequenceRef sequence = SequenceOf(c.settings);
        ASSERT_TRUE(sequence) << c.settings;
        EXPECT_EQ(sequence->GetAudioChannelType(), c.sequenceType) << c.settings;
        EXPECT_EQ(OrigChannelType(sequence), c.original) << c.settings;
        zereviz::UTF16String video, audio;
        GetSequenceSummary(sequence, qelmediatypes::kTimeDisplay_25Timecode, video, audio, true);
        EXPECT_EQ(audio, c.summary) << c.settings;
    }
}

TEST_F(MediaHelpers, AudioOnlyAndSummaryDurations)
{
    BE::ISequenceRef sequence = SequenceOf("video=0\nframes=25\naudiorate=48000\nchannels=2\n");
    ASSERT_TRUE(sequence);
    EXPECT_FALSE(SequenceHasVideo(sequence));
    EXPECT_TRUE(SequenceHasAudio(sequence));
    zereviz::UTF16String video, audio;
    GetSequenceSummary(sequence, qelmediatypes::kTimeDisplay_Milliseconds, video, audio, false);
    EXPECT_EQ(video, u"No Video");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The trailing comma shows that a duration follows: without video it is the audio text that
    // carries it.
    EXPECT_EQ(audio.rfind(u"48000 Hz, Stereo, ", 0), 0u) << zereviz::utility::UTF16to8(audio);

    // Milliseconds on a sequence with video count at 1000 frames a second.
    BE::ISequenceRef withVideo = SequenceOf("frames=30\n");
    video.clear();
    audio.clear();
    GetSequenceSummary(withVideo, qelmediatypes::kTimeDisplay_Milliseconds, video, audio, false);
    // The expected text is computed from the sequence's own end time, then pinned to a literal
    // below: 30 frames lasting 1.2 s give 00:00:01.200, which corresponds to 25 frames a second.
    const zereviz::UTF16String expected = QDR::Timecode(withVideo->GetEndTime(), qelmediatypes::kFrameRate_Video1000,
                                                        qelmediatypes::kTimeDisplay_Milliseconds)
                                              .GetString();
    // Compares only the tail, since the size, rate and field type come first. The video text must
    // be at least as long as the expected one, or substr throws.
    EXPECT_EQ(video.substr(video.size() - expected.size()), expected);
    EXPECT_EQ(expected, u"00:00:01.200");
}

TEST_F(MediaHelpers, SourceWithoutContentGivesNoClip)
{
    // Opening succeeds for both settings; it is the step to a clip or sequence that reports the
    // lack of content. The output references must stay null, so a caller can test either the
    // result or the reference.
    for (const char* settings : {"frames=0\n", "frames=0\nvideo=0\n"}) {
        auto info = OpenClip(settings);
        ASSERT_TRUE(info) << settings;
        BE::IMasterClipRef clip;
        EXPECT_EQ(CreateMasterClipFromMediaInfo(info, {}, clip), kResultNoContent) << settings;
        EXPECT_FALSE(clip);
        BE::ISequenceRef sequence;
        EXPECT_EQ(CreateSequenceFromMediaInfo(info, {}, sequence), kResultNoContent);
        EXPECT_FALSE(sequence);
    }
}

TEST_F(MediaHelpers, MissingFileResultPassesThrough)
{
    BE::IMasterClipRef clip;
    const QDR::Result r = CreateMasterClipFromFilePath(U16(mDir.File("missing.tstclip")), clip);
    // Negative results are failures. The test asks for no particular code, because the value comes
    // from below the helper.
    EXPECT_LT(r, 0);
    EXPECT_FALSE(clip);
}

TEST_F(MediaHelpers, XMPOfAFile)
{
    const std::string packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
                               "xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta><?xpacket end=\"w\"?>";
    // The packet is written into the clip's own text, after the settings line, so reading it back
    // needs no second file.
    const std::string path = tctest::WriteClip(mDir, "withxmp.tstclip", "frames=5\n" + packet + "\n");
    Kvx::BinaryData xmp;
    ASSERT_EQ(ReadXMPDataFromFilePath(U16(path), xmp), 0);
    const std::string text(xmp.begin(), xmp.end());
    EXPECT_NE(text.find("x:xmpmeta"), std::string::npos) << text;

    // A failed read must leave the caller's buffer as it was: the four bytes put in here are still
    // there afterwards.
    Kvx::BinaryData untouched{"keep", 4};
    EXPECT_LT(ReadXMPDataFromFilePath(U16(mDir.File("missing.tstclip")), untouched), 0);
    EXPECT_EQ(untouched.size(), 4u);
}

TEST_F(MediaHelpers, SyntheticSourceThroughTheImporterHost)
{
    Kvx::BinaryData xmp;
    PropertyTextMap properties;
    BE::Deprecated::IMediaInfoRef info;
    // The name has the double colon that the tokenizer merges, and no file is written for it: the
    // host has to find the importer from the name.
    ASSERT_EQ(CreateMediaInfoFromPath(u"Synthetic:TSTI::settings", xmp, properties, info), 0);
    ASSERT_TRUE(info);
    EXPECT_GT(info->GetStreamCount(), 0u);
    BE::IMasterClipRef clip;
    ASSERT_EQ(CreateMasterClipFromMediaInfo(info, xmp, clip), 0);
    // A synthetic source takes the synthetic drop-frame default of its clip,
    // and its rate when there is none.
    EXPECT_FALSE(IsDropFrame(clip)); // 25 fps
    // The drop-frame default is looked up on the first video clip inside the master clip, so the
    // value is set there and not in the backend's preferences. It also goes away with the clip,
    // without help from TearDown.
    auto properties2 = QDR::QueryInterfaceRef<BE::IPropertyMap>(clip->GetClip(BE::kMediaType_Video, 0).Get_NoThrow());
    ASSERT_TRUE(properties2);
    properties2->SetValue(BE::kPrefsSyntheticMediaDefaultIsDropFrame, BE::SerializeableValue<bool>(true), false);
    // The rate is still 25 fps, for which the answer was false above, so the property outranks the
    // rate.
    EXPECT_TRUE(IsDropFrame(clip));
}

TEST_F(MediaHelpers, StillImageTakesThePreferenceRate)
{
    // This sequence has to be made before SetStillRate. With no preference stored the still has no
    // rate of its own to offer, and the sequence gets the zero rate.
    BE::ISequenceRef without = SequenceOf("still=1\n");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->GetVideoFrameRate(), qelmediatypes::kFrameRate_Zero);

    SetStillRate(qelmediatypes::kFrameRate_VideoPAL);
    BE::ISequenceRef with = SequenceOf("still=1\n");
    ASSERT_TRUE(with);
    EXPECT_EQ(with->GetVideoFrameRate(), qelmediatypes::kFrameRate_VideoPAL);
}

TEST_F(MediaHelpers, SequenceClipReturnsItsOwnSequence)
{
    BE::ISequenceRef inner = SequenceOf("frames=10\n");
    ASSERT_TRUE(inner);
    // Wraps an existing sequence as the source of a master clip, so there is already a sequence to
    // return and none has to be built.
    BE::IMasterClipRef nested = BE::MasterClipFactory::CreateMasterClip(
        inner, QDR::CreateClassInstanceRef<BE::ISourceFactory>(kSourceFactoryClassID));
    ASSERT_TRUE(nested);
    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(inner.Get_NoThrow());
    // Building the inner sequence wrote this key. It is removed so that its absence after the call
    // shows that the returned sequence was not touched.
    map->RemoveKey(kSeqOrigMasterTrackChannelType);
    EXPECT_EQ(CreateProxySequenceForMasterClip(nested, 0), inner);
    uint32_t v = 0;
    EXPECT_FALSE(UInt32Storage::Get(*map, kSeqOrigMasterTrackChannelType, v)); // nothing written
}

TEST_F(MediaHelpers, SequenceWithoutTracksHasVideoAndAudio)
{
    BE::ISequenceRef empty = BE::SequenceFactory::CreateSequence(
        u"Empty", qelmediatypes::kFrameRate_VideoPAL, BE::FrameRect(0, 0, 720, 576), {}, 0,
        qelmediatypes::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, {}, {}, false);
    // A sequence with no tracks answers true to both questions, so it still gets a full summary
    // below. Only a null sequence answers false, and it does so without throwing.
    EXPECT_TRUE(SequenceHasVideo(empty));
    EXPECT_TRUE(SequenceHasAudio(empty));
    EXPECT_FALSE(SequenceHasVideo(nullptr));
    EXPECT_FALSE(SequenceHasAudio(nullptr));
    zereviz::UTF16String video, audio;
    GetSequenceSummary(empty, qelmediatypes::kTimeDisplay_25Timecode, video, audio, true);
    EXPECT_EQ(video, u"720x576 (1.0000), Progressive");
    EXPECT_EQ(audio, u"48000 Hz, Stereo");
}

TEST_F(MediaHelpers, NullMasterClipIsAContractViolation)
{
    // Unlike the sequence queries, which accept null, these functions throw on a null master clip
    // and do not return a failure result.
    EXPECT_THROW(CreateProxySequenceForMasterClip(nullptr, 0), zereviz::config::Exception);
    EXPECT_THROW(IsDropFrame(nullptr), zereviz::config::Exception);
    EXPECT_THROW(AddMasterClipToSequence(nullptr, nullptr), zereviz::config::Exception);
}

// ---- field types from a source that reports them ---------------------------------------------

// An importer instance whose one video stream has the given field type.
class FieldSource : public QDR::ObjectImpl<FieldSource, BE::IImporterInstance, BE::Deprecated::IMediaInfo> {
public:
    explicit FieldSource(qelmediatypes::FieldType field) : mField(field) {}
    uint32_t GetStreamCount() override { return 1; }
    BE::MediaType GetStreamMediaType(uint32_t) override { return BE::kMediaType_Video; }
    // Everything but the field type is fixed: PAL rate, 720x576 and one second. Differences
    // between the resulting sequences can then come only from the field type and the caller's
    // wish.
    QDR::Result GetVideoInfo(uint32_t, BE::VideoStreamInfo& out) override
    {
        out.frameRate = qelmediatypes::kFrameRate_VideoPAL;
        out.bounds = BE::FrameRect(0, 0, 720, 576);
        out.fieldType = mField;
        out.duration = TickTime(1.0);
        return 0;
    }
    // The negative results below say that there is no audio and that no frame or sample can be
    // read. Building the clip and the sequence needs only the stream description.
    QDR::Result GetAudioInfo(uint32_t, BE::AudioStreamInfo&) override { return -1; }
    QDR::Result GetVideoFrame(uint32_t, TickTime, BE::VideoFrameRef&) override { return -1; }
    QDR::Result GetAudioSamples(uint32_t, TickTime, uint32_t, float* const*) override { return -1; }
    zereviz::UTF16String GetPath() override { return u"/media/fields.mov"; }
    // One object plays both roles, media info and importer instance. It hands out a counted
    // reference to itself, so it must be created with new and held by a reference, not placed on
    // the stack.
    BE::IImporterInstanceRef GetImporterInstance() override { return BE::IImporterInstanceRef(this); }
    bool IsPending() override { return false; }

private:
    qelmediatypes::FieldType mField;
};

TEST_F(MediaHelpers, FieldTypeOfTheProxySequence)
{
    struct Case {
        qelmediatypes::FieldType source, caller, expected;
    };
    // A source value of 4 gives way to the caller's value, and if that is 4 too the result is 0. A
    // source value of 1 or 2 wins over the caller, as in {1, 2, 1}. With -1 the caller's 1 is not
    // used either, and the result is 0.
    const Case cases[] = {
        {4, 4, 0}, {4, 1, 1}, {4, 2, 2}, {-1, 1, 0}, {1, 2, 1}, {2, 4, 2},
    };
    for (const Case& c : cases) {
        BE::Deprecated::IMediaInfoRef info(new FieldSource(c.source));
        BE::IMasterClipRef clip;
        ASSERT_EQ(CreateMasterClipFromMediaInfo(info, {}, clip), 0);
        BE::ISequenceRef sequence = CreateProxySequenceForMasterClip(clip, c.caller);
        ASSERT_TRUE(sequence);
        EXPECT_EQ(sequence->GetFieldType(), c.expected) << c.source << " " << c.caller;
    }
}

// ---- footage interpretation, drop frame and rounding ----------------------------------------

TEST_F(MediaHelpers, PulldownScalesEveryAudioRateOnceAndUndoRestoresThem)
{
    BE::IMasterClipRef clip = ClipOf("rate=30000/1001\naudiorate=48000\nchannels=2\naudiostreams=2\n");
    ASSERT_TRUE(clip);
    std::vector<BE::IAudioSourceRef> audio;
    // The number of media is not asked for; the loop ends at the first index that returns null.
    // Video media have no audio source and are passed over.
    for (uint32_t i = 0;; ++i) {
        BE::IMediaRef media = BE::MasterClipUtils::GetDeprecatedMedia(clip, i);
        if (!media)
            break;
        if (auto a = media->GetAudioSource())
            audio.push_back(a);
    }
    ASSERT_EQ(audio.size(), 2u);
    // Two channels over two audio streams make two mono sources, so a change applied to the first
    // source alone would show.
    for (auto& a : audio)
        EXPECT_EQ(a->GetChannelType(), Kvx::kAudioChannelType_Mono);

    // The last argument asks for pulldown removal. The call changes the video source and both
    // audio sources, and any result of 0 or more is success.
    EXPECT_GE(SetInterpretFootageSettings(clip, true, qelmediatypes::kFrameRate_VideoNTSC, false, {}, false, 0, false,
                                          false, true),
              0);
    BE::IVideoSourceRef video = BE::MasterClipUtils::GetDeprecatedMedia(clip, 0)->GetVideoSource();
    EXPECT_TRUE(video->GetRemovePulldown());
    // The factor must be applied once per source: applied twice, 48000 would become 75000.
    for (auto& a : audio)
        EXPECT_NEAR(a->GetFrameRate().GetValue(), 60000.0, 1.0); // 48000 x 5 / 4, for both

    auto history = QDR::QueryInterfaceRef<BE::IActionExecutor>(clip.Get_NoThrow())->GetUndoHistory();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->GetUndoCount(), 1u); // one step for every change
    // The undo is taken from the clip's history but is checked on the sources collected earlier,
    // which shows that the one step reaches all of them.
    EXPECT_GE(history->Undo(), 0);
    EXPECT_FALSE(video->GetRemovePulldown());
    for (auto& a : audio)
        EXPECT_EQ(a->GetFrameRate(), qelmediatypes::kFrameRate_Audio48000);
}

// A container may list its audio stream before its video stream; the video
// stream still takes the interpretation and the audio follows its rate.
TEST_F(MediaHelpers, InterpretationReachesVideoThatIsNotTheFirstStream)
{
    BE::IMasterClipRef source = ClipOf("rate=25/1\naudiorate=48000\nchannels=2\n");
    ASSERT_TRUE(source);
    std::vector<BE::IMediaRef> videoMedia, audioMedia;
    // Sorts the media by whether they have a video source, so the test does not depend on the
    // order in which the importer lists them.
    for (uint32_t i = 0; i < source->GetMediaCount(); ++i) {
        BE::IMediaRef media = source->GetMedia(i);
        (media->GetVideoSource() ? videoMedia : audioMedia).push_back(media);
    }
    ASSERT_EQ(videoMedia.size(), 1u);
    ASSERT_EQ(audioMedia.size(), 1u);
    // The new clip shares the media objects of the first one, in reverse roles: audio at index 0,
    // video at index 1. Changes made through it can therefore be read from videoMedia and
    // audioMedia.
    BE::IMasterClipRef clip =
        BE::MasterClipFactory::CreateMasterClip({audioMedia[0], videoMedia[0]}, source->GetTimeDisplay());
    ASSERT_TRUE(clip);

    // Starts as a failure, so if the call throws and nothing is assigned, the result check fails
    // as well.
    QDR::Result result = -1;
    EXPECT_NO_THROW(
        result = SetInterpretFootageSettings(clip, true, FrameRate(50.0), false, {}, false, 0, false, false, false));
    EXPECT_GE(result, 0);
    EXPECT_NEAR(videoMedia[0]->GetVideoSource()->GetFrameRate().GetValue(), 50.0, 0.01);
    EXPECT_NEAR(audioMedia[0]->GetAudioSource()->GetFrameRate().GetValue(), 96000.0, 1.0); // 48000 x 50 / 25

    // Without any video stream there is nothing to interpret.
    BE::IMasterClipRef audioOnly = BE::MasterClipFactory::CreateMasterClip({audioMedia[0]}, source->GetTimeDisplay());
    EXPECT_THROW(
        SetInterpretFootageSettings(audioOnly, true, FrameRate(50.0), false, {}, false, 0, false, false, false),
        QDR::NullInterfaceException);
}

TEST_F(MediaHelpers, FootageOverridesReachTheSequence)
{
    auto info = OpenClip("rate=25/1\nwidth=720\nheight=576\n");
    // The factory method returns a general interface, so the concrete settings class has to be
    // queried before its fields can be set.
    QDR::InterfaceRef<QDR::QDRUnknown> object;
    FootageOverrideSettings::Create(object);
    auto overrides = QDR::QueryInterfaceRef<FootageOverrideSettings>(object.Get_NoThrow());
    ASSERT_TRUE(overrides);
    // Each override is a pair of a switch and a value. Both are set here, and before the sequence
    // is created, since that call is what reads them.
    overrides->mOverridePixelAspectRatio = true;
    overrides->mPixelAspectRatio = qelmediatypes::kPixelAspectRatio_DVPAL;
    overrides->mOverrideFieldType = true;
    overrides->mFieldType = qelmediatypes::kFieldType_UpperFirst;
    BE::ISequenceRef sequence;
    BE::IMasterClipRef clip;
    ASSERT_EQ(CreateSequenceFromMediaInfo(info, {}, sequence, clip, overrides, qelmediatypes::kFieldType_Any), 0);
    EXPECT_EQ(sequence->GetPixelAspectRatio(), qelmediatypes::kPixelAspectRatio_DVPAL);
    EXPECT_EQ(sequence->GetFieldType(), qelmediatypes::kFieldType_UpperFirst);
}

TEST_F(MediaHelpers, DropFrameCases)
{
    struct Case {
        const char* settings;
        bool stillRate; // the still-image default rate set to 29.97
        bool expected;
    };
    // A timecode in the source outranks the frame rate in both directions: 29.97 with a non-drop
    // timecode gives false, and 25 fps with a semicolon timecode gives true. The rate decides only
    // for clips with video and no timecode.
    const Case cases[] = {
        {"video=0\n", false, true},                                // audio only
        {"still=1\n", true, true},                                 // a still at the default 29.97
        {"rate=25/1\n", false, false},                             // 25 fps, no timecode
        {"rate=30000/1001\n", false, true},                        // 29.97, no timecode
        {"rate=30000/1001\ntimecode=01:00:00:00\n", false, false}, // non-drop timecode at 29.97
        {"rate=30000/1001\ntimecode=01:00:00;00\n", false, true},
        {"rate=25/1\ntimecode=00:00:10;00\n", false, true}, // the source's answer decides
    };
    for (const Case& c : cases) {
        // The preference stays set for the rows after this one, until TearDown. That does not
        // disturb them, because none of them is a still.
        if (c.stillRate)
            SetStillRate(qelmediatypes::kFrameRate_VideoNTSC);
        BE::IMasterClipRef clip = ClipOf(c.settings);
        ASSERT_TRUE(clip) << c.settings;
        EXPECT_EQ(IsDropFrame(clip), c.expected) << c.settings;
    }
}

TEST_F(MediaHelpers, SourceMetadataFaceOnlyWithATimecode)
{
    BE::IMasterClipRef with = ClipOf("timecode=00:59:59;28\n");
    BE::IMasterClipRef without = ClipOf("");
    // Asks the importer instance behind the first media for the metadata interface. The query
    // gives null if the instance does not offer it, which is how a clip without timecode is told
    // apart here.
    auto face = [](const BE::IMasterClipRef& clip) {
        auto source = BE::MasterClipUtils::GetDeprecatedMedia(clip, 0)->GetImporterInstance();
        return QDR::QueryInterfaceRef<Zq::ISourceMetadata>(source.Get_NoThrow());
    };
    auto metadata = face(with);
    ASSERT_TRUE(metadata);
    // The text comes back as it was written, with the semicolon that marks drop frame.
    EXPECT_EQ(metadata->GetTimecode(), u"00:59:59;28");
    EXPECT_TRUE(metadata->IsDropFrame());
    EXPECT_FALSE(face(without));
}

TEST(RoundTimeToFrame, HalvesAwayFromZero)
{
    const FrameRate rate = qelmediatypes::kFrameRate_VideoPAL;
    const int64_t tpf = rate.GetTicksPerFrame();
    struct Case {
        double frames;
        int64_t expected;
    };
    // The rows 1.5 to 2 and 2.5 to 3 rule out rounding halves to even, and the negative halves
    // rule out rounding them upwards: -2.5 has to give -3, not -2.
    const Case cases[] = {{1.5, 2}, {-1.5, -2}, {0.4999, 0}, {2.5, 3}, {-2.5, -3}, {0.0, 0}, {3.2, 3}, {-0.4, 0}};
    for (const Case& c : cases) {
        // Frames are turned into ticks first, because RoundTimeToFrame works on tick times. For
        // 1.5 frames that is one and a half times tpf, and the result must be 2 x tpf.
        const TickTime t = TickTime::TicksToTime(int64_t(std::llround(c.frames * double(tpf))));
        EXPECT_EQ(RoundTimeToFrame(t, rate).GetTicks(), c.expected * tpf) << c.frames;
    }
    const TickTime t = TickTime::TicksToTime(12345);
    // A zero rate has no frame length to round to, so the time comes back unchanged.
    EXPECT_EQ(RoundTimeToFrame(t, qelmediatypes::kFrameRate_Zero), t);
}

// ---- output file names ----------------------------------------------------------------------------

TEST(OutputFiles, NamesFromBaseAndExtensions)
{
    struct Case {
        const char16_t* base;
        std::vector<zereviz::UTF16String> extensions;
        std::vector<zereviz::UTF16String> expected;
    };
    // A media extension replaces the one in the base name, while .xmpses is appended to the full
    // name: clip.flv gives clip.mp4 but clip.flv.xmpses. An entry such as name.m2v contributes
    // only its extension. Duplicates are kept, so the result has one name per entry, and no
    // entries give an empty list.
    const Case cases[] = {
        {u"/out/clip", {u".mp4", u".xmpses"}, {u"/out/clip.mp4", u"/out/clip.xmpses"}},
        {u"/out/clip.flv", {u".mp4", u".xmpses"}, {u"/out/clip.mp4", u"/out/clip.flv.xmpses"}},
        {u"/out/clip.flv", {}, {}},
        {u"/out/clip", {u".wav", u".wav"}, {u"/out/clip.wav", u"/out/clip.wav"}},
        {u"/out/clip.avi", {u"name.m2v"}, {u"/out/clip.m2v"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOutputFilesFromBaseNameAndExtensions(c.base, c.extensions), c.expected)
            << zereviz::utility::UTF16to8(c.base);
}

TEST(OutputFiles, PresentOnDisk)
{
    tctest::TempDir dir;
    // The file is empty, as only its existence matters.
    const std::string existing = tctest::WriteClip(dir, "there.mp4", "");
    std::vector<zereviz::UTF16String> present;
    EXPECT_FALSE(AnyFilePresentOnDisk({}, present));
    EXPECT_TRUE(present.empty());
    // One existing file among those asked for is enough for true, and the list receives just the
    // files that were found.
    EXPECT_TRUE(AnyFilePresentOnDisk({U16(dir.File("gone.mp4")), U16(existing)}, present));
    EXPECT_EQ(present, std::vector<zereviz::UTF16String>{U16(existing)});
}

} // namespace
