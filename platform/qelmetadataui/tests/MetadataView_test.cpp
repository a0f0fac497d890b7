// The metadata view over a packet holding properties of three schemas: the
// rows each combination of path sets, schemas and search text shows; the
// disabled, read-only and forced-on paths; the selection with its
// equivalence groups; edits reaching the provider's object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qelmetadataui/MetadataView.h"
#include "qelmetadataui/testing/MetadataViewDriver.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/Layout.h"
#include "qelui/ui/Window.h"

using namespace qelmetadataui;
using qelmetadata::Path;
using qelmetadata::SchemaList;
using qelmetadataui::testing::MetadataViewDriver;
using Meta = TXMPMeta<std::string>;

namespace {

boost::shared_ptr<qelmetadata::SchemaDefinition> Schema(const char* ns)
{
    for (const auto& s : qelmetadata::CommonSchemaDefinitions())
        if (s->NamespaceURI == ns)
            return s;
    throw std::runtime_error(std::string("no schema ") + ns);
}

Path P(const char* ns, const char* name)
{
    auto schema = Schema(ns);
    for (const auto& p : schema->Properties)
        if (p->Name == name)
            return qelmetadata::CreatePathFromSchemaProperty(*schema, *p);
    throw std::runtime_error(std::string("no property ") + name);
}

std::string Packet(const std::string& tool)
{
    Meta meta;
    meta.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Harbour at Dawn");
    meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Ann Lee");
    meta.SetProperty(kXMP_NS_XMP, "CreatorTool", tool.c_str());
    meta.SetProperty(kXMP_NS_XMP, "Label", "Blue");
    meta.SetProperty(kXMP_NS_XMP_Rights, "Marked", "True");
    meta.SetProperty(kXMP_NS_XMP_Rights, "WebStatement", "http://example.com/terms");
    std::string packet;
    meta.SerializeToBuffer(&packet, 0, 0, "", "", 0);
    return packet;
}

class Provider : public qelmetadata::BufferProviderImpl {
public:
    explicit Provider(const std::string& packet) : BufferProviderImpl(packet.data(), packet.size()) {}
    void ChangesWritten() override { ++written; }
    std::string Read(const Path& path) const
    {
        std::string text;
        qelmetadata::GetValue(Meta(MetaDataAccess()), path, text);
        return text;
    }
    int written = 0;
};

std::string Names(const std::vector<Path>& paths)
{
    std::string s;
    for (const Path& p : paths)
        s += (s.empty() ? "" : " ") + p.PathDescription;
    return s;
}

class MetadataViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qelui::testing::UIDriver::Reset();
        mSchemas = {Schema(kXMP_NS_DC), Schema(kXMP_NS_XMP), Schema(kXMP_NS_XMP_Rights)};
        mView = qelui::ui::NodeRef<MetadataView>(new MetadataView(mSchemas.begin(), mSchemas.end()));
        // Tall enough for every row to be in view, so every row has controls.
        mView->UI_SetLocalRectF({0, 0, 600, 4000});
        mProvider.reset(new Provider(Packet("QVT Render")));
        mView->SetProvider(mProvider);
        mView->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { ++mNotified; });
    }

    SchemaList mSchemas;
    qelui::ui::NodeRef<MetadataView> mView;
    boost::shared_ptr<Provider> mProvider;
    int mNotified = 0;
    const Path title = P(kXMP_NS_DC, "title");
    const Path creator = P(kXMP_NS_DC, "creator");
    const Path tool = P(kXMP_NS_XMP, "CreatorTool");
    const Path label = P(kXMP_NS_XMP, "Label");
    const Path marked = P(kXMP_NS_XMP_Rights, "Marked");
};

} // namespace

