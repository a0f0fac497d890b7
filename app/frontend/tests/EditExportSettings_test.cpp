// The export-settings edit over a recording settings dialog registered
// under the settings library's class ID: the calls and their values, the
// multi-output question, the failures, the read-back and the one preset
// change.
#include <sstream>

#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "QueueViewSupport.h"
#include "qelcore/Debug.h"
#include "qelui/dialogs/Dialogs.h"
#include "tunedeck/IQVTSettingsDlg.h"
#include "tunedeck/TuneDeckConstants.h"

namespace qstest {
namespace {

using qelmediatypes::TickTime;
using QVT::Frontend::BatchItem;

// What the double answers, and what it was called with.
struct Script {
    int32_t initialize = 0;
    int32_t runModal = 0;
    TranscodeCore::IPresetRef chosen;
    std::u16string outputName;
    std::vector<TranscodeCore::CuePoint> cuePoints;
    std::vector<std::string> calls;
    std::vector<TickTime> startOffsets;
    int32_t created = 0;
};
Script gScript;

std::string Hex(uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

class RecordingDialog : public QDR::ObjectImpl<RecordingDialog, QVT::IQVTSettingsDlg> {
public:
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
    {
        ++gScript.created;
        out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QVT::IQVTSettingsDlg*>(new RecordingDialog()));
    }
    void Call(std::string text) { gScript.calls.push_back(std::move(text)); }

    QDR::Result InitializeWithHostObjects(qelui::ui::UI_Node*, std::unique_ptr<TranscodeCore::AbstractHostConfig>,
                                          QDR::InterfaceRef<QDR::QDRUnknown>, ExporterModuleRef,
                                          std::unique_ptr<QVT::AbstractTuneDeckCallbacks>, bool, bool) override
    {
        return -1;
    }
    QDR::Result Initialize(qelui::ui::UI_Node*, std::unique_ptr<TranscodeCore::AbstractHostConfig> config,
                           ExporterModuleRef source, std::unique_ptr<QVT::AbstractTuneDeckCallbacks> callbacks) override
    {
        Call(std::string("Initialize(") + (config && source && callbacks ? "all" : "missing") + ")");
        return gScript.initialize;
    }
    QDR::Result GetSelectedPreset(uint32_t* index, uint32_t* kind, PresetRef* preset) override
    {
        Call("GetSelectedPreset");
        *index = 0;
        *kind = 1;
        *preset = gScript.chosen;
        return 0;
    }
    QDR::Result SelectPreset(uint32_t kind, PresetRef) override
    {
        return Call("SelectPreset(" + std::to_string(kind) + ")"), 0;
    }
    QDR::Result SetInitialPreset(PresetRef) override { return Call("SetInitialPreset"), 0; }
    void SetDialogElementsVisible(uint64_t mask, bool visible) override
    {
        Call("Visible(" + Hex(mask) + (visible ? ",true)" : ",false)"));
    }
    void SetSourceType(uint32_t kind) override { Call("SetSourceType(" + std::to_string(kind) + ")"); }
    void SetUsePreviews(bool) override { Call("SetUsePreviews"); }
    bool GetUsePreviews() override { return Call("GetUsePreviews"), false; }
    void SetMaxRenderQuality(bool) override { Call("SetMaxRenderQuality"); }
    bool GetMaxRenderQuality() override { return Call("GetMaxRenderQuality"), true; }
    void SetFrameBlending(bool) override { Call("SetFrameBlending"); }
    bool GetFrameBlending() override { return Call("GetFrameBlending"), false; }
    void SetIncludeXMP(bool) override { Call("SetIncludeXMP"); }
    bool GetIncludeXMP() override { return Call("GetIncludeXMP"), true; }
    uint32_t* GetXMPExportOptions(uint32_t* options) override
    {
        return Call("GetXMPExportOptions"), *options = 10, options;
    }
    void SetXMPExportOptions(const uint32_t&) override { Call("SetXMPExportOptions"); }
    void SetStartTimeOffset(TickTime offset) override
    {
        gScript.startOffsets.push_back(offset);
        Call("SetStartTimeOffset");
    }
    TickTime GetStartTimeOffset() override { return {}; }
    String GetXMPTemplateName() override { return Call("GetXMPTemplateName"), u""; }
    void SetXMPTemplateName(const String&) override { Call("SetXMPTemplateName"); }
    String GetXMPThinningTemplateName() override { return Call("GetXMPThinningTemplateName"), u""; }
    void SetXMPThinningTemplateName(const String&) override { Call("SetXMPThinningTemplateName"); }
    void SetDialogElementsEnabled(uint64_t mask, bool enabled) override
    {
        Call("Enabled(" + Hex(mask) + (enabled ? ",true)" : ",false)"));
    }
    uint32_t GetDialogMode(uint32_t* mode) override { return *mode = 0; }
    void SetDialogMode(uint32_t) override {}
    void SetOutputFileName(const String&, bool unique) override
    {
        Call(std::string("SetOutputFileName(") + (unique ? "true)" : "false)"));
    }
    void SetSourceFileName(const String&) override { Call("SetSourceFileName"); }
    String GetOutputFileName() override { return Call("GetOutputFileName"), gScript.outputName; }
    int32_t RunModal(void*, const char16_t* title, uint32_t mode) override
    {
        Call("RunModal(" + std::string(title ? "title," : "") + std::to_string(mode) + ")");
        return gScript.runModal;
    }
    bool PresetNameExists(const char16_t*, bool) override { return false; }
    QDR::Result SetMatchSequenceSettings(bool) override { return Call("SetMatchSequenceSettings"), 0; }
    QVT::QVTDialog* GetDialogWindow() override { return nullptr; }
    QDR::Result AddMedia(QDR::InterfaceRef<QDR::QDRUnknown>, ExporterModuleRef source, uint32_t display) override
    {
        const bool sequence = bool(QDR::QueryInterfaceRef<BE::ISequence>(source.Get_NoThrow()));
        Call(std::string("AddMedia(") + (sequence ? "sequence," : "none,") + std::to_string(display) + ")");
        return 0;
    }
    QDR::Result SetAuxValue(uint32_t) override { return 0; }
    QDR::Result SetMediaCurrentTime(uint32_t, TickTime) override { return Call("SetMediaCurrentTime"), 0; }
    QDR::Result GetMediaCurrentTime(uint32_t, TickTime* time) override
    {
        Call("GetMediaCurrentTime");
        *time = TickTime::TicksToTime(7);
        return 0;
    }
    QDR::Result SetExportRangeOption(uint32_t, uint32_t option) override
    {
        return Call("SetExportRangeOption(" + std::to_string(option) + ")"), 0;
    }
    QDR::Result GetExportRangeOption(uint32_t, uint32_t*) override { return 0; }
    QDR::Result SetExportRange(uint32_t, uint32_t option, TickTime, TickTime) override
    {
        return Call("SetExportRange(" + std::to_string(option) + ")"), 0;
    }
    QDR::Result GetExportRange(uint32_t, uint32_t* option, TickTime*, TickTime*) override
    {
        Call("GetExportRange");
        *option = 3;
        return 0;
    }
    QDR::Result GetCustomRange(uint32_t, TickTime* in, TickTime* out) override
    {
        Call("GetCustomRange");
        *in = TickTime::TicksToTime(100);
        *out = TickTime::TicksToTime(200);
        return 0;
    }
    std::vector<TranscodeCore::CuePoint> GetCuePoints() override
    {
        Call("GetCuePoints");
        return gScript.cuePoints;
    }
    uint32_t GetXMPDataSize() override { return Call("GetXMPDataSize"), 0; }
    const uint8_t* GetXMPData() override { return Call("GetXMPData"), nullptr; }
    QDR::Result SetXMPData(const uint8_t*, uint32_t) override { return Call("SetXMPData"), 0; }
    QDR::Result PushExtraSettingsToEncoder() override { return Call("PushExtraSettingsToEncoder"), 0; }
    QDR::Result SetSourceXMP(Kvx::BinaryData) override { return Call("SetSourceXMP"), 0; }
    uint32_t GetExitState(uint32_t* state) override { return *state = 0; }
    bool GetOutputNameChosen() override { return Call("GetOutputNameChosen"), true; }
};

class EditExportSettingsTest : public QueueViewTest {
protected:
    void SetUp() override
    {
        QueueViewTest::SetUp();
        if (HasFatalFailure())
            return;
        gScript = Script();
        QDR::ClassFactory::UnregisterQDRClass(QVT::kQVTTuneDeckClassID);
        ASSERT_EQ(QDR::ClassFactory::RegisterQDRClass(QVT::kQVTTuneDeckClassID, "kQVTTuneDeckClassID",
                                                      "RecordingDialog", &RecordingDialog::Create,
                                                      &QDR::QDRGetClassCategories),
                  0);
        zereviz::debug::DebugDatabase::mDisableFileWritesB = true;
    }
    void TearDown() override
    {
        QDR::ClassFactory::UnregisterQDRClass(QVT::kQVTTuneDeckClassID);
        gScript = Script();
        QueueViewTest::TearDown();
    }
    // The calls between two names, both included.
    static std::vector<std::string> CallsUpTo(const std::string& last)
    {
        std::vector<std::string> out;
        for (const std::string& c : gScript.calls) {
            out.push_back(c);
            if (c == last)
                break;
        }
        return out;
    }
    // A view with one output and the dialog set to answer 1; the output's
    // preset text.
    QVT::Frontend::HotTextButtonWithTruncation* PresetTextOfOneOutput()
    {
        MakeView();
        AddGroup(1);
        Deliver();
        gScript.runModal = 1;
        return OutputRow(0)->GetPresetHotText();
    }
    // A click at the middle of the text with the modifiers, delivered.
    void ClickMiddle(qelui::ui::UI_Node& text, uint32_t modifiers = 0)
    {
        const auto bounds = text.UI_GetLocalRectF(false);
        UIDriver::ClickAt(text, {bounds.width / 2, bounds.height / 2}, modifiers);
        Deliver();
    }
};

// An unselected row: no question, and the calls in the dialog's calling
// order with their values.
TEST_F(EditExportSettingsTest, UnselectedRowGivesTheCallsInOrder)
{
    MakeView();
    AddGroup(1);
    Deliver();
    gScript.runModal = 1;
    BatchItem* row = OutputRow(0);
    ASSERT_NE(row, nullptr);
    row->EditExportSettings();
    Deliver();
    EXPECT_TRUE(MessageBoxes().empty());
    const std::vector<std::string> expected = {
        "Initialize(all)",
        "SetXMPData",
        "AddMedia(sequence,102)",
        "SetIncludeXMP",
        "SetXMPExportOptions",
        "SetXMPTemplateName",
        "SetXMPThinningTemplateName",
        "SetUsePreviews",
        "SetMaxRenderQuality",
        "SetFrameBlending",
        "Visible(0x8,false)",
        "Visible(0x8000000000,true)",
        "Visible(0x10000000,false)",
        "Visible(0x8000000,false)",
        "Visible(0x400,false)",
        "Visible(0x200000000,false)",
        "SelectPreset(" + std::to_string(row->GetPresetKind()) + ")",
        "SetExportRange(3)",
        "SetExportRange(1)",
        "SetExportRange(2)",
        "SetMediaCurrentTime",
        "SetExportRangeOption(0)",
        "SetStartTimeOffset",
        "SetOutputFileName(false)",
        "SetSourceFileName",
        "SetSourceType(0)",
        "Enabled(0x400000000,false)",
        "RunModal(1)",
    };
    EXPECT_EQ(gScript.calls, expected);
    EXPECT_EQ(Item(row->GetPair())->GetStatus(), QVTBatch::kStatusWaiting);
}

// A source without a time code (the invalid start time) starts at 0 in the
// dialog's current-time field, not at the invalid time's huge negative;
// a known start time is passed on as it is. The packet's start time code
// is never left empty.
TEST_F(EditExportSettingsTest, InvalidStartTimeCountsAsZero)
{
    struct Case {
        const char* name;
        TickTime start;
        TickTime shown;
    };
    const TickTime fiveSeconds = TickTime::TicksToTime(5 * 254016000000);
    const Case cases[] = {
        {"no time code", qelmediatypes::kTime_Invalid, TickTime()},
        {"five seconds", fiveSeconds, fiveSeconds},
    };
    MakeView();
    gScript.runModal = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemIDVector pairs = AddGroup(1);
        Deliver();
        auto item = Item(pairs[0]);
        QVTBatch::BatchItemInfo info;
        item->GetBatchItemInfo(info);
        info.mStartTimeCode = c.start;
        item->SetBatchItemInfo(info);
        BatchItem* row = nullptr;
        for (size_t i = 0; i < mView->CountRows(false); ++i)
            if (auto* r = OutputRow(i); r != nullptr && r->GetPair().itemID == pairs[0].itemID)
                row = r;
        ASSERT_NE(row, nullptr);
        gScript.startOffsets.clear();
        row->EditExportSettings();
        Deliver();
        ASSERT_EQ(gScript.startOffsets.size(), 1u);
        EXPECT_EQ(gScript.startOffsets[0], c.shown);
        Kvx::BinaryData written;
        item->GetXMP(written);
        const std::string text(written.begin(), written.end());
        EXPECT_EQ(text.find("<xmpDM:timeValue></xmpDM:timeValue>"), std::string::npos) << text;
        EXPECT_EQ(text.find("<xmpDM:timeValue/>"), std::string::npos) << text;
    }
}

// Two selected editable Waiting outputs: the question once; Cancel makes
// no dialog and leaves both Waiting.
TEST_F(EditExportSettingsTest, SelectionAsksOnceAndCancelLeavesAllWaiting)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(2);
    Deliver();
    mView->SelectAllRows(true);
    Deliver();
    UIDriver::QueueMessageBoxAnswer(qelui::dialogs::kButtonCancel);
    OutputRow(0)->EditExportSettings();
    Deliver();
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].title, u"Tollan Reelmill");
    EXPECT_EQ(gScript.created, 0);
    for (const ItemIDPair& pair : pairs)
        EXPECT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusWaiting);
}

