// The library's entry: dispatch by identifier, start-up and shut-down.
#include "framewellui/FramewellUI.h"

#include <gtest/gtest.h>

#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/Exceptions.h"
#include "TestSupport.h"
#include "qelcore/Error.h"
#include "qelui/paintrig/PaintrigSuites.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace Frw::UI;
using frwtest::CountedObject;
using qelui::testing::UIDriver;

namespace {

enum class Outcome {
    Handled,          // true, nothing shown
    ContractOnObject, // "dataExchange != NULL" raised
    NullInterface,    // QDR::NullInterfaceException raised
    Unknown,          // false
};

// `source` is read only for `ContractOnObject` rows, so the other rows can leave it null.
struct DispatchCase {
    const char* what;
    zereviz::UTF16String identifier;
    Outcome outcome;
    const char* source; // the runner's source named by its contract
};

class Dispatch : public qelui::testing::StrictUIFixture {};

} // namespace

TEST_F(Dispatch, EachIdentifierReachesItsRunnerAndTheCallersCountIsKept)
{
    // The last two rows differ from "tollanware.framewell.ui.test.modal" only by a capital T and
    // by one trailing space, so they pin an exact match: no case folding and no trimming.
    const std::vector<DispatchCase> cases = {
        {"RED", kREDImporterSetupDialogID, Outcome::NullInterface, nullptr},
        {"Pixmoor", kPixmoorImporterPrefsDialogID, Outcome::NullInterface, nullptr},
        {"DPX", kImporterDPXPrefsDialogID, Outcome::ContractOnObject, "Src/Dialogs/ImporterDPXPrefsDialog"},
        {"Player", kPlayerFramewellSettingsDialogID, Outcome::ContractOnObject,
         "Src/Dialogs/PlayerFramewellSettingsDialog"},
        {"Device", kFWDeviceControlDialogID, Outcome::ContractOnObject, "Src/Dialogs/FWDeviceControlDialog"},
        {"Asio", kAsioOverWaveSettingsDialogID, Outcome::ContractOnObject, "Src/Dialogs/AsioOverWaveSettingsDialog"},
        {"Test", kTestDialogID, Outcome::Handled, nullptr},
        {"Movie", kExporterQuickTimePrefsDialogID, Outcome::ContractOnObject,
         "Src/Dialogs/ExporterQuickTimePrefsDialog"},
        {"Matte", kKFFilterImageMatteNameDialogID, Outcome::NullInterface, nullptr},
        {"unknown", u"tollanware.framewell.ui.nothing", Outcome::Unknown, nullptr},
        {"empty", u"", Outcome::Unknown, nullptr},
        {"case", u"tollanware.framewell.ui.Test.modal", Outcome::Unknown, nullptr},
        {"trailing blank", u"tollanware.framewell.ui.test.modal ", Outcome::Unknown, nullptr},
    };
    // The RED and layered-image classes ask for their interfaces
    // themselves: their set-up then finds none.
    QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete",
                                              zereviz::utility::UTF8to16(FRAMEWELLUI_SCRIPTS_DIR));
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        UIDriver::Reset();
        // A new object for each row starts `queries` afresh, so one row's queries cannot show up
        // in the next.
        CountedObject object; // answers no dialog interface
        frwtest::TraceCapture trace;
        // Read before the temporary reference for the call exists. That reference is gone after a
        // normal return and after a throw alike, so an unequal count later means the runner kept
        // or dropped one.
        const uint32_t before = object.Count();
        bool result = false;
        Outcome got = Outcome::Unknown;
        try {
            result = DispatchDialog(c.identifier, QDR::InterfaceRef<QDR::QDRUnknown>(&object), nullptr, nullptr);
            // Reached only when nothing was thrown. An exception of a type not caught below leaves
            // the loop and fails the test.
            got = result ? Outcome::Handled : Outcome::Unknown;
        } catch (const zereviz::config::Exception& e) {
            EXPECT_EQ(e.ID(), 25);
            got = Outcome::ContractOnObject;
        } catch (const QDR::NullInterfaceException&) {
            got = Outcome::NullInterface;
        }
        EXPECT_EQ(got, c.outcome);
        EXPECT_EQ(object.Count(), before);
        if (c.outcome == Outcome::ContractOnObject) {
            EXPECT_NE(trace.Text().find("Condition: dataExchange != NULL"), std::string::npos) << trace.Text();
            // This is a substring search, so `source` can stop before the file extension and still
            // match.
            EXPECT_NE(trace.Text().find(std::string("File: ") + c.source), std::string::npos) << trace.Text();
        }
        if (c.outcome == Outcome::Unknown) {
            // An unknown identifier has to be turned down before the object is asked for any
            // interface.
            EXPECT_EQ(object.queries, 0);
        }
        // Nothing of these runs opens a window.
        EXPECT_TRUE(UIDriver::GetLog().empty());
    }
    QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete", u"");
}

