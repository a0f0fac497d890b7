// The file media creator over real sources (a WAV and a TIFF through their
// importers, clips of the test importer): building and keeping the media,
// footage overrides, the queue file round trip, pending media, synthetic
// names, the source XMP trace and the failures.
#include "BatchTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "IngestHost/IngestHost.h"
#include "QDR/UILoop.h"
#include "batch/Batch.h"
#include "batch/FileMediaCreator.h"
#include "qelcore/Debug.h"
#include "transcodecore/FootageOverrideSettings.h"

namespace batchtest {
namespace {

using namespace QVTBatch;

QDR::InterfaceRef<FileMediaCreator> NewCreator() { return QDR::InterfaceRef<FileMediaCreator>(new FileMediaCreator); }

struct PendingListener : QDR::Listener {
    void HandleMessage(const QDR::Message& m) override { count += MediaInfoPendingStatusChangedMessage::Matches(m); }
    int count = 0;
};

class FileMediaCreatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVTBatch::Initialize();
        for (const char* importer : {QVT_WAVIN_PATH, QVT_TIFFIN_PATH, QVT_TESTIMPORTER_PATH})
            ASSERT_EQ(IngestHost::LoadImporter(U16(importer)), QDR::kSuccess) << importer;
        mWav = mDir.File("tone.wav");
        WriteToneWav(mWav, 1.0);
        mTiff = mDir.File("bars.tif");
        WriteBarsTiff(mTiff, 64, 48);
    }
    void TearDown() override
    {
        QDR::UILoop::DeliverPosted();
        QVTBatch::Terminate();
    }
    TempDir mDir;
    std::string mWav, mTiff;
    QDR::UILoop mLoop;
};

// A second build keeps the media information it has; both sources give
// summaries and their one file.
TEST_F(FileMediaCreatorTest, BuildsOnceAndKeeps)
{
    for (const std::string& path : {mWav, mTiff}) {
        auto creator = NewCreator();
        ASSERT_EQ(creator->SetSourceFilePath(U16(path)), 0) << path;
        BE::Deprecated::IMediaInfoRef first, second;
        Kvx::BinaryData data;
        BE::ISequenceRef sequence;
        ASSERT_EQ(creator->GetMedia(false, first, data, sequence), 0);
        ASSERT_TRUE(first && sequence);
        EXPECT_EQ(creator->CreateMediaInfo(), 0);
        EXPECT_EQ(creator->GetMedia(false, second, data, sequence), 0);
        EXPECT_EQ(first.Get_NoThrow(), second.Get_NoThrow());
        std::u16string s1, s2;
        creator->GetSummaries(s1, s2);
        EXPECT_FALSE(s1.empty());
        EXPECT_FALSE(s2.empty());
        ASSERT_EQ(creator->GetSourceFiles().size(), 1u);
        EXPECT_EQ(creator->GetSourceFiles()[0], U16(path));
        EXPECT_EQ(creator->GetSourceName(), U16(path));
    }
}

// New overrides release the media and build it again with them.
TEST_F(FileMediaCreatorTest, OverridesRebuildTheMedia)
{
    auto creator = NewCreator();
    ASSERT_EQ(creator->SetSourceFilePath(U16(WriteClip(mDir, "c.tstclip", "rate=25/1\nframes=10\n"))), 0);
    BE::Deprecated::IMediaInfoRef before, after;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
    creator->GetMedia(false, before, data, sequence);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->GetVideoFrameRate(), qelmediatypes::FrameRate(25.0));

    QDR::InterfaceRef<QDR::QDRUnknown> made;
    TranscodeCore::FootageOverrideSettings::Create(made);
    auto overrides = QDR::QueryInterfaceRef<TranscodeCore::FootageOverrideSettings>(made.Get_NoThrow());
    ASSERT_TRUE(overrides);
    overrides->mOverrideFrameRate = true;
    overrides->mFrameRate = qelmediatypes::FrameRate(30.0);
    creator->SetFootageOverrideSettings(made);
    EXPECT_EQ(creator->GetFootageOverrideSettings().Get_NoThrow(), made.Get_NoThrow());
    BE::ISequenceRef rebuilt;
    ASSERT_EQ(creator->GetMedia(false, after, data, rebuilt), 0);
    EXPECT_NE(before.Get_NoThrow(), after.Get_NoThrow());
    EXPECT_NE(sequence.Get_NoThrow(), rebuilt.Get_NoThrow());
    EXPECT_EQ(rebuilt->GetVideoFrameRate(), qelmediatypes::FrameRate(30.0));
    // The old sequence was not changed in place.
    EXPECT_EQ(sequence->GetVideoFrameRate(), qelmediatypes::FrameRate(25.0));
}

