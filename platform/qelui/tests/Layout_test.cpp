/*
 * Turns layout texts in XML into node trees with UI_NodeBuilder and reads the resulting nodes back
 * by identifier. Most texts first go through xmllint, run as a separate process against a RELAX NG
 * schema, so the schema and the builder are held to the same answers. Callbacks handed to a
 * builder supply custom nodes and the texts of included layouts. A refused layout arrives as a
 * LayoutError whose message is searched for the expected words. The tests keep the root reference
 * alive while they use the raw node pointers found below it.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "qelui/testing/UIDriver.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/ui/Layout.h"

using namespace qelui::ui;
using namespace qelui::controls;

namespace {

// A file that cannot be opened gives an empty string and no error, so callers have to treat empty
// as a possible failure.
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are, so line ends are not translated on any platform.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The schema's verdict on a text: empty when it validates.
std::string SchemaErrors(const std::string& text, const std::string& name)
{
    // The process id keeps test programs that run at the same time out of each other's directory.
    // Calls within one process share the directory, one after the other.
    const auto dir = std::filesystem::temp_directory_path() / ("qelui_layout_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / (name + ".xml");
    const auto log = dir / (name + ".log");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(file, std::ios::binary) << text;
    // The single quotes let paths contain spaces, as with the case named "option bits past 32".
    // The name therefore must hold no single quote, and no slash either, since it is also a file
    // name. Standard error is redirected after standard output so that both end up in the log.
    const std::string cmd = std::string(QVT_XMLLINT) + " --noout --nonet --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" +
                            file.string() + "' > '" + log.string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    // The exit status decides, not the output: xmllint also prints a line when a document
    // validates, so a log with text in it proves nothing.
    std::string out = rc == 0 ? std::string() : ReadFile(log.string());
    // An empty result means "validates" to the callers, so a failure that left no output needs a
    // text of its own.
    if (rc != 0 && out.empty())
        out = "xmllint failed";
    // Has to come after the log is read, since the log lies in this directory.
    std::filesystem::remove_all(dir);
    return out;
}

const std::string kEveryKind = std::string(QVT_QELUI_TESTS) + "/layouts/EveryKind.xml";

// The body is inserted as it stands, without escaping, so it must be XML already. Callers can put
// a document type in front of the result.
std::string Archive(const std::string& body)
{
    return "<layout kind=\"UINodeArchive\" version=\"1\">" + body + "</layout>";
}

} // namespace

// One node of every kind: each setting of the file reads back.
TEST(LayoutTest, EveryKindBuildsWithItsSettings)
{
    const std::string text = ReadFile(kEveryKind);
    // A missing file reads as empty text, which is no XML document, so it shows up here as a
    // schema error.
    EXPECT_EQ(SchemaErrors(text, "every"), "");
    UI_NodeBuilder builder(paintrig::Make<paintrig::Supplier>());
    UI_NodeRef root = builder.BuildArchive(text);
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->UI_GetClassName(), "UI_SubView");
    EXPECT_NE(root->UI_GetDrawSupplier(), nullptr);
    // This is a reference to the builder's own map, so the builder has to outlive its use in the
    // loop below.
    auto& n = builder.GetNamedNodes();
    const std::pair<const char*, const char*> kinds[] = {
        {"layout", "UI_LayoutView"},   {"transform", "UI_TransformSubView"},
        {"row", "UI_ArrangementView"}, {"plain", "UI_Button"},
        {"ok", "UI_TextButton"},       {"check", "UI_Checkbox"},
        {"radioA", "UI_RadioButton"},  {"popup", "UI_Popup"},
        {"label", "UI_StaticText"},    {"image", "UI_StaticImage"},
        {"edit", "UI_TextEdit"},       {"number", "UI_NumberEdit"},
        {"slider", "UI_Slider"},       {"box", "UI_OutlineBox"},
        {"divider", "UI_Divider"},
    };
    for (auto [id, kind] : kinds) {
        // Stops the test on a missing identifier, which would otherwise make at() throw without
        // naming it.
        ASSERT_TRUE(n.count(id)) << id;
        EXPECT_STREQ(n.at(id)->UI_GetClassName(), kind) << id;
        EXPECT_EQ(n.at(id)->UI_GetIdentifier(), id);
    }
    auto* ok = root->UI_FindNodeAs<UI_TextButton>("ok");
    EXPECT_EQ(ok->UI_GetLocalRectF(), (Rect{300, 260, 80, 24}));
    EXPECT_EQ(ok->UI_GetLayoutBinding(), 3u);
    EXPECT_EQ(ok->GetText(), u"OK");
    EXPECT_EQ(ok->UI_GetToolTip(), u"Accept");
    EXPECT_EQ(ok->UI_GetToolTipWidth(), 150);
    EXPECT_TRUE(root->UI_LaysOutChildren());
    auto* check = root->UI_FindNodeAs<UI_Checkbox>("check");
    EXPECT_EQ(check->GetValue(), 1);
    EXPECT_EQ(check->GetMarkSize(), 14);
    EXPECT_EQ(check->UI_GetFontSize(), 11);
    EXPECT_EQ(check->GetText(), u"Enable");
    auto* a = root->UI_FindNodeAs<UI_RadioButton>("radioA");
    auto* b = root->UI_FindNodeAs<UI_RadioButton>("radioB");
    // Checked before the comparison, because two buttons without any group would also compare
    // equal.
    ASSERT_NE(a->GetGroup(), nullptr);
    EXPECT_EQ(a->GetGroup(), b->GetGroup());
    EXPECT_TRUE(a->IsChecked());
    auto* popup = root->UI_FindNodeAs<UI_Popup>("popup");
    // The next lines index items 0 to 2, so any other size ends the test here.
    ASSERT_EQ(popup->Size(), 3u);
    EXPECT_EQ(popup->GetItems()[0].text, u"Low");
    EXPECT_EQ(popup->GetItems()[0].value, 10);
    EXPECT_TRUE(popup->GetItems()[1].separator);
    EXPECT_TRUE(popup->GetItems()[2].disabled);
    // The index counts the separator: Low is 0, the separator 1, and the disabled item 2. A layout
    // can thus select an item that is disabled.
    EXPECT_EQ(popup->GetSelectedIndex(), 2);
    auto* label = root->UI_FindNodeAs<UI_StaticText>("label");
    EXPECT_EQ(label->GetAlignment(), kAlignRight);
    EXPECT_TRUE(label->IsMultiLine());
    EXPECT_EQ(label->GetTruncation(), 3);
    EXPECT_FALSE(root->UI_FindNode("image")->UI_IsShown());
    auto* edit = root->UI_FindNodeAs<UI_TextEdit>("edit");
    EXPECT_EQ(edit->GetOptions(), kEditMasked);
    // A masked edit displays bullets (U+2022) instead of its characters.
    EXPECT_EQ(edit->GetDisplayText(), u"\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(edit->GetMargins(), (Point{2, 3}));
    auto* number = root->UI_FindNodeAs<UI_NumberEdit>("number");
    EXPECT_EQ(number->GetValue(), 100); // clamped into 0..100
    EXPECT_EQ(number->GetNumberFormat(), kNumberInteger);
    auto* slider = root->UI_FindNodeAs<UI_Slider>("slider");
    EXPECT_EQ(slider->GetExtent(), (std::pair<double, double>{-1, 1}));
    EXPECT_EQ(slider->GetValue(), 0.5);
    // 0.2 has no exact binary form, so this equality holds only while the setting is kept as a
    // double. A detour through float would change the value.
    EXPECT_EQ(slider->GetPageSize(), 0.2);
    EXPECT_TRUE(slider->IsDisabled());
    auto* row = root->UI_FindNodeAs<UI_ArrangementView>("row");
    EXPECT_EQ(row->GetArrangementType(), UI_ArrangementView::kColumn);
    EXPECT_EQ(row->GetInsets().bottom, 4);
    EXPECT_EQ(row->GetSpacing(), 5);
    auto* box = root->UI_FindNodeAs<UI_OutlineBox>("box");
    EXPECT_EQ(box->GetCaption()->GetValue(), u"Output");
    EXPECT_EQ(box->UI_GetChild(1)->UI_GetIdentifier(), "divider");
}

// The custom-node callback is asked first, by class name.
TEST(LayoutTest, NodeFactoryMakesCustomKinds)
{
    // Records each question put to the callback. The exact comparison below shows that the parent
    // is asked about before its child, each once, and that the enclosing layout element is not
    // asked about.
    std::vector<std::string> asked;
    UI_NodeBuilder builder({}, [&](const std::string& c, const LayoutElement&) {
        asked.push_back(c);
        // An empty reference passes the element back to the builder's own kinds, which is how
        // UI_SubView still gets built here.
        return c == "Password_TextEdit" ? UI_NodeRef(new UI_TextEdit({}, kEditMasked)) : UI_NodeRef();
    });
    UI_NodeRef root = builder.BuildArchive(Archive("<UI_SubView><Password_TextEdit id=\"pw\"/></UI_SubView>"));
    EXPECT_EQ(asked, (std::vector<std::string>{"UI_SubView", "Password_TextEdit"}));
    // The callback never saw to the identifier, yet the node is found as "pw": the builder applies
    // the element's attributes to custom nodes too.
    EXPECT_EQ(root->UI_FindNodeAs<UI_TextEdit>("pw")->GetOptions(), kEditMasked);
}

// Each bad layout is refused by the schema and by the builder, whose message
// names the fault.
TEST(LayoutTest, BadLayoutsAreRefusedByTheSchemaAndTheBuilder)
{
    // One view more than the limit, with as many closing tags, so the text is well-formed and only
    // its depth can be refused.
    std::string deep;
    for (size_t i = 0; i < kMaxLayoutDepth + 1; ++i)
        deep += "<UI_SubView>";
    for (size_t i = 0; i < kMaxLayoutDepth + 1; ++i)
        deep += "</UI_SubView>";
    // The truncated case keeps 60 characters: 41 for the opening layout tag, 12 for the UI_SubView
    // tag and the first 7 of the UI_Divider tag, so the cut falls inside a tag name.
    struct Case {
        const char* name;
        std::string text;
        const char* message;
        bool schemaSees; // a grammar sees neither a DTD, its entities, nor the depth
    } cases[] = {
        {"unknown", Archive("<UI_SubView><FancyView/></UI_SubView>"), "unknown node class FancyView", true},
        {"duplicate", Archive("<UI_SubView><UI_Divider id=\"a\"/><UI_Divider id=\"a\"/></UI_SubView>"),
         "the identifier a is used twice", true},
        {"frame", Archive("<UI_SubView frame=\"1 2 x 4\"/>"), "the frame \"1 2 x 4\" is not 4 numbers", true},
        {"frame3", Archive("<UI_SubView frame=\"1 2 3\"/>"), "is not 4 numbers", true},
        {"huge whole number", Archive("<UI_SubView><UI_Checkbox value=\"1e100\"/></UI_SubView>"),
         "the value \"1e100\" is out of range", false},
        {"option bits past 32", Archive("<UI_SubView><UI_TextEdit options=\"4294967296\"/></UI_SubView>"),
         "the options \"4294967296\" is out of range", true},
        {"binding past 32 bits", Archive("<UI_SubView binding=\"5.55556e+14\"/>"),
         "the binding \"5.55556e+14\" is out of range", true},
        {"dtd", "<!DOCTYPE layout [<!ELEMENT layout ANY>]>" + Archive("<UI_SubView/>"), "document type", false},
        {"entity",
         "<!DOCTYPE layout [<!ENTITY e SYSTEM \"/nonexistent/qelui.xml\">]>" + Archive("<UI_SubView>&e;</UI_SubView>"),
         "document type", false},
        {"deep", Archive(deep), "nesting deeper than 64", false},
        {"truncated", Archive("<UI_SubView><UI_Divider/></UI_SubView>").substr(0, 60), "not well-formed XML at line 1",
         true},
        {"kind", "<layout kind=\"other\"/>", "unknown layout kind", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A false flag skips the schema check; it does not claim that the schema accepts the text.
        if (c.schemaSees) {
            EXPECT_NE(SchemaErrors(c.text, c.name), "");
        }
        try {
            UI_NodeBuilder().BuildArchive(c.text);
            // ADD_FAILURE records the failure and carries on, so the remaining cases still run;
            // FAIL would leave the test function.
            ADD_FAILURE() << "built";
        } catch (const LayoutError& e) {
            // Looks for a part of the message, so the builder may add more around it. An exception
            // of another type is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Option bits take the whole unsigned range the schema gives them.
TEST(LayoutTest, OptionBitsTakeTheWholeUnsignedRange)
{
    // 4294967295 is 2^32 - 1, the largest 32-bit value; one more is the refused "option bits past
    // 32" case above.
    const std::string text = Archive("<UI_SubView><UI_TextEdit options=\"4294967295\"/></UI_SubView>");
    EXPECT_EQ(SchemaErrors(text, "bits"), "");
    EXPECT_TRUE(UI_NodeBuilder().BuildArchive(text));
}

// An included layout's identifiers carry its name and "_"; a missing one is
// an error naming it.
TEST(LayoutTest, IncludesArePrefixedWithTheirName)
{
    // Both layouts use the identifier enableDevices. Without the prefixes the second would be
    // refused as used twice.
    std::map<std::string, std::string> layouts = {
        {"AsioOverWaveInputSettingsTab", "<layout kind=\"eve\"><UI_OutlineBox id=\"enableDevices\" text=\"Enable\"/>"
                                         "<UI_Checkbox id=\"recording32Bit\"/></layout>"},
        {"AsioOverWaveOutputSettingsTab",
         "<layout kind=\"eve\"><UI_OutlineBox id=\"enableDevices\"/><UI_Checkbox id=\"playback32Bit\"/></layout>"},
    };
    // An empty string stands for a missing layout. The count comes before the lookup because
    // operator[] would add an entry for an unknown name. The map is captured by reference, so the
    // erase further down affects later builds.
    auto stream = [&](const std::string& name) { return layouts.count(name) ? layouts[name] : std::string(); };
    const std::string text = Archive("<UI_SubView id=\"TabContainer\"><include name=\"AsioOverWaveInputSettingsTab\"/>"
                                     "<include name=\"AsioOverWaveOutputSettingsTab\"/></UI_SubView>");
    // The schema sees only the outer text with its include elements; the included texts come from
    // the callback and are not validated here.
    EXPECT_EQ(SchemaErrors(text, "include"), "");
    UI_NodeBuilder builder({}, {}, stream);
    UI_NodeRef root = builder.BuildArchive(text);
    for (const char* id :
         {"TabContainer", "AsioOverWaveInputSettingsTab_enableDevices", "AsioOverWaveInputSettingsTab_recording32Bit",
          "AsioOverWaveOutputSettingsTab_enableDevices", "AsioOverWaveOutputSettingsTab_playback32Bit"})
        EXPECT_NE(root->UI_FindNode(id), nullptr) << id;
    EXPECT_EQ(
        root->UI_FindNodeAs<UI_OutlineBox>("AsioOverWaveInputSettingsTab_enableDevices")->GetCaption()->GetValue(),
        u"Enable");
    // The outer text stays the same and still fits the schema, so only the builder can notice the
    // missing layout.
    layouts.erase("AsioOverWaveOutputSettingsTab");
    try {
        UI_NodeBuilder({}, {}, stream).BuildArchive(text);
        FAIL() << "built";
    } catch (const LayoutError& e) {
        EXPECT_NE(std::string(e.what()).find("the included layout AsioOverWaveOutputSettingsTab is missing"),
                  std::string::npos)
            << e.what();
    }
}

// A tab container's children in a layout become its tabs: an element is a
// tab titled by its text, an include a tab holding the layout's nodes.
TEST(LayoutTest, TabContainerChildrenAreTabs)
{
    std::map<std::string, std::string> layouts = {
        {"AsioOverWaveInputSettingsTab", "<layout kind=\"eve\"><UI_OutlineBox id=\"enableDevices\" text=\"Enable\"/>"
                                         "<UI_Checkbox id=\"recording32Bit\"/></layout>"},
        {"AsioOverWaveOutputSettingsTab", "<layout kind=\"eve\"><UI_Checkbox id=\"playback32Bit\"/></layout>"},
    };
    auto stream = [&](const std::string& name) { return layouts.count(name) ? layouts[name] : std::string(); };
    // The three children cover the three sources of a title: an include with a text, an include
    // without one, and an ordinary element with a text.
    const std::string text =
        Archive("<UI_TabContainer id=\"TabContainer\" frame=\"0 0 300 200\">"
                "<include name=\"AsioOverWaveInputSettingsTab\" text=\"$$$/Test/Input=Input\"/>"
                "<include name=\"AsioOverWaveOutputSettingsTab\"/>"
                "<UI_SubView id=\"advanced\" text=\"Advanced\"><UI_Checkbox id=\"extra\"/></UI_SubView>"
                "</UI_TabContainer>");
    EXPECT_EQ(SchemaErrors(text, "tabs"), "");
    UI_NodeBuilder builder({}, {}, stream);
    UI_NodeRef root = builder.BuildArchive(text);
    auto* tabs = dynamic_cast<qelui::controls::UI_TabContainer*>(root.get());
    ASSERT_NE(tabs, nullptr);
    // The loop below asks for tab items 0 to 2, so the count has to be right before it runs.
    ASSERT_EQ(tabs->CountTabs(), 3u);
    // A text of the form "$$$/key=value" shows only what follows the equals sign, here Input. An
    // include without a text takes the layout's name, without any prefix or suffix.
    const char16_t* titles[] = {u"Input", u"AsioOverWaveOutputSettingsTab", u"Advanced"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(tabs->GetTabWell()->GetTabItem(i)->GetTitle()->GetValue(), titles[i]) << i;
    auto* views = tabs->GetTabViewContainer();
    ASSERT_EQ(views->UI_GetChildCount(), 3u);
    EXPECT_EQ(views->UI_GetChild(0)->UI_FindNode("AsioOverWaveInputSettingsTab_recording32Bit"),
              root->UI_FindNode("AsioOverWaveInputSettingsTab_recording32Bit"));
    EXPECT_NE(views->UI_GetChild(1)->UI_FindNode("AsioOverWaveOutputSettingsTab_playback32Bit"), nullptr);
    EXPECT_EQ(views->UI_GetChild(2)->UI_GetIdentifier(), "advanced");
    // No tab has been selected by the test: building alone selects the first one, showing its view
    // and hiding that of the last.
    EXPECT_EQ(tabs->GetSelectedTab(), 0);
    EXPECT_TRUE(views->UI_GetChild(0)->UI_IsShown());
    EXPECT_FALSE(views->UI_GetChild(2)->UI_IsShown());
    // The first tab can go as the settings dialog removes it.
    tabs->RemoveTab(0);
    // Tabs and their views are removed by separate calls, so both are needed to keep the indices
    // in step. Index 0 then means the tab that was at 1, and SelectTab has to show its view.
    tabs->RemoveTabView(0);
    tabs->SelectTab(0);
    EXPECT_EQ(tabs->CountTabs(), 2u);
    EXPECT_TRUE(views->UI_GetChild(0)->UI_IsShown());
}

// The container kinds build from layouts, the tree with its columns and row height.
TEST(LayoutTest, ContainerKindsBuild)
{
    const std::string text =
        Archive("<UI_SubView id=\"root\" frame=\"0 0 300 300\">"
                "<UI_MultiColumnTree id=\"tree\" frame=\"0 0 200 100\" columns=\"3\" rowHeight=\"18\"/>"
                "<UI_ListBox id=\"list\" frame=\"0 100 200 100\"/>"
                "<UI_TabContainer id=\"tabs\" frame=\"0 200 200 50\"/>"
                "<UI_TabWell id=\"well\" frame=\"0 250 200 22\"/>"
                "<UI_ScrollView id=\"scroll\" frame=\"200 0 100 100\" options=\"3\"/>"
                "</UI_SubView>");
    EXPECT_EQ(SchemaErrors(text, "containers"), "");
    UI_NodeBuilder builder(paintrig::Make<paintrig::Supplier>());
    UI_NodeRef root = builder.BuildArchive(text);
    ASSERT_TRUE(root);
    auto* tree = root->UI_FindNodeAs<qelui::controls::UI_MultiColumnTree>("tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->CountColumns(), 3u);
    EXPECT_EQ(tree->GetRowHeight(), 18);
    EXPECT_NE(root->UI_FindNodeAs<qelui::controls::UI_ListBox>("list"), nullptr);
    EXPECT_NE(root->UI_FindNodeAs<qelui::controls::UI_TabContainer>("tabs"), nullptr);
    EXPECT_NE(root->UI_FindNodeAs<qelui::controls::UI_TabWell>("well"), nullptr);
    // The scroll view's options attribute is read back through GetStyle, unlike the text edit's,
    // which GetOptions returns.
    EXPECT_EQ(root->UI_FindNodeAs<qelui::controls::UI_ScrollView>("scroll")->GetStyle(), 3u);
}