// The rows shown for included paths, display schemas and search texts; the
// search matches labels, paths and values in any letter case.
TEST_F(MetadataViewTest, RowsForPathSetsSchemasAndSearches)
{
    const PathSet some{title, tool, marked};
    const PathSet four{title, creator, tool, label};
    const SchemaList all = mSchemas;
    const SchemaList lastTwo = {Schema(kXMP_NS_XMP), Schema(kXMP_NS_XMP_Rights)};
    const SchemaList rights = {Schema(kXMP_NS_XMP_Rights)};
    std::string everyRights;
    for (const Path& p : qelmetadata::DescendantLeafPaths(*rights[0]))
        everyRights += (everyRights.empty() ? "" : " ") + p.PathDescription;

    struct Case {
        const char* what;
        PathSet included;
        SchemaList schemas;
        std::u16string search;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"included paths, in schema order", some, all, u"", "dc:title xmp:CreatorTool xmpRights:Marked"},
        {"schemas narrow the included paths", some, lastTwo, u"", "xmp:CreatorTool xmpRights:Marked"},
        {"value in another case", four, all, u"blue", "xmp:Label"},
        {"label in capitals", four, all, u"TITLE", "dc:title"},
        {"path", four, all, u"XMP:Creat", "xmp:CreatorTool"},
        {"array value", four, all, u"ann lee", "dc:creator"},
        {"language alternative value", {}, all, u"HARBOUR", "dc:title"},
        {"nothing included: every path", {}, rights, u"", everyRights},
        {"a match outside the included paths", PathSet{title}, all, u"QVT", ""},
        {"no match", {}, rights, u"zzz", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView->SetIncludedPaths(c.included);
        mView->SetDisplaySchemas(c.schemas);
        mView->SetZevedEdovString(c.search);
        mView->RefilterMetadataFieldsForZevedEdovString();
        EXPECT_EQ(Names(mView->GetShownPaths()), c.shown);
        EXPECT_EQ(mView->GetZevedEdovString(), c.search);
    }
    // Rows sit under their schema's heading; values and labels show.
    mView->SetDisplaySchemas(all);
    mView->SetIncludedPaths(some);
    mView->SetZevedEdovString(u"");
    ASSERT_EQ(mView->CountRows(false), 3u);
    auto* heading = dynamic_cast<MetadataRow*>(mView->GetRow(0).get());
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->IsSchemaRow());
    EXPECT_EQ(heading->CountChildRows(), 1u);
    MetadataRow* row = mView->FindRow(tool);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetLabel(), u"CreatorTool");
    EXPECT_EQ(row->GetValue(), u"QVT Render");
    ASSERT_NE(row->GetValueField(), nullptr);
    EXPECT_EQ(row->GetValueField()->GetValue(), u"QVT Render");
    EXPECT_EQ(row->GetCheckBox(), nullptr); // no property selection yet
    // Without values, labels only.
    mView->SetDisplayPropertyValue(false);
    EXPECT_EQ(mView->FindRow(tool)->GetValueField(), nullptr);
    // GetIncludedPaths: the set, or every path of the schemas.
    EXPECT_EQ(mView->GetIncludedPaths(), some);
    mView->SetIncludedPaths({});
    EXPECT_EQ(mView->GetIncludedPaths().size(), mView->GetShownPaths().size());
}

// A value edited through the driver is in the provider's object afterwards,
// the provider heard of it and the owner was told once; an unchanged
// commit writes nothing.
TEST_F(MetadataViewTest, EditedValueReachesTheProvider)
{
    mView->SetIncludedPaths({title, tool});
    MetadataViewDriver::EditValue(*mView, tool, u"QVT Batch");
    EXPECT_EQ(mProvider->Read(tool), "QVT Batch");
    EXPECT_TRUE(mProvider->QueryPathStatus(tool, qelmetadata::PathStatus::Changed));
    EXPECT_EQ(mProvider->written, 1);
    EXPECT_EQ(mNotified, 1);
    EXPECT_EQ(mView->FindRow(tool)->GetValue(), u"QVT Batch");

    MetadataViewDriver::EditValue(*mView, tool, u"QVT Batch");
    EXPECT_EQ(mProvider->written, 1);
    EXPECT_EQ(mNotified, 1);

    // A language alternative is written through its default item.
    MetadataViewDriver::EditValue(*mView, title, u"Harbour at Dusk");
    EXPECT_EQ(mProvider->Read(title), "Harbour at Dusk");
    EXPECT_EQ(mNotified, 2);
    EXPECT_THROW(MetadataViewDriver::EditValue(*mView, label, u"x"), std::runtime_error); // not shown
}

