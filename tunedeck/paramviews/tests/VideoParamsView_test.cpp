// The video view: width and height linked in the constrained row, the
// link button, and the crop notification's sync flag.
#include "ParamViewFixture.h"
#include "qelui/render/Render.h"
#include "tunedeck/ConstrainedGroupPropertyItem.h"
#include "tunedeck/ParamsView.h"

namespace tdtest {
namespace {

using T = Kvx::IExporterParam::ParamType;

class VideoView : public ParamViewTest {
protected:
    void TearDown() override
    {
        if (view)
            mWindow->window->ChildRemove(view);
        ParamViewTest::TearDown();
    }
    QVTUI::VideoParamsView& View()
    {
        view = &mWindow->Add(new QVTUI::VideoParamsView(mModel, mVideoGroup, u"KSTVVideoTabGroup"), {0, 0, 500, 400});
        view->Initialize();
        return *view;
    }
    ParamRef Int(const UTF16String& identifier, int32_t value)
    {
        ParamRef p = MakeParam(Spec(T::Type_int).Id(identifier));
        SetRange(p, 16, 4096);
        Set(p, value);
        return p;
    }
    static void SetDisabledAll(const ParamRef& a, const ParamRef& b, const ParamRef& c)
    {
        for (const ParamRef* p : {&a, &b, &c})
            Edit(*p)->SetIsDisabled(true);
    }
    static uint32_t ID(const ParamRef& p) { return uint32_t(p->GetInstanceID()); }
    std::vector<uint32_t> RootIDs()
    {
        std::vector<uint32_t> ids;
        for (QVT::PropertyItem* item : view->GetRootItems())
            ids.push_back(item->GetID());
        return ids;
    }
    QVTUI::VideoParamsView* view = nullptr;
};

TEST_F(VideoView, WidthAndHeightShareTheWidthRowsPlace)
{
    const uint32_t first = ID(mVideoGroup->GetChildParams()->GetParams().front());
    ParamRef a = Int(u"A", 1);
    ParamRef w = Int(u"KSTVVideoWidth", 720);
    ParamRef b = Int(u"B", 2);
    ParamRef h = Int(u"KSTVVideoHeight", 480);
    View();
    EXPECT_EQ(RootIDs(), (std::vector<uint32_t>{first, ID(a), 999999, ID(b)}));
    QVT::ConstrainedGroupPropertyItem* pair = view->GetConstrainedItem();
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->GetChildren().size(), 2u);
    EXPECT_EQ(pair->GetChildren()[0]->GetID(), ID(w));
    EXPECT_EQ(pair->GetChildren()[1]->GetID(), ID(h));
    EXPECT_EQ(pair->GetKind(), 3u);
    // The base frame captured at construction.
    EXPECT_EQ(mModel->GetLinkedFrameWidth(), 720u);
    EXPECT_EQ(mModel->GetLinkedFrameHeight(), 480u);
    // Layout: the arms at the first row's top + 10 and the middle of the second.
    const float h0 = pair->GetChildren()[0]->GetHeight(), h1 = pair->GetChildren()[1]->GetHeight();
    EXPECT_EQ(pair->GetHeight(), h0 + 10 + h1 + 10);
    pair->Layout(0, 50, 300);
    EXPECT_EQ(pair->GetLinkTop(), 60.0f);
    EXPECT_EQ(pair->GetLinkBottom(), 50 + h0 + 10 + h1 * 0.5f);
    EXPECT_EQ(pair->GetBounds()[3], 50 + h0 + 10);

    // A refresh links them again; MediaAdded rebuilds without linking.
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::RefreshPropertyVault());
    EXPECT_EQ(RootIDs(), (std::vector<uint32_t>{first, ID(a), 999999, ID(b)}));
    view->Clear();
    EXPECT_EQ(view->GetConstrainedItem(), nullptr);
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::MediaAdded(1));
    EXPECT_EQ(RootIDs(), (std::vector<uint32_t>{first, ID(a), ID(w), ID(b), ID(h)}));
}

