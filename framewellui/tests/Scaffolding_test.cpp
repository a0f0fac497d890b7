// The frame every dialog shares: layout scripts, contracts, controls and
// the post-close outcome.
#include "DialogSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "qelui/controls/Controls.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace Frw::UI;
using qelui::testing::UIDriver;

namespace {

// Binary mode and an explicit length put the bytes on disk exactly as given, with no newline
// translation and with embedded zeros kept.
void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Loads a script by name and returns what a reader of the stream would get. CopyTo is expected to
// succeed even for a missing file, which then gives an empty text.
std::string StreamOf(const std::string& file)
{
    LayoutScriptBuffer buffer;
    buffer.Load(zereviz::utility::UTF8to16(file));
    std::stringstream stream(std::ios::in | std::ios::out);
    EXPECT_TRUE(buffer.CopyTo(stream));
    return stream.str();
}

// Counts constructions of ProbeDialog, since the dialog itself is created inside RunScriptedDialog
// and out of the test's reach. Reset it before each run that checks it.
int gBuilt = 0;

class ProbeDialog : public qeleve::UI_Eve {
public:
    ProbeDialog() : UI_Eve("Probe", {}, {}) { ++gBuilt; }
    // Looks up one control that the probe script has and one that it lacks. The second check is
    // reached only if a failed lookup returns, which is why the test installs a recording error
    // manager.
    void SetupView() override
    {
        okButton = GetControl<qelui::controls::UI_Button>(*this, "okButton");
        CheckInputContract(okButton.get() != nullptr, "okButton != NULL", "Src/Dialogs/ProbeDialog.cpp", __LINE__);
        missing = GetControl<qelui::controls::UI_Checkbox>(*this, "missing");
        CheckInputContract(missing.get() != nullptr, "missing != NULL", "Src/Dialogs/ProbeDialog.cpp", __LINE__);
    }
    qelui::ui::NodeRef<qelui::controls::UI_Button> okButton;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> missing;
};

// Records what is raised and lets the run go on.
class RecordingErrorManager : public zereviz::config::ErrorManager {
public:
    std::vector<std::string> keys;
    // Must return normally: throwing here would end the run before the later errors are raised.
    void ReportError(std::string_view key, int, int, int, bool, const zereviz::config::ReplacementValues&) override
    {
        keys.emplace_back(key);
    }
};

// Stands in for the interface that HandlePostClosed works on. The call count tells a flag set to
// its old value from one left alone.
struct CancelFlag {
    int calls = 0;
    bool cancelled = false;
    void SetCancelled(bool c)
    {
        ++calls;
        cancelled = c;
    }
};

class Scaffolding : public qelui::testing::StrictUIFixture {
protected:
    void TearDown() override
    {
        // The test's manager is a local variable and is already gone here, so the global pointer
        // has to be cleared before anything else reports an error.
        zereviz::config::ErrorManager::Set(nullptr);
        StrictUIFixture::TearDown();
    }
    frwtest::ScriptFolder folder{"scaffold"};
};

} // namespace

TEST_F(Scaffolding, ScriptsAreReadWholeZeroTerminatedAndCutAtAZeroByte)
{
    WriteFile(folder.Path("empty.eve"), "");
    WriteFile(folder.Path("text.eve"), "<layout/>");
    // The length is given because a plain literal would end at the zero: 4 bytes, the zero and 5
    // more make 10.
    WriteFile(folder.Path("zero.eve"), std::string("<lay\0out/>", 10));
    LayoutScriptBuffer empty;
    empty.Load(u"empty.eve");
    // The size includes four bytes beyond the file's own, so an empty file gives 4 and the nine
    // characters of text.eve give 13 below. A missing file gives 0, without the extra four.
    EXPECT_EQ(empty.Size(), 4u);
    EXPECT_EQ(StreamOf("empty.eve"), "");
    EXPECT_EQ(StreamOf("missing.eve"), "");
    EXPECT_EQ(StreamOf("text.eve"), "<layout/>");
    EXPECT_EQ(StreamOf("zero.eve"), "<lay");
    EXPECT_EQ(GetLayoutScriptFileSize(u"text.eve"), 13u);
    EXPECT_EQ(GetLayoutScriptFileSize(u"missing.eve"), 0u);
    const std::string folderText = zereviz::utility::UTF16to8(LayoutScriptFolder());
    // An assertion that stops the test, because back() must not be called on an empty string.
    ASSERT_FALSE(folderText.empty());
    EXPECT_EQ(folderText.back(), '/');
}

TEST_F(Scaffolding, AnEmptyOrMissingScriptStillBuildsTheDialogAndTheLayoutErrorReachesTheCaller)
{
    WriteFile(folder.Path("empty.eve"), "");
    for (const char16_t* name : {u"empty.eve", u"missing.eve"}) {
        gBuilt = 0;
        EXPECT_THROW(RunScriptedDialog<ProbeDialog>(name), qelui::ui::LayoutError);
        // The dialog is constructed once before the layout error comes out, so the error does not
        // stem from a failure to create it.
        EXPECT_EQ(gBuilt, 1);
    }
}

TEST_F(Scaffolding, AMissingControlRaisesTheConversionErrorThenTheMembersContract)
{
    WriteFile(folder.Path("probe.eve"), R"(<layout kind="eve">
  <view name="Probe" frame="0 0 100 60" okButton="okButton">
    <UI_TextButton id="okButton" frame="10 30 80 20" text="OK"/>
  </view>
</layout>)");
    RecordingErrorManager manager;
    zereviz::config::ErrorManager::Set(&manager);
    frwtest::TraceCapture trace;
    // Queued before the run because RunScriptedDialog does not return until the dialog is closed.
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& d) { UIDriver::CloseDialog(d, 0); });
    RunScriptedDialog<ProbeDialog>(u"probe.eve");
    // Stops the test on a wrong count, since the next lines index both entries. Their order
    // matters: the failed lookup reports first, the contract second.
    ASSERT_EQ(manager.keys.size(), 2u);
    EXPECT_NE(manager.keys[0].find("Invalid type conversion."), std::string::npos);
    EXPECT_NE(manager.keys[1].find("InputContractViolation"), std::string::npos);
    EXPECT_NE(trace.Text().find("Condition: missing != NULL"), std::string::npos);
    // The control that was found must leave no contract text in the trace.
    EXPECT_EQ(trace.Text().find("okButton != NULL"), std::string::npos);
}

TEST(PostClosed, ResponsesZeroAndOneSetTheFlagAndOthersLeaveIt)
{
    struct Case {
        int32_t response;
        bool result;
        int calls;
        bool cancelled;
    };
    for (const Case& c : {Case{0, false, 1, true}, Case{1, true, 1, false}, Case{2, false, 0, true}}) {
        SCOPED_TRACE(c.response);
        CancelFlag flag;
        // Starts as true so that response 1 visibly clears it and response 2 visibly leaves it.
        // For response 0, which sets it to true again, the call count is the proof.
        flag.cancelled = true;
        EXPECT_EQ(HandlePostClosed(&flag, c.response), c.result);
        EXPECT_EQ(flag.calls, c.calls);
        EXPECT_EQ(flag.cancelled, c.cancelled);
    }
    // The type is spelled out because it cannot be deduced from nullptr. A null target matters
    // only when the flag has to be set: response 1 throws, while response 2 just returns false.
    EXPECT_THROW(HandlePostClosed<CancelFlag>(nullptr, 1), QDR::NullInterfaceException);
    EXPECT_FALSE(HandlePostClosed<CancelFlag>(nullptr, 2));
}
