/*
 * Checks how actions reach the host's executor and which calls are refused. A recording executor
 * is installed with SetExecutor, the Zq functions are called, and the recorded strings are
 * compared. The installed executor outlives a single call, so the fixture clears it after each
 * test. The last test stands apart and covers the document lookup with no resolver.
 */
#include "BE/Action.h"
#include "QDR/ObjectImpl.h"
#include "ZqTestHome.h"
#include "qelcore/Error.h"
#include "zq/Executor.h"

namespace zqtest {
namespace {

// Does nothing in each direction; the tests need an action to pass along, not its effect.
class Action : public QDR::ObjectImpl<Action, BE::IAction> {
public:
    QDR::Result Do() override { return 0; }
    QDR::Result Undo() override { return 0; }
    QDR::Result Redo() override { return 0; }
};

// Records what the media layer hands the host's executor.
class Executor : public QDR::ObjectImpl<Executor, BE::IExecutor> {
public:
    // Notes the ID and description found in the property map and does not run the action. A call
    // with ID MZ.SetMarker and text Set Marker is stored as "undoable MZ.SetMarker / Set Marker".
    QDR::Result Execute(BE::IActionRef action, QDR::InterfaceRef<BE::IPropertyMap> properties) override
    {
        BE::SerializeableValue<zereviz::UTF16String> id, text;
        properties->GetValue(BE::kActionPropertyID, id);
        properties->GetValue(BE::kActionPropertyDescription, text);
        calls.push_back("undoable " + zereviz::utility::UTF16to8(id.GetValue()) + " / " +
                        zereviz::utility::UTF16to8(text.GetValue()) + (action ? "" : " (no action)"));
        return 0;
    }
    QDR::Result ExecuteWithoutUndo(BE::IActionRef action, bool flag, void* reserved) override
    {
        // The flag and a non-null third argument show up in the text, so "plain 1" proves a true
        // flag and a null pointer.
        calls.push_back(std::string("plain ") + (flag ? "1" : "0") + (reserved ? " reserved" : "") +
                        (action ? "" : " (no action)"));
        return 0;
    }
    std::vector<std::string> calls;
};

class ExecutorTest : public ZqTest {
protected:
    void TearDown() override
    {
        // Drops the reference to the test's executor, so that the no-executor checks of another
        // test start clean.
        Zq::SetExecutor(nullptr);
        ZqTest::TearDown();
    }
};

// Undoable steps carry their ID and text; the plain form passes the flag
// and a null third argument.
TEST_F(ExecutorTest, RunsThroughTheHostsExecutor)
{
    QDR::InterfaceRef<Executor> executor(new Executor());
    Zq::SetExecutor(executor.Get());
    Zq::SetExecutor(executor.Get());
    BE::IActionRef action(new Action());
    Zq::ExecuteAction(action, u"MZ.SetMarker", u"Set Marker");
    Zq::ExecuteActionWithoutUndo(action, true);
    EXPECT_EQ(executor->calls, (std::vector<std::string>{"undoable MZ.SetMarker / Set Marker", "plain 1"}));
    // One reference is the local variable, the other the one kept by SetExecutor.
    EXPECT_EQ(executor->GetRefCount(), 2u) << "setting the same executor again keeps one reference";
}

// Each broken contract raises and runs nothing.
TEST_F(ExecutorTest, ContractsRunNothing)
{
    using zereviz::config::Exception;
    BE::IActionRef action(new Action());
    // Runs before SetExecutor, so valid arguments still raise for want of an executor.
    EXPECT_THROW(Zq::ExecuteAction(action, u"id", u"text"), Exception) << "no executor";
    EXPECT_THROW(Zq::ExecuteActionWithoutUndo(action, false), Exception);
    QDR::InterfaceRef<Executor> executor(new Executor());
    Zq::SetExecutor(executor.Get());
    // From here an executor is set and each call breaks one condition: a null action, an empty ID
    // or an empty text.
    EXPECT_THROW(Zq::ExecuteAction(nullptr, u"id", u"text"), Exception);
    EXPECT_THROW(Zq::ExecuteAction(action, u"", u"text"), Exception);
    EXPECT_THROW(Zq::ExecuteAction(action, u"id", u""), Exception);
    EXPECT_THROW(Zq::ExecuteActionWithoutUndo(nullptr, false), Exception);
    EXPECT_TRUE(executor->calls.empty());
    // Setting null takes the executor away again, and the next call raises as at the start.
    Zq::SetExecutor(nullptr);
    EXPECT_THROW(Zq::ExecuteActionWithoutUndo(action, false), Exception);
}

// Without a resolver no document is identified and the GUIDs stay.
TEST(DocumentResolver, NoneRegistered)
{
    zereviz::utility::Guid doc, state;
    // A value other than the default, so that an overwritten GUID would be noticed.
    doc.data1 = 7;
    EXPECT_EQ(Zq::ZqFoundation::GetDocumentIDAndContentStateFromPath(u"/a", false, doc, state), -1);
    EXPECT_EQ(doc.data1, 7u);
}

} // namespace
} // namespace zqtest
