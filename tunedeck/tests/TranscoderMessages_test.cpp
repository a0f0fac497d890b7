// The model's messages on its station, in the order the listeners rely on,
// and the exporter and post-encoder events it records and announces.
#include <atomic>
#include <thread>

#include "HoneybellSupport/SDKErrors.h"
#include "QDR/UILoop.h"
#include "afterjobhost/Module.h"
#include "afterjobhost/PostEncoder.h"
#include "sdk/SDKEvent.h"
#include "support/ModelDoubles.h"

namespace tdtest {
namespace {

using Sequence = std::vector<std::string>;

class TranscoderMessages : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        mFactory->setup = [](DoubleEncoder& encoder) { AddTarget(encoder.exportParams, u"Second", 1, u"1"); };
        Make();
        mModel->InitializeFormats(Zq::IExporterModuleRef(mMP4.Get()));
    }
};

// The first source selects the format; the messages end in FormatChanged.
TEST_F(TranscoderMessages, FirstAddMediaEndsInFormatChanged)
{
    AddSource();
    EXPECT_EQ(mRecorder.Take(), (Sequence{"MediaAdded", "MediaAdded", "DiskSpaceRequirementChanged", "MediaAdded",
                                          "MediaAdded", "FormatChanged"}));
}

// Each operation gives exactly this sequence on the station.
TEST_F(TranscoderMessages, OperationsAndTheirMessages)
{
    AddSource();
    struct Row {
        const char* what;
        std::function<void()> run;
        Sequence expected;
    };
    const Row rows[] = {
        {"SettingsChanged",
         [&] { QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged()); },
         {"SelectNewPreset", "SettingsChanged"}},
        {"range option",
         [&] { mModel->SetExportRangeOption(0, 0); },
         {"ExportRangeOptionChanged", "DiskSpaceRequirementChanged"}},
        {"range option 4",
         [&] { mModel->SetExportRangeOption(0, 4); },
         {"ExportRangeOptionChanged", "DiskSpaceRequirementChanged"}},
        {"TargetSettingsChanged",
         [&] { QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::TargetSettingsChanged()); },
         {"RefreshPropertyVault", "SelectNewPreset", "SettingsChanged", "TargetSettingsChanged"}},
        {"UpdateAllSettings",
         [&] { QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::UpdateAllSettings()); },
         {"RefreshPropertyVault", "PropertyVaultRefreshed", "UpdateAllSettings"}},
        {"RemoveTarget",
         [&] { mModel->GetTargets()->RemoveTarget(mModel->GetTargets()->GetTarget(0)); },
         {"TargetSelectionChanged", "RefreshPropertyVault", "SelectNewPreset", "SettingsChanged",
          "TargetSettingsChanged"}},
        {"visible, empty mask",
         [&] { mModel->SetDialogElementsVisible(0, true); },
         {"DialogElementsVisibleStatusChanged"}},
        {"output name", [&] { mModel->SetOutputFileName(u"/out/a.mp4", false); }, {"OutputFileNameChanged"}},
        {"selected target",
         [&] { mModel->SetSelectedTarget(0); },
         {"RefreshPropertyVault", "PropertyVaultRefreshed", "UpdateAllSettings"}},
    };
    for (const Row& row : rows) {
        mRecorder.Take();
        row.run();
        EXPECT_EQ(mRecorder.Take(), row.expected) << row.what;
    }
    // The empty mask still carried the whole, unchanged set.
    ASSERT_FALSE(mRecorder.visible.empty());
    EXPECT_EQ(mRecorder.visible.back(), 0xFFFFFF7FFFFFFFFFull);
}

// A settings change makes the custom entry; a second one keeps it and only
// gives it a fresh engine preset.
TEST_F(TranscoderMessages, SettingsChangedMakesAndRefreshesTheCustomEntry)
{
    WriteSystemPreset(u"Web", *mMP4, 5);
    AddSource();
    ASSERT_EQ(mModel->GetCurrentPreset().mKind, 0u);
    const QVT::Preset before = mModel->GetCurrentPreset();
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    ASSERT_EQ(mRecorder.selected.size(), 1u);
    EXPECT_EQ(mRecorder.selected[0].mKind, 2u);
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 2u);
    EXPECT_EQ(mModel->GetBasePresetName(), before.GetName());
    auto first = mModel->GetCurrentPreset().mPreset;
    EXPECT_EQ(first->GetPresetName(), u"Custom");

    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    ASSERT_EQ(mRecorder.selected.size(), 2u);
    auto second = mModel->GetCurrentPreset().mPreset;
    EXPECT_NE(first->GetPresetID(), second->GetPresetID());
    EXPECT_EQ(second->GetPresetName(), u"Custom");
    EXPECT_EQ(second->GetPresetComments(), u"Custom");
    EXPECT_EQ(mModel->GetCustomPreset().mPreset->GetPresetID(), second->GetPresetID());
    // The base stays the entry the first change started from.
    EXPECT_EQ(mModel->GetBasePresetName(), before.GetName());
}

