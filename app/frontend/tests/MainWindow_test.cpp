#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

#include "BE/XMLFile.h"
#include "FrameKit/FrameKit.h"
#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/render/Render.h"
#include "QVTWindowImpl.h"
#include "QueueViewSupport.h"
#include "appground/UniqueName.h"
#include "batch/BatchQueue.h"
#include "dropscanner/DropScannerMessages.h"
#include "qelcore/Config.h"
#include "qelmetadataui/MetadataView.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "queueshell/Frontend.h"
#include "writerhost/WriterHost.h"

namespace qstest {
namespace {

using QVT::Frontend::QVTWindowImpl;
namespace fs = std::filesystem;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The module's layout text, as the entry point reads it.
std::string MainWindowLayout()
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(QVT::Frontend::GetModuleResourceManager()->GetBinary("XML", "mainwindow", bytes));
    return std::string(bytes.begin(), bytes.end());
}

// Records the order in which the models lose their folders and groups.
class RemovalRecorder : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& m) override
    {
        if (QVT::QVTDropScanner::RemoveDropScanner::Matches(m))
            removals.push_back(
                "folder " + std::to_string(static_cast<const QVT::QVTDropScanner::RemoveDropScanner&>(m).GetIndex()));
        else if (QVTBatch::RemovingBatchItemGrMessage::Matches(m))
            removals.push_back(
                "group " + std::to_string(static_cast<const QVTBatch::RemovingBatchItemGrMessage&>(m).GetPosition()));
    }
    std::vector<std::string> removals;
};

class MainWindowTest : public QueueViewTest {
protected:
    void SetUp() override
    {
        QueueViewTest::SetUp();
        if (HasFatalFailure())
            return;
        auto& prefs = QVT::foundation::CPreferences::GetInstance();
        mQueueFile = mDir.File("queue.xml");
        mListFile = mDir.File("watch.xml");
        prefs.SetStringValue("Batch Save Location", U16(mQueueFile));
        prefs.SetStringValue("Watch Folder Info Save Location", U16(mListFile));
        mHost = qelui::ui::NodeRef<qelui::ui::UI_SubView>(new qelui::ui::UI_SubView("host"));
        mHost->UI_SetLocalRectF({0, 0, 809, 635});
        mSlots->Window()->ChildPushBack(qelui::ui::UI_NodeRef(mHost));
        QVTWindowImpl::FirstDrawPending() = true;
    }
    void TearDown() override
    {
        Release();
        if (mHost)
            mSlots->Window()->ChildRemove(mHost.get());
        mHost = {};
        QueueViewTest::TearDown();
    }
    // Two watch folders and groups of one, two and one outputs.
    void FillModels()
    {
        AddWatchFolder("watchA");
        AddWatchFolder("watchB");
        AddGroup(1);
        AddGroup(2);
        AddGroup(1);
        Deliver();
    }
    QVTWindowImpl* Window() { return dynamic_cast<QVTWindowImpl*>(mWindow.Get_NoThrow()); }
    // The host lets the window go: out of its view, then its reference.
    void Release()
    {
        if (QVTWindowImpl* window = Window())
            mHost->ChildRemove(window);
        mWindow = nullptr;
        Deliver();
    }

    std::string mQueueFile, mListFile;
    qelui::ui::NodeRef<qelui::ui::UI_SubView> mHost;
    QVT::IQVTWindowRef mWindow;
};

