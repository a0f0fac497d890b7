// The filtered output sequence: a test-importer source placed in a new
// sequence with motion, crop and blur, and the values those effects get.
#include "TestSupport.h"

#include <cmath>

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "VisionRender/VisionRender.h"
#include "qelcore/Debug.h"
#include "transcodecore/StandardFilters.h"

namespace {

using namespace TranscodeCore;
using qelmediatypes::PixelAspectRatio;
using tctest::EngineTest;

// Builds filtered sequences from test-importer clips and reads back the effects on their video
// items, to check what StandardFilters switches on and which values it writes. Source makes the
// input, Build runs BuildFilteredSequence, and Effects or EffectsByName turn the component chain
// into Effect records. The setters work before a build, when their values are stored, and after
// it, when they act on the newest sequence. The effects exist only while the test filter factory
// is registered, so the fixture holds that registration. A value still at -1 was not written,
// which is how the tests tell a skipped write from a written 0.
constexpr float kUnset = -1.0f; // the test effects' defaults

// The name and the two flags are copies from the moment of reading, while params refers to the
// sequence's own parameters. After a setter the record has to be read again to see a changed flag.
struct Effect {
    std::string name;
    bool intrinsic = false;
    bool disabled = false;
    std::vector<BE::IComponentParamRef> params;