// Disabled paths show but take no edit and no tick; read-only paths take
// no edit but a tick; forced-on paths are selected and stay selected.
TEST_F(MetadataViewTest, DisabledReadOnlyAndForcedOnPaths)
{
    mView->SetAllowPropertySelection(true);
    mView->SetIncludedPaths({title, tool, label, marked});
    mView->SetDisabledPaths({tool});
    mView->SetReadOnlyPaths({label});
    mView->SetForcedOnPaths({marked});
    EXPECT_EQ(Names(mView->GetShownPaths()), "dc:title xmp:CreatorTool xmp:Label xmpRights:Marked");

    MetadataViewDriver::EditValue(*mView, tool, u"changed");
    MetadataViewDriver::SetChecked(*mView, tool, true);
    EXPECT_EQ(mProvider->Read(tool), "QVT Render");
    EXPECT_FALSE(mView->GetSelectedPaths().count(tool));
    EXPECT_FALSE(mView->UserCommitValue(tool, u"changed"));
    EXPECT_TRUE(mView->FindRow(tool)->GetValueField()->IsDisabled());

    MetadataViewDriver::EditValue(*mView, label, u"Red");
    EXPECT_EQ(mProvider->Read(label), "Blue");
    EXPECT_EQ(mView->FindRow(label)->GetValueField()->GetValue(), u"Blue");
    MetadataViewDriver::SetChecked(*mView, label, true);
    EXPECT_TRUE(mView->GetSelectedPaths().count(label));

    EXPECT_TRUE(mView->FindRow(marked)->GetCheckBox()->IsChecked());
    MetadataViewDriver::SetChecked(*mView, marked, false);
    mView->SetSelectedPaths({});
    EXPECT_EQ(mView->GetSelectedPaths(), PathSet{marked});
    EXPECT_TRUE(mView->FindRow(marked)->GetCheckBox()->IsChecked());
    EXPECT_EQ(mNotified, 1); // the one tick of the read-only row
}

// Selected paths round-trip and follow the equivalence groups: paths of a
// group show together and are ticked and cleared together.
TEST_F(MetadataViewTest, SelectionRoundTripsAndFollowsGroups)
{
    mView->SetAllowPropertySelection(true);
    mView->SetSelectedPaths({title, creator});
    EXPECT_EQ(mView->GetSelectedPaths(), (PathSet{title, creator}));
    EXPECT_TRUE(mView->FindRow(creator)->GetCheckBox()->IsChecked());
    EXPECT_FALSE(mView->FindRow(tool)->GetCheckBox()->IsChecked());

    auto group = boost::shared_ptr<PathSet>(new PathSet{tool, label});
    mView->SetEquivalenceMap({{tool, group}, {label, group}});
    mView->SetIncludedPaths({tool});
    EXPECT_EQ(Names(mView->GetShownPaths()), "xmp:CreatorTool xmp:Label");
    mView->SetSelectedPaths({label});
    EXPECT_EQ(mView->GetSelectedPaths(), (PathSet{tool, label}));

    MetadataViewDriver::SetChecked(*mView, tool, false);
    EXPECT_TRUE(mView->GetSelectedPaths().empty());
    EXPECT_FALSE(mView->FindRow(label)->GetCheckBox()->IsChecked());
    MetadataViewDriver::SetChecked(*mView, label, true);
    EXPECT_EQ(mView->GetSelectedPaths(), (PathSet{tool, label}));
    EXPECT_TRUE(mView->FindRow(tool)->GetCheckBox()->IsChecked());
    EXPECT_EQ(mNotified, 2);
}