// Start-up builds the window in the host's view with every element of the
// layout and the rows of what the models already hold: the folders, then
// the outputs group by group.
TEST_F(MainWindowTest, StartUpBuildsTheLayoutAndTheRows)
{
    FillModels();
    mWindow = QVT::CreateQueueShell(mHost.get());
    ASSERT_TRUE(mWindow);
    QVTWindowImpl* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->UI_GetParentNode(), mHost.get());
    EXPECT_EQ(window->UI_GetLocalRectF(true), (qelui::ui::Rect{0, 0, 809, 635}));
    EXPECT_EQ(mSlots->Window()->UI_GetWindow(), window->UI_GetWindow());

    struct Element {
        const char* id;
        const char* kind;
        qelui::ui::Rect frame;
        const char16_t* text;
    };
    const Element elements[] = {
        {"UI_SubView_Tree", "UI_LayoutView", {15, 15, 779, 340}, nullptr},
        {"BatchTree", "BatchUI", {0, 0, 672, 340}, nullptr},
        {"UI_TextButton_StopQ", "UI_TextButton", {686, 0, 93, 19}, u"Start Queue"},
        {"UI_TextButton_Pause", "UI_TextButton", {686, 29, 93, 19}, u"Pause"},
        {"UI_TextButton_Add", "UI_TextButton", {686, 72, 93, 19}, u"Add..."},
        {"UI_TextButton_Duplicate", "UI_TextButton", {686, 101, 93, 19}, u"Duplicate"},
        {"UI_TextButton_Remove", "UI_TextButton", {686, 130, 93, 19}, u"Remove"},
        {"UI_TextButton_Settings", "UI_TextButton", {686, 173, 93, 19}, u"Settings..."},
        {"UI_Divider", "UI_Divider", {15, 365, 779, 2}, nullptr},
        {"UI_SubView_LowerHalf", "UI_LayoutView", {15, 377, 779, 180}, nullptr},
        {"UI_SubView_Preview", "UI_LayoutView", {539, 0, 240, 180}, nullptr},
        {"UI_StaticText_Message", "UI_StaticText", {0, 0, 140, 18}, u"Message:"},
        {"UI_StaticText_Video", "UI_StaticText", {0, 18, 140, 18}, u"Video:"},
        {"UI_StaticText_Audio", "UI_StaticText", {0, 36, 140, 18}, u"Audio:"},
        {"UI_StaticText_Bitrate", "UI_StaticText", {-2, 54, 140, 18}, u"Bitrate:"},
        {"UI_SubView_Message", "UI_SubView", {150, 0, 372, 18}, nullptr},
        {"UI_StaticImage_Message", "UI_StaticImage", {0, 0, 20, 18}, nullptr},
        // The rows' arrival refreshed the message line: stopped, a blank.
        {"UI_StaticText_Message_Value", "UI_StaticText", {0, 0, 372, 18}, u" "},
        {"UI_StaticText_Video_Value", "UI_StaticText", {150, 18, 372, 18}, u""},
        {"UI_StaticText_Audio_Value", "UI_StaticText", {150, 36, 372, 18}, u""},
        {"UI_StaticText_Bitrate_Value", "UI_StaticText", {150, 54, 372, 18}, u""},
        {"UI_SubView_ProgressBar", "UI_LayoutView", {15, 559, 779, 66}, nullptr},
        {"UI_ProgressBar_Batch", "UI_ProgressBar", {0, 21, 779, 15}, nullptr},
        {"UI_Divider_ProgressBarSubView", "UI_Divider", {0, 41, 779, 2}, nullptr},
        {"UI_StaticText_ItemName", "UI_StaticText", {15, 0, 261, 19}, u""},
        {"UI_StaticText_ElapsedTime", "UI_StaticText", {276, 0, 226, 19}, u"Elapsed Time: 00:00:00"},
        {"UI_StaticText_EstRemaining", "UI_StaticText", {523, 0, 244, 19}, u""},
        {"UI_StaticText_ElapsedQTimeText", "UI_StaticText", {0, 47, 140, 19}, u"Elapsed Queue Time:"},
        {"UI_StaticText_ElapsedQTimeValue", "UI_StaticText", {149, 47, 347, 19}, u"00:00:00"},
    };
    for (const Element& e : elements) {
        qelui::ui::UI_Node* node = window->UI_FindNode(e.id);
        ASSERT_NE(node, nullptr) << e.id;
        EXPECT_STREQ(node->UI_GetClassName(), e.kind) << e.id;
        EXPECT_EQ(node->UI_GetLocalRectF(true), e.frame) << e.id;
        if (!e.text)
            continue;
        if (auto* button = dynamic_cast<qelui::controls::UI_TextButton*>(node)) {
            EXPECT_EQ(button->GetText(), e.text) << e.id;
        } else if (auto* text = dynamic_cast<qelui::controls::UI_StaticText*>(node)) {
            EXPECT_EQ(text->GetValue(), e.text) << e.id;
        }
    }
    EXPECT_TRUE(window->UI_FindNode("UI_TextButton_Add")->UI_HasKeyboardFocus());

    mView = qelui::ui::NodeRef<QVT::Frontend::BatchUI>(window->GetBatchUI());
    EXPECT_EQ(RowKeys(), (std::vector<std::string>{"F:watchA", "F:watchB", "O:0.0", "O:1.1", "O:1.0", "O:2.0"}));
    mView = {};
}