    // The index is the parameter's place in its effect. Motion has the position at 0, the scales
    // at 1 and 2 and uniform scale at 3; crop has left, top, right and bottom at 0 to 3 and zoom
    // at 4. The getter must match the stored type, or Value throws.
    float Float(size_t i) const { return Value<Kvx::Keyframe<float>>(i).GetValue(); }
    double Double(size_t i) const { return Value<Kvx::Keyframe<double>>(i).GetValue(); }
    int32_t Int(size_t i) const { return Value<Kvx::Keyframe<int32_t>>(i).GetValue(); }
    bool Bool(size_t i) const { return Value<Kvx::Keyframe<bool>>(i).GetValue(); }
    Kvx::KeyframePoint Point(size_t i) const { return Value<Kvx::PointKeyframe>(i).GetValue(); }
    uint32_t Keyframes(size_t i) const { return params.at(i)->GetKeyframeCount(); }

private:
    // The reference that comes back points into mHeld and lasts until the next call on the same
    // record, so the getters above take the value out at once.
    template <class K>
    const K& Value(size_t i) const
    {
        // Holding the shared pointer keeps the keyframe alive after this statement; an index past
        // the end throws out_of_range.
        mHeld = params.at(i)->GetValueAtTime(qelmediatypes::kTime_Zero);
        const K* k = dynamic_cast<const K*>(mHeld.get());
        if (!k)
            throw std::runtime_error("unexpected value type");
        return *k;
    }
    // Mutable because the getters are const but still replace the held keyframe.
    mutable std::shared_ptr<Kvx::KeyframeBase> mHeld;
};

class StandardFiltersTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The engine has to be up before the factory is registered, and TearDown undoes the two in
        // reverse order.
        mFactory = std::make_unique<tctest::TestFilterFactoryRegistration>();
    }
    void TearDown() override
    {
        mFactory.reset();
        EngineTest::TearDown();
    }

    // A sequence holding a test-importer clip of that size, with the
    // sequence settings given.
    BE::ISequenceRef Source(int32_t width, int32_t height,
                            PixelAspectRatio par = qelmediatypes::kPixelAspectRatio_Square,
                            qelmediatypes::FrameRate audioRate = qelmediatypes::kFrameRate_Audio48000,
                            const std::string& name = "Source")
    {
        BE::IMasterClipRef clip =
            ClipOf("width=" + std::to_string(width) + "\nheight=" + std::to_string(height) + "\nframes=10\n");
        // The frame has the clip's own size, so the width and height in a test are those of both
        // the picture and the sequence.
        BE::ISequenceRef sequence = BE::SequenceFactory::CreateSequence(
            tctest::U16(name), qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, width, height), par, 0,
            audioRate, Kvx::kAudioChannelType_Stereo, {}, {}, false);
        EXPECT_EQ(AddMasterClipToSequence(clip, sequence), 0);
        return sequence;
    }

    static QDR::InterfaceRef<StandardFilters> NewFilters()
    {
        return QDR::InterfaceRef<StandardFilters>(new StandardFilters);
    }

    // The audio rate of 44100 and the mono channel type differ from what Source uses, so a test
    // can see whether the passed settings or the source's reach the output. A failed build is
    // reported without stopping the test, and the sequence returned may then be null.
    static BE::ISequenceRef Build(StandardFilters& filters, const BE::ISequenceRef& source, FilterRect output,
                                  PixelAspectRatio par = qelmediatypes::kPixelAspectRatio_Square,
                                  qelmediatypes::FieldType field = 0, const SourceMedia& media = {})
    {
        BE::ISequenceRef out;
        EXPECT_EQ(filters.BuildFilteredSequence(source, media, output, qelmediatypes::kFrameRate_VideoNTSC, par, field,
                                                qelmediatypes::kFrameRate_Audio44100, Kvx::kAudioChannelType_Mono, {},
                                                out),
                  0);
        return out;
    }

    static std::vector<BE::ITrackItemRef> VideoItems(const BE::ISequenceRef& sequence)
    {
        std::vector<BE::ITrackItemRef> items;
        std::vector<BE::ITrackRef> tracks;
        sequence->GetTrackGroup(BE::kMediaType_Video)->GetTracks(tracks);
        for (auto& t : tracks)
            t->GetTrackItems(BE::kTrackItemList_Clips, items);
        return items;
    }

    // The records keep the order of the chain, which some tests index directly. Components that
    // are not video filters fail the interface query and are left out.
    static std::vector<Effect> Effects(const BE::ITrackItemRef& item)
    {
        std::vector<Effect> out;
        auto chain = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(item.Get_NoThrow())->GetComponentChain();
        std::vector<BE::IComponentRef> components;
        chain->GetComponents(components);
        for (auto& c : components) {
            auto vf = QDR::QueryInterfaceRef<BE::IVideoFilterComponent>(c.Get_NoThrow());
            if (!vf)
                continue;
            Effect e;
            e.name = vf->GetVideoFilter()->GetMatchName().ToStdString();
            e.intrinsic = c->IsIntrinsic();
            e.disabled = c->IsDisabled();
            c->GetParams(e.params);
            out.push_back(std::move(e));
        }
        return out;
    }

    // The effects of the first video track item, by name.
    static std::map<std::string, Effect> EffectsByName(const BE::ISequenceRef& sequence)
    {
        // Two effects of one name would fall together here, so a size of 3 also means three
        // different names. Asking the map for a missing name through [] gives an empty record, and
        // reading a value from that throws.
        std::map<std::string, Effect> out;
        auto items = VideoItems(sequence);
        EXPECT_FALSE(items.empty());
        // The expectation above does not end the function, so the first item still needs this
        // guard.
        if (!items.empty())
            for (auto& e : Effects(items[0]))
                out[e.name] = std::move(e);
        return out;
    }

    static bool ScalesToFrameSize(const BE::ISequenceRef& sequence)
    {
        auto items = VideoItems(sequence);
        auto clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(items.at(0).Get_NoThrow());
        // The option belongs to the clip inside the track item, not to the item or the sequence,
        // hence the path through the child clip.
        auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(clipItem->GetChildClip()->GetClip().Get_NoThrow());
        return options->GetScaleToFrameSize();
    }

    // Held by pointer so that a test can drop the registration or replace it with one that offers
    // fewer effects.
    std::unique_ptr<tctest::TestFilterFactoryRegistration> mFactory;
};

const std::string kMotion = Zq::kMatchnameMotion;
const std::string kCrop = "KF.KSTV KFCrop";
const std::string kBlur = "KF.KSTV Gaussian Blur 2";

