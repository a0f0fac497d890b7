#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "QueueViewSupport.h"
#include "appground/LogFile.h"
#include "batch/BatchItem.h"
#include "qelui/paintrig/RecordingSurface.h"

namespace qstest {
namespace {

using QVT::Frontend::BatchItem;
using QVT::Frontend::BatchUI;
namespace fs = std::filesystem;

class QueueRowsTest : public QueueViewTest {
protected:
    // The view with one output row (row 0) over a fresh group.
    BatchItem* OneRow(uint32_t clientApp = 0)
    {
        MakeView();
        QVTBatch::IBatchItemGroupRef group;
        EXPECT_GE(mSlots->Factory()->CreateBatchItemGroup(U16(mWav), group), 0);
        group->SetClientApp(clientApp);
        auto item = mSlots->Factory()->CreateBatchItem(group, mWave, U16(mDir.File("row.wav")), {}, {}, 0, {}, {});
        EXPECT_GE(group->Add(item), 0);
        EXPECT_GE(mQueue->Add(group), 0);
        Deliver();
        mPair = {group->GetBatchItemGrId(), item->GetBatchItemId()};
        return OutputRow(0);
    }
    void SetStatus(int32_t status)
    {
        Item(mPair)->SetStatus(status);
        Deliver();
    }
    // The controls in the row's Status cell.
    std::vector<qelui::ui::UI_Node*> StatusCell(BatchItem* row)
    {
        std::vector<qelui::ui::UI_Node*> children;
        qelui::ui::UI_Node* cell = row->GetCellView(size_t(mView->GetColumnIndex(BatchUI::StatusColumn)));
        for (size_t i = 0; i < cell->UI_GetChildCount(); ++i)
            children.push_back(cell->UI_GetChild(i));
        return children;
    }
    static std::vector<bool> Disabled(BatchItem* row)
    {
        std::vector<bool> out;
        for (qelui::ui::UI_Node* c : std::initializer_list<qelui::ui::UI_Node*>{
                 row->GetFormatPopup(), row->GetPresetHotText(), row->GetProjectHotText(), row->GetProjectPopup(),
                 row->GetPresetPopup(), row->GetOutputHotText()})
            out.push_back(c->IsDisabled());
        return out;
    }