// A failing Initialize shows the stop box and stops.
TEST_F(EditExportSettingsTest, FailingInitializeShowsTheStopBox)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(1);
    Deliver();
    gScript.initialize = -5;
    UIDriver::QueueMessageBoxAnswer(qelui::dialogs::kButtonOK);
    OutputRow(0)->EditExportSettings();
    Deliver();
    ASSERT_EQ(MessageBoxes().size(), 1u);
    ASSERT_FALSE(MessageBoxes()[0].texts.empty());
    EXPECT_EQ(MessageBoxes()[0].texts[0].rfind(u"Could not launch Settings Dialog", 0), 0u);
    EXPECT_EQ(gScript.calls, std::vector<std::string>{"Initialize(all)"});
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusWaiting);
}

// OK: the read-back reaches the row's own output; the same preset posts
// nothing, another one changes the preset once and one undo restores it.
TEST_F(EditExportSettingsTest, OkReadsBackAndChangesThePresetOnce)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(1);
    Deliver();
    BatchItem* row = OutputRow(0);
    const TranscodeCore::IPresetRef old = Item(pairs[0])->GetPreset();
    ASSERT_TRUE(old);
    gScript.chosen = old;
    gScript.outputName = U16(mDir.File("chosen.wav"));
    row->EditExportSettings();
    Deliver();
    QVTBatch::BatchItemInfo info;
    Item(pairs[0])->GetBatchItemInfo(info);
    EXPECT_EQ(info.mWorkAreaType, 3);
    EXPECT_EQ(info.mInPoint, TickTime::TicksToTime(100));
    EXPECT_EQ(info.mOutPoint, TickTime::TicksToTime(200));
    EXPECT_EQ(info.mCurrentTimePosition, TickTime::TicksToTime(7));
    EXPECT_TRUE(info.mUseMaximumRenderQuality);
    EXPECT_FALSE(info.mAllowCuePointsTransfer);
    EXPECT_EQ(Item(pairs[0])->GetOutputFileName(), gScript.outputName);
    EXPECT_EQ(mView->GetUndoer()->size(), 0u);

    const TranscodeCore::IPresetRef other = MakePreset(u"Other", mWave->GetClassID(), mWave->GetFileType());
    gScript.chosen = other;
    OutputRow(0)->EditExportSettings();
    Deliver();
    EXPECT_EQ(Item(pairs[0])->GetPreset()->GetPresetIDString(), other->GetPresetIDString());
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusWaiting);
    ASSERT_EQ(mView->GetUndoer()->size(), 1u);
    ASSERT_TRUE(mView->GetUndoer()->Undo());
    Deliver();
    EXPECT_EQ(Item(pairs[0])->GetPreset()->GetPresetIDString(), old->GetPresetIDString());
}

} // namespace
} // namespace qstest