// The layout archive is one the toolkit's schema accepts.
TEST_F(MainWindowTest, LayoutPassesTheSchema)
{
    if (std::string(QVT_XMLLINT).empty())
        GTEST_SKIP() << "xmllint is not installed";
    const std::string path = mDir.File("MainWindow.xml");
    std::ofstream(path) << MainWindowLayout();
    const std::string command =
        std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" + path + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// A layout without the Pause button, or with a static text as its queue
// view, gives the type-conversion error and no window, and the saved files
// stay as they were.
TEST_F(MainWindowTest, BrokenLayoutsGiveNoWindowAndSaveNothing)
{
    FillModels();
    ASSERT_GE(mQueue->Save(U16(mQueueFile)), 0);
    ASSERT_GE(mManager->SaveToFile(U16(mListFile)), 0);
    const std::string queueBefore = ReadFile(mQueueFile);
    const std::string listBefore = ReadFile(mListFile);
    ASSERT_FALSE(queueBefore.empty());

    std::string withoutPause = MainWindowLayout();
    const size_t at = withoutPause.find("<UI_TextButton id=\"UI_TextButton_Pause\"");
    withoutPause.erase(at, withoutPause.find("/>", at) + 2 - at);
    std::string staticTree = MainWindowLayout();
    const size_t tree = staticTree.find("<BatchUI ");
    staticTree.replace(tree, 8, "<UI_StaticText ");
    for (const std::string& layout : {withoutPause, staticTree}) {
        std::string message;
        try {
            QVT::Frontend::CreateQueueShellFromLayout(mHost.get(), layout);
        } catch (const zereviz::config::Exception& e) {
            message = zereviz::utility::UTF16to8(e.Text());
        }
        EXPECT_EQ(message, "Invalid type conversion.");
        EXPECT_EQ(mHost->UI_GetChildCount(), 0u);
        Deliver();
        EXPECT_EQ(ReadFile(mQueueFile), queueBefore);
        EXPECT_EQ(ReadFile(mListFile), listBefore);
    }
}

// The settings library is started once by a window and ended once by its
// release, also when the start-up did not finish: a start held by someone
// else (the test) outlives the window.
TEST_F(MainWindowTest, SettingsLibraryEndsOnceWithTheWindow)
{
    qelmetadataui::Initialize();
    const int32_t held = qelmetadataui::GetInitializeCount();
    ASSERT_GE(held, 1);

    mWindow = QVT::CreateQueueShell(mHost.get());
    ASSERT_TRUE(mWindow);
    EXPECT_EQ(qelmetadataui::GetInitializeCount(), held + 1);
    Release();
    EXPECT_EQ(qelmetadataui::GetInitializeCount(), held);

    std::string withoutPause = MainWindowLayout();
    const size_t at = withoutPause.find("<UI_TextButton id=\"UI_TextButton_Pause\"");
    ASSERT_NE(at, std::string::npos);
    withoutPause.erase(at, withoutPause.find("/>", at) + 2 - at);
    EXPECT_THROW(QVT::Frontend::CreateQueueShellFromLayout(mHost.get(), withoutPause), zereviz::config::Exception);
    Deliver();
    EXPECT_EQ(qelmetadataui::GetInitializeCount(), held);
    qelmetadataui::Terminate();
}

// Without a stored path the watch-folder list's default path (the client
// version's folder of the preferences folder) is stored; the brightness
// without a preference is the default, applied and announced once.
TEST_F(MainWindowTest, DefaultListPathAndBrightness)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetStringValue("Watch Folder Info Save Location", u"");
    // An empty path is a stored one: take the key away by clearing the list.
    prefs.ClearPreferences();
    prefs.SetStringValue("Batch Save Location", U16(mQueueFile));
    qelui::ui::Theme::Get().SetBrightness(0.9f);
    int announced = 0;
    auto handle = qelui::ui::Theme::Get().InstallThemeChangedFunction([&announced] { ++announced; });

    mWindow = QVT::CreateQueueShell(mHost.get());
    ASSERT_TRUE(mWindow);
    EXPECT_EQ(qelui::ui::Theme::Get().GetBrightness(), qelui::ui::GetDefaultBrightness());
    EXPECT_EQ(announced, 1);
    zereviz::UTF16String path;
    ASSERT_TRUE(prefs.GetStringValue("Watch Folder Info Save Location", path));
    const zereviz::UTF16String folder =
        zereviz::filesupport::Dir(zereviz::filesupport::Dir::PrefDir(), zereviz::config::GetClientVersion()).FullPath();
    EXPECT_EQ(path, folder + u"/Watch Folder Info.xml");
}

