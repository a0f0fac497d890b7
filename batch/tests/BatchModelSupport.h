// Pieces of the batch model's tests: a fixture with the library started,
// the fake exporters and the WAV importer loaded and a WAV source; groups
// and items made as the factory makes them; a recorder of posted messages
// and a media creator that counts what it is asked.
#pragma once

#include "BatchTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <functional>

#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "batch/Batch.h"
#include "batch/BatchItem.h"
#include "batch/BatchItemGroup.h"
#include "batch/BatchQueue.h"
#include "batch/FileMediaCreator.h"
#include "appground/Preferences.h"
#include "appground/UniqueName.h"
#include "IngestHost/IngestHost.h"
#include "transcodecore/EncoderFactory.h"
#include "writerhost/WriterHost.h"

namespace batchtest {

inline uint32_t Code(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Every message posted on the stations it listens to, in order.
struct Recorder : QDR::Listener {
    struct Entry {
        uint32_t id = 0;
        uint64_t group = ~0ull, item = ~0ull;
        std::u16string text;
        uint64_t value = 0;
    };
    void HandleMessage(const QDR::Message& m) override
    {
        using namespace QVTBatch;
        Entry e;
        e.id = m.GetMessageID();
        auto positions = [&](const auto& p) {
            e.group = p.GetGroupIndex();
            e.item = p.GetItemIndex();
        };
        if (InsertBatchItemMessage::Matches(m))
            positions(static_cast<const InsertBatchItemMessage&>(m));
        else if (RemovingBatchItemMessage::Matches(m))
            positions(static_cast<const RemovingBatchItemMessage&>(m));
        else if (RemoveBatchItemMessage::Matches(m))
            positions(static_cast<const RemoveBatchItemMessage&>(m));
        else if (BatchItemStatusMessage::Matches(m)) {
            positions(static_cast<const BatchItemStatusMessage&>(m));
            e.value = static_cast<const BatchItemStatusMessage&>(m).GetValue();
        } else if (OutputFileNameMessage::Matches(m)) {
            positions(static_cast<const OutputFileNameMessage&>(m));
            e.text = static_cast<const OutputFileNameMessage&>(m).GetValue();
        } else if (PresetMessage::Matches(m))
            positions(static_cast<const PresetMessage&>(m));
        else if (InsertBatchItemGrMessage::Matches(m))
            e.value = static_cast<const InsertBatchItemGrMessage&>(m).GetPosition();
        else if (RemovingBatchItemGrMessage::Matches(m))
            e.value = static_cast<const RemovingBatchItemGrMessage&>(m).GetPosition();
        entries.push_back(e);
    }
    template <class M>
    size_t Count() const
    {
        size_t n = 0;
        for (const Entry& e : entries)
            n += e.id == M::MessageID();
        return n;
    }
    std::vector<Entry> entries;
};

// Delivers what was posted so far to this (the UI) thread.
inline void Deliver() { QDR::UILoop::DeliverPosted(); }

// A media creator that counts the makes and drops it is asked for.
class RecordingCreator : public QDR::ObjectImpl<RecordingCreator, QVTBatch::IMediaCreator> {
public:
    QDR::Result GetMedia(bool flag, BE::Deprecated::IMediaInfoRef& info, Kvx::BinaryData& data,
                         BE::ISequenceRef& sequence) override
    {
        return real ? real->GetMedia(flag, info, data, sequence) : 0;
    }
    Kvx::BinaryData GetSourceXMP() override { return xmp; }
    uint32_t GetCreatorType() override { return 0; }
    zereviz::UTF16String GetSourceName() override { return source; }
    void SetEncodeMedia(const TranscodeCore::SourceMedia&, bool) override {}
    QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() override { return {}; }
    void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    QDR::Result Clone(QDR::InterfaceRef<IMediaCreator>&) override { return 0; }
    QDR::InterfaceRef<IMediaCreator> GetSelf() override { return QDR::InterfaceRef<IMediaCreator>(this); }
    QDR::Result CreateMediaInfo() override
    {
        ++makes;
        return 0;
    }
    void ReleaseMedia() override { ++drops; }
    void GetSummaries(zereviz::UTF16String& a, zereviz::UTF16String& b) override
    {
        a = u"one";
        b = u"two";
    }
    void AddListener(QDR::Listener*) override {}
    void RemoveListener(QDR::Listener*) override {}
    const std::vector<zereviz::UTF16String>& GetSourceFiles() override { return files; }

    std::atomic<int> makes{0}, drops{0};
    Kvx::BinaryData xmp;
    zereviz::UTF16String source = u"/nowhere/source.wav";
    std::vector<zereviz::UTF16String> files;
    // The media handed out, when set.
    QDR::InterfaceRef<QVTBatch::FileMediaCreator> real;
};

class BatchModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from the default preferences, whatever the one
        // before it chose.
        QVT::foundation::CPreferences::GetInstance().ClearPreferences();
        QVT::foundation::CPreferences::DestroyInstance();
        // Presets apply only where the exporter's post-processing succeeds.
        setenv("FAKEEXPORTER_POSTPROCESS", "0", 1);
        Zq::WriterHost::Initialize();
        mExporters = LoadFakeExporters();
        QVTBatch::Initialize();
        ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_WAVIN_PATH)), QDR::kSuccess);
        mWav = mDir.File("tone.wav");
        WriteToneWav(mWav, 1.0);
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        ASSERT_TRUE(factory);
        // The host gives a module without a class code the class "????".
        mWave = factory->FindExporterModule(Code("WAVE"), Code("????"));
        mMp3 = factory->FindExporterModule(Code("MP3 "), Code("FAKE"));
        ASSERT_TRUE(mMp3);
        ASSERT_TRUE(mWave || std::getenv("FAKEEXPORTER_CLASS")); // renamed by a test
        QVT::foundation::AppUtils::PathUtils::UniqueName::ClearNamesSet();
    }
    void TearDown() override
    {
        Deliver();
        QVT::foundation::AppUtils::PathUtils::UniqueName::ClearNamesSet();
        mWave = nullptr;
        mMp3 = nullptr;
        QVTBatch::Terminate();
        Zq::ClearExporterModuleList();
        mExporters = nullptr;
        Zq::WriterHost::Shutdown();
    }

    // A group as the factory makes it, on the WAV source or on `creator`.
    QDR::InterfaceRef<QVTBatch::BatchItemGroup> NewGroup(const QVTBatch::IMediaCreatorRef& creator = {})
    {
        auto group = QVTBatch::BatchItemGroup::Make();
        group->Initialize();
        if (creator)
            group->SetMediaCreator(creator);
        else
            EXPECT_GE(group->SetSourceFile(U16(mWav)), 0);
        return group;
    }
    // An item of the group, not yet added to it.
    static QDR::InterfaceRef<QVTBatch::BatchItem> NewItem(const QDR::InterfaceRef<QVTBatch::BatchItemGroup>& group)
    {
        QDR::InterfaceRef<QVTBatch::BatchItem> item(new QVTBatch::BatchItem);
        item->Initialize(group->GetSelf());
        return item;
    }
    // An item added to the group with the WAVE exporter and its "Custom" preset.
    QDR::InterfaceRef<QVTBatch::BatchItem> AddItem(const QDR::InterfaceRef<QVTBatch::BatchItemGroup>& group)
    {
        auto item = NewItem(group);
        EXPECT_EQ(item->AssignExporterModule(mWave, true), 0);
        group->Add(item->GetSelf());
        return item;
    }

    TempDir mDir;
    std::string mWav;
    QDR::InterfaceRef<Zq::IPluginModuleFactory> mExporters;
    Zq::IExporterModuleRef mWave, mMp3;
    QDR::UILoop mLoop;
};

} // namespace batchtest
