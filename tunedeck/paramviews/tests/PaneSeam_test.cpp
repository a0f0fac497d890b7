// The advanced settings pane over the engine's own encoder for the bitmap
// exporter loaded from disk (a format that does video, with its frame size
// in a target's video tab group) and the test importer's clip: the pane
// shows the clip's real frames in both previews, at the places the preview
// windows' geometry gives, with the band under the tabs.
#include "../../tests/PreviewFixture.h"
#include "../../tests/support/EngineSeam.h"
#include "../../tests/support/ModelDoubles.h"
#include "../../../tests/fixtures/testimporter/TestClip.h"
#include "QDR/UILoop.h"
#include "qelui/render/Render.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/Theme.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/StandardFilters.h"
#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/OutputWindow.h"
#include "tunedeck/PreviewTab.h"
#include "tunedeck/SourceWindow.h"
#include "writerhost/ExporterModule.h"

namespace tdtest {
namespace {

using qelui::ui::Rect;
using QVTUI::AdvancedSettingsPaneView;

class PaneSeam : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        mRegistration.reset();
        QDR::InterfaceRef<Zq::IPlugin> plugin;
        tunedecktest::StartEngineSeam(QVT_TESTIMPORTER_PATH, QVT_BMPOUT_PATH, plugin, mModuleFactory);
        if (HasFatalFailure())
            return;
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        ASSERT_TRUE(factory);
        for (const auto& m : factory->GetExporterModules())
            if (m && m->GetFileType() == FourCC("DIBB"))
                mModule = m;
        ASSERT_TRUE(mModule);
        mSequence = tunedecktest::TestClipSequence(mHome);
        ASSERT_TRUE(mSequence);
        Make();
        mModel->InitializeFormats(mModule);
        ASSERT_EQ(mModel->AddMedia({}, mSequence, 0), 0);
        ASSERT_TRUE(mModel->GetEncoder());
        mWindow = std::make_unique<Window>(1000, 700);
    }
    void TearDown() override
    {
        if (mPane)
            mWindow->window->ChildRemove(mPane);
        mPane = nullptr;
        mWindow.reset();
        QDR::UILoop::DeliverPosted();
        if (mModel)
            QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
        mModel.reset();
        mSequence = nullptr;
        mModule = nullptr;
        Zq::ClearExporterModuleList();
        mModuleFactory = nullptr;
        IngestHost::Shutdown();
        ModelTest::TearDown();
    }
    AdvancedSettingsPaneView& Open()
    {
        mPane = new AdvancedSettingsPaneView(mWindow->window.get(), mModel);
        mWindow->Add(mPane, {0, 0, 800, 600});
        mPane->BuildChildren();
        mPane->UI_SizeChanged(mPane->UI_GetLocalRectF(false));
        QDR::UILoop::DeliverPosted();
        return *mPane;
    }

    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    Zq::IExporterModuleRef mModule;
    BE::ISequenceRef mSequence;
    std::unique_ptr<Window> mWindow;
    AdvancedSettingsPaneView* mPane = nullptr;
};

RGB ThemeRGB(int32_t index)
{
    const paintrig::Color c = qelui::ui::GetColor(index);
    return RGB{int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255))};
}

// The pixel of the pane's rendering where the preview shows its frame's
// point (fx, fy). The layout keeps the display rectangle's origin at the
// margin; the drawing centres the frame in the preview's content, so the
// place comes from the content view, not from that origin.
RGB Sample(const qelui::render::RenderedImage& image, AdvancedSettingsPaneView& pane, QVTUI::QVTPreviewWindow& preview,
           float fx, float fy)
{
    const Rect d = preview.GetDisplayRect();
    qelui::ui::UI_TransformSubView* content = preview.GetContentView();
    const Rect c = content->UI_GetLocalRectF(false);
    const qelui::ui::Point global =
        content->UI_LocalToGlobalF({(c.width - d.width) / 2 + d.width * fx / preview.GetFrameWidth(),
                                    (c.height - d.height) / 2 + d.height * fy / preview.GetFrameHeight()});
    const qelui::ui::Point local = pane.UI_GlobalToLocalF(global);
    return PixelAt(image, int32_t(local.x), int32_t(local.y));
}

