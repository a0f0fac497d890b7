// The metadata editor through its entry point: the option word, the
// template lists, the packet and the template buttons.
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "qelui/ui/NodeManager.h"

using namespace mdtest;
namespace dlg = qelui::dialogs;

namespace {

// Ids by which the tests find the popups in the dialog. A typical test builds a packet and
// settings, hands RunEditor a callback that inspects and drives the open dialog and then closes
// it, and afterwards checks what OK or Cancel left in the packet and the settings.
const char* const kExportPopup = "UI_PopupExportOption";
const char* const kTemplatePopup = "UI_PopupTemplateList";
const char* const kRulePopup = "UI_PopupThinningTemplateList";

// Lets the caller fill a blank XMP object and returns it serialized, so a template file is itself
// an XMP packet. A property set to an empty string still counts as named by the template; one set
// to text carries a value as well.
std::string TemplateWith(const std::function<void(QVTUI::XMPObject&)>& fill)
{
    QVTUI::XMPObject o;
    fill(o);
    return Serialize(o);
}

} // namespace

// The option word to the controls and back, with OK and no change (and Cancel).
TEST_F(DialogTest, OptionWordTable)
{
    // One row is one run: the starting words, the controls expected on opening, an optional
    // action, the closing response and the option word expected afterwards. The rows show 8
    // following the markers checkbox (10 becomes 2 when it is cleared) and 4 following the second
    // rule entry (10 becomes 14). The low two bits pick the export item: 2, 1, 3 and 0 give items
    // 0, 1, 2 and 3. The 0x1A row comes back as 10, so the 0x10 bit does not survive OK.
    struct Case {
        uint32_t word, locked;
        int32_t item;
        bool checked, boxesDisabled;
        std::function<void(QVTUI::MetadataDialog&)> act;
        int32_t response;
        uint32_t after;
    } cases[] = {
        {10, 0, 0, true, false, {}, 1, 10},
        {1, 0, 1, false, false, {}, 1, 1},
        {3, 0, 2, false, false, {}, 1, 3},
        {0, 0, 3, false, true, {}, 1, 0},
        {4, 0, 3, false, true, {}, 1, 4},
        {1, 3, 1, false, false, {}, 1, 1},
        {10, 0, 0, true, false, [](auto& d) { UIDriver::SelectItem(d, kRulePopup, 1); }, 1, 14},
        {14, 0, 0, true, false, [](auto& d) { UIDriver::SelectItem(d, kRulePopup, 0); }, 1, 10},
        {10, 0, 0, true, false, [](auto& d) { UIDriver::SetCheck(d, "UI_CheckboxExportSequenceMarkers", false); }, 1,
         2},
        {10, 0, 0, true, false, [](auto& d) { UIDriver::SelectItem(d, kExportPopup, 3); }, 1, 8},
        {0x1A, 0, 0, true, false, {}, 1, 10},
        {10, 0, 0, true, false, [](auto& d) { UIDriver::SelectItem(d, kExportPopup, 1); }, 0, 10},
    };
    // Kept as a string so that the Cancel row can compare the packet with it byte for byte.
    std::string base = SamplePacket();
    for (const Case& c : cases) {
        // Settings and packet are made anew for each row, because OK writes into them and one
        // row's result must not become the next row's input.
        auto settings = Settings(c.word, c.locked, u"", u"");
        Kvx::BinaryData packet = Packet(base);
        const int32_t response = RunEditor(packet, settings, [&](QVTUI::MetadataDialog& d) {
            EXPECT_EQ(Selected(d, kExportPopup), c.item) << c.word;
            EXPECT_EQ(UIDriver::FindAs<qelui::controls::UI_Checkbox>(d, "UI_CheckboxExportSequenceMarkers").IsChecked(),
                      c.checked)
                << c.word;
            // Both outline boxes are disabled just in the rows that open on item 3, whose words 0
            // and 4 have neither of the low two bits set.
            EXPECT_EQ(Disabled(d, "UI_OutlineBoxOutput"), c.boxesDisabled) << c.word;
            EXPECT_EQ(Disabled(d, "UI_OutlineBoxSource"), c.boxesDisabled) << c.word;
            auto* popup = UIDriver::Find(d, kExportPopup);
            // The locked word disables the popup but does not change its selection: the row with
            // word 1 and locked 3 still opens on item 1.
            EXPECT_EQ(popup->IsDisabled(), c.locked == 3) << c.word;
            if (c.locked == 3) {
                // Compares the first 28 characters only, so the rest of the tooltip may be
                // reworded without touching this test.
                EXPECT_EQ(popup->UI_GetToolTip().substr(0, 28), u"Sidecar XMP file is always g");
                EXPECT_EQ(popup->UI_GetToolTipWidth(), 400);
            }
            // Rows written with {} hold an empty std::function, which tests false here; calling it
            // would throw std::bad_function_call.
            if (c.act)
                c.act(d);
            UIDriver::CloseDialog(d, c.response);
        });
        EXPECT_EQ(response, c.response) << c.word;
        EXPECT_EQ(settings->exportOptions, c.after) << c.word;
        // The locked word is input only: neither OK nor Cancel may alter it.
        EXPECT_EQ(settings->lockedOptions, c.locked);
        if (c.response == 0) {
            // Cancel must leave the caller's packet identical, even though the row changed the
            // export popup first.
            EXPECT_EQ(Text(packet), base);
        }
    }
}

