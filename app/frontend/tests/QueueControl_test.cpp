// The main window's queue control: the encoder's states on the buttons, the
// menu and the command flags, the log notices, the stop question, the
// message line, high-priority encodes and the selection-driven states.
#include "FrameKit/FrameKit.h"
#include "QueueViewMessages.h"
#include "WindowTestSupport.h"
#include "batch/BatchEncoder.h"

namespace qstest {
namespace {

using qelui::dialogs::kButtonCancel;
using qelui::dialogs::kButtonNo;
using qelui::dialogs::kButtonYes;
namespace FE = QVT::Frontend;

class QueueControlTest : public WindowTest {
protected:
    void State(int32_t state) { Window()->ReceiveMessage(QVTBatch::BatchEncoderStatusMessage(state)); }
    std::string Buttons()
    {
        auto text = [](qelui::controls::UI_TextButton& b) {
            return zereviz::utility::UTF16to8(b.GetText()) + (b.IsDisabled() ? " (off)" : " (on)");
        };
        return text(Button("UI_TextButton_StopQ")) + " | " + text(Button("UI_TextButton_Pause"));
    }
    std::string QueueFlags() { return Rule(50003) + Rule(50127) + Rule(50004); }
    std::string SelectionState()
    {
        std::string s;
        for (const char* id : {"UI_TextButton_Remove", "UI_TextButton_Duplicate", "UI_TextButton_Settings"})
            s += Button(id).IsDisabled() ? "-" : "+";
        s += " ";
        for (int32_t command : {50049, 50046, 50047, 50048, 50051})
            s += Rule(command);
        return s;
    }
};

// Each encoder state as the table gives it; state 3 changes nothing.
TEST_F(QueueControlTest, EncoderStates)
{
    MakeWindow();
    Window()->ReceiveMessage(FE::BatchHasWaitingItemButNoEncodingAndPausedItem());
    struct Row {
        int32_t state;
        const char* buttons;
        const char* menuEntry;
        const char* flags;
    };
    const Row rows[] = {
        {2, "Stop Queue (on) | Pause (on)", "Stop Queue:50127", "011"},
        {1, "Stop Queue (on) | Continue (on)", "Stop Queue:50127", "011"},
        {3, "Stop Queue (on) | Continue (on)", "Stop Queue:50127", "011"},
        {2, "Stop Queue (on) | Pause (on)", "Stop Queue:50127", "011"},
        {0, "Start Queue (on) | Pause (off)", "Start Queue:50003", "000"},
    };
    for (const Row& row : rows) {
        State(row.state);
        EXPECT_EQ(Buttons(), row.buttons) << row.state;
        EXPECT_EQ(FileMenu(),
                  (std::vector<std::string>{"Add Source...:50001", row.menuEntry, "Stop Current File:50004"}))
            << row.state;
        EXPECT_EQ(QueueFlags(), row.flags) << row.state;
    }
    // Stopped, Start Queue waits for the view's report of waiting outputs.
    Window()->ReceiveMessage(FE::BatchHasWaitingItemButNoEncodingAndPausedItem());
    EXPECT_EQ(QueueFlags(), "100");
}

// The four notices, each after an empty line, exactly when they are due: a
// resume from pause with the Start/Stop button enabled writes nothing, a
// start with it disabled writes the resumed line.
TEST_F(QueueControlTest, LogNotices)
{
    MakeWindow();
    Window()->ReceiveMessage(FE::BatchHasWaitingItemButNoEncodingAndPausedItem());
    State(2); // started
    State(1); // paused
    State(2); // resumed with the button enabled: the entry is already replaced
    State(3);
    State(0); // stopped
    Window()->ReceiveMessage(FE::BatchHasNoWaitingEncodingAndPausedItem());
    ASSERT_TRUE(Button("UI_TextButton_StopQ").IsDisabled());
    State(2); // resumed
    const std::string log = LogText();
    std::vector<std::string> notices;
    size_t at = 0;
    while ((at = log.find("Queue ", at)) != std::string::npos) {
        const size_t end = log.find_first_of("\r\n", at);
        notices.push_back(log.substr(at, end - at));
        // An empty line before the stamped line.
        const size_t lineStart = log.rfind('\n', at);
        ASSERT_NE(lineStart, std::string::npos);
        ASSERT_GE(lineStart, 3u);
        EXPECT_EQ(log.substr(lineStart - 3, 4), "\r\n\r\n") << "no empty line before " << notices.back();
        at = end;
    }
    EXPECT_EQ(notices, (std::vector<std::string>{"Queue Started", "Queue Paused", "Queue Stopped", "Queue Resumed"}));
}

// The stop question: Yes lets the current output finish, No stops at once,
// Cancel and the close box leave everything as it was; without the
// warning the queue stops at once.
TEST_F(QueueControlTest, StopQuestion)
{
    struct Row {
        const char* name;
        bool warn;
        uint32_t answer;
        int32_t stateAfter;
        bool finishFirst;
    };
    // Only a completion clears the finish-first choice: Yes comes last.
    const Row rows[] = {
        {"No", true, kButtonNo, 3, false},  {"Cancel", true, kButtonCancel, 2, false}, {"close box", true, 0, 2, false},
        {"no warning", false, 0, 3, false}, {"Yes", true, kButtonYes, 2, true},
    };
    MakeWindow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UIDriver::Reset();
        QVT::foundation::CPreferences::GetInstance().SetBoolValue("WarnOnRemove", row.warn);
        mSlots->Encoder()->SetState(2);
        if (row.warn)
            UIDriver::QueueMessageBoxAnswer(row.answer);
        Button("UI_TextButton_StopQ").SetDisabled(false);
        UIDriver::Click(*Window(), "UI_TextButton_StopQ");
        EXPECT_EQ(MessageBoxes().size(), row.warn ? 1u : 0u);
        if (row.warn) {
            ASSERT_EQ(MessageBoxes()[0].buttons, kButtonYes | kButtonNo | kButtonCancel);
            EXPECT_EQ(MessageBoxes()[0].texts[0],
                      u"You have chosen to stop the encoding queue. Would you like to finish the current file before "
                      u"the queue stops?");
        }
        EXPECT_EQ(mSlots->Encoder()->GetState(), row.stateAfter);
        EXPECT_EQ(Access::StopAfterCurrentFile(*Window()), row.finishFirst);
    }
    // The flag stops the queue at the next completion.
    mSlots->Encoder()->SetState(2);
    Window()->ReceiveMessage(QVTBatch::EncodeCompleteMessage());
    EXPECT_EQ(mSlots->Encoder()->GetState(), 3);
    EXPECT_FALSE(Access::StopAfterCurrentFile(*Window()));
    mSlots->Encoder()->SetState(0);
}

// The message line: which output row of how many encodes, or a blank.
TEST_F(QueueControlTest, MessageLine)
{
    AddWatchFolder("a");
    AddWatchFolder("b");
    const auto pairs = AddGroup(3);
    Deliver();
    MakeWindow();
    auto& encoder = *mSlots->Encoder();
    struct Row {
        int32_t state;
        int encodingOutput; // -1 none
        int32_t status;
        const char16_t* text;
    };
    const Row rows[] = {
        {2, -1, 0, u" "},
        {2, 1, QVTBatch::kStatusEncoding, u"Encoding item 2 of 3"},
        {1, 1, QVTBatch::kStatusPaused, u"Encoding item 2 of 3"},
        {0, 1, QVTBatch::kStatusPaused, u" "},
    };
    for (const Row& row : rows) {
        if (row.encodingOutput >= 0)
            Item(pairs[size_t(row.encodingOutput)])->SetStatus(row.status);
        Deliver();
        encoder.SetState(row.state);
        Window()->ReceiveMessage(FE::ItemAddedToBatch());
        EXPECT_EQ(MessageLine(), row.text) << row.state << " " << row.encodingOutput;
    }
    Item(pairs[1])->SetStatus(QVTBatch::kStatusStopped);
    encoder.SetState(0);
}

// A high-priority output shows the notice in its colour beside the picture
// and refuses both buttons and the three commands until it completes;
// then everything is as before. Removing the last row refuses starting.
TEST_F(QueueControlTest, HighPriorityAndLastRow)
{
    const auto pairs = AddGroup(1);
    Deliver();
    MakeWindow();
    Window()->ReceiveMessage(FE::BatchHasEncodingItem());
    const std::string before = Buttons() + " " + QueueFlags();
    auto item = Item(pairs[0]);
    item->SetPriority(1);
    mSlots->Encoder()->SetState(2);
    Window()->ReceiveMessage(QVTBatch::NewItemEncodeStartedMessage(item));
    Window()->ReceiveMessage(QVTBatch::EncodingItemProgressMessage(0.1f));
    EXPECT_EQ(Buttons() + " " + QueueFlags(), "Start Queue (off) | Pause (off) 000");
    auto& text = Control<qelui::controls::UI_StaticText>("UI_StaticText_Message_Value");
    EXPECT_EQ(text.GetValue(), u"High priority encode in progress, current encode will resume");
    EXPECT_EQ(text.GetTextColor(false), (qelui::paintrig::Color{0.6f, 0, 0, 0.7f}));
    EXPECT_EQ(text.UI_GetLocalRectF(true).left, 20.0f);
    auto& image = Control<qelui::controls::UI_StaticImage>("UI_StaticImage_Message");
    EXPECT_TRUE(image.UI_IsShown());
    EXPECT_TRUE(image.GetImage()) << "the error picture";
    Window()->ReceiveMessage(QVTBatch::EncodeCompleteMessage());
    EXPECT_EQ(Buttons() + " " + QueueFlags(), before);
    EXPECT_EQ(text.UI_GetLocalRectF(true).left, 0.0f);
    EXPECT_FALSE(image.UI_IsShown());
    item->SetPriority(0);
    mSlots->Encoder()->SetState(0);

    Window()->ReceiveMessage(FE::BatchHasWaitingItemButNoEncodingAndPausedItem());
    ASSERT_FALSE(Button("UI_TextButton_StopQ").IsDisabled());
    mQueue->RemoveAt(0);
    Deliver();
    EXPECT_TRUE(Button("UI_TextButton_StopQ").IsDisabled());
    EXPECT_EQ(Rule(50003) + Rule(50127), "00");
}

// The selection messages as the view sends them, to the three buttons and
// the five flags (Remove, Reset Status, Skip, Duplicate, Settings).
TEST_F(QueueControlTest, SelectionStates)
{
    AddWatchFolder("w");
    const auto waiting = AddGroup(1);
    const auto done = AddGroup(1);
    const auto encoding = AddGroup(1);
    Deliver();
    Item(done[0])->SetStatus(QVTBatch::kStatusDone);
    Item(encoding[0])->SetStatus(QVTBatch::kStatusEncoding);
    Deliver();
    MakeWindow();
    auto* view = Window()->GetBatchUI();
    struct Row {
        const char* name;
        std::vector<size_t> rows;
        const char* state;
    };
    const Row rows[] = {
        {"nothing", {}, "--- 00000"},
        {"a watch folder", {0}, "+-- 11100"},
        {"the encoding output", {3}, "-+- 00010"},
        {"one editable waiting output", {1}, "+++ 10111"},
        {"one done output", {2}, "++- 11010"},
        {"waiting and done", {1, 2}, "+++ 11111"},
    };
    for (const Row& row : rows) {
        view->SelectAllRows(false, true);
        size_t n = 0;
        for (size_t r : row.rows)
            view->SelectRow(view->GetRow(r).get(), true, true, ++n == row.rows.size());
        Deliver();
        EXPECT_EQ(SelectionState(), row.state) << row.name;
    }
    Item(encoding[0])->SetStatus(QVTBatch::kStatusWaiting);
}

} // namespace
} // namespace qstest

