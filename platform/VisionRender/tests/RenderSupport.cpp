/*
 * Builds what the render tests work on: a private home folder, short clip files, the media and
 * sequences made of them, and a filter with a predictable effect. A test writes a clip file, opens
 * it through the importer host into one media per stream, joins those in a master clip and inserts
 * that into a new sequence. The filter is added to the sequence's clip by the test itself and runs
 * when a frame is rendered. SetUp has to have run first, as opening a file needs the host and its
 * test importer.
 */
#include "RenderSupport.h"

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "QDR/WeakReference.h"

namespace rendertest {

using qelmediatypes::TickTime;

namespace {
// Points the home, preferences and plug-in folders at a fresh temporary folder, so that test runs
// do not depend on the user's own settings or plug-ins.
struct Environment {
    Environment()
    {
        char tmpl[] = "/tmp/visionrender-home-XXXXXX";
        home = ::mkdtemp(tmpl);
        ::setenv("QVT_HOME", home.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (home + "/prefs").c_str(), 1);
        ::setenv("QVT_PLUGINS_DIR", (home + "/plugins").c_str(), 1);
        ::setenv("QVT_USER_PLUGINS_DIR", (home + "/userplugins").c_str(), 1);
    }
    ~Environment()
    {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which matters inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::string home;
};
// A static object, so the variables are set before main runs the tests and the folder goes when
// the process exits.
const Environment sEnvironment;

// RenderFrame does the real work; the other methods mostly give fixed answers. The filter holds no
// parameter value of its own, only the two construction settings.
class BrightenFilter : public QDR::ObjectImpl<BrightenFilter, BE::IVideoFilter> {
public:
    explicit BrightenFilter(int32_t grow, bool alphaRamp) : mGrow(grow), mAlphaRamp(alphaRamp) {}
    QDR::ImmutableString GetMatchName() override { return QDR::ImmutableString("Test.Brighten"); }
    zereviz::UTF16String GetTitle() override { return u"Brighten"; }
    int32_t GetInstanceNumber() override { return 1; }
    int32_t GetFilterKind() override { return 2; }
    QDR::Result ShowOptionsDialog(const TickTime&, const TickTime&, BE::VideoFrameRef, BE::ObjectRef, int64_t,
                                  BE::ObjectRef, BE::IActionRef&) override
    {
        return 0;
    }
    QDR::Result RenderFrame(const TickTime& parameterTime, const TickTime&, const qelmediatypes::FrameRate&, int64_t,
                            int64_t, BE::VideoFrameRef source, BE::VideoFrameRef, BE::ObjectRef,
                            const BE::RenderParams*, const Items& items, BE::VideoFrameRef& out) override
    {
        // The first item is the Amount parameter. A missing item, or one of another kind, fails
        // the render with -1 before any frame is made.
        auto param = items.empty() ? BE::IComponentParamRef() : QDR::QueryInterfaceRef<BE::IComponentParam>(items[0]);
        if (!param)
            return -1;
        // Runs on the rendering thread before any pixel work, so a hook that blocks holds this
        // render inside the effect. Renders on several threads may call it at once, so it has to
        // do its own locking.
        if (gBrightenHook)
            gBrightenHook();
        BE::ValueHolder v = param->GetValueAtTime(parameterTime);
        // The cast is unchecked and relies on the value being a float keyframe, which is the type
        // GetParameterValueType reports.
        const float amount = static_cast<Kvx::Keyframe<float>*>(v.get())->GetValue();
        const Kvx::FrameRect b = source->GetBounds();
        // The result goes into a new frame because the source may be shared, for example a still
        // that later renders use again.
        if (FK::CreateVideoFrame(out, source->GetPixelFormat(), b.Width(), b.Height(), source->GetPixelAspectRatio(),
                                 false, false) != 0)
            return -1;
        // Copying everything first carries blue, green and alpha over, so the loop below only has
        // to touch red.
        FK::FrameKitManipulators::CopyFrame(source, out, 0);
        for (int32_t y = 0; y < b.Height(); ++y) {
            // Rows are stepped by the frame's row bytes, which need not equal width times four.
            auto* row = static_cast<uint8_t*>(out->GetPixels()) + y * out->GetRowBytes();
            // Byte 2 of each four-byte BGRA pixel is red. With an amount of 50, a red of 64
            // becomes 114, while 230 would reach 280 and is held at 255 instead of wrapping.
            for (int32_t x = 0; x < b.Width(); ++x)
                row[x * 4 + 2] = uint8_t(std::min(255.0f, row[x * 4 + 2] + amount));
            if (mAlphaRamp)
                for (int32_t x = 0; x < b.Width(); ++x)
                    row[x * 4 + 3] = uint8_t((37 * x + 11 * y) % 256);
        }
        if (mGrow > 0) {
            // An expanded output: white around the picture, which sits at
            // the frame's origin.
            FK::VideoFrameRef grown;
            // A 24 x 16 picture with a grow of 5 gives a 39 x 26 frame: 5 columns to the left but
            // 10 to the right, so cutting out the centre would miss the picture.
            if (FK::CreateVideoFrame(grown, out->GetPixelFormat(), b.Width() + 3 * mGrow, b.Height() + 2 * mGrow,
                                     out->GetPixelAspectRatio(), false, false) != 0)
                return -1;
            // Fills all four bytes of each pixel, so the margin is opaque as well as white and
            // shows up if any of it survives the cut.
            std::memset(grown->GetPixels(), 0xFF, size_t(grown->GetBufferSize()));
            const Kvx::FrameRect at{mGrow, mGrow, mGrow + b.Width(), mGrow + b.Height()};
            FK::VideoFrameManipulators::CopyRect(out, b, grown, at, 0, 3);
            // Without the origin the renderer could not tell the picture from the margin around
            // it.
            grown->SetOrigin(Kvx::FramePoint{mGrow, mGrow});
            out = grown;
        }
        return 0;
    }
    bool IsIdentityAtTime(TickTime, const Items&) override { return false; }
    bool MayChangeOpaquePixels() override { return true; }
    bool SupportsTransferMode(int32_t, int32_t) override { return false; }
    bool VariesOverTime() override { return true; }
    bool WantsSquarePixels() override { return false; }
    bool IsVelmarFilter() override { return false; }
    int32_t GetParameterCount() override { return 1; }
    void GetParameterDataTypes(std::vector<int32_t>&) override {}
    // Must stay a float type as long as RenderFrame casts the value to a float keyframe.
    int32_t GetParameterValueType(int32_t) override { return Kvx::kValueType_Float; }
    void GetParameterValidRange(int32_t, BE::ValueHolder&, BE::ValueHolder&) override {}
    void GetParameterSliderRange(int32_t, BE::ValueHolder&, BE::ValueHolder&) override {}
    void GetParameterDefault(int32_t, BE::ValueHolder& out) override
    {
        // Zero adds nothing, so a newly added filter leaves the colours alone until a test sets
        // the amount.
        out = std::make_unique<Kvx::Keyframe<float>>(qelmediatypes::kTime_Zero, 0.0f);
    }
    zereviz::UTF16String GetParameterName(int32_t) override { return u"Amount"; }
    zereviz::UTF16String GetParameterLabel(int32_t) override { return {}; }
    uint8_t GetParameterControlKind(int32_t) override { return 0; }
    int32_t GetParameterDisplayStyle(int32_t) override { return 0; }
    int32_t GetParameterPrecision(int32_t) override { return 0; }
    bool UsesParameterExponent(int32_t) override { return false; }
    double GetParameterExponent(int32_t) override { return 0; }
    bool GetParameterFrameRate(int32_t, qelmediatypes::FrameRate&, int32_t) override { return false; }
    bool CanParameterVaryOverTime(int32_t) override { return true; }
    int32_t GetParameterDisplayUnit(int32_t) override { return 0; }
    bool CannotParameterInterpolate(int32_t) override { return false; }
    int32_t GetParameterID(int32_t) override { return BE::kInvalidParameterID; }
    void SetLinkedItems(const Items&) override {}
    void GetPixelFormats(std::vector<qelmediatypes::PixelFormat>&) override {}
    BE::ObjectRef GetParameterObject(int32_t) override { return {}; }
    bool HasNoDialogRequest() override { return true; }
    void ClearDialogRequest() override {}
    void Reserved39() override {}
    bool HasOptionsDialog() override { return false; }
    bool Reserved41() override { return true; }
    // The two settings are the filter's whole state, so a field added later must be passed on here
    // too.
    BE::IVideoFilterRef Clone() override { return BE::IVideoFilterRef(new BrightenFilter(mGrow, mAlphaRamp)); }
    QDR::InterfaceRef<BE::ISequence> GetOwnerItem() override { return {}; }
    void SetOwnerItem(BE::ObjectRef) override {}
    BE::ObjectRef GetClipTrackItem() override { return {}; }
    void SetClipTrackItem(BE::ObjectRef) override {}
    QDR::Result GetSequenceData(std::vector<uint8_t>&) override { return -1; }
    QDR::Result SetSequenceData(const std::vector<uint8_t>&) override { return -1; }
    bool ForbidsRenderClones() override { return false; }

private:
    int32_t mGrow;
    bool mAlphaRamp;
};

} // namespace

// Widens byte by byte without decoding, so the input has to be plain ASCII.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void RenderTest::SetUp()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/visionrender-test-XXXXXX";
    mDir = ::mkdtemp(tmpl);
    // The host comes up before the renderer and before the importer is loaded into it; TearDown
    // goes the other way round.
    IngestHost::Initialize();
    Zq::VisionRender::Initialize();
    ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_TESTIMPORTER_PATH)), 0);
}