// An empty packet opens on an empty packet; OK gives one that parses; an edit under "All Metadata" is kept.
TEST_F(DialogTest, EmptyPacketAndAnEditUnderAllMetadata)
{
    Kvx::BinaryData packet;
    auto settings = Settings(10);
    EXPECT_EQ(RunEditor(packet, settings,
                        [](QVTUI::MetadataDialog& d) {
                            qelmetadataui::testing::MetadataViewDriver::EditValue(
                                d.GetMetadataView(), PathOf(kDC, "coverage"), u"Everywhere");
                            UIDriver::CloseDialog(d, 1);
                        }),
              1);
    // Fatal on failure, because the checks below parse the packet and would say little about an
    // empty one.
    ASSERT_FALSE(packet.empty());
    QVTUI::XMPObject out = Parse(Text(packet));
    EXPECT_EQ(Prop(out, kDC, "coverage"), "Everywhere");

    Kvx::BinaryData none;
    // A second run, with no edit, so that the packet the dialog starts from can be compared with a
    // fresh empty one before OK is pressed.
    RunEditor(none, settings, [](QVTUI::MetadataDialog& d) {
        std::string empty;
        EXPECT_EQ(d.GetOutputPacket(), QVTUI::CreateEmptyXMPPacket(empty));
        UIDriver::CloseDialog(d, 1);
    });
    EXPECT_NO_THROW(Parse(Text(none)));
}

// The lists over folders holding A.xmp, B.txt and C.xmp; empty folders hold only the pseudo-entries.
TEST_F(DialogTest, TemplateListsFromTheFolders)
{
    MakeFolders();
    Kvx::BinaryData packet = Packet(SamplePacket());
    RunEditor(packet, Settings(10), [](QVTUI::MetadataDialog& d) {
        EXPECT_EQ(Items(d, kTemplatePopup), (std::vector<std::u16string>{u"All Metadata"}));
        EXPECT_EQ(Items(d, kRulePopup), (std::vector<std::u16string>{u"Preserve All", u"Exclude All"}));
        // With only pseudo-entries in the lists there is no file behind the selection, so the Edit
        // and Delete buttons of both kinds are disabled, while New stays available.
        for (const char* id : {"UI_TextButtonEditTemplate", "UI_TextButtonDeleteTemplate",
                               "UI_TextButtonEditThinningTemplate", "UI_TextButtonDeleteThinningTemplate"})
            EXPECT_TRUE(Disabled(d, id)) << id;
        EXPECT_FALSE(Disabled(d, "UI_TextButtonNewTemplate"));
        UIDriver::CloseDialog(d, 0);
    });
    const std::string t = TemplateWith([](auto& o) { o.SetProperty(kDC, "coverage", "x"); });
    // The flag chooses the folder: true for the export templates, false for the thinning rules.
    // Both get the same three files, so one run checks both lists.
    for (bool kind : {true, false}) {
        Template(kind, "A.xmp", t);
        Template(kind, "B.txt", t);
        Template(kind, "C.xmp", t);
    }
    RunEditor(packet, Settings(10), [](QVTUI::MetadataDialog& d) {
        // B.txt is left out because of its extension, although its content is a valid template.
        // Titles are the file names without .xmp, and they follow the pseudo-entries.
        EXPECT_EQ(Items(d, kTemplatePopup), (std::vector<std::u16string>{u"All Metadata", u"A", u"C"}));
        EXPECT_EQ(Items(d, kRulePopup), (std::vector<std::u16string>{u"Preserve All", u"Exclude All", u"A", u"C"}));
        // The path list runs parallel to the popup items: "All Metadata", A and C make three.
        // Entry 0 has an empty path because no file stands behind it.
        EXPECT_EQ(d.GetTemplatePaths().size(), 3u);
        EXPECT_TRUE(d.GetTemplatePaths()[0].empty());
        UIDriver::CloseDialog(d, 0);
    });
}