TEST_F(StandardFiltersTest, BuildsTheNamedSequenceWithMotionCropAndBlurOnEveryVideoItem)
{
    auto filters = NewFilters();
    BE::ISequenceRef source =
        Source(320, 240, qelmediatypes::kPixelAspectRatio_Square, qelmediatypes::kFrameRate_Audio48000, "My Clip");
    BE::ISequenceRef out = Build(*filters, source, {0, 0, 640, 480}, qelmediatypes::kPixelAspectRatio_Square, 2);
    ASSERT_TRUE(out);
    // The caller and the object share one sequence, which is why later setter calls show in the
    // result without another build.
    EXPECT_EQ(out, filters->GetFilteredSequence());
    EXPECT_EQ(out->GetName(), u"Filtered Sequence: My Clip");
    EXPECT_EQ(out->GetFieldType(), 2);
    const BE::FrameRect rect = out->GetFrameRect();
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    // The source's audio rate wins over the one passed.
    EXPECT_EQ(out->GetAudioFrameRate(), qelmediatypes::kFrameRate_Audio48000);
    EXPECT_EQ(out->GetEndTime(), source->GetEndTime());

    auto items = VideoItems(out);
    ASSERT_FALSE(items.empty());
    for (auto& item : items) {
        auto effects = Effects(item);
        // Stops before the fixed indexes below could run past the end. The order is motion, crop,
        // blur, and motion alone is intrinsic.
        ASSERT_EQ(effects.size(), 3u);
        EXPECT_EQ(effects[0].name, kMotion);
        EXPECT_TRUE(effects[0].intrinsic);
        EXPECT_EQ(effects[1].name, kCrop);
        EXPECT_FALSE(effects[1].intrinsic);
        EXPECT_EQ(effects[2].name, kBlur);
        EXPECT_FALSE(effects[2].intrinsic);
        // Crop and blur off: all three disabled, only the blur's values
        // would be written, and the blur is off.
        for (auto& e : effects)
            EXPECT_TRUE(e.disabled) << e.name;
    }
}

TEST_F(StandardFiltersTest, SourceMediaPathBuildsTheSameEffects)
{
    auto filters = NewFilters();
    BE::ISequenceRef source = Source(320, 240);
    SourceMedia media;
    // The media information is opened separately, so the build can make its clip from this instead
    // of from the source sequence.
    media.mediaInfo = OpenClip("width=320\nheight=240\nframes=10\n");
    BE::ISequenceRef out = Build(*filters, source, {0, 0, 320, 240}, qelmediatypes::kPixelAspectRatio_Square, 0, media);
    auto effects = EffectsByName(out);
    EXPECT_EQ(effects.size(), 3u);

    // A media information without content gives no master clip: the build
    // stops with the exception and hands out no sequence.
    auto empty = NewFilters();
    SourceMedia none;
    none.mediaInfo = OpenClip("frames=0\n");
    BE::ISequenceRef untouched;
    EXPECT_THROW(empty->BuildFilteredSequence(source, none, {0, 0, 320, 240}, qelmediatypes::kFrameRate_VideoNTSC, {},
                                              0, {}, 1, {}, untouched),
                 QDR::NullInterfaceException);
    // The output must stay null after the exception, so a caller never holds a half-built
    // sequence.
    EXPECT_FALSE(untouched);
}

// Margins run left, top, right, bottom in source pixels. The crop values expected from them are
// percentages of the source size: a left margin of 40 in 720 gives 5.56.
struct GeometryCase {
    const char* what;
    int32_t srcW, srcH;
    FilterRect output;
    qelmediatypes::FieldType field;
    int32_t cropType;
    FilterRect margins;
    bool motionOn, cropOn;
    float scale;                                    // kUnset: not written
    double posX, posY;                              // the default (0.5, 0.5) when not written
    float cropLeft, cropTop, cropRight, cropBottom; // kUnset: not written
};