namespace qstest {
namespace {

// OK on a selected row whose selection holds another preset: one command
// for every selected editable Waiting output, the question asked once, and
// the element masks of a multiple edit.
TEST_F(EditExportSettingsTest, SelectionGetsOnePresetChange)
{
    MakeView();
    const ItemIDVector first = AddGroup(1);
    const ItemIDVector second = AddGroup(1);
    Deliver();
    mView->SelectAllRows(true);
    Deliver();
    const TranscodeCore::IPresetRef other = MakePreset(u"Other", mWave->GetClassID(), mWave->GetFileType());
    gScript.chosen = other;
    UIDriver::QueueMessageBoxAnswer(qelui::dialogs::kButtonOK);
    OutputRow(0)->EditExportSettings();
    Deliver();
    EXPECT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(std::count(gScript.calls.begin(), gScript.calls.end(), "Visible(0x40000000,false)"), 1);
    for (const ItemIDPair& pair : {first[0], second[0]}) {
        EXPECT_EQ(Item(pair)->GetPreset()->GetPresetIDString(), other->GetPresetIDString());
        EXPECT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusWaiting);
    }
    EXPECT_EQ(mView->GetUndoer()->size(), 1u);
}

} // namespace
} // namespace qstest

namespace qstest {
namespace {

// A source that can no longer be made shows the "File Import Error" box;
// the output waits again.
TEST_F(EditExportSettingsTest, SourceThatCannotBeMadeShowsTheImportError)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(1);
    Deliver();
    auto creator = mQueue->GetBatchItemGr(pairs[0].groupID)->GetMediaCreator();
    creator->ReleaseMedia();
    std::filesystem::remove(mWav);
    UIDriver::QueueMessageBoxAnswer(qelui::dialogs::kButtonOK);
    OutputRow(0)->EditExportSettings();
    Deliver();
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].title, u"File Import Error");
    EXPECT_EQ(gScript.calls, std::vector<std::string>{"Initialize(all)"});
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusWaiting);
}

} // namespace
} // namespace qstest