// Written and read back, a creator has its saved summaries before any
// media is built, and builds the media on the first GetMedia.
TEST_F(FileMediaCreatorTest, QueueFileRoundTrip)
{
    auto creator = NewCreator();
    ASSERT_EQ(creator->SetSourceFilePath(U16(mTiff)), 0);
    QDR::InterfaceRef<QDR::QDRUnknown> made;
    TranscodeCore::FootageOverrideSettings::Create(made);
    creator->SetFootageOverrideSettings(made);
    std::u16string s1, s2;
    creator->GetSummaries(s1, s2);

    const std::string path = mDir.File("queue.xml");
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    ASSERT_TRUE(writer);
    const BE::Key key = QDR::ImmutableString::CreateStatic("MediaCreator");
    ASSERT_GE(writer->GetDataWriter()->WriteObject(key, QDR::QueryInterfaceRef<BE::ISerializeable>(creator)), 0);
    ASSERT_GE(writer->WriteToFile(U16(path)), 0);
    const std::string check =
        std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" + path + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);

    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    reader->SetAllowedClasses({kFileMediaCreatorClassID, TranscodeCore::kFootageOverrideSettingsClassID});
    ASSERT_GE(reader->ReadFromFile(U16(path)), 0);
    auto read = QDR::QueryInterfaceRef<IMediaCreator>(reader->GetDataReader()->ReadObject(key).Get_NoThrow());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetSourceName(), U16(mTiff));
    EXPECT_TRUE(QDR::QueryInterfaceRef<TranscodeCore::FootageOverrideSettings>(
        read->GetFootageOverrideSettings().Get_NoThrow()));
    std::u16string r1, r2;
    read->GetSummaries(r1, r2);
    EXPECT_EQ(r1, s1);
    EXPECT_EQ(r2, s2);
    EXPECT_TRUE(read->GetSourceFiles().empty()); // nothing built yet
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
    EXPECT_EQ(read->GetMedia(true, info, data, sequence), 0);
    EXPECT_TRUE(info && sequence);
}

