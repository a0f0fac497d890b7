// The host's helpers for the engine and the exporter host, and its
// counted start-up.
#include "IngestHost/MediaUtils.h"
#include "QDR/ClassFactory.h"
#include "TestSupport.h"

namespace ingesttest {
namespace {

// Still names number the stills before the extension, padded to the
// digits of the last index.
TEST(NumberedStills, Names)
{
    struct Case {
        std::u16string path;
        int64_t index, count;
        std::u16string want;
    };
    const Case cases[] = {
        {u"/out/still.bmp", 3, 12, u"/out/still03.bmp"}, {u"/out/still.bmp", 0, 1, u"/out/still0.bmp"},
        {u"/out/still.bmp", 7, 10, u"/out/still7.bmp"},  {u"/out/still.bmp", 99, 101, u"/out/still099.bmp"},
        {u"/a.dir/still", 2, 100, u"/a.dir/still02"},    {u"/out/.hidden", 1, 2, u"/out/.hidden1"},
        {u"/out/x.tga", -5, 3, u"/out/x0.tga"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zq::NumberedStills::GenerateNumberedFileName(c.path, c.index, c.count), c.want)
            << zereviz::utility::UTF16to8(c.path) << " " << c.index;
}

TEST(FileObject, KeepsPath)
{
    EXPECT_FALSE(Zq::FileObject::Create(u""));
    TempDir dir;
    BE::IFileRef f = Zq::FileObject::Create(U16(dir.File("out.avi")));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetPath(), U16(dir.File("out.avi")));
    EXPECT_FALSE(f->Exists());
    EXPECT_TRUE(Zq::FileObject::Create(U16(dir.Path()))->Exists());
}

// The continuation runs exactly once.
TEST(Metadata, FlushCallsContinuationOnce)
{
    int calls = 0;
    IngestHost::FlushPendingMetadataWrites([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    IngestHost::FlushPendingMetadataWrites({});
}

// Only the first Initialize registers the factory class, only the last
// Shutdown removes it.
TEST(Startup, CountedInitialize)
{
    EXPECT_FALSE(QDR::CreateClassInstanceRef(Zq::kMediaInfoFactoryClassID));
    IngestHost::Initialize();
    IngestHost::Initialize();
    EXPECT_EQ(IngestHost::GetInitializeCount(), 2);
    IngestHost::Shutdown();
    EXPECT_TRUE(QDR::CreateClassInstanceRef(Zq::kMediaInfoFactoryClassID));
    IngestHost::Shutdown();
    EXPECT_FALSE(QDR::CreateClassInstanceRef(Zq::kMediaInfoFactoryClassID));
    EXPECT_EQ(IngestHost::Shutdown(), 0);
    EXPECT_EQ(IngestHost::GetInitializeCount(), 0);
}

// Importers get a callback record whose utility slot 7 hands out the basic
// suite; a shared record gets that slot filled.
TEST(Startup, UtilitySlotGivesBasicSuite)
{
    piSuites* own = IngestHost::GetImporterSuites();
    ASSERT_NE(own, nullptr);
    auto slot = reinterpret_cast<HBGetBasicSuiteFunc>(own->utilFuncs->slot[kUtilSlot_GetBasicSuite]);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(slot(), nullptr);
    ASSERT_NE(own->memFuncs->newHandle, nullptr);

    PlugUtilFuncs util{};
    piSuites shared{};
    shared.utilFuncs = &util;
    IngestHost::SetImporterSuites(&shared);
    EXPECT_EQ(IngestHost::GetImporterSuites(), &shared);
    EXPECT_EQ(util.slot[kUtilSlot_GetBasicSuite], own->utilFuncs->slot[kUtilSlot_GetBasicSuite]);
    IngestHost::SetImporterSuites(nullptr);
    EXPECT_EQ(IngestHost::GetImporterSuites(), own);
}

// Nothing needs conforming; waiting on a sequence whose media are open
// returns at once.
TEST(Conform, NothingPending)
{
    EXPECT_FALSE(Zq::ConformUtils::NeedsConform(BE::ISequenceRef(), true, QDR::ImmutableString(), {}, {}));
    EXPECT_LT(Zq::ConformUtils::WaitForPendingMedia(BE::ISequenceRef(), {}), 0);
    Zq::StopAllPlayers();
}

} // namespace
} // namespace ingesttest
