// The two layouts: every node as the archive builds it, the rectangles
// after the adjustment to the texts, and the archives against the schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DialogTestSupport.h"
#include "qelui/ui/TextMetrics.h"

using namespace mdtest;
using qelui::ui::Rect;

namespace {

// Checks the two dialog layouts in three ways. The tree tests build an archive with the toolkit's
// builder, without opening a dialog, and hold each named node against a row of class, parent,
// frame, text and tip; frames are relative to the parent, and the root's parent is the empty
// string. The adjustment tests fix the text widths, open the real dialog and compare its
// rectangles with sums worked out from those widths. The last test runs the archive files through
// an external schema validator.
struct NodeRow {
    const char* id;
    const char* kind;
    const char* parent;
    Rect frame;
    std::u16string text;
    std::u16string tip;
};

// Tries the three classes whose text the rows compare. Other nodes answer an empty string, so the
// export option popup has an empty text in its row although it holds four items.
std::u16string TextOf(qelui::ui::UI_Node* node)
{
    if (auto* t = dynamic_cast<qelui::controls::UI_StaticText*>(node))
        return t->GetValue();
    if (auto* b = dynamic_cast<qelui::controls::UI_TextButton*>(node))
        return b->GetText();
    if (auto* c = dynamic_cast<qelui::controls::UI_Checkbox*>(node))
        return c->GetText();
    return {};
}

class LayoutTest : public DialogTest {
protected:
    // The archive's tree as the builder makes it, before any adjustment.
    std::map<std::string, qelui::ui::UI_NodeRef> Build(const char* name)
    {
        // The module's resources have to be held while its manager is used. They can be released
        // straight after GetBinary because the archive is by then in the local vector.
        QVTUI::AcquireModuleResources();
        std::vector<uint8_t> bytes;
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // so cannot stand in a function that returns one.
        EXPECT_TRUE(QVTUI::GetModuleResourceManager()->GetBinary("XML", name, bytes));
        QVTUI::ReleaseModuleResources();
        // Lets the builder make the archive's custom classes, the metadata view and the search
        // box. The class name arrives as UTF-8 and CreateMetadataControl takes UTF-16.
        qelui::ui::UI_NodeBuilder builder({}, [](const std::string& c, const qelui::ui::LayoutElement&) {
            return QVTUI::CreateMetadataControl(zereviz::utility::UTF8to16(c));
        });
        // The root is kept in the fixture so that the whole tree lives on after this call, since
        // Check also asks the nodes for their parents.
        mRoot = builder.BuildArchive(std::string(bytes.begin(), bytes.end()));
        return builder.GetNamedNodes();
    }
    void Check(const std::map<std::string, qelui::ui::UI_NodeRef>& nodes, const std::vector<NodeRow>& rows)
    {
        // Comparing the counts catches a node that the archive has and the rows lack; the lookup
        // in the loop catches the reverse. This works as long as no identifier appears in two
        // rows.
        EXPECT_EQ(nodes.size(), rows.size());
        for (const NodeRow& r : rows) {
            auto it = nodes.find(r.id);
            // Fatal, since the next line would dereference the end iterator. It leaves only Check,
            // and the calling test carries on.
            ASSERT_NE(it, nodes.end()) << r.id;
            qelui::ui::UI_Node* n = it->second.get();
            EXPECT_STREQ(n->UI_GetClassName(), r.kind) << r.id;
            const std::string parent = n->UI_GetParentNode() ? n->UI_GetParentNode()->UI_GetIdentifier() : "";
            EXPECT_EQ(parent, r.parent) << r.id;
            EXPECT_EQ(n->UI_GetLocalRectF(), r.frame) << r.id;
            EXPECT_EQ(TextOf(n), r.text) << r.id;
            EXPECT_EQ(n->UI_GetToolTip(), r.tip) << r.id;
        }
    }
    qelui::ui::UI_NodeRef mRoot;
};

// These tips are constants because a label and its popup carry the same one, so each is expected
// in two rows.
const std::u16string kOptTip = u"Location of stored metadata";
const std::u16string kRuleTip =
    u"Controls which metadata from the source clip or source sequence clips is copied to the output file";
const std::u16string kTplTip = u"Predefined metadata that can be added to the output file";

} // namespace