// Shut-down saves the queue (also an empty one) and the watch-folder list,
// keeps the five widths, removes the folders and groups from the last one
// down, empties the slots and gives reserved names out again.
TEST_F(MainWindowTest, ShutDown)
{
    struct Case {
        const char* name;
        bool fill;
        std::vector<std::string> removals;
        uint64_t groupsReloaded;
    };
    const Case cases[] = {
        {"empty queue", false, {}, 0},
        {"two folders, three groups", true, {"folder 1", "folder 0", "group 2", "group 1", "group 0"}, 3},
    };
    for (const Case& c : cases) {
        fs::remove(mQueueFile);
        fs::remove(mListFile);
        if (c.fill)
            FillModels();
        RemovalRecorder recorder;
        mManager->AddListener(&recorder);
        mQueue->AddListener(&recorder);
        mWindow = QVT::CreateQueueShell(mHost.get());
        ASSERT_TRUE(mWindow) << c.name;
        using QVT::foundation::AppUtils::PathUtils::UniqueName;
        QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", true);
        const zereviz::UTF16String free =
            UniqueName::GenerateAutomaticFileName(U16(mDir.File("named.aiff")), u".wav", {}, U16(mDir.Path()));
        UniqueName::AddName(free);
        EXPECT_NE(UniqueName::GenerateAutomaticFileName(U16(mDir.File("named.aiff")), u".wav", {}, U16(mDir.Path())),
                  free);
        Release();
        mManager->RemoveListener(&recorder);
        mQueue->RemoveListener(&recorder);

        EXPECT_TRUE(fs::exists(mQueueFile)) << c.name;
        EXPECT_TRUE(fs::exists(mListFile)) << c.name;
        EXPECT_EQ(recorder.removals, c.removals) << c.name;
        EXPECT_FALSE(QVT::Frontend::GetBatch()) << c.name;
        EXPECT_FALSE(QVT::Frontend::GetDropScannerManager()) << c.name;
        EXPECT_EQ(QVT::Frontend::GetMainWindowParent(), nullptr) << c.name;
        EXPECT_EQ(QVT::Frontend::GetModuleImageCache(), nullptr) << c.name;
        EXPECT_EQ(mHost->UI_GetChildCount(), 0u) << c.name;
        float width = 0;
        EXPECT_TRUE(
            QVT::foundation::CPreferences::GetInstance().GetChildFloatValue("ColumnWidths", "StatusColWidth", width));
        EXPECT_FALSE(
            QVT::foundation::CPreferences::GetInstance().GetChildFloatValue("ColumnWidths", "ProjectColWidth", width));
        EXPECT_EQ(UniqueName::GenerateAutomaticFileName(U16(mDir.File("named.aiff")), u".wav", {}, U16(mDir.Path())),
                  free);

        // The saved queue reloads with every group.
        ASSERT_EQ(mQueue->GetBatchItemGrCount(), 0u);
        auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
        reader->SetAllowedClasses(QVTBatch::Batch::AllowedClasses());
        ASSERT_GE(reader->ReadFromFile(U16(mQueueFile)), 0);
        QDR::QueryInterfaceRef<QVTBatch::Batch>(mQueue)->Read(2, *reader->GetDataReader());
        EXPECT_EQ(mQueue->GetBatchItemGrCount(), c.groupsReloaded) << c.name;
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
        QVT::Frontend::SetMainWindowSlots(mSlots->Factory(), mQueue, mSlots->Encoder(), mManager,
                                          qelui::ui::UI_NodeRef(mSlots->Window()));
        QVT::Frontend::ReplaceModuleImageCache();
    }
}

