// Start when idle and the delayed start, on the test clock: the idle
// starter alone over the real queue, its countdown in the main window's
// message line, the delay parser and the delayed-start dialog.
#include <filesystem>

#include "DelayedStartDialog.h"
#include "PreferenceMessages.h"
#include "QDR/Station.h"
#include "QueueViewMessages.h"
#include "StartBatchWhenIdle.h"
#include "WindowTestSupport.h"
#include "qelui/ui/TextMetrics.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
namespace fs = std::filesystem;

class StartLaterTest : public WindowTest {
protected:
    void Prefs(bool startWhenIdle, double idleMinutes)
    {
        auto& prefs = QVT::foundation::CPreferences::GetInstance();
        prefs.SetBoolValue("StartWhenIdle", startWhenIdle);
        prefs.SetDoubleValue("IdleTime", idleMinutes);
    }
    std::u16string Countdown(uint32_t seconds)
    {
        return u"Queue encoding will start in " + U16(std::to_string(seconds / 60)) + u" min " +
               U16(std::to_string(seconds % 60)) + u" sec or press Start Queue to start now.";
    }
    TestClock mClock;
};

// The idle time from "IdleTime": 0 and less give 2 s, the rest is cut to
// whole seconds; the time is over only past it.
TEST_F(StartLaterTest, IdleTimes)
{
    struct Row {
        double minutes;
        uint32_t seconds;
    };
    const Row rows[] = {{0, 2}, {2.5, 150}, {0.5, 30}, {0.999, 59}, {0.01, 0}, {-1, 2}};
    for (const Row& row : rows) {
        Prefs(true, row.minutes);
        FE::StartBatchWhenIdleRef starter(new FE::StartBatchWhenIdle(mQueue, mSlots->Encoder()));
        starter->Arm();
        EXPECT_EQ(starter->GetIdleSeconds(), row.seconds) << row.minutes;
        EXPECT_TRUE(starter->IsActive());
        EXPECT_FALSE(starter->IsIdleTimeOver()) << row.minutes;
        mClock.Advance(row.seconds);
        EXPECT_FALSE(starter->IsIdleTimeOver()) << row.minutes;
        mClock.Advance(0.001);
        EXPECT_TRUE(starter->IsIdleTimeOver()) << row.minutes;
    }
    Prefs(false, 2);
    FE::StartBatchWhenIdleRef off(new FE::StartBatchWhenIdle(mQueue, mSlots->Encoder()));
    off->Arm();
    EXPECT_FALSE(off->IsActive()) << "StartWhenIdle false";
}

// Removing an output leaves the waiting flag, removing a group recounts it
// over the whole queue; pausing stops the count, stopping with waiting
// outputs or a preference change while stopped starts it again.
TEST_F(StartLaterTest, WaitingFlagAndEncoderStates)
{
    Prefs(true, 2);
    const auto a = AddGroup(1);
    const auto b = AddGroup(1);
    Deliver();
    FE::StartBatchWhenIdleRef starter(new FE::StartBatchWhenIdle(mQueue, mSlots->Encoder()));
    mQueue->AddListener(starter.get());
    starter->Arm();
    ASSERT_TRUE(starter->HasWaitingItems());
    Item(b[0])->SetStatus(QVTBatch::kStatusDone);
    auto groupA = mQueue->GetBatchItemGr(a[0].groupID);
    groupA->RemoveBatchItem(a[0].itemID);
    Deliver();
    EXPECT_TRUE(starter->HasWaitingItems()) << "an output's removal changes nothing";
    mQueue->RemoveBatchItemGr(a[0].groupID);
    Deliver();
    EXPECT_FALSE(starter->HasWaitingItems()) << "the group's removal recounts";

    starter->Arm();
    mClock.Advance(30);
    starter->HandleMessage(QVTBatch::BatchEncoderStatusMessage(1));
    EXPECT_FALSE(starter->IsActive());
    mClock.Advance(500);
    EXPECT_FALSE(starter->IsIdleTimeOver());
    starter->HandleMessage(QVTBatch::BatchEncoderStatusMessage(3));
    EXPECT_FALSE(starter->IsActive());
    starter->HandleMessage(QVTBatch::BatchEncoderStatusMessage(0));
    EXPECT_TRUE(starter->IsActive());
    EXPECT_EQ(starter->GetRemainingSeconds(), 120);
    starter->HandleMessage(QVTBatch::BatchEncoderStatusMessage(2));
    EXPECT_FALSE(starter->IsActive());
    starter->HandleMessage(FE::ApplicationPreferenceChanged());
    EXPECT_TRUE(starter->IsActive()) << "the encoder reports 0 again: the preferences restart it";
    starter->HandleMessage(FE::BatchHasNoWaitingEncodingAndPausedItem());
    EXPECT_FALSE(starter->IsActive());
    mQueue->RemoveListener(starter.get());
}

