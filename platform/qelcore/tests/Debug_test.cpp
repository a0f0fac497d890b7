/*
 * Checks trace levels, the trace sink, the switch database and the assert dialogs, which keep
 * their state for the whole process. Each test therefore sets the state it needs and puts back or
 * clears what others could trip over. Trace output is observed by installing a sink that appends
 * to a string. The database is observed by changing it, then clearing or reloading it to tell what
 * is only in memory from what reached the file.
 */
#include "qelcore/Debug.h"

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "qelcore/Threads.h"

using namespace zereviz;
using namespace zereviz::debug;

namespace {

// Captures the trace for one test.
class TraceCapture {
public:
    TraceCapture()
    {
        // The sink holds a pointer to this object, so it must not outlive it. The destructor's
        // body removes it before the text member is destroyed.
        SetTraceSink([this](std::string_view t) { text += t; });
    }
    ~TraceCapture() { SetTraceSink(nullptr); }
    std::string text;
};

// Levels enable a category up to its level; dotted names inherit.
TEST(TraceTest, LevelsAndInheritance)
{
    ClearTraceLevels();
    SetTraceLevel("QVT", 5);
    SetTraceLevel("Batch", 0);
    struct Case {
        const char* category;
        int level;
        bool inherit;
        bool enabled;
    };
    // QVT at 5 enables levels 1 to 5 but not 6. QVT.DropScanner has no level of its own and gets 5
    // from QVT only when inheritance is asked for. Level 0 and an unset category both leave level
    // 1 off.
    const Case cases[] = {
        {"QVT", 1, true, true},
        {"QVT", 5, true, true},
        {"QVT", 6, true, false},
        {"QVT.DropScanner", 5, true, true},
        {"QVT.DropScanner", 5, false, false},
        {"Batch", 1, true, false},
        {"TranscodeCore", 1, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceEnabled(c.category, c.level, c.inherit), c.enabled) << c.category << " " << c.level;
    // The star sets the level for categories that have none themselves or by inheritance, so
    // TranscodeCore now reaches 7 while Batch keeps its 0.
    SetTraceLevel("*", 7);
    EXPECT_TRUE(TraceEnabled("TranscodeCore", 7, true));
    EXPECT_FALSE(TraceEnabled("Batch", 1, true)) << "an own level beats *";
    // An own level also beats the parent's: 1 here wins over the 5 of QVT.
    SetTraceLevel("QVT.DropScanner", 1);
    EXPECT_FALSE(TraceEnabled("QVT.DropScanner", 5, true));
    ClearTraceLevels();
    EXPECT_FALSE(TraceEnabled("QVT", 1, true));
}

// The change count moves with every change and never starts at 0.
TEST(TraceTest, ChangeCountMoves)
{
    uint32_t before = TraceChangeCount();
    EXPECT_NE(before, 0u);
    SetTraceLevel("Zq.MonitorMixer", 10);
    EXPECT_NE(TraceChangeCount(), before);
    uint32_t after = TraceChangeCount();
    // Reading the count must not move it, or a reader comparing counts would see a change each
    // time.
    EXPECT_EQ(TraceChangeCount(), after);
    ClearTraceLevels();
    EXPECT_NE(TraceChangeCount(), after);
}

// Trace lines carry thread, category and level in angle brackets.
TEST(TraceTest, LineFormatAndSink)
{
    TraceCapture capture;
    Trace(FormatTraceLine("QVT", 1, "hello"));
    EXPECT_EQ(capture.text, "<" + std::to_string(threads::GetCurrentThreadID()) + "> <QVT> <1> hello\r\n");
}

class DebugDatabaseTest : public qelcore_test::TestFolder {
protected:
    void SetUp() override
    {
        // The base class comes first because Reload reads a file below the test folder.
        TestFolder::SetUp();
        // The write switch is global, so it is set here rather than taken as an earlier test left
        // it.
        SetDisableFileWrites(false);
        DebugDatabase::Instance().Reload();
    }
    void TearDown() override
    {
        DebugDatabase::Instance().Clear();
        TestFolder::TearDown();
    }
};

// Switches read with the caller's default when missing or unreadable.
TEST_F(DebugDatabaseTest, TypedReadsWithDefaults)
{
    // The file has one key=value per line, with # for comments and blanks around the equals sign
    // ignored. A number must be readable to its end: "4x" gives the default 7, not 4.
    WriteText("home/Preferences/DebugDatabase.txt",
              "# developer switches\nDumpProject = true\nQVT.TranscodeCore.NoXMP=0\nQVT.EnablePresetDB=maybe\n"
              "Count=42\nBadCount=4x\nPreviewPresetPath=/tmp/p a.xml\n");
    DebugDatabase& db = DebugDatabase::Instance();
    db.Reload();
    EXPECT_TRUE(db.GetBool("DumpProject", false));
    EXPECT_FALSE(db.GetBool("QVT.TranscodeCore.NoXMP", true));
    EXPECT_TRUE(db.GetBool("QVT.EnablePresetDB", true)) << "unparsable gives the default";
    EXPECT_FALSE(db.GetBool("QVT.EnablePresetDB", false));
    EXPECT_EQ(db.GetString("QVT.EnablePresetDB", u"false"), u"maybe");
    EXPECT_TRUE(db.GetBool("MpegInImportFullRangeBGRA", true));
    EXPECT_EQ(db.GetInt("Count", 0), 42);
    EXPECT_EQ(db.GetInt("BadCount", 7), 7);
    EXPECT_EQ(db.GetString("PreviewPresetPath", u""), u"/tmp/p a.xml");
    EXPECT_EQ(db.GetString("Missing", u"dflt"), u"dflt");
}

// Set values reach the file unless file writes are off.
TEST_F(DebugDatabaseTest, WritesFollowTheSwitch)
{
    DebugDatabase& db = DebugDatabase::Instance();
    // A line break inside a value would split its line in the file and a backslash could be taken
    // for an escape, so both must survive the trip.
    db.SetString("Multi", u"a\nb\\c");
    db.SetBool("ShowHotlinkRunMemoryPanes", true);
    // Clear empties only the memory. The values found after Reload must therefore come from the
    // file.
    db.Clear();
    db.Reload();
    EXPECT_EQ(db.GetString("Multi", u""), u"a\nb\\c");
    EXPECT_TRUE(db.GetBool("ShowHotlinkRunMemoryPanes", false));

    SetDisableFileWrites(true);
    EXPECT_TRUE(GetDisableFileWrites());
    // With writes off the value lives in memory alone, so the next Reload loses it and the default
    // 0 comes back.
    db.SetInt("Memory", 3);
    EXPECT_EQ(db.GetInt("Memory", 0), 3);
    db.Reload();
    EXPECT_EQ(db.GetInt("Memory", 0), 0);
    DebugDatabase::mDisableFileWritesB = false;
    // The equals sign separates key and value in the file, so a key containing one is refused.
    EXPECT_THROW(db.SetBool("bad=key", true), std::invalid_argument);
}

// The dialogs answer without a person; ignore answers stop later dialogs.
TEST(AssertDialog, ConfigurableAnswers)
{
    TraceCapture capture;
    // The answer is shared by the process; it is kept here and put back at the end for later
    // tests.
    const int saved = GetAssertAnswer();
    EXPECT_EQ(saved, kAssertAnswerContinue);
    uint32_t shown = AssertDisplayCount();
    EXPECT_EQ(DisplayAssert("Win32 Exception occured!", "text"), kAssertAnswerContinue);
    EXPECT_EQ(AssertDisplayCount(), shown + 1);
    EXPECT_NE(capture.text.find("Win32 Exception occured!: text"), std::string::npos);

    SetAssertAnswer(kAssertAnswerDebug);
    bool ignore = false;
    EXPECT_TRUE(BreakAfterAssertDialog("false", "Exporter::GetExportInfo unhandled case", "Exporter_Callbacks", 320,
                                       "Zq::Exporter::GetExportSourceInfo", &ignore));
    EXPECT_TRUE(BreakAfterContractDialog("dialog != NULL", "Src/Dialogs/TestDialog", 12));
    // The ignore answer returns false and sets the caller's flag. With that flag set, the next
    // call returns false without a dialog even though the answer is Debug again, and the display
    // count stays put.
    SetAssertAnswer(kAssertAnswerIgnore);
    EXPECT_FALSE(BreakAfterAssertDialog("false", "m", "f", 1, "fn", &ignore));
    EXPECT_TRUE(ignore);
    shown = AssertDisplayCount();
    SetAssertAnswer(kAssertAnswerDebug);
    EXPECT_FALSE(BreakAfterAssertDialog("false", "m", "f", 1, "fn", &ignore)) << "ignored: not shown again";
    EXPECT_EQ(AssertDisplayCount(), shown);
    EXPECT_NE(capture.text.find("Exporter_Callbacks, line 320"), std::string::npos);
    SetAssertAnswer(saved);
}

} // namespace
