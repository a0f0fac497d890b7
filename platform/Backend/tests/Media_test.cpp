/*
 * Runs the media model through its factories and action executors, with a FakeImporter standing in
 * for a real source file. The helpers at the top build the usual fixtures: a clip of one video and
 * one audio stream, a sequence without tracks, and an insert that runs as an undoable action. Most
 * tests then follow one path: query an interface from the object, let it create an action, execute
 * that on the object's executor, read the state back, and step through the undo history. Undo
 * steps add up within a test, so an action added in the middle shifts the later undo counts and
 * expectations.
 */
#include "MediaDoubles.h"
#include "TestSupport.h"

#include "QDR/ClassFactory.h"

using namespace betest;
using qelmediatypes::kTime_Zero;

namespace betest {

// Note the order of the arguments: the fake takes the path first, then the length. Both streams
// get the same length, as FakeImporter reports one duration for video and audio.
BE::IMasterClipRef MakeSourceClip(double seconds, const zereviz::UTF16String& path)
{
    return MakeSourceClip(QDR::MakeObject<FakeMediaInfo>(path, seconds));
}

// Makes one media per stream over the same media information, so both share one importer. Video is
// pushed first and audio second, and the tests rely on that order when they ask for media 0 or 1.
BE::IMasterClipRef MakeSourceClip(const QDR::InterfaceRef<FakeMediaInfo>& fake)
{
    BE::Deprecated::IMediaInfoRef info(fake.Get());
    std::vector<BE::IMediaRef> media;
    for (int32_t stream = 0; stream < 2; ++stream) {
        BE::IMediaRef m;
        // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
        // After a failure the loop therefore goes on and pushes whatever is in m.
        EXPECT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, qelmediatypes::kFrameRate_VideoNTSC,
                                                                false, false, -1, stream, m),
                  0);
        media.push_back(m);
    }
    return BE::MasterClipFactory::CreateMasterClip(media, 109);
}

// The literal 2 is read back through GetFieldType and the literal 1 through the audio track
// group's GetChannelType; SequenceSettingsAndGroups checks both, so a change here has to be made
// there too.
BE::ISequenceRef MakeSequence(const zereviz::UTF16String& name)
{
    return BE::SequenceFactory::CreateSequence(name, qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
                                               qelmediatypes::kPixelAspectRatio_DVNTSC, 2,
                                               qelmediatypes::kFrameRate_Audio48000, 1, {}, {}, true);
}

// Returns the executor's result, so callers have to check for 0 themselves. A successful call
// leaves exactly one step in the sequence's undo history. The sequence may still be without
// tracks: NestedSequence passes such a one and afterwards finds its item on track 0.
QDR::Result InsertClip(const BE::ISequenceRef& sequence, const BE::IMasterClipRef& clip, TickTime time)
{
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(sequence);
    auto selection = BE::TrackItemSelectionFactory::CreateSelection(clip, sequence->GetVideoFrameRate(), {}, false);
    auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(sequence);
    // The two empty references name no target tracks; TrackIdentifiersIndicesAndMediaStart passes
    // a video track in the first of them. The last of the three flags chooses overwriting over
    // inserting, and OverwriteAndRemoveItems sets it to true.
    return executor->ExecuteAction(
        editing->CreateInsertSelectionAction(selection, time, {}, {}, false, false, false, BE::kMediaType_Video));
}

} // namespace betest

namespace {

// Looks at track 0 of the group only, so items on higher tracks don't show up. The type has to be
// one the sequence has a group for, since the group is used without a null check.
std::vector<BE::ITrackItemRef> ItemsOf(const BE::ISequenceRef& s, BE::MediaType type, int32_t list)
{
    std::vector<BE::ITrackItemRef> items;
    auto group = s->GetTrackGroup(type);
    // A new sequence from MakeSequence has no tracks, and there is no track 0 to ask then; the
    // caller gets an empty list.
    if (group->GetTrackCount() > 0)
        group->GetTrack(0)->GetTrackItems(list, items);
    return items;
}

// Takes the base interface so that sequences, master clips, projects and segment providers can all
// be passed. An object without an executor would yield an empty reference, which is why some
// callers test the result before using it.
BE::IActionExecutorRef ExecutorOf(const QDR::InterfaceRef<QDR::QDRUnknown>& object)
{
    return QDR::QueryInterfaceRef<BE::IActionExecutor>(object);
}

using Media = BackendTest;

// A sequence built through the factories holds the clip on both its video
// and audio track; the insert is one undoable step.
TEST_F(Media, SequenceWithClip)
{
    BE::IMasterClipRef clip = MakeSourceClip(2.0);
    ASSERT_TRUE(clip);
    // The clip is named after the last part of the default path /media/source.mov.
    EXPECT_EQ(clip->GetName(), u"source.mov");
    EXPECT_TRUE(clip->HasMedia(BE::kMediaType_Video));
    EXPECT_EQ(clip->GetClipCount(BE::kMediaType_Audio), 1u);

    BE::ISequenceRef seq = MakeSequence();
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
    auto exec = ExecutorOf(seq);
    ASSERT_TRUE(editing && exec);

    // Both tracks go in as one compound action, so together they count as a single undo step.
    auto add = BE::CreateCompoundAction();
    add->AddAction(editing->CreateAddTrackAction(BE::TrackFactory::CreateVideoClipTrack(seq->GetVideoFrameRate())));
    add->AddAction(editing->CreateAddTrackAction(
        BE::TrackFactory::CreateAudioClipTrack(seq->GetAudioChannelType(), seq->GetAudioFrameRate(), {})));
    ASSERT_EQ(exec->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(add)), 0);
    ASSERT_EQ(InsertClip(seq, clip, kTime_Zero), 0);

    EXPECT_EQ(seq->GetEndTime(), TickTime(2.0));
    EXPECT_EQ(seq->GetTrackGroup(BE::kMediaType_Video)->GetTrackCount(), 1u);
    // The full list holds the clip and the empty item after it.
    auto all = ItemsOf(seq, BE::kMediaType_Video, BE::kTrackItemList_All);
    // Fatal on purpose: the lines below index all[0] and all[1].
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->GetTrackItemType(), BE::kTrackItemType_Empty);
    EXPECT_FALSE(QDR::QueryInterfaceRef<BE::IClipTrackItem>(all[1]));
    auto clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(all[0]);
    ASSERT_TRUE(clipItem);
    // The way from a track item to its source: the item has a child clip, that has the clip, and
    // the clip knows its master clip.
    BE::IClipRef played = clipItem->GetChildClip()->GetClip();
    EXPECT_TRUE(played->GetMasterClip() == clip);
    EXPECT_EQ(ItemsOf(seq, BE::kMediaType_Audio, BE::kTrackItemList_Clips).size(), 1u);

    // A second insert at 1 s cuts the first clip and moves its tail on.
    ASSERT_EQ(InsertClip(seq, clip, TickTime(1.0)), 0);
    // The insert makes room instead of covering anything: 2 s that were there plus 2 s new give 4
    // s.
    EXPECT_EQ(seq->GetEndTime(), TickTime(4.0));
    auto cut = ItemsOf(seq, BE::kMediaType_Video, BE::kTrackItemList_Clips);
    ASSERT_EQ(cut.size(), 3u);
    // Sequence start, sequence end and source in point of each piece. The 2 s clip cut at 1 s
    // leaves 0 to 1 playing from source 0. The new clip fills 1 to 3 from its own start. The tail
    // lands on 3 to 4 and plays from source 1, so its in point has to move along with the cut.
    const struct {
        double start, end, in;
    } pieces[] = {{0, 1, 0}, {1, 3, 0}, {3, 4, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cut[i]->GetStart(), TickTime(pieces[i].start)) << i;
        EXPECT_EQ(cut[i]->GetEnd(), TickTime(pieces[i].end)) << i;
        EXPECT_EQ(QDR::QueryInterfaceRef<BE::IClipTrackItem>(cut[i])->GetChildClip()->GetInPoint(),
                  TickTime(pieces[i].in))
            << i;
    }

    auto history = exec->GetUndoHistory();
    // Three steps: the compound with both tracks, the first insert and the second insert.
    EXPECT_EQ(history->GetUndoCount(), 3u);
    // Takes back the second insert only, so the two halves become a single 2 s item again. The
    // next undo removes the first insert but leaves the tracks, whose own step is still done; the
    // redo then brings the first insert back.
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(seq->GetEndTime(), TickTime(2.0));
    EXPECT_EQ(ItemsOf(seq, BE::kMediaType_Video, BE::kTrackItemList_Clips).size(), 1u);
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(seq->GetEndTime(), kTime_Zero);
    ASSERT_EQ(history->Redo(), 0);
    EXPECT_EQ(seq->GetEndTime(), TickTime(2.0));
}