TEST_F(StandardFiltersTest, CropGeometry)
{
    // In the first case the width allows 640/720, or 88.89 percent, and the height 100, so the
    // smaller one is the scale. With a left margin of 40 the remaining picture's centre lies 20
    // pixels right of the source's, so the position moves 20 left, to 340/720. Interlaced borders
    // are rounded down to even lines, 5 to 4 and 3 to 2, while the left margin of 10 stays. The
    // changed output is 720 - 10 - 30 = 680 wide, and its picture moves 10 right, to 350/680.
    const GeometryCase cases[] = {
        {"scale to fit",
         720,
         480,
         {0, 0, 640, 480},
         0,
         0,
         {0, 0, 0, 0},
         true,
         true,
         float(640.0 * 100.0 / 720.0),
         0.5,
         0.5,
         0,
         0,
         0,
         0},
        {"scale to fit, left 40",
         720,
         480,
         {0, 0, 720, 480},
         0,
         0,
         {40, 0, 0, 0},
         true,
         true,
         100.0f,
         (360.0 - 20.0) / 720.0,
         0.5,
         float(40 * 100.0 / 720.0),
         0,
         0,
         0},
        {"black borders, interlaced",
         720,
         480,
         {0, 0, 720, 480},
         2,
         1,
         {10, 5, 0, 3},
         false,
         true,
         kUnset,
         0.5,
         0.5,
         float(10 * 100.0 / 720.0),
         float(4 * 100.0 / 480.0),
         0,
         float(2 * 100.0 / 480.0)},
        {"black borders, progressive",
         720,
         480,
         {0, 0, 720, 480},
         0,
         1,
         {10, 5, 0, 3},
         false,
         true,
         kUnset,
         0.5,
         0.5,
         float(10 * 100.0 / 720.0),
         float(5 * 100.0 / 480.0),
         0,
         float(3 * 100.0 / 480.0)},
        {"change output size",
         720,
         480,
         {0, 0, 680, 480},
         0,
         2,
         {10, 0, 30, 0},
         true,
         false,
         100.0f,
         (340.0 + 10.0) / 680.0,
         0.5,
         kUnset,
         kUnset,
         kUnset,
         kUnset},
        {"unknown crop type",
         720,
         480,
         {0, 0, 640, 480},
         0,
         3,
         {40, 0, 0, 0},
         true,
         true,
         kUnset,
         0.5,
         0.5,
         kUnset,
         kUnset,
         kUnset,
         kUnset},
        // Margins from a preset that leave no picture: nothing written,
        // nothing divided by zero.
        {"margins as wide as the source",
         720,
         480,
         {0, 0, 640, 480},
         0,
         0,
         {360, 0, 360, 0},
         true,
         true,
         kUnset,
         0.5,
         0.5,
         kUnset,
         kUnset,
         kUnset,
         kUnset},
        {"margins past the source",
         720,
         480,
         {0, 0, 680, 480},
         0,
         2,
         {0, 300, 0, 300},
         true,
         true,
         kUnset,
         0.5,
         0.5,
         kUnset,
         kUnset,
         kUnset,
         kUnset},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh filters for each case, so no margins or switches carry over. The settings go in
        // before the build and are applied by it.
        auto filters = NewFilters();
        filters->SetCropType(c.cropType);
        filters->SetCropRect(c.margins);
        filters->SetCropState(true);
        filters->SetGaussianBlur(true, 3.5, 1);
        BE::ISequenceRef out =
            Build(*filters, Source(c.srcW, c.srcH), c.output, qelmediatypes::kPixelAspectRatio_Square, c.field);
        auto effects = EffectsByName(out);
        ASSERT_EQ(effects.size(), 3u);
        // References into the map stay valid even if a later lookup adds an entry.
        const Effect& motion = effects[kMotion];
        const Effect& crop = effects[kCrop];
        // The switches are checked apart from the values: an unknown crop type or margins that
        // leave no picture keep both effects on but leave their values at the defaults.
        EXPECT_EQ(!motion.disabled, c.motionOn);
        EXPECT_EQ(!crop.disabled, c.cropOn);
        EXPECT_FLOAT_EQ(motion.Float(1), c.scale);
        // The two scale parameters are written with the same value, although uniform scale is off.
        EXPECT_FLOAT_EQ(motion.Float(2), c.scale);
        EXPECT_NEAR(motion.Point(0).x, c.posX, 1e-9);
        EXPECT_NEAR(motion.Point(0).y, c.posY, 1e-9);
        EXPECT_FLOAT_EQ(crop.Float(0), c.cropLeft);
        EXPECT_FLOAT_EQ(crop.Float(1), c.cropTop);
        EXPECT_FLOAT_EQ(crop.Float(2), c.cropRight);
        EXPECT_FLOAT_EQ(crop.Float(3), c.cropBottom);
        if (c.scale != kUnset) {
            EXPECT_FALSE(motion.Bool(3)); // uniform scale off
            // One keyframe means a constant value, not an animation.
            EXPECT_EQ(motion.Keyframes(1), 1u);
        }
        if (c.cropLeft != kUnset) {
            EXPECT_FALSE(crop.Bool(4)); // zoom off
        }
        // The blur values are written whatever the crop did.
        EXPECT_DOUBLE_EQ(effects[kBlur].Double(0), 3.5);
        EXPECT_EQ(effects[kBlur].Int(1), 1);
    }
}