// The countdown in the message line and what restarts it; the queue
// starts at the first periodic update past the time.
TEST_F(StartLaterTest, CountdownInTheWindow)
{
    Prefs(true, 2);
    const auto pairs = AddGroup(2);
    Deliver();
    QVTWindowImpl& window = MakeWindow();
    window.GetBatchUI()->BroadcastQueueState();
    Deliver();
    window.OnIdle();
    EXPECT_EQ(MessageLine(), Countdown(120));
    mClock.Advance(20);
    window.OnIdle();
    EXPECT_EQ(MessageLine(), Countdown(100)) << "1 min 40 sec";
    mClock.Advance(41);
    window.OnIdle();
    EXPECT_EQ(MessageLine(), Countdown(59));

    // Each change restarts the count from the full time.
    auto item = Item(pairs[0]);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"rename", [&] { item->SetOutputFileName(U16(mDir.File("renamed.wav")), false); }},
        {"status", [&] { Item(pairs[1])->SetStatus(QVTBatch::kStatusDone); }},
        {"preset", [&] { item->SetPreset(item->GetPreset(), true); }},
        {"watch folder", [&] { AddWatchFolder("w"); }},
        {"move",
         [&] { QDR::StationUtils::BroadcastMessage(window.GetBatchUI()->GetStationID(), FE::ItemsMovedMsg()); }},
    };
    for (const auto& [name, change] : changes) {
        mClock.Advance(30);
        change();
        Deliver();
        window.OnIdle();
        EXPECT_EQ(MessageLine(), Countdown(120)) << name;
    }

    // A modal window blanks the line; after it the count starts afresh.
    {
        qelui::ui::NodeRef<qelui::ui::OS_Dialog> dialog(new qelui::ui::OS_Dialog(u"modal"));
        qelui::ui::UI_NodeManager::SetModalWindow modal(dialog.get());
        mClock.Advance(30);
        window.OnIdle();
        EXPECT_EQ(MessageLine(), u" ");
        mClock.Advance(500);
        window.OnIdle();
        EXPECT_EQ(MessageLine(), u" ");
    }
    window.OnIdle();
    window.OnIdle();
    EXPECT_EQ(MessageLine(), Countdown(120));

    mClock.Advance(119.6);
    window.OnIdle();
    EXPECT_EQ(MessageLine(), Countdown(0)) << "119.6 of 120 rounds to 0 left";
    EXPECT_EQ(mSlots->Encoder()->GetState(), 0);
    mClock.Advance(0.5);
    window.OnIdle();
    EXPECT_EQ(MessageLine(), u" ");
    EXPECT_NE(mSlots->Encoder()->GetState(), 0) << "the queue was started";
    Deliver();
    EXPECT_FALSE(Access::IdleStarter(window)->IsActive()) << "running suspends the watch";
}

TEST_F(StartLaterTest, NoCountdownWhenOff)
{
    Prefs(false, 2);
    AddGroup(1);
    Deliver();
    QVTWindowImpl& window = MakeWindow();
    window.GetBatchUI()->BroadcastQueueState();
    Deliver();
    mClock.Advance(500);
    window.OnIdle();
    EXPECT_NE(MessageLine().find(u"Queue encoding"), 0u);
    EXPECT_EQ(mSlots->Encoder()->GetState(), 0);
}

