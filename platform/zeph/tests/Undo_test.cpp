// The undo stack: posting records without running, undo and redo walk the
// history, the capacity drops the oldest, refusing and throwing hooks leave
// the history as it was.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zeph/undo/Undo.h"

using zeph::undo::Deed;
using zeph::undo::MultiUndoer;
using zeph::undo::MultiUndoerRef;

namespace {

// Writes every hook call as "<op><id>" into a shared trace.
struct Trace {
    std::vector<std::string> calls;
    int destroyed = 0;
    std::string Joined() const
    {
        std::string s;
        for (const auto& c : calls)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }
};

class RecordingDeed : public Deed {
public:
    RecordingDeed(Trace& trace, int id) : Deed(true, true, u" "), mTrace(trace), mId(std::to_string(id)) {}
    ~RecordingDeed() override
    {
        ++mTrace.destroyed;
        mTrace.calls.push_back("~" + mId);
    }
    int32_t Perform() override
    {
        mTrace.calls.push_back("do" + mId);
        return 0;
    }
    int32_t Revert() override
    {
        if (throwOnRevert)
            throw std::runtime_error("revert failed");
        mTrace.calls.push_back("undo" + mId);
        return 0;
    }
    bool IsUndoableNow() const override { return undoable; }
    bool IsRedoableNow() const override { return true; }

    bool undoable = true;
    bool throwOnRevert = false;

private:
    Trace& mTrace;
    std::string mId;
};

} // namespace

// One history walked step by step: the hooks run, size() and the deeds
// Undo/Redo would take after each step.
TEST(MultiUndoer, HistoryStepByStep)
{
    Trace trace;
    MultiUndoerRef undoer(new MultiUndoer(1000));
    RecordingDeed* deeds[4] = {};
    auto post = [&](int id) {
        deeds[id] = new RecordingDeed(trace, id);
        undoer->PostDeed(deeds[id]);
        return true;
    };
    auto undo = [&](int) { return undoer->Undo(); };
    auto redo = [&](int) { return undoer->Redo(); };

    struct Step {
        const char* what;
        std::function<bool(int)> action;
        int id;
        bool result;
        std::string trace; // the calls so far
        size_t size;
        int couldUndo, couldRedo; // deed ids, 0 for none
    };
    const std::vector<Step> steps = {
        {"post 1", post, 1, true, "", 1, 1, 0},
        {"post 2", post, 2, true, "", 2, 2, 0},
        {"post 3", post, 3, true, "", 3, 3, 0},
        {"undo", undo, 0, true, "undo3", 3, 2, 3},
        {"undo", undo, 0, true, "undo3 undo2", 3, 1, 2},
        {"redo", redo, 0, true, "undo3 undo2 do2", 3, 2, 3},
        // Posting after an undo drops the undone deed 3, once.
        {"post 1 again",
         [&](int) {
             deeds[3] = nullptr;
             return post(1);
         },
         1, true, "undo3 undo2 do2 ~3", 3, 1, 0},
    };
    EXPECT_EQ(undoer->CouldUndoDeed(), nullptr);
    EXPECT_EQ(undoer->CouldRedoDeed(), nullptr);
    EXPECT_FALSE(undoer->Undo());
    EXPECT_FALSE(undoer->Redo());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.action(s.id), s.result);
        EXPECT_EQ(trace.Joined(), s.trace);
        EXPECT_EQ(undoer->size(), s.size);
        EXPECT_EQ(undoer->CouldUndoDeed(), s.couldUndo ? deeds[s.couldUndo] : nullptr);
        EXPECT_EQ(undoer->CouldRedoDeed(), s.couldRedo ? deeds[s.couldRedo] : nullptr);
    }
    EXPECT_EQ(trace.destroyed, 1);
    undoer = nullptr;
    EXPECT_EQ(trace.destroyed, 4);
}