TEST_F(Dispatch, TheTestDialogLeavesTheObjectUntouched)
{
    CountedObject object;
    EXPECT_TRUE(DispatchDialog(kTestDialogID, QDR::InterfaceRef<QDR::QDRUnknown>(&object), nullptr, nullptr));
    EXPECT_EQ(object.queries, 0);
    // The object starts with a count of 1, and the reference made for the call has already been
    // released here.
    EXPECT_EQ(object.Count(), 1u);
    // This dialog never queries its object, so a null one is handled as well.
    EXPECT_TRUE(DispatchDialog(kTestDialogID, nullptr, nullptr, nullptr));
}

namespace {

// The count is a running total since the last reset. Shutting down does not lower it, so a second
// registration reads 2.
int32_t DrawRegistrations() { return Zq::HoneybellSupport::GetRegistrationCountForTest(kPaintrigDrawSuite, 1); }
int32_t SupplierRegistrations() { return Zq::HoneybellSupport::GetRegistrationCountForTest(kPaintrigSupplierSuite, 1); }

// Brings the use count back to 0 whatever a test left.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // More calls than any test here needs. The surplus is harmless because a shutdown at 0
        // leaves the use count at 0.
        for (int i = 0; i < 8; ++i)
            Shutdown();
        Zq::HoneybellSupport::ResetRegistrationCountsForTest();
    }
    void TearDown() override
    {
        // Lifts a refusal that a test may have left in force, which would otherwise make the next
        // test's start fail.
        Zq::HoneybellSupport::RefuseSuiteForTest(nullptr, 0);
        for (int i = 0; i < 8; ++i)
            Shutdown();
    }
};

} // namespace

// The use count runs 1, 2, 1, 0, 1. Only the first and the last start leave 0, hence two
// registrations from three starts.
TEST_F(StartUp, SuitesAreRegisteredOnlyOnTheStepFromZeroToOne)
{
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(DrawRegistrations(), 1);
    for (const char* name : {kPaintrigSupplierSuite, kPaintrigSurfaceSuite, kPaintrigPathSuite})
        EXPECT_EQ(Zq::HoneybellSupport::GetRegistrationCountForTest(name, 1), 1) << name;
    EXPECT_EQ(Shutdown(), 0);
    EXPECT_EQ(Shutdown(), 0);
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(DrawRegistrations(), 2);
    // The host hands out the toolkit's own tables.
    const void* table = nullptr;
    HBBasicSuite* basic = Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite();
    ASSERT_EQ(basic->AcquireSuite(kPaintrigSurfaceSuite, 1, &table), 0);
    EXPECT_EQ(table, &paintrig::GetSurfaceSuite());
    // Pairs with the acquire above, so the suite's acquire count is balanced again.
    basic->ReleaseSuite(kPaintrigSurfaceSuite, 1);
}

// The use count runs 1, 0, 0, 1. Were it to fall to -1, the last start would only reach 0, miss
// the registering step and leave the total at 1.
TEST_F(StartUp, AnUnmatchedShutdownDoesNotStopTheNextRegistration)
{
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(Shutdown(), 0);
    EXPECT_EQ(Shutdown(), 0);
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(DrawRegistrations(), 2);
}

TEST_F(StartUp, ARefusedSupplierSuiteRaisesWithTheCodeAndLeavesTheCount)
{
    // The refusal stays in force until it is cleared with a null name. The code is an arbitrary
    // number that must come back unchanged in the exception.
    Zq::HoneybellSupport::RefuseSuiteForTest(kPaintrigSupplierSuite, 4711);
    try {
        Initialize();
        ADD_FAILURE() << "no exception";
    } catch (const PAINTRIG_Exception& e) {
        EXPECT_EQ(e.GetCode(), 4711);
    }
    // The draw suite was registered before the supplier's refusal raised, and that registration
    // still counts.
    EXPECT_EQ(DrawRegistrations(), 1);
    EXPECT_EQ(SupplierRegistrations(), 0);
    // The count stayed 0: the next start registers again.
    Zq::HoneybellSupport::RefuseSuiteForTest(nullptr, 0);
    EXPECT_EQ(Initialize(), 0);
    // Had the failed start raised the use count, this start would have registered nothing and the
    // totals would still be 1 and 0.
    EXPECT_EQ(DrawRegistrations(), 2);
    EXPECT_EQ(SupplierRegistrations(), 1);
}