// Every node of the metadata editor's tree.
TEST_F(LayoutTest, MetadataEditorTree)
{
    // The frames add up, which helps when one has to change. Across, 15 + 620 + 15 gives the width
    // of 650; down, 578 + 52 gives 630. A button holder is 50 + 5 + 50 + 5 + 25 = 135 wide and
    // starts at 470, so it ends at 605, 15 short of its box's right edge.
    const auto nodes = Build("MetadataEditorDialog");
    Check(
        nodes,
        {
            {"UI_SubView", "UI_ArrangementView", "", {66, 44, 650, 630}, u"", u""},
            {"UI_ArrangementView", "UI_ArrangementView", "UI_SubView", {0, 0, 650, 578}, u"", u""},
            {"UI_SubViewPaddingLeft", "UI_SubView", "UI_ArrangementView", {0, 0, 15, 578}, u"", u""},
            {"UI_SubViewPaddingRight", "UI_SubView", "UI_ArrangementView", {635, 0, 15, 578}, u"", u""},
            {"UI_SubViewInner", "UI_SubView", "UI_ArrangementView", {15, 0, 620, 578}, u"", u""},
            {"UI_SubViewExportOptionsContainer", "UI_SubView", "UI_SubViewInner", {0, 0, 620, 35}, u"", u""},
            {"UI_StaticTextExportOption",
             "UI_StaticText",
             "UI_SubViewExportOptionsContainer",
             {10, 15, 183, 20},
             u"Export Options:",
             kOptTip},
            {"UI_PopupExportOption", "UI_Popup", "UI_SubViewExportOptionsContainer", {194, 15, 278, 20}, u"", kOptTip},
            {"XMPIcon", "UI_StaticImage", "UI_SubViewExportOptionsContainer", {515, 15, 105, 20}, u"", u""},
            {"UI_StaticTextSourceMetadata",
             "UI_StaticText",
             "UI_SubViewInner",
             {15, 50, 127, 20},
             u"Source Metadata",
             u"Metadata present in the source clip or sequence clips, including nested clips"},
            {"UI_OutlineBoxSource", "UI_OutlineBox", "UI_SubViewInner", {0, 60, 620, 81}, u"", u""},
            {"UI_StaticTextThinningTemplate",
             "UI_StaticText",
             "UI_OutlineBoxSource",
             {15, 15, 178, 20},
             u"Preservation Rules:",
             kRuleTip},
            {"UI_PopupThinningTemplateList", "UI_Popup", "UI_OutlineBoxSource", {194, 15, 207, 20}, u"", kRuleTip},
            {"UI_SubViewPantryThinningButtonsHolder",
             "UI_LayoutView",
             "UI_OutlineBoxSource",
             {470, 15, 135, 20},
             u"",
             u""},
            {"UI_TextButtonNewThinningTemplate",
             "UI_TextButton",
             "UI_SubViewPantryThinningButtonsHolder",
             {0, 0, 50, 20},
             u"New",
             u""},
            {"UI_TextButtonEditThinningTemplate",
             "UI_TextButton",
             "UI_SubViewPantryThinningButtonsHolder",
             {55, 0, 50, 20},
             u"Edit",
             u""},
            {"UI_TextButtonDeleteThinningTemplate",
             "UI_PictureButton",
             "UI_SubViewPantryThinningButtonsHolder",
             {110, 0, 25, 20},
             u"",
             u""},
            {"UI_CheckboxExportSequenceMarkers",
             "UI_Checkbox",
             "UI_OutlineBoxSource",
             {15, 45, 555, 14},
             u"Export Master Speech Track and Sequence Markers ",
             u""},
            {"UI_StaticTextOutputFileMetadata",
             "UI_StaticText",
             "UI_SubViewInner",
             {15, 156, 127, 20},
             u"Output File Metadata",
             u"Metadata to be added to the encoded output file. Disabled properties are written automatically by the "
             u"creator application and cannot be excluded or edited."},
            {"UI_OutlineBoxOutput", "UI_OutlineBox", "UI_SubViewInner", {0, 166, 620, 412}, u"", u""},
            {"UI_StaticTextExportTemplate",
             "UI_StaticText",
             "UI_OutlineBoxOutput",
             {15, 15, 178, 20},
             u"Export Template:",
             kTplTip},
            {"UI_PopupTemplateList", "UI_Popup", "UI_OutlineBoxOutput", {194, 15, 207, 20}, u"", kTplTip},
            {"UI_SubViewTopLevelThinningButtonsHolder",
             "UI_LayoutView",
             "UI_OutlineBoxOutput",
             {470, 15, 135, 20},
             u"",
             u""},
            {"UI_TextButtonNewTemplate",
             "UI_TextButton",
             "UI_SubViewTopLevelThinningButtonsHolder",
             {0, 0, 50, 20},
             u"New",
             u""},
            {"UI_TextButtonEditTemplate",
             "UI_TextButton",
             "UI_SubViewTopLevelThinningButtonsHolder",
             {55, 0, 50, 20},
             u"Edit",
             u""},
            {"UI_TextButtonDeleteTemplate",
             "UI_PictureButton",
             "UI_SubViewTopLevelThinningButtonsHolder",
             {110, 0, 25, 20},
             u"",
             u""},
            {"UI_SearchBox", "UI_SearchBox", "UI_OutlineBoxOutput", {15, 45, 590, 20}, u"", u""},
            {"UI_MetadataView", "MetadataView", "UI_OutlineBoxOutput", {15, 75, 590, 322}, u"", u""},
            {"UI_SubViewOkCancelContainer", "UI_SubView", "UI_SubView", {0, 578, 650, 52}, u"", u""},
            {"UI_TextButtonOK", "UI_TextButton", "UI_SubViewOkCancelContainer", {434, 17, 93, 20}, u"OK", u""},
            {"UI_TextButtonCancel", "UI_TextButton", "UI_SubViewOkCancelContainer", {542, 17, 93, 20}, u"Cancel", u""},
        });
    // The size is asserted first so that the indexes 2 and 3 below exist.
    auto& popup = dynamic_cast<qelui::controls::UI_Popup&>(*nodes.at("UI_PopupExportOption"));
    ASSERT_EQ(popup.Size(), 4u);
    EXPECT_EQ(popup.GetItems()[2].text, u"Embed in Output File and Create Sidecar File");
    EXPECT_EQ(popup.GetItems()[3].text, u"None");
    auto& box = dynamic_cast<qelui::controls::UI_Checkbox&>(*nodes.at("UI_CheckboxExportSequenceMarkers"));
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(box.GetMarkSize(), 14);
    EXPECT_EQ(nodes.at("UI_StaticTextExportOption")->UI_GetFontSize(), 11);
}