TEST_F(VideoView, WidthFirstTakesTheFirstPlace)
{
    ParamRef w = Int(u"KSTVVideoWidth", 720);
    ParamRef h = Int(u"KSTVVideoHeight", 480);
    // The encoder double's own first parameter goes after the width.
    ParamRef first = mVideoGroup->GetChildParams()->GetParams().front();
    mVideoGroup->GetChildParams()->RemoveParam(first->GetIdentifier());
    mVideoGroup->GetChildParams()->AddParam(first);
    View();
    EXPECT_EQ(RootIDs(), (std::vector<uint32_t>{999999, ID(first)}));
}

TEST_F(VideoView, WithoutHeightNoPair)
{
    ParamRef w = Int(u"KSTVVideoWidth", 720);
    View();
    EXPECT_EQ(view->GetConstrainedItem(), nullptr);
    EXPECT_EQ(view->GetMediaKind(), 1);
    // The crop notification then changes nothing.
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::StandardFilterSettingsChanged());
    EXPECT_EQ(Get<int32_t>(w), 720);
}

// The link click makes the current size the new base: 640 x 360 keeps 16 : 9.
TEST_F(VideoView, LinkClickCapturesTheBase)
{
    ParamRef w = Int(u"KSTVVideoWidth", 720);
    ParamRef h = Int(u"KSTVVideoHeight", 480);
    mModel->SetWidthHeightConstraint(false);
    View();
    QVT::ConstrainedGroupPropertyItem* pair = view->GetConstrainedItem();
    EXPECT_EQ(pair->GetLinkButton()->GetValue(), 0);
    Set<int32_t>(w, 640);
    Set<int32_t>(h, 360);
    pair->GetLinkButton()->UserClick();
    EXPECT_TRUE(mModel->GetWidthHeightConstraint());
    EXPECT_EQ(mModel->GetLinkedFrameWidth(), 640u);
    EXPECT_EQ(mModel->GetLinkedFrameHeight(), 360u);
    auto* widthRow = static_cast<QVT::WidgetPropertyItem*>(pair->GetChildren()[0]);
    Face<QVT::IQVTIntegerPropertyWidget>(widthRow->GetWidget())->SetValue(1280);
    Changed(widthRow);
    EXPECT_EQ(Get<int32_t>(h), 720);
    // The height row shows the new height after the announcement.
    auto* heightRow = static_cast<QVT::WidgetPropertyItem*>(pair->GetChildren()[1]);
    EXPECT_EQ(Face<QVT::IQVTIntegerPropertyWidget>(heightRow->GetWidget())->GetValue(), 720);
    mModel->SetWidthHeightConstraint(false);
    pair->RefreshLink();
    EXPECT_EQ(pair->GetLinkButton()->GetValue(), 0);
}

// A notification while the sync flag is 0 only sets it back.
TEST_F(VideoView, SyncFlagSkipsOneNotification)
{
    ParamRef w = Int(u"KSTVVideoWidth", 720);
    ParamRef h = Int(u"KSTVVideoHeight", 480);
    View();
    mModel->SetFrameSizeSync(false);
    TakeCalls();
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::StandardFilterSettingsChanged());
    EXPECT_TRUE(mModel->GetFrameSizeSync());
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Get<int32_t>(w), 720);
}

} // namespace
} // namespace tdtest