// The queue's insert messages carry the places of when they were posted,
// and the queue may change again before they are handled. Once they are,
// a change of any output of the queue restarts the count, and so does one
// of an output added to any group later; no handler ends in an exception.
class IdleStarterQueueChangeTest : public StartLaterTest {
public:
    // Where each output whose rename left the count running stands, as
    // "group.output".
    std::vector<std::string> OutputsNotHeard(FE::StartBatchWhenIdle& starter)
    {
        std::vector<std::string> missed;
        for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g) {
            QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(g);
            for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i) {
                mClock.Advance(30);
                group->GetBatchItem(i)->SetOutputFileName(
                    U16(mDir.File("renamed" + std::to_string(mOutputs++) + ".wav")), false);
                Deliver();
                if (starter.GetRemainingSeconds() != 120)
                    missed.push_back(std::to_string(g) + "." + std::to_string(i));
            }
        }
        return missed;
    }
};

TEST_F(IdleStarterQueueChangeTest, EveryOutputRestartsTheCountOnceTheChangesAreHandled)
{
    using Fixture = IdleStarterQueueChangeTest;
    struct Case {
        const char* name;
        void (*change)(Fixture& t);
    };
    const Case cases[] = {
        // Its outputs were announced before the starter listened to it.
        {"group made whole, then inserted", [](Fixture& t) { t.InsertGroupAtTheFront(); }},
        // Its insert names position 3, where the third group is by then.
        {"group added, then one inserted before it",
         [](Fixture& t) {
             t.Append(2);
             t.InsertGroupAtTheFront();
         }},
        // Its insert names position 3, past the end by then.
        {"group added, then an earlier one removed",
         [](Fixture& t) {
             t.Append(1);
             t.RemoveAt(0);
         }},
        // Its insert names output 1 of group 2, an output listened to already.
        {"output added to the last group, then a group inserted before it",
         [](Fixture& t) {
             t.AddOutputTo(2);
             t.InsertGroupAtTheFront();
         }},
        // Its insert names group 2, past the end by then.
        {"output added to the last group, then an earlier group removed",
         [](Fixture& t) {
             t.AddOutputTo(2);
             t.RemoveAt(0);
         }},
        // Both inserts name the place of the moved block; the moved groups
        // are heard again.
        {"two groups moved below the third, then an output added to each",
         [](Fixture& t) {
             t.Move({0, 1}, 3);
             t.AddOutputTo(1);
             t.AddOutputTo(2);
         }},
        {"groups added around one another and an output to the last",
         [](Fixture& t) {
             t.Append(1);
             t.InsertGroupAtTheFront();
             t.AddOutputTo(4);
             t.RemoveAt(1);
             t.InsertGroupAtTheFront();
         }},
    };
    Prefs(true, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddGroup(1);
        AddGroup(2);
        AddGroup(1);
        Deliver();
        QVTWindowImpl& window = MakeWindow();
        window.GetBatchUI()->BroadcastQueueState();
        Deliver();
        FE::StartBatchWhenIdle& starter = *Access::IdleStarter(window);
        ASSERT_TRUE(starter.IsActive());

        const size_t escaped = QDR::UILoop::EscapedExceptionCount();
        c.change(*this);
        Deliver();
        EXPECT_EQ(QDR::UILoop::EscapedExceptionCount(), escaped);
        EXPECT_EQ(OutputsNotHeard(starter), std::vector<std::string>{});
        // Every group is listened to: an output added to it later is heard.
        for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g)
            AddOutputTo(g);
        Deliver();
        EXPECT_EQ(OutputsNotHeard(starter), std::vector<std::string>{});
        EXPECT_EQ(QDR::UILoop::EscapedExceptionCount(), escaped);

        Release();
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
    }
}