// Every node of the template editor's tree.
TEST_F(LayoutTest, TemplateEditorTree)
{
    // Here 427 + 53 gives the height of 480. The name edit ends at 115 + 205 = 320, the edge that
    // the adjustment test below expects to stay in place.
    const auto nodes = Build("MetadataTemplateExportDialog");
    Check(
        nodes,
        {
            {"UI_SubView", "UI_ArrangementView", "", {51, 48, 450, 480}, u"", u""},
            {"UI_SubView_MetadataViewHolder", "UI_SubView", "UI_SubView", {0, 0, 450, 427}, u"", u""},
            {"UI_StaticTextThinningTemplateName",
             "UI_StaticText",
             "UI_SubView_MetadataViewHolder",
             {15, 15, 100, 20},
             u"Name:",
             u""},
            {"UI_TextEditTemplateName", "UI_TextEdit", "UI_SubView_MetadataViewHolder", {115, 15, 205, 20}, u"", u""},
            {"XMPIcon", "UI_StaticImage", "UI_SubView_MetadataViewHolder", {330, 15, 105, 20}, u"", u""},
            {"UI_SearchBox", "UI_SearchBox", "UI_SubView_MetadataViewHolder", {15, 45, 420, 20}, u"", u""},
            {"UI_MetadataView", "MetadataView", "UI_SubView_MetadataViewHolder", {15, 80, 420, 346}, u"", u""},
            {"UI_SubViewOkCancelContainer", "UI_SubView", "UI_SubView", {0, 427, 450, 53}, u"", u""},
            {"UI_TextButtonEnableAll",
             "UI_TextButton",
             "UI_SubViewOkCancelContainer",
             {16, 18, 93, 20},
             u"Enable All",
             u""},
            {"UI_TextButtonDisableAll",
             "UI_TextButton",
             "UI_SubViewOkCancelContainer",
             {123, 18, 93, 20},
             u"Disable All",
             u""},
            {"UI_TextButtonOK", "UI_TextButton", "UI_SubViewOkCancelContainer", {234, 18, 93, 20}, u"Save", u""},
            {"UI_TextButtonCancel", "UI_TextButton", "UI_SubViewOkCancelContainer", {341, 18, 93, 20}, u"Cancel", u""},
        });
    EXPECT_EQ(
        dynamic_cast<qelui::controls::UI_StaticText&>(*nodes.at("UI_StaticTextThinningTemplateName")).GetAlignment(),
        1);
}