// A listener that reads the targets inside TargetSettingsChanged sees the
// new count.
TEST_F(TranscoderMessages, ListenerSeesTheStateAfterTheChange)
{
    AddSource();
    int32_t seen = -1;
    mRecorder.onMessage = [&](const std::string& name) {
        if (name == "TargetSettingsChanged")
            seen = mModel->GetTargets()->GetTargetCount();
    };
    mModel->GetTargets()->DuplicateTarget(mModel->GetTargets()->GetTarget(0));
    EXPECT_EQ(seen, 3);
}

// ---- events -----------------------------------------------------------------------

void AnnounceBufferChange()
{
    QDR::StationUtils::BroadcastMessage(Zq::SDKErrors::GetSDKEventStationID(), Zq::SDKErrors::SDKEventBufferChanged());
}

// An empty buffer changes nothing and sends nothing.
TEST_F(TranscoderMessages, EmptyBufferChangesNothing)
{
    if (!Zq::SDKErrors::GetEventBuffer().empty())
        GTEST_SKIP() << "the process already holds exporter events";
    AnnounceBufferChange();
    EXPECT_TRUE(mRecorder.Take().empty());
    EXPECT_EQ(mModel->GetLastEvent().kind, 0u);
    EXPECT_TRUE(mModel->GetLastEvent().description.empty());
}

// Two events in the buffer: the last is announced, once.
TEST_F(TranscoderMessages, TwoEventsAnnounceTheLastOnce)
{
    mModel->SetRecordExporterEvents(false);
    Zq::SDKErrors::SetSDKWarningString(u"first");
    Zq::SDKErrors::SetSDKErrorString(u"second");
    EXPECT_TRUE(mRecorder.Take().empty());
    mModel->SetRecordExporterEvents(true);
    AnnounceBufferChange();
    EXPECT_EQ(mRecorder.Take(), Sequence{"NewEventGenerated"});
    EXPECT_EQ(mModel->GetLastEvent().description, u"second");
    EXPECT_EQ(mModel->GetLastEvent().kind, uint32_t(kSDKEventType_Error));
}

// With the flag off exporter events are ignored; post-encoder events are
// still stored and announced.
TEST_F(TranscoderMessages, FlagOffIgnoresExporterEventsOnly)
{
    mModel->SetRecordExporterEvents(false);
    Zq::SDKErrors::SetSDKErrorString(u"ignored");
    EXPECT_TRUE(mRecorder.Take().empty());
    EXPECT_NE(mModel->GetLastEvent().description, u"ignored");

    AfterJobHost::PostEncoderEvent event{7, u"Upload", u"failed", true};
    QDR::StationUtils::BroadcastMessage(QDR::StationID(AfterJobHost::kEventStationName),
                                        AfterJobHost::PostEncoderEventMessage(event));
    EXPECT_EQ(mRecorder.Take(), Sequence{"NewEventGenerated"});
    const auto last = mModel->GetLastEvent();
    EXPECT_EQ(last.kind, 7u);
    EXPECT_EQ(last.title, u"Upload");
    EXPECT_EQ(last.description, u"failed");
    EXPECT_TRUE(last.flag);
}

// An event reported on a worker reaches the station's listeners on the UI
// thread only, once the loop runs, with the reported text.
TEST_F(TranscoderMessages, WorkerEventIsAnnouncedOnTheUIThread)
{
    const auto uiThread = std::this_thread::get_id();
    std::vector<std::thread::id> threads;
    std::vector<UTF16String> texts;
    mRecorder.onMessage = [&](const std::string& name) {
        if (name == "NewEventGenerated") {
            threads.push_back(std::this_thread::get_id());
            texts.push_back(mModel->GetLastEvent().description);
        }
    };
    std::thread worker([] { Zq::SDKErrors::SetSDKErrorString(u"from the worker"); });
    worker.join();
    EXPECT_TRUE(threads.empty());
    QDR::UILoop::DeliverPosted();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], uiThread);
    EXPECT_EQ(texts[0], u"from the worker");
}

// Many reporting threads never leave a record that mixes two events: each
// record's kind matches the text it carries.
TEST_F(TranscoderMessages, ConcurrentEventsNeverTearTheRecord)
{
    constexpr int kThreads = 8;
    constexpr int kEventsPerThread = 1250;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    workers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t, &running] {
            for (int i = 0; i < kEventsPerThread; ++i) {
                const UTF16String n = zereviz::utility::NumberToString(int32_t(t * kEventsPerThread + i));
                if (t % 2)
                    Zq::SDKErrors::SetSDKErrorString(u"E" + n);
                else
                    Zq::SDKErrors::SetSDKWarningString(u"W" + n);
            }
            --running;
        });
    size_t checked = 0;
    bool mixed = false;
    while (running > 0 || checked == 0) {
        const auto last = mModel->GetLastEvent();
        ++checked;
        if (last.description.empty())
            continue;
        const bool isError = last.kind == uint32_t(kSDKEventType_Error);
        if (isError != (last.description[0] == u'E'))
            mixed = true;
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_FALSE(mixed);
    QDR::UILoop::DeliverPosted();
    EXPECT_EQ(mRecorder.Take().size(), size_t(kThreads * kEventsPerThread));
}

} // namespace
} // namespace tdtest