TEST_F(StandardFiltersTest, BlurSwitchesAndValues)
{
    auto filters = NewFilters();
    BE::ISequenceRef out = Build(*filters, Source(320, 240), {0, 0, 320, 240});
    // Reads the effect anew at each call, as the disabled flag in a record is a copy and would not
    // follow the setters.
    auto blur = [&] { return EffectsByName(out)[kBlur]; };
    EXPECT_TRUE(blur().disabled);
    EXPECT_DOUBLE_EQ(blur().Double(0), -1.0);

    // The sequence is already built, so this call must switch the effect on and write its values
    // in place.
    filters->SetGaussianBlur(true, 12.5, 2);
    EXPECT_TRUE(filters->GetGaussianBlurState());
    EXPECT_FALSE(blur().disabled);
    EXPECT_DOUBLE_EQ(blur().Double(0), 12.5);
    EXPECT_EQ(blur().Int(1), 2);

    filters->SetGaussianBlur(false, 99.0, 9);
    EXPECT_FALSE(filters->GetGaussianBlurState());
    EXPECT_TRUE(blur().disabled);
    EXPECT_DOUBLE_EQ(blur().Double(0), 12.5); // nothing written when off
    EXPECT_EQ(blur().Int(1), 2);
}

TEST_F(StandardFiltersTest, ScaleToFrameSizeForADVNTSCSource)
{
    struct Case {
        bool cropOn;
        int32_t cropType;
        bool expected;
    };
    // With a DV NTSC source and square output, the option is set only for the crop on with type 1,
    // the black borders. Types 0 and 2, which place the picture through motion, leave it off, and
    // so does a crop that is off.
    const Case cases[] = {{false, 0, false}, {true, 1, true}, {true, 0, false}, {true, 2, false}};
    for (const Case& c : cases) {
        auto filters = NewFilters();
        filters->SetCropType(c.cropType);
        filters->SetCropState(c.cropOn);
        BE::ISequenceRef out = Build(*filters, Source(720, 480, qelmediatypes::kPixelAspectRatio_DVNTSC),
                                     {0, 0, 640, 480}, qelmediatypes::kPixelAspectRatio_Square);
        EXPECT_EQ(ScalesToFrameSize(out), c.expected) << c.cropOn << " " << c.cropType;
    }
    // Any other source with the crop off gets it.
    auto filters = NewFilters();
    EXPECT_TRUE(ScalesToFrameSize(Build(*filters, Source(720, 480), {0, 0, 640, 480})));
}

TEST_F(StandardFiltersTest, FrameBlendingReachesTheClip)
{
    // Both values are tried, so a default that happens to match one of them cannot pass for a
    // setting that arrived.
    for (const bool on : {false, true}) {
        auto filters = NewFilters();
        filters->SetFrameBlending(on);
        BE::ISequenceRef out = Build(*filters, Source(320, 240), {0, 0, 320, 240});
        auto clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(VideoItems(out).at(0).Get_NoThrow());
        auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(clipItem->GetChildClip()->GetClip().Get_NoThrow());
        EXPECT_EQ(options->GetFrameBlending(), on);
    }
}