// The adjusted metadata editor for two sets of text widths.
TEST_F(LayoutTest, MetadataEditorAdjustment)
{
    // Each member is the width given to one text below. The three labels in front of the popups
    // compete for the widest, while source and output are the titles of the two boxes.
    struct Case {
        float exportOption, rule, exportTemplate, source, output, edit;
    } cases[] = {
        {82.5f, 104.5f, 88, 82.5f, 110, 22}, // short texts; New and Edit fit
        {250, 104.5f, 88, 90.2f, 110, 80},   // a long label; Edit wider than its button
    };
    for (const Case& c : cases) {
        // Set before the dialog opens, because the adjustment measures its texts then, and scoped
        // to the loop body so that one case's widths do not reach the next.
        qelui::ui::ScopedTextMetrics metrics;
        metrics.SetWidth(u"Export Options:", c.exportOption)
            .SetWidth(u"Preservation Rules:", c.rule)
            .SetWidth(u"Export Template:", c.exportTemplate)
            .SetWidth(u"Source Metadata", c.source)
            .SetWidth(u"Output File Metadata", c.output)
            .SetWidth(u"Edit", c.edit);
        Kvx::BinaryData packet;
        RunEditor(packet, Settings(10), [&](QVTUI::MetadataDialog& d) {
            auto rect = [&](const char* id) { return UIDriver::Find(d, id)->UI_GetLocalRectF(); };
            // The buttons are asked for their own widths: the table gives only the width of the
            // text Edit, and none for New.
            const float newW = UIDriver::Find(d, "UI_TextButtonNewTemplate")->UI_GetRecommendedSize().width;
            const float editW = UIDriver::Find(d, "UI_TextButtonEditTemplate")->UI_GetRecommendedSize().width;
            // One button wider than 50 is enough to lay out both anew. The gaps of 5 are then
            // dropped, so the holder is just New, Edit and the 25 of Delete. With 60 and 90, for
            // example, it would be 175 wide and start at 430, its right edge still at 605. If both
            // fit, it keeps the archive's 135.
            const bool widen = newW > 50 || editW > 50;
            const float holderW = widen ? newW + editW + 25 : 135;
            // Both holders are expected to match although only the export template's buttons were
            // measured, as the rule buttons carry the same two texts.
            for (const char* holder :
                 {"UI_SubViewTopLevelThinningButtonsHolder", "UI_SubViewPantryThinningButtonsHolder"})
                EXPECT_EQ(rect(holder), (Rect{605 - holderW, 15, holderW, 20})) << holder;
            if (widen) {
                for (const char* id : {"UI_TextButtonNewTemplate", "UI_TextButtonNewThinningTemplate"})
                    EXPECT_EQ(rect(id), (Rect{0, 0, newW, 20})) << id;
                for (const char* id : {"UI_TextButtonEditTemplate", "UI_TextButtonEditThinningTemplate"})
                    EXPECT_EQ(rect(id), (Rect{newW, 0, editW, 20})) << id;
                EXPECT_EQ(rect("UI_TextButtonDeleteTemplate"), (Rect{newW + editW, 0, 25, 20}));
            }
            // The popups start where the widest label ends: 15 of margin, the text and 3 to spare.
            // In the first case the widest is the rule's 104.5, which gives 122.5; in the second
            // the export option's 250 gives 268.
            const float column = std::max({c.exportOption, c.rule, c.exportTemplate}) + 18;
            // The popups stop 5 before the button holder. In the first case that is 605 - 135 - 5
            // = 465, so each popup is 342.5 wide.
            const float popupEnd = 605 - holderW - 5;
            // Labels are fitted to their text plus 3 and moved right to end at the column. In the
            // first case this one starts at 122.5 - 82.5 - 3 = 37, while the widest label, the
            // rule's, stays at 15.
            EXPECT_EQ(rect("UI_StaticTextExportOption"),
                      (Rect{column - c.exportOption - 3, 15, c.exportOption + 3, 20}));
            EXPECT_EQ(rect("UI_StaticTextThinningTemplate"), (Rect{column - c.rule - 3, 15, c.rule + 3, 20}));
            EXPECT_EQ(rect("UI_StaticTextExportTemplate"),
                      (Rect{column - c.exportTemplate - 3, 15, c.exportTemplate + 3, 20}));
            // The export option's row has no buttons beside it, yet its popup gets the same end,
            // so that all three line up. Their containers both start at x 0, which makes the local
            // positions comparable.
            for (const char* id : {"UI_PopupExportOption", "UI_PopupThinningTemplateList", "UI_PopupTemplateList"})
                EXPECT_EQ(rect(id), (Rect{column, 15, popupEnd - column, 20})) << id;
            // Unlike the labels above, the box titles are rounded up to whole units and get
            // nothing to spare: 82.5 becomes 83 and 90.2 becomes 91.
            const float ws = std::ceil(c.source), wo = std::ceil(c.output);
            EXPECT_EQ(rect("UI_StaticTextSourceMetadata"), (Rect{15, 50, ws, 20}));
            EXPECT_EQ(rect("UI_StaticTextOutputFileMetadata"), (Rect{15, 156, wo, 20}));
            auto clip = [&](const char* id) {
                return *UIDriver::FindAs<qelui::controls::UI_OutlineBox>(d, id).GetLocalClipRect();
            };
            // A title lies across the top edge of its box: it spans 50 to 70 and the box starts at
            // 60. The clip rectangle reaches 3 past the title on both sides, so a title from 15 to
            // 98 gives 12 to 101, a width of 83 + 6.
            EXPECT_EQ(clip("UI_OutlineBoxSource"), (Rect{12, 0, ws + 6, 5}));
            EXPECT_EQ(clip("UI_OutlineBoxOutput"), (Rect{12, 0, wo + 6, 5}));
            // The checkbox moves with the rule's label and keeps its size. It stays at 15 in the
            // first case and goes to 268 - 104.5 - 3 = 160.5 in the second.
            EXPECT_EQ(rect("UI_CheckboxExportSequenceMarkers"), (Rect{column - c.rule - 3, 45, 555, 14}));
            // The minimum is the archive's full width, but 10 less than its height of 630.
            EXPECT_EQ(d.GetMinimumSize(), (qelui::ui::Size{650, 620}));
            UIDriver::CloseDialog(d, 0);
        });
    }
}

