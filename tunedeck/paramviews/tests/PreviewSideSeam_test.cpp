// The dialog's preview side: the pane and the cue-point view below it over
// one model, the cue points in the engine's own editor over a real sequence
// of the test importer's clip.
#include <fstream>

#include "../../tests/support/ModelDoubles.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "qelui/testing/UIDriver.h"
#include "transcodecore/CuePoint.h"
#include "transcodecore/MediaHelpers.h"
#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/CuePointsView.h"
#include "tunedeck/Messages.h"
#include "tunedeck/TuneDeck.h"

namespace tdtest {
namespace {

using qelui::testing::UIDriver;

// A preview of the 64 x 48 clip that keeps every request.
class ClipPreview : public QDR::ObjectImpl<ClipPreview, TranscodeCore::IEncoderPreview> {
public:
    BE::FrameRect GetFrameRect() override { return {0, 0, 64, 48}; }
    // At 25 frames a second one frame lasts 40 ms, the same rate as the clip file written in
    // SetUp; the step-key checks rest on this.
    qelmediatypes::FrameRate GetFrameRate() override { return qelmediatypes::kFrameRate_VideoPAL; }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return {1, 1}; }
    qelmediatypes::FieldType GetFieldType() override { return {}; }
    // Notes the time and drops the callback, so a request made here is never answered with a
    // frame. The test reads the last entry of times to see where the pane asked to be.
    void RequestFrame(TickTime time, TranscodeCore::PreviewFrameCallback) override { times.push_back(time); }
    TranscodeCore::FrameBufferRef GetPreviewFrame(const BE::FrameRect&, qelmediatypes::PixelAspectRatio) override
    {
        return {};
    }
    QDR::InterfaceRef<TranscodeCore::IEncoderPreview> GetSelfReference() override { return this; }
    void Initialize(BE::ISequenceRef, Zq::IExporterRef) override {}
    std::vector<TickTime> times;
};

// Hands out recording previews and a cue point editor chosen from outside. The editor reference is
// empty until SideFactory::CreateEncoder fills it in.
class SideEncoder : public DoubleEncoder {
public:
    using DoubleEncoder::DoubleEncoder;
    TranscodeCore::IEncoderPreviewRef GetSourcePreview() override
    {
        return TranscodeCore::IEncoderPreviewRef(source.Get());
    }
    TranscodeCore::IEncoderPreviewRef GetOutputPreview() override
    {
        return TranscodeCore::IEncoderPreviewRef(output.Get());
    }
    QDR::InterfaceRef<QDR::QDRUnknown> GetCuePointEditor() override { return editor; }
    QDR::InterfaceRef<ClipPreview> source = QDR::MakeObject<ClipPreview>();
    QDR::InterfaceRef<ClipPreview> output = QDR::MakeObject<ClipPreview>();
    QDR::InterfaceRef<QDR::QDRUnknown> editor;
};

class SideFactory : public DoubleEncoderFactory {
public:
    // Keeps a typed reference to the encoder it returns, which is how the test reaches the source
    // preview behind the model. A second call replaces that reference, so encoder names the latest
    // one made.
    TranscodeCore::IEncoderRef CreateEncoder(BE::ISequenceRef, QDR::InterfaceRef<QDR::QDRUnknown>,
                                             Zq::IExporterModuleRef module, UTF16String, uint32_t&) override
    {
        if (!module)
            return {};
        encoder = QDR::MakeObject<SideEncoder>(module);
        // Set before the encoder is returned, so whoever receives it finds the editor already in
        // place.
        encoder->editor = editor;
        return TranscodeCore::IEncoderRef(encoder.Get());
    }
    QDR::InterfaceRef<SideEncoder> encoder;
    QDR::InterfaceRef<QDR::QDRUnknown> editor;
};

// Whole milliseconds, cut off rather than rounded by the integer division: a time of 2 s and one
// 25 fps frame gives 2040.
int64_t MsOf(TickTime t) { return t.GetTicks() / (qelmediatypes::kTicksPerSecond / 1000); }

class PreviewSide : public ModelTest {
protected:
    // The order matters: the importer has to be loaded before the clip can be opened, the editor
    // needs the sequence, and the factory needs the editor before the model is made and asks for
    // an encoder. A failed ASSERT leaves this method early, with the later members still null.
    void SetUp() override
    {
        ModelTest::SetUp();
        ASSERT_GE(IngestHost::Initialize(), 0);
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
        const auto path = mHome / "clip.tstclip";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the importer reads it. 300 frames at 25 a second make 12 s, which leaves room for the
        // cue points at 1 s and 2 s and the steps after them.
        std::ofstream(path) << "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=300\n";
        Kvx::BinaryData xmp;
        TranscodeCore::PropertyTextMap properties;
        BE::Deprecated::IMediaInfoRef info;
        ASSERT_EQ(
            TranscodeCore::CreateMediaInfoFromPath(zereviz::utility::UTF8to16(path.string()), xmp, properties, info),
            0);
        ASSERT_EQ(TranscodeCore::CreateSequenceFromMediaInfo(info, xmp, mSequence), 0);
        mEditor = QDR::CreateClassInstanceRef<TranscodeCore::ICuePointEditor>(TranscodeCore::kCuePointEditorClassID);
        ASSERT_TRUE(mEditor);
        // The same sequence goes to the model through AddMedia below, so the editor and the model
        // work on one set of cue points.
        ASSERT_EQ(mEditor->SetSequence(mSequence), 0);

        // Drops the registration made by the base fixture before the one for SideFactory is
        // created.
        mRegistration.reset();
        mSide = QDR::MakeObject<SideFactory>();
        mSide->modules = {Zq::IExporterModuleRef(mMP4.Get())};
        mSide->editor = QDR::InterfaceRef<QDR::QDRUnknown>(mEditor.Get());
        // mFactory and mSide refer to the same object; mSide keeps the derived type so that the
        // test can reach its encoder.
        mFactory = QDR::InterfaceRef<DoubleEncoderFactory>(mSide.Get());
        mRegistration = std::make_unique<FactoryRegistration>(mFactory);
        Make();
        // This is the 10 s origin in the cue-point view's timecode: a pane time of 2 s is expected
        // there as 12000 ms.
        mModel->SetCurrentTime(Seconds(10));
        mModel->InitializeFormats({});
        ASSERT_EQ(mModel->AddMedia({}, mSequence, qelmediatypes::kTimeDisplay_25Timecode), 0);
        mModel->SelectPreset(QVT::Preset::kKindCustom, MakePreset(u"p", *mMP4));
        // Rows 0 and 1 of the list. They are added before the view is built, so the list has them
        // from the start.
        for (int64_t ms : {1000, 2000}) {
            TranscodeCore::CuePoint c;
            c.name = u"c";
            c.time = Seconds(double(ms) / 1000);
            ASSERT_EQ(mEditor->AddCuePoint(c), 0);
        }
        QVTUI::AcquireModuleResources();
        mWindow = std::make_unique<Window>(900, 1000);
        mPane = new QVTUI::AdvancedSettingsPaneView(mWindow->window.get(), mModel);
        mWindow->Add(mPane, {0, 0, 800, 600});
        mPane->BuildChildren();
        mPane->UI_SizeChanged(mPane->UI_GetLocalRectF(false));
        mCues = new QVTUI::CuePointsView(mWindow->window->UI_GetDrawSupplier(), mModel);
        const qelui::ui::Rect r = mCues->UI_GetLocalRectF();
        mWindow->Add(mCues, {0, 610, r.width, r.height});
    }
    // Runs even when SetUp stopped at an ASSERT, hence the checks on mWindow and mModel. The views
    // leave the window before it goes, the recorder leaves the station while the model can still
    // name it, and the editor and sequence are released before the host shuts down.
    void TearDown() override
    {
        if (mWindow) {
            mWindow->window->ChildRemove(mCues);
            mWindow->window->ChildRemove(mPane);
        }
        mWindow.reset();
        QVTUI::ReleaseModuleResources();
        if (mModel)
            QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
        mModel.reset();
        mSide = nullptr;
        mEditor.Reset();
        mSequence = nullptr;
        IngestHost::Shutdown();
        ModelTest::TearDown();
    }
    qelui::controls::UI_MultiColumnTree& List()
    {
        return UIDriver::FindAs<qelui::controls::UI_MultiColumnTree>(*mCues, "CuePointsList");
    }
    bool AddEnabled()
    {
        return !UIDriver::FindAs<qelui::controls::UI_PictureButton>(*mCues, "AddCuePointBtn").IsDisabled();
    }

