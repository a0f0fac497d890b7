// The video view over the engine's own encoder for the bitmap exporter
// loaded from disk: its standard still parameters carry the frame width and
// height in the selected target's video tab group, which the view links;
// a width typed into the field as the user does reaches the encoder's
// parameters, both rows and the exporter itself.
#include "../../tests/support/EngineSeam.h"
#include "ParamViewFixture.h"
#include "IngestHost/IngestHost.h"
#include "qelui/controls/HotText.h"
#include "qelui/testing/UIDriver.h"
#include "transcodecore/EncoderFactory.h"
#include "tunedeck/ConstrainedGroupPropertyItem.h"
#include "tunedeck/ParamsView.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/QVTPropertyWidgets.h"
#include "writerhost/ExporterModule.h"

namespace tdtest {
namespace {

using qelui::testing::UIDriver;

class VideoParamsSeam : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        mFont = std::make_unique<DefaultFont>();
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
    }
    void TearDown() override
    {
        if (mView) {
            mWindow->window->ChildRemove(mView);
            mView = nullptr;
        }
        QVT::QVTDialog::DropWindowRegistration(this);
        mWindow.reset();
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        mFont.reset();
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
    // The parameter with the identifier in the selected target.
    QVT::ParamRef Find(const UTF16String& identifier)
    {
        QVT::ParamRef found;
        QVT::FindParamByIdentifier(mModel->GetSelectedTargetParams().Get(), identifier, found);
        return found;
    }
    static int32_t IntOf(const QVT::ParamRef& p)
    {
        Kvx::ParamValue<int32_t> holder;
        p->GetValue(&holder);
        return holder.GetValue();
    }
    static void SetInt(const QVT::ParamRef& p, int32_t value)
    {
        Kvx::ParamValue<int32_t> holder(value);
        Edit(p)->SetValue(&holder);
    }
    static int32_t Shown(QVT::PropertyItem* row)
    {
        auto* number = Face<QVT::IQVTIntegerPropertyWidget>(static_cast<QVT::WidgetPropertyItem*>(row)->GetWidget());
        return number ? number->GetValue() : -1;
    }
    // The number field drawn within the row's top and bottom.
    qelui::controls::UI_HotTextNumber* FieldOf(QVT::PropertyItem* row)
    {
        QVT::QVTRect bounds;
        static_cast<QVT::WidgetPropertyItem*>(row)->GetWidget()->GetBounds(&bounds);
        qelui::ui::UI_Node* content = mView->GetContentView();
        for (size_t i = 0; i < content->UI_GetChildCount(); ++i) {
            auto* field = dynamic_cast<qelui::controls::UI_HotTextNumber*>(content->UI_GetChild(i));
            if (!field)
                continue;
            const auto r = field->UI_GetLocalRectF(true);
            const float centre = r.top + r.height * 0.5f;
            if (centre >= bounds.top && centre <= bounds.bottom)
                return field;
        }
        return nullptr;
    }

    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    Zq::IExporterModuleRef mModule;
    BE::ISequenceRef mSequence;
    std::unique_ptr<DefaultFont> mFont;
    std::unique_ptr<Window> mWindow;
    QVTUI::VideoParamsView* mView = nullptr;
};

// Link on over a 720 x 480 frame: 1280 typed into the width field gives
// 853 for the height, in the encoder's parameters, in both rows and in the
// output the exporter reports from its own parameters.
TEST_F(VideoParamsSeam, TypedWidthKeepsTheProportions)
{
    Make();
    mModel->InitializeFormats(mModule);
    ASSERT_EQ(mModel->AddMedia({}, mSequence, 0), 0);
    TranscodeCore::IEncoderRef encoder = mModel->GetEncoder();
    ASSERT_TRUE(encoder);
    QVT::ParamRef width = Find(u"KSTVVideoWidth"), height = Find(u"KSTVVideoHeight");
    ASSERT_TRUE(width && height);
    SetInt(width, 720);
    SetInt(height, 480);
    QVT::ParamRef tab = mModel->FindParamGroup(u"KSTVVideoTabGroup");
    ASSERT_TRUE(tab);
    mModel->SetWidthHeightConstraint(true);

    mWindow = std::make_unique<Window>(700, 600);
    QVT::QVTDialog::RegisterWindow(this, mModel, mWindow->window.get());
    mView = &mWindow->Add(new QVTUI::VideoParamsView(mModel, tab, u"KSTVVideoTabGroup"), {0, 0, 600, 500});
    mView->Initialize();
    QVT::ConstrainedGroupPropertyItem* pair = mView->GetConstrainedItem();
    ASSERT_NE(pair, nullptr) << "width and height linked";
    ASSERT_EQ(pair->GetChildren().size(), 2u);
    EXPECT_EQ(pair->GetLinkButton()->GetValue(), 1);
    EXPECT_EQ(mModel->GetLinkedFrameWidth(), 720u);
    EXPECT_EQ(mModel->GetLinkedFrameHeight(), 480u);

    // The user clicks the width field and types.
    auto* widthRow = static_cast<QVT::WidgetPropertyItem*>(pair->GetChildren()[0]);
    auto* field = FieldOf(widthRow);
    ASSERT_NE(field, nullptr);
    UIDriver::ClickAt(*field, {2, 2});
    ASSERT_TRUE(field->IsEditingInPlace());
    UIDriver::TypeAndCommit(*field, qelui::controls::kInPlaceEditIdentifier, u"1280");
    QDR::StationUtils::FlushPostedMessagesOnUIThread();

    width = Find(u"KSTVVideoWidth");
    height = Find(u"KSTVVideoHeight");
    EXPECT_EQ(IntOf(width), 1280);
    EXPECT_EQ(IntOf(height), 853);
    pair = mView->GetConstrainedItem();
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(Shown(pair->GetChildren()[0]), 1280);
    EXPECT_EQ(Shown(pair->GetChildren()[1]), 853);
    // The exporter answers the output from the parameters it was told of.
    uint32_t outWidth = 0, outHeight = 0, lastValue = 0;
    qelmediatypes::FrameRate frameRate;
    qelmediatypes::PixelAspectRatio par;
    int32_t fieldType = 0, sampleType = 0, channelType = 0;
    double sampleRate = 0;
    ASSERT_GE(encoder->QueryOutputSettings(outWidth, outHeight, frameRate, par, fieldType, sampleRate, sampleType,
                                           channelType, lastValue),
              0);
    EXPECT_EQ(outWidth, 1280u);
    EXPECT_EQ(outHeight, 853u);
}

} // namespace
} // namespace tdtest