namespace qstest {
namespace {

// A click on the preset text reaches the edit: the dialog runs in mode 1.
TEST_F(EditExportSettingsTest, PresetTextClickOpensTheDialog)
{
    auto* text = PresetTextOfOneOutput();
    ASSERT_NE(text, nullptr);
    ClickMiddle(*text);
    ASSERT_FALSE(gScript.calls.empty());
    EXPECT_EQ(gScript.calls.back(), "RunModal(1)");
}

// The click's modifier reaches the edit: modifier 2 edits this output only
// (mode 49), other modifiers do not.
TEST_F(EditExportSettingsTest, PresetTextModifierClickEditsThisOutputOnly)
{
    struct Case {
        uint32_t modifiers;
        const char* call;
    };
    const Case cases[] = {{2, "RunModal(49)"}, {2 | 1, "RunModal(49)"}, {1, "RunModal(1)"}, {4, "RunModal(1)"}};
    auto* text = PresetTextOfOneOutput();
    ASSERT_NE(text, nullptr);
    for (const Case& c : cases) {
        gScript.calls.clear();
        ClickMiddle(*text, c.modifiers);
        ASSERT_FALSE(gScript.calls.empty()) << c.modifiers;
        EXPECT_EQ(gScript.calls.back(), c.call) << c.modifiers;
    }
}

} // namespace
} // namespace qstest