TEST_F(StandardFiltersTest, BlackBordersThenScaleToFitLeavesMotionOffUntilCropStateIsSet)
{
    auto filters = NewFilters();
    filters->SetCropType(kCropType_BlackBorders);
    filters->SetCropRect({20, 0, 20, 0});
    filters->SetCropState(true);
    BE::ISequenceRef out = Build(*filters, Source(720, 480), {0, 0, 720, 480});
    // Black borders need no motion, so that effect is off although the crop state is on.
    EXPECT_TRUE(EffectsByName(out)[kMotion].disabled);

    // A change of type does not switch effects by itself. The new margins reach the crop effect at
    // once, 40 of 720 as 5.56 percent, but motion is still disabled from the black borders and
    // gets nothing.
    filters->SetCropType(kCropType_ScaleToFit);
    filters->SetCropRect({40, 0, 0, 0});
    auto effects = EffectsByName(out);
    EXPECT_TRUE(effects[kMotion].disabled);
    EXPECT_FLOAT_EQ(effects[kMotion].Float(1), kUnset); // a disabled effect is skipped
    EXPECT_FLOAT_EQ(effects[kCrop].Float(0), float(40 * 100.0 / 720.0));

    // The state is already true, yet the call is not redundant: it works out the switches for the
    // new type and then writes the motion values. Code that changes the type after a build has to
    // set the state again.
    filters->SetCropState(true);
    effects = EffectsByName(out);
    EXPECT_FALSE(effects[kMotion].disabled);
    EXPECT_FALSE(effects[kCrop].disabled);
    EXPECT_FLOAT_EQ(effects[kMotion].Float(1), 100.0f);
    EXPECT_NEAR(effects[kMotion].Point(0).x, (360.0 - 20.0) / 720.0, 1e-9);

    // Switching the crop off disables motion as well as crop, as both carry its geometry.
    filters->SetCropState(false);
    effects = EffectsByName(out);
    EXPECT_TRUE(effects[kMotion].disabled);
    EXPECT_TRUE(effects[kCrop].disabled);
    EXPECT_FALSE(filters->GetCropState());
}

TEST_F(StandardFiltersTest, MissingCropEffectLeavesMotionAndBlur)
{
    // The old registration must go first; assigning directly would construct the new one while the
    // old one is still alive.
    mFactory.reset();
    mFactory = std::make_unique<tctest::TestFilterFactoryRegistration>(std::set<std::string>{kMotion, kBlur});
    auto filters = NewFilters();
    filters->SetCropRect({40, 0, 0, 0});
    filters->SetCropState(true);
    BE::ISequenceRef out = Build(*filters, Source(720, 480), {0, 0, 720, 480});
    auto effects = Effects(VideoItems(out).at(0));
    // With the crop effect missing, the blur moves up to index 1, and the build still succeeds.
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].name, kMotion);
    EXPECT_EQ(effects[1].name, kBlur);
    // The margins act through the motion values alone.
    EXPECT_FLOAT_EQ(effects[0].Float(1), 100.0f);
    EXPECT_NEAR(effects[0].Point(0).x, (360.0 - 20.0) / 720.0, 1e-9);
}

TEST_F(StandardFiltersTest, SecondBuildMovesTheSettersToTheNewestSequence)
{
    auto filters = NewFilters();
    filters->SetCropState(true);
    BE::ISequenceRef first = Build(*filters, Source(720, 480), {0, 0, 720, 480});
    BE::ISequenceRef second = Build(*filters, Source(720, 480), {0, 0, 720, 480});
    ASSERT_NE(first, second);
    // Only the second sequence follows: 72 of 720 is 10 percent. The first keeps 0 and not -1,
    // because its own build, with the crop on and no margins, wrote a 0.
    filters->SetCropRect({72, 0, 0, 0});
    EXPECT_FLOAT_EQ(EffectsByName(second)[kCrop].Float(0), 10.0f);
    EXPECT_FLOAT_EQ(EffectsByName(first)[kCrop].Float(0), 0.0f);
    filters->SetGaussianBlur(true, 7.0, 3);
    EXPECT_DOUBLE_EQ(EffectsByName(second)[kBlur].Double(0), 7.0);
    // Blur was off when the first sequence was built, so its value is still the effect's default.
    EXPECT_DOUBLE_EQ(EffectsByName(first)[kBlur].Double(0), -1.0);
}

