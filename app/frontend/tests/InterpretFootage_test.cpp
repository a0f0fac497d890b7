/*
 * Tests the Interpret Footage dialog, from what it gathers about the queue's clips to the settings
 * it writes back on their groups. A ClipSpec describes a made-up source; SpecCreator, SpecInfo and
 * SpecImporter present it to the dialog through media interfaces, and the creator stores the
 * settings object the dialog hands back. Several tests are tables of cases: the queue is emptied
 * and refilled from specs, the dialog is gathered or run with a script, and the results are
 * compared. A script has to be queued before the dialog opens, since it runs while the dialog is
 * modal. The last two tests cover the row context menu and a clip file whose override is saved and
 * read back.
 */
#include "QueueViewSupport.h"

#include <fstream>
#include <sstream>

#include "HotlinkRunMedia/LinkedMediaCreator.h"
#include "IngestHost/IngestHost.h"
#include "InterpretFootageDialog.h"
#include "BE/XMLFile.h"
#include "batch/BatchItemGroup.h"
#include "batch/BatchQueue.h"
#include "qelui/dialogs/Dialogs.h"
#include "transcodecore/FootageOverrideSettings.h"
#include "transcodecore/MediaHelpers.h"

namespace qstest {
namespace {

using QVT::Frontend::Dialog::InterpretFootageDialog;
using qelmediatypes::FrameRate;
using qelmediatypes::PixelAspectRatio;
using namespace qelui::controls;

// What a test source reports.
struct ClipSpec {
    // The defaults describe a silent, moving, progressive 29.97 clip with square pixels, so a case
    // names just the fields in which it differs.
    bool video = true;
    bool audio = false;
    FrameRate rate = qelmediatypes::kFrameRate_VideoNTSC;
    PixelAspectRatio par = qelmediatypes::kPixelAspectRatio_Square;
    qelmediatypes::FieldType field = 0;
    bool still = false;
    bool pulldown = false;
    bool proxies = false;
    // The creator has no media information.
    bool noInfo = false;
    // The creator answers the linked-media interface with this summary.
    bool linked = false;
    // Reached through the linked-media interface, so it has no effect unless linked is set.
    HotlinkRunMedia::MediaSummary summary{};
};

// Answers stream queries straight from the spec. Video, if there is one, is stream 0 and audio
// follows it; without video, audio moves up to stream 0.
class SpecImporter : public QDR::ObjectImpl<SpecImporter, BE::IImporterInstance> {
public:
    explicit SpecImporter(ClipSpec spec) : mSpec(spec) {}
    // Each flag counts as 0 or 1, so a spec with video and audio has two streams and one with
    // neither has none.
    uint32_t GetStreamCount() override { return uint32_t(mSpec.video) + uint32_t(mSpec.audio); }
    BE::MediaType GetStreamMediaType(uint32_t stream) override
    {
        return stream == 0 && mSpec.video ? BE::kMediaType_Video : BE::kMediaType_Audio;
    }
    QDR::Result GetVideoInfo(uint32_t stream, BE::VideoStreamInfo& out) override
    {
        // Stream 0 of an audio-only spec is the audio stream, so the index alone does not decide;
        // the spec must have video too.
        if (stream != 0 || !mSpec.video)
            return -1;
        // A still reports a zero rate whatever the spec's rate says, which is why the summary of
        // stills sees no file rate.
        out.frameRate = mSpec.still ? qelmediatypes::kFrameRate_Zero : mSpec.rate;
        out.bounds = BE::FrameRect(0, 0, 64, 48);
        out.pixelAspectRatio = mSpec.par;
        out.fieldType = mSpec.field;
        // Sixty frames of moving video.
        out.duration = mSpec.still ? qelmediatypes::TickTime(2.0)
                                   : qelmediatypes::TickTime::TicksToTime(mSpec.rate.GetTicksPerFrame() * 60);
        // A still lasts two seconds by the duration set above. Moving video lasts 60 frames at its
        // own rate, so 25 fps gives 2.4 seconds; the timecode checks further down rest on this
        // count of 60.
        out.isStill = mSpec.still;
        out.pulldownRemovable = mSpec.pulldown;
        out.hasProxies = mSpec.proxies;
        return 0;
    }
    QDR::Result GetAudioInfo(uint32_t, BE::AudioStreamInfo& out) override
    {
        out.sampleRate = qelmediatypes::kFrameRate_Audio48000;
        out.duration = qelmediatypes::TickTime(2.0);
        return 0;
    }
    // Picture decoding fails by design: these tests need the stream's description and no pixels.
    QDR::Result GetVideoFrame(uint32_t, qelmediatypes::TickTime, BE::VideoFrameRef&) override { return -1; }
    QDR::Result GetAudioSamples(uint32_t, qelmediatypes::TickTime, uint32_t frames, float* const* channels) override
    {
        // Writes silence to two channels, so the caller must pass at least two buffers with room
        // for the requested frames.
        for (int c = 0; c < 2; ++c)
            std::fill(channels[c], channels[c] + frames, 0.0f);
        return 0;
    }

private:
    ClipSpec mSpec;
};

// Media information over one SpecImporter. The stream questions are forwarded to it, so this
// object and the importer it hands out cannot disagree.
class SpecInfo : public QDR::ObjectImpl<SpecInfo, BE::Deprecated::IMediaInfo> {
public:
    explicit SpecInfo(ClipSpec spec) : mImporter(QDR::MakeObject<SpecImporter>(spec)) {}
    zereviz::UTF16String GetPath() override { return u"/test/clip.mov"; }
    uint32_t GetStreamCount() override { return mImporter->GetStreamCount(); }
    BE::MediaType GetStreamMediaType(uint32_t stream) override { return mImporter->GetStreamMediaType(stream); }
    // The same importer is returned on each call, not a new one.
    BE::IImporterInstanceRef GetImporterInstance() override { return BE::IImporterInstanceRef(mImporter.Get()); }
    bool IsPending() override { return false; }

private:
    QDR::InterfaceRef<SpecImporter> mImporter;
};

// A media creator over a test source; it keeps the settings it is given.
class SpecCreator : public QDR::ObjectImpl<SpecCreator, QVTBatch::IMediaCreator, HotlinkRunMedia::ILinkedMediaCreator> {
public:
    explicit SpecCreator(ClipSpec spec) : mSpec(spec)
    {
        // With noInfo set, mInfo stays null, and that null is what makes GetMedia fail later.
        if (!spec.noInfo)
            mInfo = BE::Deprecated::IMediaInfoRef(QDR::MakeObject<SpecInfo>(spec).Get());
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        // The class always derives from the linked-media interface, so the base would hand it out
        // for any spec. An unlinked spec has to refuse it here, with the out pointer cleared, for
        // the dialog to see an ordinary source.
        if (iid == HotlinkRunMedia::ILinkedMediaCreator::kIID && !mSpec.linked) {
            *out = nullptr;
            return QDR::kResultNotSupported;
        }
        return ObjectImpl::QueryInterface(iid, out);
    }
    QDR::Result GetMedia(bool, BE::Deprecated::IMediaInfoRef& info, Kvx::BinaryData& data,
                         BE::ISequenceRef& sequence) override
    {
        // The value has its top bit set, so as a signed 32-bit result it is negative and counts as
        // a failure. The out parameters are left as they were.
        if (!mInfo)
            return int32_t(0xA0140067);
        // The sequence is built on the first call and kept. Later calls return the same one, so
        // settings stored after that do not change its rate; the rebuilt sequence is tested on a
        // real file creator in the last test.
        if (!mSequence)
            TranscodeCore::CreateSequenceFromMediaInfo(mInfo, {}, mSequence);
        info = mInfo;
        data = {};
        sequence = mSequence;
        return 0;
    }
    Kvx::BinaryData GetSourceXMP() override { return {}; }
    uint32_t GetCreatorType() override { return 0; }
    zereviz::UTF16String GetSourceName() override { return u"/test/clip.mov"; }
    void SetEncodeMedia(const TranscodeCore::SourceMedia&, bool) override {}
    // Null until settings are stored. The tests rely on this to tell that nothing was written.
    QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() override { return mSettings; }
    void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown> settings) override
    {
        // Replaces the stored object as a whole. A second write therefore shows up as a different
        // pointer, which the tests compare.
        mSettings = std::move(settings);
    }
    // Cloning fails, so a test over this creator must not depend on a copy of it.
    QDR::Result Clone(QDR::InterfaceRef<IMediaCreator>&) override { return -1; }
    QDR::InterfaceRef<IMediaCreator> GetSelf() override { return QDR::InterfaceRef<IMediaCreator>(this); }
    QDR::Result CreateMediaInfo() override { return 0; }
    void ReleaseMedia() override {}
    void GetSummaries(zereviz::UTF16String& a, zereviz::UTF16String& b) override
    {
        a = u"video";
        b = u"audio";
    }
    // Listeners are not kept, so a change of settings on this creator notifies nobody.
    void AddListener(QDR::Listener*) override {}
    void RemoveListener(QDR::Listener*) override {}
    const std::vector<zereviz::UTF16String>& GetSourceFiles() override { return mFiles; }