// The name label fitted to its text and the edit 6 after it.
TEST_F(LayoutTest, TemplateEditorAdjustment)
{
    // The first width makes the label narrower than the archive's 100 and the edit wider than its
    // 205; the second does the same by less.
    for (float width : {27.5f, 60.0f}) {
        qelui::ui::ScopedTextMetrics metrics;
        metrics.SetWidth(u"Name:", width);
        UIDriver::QueueModalScript(
            [&](qelui::ui::OS_Dialog& d) {
                EXPECT_EQ(UIDriver::Find(d, "UI_StaticTextThinningTemplateName")->UI_GetLocalRectF(),
                          (Rect{15, 15, width + 3, 20}));
                // The 24 is the margin of 15, the label's extra 3 and the gap of 6. The right edge
                // stays at 320, so a text of 27.5 puts the edit at 51.5 with a width of 268.5, and
                // one of 60 puts it at 84 with 236.
                EXPECT_EQ(UIDriver::Find(d, "UI_TextEditTemplateName")->UI_GetLocalRectF(),
                          (Rect{24 + width, 15, 320 - 24 - width, 20}));
                EXPECT_EQ(d.GetMinimumSize(), (qelui::ui::Size{450, 470}));
                UIDriver::CloseDialog(d, 0);
            },
            "MetadataTemplateExportDialog");
        std::u16string out;
        // The script captures by reference, which holds because this call runs it before the
        // loop's variables go out of scope.
        QVTUI::Dialogs::DisplayMetadataTemplateExportDialog(mWindow.window.get(), true, u"", out);
    }
}

// Both archives pass the toolkit's layout schema.
TEST(MetadataLayouts, ArchivesValidate)
{
    // The validator is an outside tool, so a build set up without it skips the test instead of
    // failing it.
    if (std::string(QVT_XMLLINT).empty())
        GTEST_SKIP() << "xmllint missing";
    // These are the files in the resource folder, whereas Build reads the archives through the
    // module's resource manager.
    for (const char* file : {"METADATAEDITORDIALOG.xml", "METADATATEMPLATEEXPORTDIALOG.xml"}) {
        // The paths are in single quotes so that the shell keeps one with spaces in one piece. The
        // tool's output is discarded and only its exit status counts, which is zero when the file
        // validates.
        const std::string cmd = std::string(QVT_XMLLINT) + " --noout --nonet --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" +
                                QVT_METADATA_RESOURCES + "/" + file + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << file;
    }
}