// Another provider rebuilds the rows from its object; none leaves no
// values and nothing to edit.
TEST_F(MetadataViewTest, ReplacedProviderRebuildsTheRows)
{
    mView->SetIncludedPaths({tool, label});
    MetadataRow* before = mView->FindRow(tool);
    auto other = boost::shared_ptr<Provider>(new Provider(Packet("Other Tool")));
    mView->SetProvider(other);
    EXPECT_EQ(mView->GetProvider(), other);
    EXPECT_EQ(mView->FindRow(tool)->GetValue(), u"Other Tool");
    EXPECT_EQ(mView->FindRow(tool)->GetValueField()->GetValue(), u"Other Tool");
    (void)before; // a row of the earlier build; it is gone

    MetadataViewDriver::EditValue(*mView, tool, u"Edited");
    EXPECT_EQ(other->Read(tool), "Edited");
    EXPECT_EQ(mProvider->Read(tool), "QVT Render");

    mView->SetProvider({});
    EXPECT_EQ(mView->FindRow(tool)->GetValue(), u"");
    EXPECT_FALSE(mView->UserCommitValue(tool, u"x"));
}

// The owner may rebuild the view from its change notification, inside the
// field's own commit: nothing is left dangling.
TEST_F(MetadataViewTest, OwnerRebuildsFromTheNotification)
{
    mView->SetIncludedPaths({tool});
    auto other = boost::shared_ptr<Provider>(new Provider(Packet("Second")));
    mView->NotifyWhenChanged([&](const qelui::controls::ChangedMessage&) {
        mView->SetProvider(other);
        mView->SetIncludedPaths({tool, label});
    });
    MetadataViewDriver::EditValue(*mView, tool, u"First edit");
    EXPECT_EQ(mProvider->Read(tool), "First edit");
    EXPECT_EQ(Names(mView->GetShownPaths()), "xmp:CreatorTool xmp:Label");
    EXPECT_EQ(mView->FindRow(tool)->GetValue(), u"Second");
}

// Built as the layout's custom control of class "MetadataView", in a
// window, its rows in view get their controls.
TEST_F(MetadataViewTest, BuiltAsTheLayoutsCustomControl)
{
    const char* layout = R"(<layout kind="UINodeArchive" version="1">
      <UI_SubView id="holder" frame="0 0 450 427">
        <MetadataView id="UI_MetadataView" frame="15 80 420 346"/>
      </UI_SubView></layout>)";
    qelui::ui::UI_NodeBuilder builder({}, [&](const std::string& className, const qelui::ui::LayoutElement&) {
        return className == "MetadataView" ? qelui::ui::UI_NodeRef(new MetadataView(mSchemas.begin(), mSchemas.end()))
                                           : qelui::ui::UI_NodeRef();
    });
    qelui::ui::NodeRef<qelui::ui::OS_Window> window(new qelui::ui::OS_Window("metadata"));
    window->UI_SetLocalRectF({0, 0, 450, 427});
    window->ChildPushBack(builder.BuildArchive(layout));
    window->Open();
    auto* view = window->UI_FindNodeAs<MetadataView>("UI_MetadataView");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->UI_GetLocalRectF(), (qelui::ui::Rect{15, 80, 420, 346}));
    view->SetProvider(mProvider);
    view->SetIncludedPaths({tool, marked});
    MetadataViewDriver::EditValue(*view, marked, u"False");
    EXPECT_EQ(mProvider->Read(marked), "False");
    window->CloseWindow();
}

// Starting and stopping is counted; a stop without a start is ignored.
TEST(MetadataViewLibrary, InitializeAndTerminateAreCounted)
{
    const int32_t before = GetInitializeCount();
    Initialize();
    Initialize();
    EXPECT_EQ(GetInitializeCount(), before + 2);
    Terminate();
    Terminate();
    EXPECT_EQ(GetInitializeCount(), before);
    if (before == 0) {
        Terminate();
        EXPECT_EQ(GetInitializeCount(), 0);
    }
}