namespace qstest {
namespace {

// The real encoder with the preview's calls under the test's control: it
// exports video, counts the preview drawings and hands out the frame and
// the current item the test sets.
class PreviewEncoder : public QDR::ObjectImpl<PreviewEncoder, QVTBatch::IBatchEncoder> {
public:
    explicit PreviewEncoder(QVTBatch::IBatchEncoderRef real) : mReal(std::move(real)) {}
    QDR::Result Start() override { return mReal->Start(); }
    QDR::Result Pause() override { return mReal->Pause(); }
    QDR::Result Stop(bool keep) override { return mReal->Stop(keep); }
    QDR::Result StopCurrentItem() override { return mReal->StopCurrentItem(); }
    int32_t GetState() override { return 2; }
    QVTBatch::IBatchItemRef GetCurrentItem() override { return current; }
    float GetProgress() override { return 0; }
    Zq::ExporterModuleList& GetExporterModules(Zq::ExporterModuleList& m) override
    {
        return mReal->GetExporterModules(m);
    }
    void Reserved() override {}
    void RenderPreviewFrame(const QVTBatch::Rect32& rect, double par) override
    {
        ++renders;
        lastRect = rect;
        lastPixelAspect = par;
    }
    QDR::InterfaceRef<QDR::QDRUnknown> GetPreviewFrame() override { return frame; }
    QVTBatch::Rect32 GetFirstPreviewBounds() override { return {}; }
    QVTBatch::Rect32 GetSecondPreviewBounds() override { return {}; }
    void GetWorkArea(qelmediatypes::TickTime& in, qelmediatypes::TickTime& out) override
    {
        mReal->GetWorkArea(in, out);
    }
    QDR::Result GetOutputSummary(std::u16string& a, std::u16string& b, std::u16string& c, std::u16string& v,
                                 std::u16string& au, std::u16string& br) override
    {
        return mReal->GetOutputSummary(a, b, c, v, au, br);
    }
    bool GetExportAudio() override { return true; }
    bool GetExportVideo() override { return true; }
    Zq::SDKErrors::Event GetLastEvent() override { return mReal->GetLastEvent(); }
    void AddListener(QDR::Listener* l) override { mReal->AddListener(l); }
    void RemoveListener(QDR::Listener* l) override { mReal->RemoveListener(l); }
    std::function<void()> GetProgressCallback() override { return mReal->GetProgressCallback(); }
    QDR::InterfaceRef<QVTBatch::IBatchEncoder> GetSelf() override
    {
        return QDR::InterfaceRef<QVTBatch::IBatchEncoder>(this);
    }
    void SetBatch(QVTBatch::IBatchRef batch) override { mReal->SetBatch(std::move(batch)); }
    void SetState(int32_t state) override { mReal->SetState(state); }

