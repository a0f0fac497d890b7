// The output pane: the crop-setting choices, their announcement and the
// switch back to the source pane.
#include <gtest/gtest.h>

#include "QDR/Station.h"
#include "support/ModelDoubles.h"
#include "tunedeck/OutputWindow.h"

namespace tdtest {
namespace {

using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::Rect;
using QVTUI::QVTOutputWindow;

uint32_t Code(const char* s)
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

class OutputPaneTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Make();
        mModel->InitializeFormats({});
        AddSource();
        mWindow = std::make_unique<Window>(1000, 400);
        mPane = NodeRef<QVTOutputWindow>(new QVTOutputWindow(nullptr, mModel));
        mPane->CreateControls();
        mWindow->Add(mPane.get(), Rect{0, 0, 300, 200});
        UIDriver::Settle();
        mRecorder.Take();
    }
    void TearDown() override
    {
        mPane = nullptr;
        mWindow.reset();
        ModelTest::TearDown();
    }
    qelui::controls::UI_Popup& PopUp() { return *mPane->GetCropTypePopUp(); }
    std::vector<bool> Disabled()
    {
        std::vector<bool> out;
        for (auto& item : PopUp().GetItems())
            out.push_back(item.disabled);
        return out;
    }
    std::unique_ptr<Window> mWindow;
    NodeRef<QVTOutputWindow> mPane;
};

// The three items with their values; the pop-up off while cropping is off,
// whatever its value.
TEST_F(OutputPaneTest, Items)
{
    const auto& items = PopUp().GetItems();
    ASSERT_EQ(items.size(), 3u);
    const std::u16string texts[] = {u"Scale To Fit", u"Black Borders", u"Change Output Size"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[size_t(i)].text, texts[i]);
        EXPECT_EQ(items[size_t(i)].value, i);
    }
    EXPECT_EQ(mPane->GetCropLabel()->GetValue(), u"Crop Setting ");
    EXPECT_EQ(mPane->GetCropType(), 0);
    EXPECT_TRUE(PopUp().IsDisabled());
    for (int32_t type : {1, 0}) {
        mPane->SetCropType(type);
        EXPECT_EQ(mPane->GetCropType(), type);
        EXPECT_TRUE(PopUp().IsDisabled());
    }
    mPane->SetCropEnabled(true);
    EXPECT_FALSE(PopUp().IsDisabled());
    mPane->SetCropEnabled(false);
    EXPECT_TRUE(PopUp().IsDisabled());
    mPane->SetDeinterlace(true);
    EXPECT_TRUE(mPane->GetDeinterlace());
    EXPECT_TRUE(mRecorder.Take().empty());
    const float label = std::ceil(mPane->GetCropLabel()->UI_GetRecommendedSize().width);
    const float popUp = std::ceil(PopUp().UI_GetRecommendedSize().width);
    EXPECT_EQ(mPane->GetMinimumWidth(), 32 + label + 5 + popUp + 16 + 27);
}

// A user's choice broadcasts SettingsChanged once; the program's does not.
TEST_F(OutputPaneTest, UserChoiceBroadcasts)
{
    mPane->SetCropEnabled(true);
    mPane->SetCropType(1);
    EXPECT_TRUE(mRecorder.Take().empty());
    ASSERT_TRUE(PopUp().UserSelect(0));
    // The model answers with a switch to the custom preset, nested inside.
    const auto messages = mRecorder.Take();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "SettingsChanged"), 1);
    EXPECT_EQ(mPane->GetCropType(), 0);
}

// Item 2 only for the product's FLV exporters; leaving them moves a
// selected item 2 to item 0. The two messages update the items.
TEST_F(OutputPaneTest, CropTypeItemsFollowTheFormat)
{
    struct Case {
        const char *fileType, *classID;
        bool change;
    };
    const Case cases[] = {{"FLVN", "QVT ", true},
                          {"FLVR", "QVT ", true},
                          {"MP4V", "QVT ", false},
                          {"????", "AVIV", false},
                          {"FLVN", "AVIV", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType + std::string("/") + c.classID);
        mPane->UpdateCropTypeItems(QDR::MakeObject<TestModule>("FLVN", "QVT ", u"FLV"));
        mPane->SetCropType(2);
        auto module = QDR::MakeObject<TestModule>("    ", "    ", u"X");
        module->fileType = Code(c.fileType);
        module->classID = Code(c.classID);
        mPane->UpdateCropTypeItems(module);
        EXPECT_EQ(Disabled(), (std::vector<bool>{false, false, !c.change}));
        EXPECT_EQ(mPane->GetCropType(), c.change ? 2 : 0);
    }
    EXPECT_THROW(mPane->UpdateCropTypeItems({}), QDR::NullInterfaceException);

    // The messages: a chosen format carries its module; a codec change
    // reads the transcoder's current one (MP4 here).
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(),
                                        QVT::SelectedNewFormat(QDR::MakeObject<TestModule>("FLVR", "QVT ", u"F")));
    EXPECT_EQ(Disabled(), (std::vector<bool>{false, false, false}));
    mPane->SetCropType(2);
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::CodecChanged(1));
    EXPECT_EQ(Disabled(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(mPane->GetCropType(), 0);
}

// The layout of a 300-wide pane, the divider right of the pop-up, and the
// switch button's callback.
TEST_F(OutputPaneTest, LayoutAndSwitch)
{
    mPane->UI_SetLocalRectF(Rect{0, 0, 300, 200});
    EXPECT_EQ(mPane->GetSwitchButton()->UI_GetLocalRectF(), (Rect{256, 2, 27, 22}));
    EXPECT_EQ(mPane->GetPreviewWindow()->UI_GetLocalRectF(), (Rect{0, 26, 300, 174}));
    const float lw = std::ceil(mPane->GetCropLabel()->UI_GetRecommendedSize().width);
    EXPECT_EQ(mPane->GetCropLabel()->UI_GetLocalRectF(), (Rect{15, 4, lw, 14}));
    EXPECT_EQ(PopUp().UI_GetLocalRectF().left, 15 + lw + 5);

    UIDriver::ClickAt(*mPane->GetSwitchButton(), {5, 5});
    int calls = 0;
    mPane->SetSwitchToSourceCallback([](void* c) { ++*static_cast<int*>(c); }, &calls);
    UIDriver::ClickAt(*mPane->GetSwitchButton(), {5, 5});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(QVTOutputWindow::SwitchButtonImageName(2, 0), "P_JumpToS_R");
    EXPECT_EQ(QVTOutputWindow::SwitchButtonImageName(6, 1), "P_JumpToS_N_D");
    EXPECT_EQ(QVTOutputWindow::SwitchButtonImageName(1, 1), "P_JumpToS_N_D");
}

} // namespace
} // namespace tdtest