    zereviz::filesupport::File GetProjectFile() override { return {}; }
    zereviz::UTF16String GetProjectItemName() override { return {}; }
    HotlinkRunMedia::MediaSummary GetMediaSummary() override { return mSpec.summary; }

private:
    ClipSpec mSpec;
    BE::Deprecated::IMediaInfoRef mInfo;
    BE::ISequenceRef mSequence;
    QDR::InterfaceRef<QDR::QDRUnknown> mSettings;
    std::vector<zereviz::UTF16String> mFiles;
};

// Overrides a group starts with.
struct Overrides {
    // Without this flag frameRate is still copied to the settings object, but as a value that is
    // not in force.
    bool rate = false;
    FrameRate frameRate;
    bool pulldown = false;
    bool ignoreAlpha = false;
};

// Returns a plain pointer to the settings held for the group, or null when there are none. The
// local reference ends with the function, so the pointer is valid only while the group's creator
// still holds that object.
TranscodeCore::FootageOverrideSettings* SettingsOf(const QVTBatch::IBatchItemGroupRef& group)
{
    auto settings = QDR::QueryInterfaceRef<TranscodeCore::FootageOverrideSettings>(group->GetFootageOverrideSettings());
    return settings.Get_NoThrow();
}

std::string Narrow(const zereviz::UTF16String& text) { return zereviz::utility::UTF16to8(text); }

class InterpretFootageTest : public QueueViewTest {
protected:
    // A group on a test source with one WAVE output (none without media
    // information: the exporter refuses it), appended to the queue.
    QVTBatch::IBatchItemGroupRef AddSource(const ClipSpec& spec, const std::optional<Overrides>& overrides = {})
    {
        // The creator is handed over at once and not kept here; tests reach it again through the
        // group.
        auto group = NewGroup(QVTBatch::IMediaCreatorRef(QDR::MakeObject<SpecCreator>(spec).Get()));
        if (!spec.noInfo)
            AddItem(group);
        if (overrides) {
            QDR::InterfaceRef<QDR::QDRUnknown> made;
            // Settings are made through the class's own Create and then queried back to the
            // concrete type, because the fields are set directly while the group takes the general
            // interface.
            TranscodeCore::FootageOverrideSettings::Create(made);
            auto settings = QDR::QueryInterfaceRef<TranscodeCore::FootageOverrideSettings>(made);
            settings->mOverrideFrameRate = overrides->rate;
            settings->mFrameRate = overrides->frameRate;
            settings->mRemovePulldown = overrides->pulldown;
            settings->mIgnoreAlpha = overrides->ignoreAlpha;
            // Set before the group joins the queue, so the overrides are in place when a dialog
            // first looks at it. Without overrides the group keeps null settings.
            group->SetFootageOverrideSettings(made);
        }
        // Add reports failure by a negative result; zero or more is success.
        EXPECT_GE(mQueue->Add(group->GetSelf()), 0);
        Deliver();
        return group->GetSelf();
    }
    std::vector<QVTBatch::IBatchItemGroupRef> AllGroups()
    {
        // Returned in queue order, so an index into this list matches the index in another list
        // taken while the queue is unchanged.
        std::vector<QVTBatch::IBatchItemGroupRef> groups;
        for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g)
            groups.push_back(mQueue->GetBatchItemGr(g));
        return groups;
    }
    // Runs the dialog over every group of the queue with the script.
    void RunDialog(std::function<void(qelui::ui::OS_Dialog&)> script)
    {
        // Queued first because the next call does not come back until the dialog is closed. The
        // script must therefore end with the dialog closed, by OK or by Cancel.
        UIDriver::QueueModalScript(std::move(script));
        QVT::Frontend::Dialog::DisplayInterpretFootageDialog(qelui::ui::UI_NodeRef(mSlots->Window()), AllGroups());
    }
    static std::string TextOf(qelui::ui::OS_Dialog& d, const char* id)
    {
        return Narrow(UIDriver::FindAs<UI_StaticText>(d, id).GetValue());
    }
    static bool Checked(qelui::ui::OS_Dialog& d, const char* id)
    {
        return UIDriver::FindAs<UI_Checkbox>(d, id).IsChecked();
    }
    static bool Enabled(qelui::ui::OS_Dialog& d, const char* id) { return !UIDriver::Find(d, id)->IsDisabled(); }
};

