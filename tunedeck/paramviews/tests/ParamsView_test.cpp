// The parameter views: which parameters get rows, the answers to a
// changed parameter, check boxes by view, the media kind and the export
// switches.
#include <utility>

#include "ParamViewFixture.h"
#include "tunedeck/GroupPropertyItem.h"
#include "tunedeck/ParamsView.h"

namespace tdtest {
namespace {

using T = Kvx::IExporterParam::ParamType;
using Strings = std::vector<std::string>;

std::string Name(QVT::PropertyItem* item, const std::map<uint32_t, std::string>& names)
{
    auto it = names.find(item->GetID());
    return it == names.end() ? "?" : it->second;
}

class Views : public ParamViewTest {
protected:
    void SetUp() override
    {
        ParamViewTest::SetUp();
        // The video group's own parameter of the encoder double.
        names[uint32_t(mVideoGroup->GetChildParams()->GetParams().front()->GetInstanceID())] = "V";
    }
    void TearDown() override
    {
        for (QVTUI::ParamsView* view : views)
            mWindow->window->ChildRemove(view);
        ParamViewTest::TearDown();
    }
    // A view over the group, initialised as the tabs do.
    QVTUI::ParamsView& View(ParamRef root, UTF16String identifier)
    {
        auto& view =
            mWindow->Add(new QVTUI::ParamsView(mModel, std::move(root), std::move(identifier)), {0, 0, 500, 400});
        views.push_back(&view);
        view.Initialize();
        return view;
    }
    ParamRef Group(const UTF16String& identifier, const ParamRef& parent = {}, int32_t type = T::Type_group)
    {
        ParamRef group = MakeParam(Spec(type).Id(identifier), parent);
        Edit(group)->SetChildParams(Zq::CreateExporterParamContainer());
        return group;
    }
    ParamRef Param(const UTF16String& identifier, const ParamRef& parent = {}, bool hidden = false)
    {
        ParamRef p = MakeParam(Spec(T::Type_int).Id(identifier).Hidden(hidden), parent);
        names[uint32_t(p->GetInstanceID())] = std::string(identifier.begin(), identifier.end());
        return p;
    }
    void Name(const ParamRef& p)
    {
        const UTF16String id = p->GetIdentifier();
        names[uint32_t(p->GetInstanceID())] = std::string(id.begin(), id.end());
    }
    // The row tree as "A G(C D)".
    std::string Tree(const std::vector<QVT::PropertyItem*>& items)
    {
        std::string out;
        for (QVT::PropertyItem* item : items) {
            if (!out.empty())
                out += " ";
            out += tdtest::Name(item, names);
            if (item->IsGroup())
                out += "(" + Tree(item->GetChildren()) + ")";
        }
        return out;
    }
    std::string Tree(QVTUI::ParamsView& view) { return Tree(view.GetRootItems()); }
    void Changed(const ParamRef& p)
    {
        QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::PropertyChanged(uint32_t(p->GetInstanceID())));
    }