// Which entry the settings select, and where a missing or broken file leaves the lists.
TEST_F(DialogTest, SettingsSelectTheirEntries)
{
    // The files written below also fix the item numbers in the table. The export list is "All
    // Metadata", Broken, C, Empty, so C is item 2; the rule list is "Preserve All", "Exclude All",
    // A, C, so A is item 2 there.
    MakeFolders();
    const std::string t = TemplateWith([](auto& o) { o.SetProperty(kDC, "coverage", "x"); });
    const auto ruleA = Template(false, "A.xmp", t);
    Template(false, "C.xmp", t);
    const auto tplC = Template(true, "C.xmp", t);
    const auto empty = Template(true, "Empty.xmp", "");
    const auto broken = Template(true, "Broken.xmp", "<x:xmpmeta><rdf:RDF");
    // A path inside the template folder that is not written, for the rows about missing files.
    const std::u16string gone = zereviz::utility::UTF8to16((Templates(true) / "Gone.xmp").string());
    // Each row gives the option word and the two stored paths, then the items expected on opening
    // and what OK writes back. A rule found by its path wins over the word: 14 with ruleA selects
    // item 2 and is saved as 10. If the rule file is missing, the word decides instead, so 14
    // selects "Exclude All" and stays 14.
    struct Case {
        const char* what;
        uint32_t word;
        std::u16string name, rule;
        int32_t templateItem, ruleItem;
        std::u16string wantName, wantRule;
        size_t messages;
        uint32_t wantWord;
    } cases[] = {
        {"exclude all", 14, u"", u"", 0, 1, u"", u"", 0, 14},
        {"rule by title", 14, u"", ruleA, 0, 2, u"", ruleA, 0, 10},
        {"missing rule", 14, u"", gone, 0, 1, u"", u"", 0, 14},
        {"template by title", 10, tplC, u"", 2, 0, tplC, u"", 0, 10},
        {"missing template", 10, gone, u"", 0, 0, u"", u"", 0, 10},
        {"zero-length template", 10, empty, u"", 0, 0, u"", u"", 1, 10},
        {"broken template", 10, broken, u"", 0, 0, u"", u"", 1, 10},
    };
    for (const Case& c : cases) {
        // Starts the driver afresh so that the message box count checked below belongs to this row
        // alone.
        UIDriver::Reset();
        auto settings = Settings(c.word, 0, c.name, c.rule);
        Kvx::BinaryData packet = Packet(SamplePacket());
        RunEditor(packet, settings, [&](QVTUI::MetadataDialog& d) {
            EXPECT_EQ(Selected(d, kTemplatePopup), c.templateItem) << c.what;
            EXPECT_EQ(Selected(d, kRulePopup), c.ruleItem) << c.what;
            // Closing with OK is what stores the fallback: a path that could not be used is
            // replaced by an empty one in the settings.
            UIDriver::CloseDialog(d, 1);
        });
        EXPECT_EQ(settings->templateName, c.wantName) << c.what;
        EXPECT_EQ(settings->thinningTemplateName, c.wantRule) << c.what;
        // A missing file falls back without a message, whereas a file that exists but is empty or
        // broken reports exactly one.
        EXPECT_EQ(MessageBoxes(u"Unable to parse Template."), c.messages) << c.what;
        EXPECT_EQ(settings->exportOptions, c.wantWord) << c.what;
    }
}

// A template file is read up to its first zero byte.
TEST_F(DialogTest, TemplateReadUpToAZeroByte)
{
    const std::string t = TemplateWith([](auto& o) { o.SetProperty(kDC, "coverage", "x"); });
    std::string bytes = t;
    // Added with push_back because appending the literal "\0" would add nothing: the string would
    // be taken to end at once.
    bytes.push_back('\0');
    bytes += "garbage that does not parse <<<";
    const auto path = Template(true, "Z.xmp", bytes);
    // Filled by ReadTemplateFile with the paths that the template names.
    QVTUI::PathSet included;
    auto data = QVTUI::ReadTemplateFile(path, included);
    // Equality with t shows that the zero byte and the text after it were dropped before parsing.
    EXPECT_EQ(data->Packet, t);
    EXPECT_TRUE(included.count(PathOf(kDC, "coverage")));
    // The added letter makes a name that does not exist, which must raise the specific exception
    // and not yield an empty template.
    EXPECT_THROW(QVTUI::ReadTemplateFile(path + u"x", included), QVTUI::FileNotFoundException);
    EXPECT_STREQ(QVTUI::FileNotFoundException().what(), "The template file doesn't exist.");
}