// The sequence's settings are the ones it was made with, and its track
// groups answer the faces of their media type only.
TEST_F(Media, SequenceSettingsAndGroups)
{
    BE::ISequenceRef seq = MakeSequence(u"Settings");
    EXPECT_EQ(seq->GetName(), u"Settings");
    EXPECT_EQ(seq->GetFrameRect(), BE::FrameRect(0, 0, 720, 480));
    EXPECT_EQ(seq->GetPixelAspectRatio(), qelmediatypes::kPixelAspectRatio_DVNTSC);
    EXPECT_EQ(seq->GetFieldType(), 2);
    EXPECT_EQ(seq->GetAudioFrameRate(), qelmediatypes::kFrameRate_Audio48000);
    auto video = seq->GetTrackGroup(BE::kMediaType_Video);
    EXPECT_TRUE(QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(video));
    EXPECT_FALSE(QDR::QueryInterfaceRef<BE::IAudioGenerator>(video));
    auto audio = seq->GetTrackGroup(BE::kMediaType_Audio);
    EXPECT_TRUE(QDR::QueryInterfaceRef<BE::IAudioGenerator>(audio));
    EXPECT_EQ(QDR::QueryInterfaceRef<BE::IAudioTrackGroup>(audio)->GetChannelType(), 1);
    // A type the sequence has no group for gives an empty reference rather than a failure code, so
    // code that passes a type it got from elsewhere has to check.
    EXPECT_FALSE(seq->GetTrackGroup(QDR::GUID()));

    // Renaming is an action; undo brings the old name back.
    auto exec = ExecutorOf(seq);
    ASSERT_EQ(exec->ExecuteAction(seq->CreateSetNameAction(u"Renamed")), 0);
    EXPECT_EQ(seq->GetName(), u"Renamed");
    ASSERT_EQ(exec->GetUndoHistory()->Undo(), 0);
    EXPECT_EQ(seq->GetName(), u"Settings");
}

// The work area and edit line keys of a sequence's property set read back,
// and a clone carries them (and its own ID).
TEST_F(Media, SequencePropertySet)
{
    BE::ISequenceRef seq = MakeSequence();
    auto props = QDR::QueryInterfaceRef<BE::IPropertyMap>(seq);
    ASSERT_TRUE(props);
    // The table holds references to the keys, so only objects that outlive it may be listed. The
    // first two values don't fit into 32 bits and the third is negative, so a narrowing or
    // unsigned store along the way would show up.
    const struct {
        const BE::Key& key;
        int64_t ticks;
    } cases[] = {{BE::kSequenceWorkInPoint, 254016000000LL},
                 {BE::kSequenceWorkOutPoint, 3 * 254016000000LL},
                 {BE::kSequenceEditLine, -1}};
    for (const auto& c : cases)
        props->SetValue(c.key, BE::SerializeableValue<int64_t>(c.ticks), true);
    // Closes the writes before the sequence is cloned; the reading loop below in turn calls
    // PrepareForRead on each map before its first GetValue.
    props->CompleteWrite(false);

    BE::ISequenceRef copy = seq->Clone();
    EXPECT_NE(copy->GetID(), seq->GetID());
    // Runs the same checks on the original and on the clone, so a clone that took the values away
    // from the original would fail as well.
    for (auto& map : {props, QDR::QueryInterfaceRef<BE::IPropertyMap>(copy)}) {
        map->PrepareForRead();
        for (const auto& c : cases) {
            // Starts at 0, a value that no case expects, so a read that leaves it untouched can't
            // pass by accident.
            BE::SerializeableValue<int64_t> v(0);
            EXPECT_TRUE(map->GetValue(c.key, v)) << c.key.ToStdString();
            EXPECT_EQ(v.GetValue(), c.ticks) << c.key.ToStdString();
        }
    }
    // The copy is its own: a change there leaves the original alone.
    QDR::QueryInterfaceRef<BE::IPropertyMap>(copy)->SetValue(BE::kSequenceEditLine, BE::SerializeableValue<int64_t>(5),
                                                             true);
    BE::SerializeableValue<int64_t> line(0);
    // The edit line of the original is still -1 although the copy now holds 5, so the two maps
    // share no storage.
    props->GetValue(BE::kSequenceEditLine, line);
    EXPECT_EQ(line.GetValue(), -1);
}

// A sequence used as a clip of another: the outer sequence lasts as long
// as the inner one, and its item leads back to the inner sequence.
TEST_F(Media, NestedSequence)
{
    BE::ISequenceRef inner = MakeSequence(u"Inner");
    ASSERT_EQ(InsertClip(inner, MakeSourceClip(3.0), kTime_Zero), 0);

    // A master clip made from a sequence instead of from media. A source factory is passed here,
    // while other tests pass an empty reference in its place and get a clip too.
    BE::IMasterClipRef nested = BE::MasterClipFactory::CreateMasterClip(
        inner, QDR::CreateClassInstanceRef<BE::ISourceFactory>(BE::kSourceFactoryClassID));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->GetName(), u"Inner");
    // Compares references, so this has to be the very same sequence and not a clone of it.
    EXPECT_TRUE(BE::MasterClipUtils::GetSequence(nested) == inner);
    // No file media stands behind such a clip, so code that wants media from any master clip has
    // to cope with an empty result.
    EXPECT_FALSE(BE::MasterClipUtils::GetDeprecatedMedia(nested));

    BE::ISequenceRef outer = MakeSequence(u"Outer");
    ASSERT_EQ(InsertClip(outer, nested, kTime_Zero), 0);
    EXPECT_EQ(outer->GetEndTime(), TickTime(3.0));
    auto items = ItemsOf(outer, BE::kMediaType_Video, BE::kTrackItemList_Clips);
    ASSERT_EQ(items.size(), 1u);
    // Walks from the item in the outer sequence to its master clip; the sequence found from there
    // is again the inner one itself.
    auto master = QDR::QueryInterfaceRef<BE::IClipTrackItem>(items[0])->GetChildClip()->GetClip()->GetMasterClip();
    EXPECT_TRUE(BE::MasterClipUtils::GetSequence(master) == inner);
    // A clip of a plain source is no sequence clip.
    EXPECT_FALSE(BE::MasterClipUtils::GetSequence(MakeSourceClip(1.0)));
}

// Frame blending and scale-to-frame-size of a clip are undoable actions.
TEST_F(Media, VideoClipOptions)
{
    BE::IMasterClipRef clip = MakeSourceClip(1.0);
    // The options sit on the clip inside the master clip, not on the master clip. The audio clip
    // has no such interface, so the query below comes back empty.
    auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(clip->GetClip(BE::kMediaType_Video, 0));
    ASSERT_TRUE(options);
    EXPECT_FALSE(QDR::QueryInterfaceRef<BE::IVideoClipOptions>(clip->GetClip(BE::kMediaType_Audio, 0)));
    // The master clip has its own executor and history; no sequence is involved in this test.
    auto exec = ExecutorOf(clip);
    ASSERT_EQ(exec->ExecuteAction(options->CreateSetFrameBlendingAction(true)), 0);
    ASSERT_EQ(exec->ExecuteAction(options->CreateSetScaleToFrameSizeAction(true)), 0);
    EXPECT_TRUE(options->GetFrameBlending());
    EXPECT_TRUE(options->GetScaleToFrameSize());
    // The two options were set in separate steps, so one undo takes back only the later one:
    // scaling goes off while blending stays on.
    exec->GetUndoHistory()->Undo();
    EXPECT_FALSE(options->GetScaleToFrameSize());
    EXPECT_TRUE(options->GetFrameBlending());
}