void RenderTest::TearDown()
{
    Zq::VisionRender::Shutdown();
    IngestHost::Shutdown();
    std::error_code ec;
    // Removed last, once the host that opened the clip files has been shut down.
    std::filesystem::remove_all(mDir, ec);
}

std::string RenderTest::Clip(const std::string& settings)
{
    // The counter gives clip1.tstclip, clip2.tstclip and so on, so a second clip in the same test
    // does not overwrite the first.
    std::string path = mDir + "/clip" + std::to_string(++mClipCount) + ".tstclip";
    // The stream is a temporary that closes at the end of this statement, so the file is fully
    // written before its path is returned.
    std::ofstream(path) << "QVTTESTCLIP\n" << settings;
    return path;
}

BE::Deprecated::IMediaInfoRef RenderTest::OpenInfo(const std::string& path)
{
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    bool pending = false;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    BE::Deprecated::IMediaInfoRef info;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The test goes on after a failure, which is why OpenClip checks for null.
    EXPECT_EQ(factory->OpenFile(U16(path), {}, {}, {}, {}, false, pending, info, xmp, props, true), 0);
    return info;
}

BE::IMasterClipRef RenderTest::OpenClip(const std::string& path)
{
    BE::Deprecated::IMediaInfoRef info = OpenInfo(path);
    if (!info)
        return {};
    std::vector<BE::IMediaRef> media;
    // Media are added in stream order, so a media's index in the master clip equals its stream
    // number; a test gets the audio of a clip with picture and sound as media 1.
    for (uint32_t s = 0; s < info->GetStreamCount(); ++s) {
        BE::IMediaRef m;
        EXPECT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, qelmediatypes::kFrameRate_VideoNTSC,
                                                                false, false, -1, int32_t(s), m),
                  0);
        media.push_back(m);
    }
    return BE::MasterClipFactory::CreateMasterClip(media, 109);
}