#include <future>
#include <thread>

#include "ForwardingBatchModel.h"
#include "batch/BatchItem.h"
#include "HotlinkRunMedia/HotlinkRunMedia.h"
#include "HotlinkRunMedia/LinkedMediaCreator.h"
#include "transcodecore/XMPHelpers.h"
#include "writerhost/testing/BlankExporterModule.h"

namespace qstest {
namespace {

// The front end's queue slot holds `queue` while it lives.
class QueueInSlot {
public:
    QueueInSlot(const QVT::Frontend::testing::FrontendSlots& slots, QVTBatch::IBatchRef queue) : mSlots(slots)
    {
        Set(std::move(queue));
    }
    ~QueueInSlot() { Set(mSlots.Queue()); }

private:
    void Set(QVTBatch::IBatchRef queue)
    {
        QVT::Frontend::SetMainWindowSlots(mSlots.Factory(), std::move(queue), mSlots.Encoder(), {},
                                          qelui::ui::UI_NodeRef(mSlots.Window()));
    }
    const QVT::Frontend::testing::FrontendSlots& mSlots;
};

// A linked-project creator (kind 1) whose load waits until the test lets it
// go, then finds nothing.
class SlowLinkedCreator
    : public QDR::ObjectImpl<SlowLinkedCreator, QVTBatch::IMediaCreator, HotlinkRunMedia::ILinkedMediaCreator> {
public:
    SlowLinkedCreator(std::shared_future<void> go, std::shared_ptr<std::atomic<bool>> finished)
        : mGo(std::move(go)), mFinished(std::move(finished))
    {
    }
    QDR::Result GetMedia(bool, BE::Deprecated::IMediaInfoRef&, Kvx::BinaryData&, BE::ISequenceRef&) override
    {
        mGo.wait();
        mFinished->store(true);
        return QVTBatch::kBatchNoMediaInfo;
    }
    Kvx::BinaryData GetSourceXMP() override { return {}; }
    uint32_t GetCreatorType() override { return 1; }
    zereviz::UTF16String GetSourceName() override { return u"/projects/edit.cwlproj"; }
    void SetEncodeMedia(const TranscodeCore::SourceMedia&, bool) override {}
    QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() override { return {}; }
    void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    QDR::Result Clone(QDR::InterfaceRef<IMediaCreator>&) override { return QVTBatch::kBatchNoMedia; }
    QDR::InterfaceRef<IMediaCreator> GetSelf() override { return QDR::InterfaceRef<IMediaCreator>(this); }
    QDR::Result CreateMediaInfo() override { return 0; }
    void ReleaseMedia() override {}
    void GetSummaries(zereviz::UTF16String&, zereviz::UTF16String&) override {}
    void AddListener(QDR::Listener*) override {}
    void RemoveListener(QDR::Listener*) override {}
    const std::vector<zereviz::UTF16String>& GetSourceFiles() override { return mFiles; }
    zereviz::filesupport::File GetProjectFile() override
    {
        return zereviz::filesupport::File(u"/projects/edit.cwlproj");
    }
    zereviz::UTF16String GetProjectItemName() override { return u"item"; }
    HotlinkRunMedia::MediaSummary GetMediaSummary() override { return {}; }

private:
    std::shared_future<void> mGo;
    std::shared_ptr<std::atomic<bool>> mFinished;
    std::vector<zereviz::UTF16String> mFiles;
};

// Every group's source is the linked project.
class QueueOfLinkedSources : public ForwardingBatch {
public:
    QueueOfLinkedSources(QVTBatch::IBatchRef inner, QVTBatch::IMediaCreatorRef creator)
        : ForwardingBatch(std::move(inner)), mCreator(std::move(creator))
    {
    }
    QVTBatch::IBatchItemGroupRef GetBatchItemGr(const zereviz::utility::Guid& id) override
    {
        return Wrap(mInner->GetBatchItemGr(id));
    }
    QVTBatch::IBatchItemGroupRef GetBatchItemGr(uint64_t position) override
    {
        return Wrap(mInner->GetBatchItemGr(position));
    }

private:
    class Group : public ForwardingBatchItemGroup {
    public:
        Group(QVTBatch::IBatchItemGroupRef inner, QVTBatch::IMediaCreatorRef creator)
            : ForwardingBatchItemGroup(std::move(inner)), mCreator(std::move(creator))
        {
        }
        QVTBatch::IMediaCreatorRef GetMediaCreator() override { return mCreator; }
        uint32_t GetMediaCreatorType() override { return 1; }