// Interpretation of a source: pulldown removal, a rate override and the
// duration that follows from them; every change undoes.
TEST_F(Media, SourceInterpretation)
{
    BE::IMasterClipRef clip = MakeSourceClip(1.001); // 30 NTSC frames
    BE::IVideoSourceRef video = BE::MasterClipUtils::GetDeprecatedMedia(clip, 0)->GetVideoSource();
    ASSERT_TRUE(video);
    // Media 1 is the audio stream and has no video source. Index 2 lies past the last media and
    // gives an empty reference.
    EXPECT_FALSE(BE::MasterClipUtils::GetDeprecatedMedia(clip, 1)->GetVideoSource());
    EXPECT_FALSE(BE::MasterClipUtils::GetDeprecatedMedia(clip, 2));
    EXPECT_EQ(video->GetFrameRate(), qelmediatypes::kFrameRate_VideoNTSC);

    auto exec = ExecutorOf(clip);
    ASSERT_EQ(exec->ExecuteAction(video->CreateSetRemovePulldownAction(true)), 0);
    EXPECT_EQ(video->GetFrameRate(), qelmediatypes::kFrameRate_23976);
    // The frame count stays and the rate changes: 30 frames at 24000/1001 per second last 30 *
    // 1001 / 24000 = 1.25125 s, against 1.001 s at the NTSC rate.
    EXPECT_EQ(video->GetDuration(), TickTime(1.25125));
    // Pulldown removal is still switched on here, yet the override decides the rate reported.
    // GetOriginalFrameRate goes on naming the file's rate through both changes.
    ASSERT_EQ(exec->ExecuteAction(video->CreateSetFrameRateAction(true, qelmediatypes::kFrameRate_VideoPAL)), 0);
    EXPECT_EQ(video->GetFrameRate(), qelmediatypes::kFrameRate_VideoPAL);
    EXPECT_EQ(video->GetOriginalFrameRate(), qelmediatypes::kFrameRate_VideoNTSC);
    ASSERT_EQ(exec->ExecuteAction(video->CreateSetFieldTypeAction(true, 0)), 0);
    EXPECT_EQ(video->GetFieldType(), 0);

    auto history = exec->GetUndoHistory();
    // Takes back the three changes above, whatever their number. The fatal check inside also ends
    // the loop if an undo fails and leaves its step in the history, which would otherwise repeat
    // without end.
    while (history->CanUndo())
        ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(video->GetFrameRate(), qelmediatypes::kFrameRate_VideoNTSC);
    // The 2 is what the fake's lower-field-first setting reads back as; the override of 0 is gone.
    EXPECT_EQ(video->GetFieldType(), 2);
    EXPECT_EQ(video->GetDuration(), TickTime(1.001));

    // Bad streams and media information without an importer are refused.
    BE::IMediaRef none;
    BE::Deprecated::IMediaInfoRef info(new FakeMediaInfo(u"/x", 1.0));
    // The fake has streams 0 and 1, so 2 is the first index past the end and -1 lies before the
    // start. Both calls share one output, and the check after them shows that neither filled it.
    EXPECT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, {}, false, false, -1, 2, none),
              BE::Deprecated::MediaFactory::kResultBadStream);
    EXPECT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, {}, false, false, -1, -1, none),
              BE::Deprecated::MediaFactory::kResultBadStream);
    EXPECT_FALSE(none);
}

// The interpretation faces report the file's values beside the overrides
// set through the source's actions; the media as a whole answers its stream
// by type, the clip its content type and its content's proxies.
TEST_F(Media, InterpretationFacesAndContent)
{
    BE::IMasterClipRef clip = MakeSourceClip(1.001);
    BE::IMediaRef first = BE::MasterClipUtils::GetDeprecatedMedia(clip, 0);
    auto media = QDR::QueryInterfaceRef<BE::Deprecated::IMedia>(first);
    ASSERT_TRUE(media);
    // Each media answers for its own stream type only: the video one has no audio stream and the
    // audio one no video stream, although both come from the same source.
    EXPECT_TRUE(media->GetStream(BE::kMediaType_Video));
    EXPECT_FALSE(media->GetStream(BE::kMediaType_Audio));
    EXPECT_FALSE(media->IsStillImage());
    EXPECT_TRUE(media->IsFrameRateChangeable());
    auto audio = QDR::QueryInterfaceRef<BE::Deprecated::IMedia>(BE::MasterClipUtils::GetDeprecatedMedia(clip, 1));
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->GetStream(BE::kMediaType_Video));
    EXPECT_FALSE(audio->IsFrameRateChangeable());

    // The stream the media hands out also carries the interpretation, and the frame rate part is a
    // further interface reached from it.
    auto stream = QDR::QueryInterfaceRef<BE::IVideoStreamInterpretation>(media->GetStream(BE::kMediaType_Video));
    ASSERT_TRUE(stream);
    auto rate = QDR::QueryInterfaceRef<BE::IFrameRateInterpretation>(stream);
    ASSERT_TRUE(rate);
    BE::IVideoSourceRef video = first->GetVideoSource();
    auto exec = ExecutorOf(clip);
    // The three overriding values all differ from what the file reports (NTSC rate, DV NTSC
    // pixels, field type 2), so a getter that mixed up the file's value and the override would be
    // caught.
    ASSERT_EQ(exec->ExecuteAction(video->CreateSetFrameRateAction(true, qelmediatypes::kFrameRate_VideoPAL)), 0);
    ASSERT_EQ(exec->ExecuteAction(video->CreateSetPixelAspectRatioAction(true, {6, 5})), 0);
    ASSERT_EQ(exec->ExecuteAction(video->CreateSetFieldTypeAction(true, 1)), 0);
    ASSERT_EQ(exec->ExecuteAction(video->CreateSetIgnoreAlphaAction(true)), 0);
    EXPECT_TRUE(rate->IsFrameRateOverridden());
    EXPECT_EQ(rate->GetFileFrameRate(), qelmediatypes::kFrameRate_VideoNTSC);
    EXPECT_EQ(rate->GetOverridingFrameRate(), qelmediatypes::kFrameRate_VideoPAL);
    EXPECT_TRUE(stream->IsPixelAspectRatioOverridden());
    EXPECT_EQ(stream->GetFilePixelAspectRatio(), qelmediatypes::kPixelAspectRatio_DVNTSC);
    EXPECT_EQ(stream->GetOverridingPixelAspectRatio(), qelmediatypes::PixelAspectRatio(6, 5));
    EXPECT_TRUE(stream->IsFieldTypeOverridden());
    EXPECT_EQ(stream->GetFileFieldType(), 2);
    EXPECT_EQ(stream->GetOverridingFieldType(), 1);
    EXPECT_TRUE(stream->IsAlphaIgnored());
    // Ignoring alpha and inverting it are separate settings; only the first was set above.
    EXPECT_FALSE(stream->IsAlphaInverted());
    EXPECT_FALSE(stream->IsPulldownRemovable());
    // The frames stay: 30 of them at 25 fps.
    EXPECT_EQ(media->GetMediaDuration(), TickTime(1.2));

    // The content type is 1 for a clip of file media and 0 for an empty reference, which is
    // accepted as input. The clip of a sequence further down gives 2.
    EXPECT_EQ(BE::MasterClipUtils::GetContentType(clip), 1);
    EXPECT_EQ(BE::MasterClipUtils::GetContentType({}), 0);
    auto content = BE::MasterClipUtils::GetContent(clip, BE::kMediaType_Video);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->HasProxies());
    auto nested = BE::MasterClipFactory::CreateMasterClip(MakeSequence(u"Nested"), {});
    EXPECT_EQ(BE::MasterClipUtils::GetContentType(nested), 2);
}