// The first draw lays out the buttons at the tree area's right edge, as
// wide as the widest one (at least 93), the queue view 15 before them, and
// the labels and the elapsed-time texts; once per process.
TEST_F(MainWindowTest, FirstDrawLayout)
{
    struct Case {
        float duplicateWidth; // measured text; the button adds 20
        float buttonWidth;
    };
    for (Case c : {Case{0, 93}, Case{100, 120}}) {
        QVTWindowImpl::FirstDrawPending() = true;
        qelui::ui::ScopedTextMetrics metrics;
        if (c.duplicateWidth > 0)
            metrics.SetWidth(u"Duplicate", c.duplicateWidth);
        metrics.SetWidth(u"Bitrate:", 61.2f).SetWidth(u"Elapsed Queue Time:", 110.5f);
        mWindow = QVT::CreateQueueShell(mHost.get());
        QVTWindowImpl* window = Window();
        ASSERT_NE(window, nullptr);
        window->UI_SetLocalRectF({0, 0, 900, 635});
        auto surface = paintrig::Make<qelui::paintrig::RecordingSurface>();
        paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);
        window->UI_Draw(draw);
        EXPECT_FALSE(QVTWindowImpl::FirstDrawPending());

        const float T = 870;
        EXPECT_EQ(window->UI_FindNode("UI_SubView_Tree")->UI_GetLocalRectF(true), (qelui::ui::Rect{15, 15, T, 340}));
        for (const char* id : {"UI_TextButton_StopQ", "UI_TextButton_Pause", "UI_TextButton_Add",
                               "UI_TextButton_Duplicate", "UI_TextButton_Remove", "UI_TextButton_Settings"}) {
            const qelui::ui::Rect r = window->UI_FindNode(id)->UI_GetLocalRectF(true);
            EXPECT_EQ(r.width, c.buttonWidth) << id;
            EXPECT_EQ(r.left + r.width, T) << id;
        }
        const qelui::ui::Rect tree = window->UI_FindNode("BatchTree")->UI_GetLocalRectF(true);
        EXPECT_EQ(tree.left + tree.width, T - c.buttonWidth - 15.0f);
        // Labels 62 wide (61.2 rounded up); the values start 7 after them,
        // keeping their right edges (the window grew by 91, and they with it).
        EXPECT_EQ(window->UI_FindNode("UI_StaticText_Bitrate")->UI_GetLocalRectF(true),
                  (qelui::ui::Rect{0, 54, 62, 18}));
        EXPECT_EQ(window->UI_FindNode("UI_StaticText_Video_Value")->UI_GetLocalRectF(true),
                  (qelui::ui::Rect{69, 18, 544, 18}));
        EXPECT_EQ(window->UI_FindNode("UI_SubView_Message")->UI_GetLocalRectF(true), (qelui::ui::Rect{69, 0, 544, 18}));
        EXPECT_EQ(window->UI_FindNode("UI_StaticText_Message_Value")->UI_GetLocalRectF(true),
                  (qelui::ui::Rect{0, 0, 544, 18}));
        EXPECT_FALSE(window->UI_FindNode("UI_StaticImage_Message")->UI_IsShown());
        EXPECT_EQ(window->UI_FindNode("UI_StaticText_ElapsedQTimeText")->UI_GetLocalRectF(true),
                  (qelui::ui::Rect{0, 47, 116, 19}));
        EXPECT_EQ(window->UI_FindNode("UI_StaticText_ElapsedQTimeValue")->UI_GetLocalRectF(true),
                  (qelui::ui::Rect{117, 47, 379, 19}));

        // A later draw lays out nothing.
        window->UI_FindNode("UI_TextButton_Add")->UI_SetLocalRectF({1, 2, 3, 4});
        window->UI_Draw(draw);
        EXPECT_EQ(window->UI_FindNode("UI_TextButton_Add")->UI_GetLocalRectF(true), (qelui::ui::Rect{1, 2, 3, 4}));
        Release();
        QVT::Frontend::SetMainWindowSlots(mSlots->Factory(), mQueue, mSlots->Encoder(), mManager,
                                          qelui::ui::UI_NodeRef(mSlots->Window()));
    }
}