    std::vector<QVTUI::ParamsView*> views;
    std::map<uint32_t, std::string> names;
};

// Which parameters get rows: hidden and refused ones not, a refused group's
// children not, a multi-group and its children not; a text list that
// allows its own value gets its row and the rest of its group builds.
TEST_F(Views, RowsOfATree)
{
    mCallbacks->refusedProperties = {u"R"};
    Param(u"A");
    Param(u"B", {}, true);
    ParamRef g = Group(u"G");
    Name(g);
    Param(u"C", g);
    ParamRef text = MakeParam(Spec(T::Type_string).Id(u"T").List({0, 1}, true), g);
    Name(text);
    Param(u"D", g);
    ParamRef r = Group(u"R");
    Param(u"F", r);
    ParamRef m = Group(u"M", {}, T::Type_multiGroup);
    Param(u"E", m);
    ParamRef blur = Group(u"GuasianBlurFilterGroup");
    Param(u"H", blur);
    auto& view = View(mVideoGroup, u"KSTVVideoTabGroup");
    EXPECT_EQ(Tree(view), "V A G(C T D)");
    EXPECT_EQ(view.GetRoot().Get_NoThrow(), mVideoGroup.Get_NoThrow());
}

// The group "5518" has no rows while the exporter makes single frames.
TEST_F(Views, SingleFrameExportersHideTheGroup5518)
{
    Param(u"A");
    ParamRef g = Group(u"5518");
    Name(g);
    Param(u"C", g);
    for (bool single : {false, true}) {
        SCOPED_TRACE(single ? "single frame" : "moving pictures");
        ASSERT_TRUE(mModel->GetExporterModule());
        mMP4->singleFrame = single;
        mMOV->singleFrame = single;
        auto& view = View(mVideoGroup, u"KSTVVideoTabGroup");
        EXPECT_EQ(Tree(view), single ? "V A" : "V A 5518(C)");
    }
}

TEST_F(Views, ChangedParameters)
{
    ParamRef a = Param(u"A");
    ParamRef b = Param(u"B", {}, true);
    ParamRef c = Param(u"C", {}, true);
    ParamRef g = Group(u"G");
    Name(g);
    Param(u"D", g);
    ParamRef e = Param(u"E");
    auto& view = View(mVideoGroup, u"KSTVVideoTabGroup");
    EXPECT_EQ(Tree(view), "V A G(D) E");
    // Hidden to visible: after the nearest earlier visible sibling.
    Edit(c)->SetIsHidden(false);
    Changed(c);
    EXPECT_EQ(Tree(view), "V A C G(D) E");
    Edit(b)->SetIsHidden(false);
    Changed(b);
    EXPECT_EQ(Tree(view), "V A B C G(D) E");
    // Hidden again: the row goes.
    Edit(c)->SetIsHidden(true);
    Changed(c);
    EXPECT_EQ(Tree(view), "V A B G(D) E");
    // A group whose parameter changes is made again at the end.
    Changed(g);
    EXPECT_EQ(Tree(view), "V A B E G(D)");
    // A row that no longer fits is made again after its nearest earlier
    // visible sibling (here the group).
    AddListValue(e, T::Type_int, 1, u"one");
    Changed(e);
    EXPECT_EQ(Tree(view), "V A B G(D) E");
    QVT::PropertyItem* row = nullptr;
    ASSERT_EQ(view.FindItem(uint32_t(e->GetInstanceID()), &row), 0u);
    EXPECT_FALSE(static_cast<QVT::WidgetPropertyItem*>(row)->NeedsRebuild());
    row->Release();
    // A row that fits takes the new value.
    Set<int32_t>(b, 42);
    Changed(b);
    row = nullptr;
    ASSERT_EQ(view.FindItem(uint32_t(b->GetInstanceID()), &row), 0u);
    EXPECT_EQ(Face<QVT::IQVTIntegerPropertyWidget>(static_cast<QVT::WidgetPropertyItem*>(row)->GetWidget())->GetValue(),
              42);
    row->Release();
    // An identifier outside the tree changes nothing.
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::PropertyChanged(123456));
    EXPECT_EQ(Tree(view), "V A B G(D) E");
    (void)a;
}

// Check boxes only in the filter view; a disabled group shows unchecked.
TEST_F(Views, CheckBoxesInTheFilterView)
{
    ParamRef filters = Zq::CreateExporterParamOfType(T::Type_group);
    Edit(filters)->SetIdentifier(u"Filters");
    Edit(filters)->SetChildParams(Zq::CreateExporterParamContainer());
    Encoder().filterParams->AddParam(filters);
    ASSERT_TRUE(mModel->HasFilterGroup(u"Filters"));
    ParamRef on = Group(u"On", filters);
    Param(u"X", on);
    ParamRef off = Group(u"Off", filters);
    Edit(off)->SetIsDisabled(true);
    Param(u"Y", off);
    ParamRef plain = Group(u"Plain");
    Param(u"Z", plain);
    auto& filterView = View(filters, u"Filters");
    ASSERT_EQ(filterView.GetRootItems().size(), 2u);
    auto* first = static_cast<QVT::GroupPropertyItem*>(filterView.GetRootItems()[0]);
    auto* second = static_cast<QVT::GroupPropertyItem*>(filterView.GetRootItems()[1]);
    ASSERT_NE(first->GetCheckBox(), nullptr);
    EXPECT_TRUE(first->IsChecked());
    EXPECT_FALSE(second->IsChecked());
    EXPECT_EQ(second->GetCheckBox()->GetValue(), 0);
    auto& videoView = View(mVideoGroup, u"KSTVVideoTabGroup");
    QVT::GroupPropertyItem* group = nullptr;
    for (QVT::PropertyItem* item : videoView.GetRootItems())
        if (item->IsGroup() && !group)
            group = static_cast<QVT::GroupPropertyItem*>(item);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCheckBox(), nullptr);
    EXPECT_TRUE(group->IsChecked());
}

