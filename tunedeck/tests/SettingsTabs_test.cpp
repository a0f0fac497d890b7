// The parameter tabs over exporter parameter trees built with WriterHost's
// real containers: which tabs exist, in which order, and which one opens.
#include "SettingsDialogFixture.h"

#include "qelui/controls/Views.h"

namespace tdtest {
namespace {

using qelui::controls::TabItemAction;

// Every element bit except 39 and 3 is set.
constexpr uint64_t kVisible = ~((1ull << 39) | (1ull << 3));

// Shapes an exporter's parameter tree, opens the dialog on it and reads which tabs it built and
// which one is selected. Configure only stores a function on the dialog factory, so it must be
// called before the dialog and its encoder are made. The remembered tab lives in a preference
// shared by the whole process, so tests set it explicitly before opening the dialog.
class SettingsTabsTest : public SettingsDialogTest {
protected:
    struct Tree {
        // The defaults describe the fullest tree, so a table row names only what it changes.
        bool filters = true, postEncode = true, audienceHidden = false, doesVideo = true, exportVideo = true;
        // Further groups after Video, Audio and Audience (indices 3 on).
        std::vector<const char16_t*> further{u"Further"};
    };
    void Configure(const Tree& tree)
    {
        // The tree is captured by copy because the stored function runs after Configure has
        // returned, when a temporary such as the one in Configure({}) is gone.
        mDialogFactory->configure = [tree](ViewEncoder& e) {
            e.doesVideo = tree.doesVideo;
            e.exportVideo = tree.exportVideo;
            if (tree.filters)
                AddGroup(e.filterParams, u"FiltersParamsMultiGroup");
            if (tree.postEncode)
                AddGroup(e.postProcParams, u"AfterJobHostMultiGroup");
            // The first export parameter already holds the Video group at index 0, so the order of
            // the calls below puts Audio at 1, Audience at 2 and the further groups from 3 on. A
            // hidden Audience still takes up its index.
            const ContainerRef groups = e.exportParams->GetParams().front()->GetChildParams();
            AddGroup(groups, u"KSTVAudioTabGroup");
            ParamRef audience = AddGroup(groups, u"KSTVAudienceTabGroup");
            Edit(audience)->SetIsHidden(tree.audienceHidden);
            for (const char16_t* id : tree.further)
                AddGroup(groups, id);
        };
    }
    // The tabs and the selected one's identifier, read during a run.
    std::pair<std::vector<int32_t>, int32_t> Tabs(TestModule* module = nullptr)
    {
        MakeDialog(kVisible, 3.0, module);
        std::pair<std::vector<int32_t>, int32_t> result;
        // The tabbed view is read while the dialog is open, so the script copies the values out
        // and then closes the dialog to let Run return.
        Run([&](QVT::QVTDialog& d) {
            QVTUI::TabbedSettingsView& tabs = *Settings().GetTabbedSettingsView();
            result.first = tabs.GetTabIdentifiers();
            const int32_t at = tabs.GetSelectedIndex();
            // The index is turned into an identifier, with -1 standing for no selection or an
            // index outside the list.
            result.second = at >= 0 && size_t(at) < result.first.size() ? result.first[size_t(at)] : -1;
            UIDriver::CloseDialog(d, 0);
        });
        return result;
    }
    static void Remember(int32_t id) { QVT::foundation::CPreferences::GetInstance().SetIntValue("sSelectedTabID", id); }
};

// The rows show an order of preference for the opening tab: the category the host names, then the
// remembered tab, then the first one. With 7 remembered, category 0x8 still opens 6; category 0x20
// names the hidden audience, so the remembered 4 opens; a remembered 55 matches nothing, so 102
// opens.
TEST_F(SettingsTabsTest, WhichTabsAndWhichOpens)
{
    using Ids = std::vector<int32_t>;
    struct Row {
        const char* name;
        Tree tree;
        std::optional<int32_t> remembered;
        // 0xFFFFFFFF stands for a host that names no category.
        uint32_t selectedCategory;
        bool f4vr;
        Ids tabs;
        int32_t selected;
    };
    // Comparing rows shows where the identifiers come from: without filters 102 is missing,
    // without post-encode 4 is missing, and a hidden audience takes away 5. Three further groups
    // give the same six tabs as one.
    const Row rows[] = {
        {"every kind", {}, std::nullopt, 0xFFFFFFFF, false, {102, 5, 6, 7, 3, 4}, 102},
        {"remembered audio", {}, 7, 0xFFFFFFFF, false, {102, 5, 6, 7, 3, 4}, 7},
        {"host names video", {}, 7, 0x8, false, {102, 5, 6, 7, 3, 4}, 6},
        {"host names the hidden audience", {.audienceHidden = true}, 4, 0x20, false, {102, 6, 7, 3, 4}, 4},
        {"remembered tab gone", {}, 55, 0xFFFFFFFF, false, {102, 5, 6, 7, 3, 4}, 102},
        {"video and audio only", {}, std::nullopt, 0xFFFFFFFF, true, {6, 7, 3}, 6},
        {"audio only", {.doesVideo = false}, std::nullopt, 0xFFFFFFFF, false, {5, 7, 3, 4}, 5},
        {"a group at index 5",
         {.further = {u"G3", u"G4", u"G5"}},
         std::nullopt,
         0xFFFFFFFF,
         false,
         {102, 5, 6, 7, 3, 4},
         102},
        {"no filters, no post-encode",
         {.filters = false, .postEncode = false},
         std::nullopt,
         0xFFFFFFFF,
         false,
         {5, 6, 7, 3},
         5},
        {"video export off", {.exportVideo = false}, 6, 0xFFFFFFFF, false, {102, 5, 6, 7, 3, 4}, 6},
    };
    // The module is created once and held here for the whole loop, since Tabs receives only a raw
    // pointer to it.
    auto f4vr = QDR::MakeObject<TestModule>("F4VR", "QVT ", u"F4V", u"f4v");
    mDialogFactory->modules.push_back(Zq::IExporterModuleRef(f4vr.Get()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The preference outlives each dialog, so it is reset first to keep one row's remembered
        // tab from deciding the next row's result.
        QVT::foundation::CPreferences::GetInstance().SetIntValue("sSelectedTabID", -1);
        if (row.remembered)
            Remember(*row.remembered);
        Configure(row.tree);
        mSelectedCategory = row.selectedCategory;
        // The tree and the selected category must both be in place by now, because this call
        // builds the dialog and runs it.
        const auto [tabs, selected] = Tabs(row.f4vr ? f4vr.Get() : nullptr);
        EXPECT_EQ(tabs, row.tabs);
        EXPECT_EQ(selected, row.selected);
    }
}

// A model without host callbacks: every category's tab, none selected by
// the host, so the remembered tab opens.
TEST_F(SettingsTabsTest, NoCallbacks)
{
    Configure({});
    // 7 is among the tabs this tree gives and 55 is not, so the second pass must fall back to the
    // first tab, 102.
    for (const int32_t remembered : {7, 55}) {
        SCOPED_TRACE(remembered);
        Remember(remembered);
        // The dialog is built by hand here so that Initialize can be given null in place of the
        // callbacks.
        mDlg = QDR::CreateClassInstanceRef<QVT::IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID);
        ASSERT_TRUE(mDlg);
        std::unique_ptr<TranscodeCore::AbstractHostConfig> config = std::make_unique<TestHostConfig>(
            zereviz::utility::UTF8to16(mUserFolder.string()), zereviz::utility::UTF8to16(mSystemFolder.string()));
        ASSERT_EQ(mDlg->Initialize(mHost->window.get(), std::move(config), Zq::IExporterModuleRef(mMP4.Get()), nullptr),
                  0);
        auto model = Impl().GetTranscoder();
        ASSERT_FALSE(model->GetCallbacks());
        auto source = QDR::MakeObject<NamedSequence>(u"Clip 1");
        source->duration = Seconds(3.0);
        model->AddMedia({}, BE::ISequenceRef(source.Get()), 0);
        mDlg->SetDialogElementsVisible(kVisible, true);
        std::vector<int32_t> tabs;
        int32_t selected = -1;
        Run([&](QVT::QVTDialog& d) {
            QVTUI::TabbedSettingsView& view = *Settings().GetTabbedSettingsView();
            tabs = view.GetTabIdentifiers();
            const int32_t at = view.GetSelectedIndex();
            selected = at >= 0 && size_t(at) < tabs.size() ? tabs[size_t(at)] : -1;
            UIDriver::CloseDialog(d, 0);
        });
        EXPECT_EQ(tabs, (std::vector<int32_t>{102, 5, 6, 7, 3, 4}));
        EXPECT_EQ(selected, remembered == 7 ? 7 : 102);
    }
}

// A click is remembered; the selection made while building is not; a new
// format replaces the tabbed view in the same place.
TEST_F(SettingsTabsTest, ClicksAndFormatChange)
{
    Configure({});
    Remember(7);
    MakeDialog(kVisible);
    Run([&](QVT::QVTDialog& d) {
        int32_t stored = 0;
        QVT::foundation::CPreferences::GetInstance().GetIntValue("sSelectedTabID", stored);
        EXPECT_EQ(stored, 7);
        QVTUI::TabbedSettingsView* tabs = Settings().GetTabbedSettingsView();
        // The click passes a position while the preference stores an identifier: position 4 in
        // 102, 5, 6, 7, 3, 4 is tab 3, the value expected below.
        tabs->OnTabItemAction(TabItemAction::TabClicked, 4, nullptr);
        QVT::foundation::CPreferences::GetInstance().GetIntValue("sSelectedTabID", stored);
        EXPECT_EQ(stored, 3);

        // The frame is copied before the broadcast because the old view is replaced by it;
        // afterwards the old pointer is only compared, never followed.
        const qelui::ui::Rect frame = tabs->UI_GetLocalRectF();
        QDR::StationUtils::BroadcastMessage(mDlgModel->GetStationID(), QVT::FormatChanged());
        // The view is fetched again right after the broadcast, so the test relies on the rebuild
        // being finished when the broadcast returns.
        QVTUI::TabbedSettingsView* rebuilt = Settings().GetTabbedSettingsView();
        EXPECT_NE(rebuilt, tabs);
        EXPECT_EQ(rebuilt->UI_GetParentNode(), &Settings());
        EXPECT_EQ(rebuilt->UI_GetLocalRectF(), frame);
        EXPECT_EQ(rebuilt->GetTabIdentifiers().size(), 6u);
        UIDriver::CloseDialog(d, 0);
    });
}

} // namespace
} // namespace tdtest
