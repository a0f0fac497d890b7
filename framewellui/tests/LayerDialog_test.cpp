// The layered-image importer's settings dialog, run through the dispatcher
// on a recording importer with the build's layout script.
#include <gtest/gtest.h>

#include <cmath>

#include "LayerSettingsFake.h"
#include "framewellui/FramewellUI.h"
#include "qelui/controls/Views.h"
#include "qelui/ui/TextMetrics.h"

using namespace Frw::UI;
using namespace qelui::controls;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;

namespace {

using Calls = std::vector<std::string>;

class LayerDialog : public frwtest::BuiltScriptsFixture {
protected:
    void Run(std::function<void(OS_Dialog&)> script)
    {
        importer.calls.clear();
        UIDriver::QueueModalScript(std::move(script));
        EXPECT_TRUE(DispatchDialog(kPixmoorImporterPrefsDialogID, importer.Ref(), supplier.Get(), nullptr));
        EXPECT_EQ(importer.count, 1u);
    }
    static UI_ListBox& List(OS_Dialog& d) { return UIDriver::FindAs<UI_ListBox>(d, "layerSelection"); }
    // Row r from the top: its content group holds the check box, the name
    // and the thumbnail box.
    static qelui::ui::UI_Node* Content(OS_Dialog& d, size_t r) { return List(d).GetItem(r)->GetRow()->UI_GetChild(0); }
    static UI_Checkbox& Box(OS_Dialog& d, size_t r)
    {
        return *dynamic_cast<UI_Checkbox*>(Content(d, r)->UI_GetChild(0));
    }
    static std::u16string Name(OS_Dialog& d, size_t r)
    {
        return dynamic_cast<UI_StaticText*>(Content(d, r)->UI_GetChild(1))->GetValue();
    }
    static UI_StaticImage& Thumbnail(OS_Dialog& d, size_t r)
    {
        return *dynamic_cast<UI_StaticImage*>(Content(d, r)->UI_GetChild(2)->UI_GetChild(0));
    }
    static void Click(UI_Checkbox& box)
    {
        box.UserClick();
        UIDriver::Settle();
    }
    static bool Enabled(OS_Dialog& d, const char* id) { return !UIDriver::Find(d, id)->IsDisabled(); }

    paintrig::Ref<paintrig::Supplier> supplier = qelui::paintrig::NewOSSupplier();
    frwtest::LayerSettingsFake importer;
};

} // namespace

// The list shows the last entry on top, while check box i stays entry i;
// the title names the file.
TEST_F(LayerDialog, TheLastEntryIsTheTopRow)
{
    importer.Name({u"A", u"B", u"C"});
    importer.importAs = 2;
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(d.UI_GetTitle(), u"Import Layered File: poster.psd");
        ASSERT_EQ(List(d).CountItems(), 3u);
        EXPECT_EQ(Name(d, 0), u"C");
        EXPECT_EQ(Name(d, 2), u"A");
        EXPECT_FALSE(List(d).GetItem(0)->IsSelectable());
        Click(Box(d, 0));
        EXPECT_EQ(importer.calls.back(), "SetSelectedLayers(2)");
        Click(Box(d, 2));
        EXPECT_EQ(importer.calls.back(), "SetSelectedLayers(0,2)");
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(importer.calls.back(), "SetCancelled(0)");
}

// The control states follow the mode and the selection's size.
TEST_F(LayerDialog, TheControlsFollowTheModeAndTheSelection)
{
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> selection;
        bool ok, dimensions, all, none, list;
    };
    const Case cases[] = {
        {1, {0}, true, true, false, true, true},    // one layer, checked
        {1, {}, false, false, true, false, true},   // one layer, unchecked
        {0, {0}, true, false, false, false, false}, // merged: nothing to choose
        {2, {0}, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.selection.size());
        importer = frwtest::LayerSettingsFake();
        importer.Name({u"Only"});
        importer.importAs = c.mode;
        importer.selected = c.selection;
        Run([&](OS_Dialog& d) {
            EXPECT_EQ(Enabled(d, "okButton"), c.ok);
            EXPECT_EQ(Enabled(d, "dimensions"), c.dimensions);
            EXPECT_EQ(Enabled(d, "selectAllButton"), c.all);
            EXPECT_EQ(Enabled(d, "selectNoneButton"), c.none);
            EXPECT_FALSE(Enabled(d, "resetSelectionButton"));
            EXPECT_EQ(Enabled(d, "layerSelection"), c.list);
            EXPECT_EQ(Box(d, 0).IsChecked(), !c.selection.empty());
            UIDriver::CloseDialog(d, 0);
        });
        EXPECT_EQ(importer.calls.back(), "SetCancelled(1)");
    }
}