// The seam: a window over the real queue and encoder follows an encode of
// a WAV source: the row appears and ends Done, the strip names the file and
// its bar grows, and once the encoder stops the texts go and the bar is 0.
TEST_F(MainWindowTest, FollowsARealEncode)
{
    mWindow = QVT::CreateQueueShell(mHost.get());
    QVTWindowImpl* window = Window();
    ASSERT_NE(window, nullptr);
    const ItemIDPair pair = AddGroup(1)[0];
    Deliver();
    QVT::Frontend::BatchUI* view = window->GetBatchUI();
    ASSERT_EQ(view->CountRows(false), 1u);
    auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetStatusText()->GetValue(), u" Waiting ");

    auto* bar = window->UI_FindNodeAs<qelui::controls::UI_ProgressBar>("UI_ProgressBar_Batch");
    auto* itemText = window->UI_FindNodeAs<qelui::controls::UI_StaticText>("UI_StaticText_ItemName");
    const auto encoder = mSlots->Encoder();
    encoder->Start();
    auto next = encoder->GetProgressCallback();
    std::vector<double> values;
    bool namedTheFile = false;
    bool done = false;
    // The strip's texts while a file encodes, each with what its frame meets.
    std::set<std::string> covered;
    auto frameOf = [&](qelui::ui::UI_Node& node) {
        return qelui::paintrig::MapRect(node.UI_GetSelfToSpecificParentMatrix(window), node.UI_GetLocalRectF(false));
    };
    auto meet = [](const qelui::ui::Rect& a, const qelui::ui::Rect& b) {
        return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
               b.top < a.top + a.height;
    };
    const char* const stripTexts[] = {"UI_StaticText_ItemName", "UI_StaticText_ElapsedTime",
                                      "UI_StaticText_EstRemaining", "UI_StaticText_ElapsedQTimeText",
                                      "UI_StaticText_ElapsedQTimeValue"};
    for (int round = 0; round < 20000 && !done; ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
        if (itemText->GetValue() == u"Encoding \"tone.wav\"" && itemText->UI_IsShown())
            namedTheFile = true;
        if (itemText->UI_IsShown())
            for (const char* id : stripTexts) {
                qelui::ui::UI_Node* text = window->UI_FindNode(id);
                if (text == nullptr || !text->UI_IsShown())
                    continue;
                if (meet(frameOf(*text), frameOf(*bar)))
                    covered.insert(std::string(id) + " and the bar");
                for (const char* other : stripTexts)
                    if (qelui::ui::UI_Node* o = window->UI_FindNode(other);
                        o != nullptr && o != text && o->UI_IsShown() && meet(frameOf(*text), frameOf(*o)))
                        covered.insert(std::string(id) + " and " + other);
            }
        if (values.empty() || bar->GetValue() != values.back())
            values.push_back(bar->GetValue());
        done = Item(pair)->GetStatus() == QVTBatch::kStatusDone && encoder->GetState() == 0;
    }
    ASSERT_TRUE(done);
    QDR::UILoop::DeliverPosted();
    next();
    QDR::UILoop::DeliverPosted();
    EXPECT_TRUE(namedTheFile);
    for (const std::string& c : covered)
        ADD_FAILURE() << "the frames of " << c << " overlap while a file encodes";
    const double top = *std::max_element(values.begin(), values.end());
    EXPECT_GT(top, 0);
    // Growing while the file encodes (the strip goes back to 0 between files).
    const auto peak = std::max_element(values.begin(), values.end());
    EXPECT_TRUE(std::is_sorted(values.begin(), peak + 1));
    EXPECT_EQ(bar->GetValue(), 0);
    for (const char* id : {"UI_StaticText_ItemName", "UI_StaticText_ElapsedTime", "UI_StaticText_EstRemaining"})
        EXPECT_FALSE(window->UI_FindNode(id)->UI_IsShown()) << id;
    EXPECT_EQ(row->GetStoredStatus(), QVTBatch::kStatusDone);
    EXPECT_TRUE(row->GetStatusIcon()->RequestPicture());
}