// A keyframed parameter takes different values at two times, is
// interpolated between them, and undo brings back the single value.
TEST_F(Media, ComponentKeyframes)
{
    // The default of 100 checked further down comes from FakeFilter::GetParameterDefault for index
    // 0.
    BE::IComponentRef component = BE::ComponentFactory::CreateVideoFilterComponent(BE::IVideoFilterRef(new FakeFilter));
    ASSERT_TRUE(component);
    EXPECT_EQ(component->GetMatchName(), QDR::ImmutableString("Test.Filter"));
    ASSERT_EQ(component->GetParamCount(), 2u);
    BE::IComponentParamRef scale = component->GetParam(0);
    EXPECT_EQ(scale->GetValueType(), Kvx::kValueType_Float);
    EXPECT_EQ(scale->GetName(), u"Scale");
    // The downcast is valid only because parameter 0 holds floats; calling this for the point
    // parameter would be undefined behaviour. The keyframe is kept in a local until its number has
    // been copied out.
    auto valueAt = [&](double seconds) {
        auto v = scale->GetValueAtTime(TickTime(seconds));
        return static_cast<Kvx::Keyframe<float>&>(*v).GetValue();
    };
    EXPECT_FLOAT_EQ(valueAt(5.0), 100.0f);

    // The sequence only lends its executor and history. The component belongs to no sequence, so
    // its actions can be run by an executor that knows nothing about it.
    BE::IActionExecutorRef exec = ExecutorOf(MakeSequence());
    // The parts run in the order they are added, so the parameter already varies over time when
    // its keyframes arrive. All three make up one undo step.
    auto compound = BE::CreateCompoundAction();
    compound->AddAction(scale->CreateSetTimeVaryingAction(true));
    compound->AddAction(scale->CreateSetKeyframeAction(Kvx::Keyframe<float>(TickTime(0.0), 10.0f)));
    compound->AddAction(scale->CreateSetKeyframeAction(Kvx::Keyframe<float>(TickTime(2.0), 30.0f)));
    ASSERT_EQ(exec->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(compound)), 0);
    // Two and not three: no keyframe with the default of 100 remains beside those set at 0 s and 2
    // s.
    EXPECT_EQ(scale->GetKeyframeCount(), 2u);

    // Linear from 10 at 0 s to 30 at 2 s: 1 s gives 10 + 20 * 0.5 = 20, and 1.5 s gives 10 + 20 *
    // 0.75 = 25. Before the first keyframe and after the last one, the nearest value holds.
    const struct {
        double at;
        float value;
    } cases[] = {{-1.0, 10.0f}, {0.0, 10.0f}, {1.0, 20.0f}, {1.5, 25.0f}, {2.0, 30.0f}, {9.0, 30.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(valueAt(c.at), c.value) << "at " << c.at;

    // A hold keyframe keeps its value up to the next one.
    Kvx::Keyframe<float> hold(TickTime(0.0), 10.0f);
    hold.SetTemporalInterpolation(Kvx::kKeyframeInterpolation_Hold);
    // A keyframe set at a time that already has one takes its place. At 1.5 s the value is now 10,
    // where the linear curve gave 25.
    ASSERT_EQ(exec->ExecuteAction(scale->CreateSetKeyframeAction(hold)), 0);
    EXPECT_FLOAT_EQ(valueAt(1.5), 10.0f);

    // Without time variation one keyframe at zero remains.
    ASSERT_EQ(exec->ExecuteAction(scale->CreateSetTimeVaryingAction(false)), 0);
    EXPECT_EQ(scale->GetKeyframeCount(), 1u);
    // The keyframe that remains carries the 10 from 0 s, neither the 30 from 2 s nor the default
    // of 100.
    EXPECT_FLOAT_EQ(valueAt(1.5), 10.0f);

    auto history = exec->GetUndoHistory();
    while (history->CanUndo())
        ASSERT_EQ(history->Undo(), 0);
    EXPECT_FALSE(scale->IsTimeVarying());
    EXPECT_FLOAT_EQ(valueAt(1.0), 100.0f);
    // A keyframe of another type makes no action.
    EXPECT_FALSE(scale->CreateSetKeyframeAction(Kvx::Keyframe<double>(kTime_Zero, 1.0)));
}

// Components join a track item's chain through actions; the video-filter
// face hands the sequence and the clip item on to the filter; the disabled
// state makes the renderer skip it.
TEST_F(Media, ComponentChain)
{
    BE::ISequenceRef seq = MakeSequence();
    ASSERT_EQ(InsertClip(seq, MakeSourceClip(1.0), kTime_Zero), 0);
    // at() throws on an empty list, so a failed insert ends the test here instead of reading past
    // the end.
    auto item = ItemsOf(seq, BE::kMediaType_Video, BE::kTrackItemList_Clips).at(0);
    auto chain = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(item)->GetComponentChain();
    ASSERT_TRUE(chain);

    // The test keeps its own reference to the filter so that it can look at what the component
    // passes on to it.
    QDR::InterfaceRef<FakeFilter> filter(new FakeFilter("Test.Motion"));
    BE::IComponentRef component = BE::ComponentFactory::CreateVideoFilterComponent(BE::IVideoFilterRef(filter.Get()));
    // Set directly and not through an action, so it leaves no undo step and isn't taken back by
    // the undos below.
    component->SetIntrinsic(true);
    EXPECT_TRUE(component->IsIntrinsic());
    auto face = QDR::QueryInterfaceRef<BE::IVideoFilterComponent>(component);
    ASSERT_TRUE(face);

    // Handing over the sequence, handing over the clip item and joining the chain form one step,
    // so a single undo reverses all three.
    auto compound = BE::CreateCompoundAction();
    compound->AddAction(face->CreateSetSequenceAction(seq));
    compound->AddAction(face->CreateSetClipTrackItemAction(QDR::QueryInterfaceRef<BE::IClipTrackItem>(item)));
    compound->AddAction(chain->CreateAddComponentAction(component));
    auto exec = ExecutorOf(seq);
    ASSERT_EQ(exec->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(compound)), 0);
    EXPECT_EQ(chain->GetComponentCount(), 1u);
    EXPECT_TRUE(filter->GetOwnerItem() == seq);
    EXPECT_TRUE(face->GetSequence() == seq);
    // The two references have different interface types, so identity is tested on the object
    // rather than by comparing them with ==.
    EXPECT_TRUE(QDR::IsSameObject(filter->GetClipTrackItem().Get_NoThrow(), item.Get_NoThrow()));

    EXPECT_FALSE(component->ShouldSkip());
    ASSERT_EQ(exec->ExecuteAction(component->CreateSetDisabledAction(true)), 0);
    EXPECT_TRUE(component->ShouldSkip());

    // The first undo enables the component again, the second reverses the compound. The sequence
    // is still alive at this point, so the filter's empty owner comes from the undo and not from
    // an expired weak reference.
    ASSERT_EQ(exec->GetUndoHistory()->Undo(), 0);
    ASSERT_EQ(exec->GetUndoHistory()->Undo(), 0);
    EXPECT_EQ(chain->GetComponentCount(), 0u);
    EXPECT_FALSE(filter->GetOwnerItem());

    // An offline component has parameters of the kinds given and no filter.
    BE::IComponentRef offline =
        BE::ComponentFactory::CreateOfflineVideoFilterComponent("Missing", 2, {{6, false}, {7, false}});
    EXPECT_TRUE(offline->IsOffline());
    // Skipped although nobody disabled it: being offline is enough.
    EXPECT_TRUE(offline->ShouldSkip());
    EXPECT_EQ(offline->GetParam(1)->GetParameterKind(), 7);
    EXPECT_FALSE(QDR::QueryInterfaceRef<BE::IVideoFilterComponent>(offline));
}

// Colour parameters carry every 8-bit channel value through unchanged.
TEST_F(Media, ColorParameterRoundTrip)
{
    // Covers both ends of the range, their neighbours and the middle. For v = 127 the channels are
    // red 127, green 128 and blue 63.5.
    for (float v : {0.0f, 1.0f, 127.0f, 128.0f, 254.0f, 255.0f}) {
        uint64_t color = 0;
        BE::ConvertValueToColorParameter(255.0f, v, 255.0f - v, v / 2, color);
        float a, r, g, b;
        BE::ConvertColorParameterToValue(color, a, r, g, b);
        // Truncating makes this strict on both sides. A channel that came back as 126.99 would
        // read 126 and fail, and the blue of 63.5 has to stay below 64.
        EXPECT_EQ(int(a), 255);
        EXPECT_EQ(int(r), int(v));
        EXPECT_EQ(int(g), int(255.0f - v));
        EXPECT_EQ(int(b), int(v / 2));
    }
}