TEST_F(Views, MediaKindByDisplayName)
{
    struct Case {
        const char16_t* name;
        int32_t kind;
    };
    for (const Case c : {Case{u"Audio", 0}, Case{u"Video", 1}, Case{u"Vidéo", 2}, Case{u"Other", 2}}) {
        ParamRef g = Group(u"KSTVAudioTabGroup");
        Edit(g)->SetName(c.name);
        QVTUI::ParamsView view(mModel, g, u"X");
        EXPECT_EQ(view.GetMediaKind(), c.kind);
    }
    QVTUI::ParamsView none(mModel, {}, u"X");
    EXPECT_EQ(none.GetMediaKind(), 2);
}

// The audio view follows the audio switch; the other medium's messages
// change nothing.
TEST_F(Views, AudioSwitch)
{
    ParamRef audio = Zq::CreateExporterParamOfType(T::Type_group);
    Edit(audio)->SetIdentifier(u"KSTVAudioTabGroup");
    Edit(audio)->SetName(u"Audio");
    Edit(audio)->SetChildParams(Zq::CreateExporterParamContainer());
    Target()->GetChildParams()->AddParam(audio);
    Edit(audio)->SetParentParam(Target());
    Param(u"Rate", audio);
    auto& view = View(audio, u"KSTVAudioTabGroup");
    EXPECT_EQ(Tree(view), "Rate");
    mModel->SetExportVideo(false);
    EXPECT_EQ(Tree(view), "Rate");
    mModel->SetExportAudio(false);
    EXPECT_EQ(Tree(view), "");
    Param(u"Channels", audio);
    mModel->SetExportVideo(true);
    EXPECT_EQ(Tree(view), "");
    mModel->SetExportAudio(true);
    EXPECT_EQ(Tree(view), "Rate Channels");
    // A refresh builds anew, once: one listener however often subscribed.
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::RefreshPropertyVault());
    EXPECT_EQ(Tree(view), "Rate Channels");
}

TEST_F(Views, AddGroupParamsRefusesAPlainParameter)
{
    auto& view = View(mVideoGroup, u"KSTVVideoTabGroup");
    ParamRef p = Param(u"P");
    EXPECT_EQ(view.AddGroupParams(p), int32_t(0xA0150226));
    EXPECT_THROW(view.AddGroupParams({}), QDR::NullInterfaceException);
    EXPECT_THROW(view.AddParam({}, QVT::kNoItemID), QDR::NullInterfaceException);
}

} // namespace
} // namespace tdtest

namespace tdtest {
namespace {

// The constant queries answer the same through the base classes' slots for
// both tab views.
TEST_F(Views, ConstantQueriesOfTheMediaViews)
{
    ParamRef p = Param(u"P");
    QVTUI::ParamsView plain(mModel, mVideoGroup, u"KSTVVideoTabGroup");
    QVTUI::VideoParamsView video(mModel, mVideoGroup, u"KSTVVideoTabGroup");
    for (QVTUI::MediaParamsView* view :
         {static_cast<QVTUI::MediaParamsView*>(&plain), static_cast<QVTUI::MediaParamsView*>(&video)}) {
        QVTUI::PropertyVaultView* vault = view;
        EXPECT_FALSE(vault->VaultQuery1());
        EXPECT_EQ(vault->VaultQuery2(), 0);
        EXPECT_TRUE(vault->VaultQuery3(p));
        EXPECT_TRUE(vault->VaultQuery3({}));
        EXPECT_TRUE(view->MediaQuery1());
        EXPECT_EQ(view->MediaQuery2(), u"Video Codec");
        EXPECT_TRUE(view->MediaQuery3());
    }
}

} // namespace
} // namespace tdtest