    int renders = 0;
    QVTBatch::Rect32 lastRect{};
    double lastPixelAspect = 0;
    QDR::InterfaceRef<QDR::QDRUnknown> frame;
    QVTBatch::IBatchItemRef current;

private:
    QVTBatch::IBatchEncoderRef mReal;
};

// At most 15 drawings a second while progress comes 100 times, over the
// preview's rectangle at square pixels; none for a priority output; a new
// frame flags the preview and invalidates it.
TEST_F(QueueControlTest, ThrottledPreview)
{
    TestClock clock;
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("DisplayPreview", true);
    const auto pairs = AddGroup(1);
    Deliver();
    QVTWindowImpl& window = MakeWindow();
    auto encoder = QDR::MakeObject<PreviewEncoder>(mSlots->Encoder());
    QVT::Frontend::SetMainWindowSlots(mSlots->Factory(), mQueue, QVTBatch::IBatchEncoderRef(encoder.Get_NoThrow()),
                                      mManager, qelui::ui::UI_NodeRef(mSlots->Window()));
    encoder->current = Item(pairs[0]);
    window.ReceiveMessage(QVTBatch::BatchEncoderStatusMessage(2)); // starts the preview watch
    for (int i = 0; i < 100; ++i) {
        clock.Advance(0.01);
        window.ReceiveMessage(QVTBatch::EncodingItemProgressMessage(float(i) / 100));
    }
    EXPECT_GT(encoder->renders, 0);
    EXPECT_LE(encoder->renders, 15);
    const auto preview = Control<qelui::ui::UI_SubView>("UI_SubView_Preview").UI_GetLocalRectF(false);
    EXPECT_EQ(encoder->lastRect,
              (QVTBatch::Rect32{0, 0, int32_t(std::ceil(preview.width)), int32_t(std::ceil(preview.height))}));
    EXPECT_EQ(encoder->lastPixelAspect, 1.0);

    // A new frame: flagged, and the preview is invalidated.
    FK::VideoFrameRef frame;
    ASSERT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, 4, 2, {}, true, true), 0);
    encoder->frame = QDR::InterfaceRef<QDR::QDRUnknown>(frame.Get_NoThrow());
    Access::PreviewNeedsRefresh(window) = false;
    const size_t invalidated = mSlots->Window()->GetInvalidateCount();
    window.ReceiveMessage(QVTBatch::EncodingItemProgressMessage(0.5f));
    EXPECT_TRUE(Access::PreviewNeedsRefresh(window));
    EXPECT_GT(mSlots->Window()->GetInvalidateCount(), invalidated);

    // A priority output is never previewed.
    Item(pairs[0])->SetPriority(1);
    const int before = encoder->renders;
    for (int i = 0; i < 100; ++i) {
        clock.Advance(0.01);
        window.ReceiveMessage(QVTBatch::EncodingItemProgressMessage(float(i) / 100));
    }
    EXPECT_EQ(encoder->renders, before);
    EXPECT_FALSE(Access::PreviewNeedsRefresh(window));
    Item(pairs[0])->SetPriority(0);
    encoder->current = nullptr;
    encoder->frame = nullptr;
    QVT::Frontend::SetMainWindowSlots(mSlots->Factory(), mQueue, mSlots->Encoder(), mManager,
                                      qelui::ui::UI_NodeRef(mSlots->Window()));
}

} // namespace
} // namespace qstest