// In mode 1 the dimensions choice follows the one layer's check box; the
// buttons select all, none and the initial selection back.
TEST_F(LayerDialog, TheSelectionButtons)
{
    importer.Name({u"A", u"B"});
    importer.selected = {1};
    Run([&](OS_Dialog& d) {
        EXPECT_TRUE(Enabled(d, "dimensions"));
        Click(Box(d, 0)); // entry 1 off
        EXPECT_FALSE(Enabled(d, "dimensions"));
        EXPECT_TRUE(Enabled(d, "resetSelectionButton"));
        UIDriver::Click(d, "selectAllButton");
        EXPECT_EQ(importer.calls.back(), "SetSelectedLayers(0,1)");
        EXPECT_FALSE(Enabled(d, "selectAllButton"));
        EXPECT_TRUE(Enabled(d, "selectNoneButton"));
        EXPECT_TRUE(Box(d, 0).IsChecked() && Box(d, 1).IsChecked());
        UIDriver::Click(d, "selectNoneButton");
        EXPECT_EQ(importer.calls.back(), "SetSelectedLayers()");
        EXPECT_FALSE(Enabled(d, "okButton"));
        UIDriver::Click(d, "resetSelectionButton");
        EXPECT_EQ(importer.calls.back(), "SetSelectedLayers(1)");
        EXPECT_TRUE(Box(d, 0).IsChecked());
        EXPECT_FALSE(Box(d, 1).IsChecked());
        EXPECT_FALSE(Enabled(d, "resetSelectionButton"));
        UIDriver::SelectItem(d, "dimensions", 1);
        EXPECT_EQ(importer.calls.back(), "SetDimensionsChoice(1)");
        UIDriver::Click(d, "cancelButton");
    });
    EXPECT_EQ(importer.calls.back(), "SetCancelled(1)");
}

// An initial index past the layers checks only the existing ones and is
// written back unchanged.
TEST_F(LayerDialog, AnIndexPastTheLayersIsKept)
{
    importer.Name({u"A", u"B"});
    importer.selected = {0, 5};
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(importer.calls, Calls{"SetSelectedLayers(0,5)"});
        EXPECT_TRUE(Box(d, 1).IsChecked());
        EXPECT_FALSE(Box(d, 0).IsChecked());
        EXPECT_FALSE(Enabled(d, "resetSelectionButton"));
        UIDriver::CloseDialog(d, 0);
    });
}

// Leaving merged mode with nothing chosen disables OK; the mode is written.
TEST_F(LayerDialog, ChangingTheModeReappliesTheSelection)
{
    importer.Name({u"A", u"B"});
    importer.importAs = 0;
    Run([&](OS_Dialog& d) {
        EXPECT_TRUE(Enabled(d, "okButton"));
        UIDriver::SelectItem(d, "importAs", 2);
        EXPECT_EQ(importer.calls, (Calls{"SetSelectedLayers()", "SetImportAs(2)", "SetSelectedLayers()"}));
        EXPECT_FALSE(Enabled(d, "okButton"));
        EXPECT_TRUE(Enabled(d, "layerSelection"));
        EXPECT_TRUE(Enabled(d, "selectAllButton"));
        UIDriver::CloseDialog(d, 0);
    });
}

// The thumbnail's picture is the entry's pixels walked from the buffer's
// last row; an entry without pixels shows no picture.
TEST_F(LayerDialog, ThumbnailsWalkTheBufferFromItsLastRow)
{
    std::vector<uint8_t> pixels(5 * 3 * 4, 0x7F);
    importer.layers = {{u"Empty", true, 4, 4, nullptr}, {u"Picture", true, 5, 3, pixels.data()}};
    Run([&](OS_Dialog& d) {
        EXPECT_FALSE(Thumbnail(d, 1).GetImage());
        auto image = Thumbnail(d, 0).GetImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), 5);
        EXPECT_EQ(image->GetHeight(), 3);
        EXPECT_EQ(image->GetLayout(), 7);
        EXPECT_EQ(image->GetRowBytes(), -20);
        EXPECT_EQ(image->GetRow(0), pixels.data() + 40);
        EXPECT_EQ(image->GetRow(2), pixels.data());
        // The box is the largest thumbnail's size; the image its entry's.
        const auto box = Content(d, 0)->UI_GetChild(2)->UI_GetLocalRectF(true);
        EXPECT_EQ(box.width, 5);
        EXPECT_EQ(box.height, 4);
        EXPECT_EQ(Thumbnail(d, 0).UI_GetLayoutBinding(), 0x30u);
        UIDriver::CloseDialog(d, 0);
    });
}

// The dialog takes the content's best size plus the window frame and
// caption, and cannot shrink below the content.
TEST_F(LayerDialog, TheDialogIsSizedToItsContent)
{
    importer.Name({u"A", u"B", u"C"});
    Run([&](OS_Dialog& d) {
        auto* root = UIDriver::Find(d, "rootArrangement");
        ASSERT_NE(root, nullptr);
        const qelui::ui::Size best = qelui::ui::DynamicGroup::BestSize(*root);
        const qelui::ui::Rect frame = d.UI_GetLocalRectF(true);
        EXPECT_EQ(frame.width, std::floor(best.width + 2 * qelui::ui::kWindowFrameWidth + 10 + 0.5f));
        EXPECT_EQ(frame.height, std::floor(best.height + qelui::ui::kWindowCaptionHeight + 10 + 0.5f));
        EXPECT_EQ(d.GetMinimumSize(), best);
        UIDriver::CloseDialog(d, 1);
    });
    EXPECT_EQ(importer.calls.back(), "SetCancelled(0)");
}