// An export template imposing dc:rights: read-only, shown with its value, not copied into the packet.
TEST_F(DialogTest, ExportTemplateImposesValues)
{
    MakeFolders();
    // Three kinds of entry meet here: rights carries a value, so it is imposed and read-only;
    // coverage and scene are empty, so they are shown and can be edited; title is absent, so it is
    // hidden.
    const auto tpl = Template(true, "Rights.xmp", TemplateWith([](auto& o) {
                                  o.SetLocalizedText(kDC, "rights", "", "x-default", "Template rights");
                                  o.SetProperty(kDC, "coverage", "");
                                  o.SetProperty(kDM, "xmpDM:scene", "");
                              }));
    // Runs once with rights in the source and once without, since the imposed value must neither
    // replace an existing value nor fill in a missing one.
    for (bool ownRights : {true, false}) {
        QVTUI::XMPObject source = Parse(SamplePacket());
        if (!ownRights)
            source.DeleteProperty(kDC, "rights");
        source.SetProperty(kDM, "xmpDM:scene", "Scene 4");
        Kvx::BinaryData packet = Packet(Serialize(source));
        auto settings = Settings(10);
        RunEditor(packet, settings, [&](QVTUI::MetadataDialog& d) {
            // Item 0 is "All Metadata" and the folder holds one template, so item 1 is Rights.
            UIDriver::SelectItem(d, kTemplatePopup, 1);
            auto& view = d.GetMetadataView();
            auto* row = view.FindRow(PathOf(kDC, "rights"));
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(row->IsReadOnlyPath());
            EXPECT_EQ(row->GetValue(), u"Template rights");
            // Not named by the template: not shown (internal ones are).
            EXPECT_EQ(view.FindRow(PathOf(kDC, "title")), nullptr);
            EXPECT_NE(view.FindRow(PathOf(kMM, "DocumentID")), nullptr);
            qelmetadataui::testing::MetadataViewDriver::EditValue(view, PathOf(kDC, "coverage"), u"Edited");
            qelmetadataui::testing::MetadataViewDriver::EditValue(view, PathOf(kDM, "scene"), u"");
            UIDriver::CloseDialog(d, 1);
        });
        // The settings keep the template's full path, not the title shown in the popup.
        EXPECT_EQ(settings->templateName, tpl);
        QVTUI::XMPObject out = Parse(Text(packet));
        // The row displayed "Template rights", yet the packet keeps "Own rights" in the first
        // round and has no rights in the second.
        EXPECT_EQ(Value(out, PathOf(kDC, "rights")), ownRights ? "Own rights" : "<none>") << ownRights;
        EXPECT_EQ(Prop(out, kDC, "coverage"), "Edited");
        EXPECT_EQ(Prop(out, kDM, "scene"), "<none>"); // emptied under the template
        // Being hidden by the template does not remove a property: the title, the document ID and
        // the timecode structure all come through OK.
        EXPECT_EQ(Value(out, PathOf(kDC, "title")), "Clip title");
        EXPECT_EQ(Prop(out, kMM, "DocumentID"), "xmp.did:1234");
        EXPECT_TRUE(out.DoesStructFieldExist(kDM, "xmpDM:startTimecode", kDM, "timeValue"));
    }
}

// Deleting the selected template folds its edits in, removes it and returns to "All Metadata".
TEST_F(DialogTest, DeleteTheSelectedTemplate)
{
    MakeFolders();
    // Coverage is named with an empty value so that its row is shown and stays editable, which the
    // edit below depends on.
    const auto tpl = Template(true, "T.xmp", TemplateWith([](auto& o) { o.SetProperty(kDC, "coverage", ""); }));
    Template(true, "U.xmp", TemplateWith([](auto& o) { o.SetProperty(kDC, "source", ""); }));
    Kvx::BinaryData packet = Packet(SamplePacket());
    auto settings = Settings(10, 0, tpl);
    RunEditor(packet, settings, [&](QVTUI::MetadataDialog& d) {
        ASSERT_EQ(Selected(d, kTemplatePopup), 1);
        qelmetadataui::testing::MetadataViewDriver::EditValue(d.GetMetadataView(), PathOf(kDC, "coverage"), u"Kept");
        // Queued before the click because the confirmation is asked and answered while Click is
        // still running.
        UIDriver::QueueMessageBoxAnswer(dlg::kButtonYes);
        UIDriver::Click(d, "UI_TextButtonDeleteTemplate");
        EXPECT_EQ(Items(d, kTemplatePopup), (std::vector<std::u16string>{u"All Metadata", u"U"}));
        EXPECT_EQ(Selected(d, kTemplatePopup), 0);
        EXPECT_TRUE(Disabled(d, "UI_TextButtonDeleteTemplate"));
        // The cached copy has to go along with the file, or the deleted template's data would
        // still be held under its path.
        EXPECT_EQ(d.GetTemplateCache().count(tpl), 0u);
        const auto* box = LastMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title, u"Delete Export Template");
        EXPECT_EQ(box->texts[0], u"Delete the export template 'T'? This cannot be undone.");
        UIDriver::CloseDialog(d, 1);
    });
    EXPECT_FALSE(std::filesystem::exists(Templates(true) / "T.xmp"));
    // The edit was typed while T was selected. It reaches the packet only if it was merged before
    // the template was dropped.
    EXPECT_EQ(Prop(Parse(Text(packet)), kDC, "coverage"), "Kept");
    EXPECT_EQ(settings->templateName, u"");
}