// The preview draws the running export's frame, stored bottom-up, through
// the flip and centred, wrapped over the frame's own rows; nothing while the
// window is hidden, the flag is clear, the encoder is not running or there
// is no source; the flag stays set.
TEST_F(MainWindowTest, PreviewDrawing)
{
    mWindow = QVT::CreateQueueShell(mHost.get());
    QVTWindowImpl* window = Window();
    ASSERT_NE(window, nullptr);
    auto* preview = window->UI_FindNodeAs<qelui::ui::UI_SubView>("UI_SubView_Preview");
    FK::VideoFrameRef frame;
    ASSERT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, 4, 2, {}, true, true), 0);
    // Memory row 0 is the picture's last line: blue; row 1 the first: red.
    auto* pixels = static_cast<uint8_t*>(frame->GetPixels());
    const int32_t rowBytes = frame->GetRowBytes();
    for (int x = 0; x < 4; ++x) {
        uint8_t* blue = pixels + x * 4;
        uint8_t* red = pixels + rowBytes + x * 4;
        blue[0] = 255, blue[3] = 255;
        red[2] = 255, red[3] = 255;
    }
    using Access = QVTWindowImpl::TestAccess;
    Access::PreviewNeedsRefresh(*window) = true;
    Access::PreviewSource(*window) = QDR::InterfaceRef<QDR::QDRUnknown>(frame.Get_NoThrow());
    AddGroup(1);
    Deliver();
    const auto encoder = mSlots->Encoder();
    encoder->Start();
    ASSERT_EQ(encoder->GetState(), 2);

    auto draws = [&] {
        auto surface = paintrig::Make<qelui::paintrig::RecordingSurface>();
        paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);
        preview->UI_Draw(draw);
        std::vector<paintrig::DrawCall> calls;
        for (const auto& c : surface->GetCalls())
            if (c.kind == paintrig::DrawCall::Kind::DrawImage || c.kind == paintrig::DrawCall::Kind::Transform)
                calls.push_back(c);
        return calls;
    };
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].matrix, (paintrig::Matrix{1, 0, 0, -1, 0, 2}));
    EXPECT_EQ(calls[1].imageWidth, 4);
    EXPECT_EQ(calls[1].imageHeight, 2);
    EXPECT_EQ(calls[1].imageLayout, 3);
    EXPECT_EQ(calls[1].alpha, 1.0f);
    EXPECT_EQ(calls[1].interpolation, 2);
    EXPECT_EQ(calls[1].origin, (paintrig::Point{118, -89}));
    // The image's rows are the frame's memory rows, in memory order.
    ASSERT_EQ(calls[1].pixels.size(), 32u);
    EXPECT_EQ(calls[1].pixels[0], 255);  // row 0: blue
    EXPECT_EQ(calls[1].pixels[18], 255); // row 1: red
    EXPECT_TRUE(Access::PreviewNeedsRefresh(*window));

    // Rendered, red is on top.
    const auto image = qelui::render::RenderToImage(*preview);
    EXPECT_GT(image.At(119, 89)[2], 200);
    EXPECT_LT(image.At(119, 89)[0], 50);
    EXPECT_GT(image.At(119, 90)[0], 200);
    EXPECT_LT(image.At(119, 90)[2], 50);

    struct Case {
        const char* name;
        std::function<void()> set, undo;
    };
    const Case cases[] = {
        {"hidden", [&] { window->UI_Hide(); }, [&] { window->UI_Show(); }},
        {"flag clear", [&] { Access::PreviewNeedsRefresh(*window) = false; },
         [&] { Access::PreviewNeedsRefresh(*window) = true; }},
        {"paused", [&] { encoder->Pause(); }, [&] { encoder->Start(); }},
        {"no source", [&] { Access::PreviewSource(*window) = nullptr; }, [] {}},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_TRUE(draws().empty()) << c.name;
        c.undo();
    }
    encoder->Stop(false);
    Deliver();
}