TEST(DelayText, Parser)
{
    struct Row {
        const char16_t* text;
        uint32_t ms;
    };
    const Row rows[] = {
        {u"15 minute(s)", 900000},
        {u"2 hour(s)", 7200000},
        {u"90", 5400000},
        {u"3h", 10800000},
        {u"1.5 hours", 60000},
        {u"  45 minute(s)", 2700000},
        {u"    5", 300000},
        {u"2 Hours", 7200000},
        {u"5 ", 300000},
        {u"\t7\th", 25200000},
        {u"abc", 0},
        {u"", 0},
        {u"1200 hours", 4294967294u},
        {u"99999999999999999999", 4294967294u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FE::ParseDelayText(row.text), row.ms) << zereviz::utility::UTF16to8(row.text);
}

// A usage service that has no log channel open records nothing, and the
// accepted delay is still kept.
class ChannelLessUsageService : public QDR::ObjectImpl<ChannelLessUsageService, QVT::Frontend::IUsageLogging> {
public:
    QVT::Frontend::IUsageLogChannel* GetCurrentChannel() override { return nullptr; }
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
    {
        out = QDR::InterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<ChannelLessUsageService>());
    }
};

TEST_F(StartLaterTest, DelayedStartWithoutALogChannel)
{
    ASSERT_EQ(QDR::ClassFactory::RegisterQDRClass(QVT::Frontend::kUsageLoggingClassID, "kUsageLogging",
                                                  "ChannelLessUsageService", &ChannelLessUsageService::Create,
                                                  QDR::QDRGetClassCategories),
              QDR::kSuccess);
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("DelayedStart", true);
    AddGroup(1);
    Deliver();
    QVTWindowImpl& window = MakeWindow();
    UIDriver::QueueModalScript(
        [](qelui::ui::OS_Dialog& d) {
            UIDriver::SelectItem(d, "UI_PopupTime", 0);
            UIDriver::Click(d, "UI_TextButtonOK");
        },
        "DelayedStartDialog");
    EXPECT_NO_THROW(window.ExecuteCommand(50003));
    EXPECT_EQ(Access::DelayedStartDelay(window), 900000u);
    EXPECT_EQ(mSlots->Encoder()->GetState(), 0);
}