// Cue markers and DVD markers go in, move, change and come out through
// their actions, and every step undoes.
TEST_F(Media, MarkersRoundTrip)
{
    BE::ISequenceRef seq = MakeSequence();
    auto exec = ExecutorOf(seq);
    BE::IMarkersRef markers = QDR::QueryInterfaceRef<BE::IMarkerOwner>(seq)->GetMarkers();
    ASSERT_TRUE(markers);

    BE::IMarkerRef late = BE::MarkerFactory::CreateGlimmerCueMarker(TickTime(2.0), u"late");
    // The third argument is the length: the marker covers 1 s to 1.5 s, which the lookup at 1.25 s
    // below depends on.
    BE::IMarkerRef early =
        BE::MarkerFactory::CreateMarker(u"early", TickTime(1.0), TickTime(0.5), 1.0, kTime_Zero, u"a comment");
    auto cue = QDR::QueryInterfaceRef<BE::IGlimmerCueMarker>(late);
    ASSERT_TRUE(cue && cue->HasCueData());
    // An ordinary marker answers the cue interface as well, so having the interface doesn't prove
    // that there is cue data; HasCueData does.
    EXPECT_FALSE(QDR::QueryInterfaceRef<BE::IGlimmerCueMarker>(early)->HasCueData());

    // The data handed out is a copy: only the action changes the marker.
    BE::IGlimmerCueMarkerDataRef data = cue->GetCueData();
    data->SetNavigation(true);
    // The same name twice on purpose: the parameters are a list and not a map, and both entries
    // are still there after the action.
    data->SetParameters({{u"k", u"v"}, {u"k", u"w"}});
    EXPECT_FALSE(cue->GetCueData()->IsNavigation());

    // The later marker is added first, so the order checked below has to come from the marker list
    // and not from the order of adding.
    auto add = BE::CreateCompoundAction();
    add->AddAction(markers->CreateAddMarkerAction(late));
    add->AddAction(markers->CreateAddMarkerAction(early));
    add->AddAction(cue->CreateSetCueDataAction(data));
    ASSERT_EQ(exec->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(add)), 0);
    std::vector<BE::IMarkerRef> list;
    markers->GetMarkers(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0] == early); // time order
    EXPECT_TRUE(cue->GetCueData()->IsNavigation());
    EXPECT_EQ(cue->GetCueData()->GetParameters().size(), 2u);
    // The list still holds two markers from the call before and has one afterwards, so the call
    // replaces its contents instead of appending.
    markers->GetMarkersAtTime(TickTime(1.25), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0] == early);

    // Adding a marker twice fails and leaves the list as it was.
    EXPECT_LT(exec->ExecuteAction(markers->CreateAddMarkerAction(late)), 0);
    EXPECT_EQ(markers->GetMarkerCount(), 2u);

    // Moves the marker from 2 s to 0.5 s, ahead of the one at 1 s, which is why it comes first in
    // the next listing.
    ASSERT_EQ(exec->ExecuteAction(markers->CreateMoveMarkerAction(late, TickTime(0.5))), 0);
    ASSERT_EQ(exec->ExecuteAction(late->CreateSetNameAction(u"moved")), 0);
    auto props = QDR::QueryInterfaceRef<BE::IMarkerPropertyActions>(late);
    ASSERT_EQ(exec->ExecuteAction(props->CreateSetValueAction("Zq.Marker.TextName",
                                                              BE::SerializeableValue<zereviz::UTF16String>(u"text"))),
              0);
    markers->GetMarkers(list);
    EXPECT_TRUE(list[0] == late);
    EXPECT_EQ(late->GetName(), u"moved");
    BE::SerializeableValue<zereviz::UTF16String> text;
    EXPECT_TRUE(QDR::QueryInterfaceRef<BE::IPropertyMap>(late)->GetValue("Zq.Marker.TextName", text));
    EXPECT_EQ(text.GetValue(), u"text");

    ASSERT_EQ(exec->ExecuteAction(markers->CreateRemoveAllMarkersAction()), 0);
    EXPECT_EQ(markers->GetMarkerCount(), 0u);

    // The refused second add recorded no step, so exactly five undos lead back to the start:
    // remove all, text name, name, move and the compound.
    auto history = exec->GetUndoHistory();
    ASSERT_EQ(history->Undo(), 0); // remove all
    ASSERT_EQ(history->Undo(), 0); // text name
    // Undoing the first write of a property removes the key itself; it doesn't leave an empty
    // value behind.
    EXPECT_FALSE(QDR::QueryInterfaceRef<BE::IPropertyMap>(late)->HasKey("Zq.Marker.TextName"));
    ASSERT_EQ(history->Undo(), 0); // name
    ASSERT_EQ(history->Undo(), 0); // move
    EXPECT_EQ(late->GetName(), u"late");
    EXPECT_EQ(late->GetStartTime(), TickTime(2.0));
    ASSERT_EQ(history->Undo(), 0); // the compound
    EXPECT_EQ(markers->GetMarkerCount(), 0u);
    // The cue data went back together with the markers, as its change was part of the same
    // compound. The reference to the marker stays usable after it has left the list.
    EXPECT_FALSE(cue->GetCueData()->IsNavigation());
    // Redoes the compound only, so the markers are back at 2 s and 1 s with their first names. The
    // clone at the end relies on that state.
    ASSERT_EQ(history->Redo(), 0);
    EXPECT_EQ(markers->GetMarkerCount(), 2u);
    EXPECT_TRUE(cue->GetCueData()->IsNavigation());

    // DVD markers of the sequence.
    auto dvdFace = QDR::QueryInterfaceRef<BE::ISequenceDVDMarkers>(seq);
    ASSERT_TRUE(dvdFace);
    BE::IDVDMarkersRef dvd = dvdFace->GetDVDMarkers();
    BE::IDVDMarkerRef scene =
        BE::MarkerFactory::CreateDVDMarker(u"Scene 1", TickTime(3.0), BE::DVDMarkerTypes::kDVDMarkerType_Scene);
    BE::IDVDMarkerRef menu =
        BE::MarkerFactory::CreateDVDMarker(u"Menu", TickTime(4.0), BE::DVDMarkerTypes::kDVDMarkerType_MainMenu);
    ASSERT_EQ(exec->ExecuteAction(dvd->CreateAddDVDMarkerAction(scene)), 0);
    ASSERT_EQ(exec->ExecuteAction(dvd->CreateAddDVDMarkerAction(menu)), 0);
    // Moves the menu from 4 s to 1 s, in front of the scene at 3 s, so the order of the list turns
    // round.
    ASSERT_EQ(exec->ExecuteAction(dvd->CreateMoveDVDMarkerAction(menu, TickTime(1.0))), 0);
    ASSERT_EQ(exec->ExecuteAction(scene->CreateSetDVDMarkerTypeAction(BE::DVDMarkerTypes::kDVDMarkerType_StopPoint)),
              0);
    std::vector<BE::IDVDMarkerRef> dvds;
    dvd->GetDVDMarkers(dvds);
    ASSERT_EQ(dvds.size(), 2u);
    EXPECT_TRUE(dvds[0] == menu);
    EXPECT_EQ(scene->GetDVDMarkerType(), BE::DVDMarkerTypes::kDVDMarkerType_StopPoint);
    // The first undo restores the scene's type and the second moves the menu back to 4 s. Both
    // markers stay, as each add was a step of its own.
    ASSERT_EQ(history->Undo(), 0);
    ASSERT_EQ(history->Undo(), 0);
    dvd->GetDVDMarkers(dvds);
    EXPECT_TRUE(dvds[0] == scene);
    EXPECT_EQ(scene->GetDVDMarkerType(), BE::DVDMarkerTypes::kDVDMarkerType_Scene);

    // A clone has copies of the markers.
    BE::ISequenceRef copy = seq->Clone();
    BE::IMarkersRef copied = QDR::QueryInterfaceRef<BE::IMarkerOwner>(copy)->GetMarkers();
    copied->GetMarkers(list);
    ASSERT_EQ(list.size(), 2u);
    // A different object under the same name: the copy's marker can change without touching the
    // original.
    EXPECT_FALSE(list[0] == early);
    EXPECT_EQ(list[0]->GetName(), u"early");
    EXPECT_EQ(QDR::QueryInterfaceRef<BE::ISequenceDVDMarkers>(copy)->GetDVDMarkers()->GetDVDMarkerCount(), 2u);
}

// An action and a compound action undone and redone; a failing part of a
// compound undoes the parts before it; a new step drops the redo list.
TEST_F(Media, ActionsUndoRedo)
{
    // Declared before the executor, so it outlives the history, whose actions hold a reference to
    // it.
    int value = 0;
    // Makes an action that sets the value and can put the previous one back. The old value sits in
    // shared storage because do and undo are two separate closures. It is saved when the action
    // runs and not when it is made: in the compound below setTo(3) has to remember 2, a value that
    // doesn't exist until setTo(2) has run.
    auto setTo = [&value](int v) {
        auto old = std::make_shared<int>();
        return BE::CreateFunctionAction(
            [&value, v, old] {
                *old = value;
                value = v;
                return QDR::kSuccess;
            },
            [&value, old] {
                value = *old;
                return QDR::kSuccess;
            });
    };
    auto failing = BE::CreateFunctionAction([] { return BE::kResultActionFailed; }, {});

    auto executor = QDR::CreateClassInstanceRef<BE::IExecutor>(BE::kExecutorClassID);
    ASSERT_TRUE(executor);
    auto history = QDR::QueryInterfaceRef<BE::IUndoHistory>(executor);
    auto props = QDR::CreateClassInstanceRef<BE::IPropertyMap>(BE::kPropertyMapClassID);
    // The description travels in the property map given to Execute, and the history reports it for
    // the step.
    props->SetValue(BE::kActionPropertyDescription, BE::SerializeableValue<zereviz::UTF16String>(u"Set One"), false);
    ASSERT_EQ(executor->Execute(setTo(1), props), 0);
    EXPECT_EQ(history->GetUndoDescription(), u"Set One");

    auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    ASSERT_TRUE(compound && compound->IsEmpty());
    compound->AddAction(setTo(2));
    compound->AddAction(nullptr); // skipped
    compound->AddAction(setTo(3));
    // The null action isn't counted.
    EXPECT_EQ(compound->GetActionCount(), 2u);
    ASSERT_EQ(executor->Execute(QDR::QueryInterfaceRef<BE::IAction>(compound), {}), 0);
    EXPECT_EQ(value, 3);

    // The parts have to be undone last first: setTo(3) restores 2, then setTo(2) restores 1. In
    // forward order the value would end at 2, which the check for 1 would catch.
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(history->Redo(), 0);
    EXPECT_EQ(value, 3);
    ASSERT_EQ(history->Undo(), 0);
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(history->Undo(), BE::kResultNothingToUndo);
    // Both steps are still there to be redone: the single action and the compound.
    EXPECT_EQ(history->GetRedoCount(), 2u);

    // All or nothing.
    auto broken = BE::CreateCompoundAction();
    broken->AddAction(setTo(7));
    broken->AddAction(failing);
    // The first part sets 7, the second fails, and the first is undone before the failure is
    // returned, so the value is 0 again.
    EXPECT_EQ(executor->Execute(QDR::QueryInterfaceRef<BE::IAction>(broken), {}), BE::kResultActionFailed);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(history->GetRedoCount(), 2u); // a failed step records nothing

    // The first new step that succeeds after the undos; it makes both redo steps unreachable.
    ASSERT_EQ(executor->Execute(setTo(9), {}), 0);
    EXPECT_EQ(history->GetRedoCount(), 0u);
    EXPECT_EQ(history->Redo(), BE::kResultNothingToRedo);

    // Without undo nothing is recorded.
    ASSERT_EQ(executor->ExecuteWithoutUndo(setTo(4), false, nullptr), 0);
    EXPECT_EQ(value, 4);
    // The one step is setTo(9); the value of 4 has no entry in the history.
    EXPECT_EQ(history->GetUndoCount(), 1u);
    // A null action is reported as a failure and not skipped, unlike a null part added to a
    // compound.
    EXPECT_LT(executor->Execute(nullptr, {}), 0);

    // An action done once cannot be done again before it is undone.
    auto once = setTo(5);
    ASSERT_EQ(once->Do(), 0);
    EXPECT_LT(once->Do(), 0);
    // Asks for an undo without any Do before it, so the answer is about the state of the action
    // and not about its empty functions.
    EXPECT_EQ(BE::CreateFunctionAction({}, {})->Undo(), BE::kResultActionNotDone);
}