// Shut-down with the encoder running: it is stopped before the queue is
// saved, so the saved output is not an encoding one.
TEST_F(MainWindowTest, ShutDownStopsARunningEncoderFirst)
{
    const std::string hold = mDir.File("hold");
    std::ofstream(hold).put('1');
    setenv("FAKEEXPORTER_HOLD", hold.c_str(), 1);
    mWindow = QVT::CreateQueueShell(mHost.get());
    ASSERT_TRUE(mWindow);
    const ItemIDPair pair = AddGroup(1)[0];
    Deliver();
    const auto encoder = mSlots->Encoder();
    encoder->Start();
    auto next = encoder->GetProgressCallback();
    bool held = false;
    // A watchdog for the export, not a time limit on the test.
    for (int round = 0; round < 20000 && !held; ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
        held = fs::exists(hold + ".waiting");
    }
    ASSERT_TRUE(held);
    ASSERT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusEncoding);
    Release();
    EXPECT_EQ(encoder->GetState(), 0);
    // The dropped export is still held in the plug-in, on its own thread;
    // let go, it unwinds there, and the batch library's last stop (at the
    // fixture's end, as at the host's) waits for it before the services go.
    EXPECT_EQ(Zq::WriterHost::ExportRunsUnderWay(), 1u);
    fs::remove(hold);
    unsetenv("FAKEEXPORTER_HOLD");
    const std::string saved = ReadFile(mQueueFile);
    ASSERT_FALSE(saved.empty());

    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 0u);
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    reader->SetAllowedClasses(QVTBatch::Batch::AllowedClasses());
    ASSERT_GE(reader->ReadFromFile(U16(mQueueFile)), 0);
    QDR::QueryInterfaceRef<QVTBatch::Batch>(mQueue)->Read(2, *reader->GetDataReader());
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    EXPECT_NE(mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u)->GetStatus(), QVTBatch::kStatusEncoding);
    mQueue->RemoveAt(0);
    Deliver();
}

} // namespace
} // namespace qstest