    ItemIDPair mPair;
};

const std::vector<bool> kAllEnabled(6, false);
const std::vector<bool> kAllDisabled(6, true);

// A row follows its output's statuses: texts for Waiting, Skip, Encoding
// and Paused, the pictures for Done, Failed and Stopped with their tooltips,
// the controls enabled only while Waiting, and the queue state after each
// change; an equal status changes nothing.
TEST_F(QueueRowsTest, StatusesAsATable)
{
    BatchItem* row = OneRow();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->IsVisible());
    QDR::QueryInterfaceRef<QVTBatch::BatchItem>(Item(mPair))->SetLastEvent({2, u"Export failed", u"The disk is full"});
    struct Step {
        int32_t status;
        bool icon;
        const char16_t* text;    // the status text afterwards
        const char16_t* tooltip; // the icon's, for icon statuses
        bool disabled;
        size_t queueStates; // queue-state messages broadcast
    };
    const Step steps[] = {
        {QVTBatch::kStatusEncoding, false, u" Encoding ", nullptr, true, 1},
        {QVTBatch::kStatusDone, true, u" Encoding ", u" Encoding completed successfully ", true, 1},
        {QVTBatch::kStatusFailed, true, u" Encoding ", u"The disk is full", true, 1},
        {QVTBatch::kStatusFailed, true, u" Encoding ", u"The disk is full", true, 0},
        {QVTBatch::kStatusWaiting, false, u" Waiting ", nullptr, false, 1},
        {QVTBatch::kStatusSkip, false, u" Skip ", nullptr, true, 1},
        {QVTBatch::kStatusPaused, false, u" Paused ", nullptr, true, 1},
        {QVTBatch::kStatusStopped, true, u" Paused ", u" Encoding stopped by user ", true, 1},
    };
    auto queueStates = [this] {
        return mRecorder.Count("BatchHasEncodingItem") +
                           mRecorder.Count("BatchHasWaitingItemButNoEncodingAndPausedItem") +
                           mRecorder.Count("BatchHasNoWaitingEncodingAndPausedItem") +
                           mRecorder.Count("BatchHasNoSelectedItems") +
                           mRecorder.Count("SelectedWaitingItem(true, false)") +
                           mRecorder.Count("SelectedWaitingItem(false, true)") +
                           mRecorder.Count("SelectedWaitingItem(false, false)") >
                       0
                   ? size_t(1)
                   : size_t(0);
    };
    for (const Step& s : steps) {
        mRecorder.names.clear();
        SetStatus(s.status);
        EXPECT_EQ(row->GetStoredStatus(), s.status);
        EXPECT_EQ(row->GetStatusText()->GetValue(), s.text) << s.status;
        const auto cell = StatusCell(row);
        ASSERT_EQ(cell.size(), 1u) << s.status;
        EXPECT_EQ(cell[0], s.icon ? static_cast<qelui::ui::UI_Node*>(row->GetStatusIcon())
                                  : static_cast<qelui::ui::UI_Node*>(row->GetStatusText()))
            << s.status;
        if (s.tooltip) {
            EXPECT_EQ(row->GetStatusIcon()->UI_GetToolTip(), s.tooltip) << s.status;
            EXPECT_EQ(row->GetStatusIcon()->UI_GetToolTipWidth(), 400) << s.status;
        }
        EXPECT_EQ(Disabled(row), s.disabled ? kAllDisabled : kAllEnabled) << s.status;
        EXPECT_EQ(queueStates(), s.queueStates) << s.status;
    }
}

// The status picture follows the stored status when it is drawn, from the
// library's own pictures; a click on it opens the log for Done and the
// error log for Failed.
TEST_F(QueueRowsTest, StatusPicturesAndTheirClicks)
{
    BatchItem* row = OneRow();
    for (int32_t status : {QVTBatch::kStatusDone, QVTBatch::kStatusFailed, QVTBatch::kStatusStopped}) {
        SetStatus(QVTBatch::kStatusWaiting);
        SetStatus(status);
        auto picture = row->GetStatusIcon()->RequestPicture();
        ASSERT_TRUE(picture) << status;
        EXPECT_EQ(picture->GetWidth(), 16);
    }
    const std::string script = mDir.File("opener.sh");
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")/opened.txt\"\n"
                             "{ for a in \"$@\"; do echo \"$a\"; done; } > \"$out.tmp\"\n"
                             "mv \"$out.tmp\" \"$out\"\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("QVT_OPEN_COMMAND", script.c_str(), 1);
    auto opened = [this] {
        const std::string path = mDir.File("opened.txt");
        // A watchdog for the child, not a time limit on the test.
        for (int i = 0; i < 30000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        in.close();
        fs::remove(path);
        return line;
    };
    auto* log = QVT::foundation::LogFile::GetInstance();
    struct Click {
        int32_t status;
        std::string path;
    };
    for (const Click& c : {Click{QVTBatch::kStatusDone, zereviz::utility::UTF16to8(log->GetLogFilePath())},
                           Click{QVTBatch::kStatusFailed, zereviz::utility::UTF16to8(log->GetErrorLogFilePath())}}) {
        SetStatus(QVTBatch::kStatusWaiting);
        SetStatus(c.status);
        row->GetStatusIcon()->UserClick();
        EXPECT_EQ(opened(), c.path) << c.status;
    }
    unsetenv("QVT_OPEN_COMMAND");
}

// The source cell: a group from client application 2 shows its picture and
// moves the text 20 to the right; the tooltip adds only the summaries there
// are (a WAV source has audio alone).
TEST_F(QueueRowsTest, SourceCell)
{
    BatchItem* row = OneRow(2);
    ASSERT_NE(row->GetSourceIcon(), nullptr);
    EXPECT_TRUE(row->GetSourceIcon()->GetImage());
    EXPECT_EQ(row->GetSourceText()->UI_GetLocalRectF(true).left, 20);
    EXPECT_EQ(row->GetSourceIcon()->UI_GetLocalRectF(true), (qelui::ui::Rect{0, 2.5f, 16, 16}));
    DropView();
    while (mQueue->GetBatchItemGrCount() > 0)
        mQueue->RemoveAt(0);
    Deliver();

    BatchItem* plain = OneRow(0);
    EXPECT_EQ(plain->GetSourceIcon(), nullptr);
    EXPECT_EQ(plain->GetSourceText()->UI_GetLocalRectF(true).left, 0);
    // The tooltip: the text, then each summary there is on its own line.
    zereviz::UTF16String video, audio;
    plain->GetGroup()->GetSummaries(video, audio);
    zereviz::UTF16String expected = U16(mWav);
    if (!video.empty())
        expected += u"\nVideo:" + video;
    if (!audio.empty())
        expected += u"\nAudio:" + audio;
    EXPECT_EQ(plain->GetSourceText()->UI_GetToolTip(), expected);
    EXPECT_EQ(plain->GetSourceText()->UI_GetToolTipWidth(), 1500);
}

// Each client application shows its own picture from the module's images.
TEST_F(QueueRowsTest, ClientApplicationPictures)
{
    for (const auto& [app, picture] :
         {std::pair<uint32_t, const char*>{1, "CWL_AppIcon"}, {2, "KF_AppIcon"}, {3, "Discwell_AppIcon"}}) {
        BatchItem* row = OneRow(app);
        ASSERT_NE(row->GetSourceIcon(), nullptr) << picture;
        const auto shown = row->GetSourceIcon()->GetImage();
        const auto expected = QVT::Frontend::GetModuleImageCache()->GetImage(
            row->GetSourceIcon()->UI_GetDrawSupplier(), QVT::Frontend::GetModuleResourceManager(), picture);
        ASSERT_TRUE(expected) << picture;
        EXPECT_EQ(shown.Get(), expected.Get()) << picture;
        DropView();
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
    }
}

// The row's texts shorten in the middle (2), so a long path keeps both its
// start and its file name, and their tooltips hold the whole: the preset,
// the project, the output name, and the source name.
TEST_F(QueueRowsTest, HotTextTruncations)
{
    BatchItem* row = OneRow();
    EXPECT_EQ(row->GetProjectHotText()->GetTextTruncation(), 2);
    EXPECT_EQ(row->GetSourceText()->GetTruncation(), 2);
    const auto source = row->GetSourceText()->GetValue();
    EXPECT_EQ(row->GetSourceText()->UI_GetToolTip().substr(0, source.size()), source);
    EXPECT_EQ(row->GetOutputHotText()->UI_GetToolTip(), row->GetOutputHotText()->GetText());
    auto surface = paintrig::Make<qelui::paintrig::RecordingSurface>();
    paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);
    for (const auto& [text, truncation] :
         {std::pair<QVT::Frontend::HotTextButtonWithTruncation*, int32_t>{row->GetPresetHotText(), 2},
          {row->GetOutputHotText(), 2}}) {
        surface->ClearCalls();
        ASSERT_FALSE(text->GetText().empty());
        text->UI_Draw(draw);
        ASSERT_FALSE(surface->GetCalls().empty());
        EXPECT_EQ(surface->GetCalls()[0].kind, paintrig::DrawCall::Kind::DrawString);
        EXPECT_EQ(surface->GetCalls()[0].text, text->GetText());
        EXPECT_EQ(surface->GetCalls()[0].truncation, truncation);
    }
}

// A row out of the viewport keeps its status and texts but touches no cell.
TEST_F(QueueRowsTest, RowOutsideTheViewport)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(20);
    Deliver();
    BatchItem* last = OutputRow(19);
    ASSERT_FALSE(last->IsVisible());
    ASSERT_EQ(last->GetItem()->GetBatchItemId(), pairs[0].itemID);
    Item(pairs[0])->SetStatus(QVTBatch::kStatusSkip);
    Deliver();
    EXPECT_EQ(last->GetStoredStatus(), QVTBatch::kStatusSkip);
    EXPECT_EQ(last->GetStatusText()->GetValue(), u" Skip ");
    EXPECT_EQ(last->GetStatusText()->UI_GetParentNode(), nullptr);
}