    private:
        QVTBatch::IMediaCreatorRef mCreator;
    };
    QVTBatch::IBatchItemGroupRef Wrap(const QVTBatch::IBatchItemGroupRef& group)
    {
        return group ? QVTBatch::IBatchItemGroupRef(new Group(group, mCreator)) : group;
    }
    QVTBatch::IMediaCreatorRef mCreator;
};

// A row whose preset was taken away has nothing to edit: no dialog, no
// box, the output still Waiting.
TEST_F(EditExportSettingsTest, RowWithoutAppliedPresetDoesNothing)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(1);
    Deliver();
    BatchItem* row = OutputRow(0);
    ASSERT_NE(row, nullptr);
    row->SetPreset({});
    ASSERT_FALSE(row->GetLastAppliedPreset());
    row->EditExportSettings();
    Deliver();
    EXPECT_EQ(gScript.created, 0);
    EXPECT_TRUE(gScript.calls.empty());
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusWaiting);
}

// An output the encoder took before the edit held it does not read back
// Skip: the edit ends before any dialog, and the output keeps its status.
TEST_F(EditExportSettingsTest, OutputStartedBeforeItWasHeldEndsTheEdit)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(1);
    Deliver();
    BatchItem* row = OutputRow(0);
    ASSERT_NE(row, nullptr);
    Item(pairs[0])->SetStatus(QVTBatch::kStatusEncoding);
    {
        QueueInSlot taken(*mSlots, QVTBatch::IBatchRef(new QueueWithTaken(mQueue, pairs[0])));
        row->EditExportSettings();
        Deliver();
    }
    EXPECT_EQ(gScript.created, 0);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusEncoding);
    Item(pairs[0])->SetStatus(QVTBatch::kStatusWaiting);
}