// A data lock (as every export takes it) keeps a sequence from changing;
// the lock reached through the track group's segments is the sequence's.
TEST_F(Media, DataLock)
{
    BE::ISequenceRef seq = MakeSequence();
    auto exec = ExecutorOf(seq);
    // Starts from the video track group to show that its segments lead to an executor too, and
    // that this one has the same lock as the sequence.
    auto segments = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(seq->GetTrackGroup(BE::kMediaType_Video));
    BE::IDataLockRef lock = ExecutorOf(segments)->GetDataLock();
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock == exec->GetDataLock());

    // Runs before the lock is taken so that there is a step to undo. The refusal of Undo below
    // then comes from the lock and not from an empty history.
    ASSERT_EQ(exec->ExecuteAction(seq->CreateSetNameAction(u"A")), 0);
    intptr_t token = 0, second = 0;
    // Locks add up, and each holder gets a token of its own. The sequence can change again only
    // once both tokens have been given back.
    ASSERT_TRUE(lock->Lock({}, &token));
    ASSERT_TRUE(lock->Lock({}, &second));
    EXPECT_NE(token, second);
    EXPECT_EQ(exec->ExecuteAction(seq->CreateSetNameAction(u"B")), BE::kResultDataLocked);
    EXPECT_EQ(exec->GetUndoHistory()->Undo(), BE::kResultDataLocked);
    EXPECT_EQ(seq->GetName(), u"A");

    lock->Unlock(token);
    lock->Unlock(token); // spent: unlocks nothing more
    // The first token was handed in twice, yet the lock of the second holder remains. A plain
    // counter would have reached zero here.
    EXPECT_TRUE(lock->IsLocked());
    lock->Unlock(second);
    EXPECT_FALSE(lock->IsLocked());
    ASSERT_EQ(exec->ExecuteAction(seq->CreateSetNameAction(u"B")), 0);
    EXPECT_EQ(seq->GetName(), u"B");
    // Without a place to store the token the lock is refused, as nobody could release it later.
    EXPECT_FALSE(lock->Lock({}, nullptr));
}

// The reserved executor slots answer "not supported" and the action slot
// runs with both flags off without recording.
TEST_F(Media, ExecutorFlags)
{
    BE::ISequenceRef seq = MakeSequence();
    auto exec = ExecutorOf(seq);
    EXPECT_EQ(exec->Reserved8(), QDR::kResultNotSupported);
    // The action itself takes effect as usual; with both flags false it just leaves no entry in
    // the undo history, so it can't be taken back from there.
    ASSERT_EQ(exec->ExecuteAction(seq->CreateSetNameAction(u"X"), false, false), 0);
    EXPECT_EQ(exec->GetUndoHistory()->GetUndoCount(), 0u);
    ASSERT_EQ(exec->ExecuteAction(seq->CreateSetNameAction(u"Y"), true, true), 0);
    EXPECT_EQ(exec->GetUndoHistory()->GetUndoCount(), 1u);
}

// Projects by name with their settings and items; the file preparation
// refuses paths that cannot be written.
TEST_F(Media, ProjectsAndServices)
{
    auto backend = BE::GetBackend();
    auto settings = QDR::CreateClassInstanceRef<BE::IProjectSettings>(BE::kProjectSettingsClassID);
    ASSERT_TRUE(settings);
    // GetVideoSettings hands out a copy. Changes reach the project settings only through
    // SetVideoSettings, so leaving out that call would lose the 640 x 360 frame without an error.
    auto video = settings->GetVideoSettings();
    video->SetFrameRect(BE::FrameRect(0, 0, 640, 360));
    EXPECT_EQ(settings->GetVideoSettings()->GetFrameRect().right, 720); // a copy until stored
    settings->SetVideoSettings(video);
    auto audio = QDR::CreateClassInstanceRef<BE::IAudioSettings>(BE::kAudioSettingsClassID);
    audio->SetFrameRate(qelmediatypes::kFrameRate_Audio44100);
    audio->SetChannelType(0);
    settings->SetAudioSettings(audio);

    BE::IProjectRef project;
    // From here the project goes by its name: a second one under the same name is refused, and the
    // lookup returns the same object.
    ASSERT_EQ(backend->CreateProject(project, u"Untitled", settings), 0);
    BE::IProjectRef again;
    EXPECT_EQ(backend->CreateProject(again, u"Untitled", settings), BE::kResultProjectExists);
    EXPECT_TRUE(backend->GetProject(u"Untitled") == project);
    // The project was created with the stored settings, so it reports the changed width of 640 and
    // not the default of 720.
    EXPECT_EQ(project->GetSettings()->GetVideoSettings()->GetFrameRect().right, 640);
    EXPECT_EQ(project->GetSettings()->GetAudioSettings()->GetChannelType(), 0);

    auto selection = QDR::CreateClassInstanceRef<BE::IProjectItemSelection>(BE::kProjectItemSelectionClassID);
    BE::IMasterClipRef nested = BE::MasterClipFactory::CreateMasterClip(MakeSequence(u"Dump"), {});
    selection->AddItem(BE::ProjectItemFactory::CreateClipProjectItem(nested));
    ASSERT_EQ(ExecutorOf(project)->ExecuteAction(selection->CreateAddToProjectAction(project)), 0);
    std::vector<BE::IProjectItemRef> items;
    project->GetItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetName(), u"Dump");
    ASSERT_EQ(project->SaveDebugText(PathOf("project.txt")), 0);
    // Looks for the beginning of the entry only, so the rest of the line can change without
    // breaking the test.
    EXPECT_NE(ReadText("project.txt").find("Item: Dump (sequence"), std::string::npos);

    // Closing removes the name, so the second call no longer finds a project.
    EXPECT_EQ(backend->CloseProject(u"Untitled"), 0);
    EXPECT_EQ(backend->CloseProject(u"Untitled"), BE::kResultKeyNotFound);

    auto prep = backend->GetFilePreparation();
    ASSERT_TRUE(prep);
    const struct {
        zereviz::UTF16String path;
        bool ok;
    } cases[] = {{PathOf("out.mov"), true}, {u"", false}, {PathOf("missing/out.mov"), false}, {PathOf(""), false}};
    // Only the sign of the result counts, negative being a refusal; the failing cases may return
    // different codes.
    for (const auto& c : cases)
        EXPECT_EQ(prep->PrepareToWrite(c.path) >= 0, c.ok) << zereviz::utility::UTF16to8(c.path);
    // One entry in all, although the same path also went through PrepareToWrite successfully
    // before.
    prep->FileWritten(PathOf("out.mov"));
    EXPECT_EQ(prep->GetWrittenFiles().size(), 1u);

    auto cache = backend->GetMediaCacheSettings();
    EXPECT_NE(cache->GetMediaCacheFolder().find(u"MediaCache"), zereviz::UTF16String::npos);
    cache->SetMediaCacheFolder(PathOf("cache"));
    EXPECT_EQ(cache->GetMediaCacheFolder(), PathOf("cache"));
}