// A watch folder's row shows " Waiting " while watched and " Skip " with
// its four controls disabled once watching stops.
TEST_F(QueueRowsTest, WatchFolderStatus)
{
    MakeView();
    AddWatchFolder("watch");
    Deliver();
    auto* row = dynamic_cast<QVT::Frontend::DropScanner*>(mView->GetItemRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetStatusText()->GetValue(), u" Waiting ");
    mRecorder.names.clear();
    row->GetFolder()->SetStatus(1);
    Deliver();
    EXPECT_EQ(row->GetStatusText()->GetValue(), u" Skip ");
    for (qelui::ui::UI_Node* c : std::initializer_list<qelui::ui::UI_Node*>{
             row->GetFormatPopup(), row->GetPresetText(), row->GetProjectPopup(), row->GetPresetPopup()})
        EXPECT_TRUE(c->IsDisabled());
    EXPECT_FALSE(mRecorder.names.empty());
    EXPECT_TRUE(row->GetFolderIcon()->GetImage());
}

// A changed project list fills both kinds of row's project pop-up again
// from the metadata-service manager's list.
TEST_F(QueueRowsTest, ProjectListChangesRefillThePopups)
{
    BatchItem* outputRow = OneRow();
    ASSERT_NE(outputRow, nullptr);
    AddWatchFolder("watch");
    Deliver();
    QVT::Frontend::DropScanner* folderRow = nullptr;
    for (size_t i = 0; i < mView->CountRows(false) && !folderRow; ++i)
        folderRow = dynamic_cast<QVT::Frontend::DropScanner*>(mView->GetItemRow(i));
    ASSERT_NE(folderRow, nullptr);
    outputRow = nullptr; // the watch folder's row comes first now
    for (size_t i = 0; i < mView->CountRows(false) && !outputRow; ++i)
        outputRow = OutputRow(i);
    ASSERT_NE(outputRow, nullptr);
    const size_t projects = TranscodeCore::GetSkyloomManager()->GetProjects().size();
    for (QVT::Frontend::BatchItemBase* row :
         std::initializer_list<QVT::Frontend::BatchItemBase*>{folderRow, outputRow}) {
        qelui::controls::UI_Popup* popup = row->GetProjectPopup();
        popup->AddItem(u"stale");
        popup->AddItem(u"stale too");
        static_cast<QDR::Listener*>(row)->DispatchMessage(TranscodeCore::SkyloomProjectsUpdatedMessage());
        EXPECT_EQ(popup->GetItems().size(), projects);
    }
}

} // namespace
} // namespace qstest