// The dialog's cue points go into the output's packet only for the one
// exporter that carries them (class ID and file type both).
TEST_F(EditExportSettingsTest, CuePointsReachThePacketOnlyForTheirExporter)
{
    struct Case {
        uint32_t classID, fileType;
        bool kept;
    };
    const Case cases[] = {
        {0x51565420, 0x464C564E, true},
        {0x51565420, 0x57415645, false},
        {0x12345678, 0x464C564E, false},
    };
    MakeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.classID) + " " + Hex(c.fileType));
        const ItemIDVector pairs = AddGroup(1);
        Deliver();
        BatchItem* row = nullptr;
        for (size_t i = 0; i < mView->CountRows(false); ++i)
            if (auto* r = OutputRow(i); r != nullptr && r->GetPair().itemID == pairs[0].itemID)
                row = r;
        ASSERT_NE(row, nullptr);
        // The module alone: no preset of it is looked for.
        auto* item = dynamic_cast<QVTBatch::BatchItem*>(Item(pairs[0]).Get_NoThrow());
        ASSERT_NE(item, nullptr);
        item->AssignExporterModule(Zq::testing::BlankExporterModule::Make(c.classID, c.fileType), false);
        Deliver();
        gScript.cuePoints = {{u"Chapter 1", TickTime::TicksToTime(254016000000), 1, {}, {}}};
        row->EditExportSettings();
        Deliver();
        ASSERT_FALSE(gScript.calls.empty());
        EXPECT_EQ(gScript.calls.back(), "GetSelectedPreset");
        Kvx::BinaryData packet;
        Item(pairs[0])->GetXMP(packet);
        const std::vector<TranscodeCore::CuePoint> found = TranscodeCore::GetCuePoints(packet);
        if (c.kept) {
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].name, u"Chapter 1");
        } else {
            EXPECT_TRUE(found.empty());
        }
        gScript.calls.clear();
    }
}