    BE::ISequenceRef mSequence;
    TranscodeCore::ICuePointEditorRef mEditor;
    QDR::InterfaceRef<SideFactory> mSide;
    std::unique_ptr<Window> mWindow;
    QVTUI::AdvancedSettingsPaneView* mPane = nullptr;
    QVTUI::CuePointsView* mCues = nullptr;
};

// Selecting a cue point moves the pane there; the pane answers with the
// shown time, which the view follows; a step key in the pane moves the
// view's preview time and its add button.
TEST_F(PreviewSide, CuePointsAndThePaneMoveTogether)
{
    ASSERT_EQ(MsOf(mPane->GetCurrentTime()), 0);
    ASSERT_TRUE(AddEnabled());
    // Counted before the click, so that the check below proves a new request was made and that
    // times.back() is not an old one.
    const size_t requests = mSide->encoder->source->times.size();
    UIDriver::ClickRow(List(), 1);
    EXPECT_EQ(MsOf(mPane->GetCurrentTime()), 2000);
    EXPECT_EQ(MsOf(mPane->GetTimeline()->GetCurrentTime()), 2000);
    ASSERT_GT(mSide->encoder->source->times.size(), requests);
    EXPECT_EQ(MsOf(mSide->encoder->source->times.back()), 2000);
    // The view heard the pane's PreviewTimeChanged: 2 s plus the 10 s origin.
    EXPECT_EQ(MsOf(mCues->GetPreviewTimecode().GetTime()), 12000);
    TickTime stored;
    // The model stores the time without the origin: 2000 here against 12000 in the view.
    mModel->GetMediaCurrentTime(0, stored);
    EXPECT_EQ(MsOf(stored), 2000);

    // One frame on from the cue point: the add button comes back on, and
    // back again it goes off.
    mPane->UI_GainKeyboardFocus();
    // One frame at 25 a second is 40 ms, so 12000 becomes 12040, a time with no cue point on it.
    UIDriver::PressKey(*mWindow->window, qelui::ui::KeyboardCode::Right);
    EXPECT_EQ(MsOf(mCues->GetPreviewTimecode().GetTime()), 12040);
    EXPECT_TRUE(AddEnabled());
    mPane->UI_GainKeyboardFocus();
    UIDriver::PressKey(*mWindow->window, qelui::ui::KeyboardCode::Left);
    EXPECT_EQ(MsOf(mCues->GetPreviewTimecode().GetTime()), 12000);
    EXPECT_FALSE(AddEnabled());

    // An add there is refused by the button; one frame on it adds a cue
    // point at the pane's time.
    mPane->UI_GainKeyboardFocus();
    UIDriver::PressKey(*mWindow->window, qelui::ui::KeyboardCode::Right);
    UIDriver::Click(*mCues, "AddCuePointBtn");
    const auto cues = mEditor->GetCuePoints();
    ASSERT_EQ(cues.size(), 3u);
    // The new point is both the latest in time and the last added, so index 2 holds whichever
    // order the editor returns. Its time is the pane's 2000 + 40, without the 10 s origin.
    EXPECT_EQ(MsOf(cues[2].time), 2040);
}

} // namespace
} // namespace tdtest
