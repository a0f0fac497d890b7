#include <gtest/gtest.h>

#include "qelui/testing/StrictUIFixture.h"
#include "qelui/ui/Layout.h"
#include "qelui/utility/ResourceManager.h"

extern "C" const void* QeluiTestResourcesAnchor();

using namespace qelui::ui;
using qelui::testing::UIDriver;
using qelui::utility::OS_ModuleResourceManager;

namespace {
using ResourceTest = qelui::testing::StrictUIFixture;
}

// Named resources are found from an address inside their library, in any
// letter case, and read from its file.
TEST_F(ResourceTest, ReadsEmbeddedLayoutsByName)
{
    auto resources = OS_ModuleResourceManager::FromAddress(QeluiTestResourcesAnchor());
    ASSERT_TRUE(resources);
    EXPECT_NE(resources->GetModule()->GetPath().find(u"qelui_test_resources"), std::u16string::npos);
    std::vector<uint8_t> archive, script, none;
    for (const char* name : {"EveryKind", "everykind", "EVERYKIND"})
        EXPECT_TRUE(resources->GetBinary("XML", name, archive)) << name;
    EXPECT_NE(std::string(archive.begin(), archive.end()).find("kind=\"UINodeArchive\""), std::string::npos);
    EXPECT_TRUE(resources->GetBinary("eve", "settings", script));
    EXPECT_NE(std::string(script.begin(), script.end()).find("<view name=\"Settings\""), std::string::npos);
    EXPECT_FALSE(resources->GetBinary("eve", "EveryKind", none)); // the name is of another type
    EXPECT_FALSE(resources->GetBinary("XML", "EveryKin", none));
    EXPECT_FALSE(OS_ModuleResourceManager::FromAddress(nullptr));
}

// The archived dialog built from the resource opens and answers.
TEST_F(ResourceTest, ArchivedDialogFromAResourceRunsModally)
{
    auto resources = OS_ModuleResourceManager::FromAddress(QeluiTestResourcesAnchor());
    ASSERT_TRUE(resources);
    NodeRef<UI_ArchivedDialog> dialog(new UI_ArchivedDialog(paintrig::Make<paintrig::Supplier>(), resources.get(),
                                                            "everykind", {}, nullptr, 0, {40, 30}));
    EXPECT_EQ(dialog->UI_GetTitle(), u"Every kind");
    EXPECT_EQ(dialog->UI_GetLocalRectF(), (Rect{40, 30, 400, 300}));
    ASSERT_NE(dialog->GetOkButton(), nullptr);
    EXPECT_EQ(dialog->GetOkButton()->UI_GetIdentifier(), "ok");
    UIDriver::QueueModalScript([](OS_Dialog& d) {
        UIDriver::SetCheck(d, "check", false);
        UIDriver::CloseDialog(d, 1);
    });
    EXPECT_EQ(dialog->RunModal(), 1);
    EXPECT_FALSE(dialog->UI_FindNodeAs<qelui::controls::UI_Checkbox>("check")->IsChecked());
    // The bound OK button kept its place when the content took the dialog's size.
    EXPECT_EQ(dialog->GetOkButton()->UI_GetLocalRectF(), (Rect{300, 260, 80, 24}));
    EXPECT_THROW(UI_ArchivedDialog({}, resources.get(), "nothing"), LayoutError);
}

// Every layout of the tree passes the schema.
TEST(LayoutFilesTest, EveryLayoutOfTheTreeValidates)
{
    for (const char* file : {"EveryKind.xml", "Settings.eve", "GeneralPage.xml", "MediaPage.xml"}) {
        const std::string cmd = std::string(QVT_XMLLINT) + " --noout --nonet --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" +
                                QVT_QELUI_TESTS + "/layouts/" + file + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << file;
    }
}