// Pending media information is held; when it is ready the creator builds
// new summaries and posts exactly one MediaInfoPendingStatusChangedMessage.
TEST_F(FileMediaCreatorTest, PendingMediaIsFollowed)
{
    auto creator = NewCreator();
    PendingListener listener;
    creator->AddListener(&listener);
    ASSERT_EQ(creator->SetSourceFilePath(U16(WriteClip(mDir, "late.tstclip", "width=64\nheight=48\npending=200\n"))),
              0);
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
    ASSERT_EQ(creator->GetMedia(false, info, data, sequence), 0);
    ASSERT_TRUE(info);
    std::u16string before1, before2;
    creator->GetSummaries(before1, before2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (listener.count == 0 && std::chrono::steady_clock::now() < deadline)
        QDR::UILoop::RunFor(std::chrono::milliseconds(10));
    // Nothing more arrives after the first.
    QDR::UILoop::RunFor(std::chrono::milliseconds(50));
    EXPECT_EQ(listener.count, 1);
    EXPECT_FALSE(info->IsPending());
    std::u16string after1, after2;
    creator->GetSummaries(after1, after2);
    EXPECT_NE(zereviz::utility::UTF16to8(after1).find("64x48"), std::string::npos)
        << zereviz::utility::UTF16to8(after1);
    EXPECT_NE(after1, before1);
    creator->RemoveListener(&listener);
}

// Information that became ready without the creator hearing of it (the
// change came before the creator listened): the next request builds the
// sequence again, so it does not keep the placeholder's length.
TEST_F(FileMediaCreatorTest, ReadyInformationIsBuiltAgainOnRequest)
{
    auto creator = NewCreator();
    PendingListener listener;
    creator->AddListener(&listener);
    ASSERT_EQ(creator->SetSourceFilePath(
                  U16(WriteClip(mDir, "unheard.tstclip", "frames=50\nrate=25/1\nwidth=64\nheight=48\npending=200\n"))),
              0);
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    BE::ISequenceRef provisional;
    ASSERT_EQ(creator->GetMedia(false, info, data, provisional), 0);
    ASSERT_TRUE(info && provisional);
    ASSERT_TRUE(info->IsPending());
    QDR::StationUtils::RemoveListener(info->GetStationName(), static_cast<QDR::Listener*>(creator.Get_NoThrow()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (info->IsPending() && std::chrono::steady_clock::now() < deadline)
        QDR::UILoop::RunFor(std::chrono::milliseconds(10));
    ASSERT_FALSE(info->IsPending());
    BE::Deprecated::IMediaInfoRef same;
    BE::ISequenceRef ready;
    ASSERT_EQ(creator->GetMedia(false, same, data, ready), 0);
    EXPECT_EQ(same.Get_NoThrow(), info.Get_NoThrow());
    ASSERT_TRUE(ready);
    EXPECT_NE(ready.Get_NoThrow(), provisional.Get_NoThrow());
    EXPECT_EQ(ready->GetEndTime(), qelmediatypes::TickTime::SecondsToTime(2.0));
    std::u16string s1, s2;
    creator->GetSummaries(s1, s2);
    EXPECT_NE(zereviz::utility::UTF16to8(s1).find("64x48"), std::string::npos) << zereviz::utility::UTF16to8(s1);
    QDR::UILoop::DeliverPosted();
    EXPECT_EQ(listener.count, 1);
    // Asked again, it is not built a third time.
    BE::ISequenceRef again;
    creator->GetMedia(false, same, data, again);
    EXPECT_EQ(again.Get_NoThrow(), ready.Get_NoThrow());
    QDR::UILoop::DeliverPosted();
    EXPECT_EQ(listener.count, 1);
    creator->RemoveListener(&listener);
}

// A clone has the path and a copy of the overrides, and builds media of
// its own.
TEST_F(FileMediaCreatorTest, CloneBuildsItsOwnMedia)
{
    auto creator = NewCreator();
    QDR::InterfaceRef<QDR::QDRUnknown> made;
    TranscodeCore::FootageOverrideSettings::Create(made);
    creator->SetFootageOverrideSettings(made);
    ASSERT_EQ(creator->SetSourceFilePath(U16(mTiff)), 0);
    IMediaCreatorRef clone;
    ASSERT_EQ(creator->Clone(clone), 0);
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get_NoThrow(), static_cast<IMediaCreator*>(creator.Get_NoThrow()));
    EXPECT_EQ(clone->GetSourceName(), U16(mTiff));
    EXPECT_EQ(clone->GetFootageOverrideSettings().Get_NoThrow(), made.Get_NoThrow());
    BE::Deprecated::IMediaInfoRef mine, theirs;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
    ASSERT_EQ(creator->GetMedia(false, mine, data, sequence), 0);
    ASSERT_EQ(clone->GetMedia(false, theirs, data, sequence), 0);
    EXPECT_NE(mine.Get_NoThrow(), theirs.Get_NoThrow());
    std::u16string a1, a2, b1, b2;
    creator->GetSummaries(a1, a2);
    clone->GetSummaries(b1, b2);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
}

// A synthetic source builds its media but is not asked for its files.
TEST_F(FileMediaCreatorTest, SyntheticNamesAreNotAskedForFiles)
{
    auto creator = NewCreator();
    ASSERT_EQ(creator->SetSourceFilePath(u"Synthetic:TSTI:any"), 0);
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
    EXPECT_EQ(creator->GetMedia(false, info, data, sequence), 0);
    EXPECT_TRUE(info);
    EXPECT_TRUE(creator->GetSourceFiles().empty());
}

// A new creator's source XMP is traced as "NULL" and is empty.
TEST_F(FileMediaCreatorTest, SourceXMPOfANewCreator)
{
    std::mutex lock;
    std::string traced;
    zereviz::debug::SetTraceLevel("Batch", 6);
    zereviz::debug::SetTraceSink([&](std::string_view line) {
        std::lock_guard<std::mutex> guard(lock);
        traced += line;
    });
    EXPECT_TRUE(NewCreator()->GetSourceXMP().empty());
    zereviz::debug::SetTraceSink({});
    zereviz::debug::SetTraceLevel("Batch", 0);
    EXPECT_NE(traced.find("Source XMP read:\nNULL"), std::string::npos) << traced;
}

// An empty path and a missing file hold no media; GetMedia then answers
// 0xA0140067 with empty references.
TEST_F(FileMediaCreatorTest, Failures)
{
    struct Case {
        std::u16string path;
        QDR::Result expected;
    };
    for (const Case& c :
         {Case{u"", kBatchNoMedia}, Case{U16(mDir.File("missing.wav")), IngestHost::kResultFileOpenFailed}}) {
        auto creator = NewCreator();
        EXPECT_EQ(creator->SetSourceFilePath(c.path), c.expected);
        BE::Deprecated::IMediaInfoRef info;
        Kvx::BinaryData data;
        BE::ISequenceRef sequence;
        EXPECT_EQ(creator->GetMedia(false, info, data, sequence), kBatchNoMediaInfo);
        EXPECT_FALSE(info);
        EXPECT_FALSE(sequence);
    }
}

// The creator answers its interface, its implementation ID, the
// serialisable face and QDRUnknown as the creator; nothing else.
TEST_F(FileMediaCreatorTest, Interfaces)
{
    auto creator = NewCreator();
    IMediaCreator* face = creator.Get_NoThrow();
    for (const QDR::IID& iid : {kIID_IMediaCreator, kIID_FileMediaCreatorImpl, QDR::QDRUnknown::kIID}) {
        void* out = nullptr;
        ASSERT_EQ(face->QueryInterface(iid, &out), 0);
        EXPECT_EQ(out, static_cast<void*>(face));
        face->Release();
    }
    void* out = nullptr;
    ASSERT_EQ(face->QueryInterface(BE::ISerializeable::kIID, &out), 0);
    EXPECT_EQ(out, static_cast<void*>(static_cast<BE::ISerializeable*>(creator.Get_NoThrow())));
    face->Release();
    EXPECT_EQ(face->QueryInterface(kIID_BatchItemImpl, &out), kResultNotSupported);
    EXPECT_EQ(out, nullptr);
    auto serial = QDR::QueryInterfaceRef<BE::ISerializeable>(creator);
    EXPECT_EQ(serial->GetVersion(), 1u);
    EXPECT_EQ(serial->GetClassName(), QDR::ImmutableString::CreateStatic("FileMediaCreator"));
    EXPECT_TRUE(serial->GetClassID() == kFileMediaCreatorClassID);
    EXPECT_EQ(creator->GetSelf().Get_NoThrow(), face);
}

// The linked-media hook calls the installed function; none installed is an
// empty-function error.
TEST_F(FileMediaCreatorTest, LinkedMediaHook)
{
    InstallHLCreatorFunction({});
    EXPECT_THROW(GetHotlinkRunMediaCreator({}, {}, u"x"), std::bad_function_call);
    std::u16string seen;
    InstallHLCreatorFunction(std::make_shared<HLCreatorFunction>(
        [&](const zereviz::filesupport::File&, const zereviz::utility::Guid&, const zereviz::UTF16String& name) {
            seen = name;
            return IMediaCreatorRef(static_cast<IMediaCreator*>(new FileMediaCreator));
        }));
    EXPECT_TRUE(GetHotlinkRunMediaCreator({}, {}, u"linked"));
    EXPECT_EQ(seen, u"linked");
    InstallHLCreatorFunction({});
}

} // namespace
} // namespace batchtest