namespace tdtest {
namespace {

// "Change Output Size" on 720 x 480 with crop 8, 0, 8, 0 and aspect 0.9
// locks 634 x 480; another crop type, or no crop, unlocks.
TEST_F(VideoView, FrameSizeFollowsTheCrop)
{
    ParamRef w = Int(u"KSTVVideoWidth", 720);
    ParamRef h = Int(u"KSTVVideoHeight", 480);
    ParamRef keep = MakeParam(Spec(T::Type_bool).Id(u"91"));
    Set(keep, true);
    mModel->SetWidthHeightConstraint(true);
    View();
    QVT::ConstrainedGroupPropertyItem* pair = view->GetConstrainedItem();
    ASSERT_NE(pair, nullptr);
    CropFilters& filters = *Encoder().filters;
    filters.state = true;
    filters.type = 2;
    filters.rect = {8, 0, 8, 0};
    TakeCalls();
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::StandardFilterSettingsChanged());
    EXPECT_EQ(Get<int32_t>(w), 634);
    EXPECT_EQ(Get<int32_t>(h), 480);
    EXPECT_FALSE(mModel->GetWidthHeightConstraint());
    EXPECT_EQ(pair->GetLinkButton()->GetValue(), 0);
    EXPECT_TRUE(pair->GetLinkButton()->IsDisabled());
    EXPECT_FALSE(Get<bool>(keep));
    EXPECT_TRUE(keep->IsDisabled());
    EXPECT_TRUE(w->IsDisabled());
    EXPECT_TRUE(h->IsDisabled());
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"Report(0,91)", "Report(0,KSTVVideoHeight)", "Report(0,KSTVVideoWidth)"}));
    auto* widthRow = static_cast<QVT::WidgetPropertyItem*>(pair->GetChildren()[0]);
    EXPECT_EQ(Face<QVT::IQVTIntegerPropertyWidget>(widthRow->GetWidget())->GetValue(), 634);
    EXPECT_TRUE(widthRow->IsDisabled());

    // Types 0 and 1 unlock as no crop does: "91" first; width and height
    // only when "91" is then true.
    struct Case {
        bool state;
        int32_t type;
        bool keepValue;
    };
    for (const Case c : {Case{true, 0, false}, Case{true, 1, true}, Case{false, 2, true}}) {
        SCOPED_TRACE(c.type);
        SetDisabledAll(keep, w, h);
        Set(keep, c.keepValue);
        filters.state = c.state;
        filters.type = c.type;
        QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::StandardFilterSettingsChanged());
        EXPECT_FALSE(keep->IsDisabled());
        EXPECT_EQ(w->IsDisabled(), !c.keepValue);
        EXPECT_EQ(h->IsDisabled(), !c.keepValue);
        EXPECT_FALSE(pair->GetLinkButton()->IsDisabled());
        EXPECT_EQ(Get<int32_t>(w), 634);
    }
}

} // namespace
} // namespace tdtest

namespace tdtest {
namespace {

bool Dark(const qelui::render::RenderedImage& image, int x, int y)
{
    const uint8_t* p = image.At(x, y);
    return p[0] < 40 && p[1] < 40 && p[2] < 40;
}

// The bracket's strokes at the height row's field edge, from link top to
// link bottom, and the link button at x + 20; both rows disabled disable
// the button.
TEST_F(VideoView, ConstrainedPairDrawsItsBracket)
{
    Int(u"KSTVVideoWidth", 720);
    Int(u"KSTVVideoHeight", 480);
    View();
    QVT::ConstrainedGroupPropertyItem* pair = view->GetConstrainedItem();
    ASSERT_NE(pair, nullptr);
    qelui::render::RenderedImage image = qelui::render::RenderToImage(*view);
    const float x = pair->GetChildren()[1]->GetControlRight();
    const int top = int(pair->GetLinkTop()), bottom = int(pair->GetLinkBottom());
    ASSERT_GT(x, 0.0f);
    ASSERT_GT(bottom, top + 4);
    const qelui::ui::Rect button = pair->GetLinkButton()->UI_GetLocalRectF(true);
    EXPECT_EQ(button.left, x + 20.0f);
    EXPECT_EQ(button.top, pair->GetLinkTop());
    EXPECT_EQ(button.width, 20.0f);
    EXPECT_TRUE(Dark(image, int(x) + 10, (top + bottom) / 2)); // the upright
    EXPECT_TRUE(Dark(image, int(x) + 5, top));                 // the upper arm
    EXPECT_TRUE(Dark(image, int(x) + 5, bottom));              // the lower arm
    EXPECT_FALSE(Dark(image, int(x) + 5, (top + bottom) / 2)); // inside the bracket
    EXPECT_FALSE(pair->GetLinkButton()->IsDisabled());
    pair->GetChildren()[0]->Disable();
    pair->GetChildren()[1]->Disable();
    image = qelui::render::RenderToImage(*view);
    EXPECT_TRUE(pair->GetLinkButton()->IsDisabled());
    pair->GetChildren()[1]->Enable();
    image = qelui::render::RenderToImage(*view);
    EXPECT_FALSE(pair->GetLinkButton()->IsDisabled());
}

} // namespace
} // namespace tdtest