TEST_F(StandardFiltersTest, SetCropRectBeforeBuildIsStoredAndAppliedAtTheBuild)
{
    auto filters = NewFilters();
    // No sequence exists yet, so the margins can only be stored; the getters below must already
    // return them.
    filters->SetCropRect({72, 0, 0, 0});
    filters->SetCropState(true);
    // The parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(filters->GetCropRect(), (FilterRect{72, 0, 0, 0}));
    EXPECT_TRUE(filters->GetCropState());
    BE::ISequenceRef out = Build(*filters, Source(720, 480), {0, 0, 720, 480});
    EXPECT_FLOAT_EQ(EffectsByName(out)[kCrop].Float(0), 10.0f);
}

TEST_F(StandardFiltersTest, ZeroAudioRateAndEmptySource)
{
    auto filters = NewFilters();
    // No clip is added, and the audio rate is zero, so the source offers neither a picture nor a
    // usable rate.
    BE::ISequenceRef source = BE::SequenceFactory::CreateSequence(
        u"Empty", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480), {}, 0,
        qelmediatypes::kFrameRate_Zero, Kvx::kAudioChannelType_Mono, {}, {}, false);
    std::string traced;
    zereviz::debug::SetTraceSink([&](std::string_view line) { traced += line; });
    zereviz::debug::SetTraceLevel("TranscodeCore", 6);
    BE::ISequenceRef out = Build(*filters, source, {0, 0, 720, 480});
    // The sink refers to the local string, so it is removed before an assertion can leave the test
    // early.
    zereviz::debug::SetTraceSink({});
    zereviz::debug::ClearTraceLevels();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetName(), u"Filtered Sequence: Empty");
    // A zero source rate leads to 48000, not to the 44100 that Build passes. The channel type
    // comes out as stereo although both the source and the argument say mono.
    EXPECT_EQ(out->GetAudioFrameRate(), qelmediatypes::kFrameRate_Audio48000);
    EXPECT_EQ(out->GetAudioChannelType(), Kvx::kAudioChannelType_Stereo);
    EXPECT_NE(traced.find("Source sequence is empty."), std::string::npos) << traced;
}

TEST_F(StandardFiltersTest, InterfaceAndFailures)
{
    auto filters = NewFilters();
    void* out = nullptr;
    ASSERT_EQ(filters->QueryInterface(kIID_IStandardFilters, &out), 0);
    EXPECT_EQ(out, static_cast<IStandardFilters*>(filters.Get()));
    // The successful query added a reference, which has to be given back or the object would
    // outlive its owner.
    static_cast<QDR::QDRUnknown*>(out)->Release();
    EXPECT_EQ(filters->QueryInterface(kIID_IEncoder, &out), int32_t(0xA00A0001));
    // The pointer still held the earlier interface, so this shows that a refused query clears it.
    EXPECT_EQ(out, nullptr);

    BE::ISequenceRef result;
    EXPECT_THROW(filters->BuildFilteredSequence(nullptr, {}, {0, 0, 720, 480}, qelmediatypes::kFrameRate_VideoNTSC, {},
                                                0, {}, 1, {}, result),
                 QDR::NullInterfaceException);
    // Without the effect host's factory a build cannot go on.
    mFactory.reset();
    EXPECT_THROW(filters->BuildFilteredSequence(Source(64, 48), {}, {0, 0, 64, 48}, qelmediatypes::kFrameRate_VideoNTSC,
                                                {}, 0, {}, 1, {}, result),
                 QDR::NullInterfaceException);
}

} // namespace
