#include <cstring>

#include <gtest/gtest.h>

#include "qeleve/UI_Eve.h"
#include "qelui/testing/StrictUIFixture.h"
#include "qelui/utility/ResourceManager.h"

using namespace qelui::ui;
using qelui::testing::UIDriver;

namespace {

const char kScript[] = R"(<layout kind="eve">
  <view name="Other"/>
  <view name="Settings" title="$$$/Test/Settings=Settings" frame="0 0 320 200" okButton="okButton" cancelButton="cancelButton">
    <UI_Checkbox id="enable" frame="10 10 100 16" text="Enable"/>
    <include name="InputTab"/>
    <UI_TextButton id="okButton" frame="230 170 80 24" text="OK"/>
    <UI_TextButton id="cancelButton" frame="140 170 80 24" text="Cancel"/>
  </view>
</layout>)";

// Records the order of its calls and answers further layouts from memory.
class TestDialog : public qeleve::UI_Eve {
public:
    explicit TestDialog(std::vector<std::string>& calls, std::string view = "Settings")
        : UI_Eve(std::move(view), paintrig::Make<paintrig::Supplier>(), UI_NodeRef()), mCalls(calls)
    {
    }
    void SetupView() override
    {
        mCalls.push_back("SetupView");
        auto ok = NodeCast<qelui::controls::UI_Button>(GetUINodePtr("okButton", true));
        ok->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) {
            cancelled = false;
            GetView()->PostClose();
        });
    }
    void SetupPostCloseCallback() override
    {
        mCalls.push_back("SetupPostCloseCallback");
        const auto view = GetView();
        auto* dialog = dynamic_cast<qeleve::UI_EveDialog*>(view.get());
        ASSERT_NE(dialog, nullptr);
        dialog->SetOnHandlePostClosedFnx(std::make_shared<qeleve::UI_EveDialog::PostClosedFunction>([this](int32_t& r) {
            mCalls.push_back("post-closed " + std::to_string(r));
            return true;
        }));
    }
    std::shared_ptr<char[]> GetLayoutStream(const std::string& name) override
    {
        if (name != "InputTab")
            return {};
        const char text[] = R"(<layout kind="eve"><UI_Checkbox id="recording32Bit"/></layout>)";
        std::shared_ptr<char[]> data(new char[sizeof text + 4]());
        std::memcpy(data.get(), text, sizeof text);
        return data;
    }
    bool cancelled = true;

private:
    std::vector<std::string>& mCalls;
};

using EveTest = qelui::testing::StrictUIFixture;

} // namespace

// Setup, post-close setup, the run and the post-closed function, in order;
// ParseEveScript returns after the close.
TEST_F(EveTest, ParseEveScriptBuildsSetsUpAndRunsTheView)
{
    std::vector<std::string> calls;
    TestDialog d(calls);
    UIDriver::QueueModalScript(
        [&](OS_Dialog& dialog) {
            calls.push_back("run");
            EXPECT_EQ(dialog.UI_GetTitle(), u"Settings");
            EXPECT_EQ(dialog.UI_GetLocalRectF(), (Rect{0, 0, 320, 200}));
            UIDriver::SetCheck(dialog, "enable", true);
            UIDriver::Click(dialog, "okButton");
        },
        "Settings");
    std::stringstream script(kScript);
    d.ParseEveScript(script);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetupView", "SetupPostCloseCallback", "run", "post-closed 2"}));
    EXPECT_FALSE(d.cancelled);
    EXPECT_FALSE(d.GetView()->IsOpen());
    EXPECT_TRUE(d.GetUINodePtr("InputTab_recording32Bit", true));
    EXPECT_FALSE(d.GetUINodePtr("missing", true));
    EXPECT_TRUE(NodeCast<qelui::controls::UI_Checkbox>(d.GetUINodePtr("enable"))->IsChecked());
}

// The close box reports 0 to the post-closed function, once.
TEST_F(EveTest, CloseBoxGivesZeroToThePostClosedFunction)
{
    std::vector<std::string> calls;
    TestDialog d(calls);
    UIDriver::QueueModalScript([](OS_Dialog& dialog) { UIDriver::CloseDialog(dialog, 0); });
    std::stringstream script(kScript);
    d.ParseEveScript(script);
    EXPECT_EQ(calls.back(), "post-closed 0");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("post", 0) == 0; }),
              1);
    EXPECT_TRUE(d.cancelled);
}

// Scripts that cannot give the view build nothing and raise the toolkit's error.
TEST_F(EveTest, BadScriptsRaiseTheToolkitError)
{
    struct Case {
        const char* name;
        std::string script;
        std::string view;
        const char* message;
        int line;
    } cases[] = {
        {"empty", "", "Settings", "the layout is empty", 0},
        {"zeros", std::string(4, '\0'), "Settings", "the layout is empty", 0},
        {"no view", kScript, "Missing", "no view named Missing", 0},
        {"malformed", "<layout kind=\"eve\">\n  <view name=\"Settings\">\n  </layout>", "Settings", "not well-formed",
         3},
        {"missing include", "<layout kind=\"eve\"><view name=\"V\"><include name=\"Nope\"/></view></layout>", "V",
         "the included layout Nope is missing", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        TestDialog d(calls, c.view);
        std::stringstream script(c.script);
        try {
            d.ParseEveScript(script);
            ADD_FAILURE() << "no error";
        } catch (const LayoutError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            if (c.line != 0) {
                EXPECT_EQ(e.Line(), c.line);
                EXPECT_GT(e.Column(), 0);
            }
        }
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(d.GetView());
    }
}

extern "C" const void* QeluiTestResourcesAnchor();

// A script travels inside a library as a named resource and runs from there.
TEST_F(EveTest, ScriptReadFromAModuleResourceRuns)
{
    auto resources = qelui::utility::OS_ModuleResourceManager::FromAddress(QeluiTestResourcesAnchor());
    ASSERT_TRUE(resources);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(resources->GetBinary("eve", "Settings", bytes));
    std::vector<std::string> calls;
    TestDialog d(calls);
    UIDriver::QueueModalScript([](OS_Dialog& dialog) { UIDriver::CloseDialog(dialog, 1); }, "Settings");
    std::stringstream script(std::string(bytes.begin(), bytes.end()));
    d.ParseEveScript(script);
    EXPECT_EQ(calls.back(), "post-closed 2"); // the OK handler closed it itself
    EXPECT_FALSE(d.cancelled);
}