// A can-undo hook answering false, or a revert hook that throws, leaves the
// history as it was; the exception reaches the caller.
TEST(MultiUndoer, RefusingAndThrowingHooksKeepTheHistory)
{
    Trace trace;
    MultiUndoer undoer(1000);
    auto* first = new RecordingDeed(trace, 1);
    auto* second = new RecordingDeed(trace, 2);
    undoer.PostDeed(first);
    undoer.PostDeed(second);

    second->undoable = false;
    EXPECT_FALSE(undoer.Undo());
    EXPECT_EQ(undoer.CouldUndoDeed(), second);
    EXPECT_EQ(undoer.CouldRedoDeed(), nullptr);

    second->undoable = true;
    second->throwOnRevert = true;
    EXPECT_THROW(undoer.Undo(), std::runtime_error);
    EXPECT_EQ(undoer.CouldUndoDeed(), second);
    EXPECT_EQ(undoer.CouldRedoDeed(), nullptr);
    EXPECT_EQ(undoer.size(), 2u);

    second->throwOnRevert = false;
    EXPECT_TRUE(undoer.Undo());
    EXPECT_EQ(trace.Joined(), "undo2");
    EXPECT_EQ(undoer.CouldRedoDeed(), second);
}

// Past the capacity the oldest deed is destroyed; the rest stay undoable.
TEST(MultiUndoer, CapacityDropsTheOldestDeed)
{
    Trace trace;
    MultiUndoer undoer(1000);
    Deed* firstDeed = nullptr;
    Deed* secondDeed = nullptr;
    for (int i = 1; i <= 1001; ++i) {
        auto* d = new RecordingDeed(trace, i);
        if (i == 1)
            firstDeed = d;
        if (i == 2)
            secondDeed = d;
        undoer.PostDeed(d);
        if (i == 1000) {
            EXPECT_EQ(trace.destroyed, 0);
        }
    }
    (void)firstDeed; // destroyed: not to be touched
    EXPECT_EQ(undoer.size(), 1000u);
    ASSERT_EQ(trace.calls, std::vector<std::string>{"~1"});
    for (int i = 0; i < 999; ++i)
        ASSERT_TRUE(undoer.Undo());
    EXPECT_EQ(undoer.CouldUndoDeed(), secondDeed);
    EXPECT_TRUE(undoer.Undo());
    EXPECT_FALSE(undoer.Undo());
    EXPECT_EQ(trace.calls.back(), "undo2");
}

// The dialog's Cancel loop: undo while the count is below size(), read
// after each call, takes back every deed newest first.
TEST(MultiUndoer, CancelLoopTakesBackEveryDeed)
{
    Trace trace;
    MultiUndoer undoer(1000);
    for (int i = 1; i <= 10; ++i)
        undoer.PostDeed(new RecordingDeed(trace, i));
    for (size_t n = 0; n < undoer.size(); ++n)
        undoer.Undo();
    EXPECT_EQ(trace.Joined(), "undo10 undo9 undo8 undo7 undo6 undo5 undo4 undo3 undo2 undo1");
    EXPECT_EQ(undoer.CouldUndoDeed(), nullptr);
}

// The base's texts and flags: a deed made not undoable refuses Undo.
TEST(MultiUndoer, DeedTextsAndFlags)
{
    Trace trace;
    RecordingDeed deed(trace, 1);
    EXPECT_EQ(deed.GetActionString(), u" ");
    EXPECT_EQ(deed.GetUndoDescription(), u"Undo");
    EXPECT_EQ(deed.GetRedoDescription(), u"Redo");
    EXPECT_TRUE(deed.DoStillViable());

    class OneWay : public Deed {
    public:
        OneWay() : Deed(false, true, u"Rename") {}
        int32_t Perform() override { return ++performed; }
        int32_t Revert() override { return ++reverted; }
        bool IsUndoableNow() const override { return true; }
        bool IsRedoableNow() const override { return true; }
        int performed = 0, reverted = 0;
    };
    auto* oneWay = new OneWay;
    MultiUndoer undoer(1000);
    undoer.PostDeed(oneWay);
    EXPECT_EQ(oneWay->GetUndoDescription(), u"Undo Rename");
    EXPECT_FALSE(undoer.Undo());
    EXPECT_EQ(oneWay->reverted, 0);
    EXPECT_EQ(oneWay->performed, 0);
}
