// The host's dialog suite, reached from the audio driver host's private
// message the way a driver's control panel asks for its dialog.
#include "framewellui/HostDialogSuite.h"

#include <gtest/gtest.h>

#include "HoneybellSupport/HoneybellSupport.h"
#include "SoundKitFixture.h"
#include "REDFixtureImporter.h"
#include "TestSupport.h"
#include "framewellui/FramewellUI.h"
#include "qelui/testing/StrictUIFixture.h"

using Zq::AsioHost;
using qelui::testing::UIDriver;

namespace {

constexpr int32_t kShowDialog = 0x10006;

class HostDialogSuite : public soundkit_test::SoundKitTest {
protected:
    void SetUp() override
    {
        SoundKitTest::SetUp();
        UIDriver::Reset();
        ASSERT_EQ(Frw::UI::Initialize(), 0);
        ASSERT_EQ(Frw::HostDialogSuite::Register(), 0);
        InstallDefaultDriver();
        MakeHost();
    }
    void TearDown() override
    {
        Frw::UI::Shutdown();
        SoundKitTest::TearDown();
    }
    static int32_t Show(const char* id, QDR::QDRUnknown* object)
    {
        return AsioHost::AsioMessage(kShowDialog, 0, const_cast<char*>(id), object);
    }
};

} // namespace

TEST_F(HostDialogSuite, TheDriversMessageRunsTheDialogAndAnswersItsCode)
{
    frwtest::CountedObject object;
    EXPECT_EQ(Show("tollanware.framewell.ui.test.modal", &object), kPrivateDialogNoError);
    EXPECT_EQ(Show("tollanware.framewell.ui.no.such.dialog", &object), kPrivateDialogUnknownID);
    EXPECT_EQ(Show(nullptr, &object), kPrivateDialogBadArgument);
    EXPECT_EQ(Show("tollanware.framewell.ui.test.modal", nullptr), kPrivateDialogBadArgument);
    EXPECT_EQ(object.Count(), 1u);
    EXPECT_TRUE(UIDriver::GetLog().empty());
    // The suite was given back after each call.
    EXPECT_EQ(Zq::HoneybellSupport::GetSuiteAcquireCount(kPrivateDialogSuiteName, kPrivateDialogSuiteVersion), 0);
}

TEST_F(HostDialogSuite, AnErrorInsideTheDialogIsCaughtAndAnswered)
{
    // The audio settings dialog's runner refuses an object without its
    // interface: the contract error stays inside the suite.
    frwtest::CountedObject object;
    frwtest::TraceCapture trace;
    int32_t answer = 0;
    EXPECT_NO_THROW(answer = Show("tollanware.com.Framewell.AsioOverWave.SettingsDialog", &object));
    EXPECT_EQ(answer, kPrivateDialogFailed);
    EXPECT_EQ(object.Count(), 1u);
    EXPECT_NE(trace.Text().find("tollanware.com.Framewell.AsioOverWave.SettingsDialog\" failed"), std::string::npos)
        << trace.Text();
    // A dialog whose layout script is missing: the layout error stays inside.
    {
        frwtest::ScriptFolder empty("seam");
        frwtest::REDFixtureImporter importer;
        EXPECT_EQ(Show("tollanware.framewell.ui.REDImporter.Settings.Modal",
                       static_cast<Frw::UI::IREDImporterSetupDialogDataExchange*>(&importer)),
                  kPrivateDialogFailed);
        EXPECT_EQ(importer.count, 1u);
    }
    // The matte dialog's missing interface too.
    EXPECT_EQ(Show("tollanware.dialogs.KFFilterImageMatteName.Settings.Modal", &object), kPrivateDialogFailed);
}

TEST(HostDialogSuiteTable, EntryZeroIsTheRunnerAndNeedsNoDriverHost)
{
    const PrivateDialogSuite1& suite = Frw::HostDialogSuite::GetSuite();
    ASSERT_NE(suite.RunDialog, nullptr);
    frwtest::CountedObject object;
    EXPECT_EQ(suite.RunDialog("tollanware.framewell.ui.test.modal", &object), kPrivateDialogNoError);
    EXPECT_EQ(suite.RunDialog("", &object), kPrivateDialogUnknownID);
}