// A linked project whose loading dialog the user closes before the load
// ends: no settings dialog and no error box; every target waits again, and
// the late load still ends cleanly.
TEST_F(EditExportSettingsTest, LoadingDialogClosedEarlyShowsNothing)
{
    HotlinkRunMedia::Initialize();
    MakeView();
    const ItemIDVector first = AddGroup(1);
    const ItemIDVector second = AddGroup(1);
    Deliver();
    mView->SelectAllRows(true);
    Deliver();
    std::promise<void> go;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    QVTBatch::IMediaCreatorRef creator(new SlowLinkedCreator(go.get_future().share(), finished));
    UIDriver::QueueMessageBoxAnswer(qelui::dialogs::kButtonOK);
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& dialog) { UIDriver::CloseDialog(dialog, 0); },
                               "ProjectLoadingDialog");
    {
        QueueInSlot linked(*mSlots, QVTBatch::IBatchRef(new QueueOfLinkedSources(mQueue, creator)));
        OutputRow(0)->EditExportSettings();
    }
    EXPECT_EQ(MessageBoxes().size(), 1u) << "the multiple-edit question only";
    EXPECT_EQ(gScript.calls, std::vector<std::string>{"Initialize(all)"});
    for (const ItemIDPair& pair : {first[0], second[0]})
        EXPECT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusWaiting);
    go.set_value();
    // A watchdog for the worker, not a time limit.
    for (int round = 0; round < 30000 && !finished->load(); ++round) {
        QDR::UILoop::DeliverPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(finished->load());
    Deliver();
    UIDriver::Reset();
    HotlinkRunMedia::Shutdown();
}

// A chosen preset whose exporter is not among the row's formats: the one
// change uses the list's first format.
TEST_F(EditExportSettingsTest, PresetOfAnExporterNotOfferedUsesTheFirstFormat)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(1);
    Deliver();
    BatchItem* row = OutputRow(0);
    ASSERT_NE(row, nullptr);
    ASSERT_GT(row->GetFormatPopup()->Size(), 1u);
    const std::u16string first = row->GetFormatPopup()->GetItems()[0].text;
    ASSERT_NE(Item(pairs[0])->GetExporterModule()->GetName(), first) << "the test needs another first format";
    Zq::ExporterModuleList modules;
    mSlots->Encoder()->GetExporterModules(modules);
    Zq::IExporterModuleRef firstModule;
    for (const auto& module : modules)
        if (module && module->GetName() == first)
            firstModule = module;
    ASSERT_TRUE(firstModule);
    // The first format's file type under a class ID no format has.
    const TranscodeCore::IPresetRef foreign = MakePreset(u"Foreign", 0x12345678, firstModule->GetFileType());
    gScript.chosen = foreign;
    row->EditExportSettings();
    Deliver();
    EXPECT_EQ(Item(pairs[0])->GetExporterModule()->GetName(), first);
    EXPECT_EQ(mView->GetUndoer()->size(), 1u);
}

// A chosen preset of a file type that no format writes: a clear message,
// and the outputs keep their format and preset with nothing to undo.
TEST_F(EditExportSettingsTest, PresetOfAFileTypeNoFormatWritesIsRefusedWithAMessage)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(1);
    Deliver();
    BatchItem* row = OutputRow(0);
    ASSERT_NE(row, nullptr);
    const std::u16string module = Item(pairs[0])->GetExporterModule()->GetName();
    const TranscodeCore::IPresetRef before = Item(pairs[0])->GetPreset();
    ASSERT_TRUE(before);
    gScript.chosen = MakePreset(u"Stray", 0x12345678, 0x53545259);
    EXPECT_NO_THROW(row->EditExportSettings());
    Deliver();
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].title, u"Preset Error");
    ASSERT_FALSE(MessageBoxes()[0].texts.empty());
    EXPECT_NE(MessageBoxes()[0].texts[0].find(u"not applied"), std::u16string::npos);
    EXPECT_EQ(Item(pairs[0])->GetExporterModule()->GetName(), module);
    ASSERT_TRUE(Item(pairs[0])->GetPreset());
    EXPECT_EQ(Item(pairs[0])->GetPreset()->GetPresetIDString(), before->GetPresetIDString());
    EXPECT_EQ(mView->GetUndoer()->size(), 0u);
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusWaiting);
}

} // namespace
} // namespace qstest