// The database folder with its move wish and the XMP-ID switch: defaults,
// then what was set, also as the Backend's preferences hold it.
TEST_F(Media, MediaCacheDatabaseAndXMPIDSettings)
{
    auto backend = BE::GetBackend();
    ASSERT_TRUE(backend);
    auto cache = backend->GetMediaCacheSettings();
    ASSERT_TRUE(cache);
    // Checks for the name inside the default path rather than for the whole path.
    EXPECT_NE(cache->GetMediaCacheDatabaseFolder().find(u"MediaCacheDB"), zereviz::UTF16String::npos);
    EXPECT_FALSE(cache->GetMoveExistingDatabase());
    EXPECT_FALSE(cache->GetWriteXMPIDOnImport());
    cache->SetMediaCacheDatabaseFolder(PathOf("db"), true);
    cache->SetWriteXMPIDOnImport(true);
    EXPECT_EQ(cache->GetMediaCacheDatabaseFolder(), PathOf("db"));
    EXPECT_TRUE(cache->GetMoveExistingDatabase());
    EXPECT_TRUE(cache->GetWriteXMPIDOnImport());
    // The same setting seen from the other side: what the cache settings store has to be readable
    // under its key in the Backend's property map.
    auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(backend.Get_NoThrow());
    ASSERT_TRUE(prefs);
    BE::SerializeableValue<zereviz::UTF16String> folder;
    EXPECT_TRUE(prefs->GetValue(BE::kPrefsMediaCacheDatabaseFolder, folder));
    EXPECT_EQ(folder.GetValue(), PathOf("db"));
    // The move wish belongs to each call: passing false clears the true from the call before, and
    // it doesn't stay set.
    cache->SetMediaCacheDatabaseFolder(PathOf("db2"), false);
    cache->SetWriteXMPIDOnImport(false);
    EXPECT_FALSE(cache->GetMoveExistingDatabase());
    EXPECT_FALSE(cache->GetWriteXMPIDOnImport());
}

// The dependency registry that effects derive from: keys, a set action
// that undoes, and the list face.
TEST_F(Media, PluginDependencies)
{
    // A minimal transition that gets its dependency handling from the registry base. The class has
    // to join the two bases itself, in the reference counting and in QueryInterface below.
    class Effect : public QDR::ObjectImpl<Effect, BE::ITransition>, public BE::Utils::PluginDependencyRegistry {
    public:
        QDR::GUID GetMediaType() override { return BE::kMediaType_Video; }
        zereviz::UTF16String GetTitle() override { return u"t"; }
        QDR::ImmutableString GetMatchName() override { return "t"; }
        QDR::InterfaceRef<BE::ITransition> Clone() override { return {}; }
        // Both calls forward to the count in ObjectImpl, so a reference held through a registry
        // interface keeps the same object alive as one held through the transition.
        uint32_t AddRef() override { return ObjectImpl::AddRef(); }
        uint32_t Release() override { return ObjectImpl::Release(); }
        QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
        {
            // Asks the registry part first and leaves everything else to ObjectImpl. The reference
            // has to be added here because the caller receives an owned pointer; without it, the
            // caller's release would drop a reference that was never taken.
            if (void* face = QueryDependencyInterface(iid)) {
                AddRef();
                *out = face;
                return 0;
            }
            return ObjectImpl::QueryInterface(iid, out);
        }
    };
    QDR::InterfaceRef<BE::ITransition> effect(new Effect);
    auto registry = QDR::QueryInterfaceRef<BE::IPluginDependencyRegistry>(effect);
    ASSERT_TRUE(registry);
    EXPECT_FALSE(registry->HasDependencies());
    // Run directly with Do and Undo, as the registry needs no executor or history of its own.
    auto action = registry->CreateSetDependencyAction(u"font", u"/fonts/a.ttf");
    ASSERT_EQ(action->Do(), 0);
    EXPECT_EQ(registry->GetDependency(u"font"), u"/fonts/a.ttf");
    BE::Deprecated::IPluginDependency::Dependencies deps;
    // The older list interface comes from the same object and sees the entry set through the
    // registry.
    QDR::QueryInterfaceRef<BE::Deprecated::IPluginDependency>(effect)->GetPluginDependencies(deps);
    ASSERT_EQ(deps.size(), 1u);
    ASSERT_EQ(action->Undo(), 0);
    EXPECT_FALSE(registry->HasDependencies());
}

} // namespace

namespace {

// The input buffer keeps the newest samples up to its capacity and hands
// them out oldest first.
TEST_F(Media, AudioInputBuffer)
{
    BE::IAudioInputBufferRef buffer = BE::CreateAudioInputBufferRef();
    // Two channels and room for four frames, fewer than the six written below.
    buffer->Init(2, 4, qelmediatypes::kFrameRate_Audio48000);
    float l[] = {1, 2, 3, 4, 5, 6}, r[] = {-1, -2, -3, -4, -5, -6};
    const float* in[] = {l, r};
    buffer->SetPosition(kTime_Zero);
    // Six frames into a buffer of four: samples 1 and 2 are lost and 3 to 6 remain.
    buffer->Write(in, 2, 6);
    EXPECT_EQ(buffer->GetFrameCount(), 4u);
    // The position moves on by all six frames written and not by the four kept, so it marks the
    // end of the newest sample.
    EXPECT_EQ(buffer->GetPosition(),
              TickTime::TicksToTime(6 * qelmediatypes::kFrameRate_Audio48000.GetTicksPerFrame()));
    float a[8] = {}, b[8] = {};
    float* outArrays[] = {a, b};
    // Eight frames are asked for but only four are there; the result tells how many were
    // delivered. The left channel then starts with 3 and the right one ends with -6.
    EXPECT_EQ(buffer->Read(outArrays, 2, 8), 4u);
    EXPECT_EQ(a[0], 3.0f);
    EXPECT_EQ(b[3], -6.0f);
    EXPECT_EQ(buffer->GetFrameCount(), 0u);
}

// Automation written on a parameter becomes keyframes through the
// compound action of a commit; a new pass drops what was written in it.
TEST_F(Media, ParameterAutomation)
{
    BE::IComponentRef component = BE::ComponentFactory::CreateVideoFilterComponent(BE::IVideoFilterRef(new FakeFilter));
    BE::IComponentParamRef scale = component->GetParam(0);
    // Written before the pass over 0 to 2 s begins, so this 50 isn't part of the result; the value
    // read at 1 s is the 60 written within the pass.
    scale->WriteAutomationValue(Kvx::Keyframe<float>(TickTime(1.0), 50.0f));
    scale->BeginAutomationPass(kTime_Zero, TickTime(2.0));
    scale->WriteAutomationValue(Kvx::Keyframe<float>(TickTime(1.0), 60.0f));
    // Lies after the committed range of 0 to 2 s and adds no keyframe, which is why the count
    // below is 2 and not 3.
    scale->WriteAutomationValue(Kvx::Keyframe<float>(TickTime(3.0), 70.0f));
    scale->WriteAutomationValue(Kvx::Keyframe<double>(TickTime(1.5), 1.0)); // another type: ignored
    auto compound = BE::CreateCompoundAction();
    // The commit puts its changes into the compound given to it, so the caller decides how they
    // are run, here by calling Do directly.
    scale->CommitAutomation(compound, kTime_Zero, TickTime(2.0));
    ASSERT_EQ(QDR::QueryInterfaceRef<BE::IAction>(compound)->Do(), 0);
    EXPECT_TRUE(scale->IsTimeVarying());
    EXPECT_EQ(scale->GetKeyframeCount(), 2u); // the value at zero and the one at 1 s
    auto at1 = scale->GetValueAtTime(TickTime(1.0));
    EXPECT_FLOAT_EQ(static_cast<Kvx::Keyframe<float>&>(*at1).GetValue(), 60.0f);
}

} // namespace

namespace {

// The sequence's items keep their master clip alive; an action whose
// sequence is gone fails instead of touching it.
TEST_F(Media, LifetimesOfClipsAndActions)
{
    BE::ISequenceRef seq = MakeSequence();
    ASSERT_EQ(InsertClip(seq, MakeSourceClip(1.0), kTime_Zero), 0);
    // Empties the history so that no recorded step can hold the clip or the sequence. What keeps
    // the master clip alive afterwards is the items, as the test has no reference to it.
    QDR::QueryInterfaceRef<BE::IActionExecutor>(seq)->GetUndoHistory()->Clear();
    auto items = ItemsOf(seq, BE::kMediaType_Video, BE::kTrackItemList_Clips);
    ASSERT_EQ(items.size(), 1u);
    auto master = QDR::QueryInterfaceRef<BE::IClipTrackItem>(items[0])->GetChildClip()->GetClip()->GetMasterClip();
    ASSERT_TRUE(master);
    EXPECT_EQ(master->GetName(), u"source.mov");

    // Made while the sequence exists and kept beyond its end.
    BE::IActionRef rename = seq->CreateSetNameAction(u"gone");
    QDR::WeakReference weak = QDR::MakeWeakReference(seq.Get());
    // Gives up every reference the test took into the sequence. The rename action is still held
    // when the weak reference is checked, so the expiry also shows that an action doesn't keep its
    // sequence alive.
    items.clear();
    master = nullptr;
    seq = nullptr;
    EXPECT_TRUE(weak.Expired());
    EXPECT_EQ(rename->Do(), BE::kResultActionFailed);
}

} // namespace