BE::ISequenceRef RenderTest::SequenceOf(const BE::IMasterClipRef& clip, int32_t width, int32_t height,
                                        qelmediatypes::FrameRate rate)
{
    BE::ISequenceRef seq = BE::SequenceFactory::CreateSequence(
        u"Sequence", rate, BE::FrameRect(0, 0, width, height), qelmediatypes::kPixelAspectRatio_Square, 0,
        qelmediatypes::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, {}, {}, false);
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
    auto selection = BE::TrackItemSelectionFactory::CreateSelection(clip, rate, {}, false);
    auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(seq);
    // The action changes nothing until the executor runs it. Inserting at time zero makes sequence
    // time and clip time the same, so at equal rates frame 13 of the sequence is frame 13 of the
    // clip.
    EXPECT_EQ(executor->ExecuteAction(editing->CreateInsertSelectionAction(selection, qelmediatypes::kTime_Zero, {}, {},
                                                                           false, false, false, BE::kMediaType_Video)),
              0);
    return seq;
}

BE::IClipTrackItemRef RenderTest::FirstClipItem(const BE::ISequenceRef& sequence)
{
    std::vector<BE::ITrackItemRef> items;
    sequence->GetTrackGroup(BE::kMediaType_Video)->GetTrack(0)->GetTrackItems(BE::kTrackItemList_Clips, items);
    // A track without clips gives a null reference, so callers that use the result directly need a
    // sequence that has one.
    return items.empty() ? BE::IClipTrackItemRef() : QDR::QueryInterfaceRef<BE::IClipTrackItem>(items[0]);
}

testclip::Pixel PixelOf(const FK::VideoFrameRef& frame, int32_t x, int32_t y)
{
    // With 64 bytes to a row, the pixel at (3, 2) starts at 128 + 12 = 140. Coordinates are not
    // checked and must lie inside the frame.
    const auto* p = static_cast<const uint8_t*>(frame->GetPixels()) + y * frame->GetRowBytes() + x * 4;
    return testclip::Pixel{p[0], p[1], p[2], p[3]};
}

// Empty unless a test sets it, and read without a lock: set it before the render threads start and
// clear it after they have been joined.
std::function<void()> gBrightenHook;

BE::IVideoFilterRef MakeBrightenFilter(int32_t grow, bool alphaRamp)
{
    return BE::IVideoFilterRef(new BrightenFilter(grow, alphaRamp));
}

} // namespace rendertest
