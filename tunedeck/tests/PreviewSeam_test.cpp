// The previews' views over the engine's own encoder: the fake exporter's
// 'WAVE' format loaded through WriterHost and a test-importer clip as the
// source.
#include <fstream>

#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "plugloader/Plugin.h"
#include "support/EngineSeam.h"
#include "support/ModelDoubles.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/MediaHelpers.h"
#include "tunedeck/SourceWindow.h"
#include "tunedeck/TimeCodeBar.h"
#include "tunedeck/Timeline.h"
#include "writerhost/ExporterModule.h"

namespace tdtest {
namespace {

using qelui::testing::UIDriver;
using qelui::ui::MouseAction;
using qelui::ui::MouseEvent;
using qelui::ui::NodeRef;
using qelui::ui::Rect;

class PreviewSeam : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The 'WAVE' format with a video target group.
        ::setenv("FAKEEXPORTER_VIDEOPARAMS", "1", 1);
        mRegistration.reset();
        QDR::InterfaceRef<Zq::IPlugin> plugin;
        tunedecktest::StartEngineSeam(QVT_TESTIMPORTER_PATH, QVT_FAKE_EXPORTER_PATH, plugin, mModuleFactory);
        if (HasFatalFailure())
            return;
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        ASSERT_TRUE(factory);
        for (const auto& module : factory->GetExporterModules())
            if (module && module->GetFileType() == FourCC("WAVE"))
                mModule = module;
        ASSERT_TRUE(mModule);
        mSequence = tunedecktest::TestClipSequence(mHome);
        ASSERT_TRUE(mSequence);
        Make();
        mModel->InitializeFormats(mModule);
        ASSERT_EQ(mModel->AddMedia({}, mSequence, 0), 0);
        ASSERT_TRUE(mModel->GetEncoder());
        mWindow = std::make_unique<Window>(1000, 400);
    }
    void TearDown() override
    {
        mWindow.reset();
        if (mModel)
            QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
        mModel.reset();
        mSequence = nullptr;
        mModule = nullptr;
        Zq::ClearExporterModuleList();
        mModuleFactory = nullptr;
        IngestHost::Shutdown();
        ::unsetenv("FAKEEXPORTER_VIDEOPARAMS");
        ModelTest::TearDown();
    }
    TickTime Duration() { return mSequence->GetEndTime(); }

    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    Zq::IExporterModuleRef mModule;
    BE::ISequenceRef mSequence;
    std::unique_ptr<Window> mWindow;
};

// Cropping switched on in the source pane reaches the engine's own
// "CropSettingsChanged" path without an error.
TEST_F(PreviewSeam, CropReachesTheEngine)
{
    NodeRef<QVTUI::QVTSourceWindow> pane(new QVTUI::QVTSourceWindow(nullptr, mModel));
    pane->CreateControls();
    mWindow->Add(pane.get(), Rect{0, 0, 600, 300});
    pane->SetFrameSize(64, 48);
    ASSERT_TRUE(mModel->GetSelectedTargetParams());
    EXPECT_NO_THROW(pane->SetCropEnabled(true, true));
    EXPECT_NO_THROW(UIDriver::ClickAt(*pane->GetCropButton(), {5, 5}));
    EXPECT_FALSE(pane->IsCropEnabled());
}

// A work area dragged on the timeline, and one set with the in and out
// buttons, are the current entry's range in the transcoder (option 3,
// clamped to the clip), and the timeline takes that pair back on the next
// range-option message.
TEST_F(PreviewSeam, WorkAreaReachesTheTranscoder)
{
    NodeRef<QVTUI::QVTTimeline> timeline(new QVTUI::QVTTimeline(mModel));
    mWindow->Add(timeline.get(), Rect{0, 0, 400, 30});
    // A span past the clip's end, so the dragged end is clamped.
    const TickTime beyond = Duration() + Duration();
    timeline->SetRange(qelmediatypes::kTime_Zero, beyond);
    timeline->SetCurrentTime(qelmediatypes::kTime_Zero);
    const auto global = [&](float x) { return timeline->UI_LocalToGlobalF({x, 25}); };
    UIDriver::SendMouse(*mWindow->window, MouseEvent(MouseAction::Press, global(390)));
    UIDriver::SendMouse(*mWindow->window, MouseEvent(MouseAction::Drag, global(395)));
    UIDriver::SendMouse(*mWindow->window, MouseEvent(MouseAction::Release, global(395)));
    uint32_t option = 0;
    TickTime in, out;
    mModel->GetExportRange(0, option, in, out);
    EXPECT_EQ(option, 3u);
    EXPECT_EQ(in, qelmediatypes::kTime_Zero);
    EXPECT_EQ(out, Duration()) << "clamped to the clip";
    TickTime start, end;
    timeline->GetWorkArea(start, end);
    EXPECT_EQ(end, beyond) << "the timeline keeps the dragged end";
    mModel->SetExportRangeOption(0, 3);
    timeline->GetWorkArea(start, end);
    EXPECT_EQ(start, in);
    EXPECT_EQ(end, out);

    // The in and out buttons of the time-code bar.
    const auto rate = qelmediatypes::kFrameRate_VideoNTSC;
    NodeRef<QVTUI::QVTTimeCodeBar> bar(
        new QVTUI::QVTTimeCodeBar(mModel, qelmediatypes::kTimeDisplay_2997DropTimecode, 29.97));
    bar->InitUI();
    mWindow->Add(bar.get(), Rect{0, 40, 800, 22});
    bar->SetRange(0, 100);
    bar->SetCurrentFrame(2);
    UIDriver::ClickAt(*bar->GetInPointButton(), {3, 3});
    mModel->GetExportRange(0, option, in, out);
    EXPECT_EQ(option, 3u);
    EXPECT_EQ(in, TickTime(int64_t(2), rate));
    EXPECT_EQ(out, Duration());
    mModel->SetExportRangeOption(0, 3);
    timeline->GetWorkArea(start, end);
    EXPECT_EQ(start, in);
    EXPECT_EQ(end, out);
}

} // namespace
} // namespace tdtest