// Where the clip's point (x, y) lies in a preview's frame: the engine fits
// the 64 x 48 clip into the output frame, centred, with black bars beside.
struct ClipPlace {
    float scale, left, top;
    float X(float x) const { return left + x * scale; }
    float Y(float y) const { return top + y * scale; }
};
ClipPlace PlaceOfClip(QVTUI::QVTPreviewWindow& preview)
{
    const float w = preview.GetFrameWidth(), h = preview.GetFrameHeight();
    const float scale = std::min(w / 64, h / 48);
    return ClipPlace{scale, (w - 64 * scale) / 2, (h - 48 * scale) / 2};
}

TEST_F(PaneSeam, RealFramesInBothPreviews)
{
    auto& pane = Open();
    auto* tab = pane.GetPreviewTab();
    const testclip::Pixel body = testclip::PixelOf(0);
    const RGB want{body.r, body.g, body.b};
    for (int32_t id : {QVTUI::kPreviewTabSource, QVTUI::kPreviewTabOutput}) {
        SCOPED_TRACE(id);
        pane.OnTabChanged(id);
        QDR::UILoop::DeliverPosted();
        const auto image = qelui::render::RenderToImage(pane, 1.0f);
        QVTUI::QVTPreviewWindow& preview =
            id == QVTUI::kPreviewTabSource
                ? static_cast<QVTUI::QVTPreviewWindow&>(*tab->GetSourceWindow()->GetPreviewWindow())
                : static_cast<QVTUI::QVTPreviewWindow&>(*tab->GetOutputWindow()->GetPreviewWindow());
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the tab's own reference keeps its preview window
        ASSERT_GT(preview.GetDisplayRect().width, 0) << "a frame was shown";
        // The body colour off the middle and near the picture's top left;
        // the frame-number bars of frame 0 (all black) along its bottom
        // eighth; outside the clip's place (the output's side bars) black.
        const ClipPlace at = PlaceOfClip(preview);
        struct Point {
            float x, y;
            RGB colour;
        };
        for (const Point& p :
             std::vector<Point>{{32, 24, want}, {8, 20, want}, {2, 2, want}, {56, 30, want}, {32, 46, RGB{0, 0, 0}}}) {
            const RGB got = Sample(image, pane, preview, at.X(p.x), at.Y(p.y));
            EXPECT_TRUE(Near(got, p.colour, 2)) << "clip point (" << p.x << ", " << p.y << "): " << got;
        }
        if (at.left >= 2) {
            const RGB bar = Sample(image, pane, preview, at.left / 2, preview.GetFrameHeight() / 2);
            EXPECT_TRUE(Near(bar, RGB{0, 0, 0}, 2)) << "the side bar: " << bar;
        }
        // The band under the tabs, from colour 30 to colour 29.
        const Rect t = tab->UI_GetLocalRectF();
        const int32_t top = int32_t(t.top + t.height);
        EXPECT_TRUE(Near(PixelAt(image, 400, top), ThemeRGB(30), 40)) << PixelAt(image, 400, top);
        EXPECT_TRUE(Near(PixelAt(image, 400, top + 3), ThemeRGB(29), 40)) << PixelAt(image, 400, top + 3);
    }
}

} // namespace
} // namespace tdtest

namespace tdtest {
namespace {

// Crop margins that take the whole width with the output size following
// the crop leave the engine without an output preview: the pane then shows
// "No Preview Available" in colour 282 about its centre.
TEST_F(PaneSeam, WithoutAnOutputPreviewTheText)
{
    auto& pane = Open();
    TranscodeCore::IEncoderRef encoder = mModel->GetEncoder();
    auto filters = encoder->GetStandardFilters();
    ASSERT_TRUE(filters);
    filters->SetCropState(true);
    filters->SetCropType(TranscodeCore::kCropType_ChangeOutputSize);
    filters->SetCropRect(TranscodeCore::FilterRect{32, 0, 32, 0});
    ASSERT_FALSE(encoder->GetOutputPreview()) << "no output left to show";
    const auto image = qelui::render::RenderToImage(pane, 1.0f);
    const RGB text = ThemeRGB(282);
    const Rect bounds = pane.UI_GetLocalRectF(false);
    int near = 0;
    for (int32_t y = int32_t(bounds.height / 2) - 20; y < int32_t(bounds.height / 2) + 20; ++y)
        for (int32_t x = int32_t(bounds.width / 2) - 70; x < int32_t(bounds.width / 2) + 70; ++x)
            if (Near(PixelAt(image, x, y), text, 60))
                ++near;
    EXPECT_GT(near, 20);
}

} // namespace
} // namespace tdtest