namespace {

// An overwrite replaces what lies under the new items, and undo puts it
// back; a removed item comes back at its place.
TEST_F(Media, OverwriteAndRemoveItems)
{
    BE::ISequenceRef seq = MakeSequence();
    ASSERT_EQ(InsertClip(seq, MakeSourceClip(3.0), kTime_Zero), 0);
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
    auto exec = ExecutorOf(seq);
    auto selection =
        BE::TrackItemSelectionFactory::CreateSelection(MakeSourceClip(1.0), seq->GetVideoFrameRate(), {}, false);
    // The same call as in InsertClip apart from the last flag, which is true here and makes the
    // insert an overwrite.
    ASSERT_EQ(exec->ExecuteAction(editing->CreateInsertSelectionAction(selection, TickTime(1.0), {}, {}, false, false,
                                                                       true, BE::kMediaType_Video)),
              0);
    EXPECT_EQ(seq->GetEndTime(), TickTime(2.0)); // the 3 s clip was under the new one
    auto items = ItemsOf(seq, BE::kMediaType_Video, BE::kTrackItemList_Clips);
    // One item is left: the clip underneath went as a whole, including its parts before 1 s and
    // after 2 s.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetStart(), TickTime(1.0));

    ASSERT_EQ(exec->ExecuteAction(editing->CreateRemoveTrackItemAction(items[0])), 0);
    EXPECT_EQ(seq->GetTrackGroup(BE::kMediaType_Video)->GetDuration(), kTime_Zero);
    // Removing the video item doesn't touch the audio item that was inserted with it, so the
    // sequence still ends at 2 s while its video group is empty.
    EXPECT_EQ(seq->GetEndTime(), TickTime(2.0)); // its audio stays
    auto history = exec->GetUndoHistory();
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(seq->GetTrackGroup(BE::kMediaType_Video)->GetDuration(), TickTime(2.0));
    // Undoes the overwrite and brings back the 3 s clip.
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(seq->GetEndTime(), TickTime(3.0));
    // Empty items are no clips and make no remove action.
    EXPECT_FALSE(editing->CreateRemoveTrackItemAction(ItemsOf(seq, BE::kMediaType_Video, BE::kTrackItemList_All)[1]));
}

// Continuous tangents: the other tangent turns opposite the dragged one and
// keeps its own length; temporal interpolation follows the value type.
TEST_F(Media, KeyframeHelpers)
{
    Kvx::PointKeyframe k;
    k.SetOutTangent({0.3, 0.4});
    k.SetInTangent({0.0, -1.0});
    // With true the out tangent leads. (0.3, 0.4) has length 0.5 and direction (0.6, 0.8); the in
    // tangent has length 1, so it becomes (-0.6, -0.8).
    BE::PointKeyframeUtils::ForceContinuousBezierTangent(true, k);
    EXPECT_DOUBLE_EQ(k.GetInTangent().x, -0.6);
    EXPECT_DOUBLE_EQ(k.GetInTangent().y, -0.8);
    // With false the in tangent leads. Opposite to (-0.6, -0.8) at the out tangent's own length of
    // 0.5 is (0.3, 0.4), so nothing moves: the pair was already continuous.
    BE::PointKeyframeUtils::ForceContinuousBezierTangent(false, k);
    EXPECT_DOUBLE_EQ(k.GetOutTangent().x, 0.3);
    EXPECT_DOUBLE_EQ(k.GetOutTangent().y, 0.4);

    Kvx::Keyframe<float> f;
    Kvx::Keyframe<bool> b;
    // A float can take values between two keyframes and starts out linear; a bool has none in
    // between and starts out as hold.
    BE::KeyframeUtils::InitializeKeyframeTemporalInterpolationMode({}, f);
    BE::KeyframeUtils::InitializeKeyframeTemporalInterpolationMode({}, b);
    EXPECT_EQ(f.GetTemporalInterpolation(), Kvx::kKeyframeInterpolation_Linear);
    EXPECT_EQ(b.GetTemporalInterpolation(), Kvx::kKeyframeInterpolation_Hold);
}

} // namespace

// Tracks keep the identifier their group gave them; items know the index of
// their track, which follows removals and undo. Media report the start time
// of their video stream.
TEST_F(Media, TrackIdentifiersIndicesAndMediaStart)
{
    auto fake = QDR::MakeObject<FakeMediaInfo>(u"/media/timed.mov", 2.0);
    // Set before the media are made, so they can't pick up the fake's default of zero. An hour is
    // far from any other time in this test.
    fake->Importer().SetStartTime(TickTime(3600.0));
    BE::IMasterClipRef clip = MakeSourceClip(fake);
    EXPECT_EQ(clip->GetMedia(0)->GetStartTime(), TickTime(3600.0));
    EXPECT_EQ(clip->GetMedia(1)->GetStartTime(), kTime_Zero); // audio
    EXPECT_EQ(MakeSourceClip(1.0)->GetMedia(0)->GetStartTime(), kTime_Zero);

    BE::ISequenceRef seq = MakeSequence();
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
    auto exec = ExecutorOf(seq);
    std::vector<BE::ITrackRef> tracks;
    // Each track is added in its own step, in the order in which the identifiers 0, 1 and 2 are
    // then expected.
    for (int i = 0; i < 3; ++i) {
        tracks.push_back(BE::TrackFactory::CreateVideoClipTrack(seq->GetVideoFrameRate()));
        ASSERT_EQ(exec->ExecuteAction(editing->CreateAddTrackAction(tracks.back())), 0);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tracks[size_t(i)]->GetTrackID(), i);
    auto selection = BE::TrackItemSelectionFactory::CreateSelection(clip, seq->GetVideoFrameRate(), {}, false);
    // Names the third track as the target for video, unlike InsertClip, which leaves the tracks
    // open.
    ASSERT_EQ(exec->ExecuteAction(editing->CreateInsertSelectionAction(selection, kTime_Zero, tracks[2], {}, false,
                                                                       false, false, BE::kMediaType_Video)),
              0);
    std::vector<BE::ITrackItemRef> items;
    tracks[2]->GetTrackItems(BE::kTrackItemList_Clips, items);
    ASSERT_EQ(items.size(), 1u);
    BE::ITrackItemRef item = items[0];
    EXPECT_EQ(item->GetTrackIndex(), 2);

    ASSERT_EQ(exec->ExecuteAction(editing->CreateRemoveTrackAction(tracks[0])), 0);
    // Index and identifier part ways here: with the first track gone the item's track moves from
    // index 2 to 1, while its identifier stays 2. Code that stores a track for later must not take
    // one for the other.
    EXPECT_EQ(item->GetTrackIndex(), 1);
    EXPECT_EQ(tracks[2]->GetTrackID(), 2);
    // A new track takes the next identifier, never one given before.
    auto fourth = BE::TrackFactory::CreateVideoClipTrack(seq->GetVideoFrameRate());
    ASSERT_EQ(exec->ExecuteAction(editing->CreateAddTrackAction(fourth)), 0);
    // Only two tracks were left before this one and identifier 0 was out of use, yet the new track
    // gets 3. Giving out 0 again would clash once undo brings the first track back.
    EXPECT_EQ(fourth->GetTrackID(), 3);
    // Undo puts the first track back at its place with its identifier.
    auto history = exec->GetUndoHistory();
    // The first undo takes out the fourth track and the second restores the removed one, so the
    // item's track is at index 2 again.
    ASSERT_EQ(history->Undo(), 0);
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(item->GetTrackIndex(), 2);
    EXPECT_EQ(tracks[0]->GetTrackID(), 0);
    // The track that comes back is the same object and not a new one, so references taken before
    // the removal remain valid.
    EXPECT_TRUE(seq->GetTrackGroup(BE::kMediaType_Video)->GetTrack(0) == tracks[0]);

    // A clone's tracks and items keep identifiers and indices.
    BE::ISequenceRef copy = seq->Clone();
    auto group = copy->GetTrackGroup(BE::kMediaType_Video);
    // Three tracks, as the fourth was undone before the clone was made.
    ASSERT_EQ(group->GetTrackCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(group->GetTrack(i)->GetTrackID(), int32_t(i));
    std::vector<BE::ITrackItemRef> copied;
    group->GetTrack(2)->GetTrackItems(BE::kTrackItemList_Clips, copied);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0]->GetTrackIndex(), 2);
}