// Start Queue with "DelayedStart" on: the dialog, the usage event, the
// delay kept only on OK and the start at the first update past it.
TEST_F(StartLaterTest, DelayedStart)
{
    RegisterUsageService();
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    AddGroup(1);
    Deliver();
    QVTWindowImpl& window = MakeWindow();
    EXPECT_EQ(Access::DelayedStartDelay(window), uint32_t(-1));

    // Missing: at once, the line blanked first.
    Control<qelui::controls::UI_StaticText>("UI_StaticText_Message_Value").SetValue(u"old");
    window.ExecuteCommand(50003);
    EXPECT_EQ(MessageLine(), u"");
    EXPECT_NE(mSlots->Encoder()->GetState(), 0);
    mSlots->Encoder()->Stop(false);
    Deliver();

    prefs.SetBoolValue("DelayedStart", true);
    std::vector<std::u16string> items;
    UIDriver::QueueModalScript(
        [&](qelui::ui::OS_Dialog& d) {
            auto& popup = UIDriver::FindAs<qelui::controls::UI_Popup>(d, "UI_PopupTime");
            for (const auto& item : popup.GetItems())
                items.push_back(item.text);
            EXPECT_EQ(popup.GetPopupType(), 1);
            EXPECT_EQ(UIDriver::FindAs<qelui::controls::UI_Checkbox>(d, "UI_CheckboxStartImmediately").GetValue(), 0);
            UIDriver::SelectItem(d, "UI_PopupTime", 4);
            UIDriver::Click(d, "UI_TextButtonOK");
        },
        "DelayedStartDialog");
    window.ExecuteCommand(50003);
    EXPECT_EQ(items, (std::vector<std::u16string>{u"15 minute(s)", u"30 minute(s)", u"45 minute(s)", u"1 hour(s)",
                                                  u"2 hour(s)"}));
    EXPECT_EQ(Access::DelayedStartDelay(window), 7200000u);
    std::u16string stored;
    prefs.GetStringValue("DelayStartTime", stored);
    EXPECT_EQ(stored, u"2 hour(s)");
    EXPECT_EQ(UsageRecorder::Pairs().size(), 1u);

    // Cancel changes neither the queue nor the pending delay.
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& d) { UIDriver::Click(d, "UI_TextButtonCancel"); },
                               "DelayedStartDialog");
    window.ExecuteCommand(50003);
    EXPECT_EQ(Access::DelayedStartDelay(window), 7200000u);
    EXPECT_EQ(UsageRecorder::Pairs().size(), 2u) << "one event per dialog shown";
    EXPECT_EQ(UsageRecorder::Pairs()[1], (std::pair<std::string, std::string>{"Feature", "DelayedStart"}));

    mClock.Advance(7199.999);
    window.OnIdle();
    EXPECT_EQ(mSlots->Encoder()->GetState(), 0);
    mClock.Advance(0.002);
    window.OnIdle();
    EXPECT_NE(mSlots->Encoder()->GetState(), 0) << "started past 7,200,000 ms";
    EXPECT_EQ(Access::DelayedStartDelay(window), uint32_t(-1));
    mSlots->Encoder()->Stop(false);
    Deliver();

    // Ticked: this run still waits, the next Start Queue starts at once.
    UIDriver::QueueModalScript(
        [](qelui::ui::OS_Dialog& d) {
            EXPECT_EQ(UIDriver::FindAs<qelui::controls::UI_Popup>(d, "UI_PopupTime").GetValueString(), u"2 hour(s)");
            UIDriver::SelectItem(d, "UI_PopupTime", 0);
            UIDriver::SetCheck(d, "UI_CheckboxStartImmediately", true);
            UIDriver::Click(d, "UI_TextButtonOK");
        },
        "DelayedStartDialog");
    window.ExecuteCommand(50003);
    EXPECT_EQ(Access::DelayedStartDelay(window), 900000u);
    EXPECT_EQ(mSlots->Encoder()->GetState(), 0);
    bool delayed = true;
    prefs.GetBoolValue("DelayedStart", delayed);
    EXPECT_FALSE(delayed);
    const size_t runs = UIDriver::GetLog().size();
    window.ExecuteCommand(50003);
    EXPECT_NE(mSlots->Encoder()->GetState(), 0);
    for (size_t i = runs; i < UIDriver::GetLog().size(); ++i)
        EXPECT_NE(UIDriver::GetLog()[i].kind, LogEntry::Kind::ModalRun);
    EXPECT_EQ(Access::DelayedStartDelay(window), uint32_t(-1));
}

// The dialog grows by the whole units its box's text lacks.
TEST_F(StartLaterTest, DialogWidensForTheBoxText)
{
    MakeWindow();
    float plain = 0;
    {
        FE::DelayedStartDialog dialog(Window());
        plain = dialog.UI_GetLocalRectF(true).width;
    }
    EXPECT_EQ(plain, 294.0f);
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Start encoding immediately next time", 300.4f);
    qelui::ui::NodeRef<FE::DelayedStartDialog> dialog(new FE::DelayedStartDialog(Window()));
    const float box = UIDriver::FindAs<qelui::controls::UI_Checkbox>(*dialog, "UI_CheckboxStartImmediately")
                          .UI_GetRecommendedSize()
                          .width;
    EXPECT_EQ(dialog->UI_GetLocalRectF(true).width, 294.0f + std::ceil(box - 257.0f));
    EXPECT_GT(dialog->UI_GetLocalRectF(true).width, 294.0f);
}

TEST_F(StartLaterTest, LayoutPassesTheSchema)
{
    if (std::string(QVT_XMLLINT).empty())
        GTEST_SKIP() << "xmllint is not installed";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FE::GetModuleResourceManager()->GetBinary("xml", "DelayedStartDialog", bytes));
    const std::string path = mDir.File("DelayedStartDialog.xml");
    std::ofstream(path) << std::string(bytes.begin(), bytes.end());
    const std::string command =
        std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" + path + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace
} // namespace qstest