// Deleting a template named by the settings but not listed leaves "All Metadata" and the list as they were.
TEST_F(DialogTest, DeleteAnUnlistedTemplateKeepsAllMetadata)
{
    MakeFolders();
    Template(true, "Listed.xmp", TemplateWith([](auto& o) { o.SetProperty(kDC, "source", ""); }));
    // Lies outside the template folder, so the folder scan cannot list it; only the settings refer
    // to it.
    const auto elsewhere = mHome / "Elsewhere" / "Outside.xmp";
    WriteFile(elsewhere, TemplateWith([](auto& o) { o.SetProperty(kDC, "coverage", "x"); }));
    const std::u16string path = zereviz::utility::UTF8to16(elsewhere.string());
    Kvx::BinaryData packet = Packet(SamplePacket());
    RunEditor(packet, Settings(10, 0, path), [&](QVTUI::MetadataDialog& d) {
        EXPECT_EQ(Selected(d, kTemplatePopup), 0);
        // Item 0 is selected, yet Delete is enabled, because the button depends on the template in
        // use and not on the popup's item.
        EXPECT_FALSE(Disabled(d, "UI_TextButtonDeleteTemplate"));
        UIDriver::QueueMessageBoxAnswer(dlg::kButtonYes);
        UIDriver::Click(d, "UI_TextButtonDeleteTemplate");
        EXPECT_EQ(Items(d, kTemplatePopup), (std::vector<std::u16string>{u"All Metadata", u"Listed"}));
        // Two entries remain, "All Metadata" and Listed. With item 0 selected, removing the list
        // entry by the selected index would have taken out "All Metadata".
        EXPECT_EQ(d.GetTemplatePaths().size(), 2u);
        EXPECT_TRUE(d.GetTemplatePaths()[0].empty());
        EXPECT_EQ(Selected(d, kTemplatePopup), 0);
        // "All Metadata" in the view: every leaf included again.
        EXPECT_NE(d.GetMetadataView().FindRow(PathOf(kDC, "title")), nullptr);
        UIDriver::CloseDialog(d, 1);
    });
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

// Search text reaches the view's quick search; the view shows the internal
// paths disabled; the run starts with the toolkit back in resource mode 0.
TEST_F(DialogTest, SearchFocusAndViewSetUp)
{
    Kvx::BinaryData packet = Packet(SamplePacket());
    RunEditor(packet, Settings(10), [](QVTUI::MetadataDialog& d) {
        EXPECT_EQ(qelui::ui::UI_NodeManager::Get(false)->GetResourceManager()->GetResourceMode(), 0);
        auto& view = d.GetMetadataView();
        auto* row = view.FindRow(PathOf(kMM, "DocumentID"));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->IsDisabledPath());
        EXPECT_FALSE(view.FindRow(PathOf(kDC, "title"))->IsDisabledPath());
        auto& search = UIDriver::FindAs<qelui::controls::UI_SearchBox>(d, "UI_SearchBox");
        // The box is given the keyboard focus before the typing, as a user would do.
        search.UI_GainKeyboardFocus();
        search.UserType(u"scene");
        // Lets pending work finish first, so that the view is read after the search text has
        // reached it.
        UIDriver::Settle();
        EXPECT_EQ(view.GetZevedEdovString(), u"scene");
        const auto shown = view.GetShownPaths();
        // Without this check an empty result would pass, as the loop below would have nothing to
        // test.
        ASSERT_FALSE(shown.empty());
        for (const auto& p : shown)
            EXPECT_NE(p.PathDescription.find("scene"), std::string::npos) << p.PathDescription;
        UIDriver::CloseDialog(d, 0);
    });
}