const ClipSpec kNTSC{};
// Only the rate differs from the defaults: the pixels stay square and the field order stays 0.
const ClipSpec kPAL{.rate = qelmediatypes::kFrameRate_VideoPAL};
const ClipSpec kStill{.still = true};
const ClipSpec kAudioOnly{.video = false, .audio = true};

// The state behind the dialog, as the clips and the groups' own overrides
// make it.
TEST_F(InterpretFootageTest, ClipsAreGatheredAndSummarised)
{
    // The check receives a dialog that has gathered its clips but was never opened, so these cases
    // look at its state and not at its controls.
    struct Case {
        const char* name;
        std::vector<std::pair<ClipSpec, std::optional<Overrides>>> sources;
        std::function<void(const InterpretFootageDialog&)> check;
    } cases[] = {
        {"stills and audio only",
         {{kStill, {}}, {kAudioOnly, {}}},
         [](const InterpretFootageDialog& d) {
             // The still supplies the pixel aspect and the field order. It has no rate and the
             // audio clip has no picture, so no file rate is seen and no moving video is counted.
             const auto& s = d.GetSummary();
             EXPECT_EQ(s.movingVideoCount, 0u);
             EXPECT_TRUE(s.pixelAspectSeen);
             EXPECT_TRUE(s.fieldOrderSeen);
             EXPECT_FALSE(s.fileRateSeen);
         }},
        {"25 and 29.97 fps",
         {{kPAL, {}}, {kNTSC, {}}},
         [](const InterpretFootageDialog& d) {
             // Both clips count towards the file rates, 25 and 29.97, which differ. Neither group
             // has an override, so that count stays 0.
             const auto& s = d.GetSummary();
             EXPECT_EQ(s.movingVideoCount, 2u);
             EXPECT_EQ(s.fileRateCount, 2u);
             EXPECT_FALSE(s.fileRatesAgree);
             EXPECT_EQ(s.overriddenRateCount, 0u);
         }},
        {"two different overrides",
         {{kNTSC, Overrides{true, FrameRate(25.0)}}, {kNTSC, Overrides{true, FrameRate(30.0)}}},
         [](const InterpretFootageDialog& d) {
             // The overrides, 25 and 30, differ while both files are at 29.97. Agreement among
             // files and agreement among overrides are tracked apart.
             const auto& s = d.GetSummary();
             EXPECT_EQ(s.overriddenRateCount, 2u);
             EXPECT_FALSE(s.overrideRatesAgree);
             EXPECT_TRUE(s.fileRatesAgree);
         }},
        {"the group overrides a source that does not",
         {{kNTSC, Overrides{true, FrameRate(25.0)}}},
         [](const InterpretFootageDialog& d) {
             // The record keeps both rates: 25 is in effect through the group's override, and the
             // file's own 29.97 is still there to go back to.
             const auto& r = d.GetClipRecords().at(0);
             EXPECT_TRUE(r.frameRateOverridden);
             EXPECT_EQ(r.frameRateInEffect, FrameRate(25.0));
             EXPECT_EQ(r.fileFrameRate, qelmediatypes::kFrameRate_VideoNTSC);
         }},
        {"file field order 4 takes the group's fallback",
         {{ClipSpec{.field = 4, .linked = true, .summary = {4, 2}}, {}}, {ClipSpec{.field = 4}, {}}},
         [](const InterpretFootageDialog& d) {
             // The first source is linked and its summary supplies 2 as the fallback; the second
             // is not linked and falls back to 0. Both files report 4, which is replaced by the
             // fallback, giving 2 and 0.
             EXPECT_EQ(d.GetFallbackFieldOrders(), (std::vector<int32_t>{2, 0}));
             EXPECT_EQ(d.GetClipRecords().at(0).fileFieldOrder, 2);
             EXPECT_EQ(d.GetClipRecords().at(1).fileFieldOrder, 0);
         }},
        {"a group without media information yields no clip",
         {{ClipSpec{.noInfo = true}, {}}, {kNTSC, {}}},
         [](const InterpretFootageDialog& d) { EXPECT_EQ(d.GetClipCount(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and so one queue. Removing the front group until none is
        // left keeps an earlier case's clips out of this one's summary.
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        for (const auto& [spec, overrides] : c.sources)
            AddSource(spec, overrides);
        // No parent window is given, as the dialog is never shown here.
        InterpretFootageDialog dialog("InterpretFootageDialog", qelui::paintrig::NewOSSupplier(), {}, AllGroups());
        // Has to run before the check: the summary and the clip records are what it produces.
        dialog.GatherClipInterpretations();
        c.check(dialog);
    }
}

// OK writes one new settings object per group with the user's choices;
// a refused rate and a cancelled proxy question keep the dialog open and
// write nothing.
TEST_F(InterpretFootageTest, ApplyWritesEveryGroupOrNothing)
{
    // The script drives the dialog, and the other fields say what must hold afterwards. When
    // applied is false, overrideRate and rate are not looked at.
    struct Case {
        const char* name;
        std::vector<std::pair<ClipSpec, std::optional<Overrides>>> sources;
        std::function<void(qelui::ui::OS_Dialog&)> script;
        bool applied;
        bool overrideRate;
        FrameRate rate;
        // Counts the message boxes shown during the case, the proxy question included.
        size_t messageBoxes;
    } cases[] = {
        {"29.97 is the NTSC rate",
         {{kPAL, {}}},
         [](qelui::ui::OS_Dialog& d) {
             // Typing a rate also selects the assume radio, so the script need not click it. The
             // typed 29.97 must be stored as the exact NTSC rate, 30000/1001, and not as 2997/100.
             UIDriver::TypeAndCommit(d, "assumeFrameRateNumericTextEdit", u"29.97");
             UIDriver::Click(d, "okButton");
         },
         true,
         true,
         qelmediatypes::kFrameRate_VideoNTSC,
         0},
        {"25 stays 25",
         {{kNTSC, {}}},
         [](qelui::ui::OS_Dialog& d) {
             UIDriver::TypeAndCommit(d, "assumeFrameRateNumericTextEdit", u"25");
             UIDriver::Click(d, "okButton");
         },
         true,
         true,
         FrameRate(25.0),
         0},
        {"use file rate stores the edit's value (the source's rate) without the override",
         {{kNTSC, {}}},
         [](qelui::ui::OS_Dialog& d) { UIDriver::Click(d, "okButton"); },
         true,
         false,
         qelmediatypes::kFrameRate_VideoNTSC,
         0},
        {"differing overrides: no radio, no override on OK",
         {{kNTSC, Overrides{true, FrameRate(25.0)}}, {kNTSC, Overrides{true, FrameRate(30.0)}}},
         [](qelui::ui::OS_Dialog& d) {
             // With overrides of 25 and 30 neither choice describes both groups, so both radios
             // start clear. OK then drops the overrides and stores 29.97, the rate the two files
             // share.
             EXPECT_FALSE(Checked(d, "useFrameRateRadioButton"));
             EXPECT_FALSE(Checked(d, "assumeFrameRateRadioButton"));
             UIDriver::Click(d, "okButton");
         },
         true,
         false,
         qelmediatypes::kFrameRate_VideoNTSC,
         0},
        {"a group without media information is written too",
         {{ClipSpec{.noInfo = true}, {}}, {kNTSC, {}}},
         [](qelui::ui::OS_Dialog& d) {
             // The first group yields no clip, yet it belongs to the selection and must receive
             // the 50 fps settings like the other.
             UIDriver::TypeAndCommit(d, "assumeFrameRateNumericTextEdit", u"50");
             UIDriver::Click(d, "okButton");
         },
         true,
         true,
         FrameRate(50.0),
         0},
        {"proxies, a new override and the question answered OK",
         {{ClipSpec{.proxies = true}, {}}},
         [](qelui::ui::OS_Dialog& d) {
             // The answer has to be waiting before OK is clicked, because the question comes up
             // inside that click.
             UIDriver::QueueMessageBoxAnswer(qelui::dialogs::kButtonOK);
             UIDriver::TypeAndCommit(d, "assumeFrameRateNumericTextEdit", u"25");
             UIDriver::Click(d, "okButton");
         },
         true,
         true,
         FrameRate(25.0),
         1},
        {"proxies without a change of override state ask nothing",
         {{ClipSpec{.proxies = true}, {}}},
         [](qelui::ui::OS_Dialog& d) { UIDriver::Click(d, "okButton"); },
         true,
         false,
         qelmediatypes::kFrameRate_VideoNTSC,
         0},
        {"proxies and the question cancelled",
         {{ClipSpec{.proxies = true}, {}}},
         [](qelui::ui::OS_Dialog& d) {
             UIDriver::QueueMessageBoxAnswer(qelui::dialogs::kButtonCancel);
             UIDriver::TypeAndCommit(d, "assumeFrameRateNumericTextEdit", u"25");
             UIDriver::Click(d, "okButton");
             // A cancelled question returns to the open dialog, so the script has to press Cancel
             // itself to end the modal run.
             EXPECT_FALSE(d.IsClosed());
             UIDriver::Click(d, "cancelButton");
         },
         false,
         false,
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        // Clears what the previous case left in the driver, so the message boxes counted below
        // belong to this case.
        UIDriver::Reset();
        for (const auto& [spec, overrides] : c.sources)
            AddSource(spec, overrides);
        // The settings objects from before the run, by group index: null for a plain group, the
        // original object for one that started with overrides.
        std::vector<TranscodeCore::FootageOverrideSettings*> before;
        for (const auto& group : AllGroups())
            before.push_back(SettingsOf(group));
        RunDialog(c.script);
        EXPECT_EQ(MessageBoxes().size(), c.messageBoxes);
        std::vector<TranscodeCore::FootageOverrideSettings*> seen;
        for (size_t g = 0; g < AllGroups().size(); ++g) {
            TranscodeCore::FootageOverrideSettings* s = SettingsOf(AllGroups()[g]);
            if (!c.applied) {
                // When the dialog is not applied, the group must still hold the very same object,
                // or still none.
                EXPECT_EQ(s, before[g]);
                continue;
            }
            ASSERT_NE(s, nullptr);
            // OK has to install a new object instead of editing the old one in place.
            EXPECT_NE(s, before[g]);
            // An object shared by two groups would let a later change to one group alter the
            // other, so no pointer may turn up twice.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), s), 0) << "each group has its own object";
            seen.push_back(s);
            EXPECT_EQ(s->mOverrideFrameRate, c.overrideRate);
            EXPECT_EQ(s->mFrameRate, c.rate);
            // From here on come the settings no script touched. They are written at their neutral
            // values, with no override flag set and a field type of -1.
            EXPECT_FALSE(s->mOverridePixelAspectRatio);
            EXPECT_EQ(s->mPixelAspectRatio, PixelAspectRatio());
            EXPECT_FALSE(s->mOverrideFieldType);
            EXPECT_EQ(s->mFieldType, -1);
            EXPECT_FALSE(s->mIgnoreAlpha);
            EXPECT_FALSE(s->mInvertAlpha);
            EXPECT_FALSE(s->mRemovePulldown);
        }
    }
}

// A rate of 1000 or more, or of 0 or less, is refused with the error and
// nothing is written; the dialog stays open. The toolkit clamps a typed
// value to the edit's range, so the range is widened to type them.
TEST_F(InterpretFootageTest, RatesOutsideTheRangeAreRefused)
{
    // One group serves for the three rates, since a refused rate writes nothing and leaves its
    // settings null for the next round.
    auto group = AddSource(kNTSC);
    // 1000 and 0 are the two bounds themselves, which are both excluded; -1 lies below them.
    for (double rate : {1000.0, 0.0, -1.0}) {
        SCOPED_TRACE(rate);
        UIDriver::Reset();
        RunDialog([rate](qelui::ui::OS_Dialog& d) {
            auto& edit = UIDriver::FindAs<UI_NumberEdit>(d, "assumeFrameRateNumericTextEdit");
            EXPECT_EQ(edit.GetMinimum(), 1);
            EXPECT_EQ(edit.GetMaximum(), 999);
            // It starts at the source's own rate.
            EXPECT_NEAR(edit.GetValue(), 29.97, 0.005);
            EXPECT_EQ(edit.GetDecimalPlaces(), 2);
            // Must come before the value is set, or 1000, 0 and -1 would be clamped into 1 to 999
            // and the dialog's own check would not be reached.
            edit.SetMinMax(-10, 2000);
            edit.SetValue(rate);
            // The value is set by code here and not typed, so the script picks the assume radio
            // explicitly.
            UIDriver::Click(d, "assumeFrameRateRadioButton");
            UIDriver::Click(d, "okButton");
            EXPECT_FALSE(d.IsClosed());
            UIDriver::Click(d, "cancelButton");
        });
        const auto boxes = MessageBoxes();
        // Exactly one box per rate: the driver is reset at the top of the loop, so earlier errors
        // do not add up.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Narrow(boxes[0].title), "Error");
        EXPECT_EQ(Narrow(boxes[0].texts.at(0)), "The new frame rate must be greater than zero and less than 1000.");
        EXPECT_EQ(SettingsOf(group), nullptr);
    }
}

// What the controls show for the selection, and how they follow each other.
TEST_F(InterpretFootageTest, ControlsShowTheSummaryAndFollowEachOther)
{
    struct Case {
        const char* name;
        std::vector<ClipSpec> sources;
        std::function<void(qelui::ui::OS_Dialog&)> script;
    } cases[] = {
        {"one 29.97 clip",
         {kNTSC},
         [](qelui::ui::OS_Dialog& d) {
             // The label shows four decimals, and 30000/1001 is 29.97003, hence 29.9700. The edit
             // below keeps two decimals, hence the tolerance.
             EXPECT_EQ(TextOf(d, "useFrameRateStaticText"), "29.9700");
             EXPECT_NEAR(UIDriver::FindAs<UI_NumberEdit>(d, "assumeFrameRateNumericTextEdit").GetValue(), 29.97, 0.005);
             EXPECT_TRUE(Checked(d, "useFrameRateRadioButton"));
             EXPECT_FALSE(Checked(d, "assumeFrameRateRadioButton"));
             EXPECT_TRUE(UIDriver::Find(d, "durationTimecodeStaticText")->UI_IsShown());
             // The semicolons mark drop-frame timecode. It counts 30 frame numbers to the second,
             // so 60 frames read as two seconds and no frames.
             EXPECT_EQ(TextOf(d, "durationTimecodeStaticText"), "00;00;02;00");
             EXPECT_EQ(TextOf(d, "usePixelAspectRatioStaticText"), "Square Pixels (1.0)");
             EXPECT_EQ(TextOf(d, "useFieldTypeStaticText"), "No Fields (Progressive Scan)");
             // The box depends on the source reporting removable pulldown; a 29.97 rate alone is
             // not enough.
             EXPECT_FALSE(Enabled(d, "remove24PDVPulldownCheckbox"));
         }},
        {"25 and 29.97",
         {kPAL, kNTSC},
         [](qelui::ui::OS_Dialog& d) {
             // With no common rate the radio's text names no number and the label beside it is
             // empty.
             EXPECT_EQ(Narrow(UIDriver::FindAs<UI_RadioButton>(d, "useFrameRateRadioButton").GetText()),
                       "Use Frame Rate from File");
             EXPECT_EQ(TextOf(d, "useFrameRateStaticText"), "");
             // No one rate of the sources to start from.
             EXPECT_EQ(UIDriver::FindAs<UI_NumberEdit>(d, "assumeFrameRateNumericTextEdit").GetValue(), 1);
             // One duration cannot stand for clips at different rates, so it is hidden.
             EXPECT_FALSE(UIDriver::Find(d, "durationTimecodeStaticText")->UI_IsShown());
         }},
        {"stills",
         {kStill},
         [](qelui::ui::OS_Dialog& d) {
             // Stills have no frame rate, so the controls that deal with rates are disabled
             // together.
             for (const char* id :
                  {"useFrameRateRadioButton", "assumeFrameRateRadioButton", "assumeFrameRateNumericTextEdit",
                   "assumeFPSStaticText", "remove24PDVPulldownCheckbox"})
                 EXPECT_FALSE(Enabled(d, id)) << id;
             EXPECT_FALSE(UIDriver::Find(d, "useFrameRateStaticText")->UI_IsShown());
             // The rate radios cannot take the focus while disabled, so it starts on the first
             // choice that still applies to a still.
             EXPECT_TRUE(UIDriver::Find(d, "usePixelAspectRatioRadioButton")->UI_HasKeyboardFocus());
         }},
        {"a ratio of 1.2",
         {ClipSpec{.par = {6, 5}}},
         [](qelui::ui::OS_Dialog& d) {
             // 6:5 is 1.2 and matches no named ratio, so the general text is used, with three
             // decimals.
             EXPECT_EQ(TextOf(d, "usePixelAspectRatioStaticText"), "Other Aspect Ratio (1.200)");
             EXPECT_EQ(Narrow(UIDriver::FindAs<UI_Popup>(d, "conformToPopup").GetSelectedText()),
                       "Square Pixels (1.0)");
             // The popup shows a ratio from the start but takes input only once its own radio is
             // chosen.
             EXPECT_FALSE(Enabled(d, "conformToPopup"));
             UIDriver::Click(d, "conformToRadioButton");
             EXPECT_TRUE(Enabled(d, "conformToPopup"));
         }},
        {"a field order of 5",
         {ClipSpec{.field = 5}},
         [](qelui::ui::OS_Dialog& d) { EXPECT_EQ(TextOf(d, "useFieldTypeStaticText"), ""); }},
        {"pulldown on a 29.97 clip",
         {ClipSpec{.pulldown = true}},
         [](qelui::ui::OS_Dialog& d) {
             EXPECT_TRUE(Enabled(d, "remove24PDVPulldownCheckbox"));
             UIDriver::SetCheck(d, "remove24PDVPulldownCheckbox", true);
             // Removing the pulldown leaves four frames of every five: 29.97 * 4 / 5 is 23.976.
             // Clearing the box must bring the file's rate back.
             EXPECT_EQ(TextOf(d, "useFrameRateStaticText"), "23.9760");
             UIDriver::SetCheck(d, "remove24PDVPulldownCheckbox", false);
             EXPECT_EQ(TextOf(d, "useFrameRateStaticText"), "29.9700");
         }},
        {"typing selects the assume radio",
         {kNTSC},
         [](qelui::ui::OS_Dialog& d) {
             UIDriver::TypeAndCommit(d, "assumeFrameRateNumericTextEdit", u"25");
             EXPECT_TRUE(Checked(d, "assumeFrameRateRadioButton"));
             EXPECT_FALSE(Checked(d, "useFrameRateRadioButton"));
             // 60 frames at 25 fps.
             EXPECT_EQ(TextOf(d, "durationTimecodeStaticText"), "00:00:02:10");
         }},
        {"the ignore box disables the invert box",
         {kNTSC},
         [](qelui::ui::OS_Dialog& d) {
             EXPECT_FALSE(Checked(d, "ignoreAlphaChannelCheckbox"));
             EXPECT_TRUE(Enabled(d, "invertAlphaChannelCheckbox"));
             // An ignored alpha channel leaves nothing to invert. The invert box must come back
             // when the ignore box is cleared.
             UIDriver::SetCheck(d, "ignoreAlphaChannelCheckbox", true);
             EXPECT_FALSE(Enabled(d, "invertAlphaChannelCheckbox"));
             UIDriver::SetCheck(d, "ignoreAlphaChannelCheckbox", false);
             EXPECT_TRUE(Enabled(d, "invertAlphaChannelCheckbox"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        for (const ClipSpec& spec : c.sources)
            AddSource(spec);
        RunDialog([&](qelui::ui::OS_Dialog& d) {
            EXPECT_EQ(Narrow(d.UI_GetTitle()), "Interpret Footage");
            c.script(d);
            // Most scripts here just look at the controls and leave the dialog open; without this
            // click the modal run would not end.
            if (!d.IsClosed())
                UIDriver::Click(d, "cancelButton");
        });
        // This holds after scripts that typed a rate or ticked a box too: changed controls reach
        // the groups through OK alone.
        for (const auto& group : AllGroups())
            EXPECT_EQ(SettingsOf(group), nullptr) << "Cancel writes nothing";
    }
}

// A script without the pixel-aspect popup fills nothing: the controls keep
// the script's texts, and OK and Cancel are still bound.
TEST_F(InterpretFootageTest, AScriptMissingAControlFillsNothing)
{
    std::ifstream in(QVT_FRONTEND_RESOURCES "/InterpretFootageDialog.eve");
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    const size_t at = text.find("<UI_Popup id=\"conformToPopup\"");
    // Without this check a renamed popup would give npos, and the erase below would throw instead
    // of reporting what was not found.
    ASSERT_NE(at, std::string::npos);
    // Cuts from the opening bracket through the closing "/>", both characters included: with the
    // tag at 100 and its end found at 150, 52 characters go. The popup has to be a self-closing
    // element for this to remove it whole.
    text.erase(at, text.find("/>", at) + 2 - at);

    // A 25 fps clip with square pixels, so the texts expected below, 29.9700 and a widescreen
    // ratio, can only be the script's own and not the clip's.
    auto group = AddSource(kPAL);
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& d) {
        EXPECT_EQ(TextOf(d, "useFrameRateStaticText"), "29.9700");
        EXPECT_EQ(TextOf(d, "usePixelAspectRatioStaticText"), "D1/DV NTSC Widescreen 16:9");
        UIDriver::Click(d, "okButton");
    });
    {
        // Built by hand because RunDialog would load the layout itself; here the shortened text
        // has to be passed in.
        InterpretFootageDialog dialog("InterpretFootageDialog", qelui::paintrig::NewOSSupplier(),
                                      qelui::ui::UI_NodeRef(mSlots->Window()), AllGroups());
        std::stringstream script(text);
        // Opens the dialog and runs the queued script, so the outcome can be read right after it.
        dialog.ParseEveScript(script);
        auto* view = dynamic_cast<qeleve::UI_EveDialog*>(dialog.GetView().get());
        ASSERT_NE(view, nullptr);
        // True stands for OK, false for Cancel, as the second run shows.
        EXPECT_TRUE(view->GetOutcome());
    }
    ASSERT_NE(SettingsOf(group), nullptr);
    // OK writes settings even though the controls were never filled, but without a rate override.
    EXPECT_FALSE(SettingsOf(group)->mOverrideFrameRate);

    // A second dialog for Cancel, as the first was closed by OK. It needs its own queued script
    // and its own stream, the first stream having been read.
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& d) { UIDriver::Click(d, "cancelButton"); });
    InterpretFootageDialog dialog("InterpretFootageDialog", qelui::paintrig::NewOSSupplier(),
                                  qelui::ui::UI_NodeRef(mSlots->Window()), AllGroups());
    std::stringstream script(text);
    dialog.ParseEveScript(script);
    EXPECT_FALSE(dynamic_cast<qeleve::UI_EveDialog*>(dialog.GetView().get())->GetOutcome());
}

// The layout script passes the toolkit's schema.
TEST_F(InterpretFootageTest, TheLayoutScriptPassesTheSchema)
{
    // The paths are in single quotes so that spaces do not split them, and the output is
    // discarded: the exit status, 0 for a valid file, is the whole result.
    const std::string command = std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" +
                                QVT_FRONTEND_RESOURCES "/InterpretFootageDialog.eve' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// The texts of field orders, ratios and rates.
TEST(InterpretFootageTexts, FieldOrdersRatiosAndRates)
{
    // These texts come from static functions, so no queue, clip or open dialog is needed.
    EXPECT_EQ(Narrow(InterpretFootageDialog::FieldOrderName(-1)), "Field Presence Unknown");
    EXPECT_EQ(Narrow(InterpretFootageDialog::FieldOrderName(4)), "Any Field Order");
    EXPECT_EQ(Narrow(InterpretFootageDialog::FieldOrderName(5)), "");
    // 20/22 is 0.90909, shown with four decimals as part of a named ratio; an unnamed ratio gets
    // three.
    EXPECT_EQ(Narrow(InterpretFootageDialog::PixelAspectRatioName({20, 22})), "D1/DV NTSC (0.9091)");
    EXPECT_EQ(Narrow(InterpretFootageDialog::PixelAspectRatioName({6, 5})), "Other Aspect Ratio (1.200)");
    EXPECT_EQ(Narrow(InterpretFootageDialog::FrameRateText(qelmediatypes::kFrameRate_23976)), "23.9760");
    // A zero rate, as stills report it, gets a text of its own instead of 0.0000.
    EXPECT_EQ(Narrow(InterpretFootageDialog::FrameRateText(qelmediatypes::kFrameRate_Zero)), "n/a");
}

// The row context menu: any row is selected; an output row offers the
// dialog, enabled only for Waiting outputs with a video source; choosing
// it holds the outputs at Skip while the dialog runs.
TEST_F(InterpretFootageTest, RowContextMenu)
{
    // The rows follow the order of adding, and the indices below rely on it: 0 is the watch
    // folder, 1 the video source's output, 2 the audio source's output.
    MakeView();
    AddWatchFolder("watched");
    auto video = AddSource(kNTSC);
    const ItemIDVector audio = AddGroup(1);
    Deliver();
    ASSERT_EQ(RowKeys().size(), 3u) << ::testing::PrintToString(RowKeys());
    // Returns the menus logged so far, oldest first, so back() is the latest and an empty list
    // means that none has opened.
    auto lastMenu = [] {
        std::vector<LogEntry> menus;
        for (const LogEntry& e : UIDriver::GetLog())
            if (e.kind == LogEntry::Kind::Menu)
                menus.push_back(e);
        return menus;
    };

    // The watch folder: selected, no menu.
    UIDriver::OpenRowContextMenu(*mView, 0);
    EXPECT_TRUE(mView->GetRow(0)->IsSelected());
    EXPECT_TRUE(lastMenu().empty());

    // Only the audio source: the item is disabled and nothing opens.
    UIDriver::QueueMenuAnswer(11);
    UIDriver::OpenRowContextMenu(*mView, 2);
    ASSERT_EQ(lastMenu().size(), 1u);
    EXPECT_EQ(Narrow(lastMenu()[0].texts.at(0)), "Interpret Footage...");
    EXPECT_EQ(lastMenu()[0].itemCommands.at(0), 11);
    EXPECT_EQ(lastMenu()[0].itemStates.at(0), qelui::testing::kMenuItemDisabled);
    // Follows the selection, which the context click has just moved to the audio row.
    EXPECT_FALSE(mView->CanInterpretFootage());

    // Done or Failed outputs of the video source: disabled.
    auto videoItem = video->GetBatchItem(0u);
    for (int32_t status : {QVTBatch::kStatusDone, QVTBatch::kStatusFailed}) {
        videoItem->SetStatus(status);
        // Delivered before the menu is opened, so that the view has the new status when it decides
        // on the item.
        Deliver();
        UIDriver::OpenRowContextMenu(*mView, 1);
        EXPECT_EQ(lastMenu().back().itemStates.at(0), qelui::testing::kMenuItemDisabled) << status;
    }
    // Back from Failed to a state that can be interpreted; the rest of the test needs the item
    // enabled.
    videoItem->ResetStatus();
    Deliver();

    // Chosen on the Waiting video output: the dialog runs with it held.
    std::vector<QVTBatch::IMediaCreatorRef> sources;
    UIDriver::ClickRow(*mView, 1);
    mView->GetInterpretableSources(sources);
    ASSERT_EQ(sources.size(), 1u);
    // Compares pointers: the view must give the group's own creator, since settings stored on a
    // copy would not reach the group.
    EXPECT_EQ(sources[0].Get_NoThrow(), video->GetMediaCreator().Get_NoThrow());
    int32_t during = -1;
    UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& d) {
        // Read inside the script because the hold lasts only as long as the dialog; afterwards the
        // status is already Waiting again.
        during = videoItem->GetStatus();
        UIDriver::Click(d, "cancelButton");
    });
    UIDriver::QueueMenuAnswer(11);
    UIDriver::OpenRowContextMenu(*mView, 1);
    // A state of 0 means no flags, so the item is enabled.
    EXPECT_EQ(lastMenu().back().itemStates.at(0), 0u);
    EXPECT_EQ(during, QVTBatch::kStatusSkip);
    EXPECT_EQ(videoItem->GetStatus(), QVTBatch::kStatusWaiting);
    (void)audio;
}

// The seam: the dialog's settings reach the group's file media creator,
// are saved with the queue (a file the Backend's schema accepts) and read
// back, and the rebuilt source sequence plays at the overridden rate.
TEST_F(InterpretFootageTest, SettingsAreSavedAndTheRebuiltSequenceUsesThem)
{
    // Comes first, as the clip written next can be opened only by this importer.
    ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
    // Fifty frames at 25 fps, a clip of two seconds. The override to 29.97 is thus told apart from
    // the file's own rate at the end.
    const std::string clip = WriteClip(mDir, "c.tstclip", "rate=25/1\nframes=50\n");
    // The group made on the clip directly: the factory's list of importable
    // types is read once per process, maybe before this test loaded its
    // importer.
    auto onClip = QVTBatch::BatchItemGroup::Make();
    onClip->Initialize();
    ASSERT_GE(onClip->SetSourceFile(U16(clip)), 0);
    QVTBatch::IBatchItemGroupRef made = onClip->GetSelf();
    auto item = mSlots->Factory()->CreateBatchItem(made, mWave, U16(mDir.File("out.wav")), {}, {}, 0, {}, {});
    ASSERT_GE(made->Add(item), 0);
    ASSERT_GE(mQueue->Add(made), 0);
    Deliver();

    RunDialog([](qelui::ui::OS_Dialog& d) {
        // Shows that the rate was really read from the clip before it is overridden.
        EXPECT_EQ(TextOf(d, "useFrameRateStaticText"), "25.0000");
        UIDriver::TypeAndCommit(d, "assumeFrameRateNumericTextEdit", u"29.97");
        UIDriver::Click(d, "okButton");
    });
    Deliver();

    const std::string path = mDir.File("queue.xml");
    ASSERT_GE(mQueue->Save(U16(path)), 0);
    const std::string check =
        std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" + path + "' > /dev/null 2>&1";
    // Checks the saved file on its own, so an override written in a form the schema refuses is
    // found even if the reader would take it.
    EXPECT_EQ(std::system(check.c_str()), 0);
    // Emptied so that the group found after reading can only have come from the file.
    while (mQueue->GetBatchItemGrCount() > 0)
        mQueue->RemoveAt(0);
    Deliver();

    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    ASSERT_TRUE(reader);
    // Set before the file is read, so that the reader knows which classes it may create from it.
    reader->SetAllowedClasses(QVTBatch::Batch::AllowedClasses());
    ASSERT_GE(reader->ReadFromFile(U16(path)), 0);
    QDR::QueryInterfaceRef<QVTBatch::Batch>(mQueue)->Read(2, *reader->GetDataReader());
    Deliver();
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(uint64_t(0));
    TranscodeCore::FootageOverrideSettings* settings = SettingsOf(group);
    // The settings object here was made by the reader, not by the dialog, so its values have been
    // through the file.
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->mOverrideFrameRate);
    EXPECT_EQ(settings->mFrameRate, qelmediatypes::kFrameRate_VideoNTSC);

    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
    // This is the group's file-based creator and not a SpecCreator, so the sequence is built from
    // the clip and the settings read back.
    ASSERT_EQ(group->GetMediaCreator()->GetMedia(true, info, data, sequence), 0);
    ASSERT_TRUE(sequence);
    // The clip itself says 25, so 29.97 here proves that the override was used in building the
    // sequence.
    EXPECT_EQ(sequence->GetVideoFrameRate(), qelmediatypes::kFrameRate_VideoNTSC);
}

} // namespace
} // namespace qstest
