// The kit's start-up: the dictionary from the registered folder, failures,
// a second start-up, and holders that outlive the module's reference.
#include "KitTestSupport.h"

#include <filesystem>

using namespace KitTest;
using namespace MXF::SDK::Metadata::Structural;

namespace {

std::string DvFixture()
{
    return MxfTest::Fixture("kit_dv25.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -frames:v 3 -c:v dvvideo "
                                            "-pix_fmt yuv420p -f mxf_opatom");
}

class MxfKitStartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MxfTest::HaveTool("ffmpeg"))
            GTEST_FAIL() << "ffmpeg (package ffmpeg) is needed";
        P2In::StopMxfKit();
    }
    void TearDown() override
    {
        QDR::DirectoryRegistry::RegisterDirectory(u"dictionaries", u"");
        P2In::StopMxfKit();
    }
    static void Register(const std::string& folder)
    {
        QDR::DirectoryRegistry::RegisterDirectory(u"dictionaries", zereviz::utility::UTF8to16(folder));
    }
};

} // namespace

// With the build's folder the kit starts and readers find the preface.
TEST_F(MxfKitStartUp, BuildFolderLoadsAndReadersParse)
{
    Register(MxfTest::DictionaryFolder());
    EXPECT_TRUE(P2In::StartMxfKit());
    ASSERT_TRUE(P2In::AcquireMxfDictionary());
    EXPECT_FALSE(P2In::AcquireMxfDictionary()->empty());
    OpenFile f = Open(DvFixture());
    ASSERT_TRUE(f.ok);
    EXPECT_TRUE(findPreface(f.metadata));
}

// A missing or cut file throws BaseException; the dictionary stays empty and
// a reader then finds no preface.
TEST_F(MxfKitStartUp, MissingOrTruncatedFileThrowsAndLeavesNoDictionary)
{
    std::string empty = MxfTest::ScratchFolder() + "nodict/";
    std::string cut = MxfTest::ScratchFolder() + "cutdict/";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(cut);
    auto bytes = MxfTest::ReadFile(MxfTest::DictionaryFolder() + "mxf_file.bin");
    bytes.resize(bytes.size() - 7);
    MxfTest::WriteFile(cut + "mxf_file.bin", bytes);
    for (const std::string& folder : {empty, cut}) {
        Register(folder);
        EXPECT_THROW(P2In::StartMxfKit(), Exceptions::BaseException) << folder;
        EXPECT_FALSE(P2In::AcquireMxfDictionary()) << "nothing loaded";
        OpenFile f = Open(DvFixture());
        EXPECT_FALSE(findPreface(f.metadata));
    }
}

// The file name is appended to the folder as it stands: no separator is added.
// (The registry itself always ends its folders with one.)
TEST_F(MxfKitStartUp, FolderWithoutTrailingSeparatorIsNotMended)
{
    std::string folder = MxfTest::DictionaryFolder();
    folder.pop_back();
    Register(folder);
    EXPECT_TRUE(P2In::StartMxfKit()) << "the registry adds the separator";
    P2In::StopMxfKit();
    try {
        P2In::StartMxfKitIn(zereviz::utility::UTF8to16(folder));
        FAIL() << "the start-up found a file";
    } catch (const Exceptions::BaseException& e) {
        EXPECT_NE(std::string(e.what()).find("dictionariesmxf_file.bin"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(P2In::AcquireMxfDictionary());
}

// A second start-up replaces the dictionary; a reader made before keeps its own.
TEST_F(MxfKitStartUp, SecondStartUpReplacesTheDictionaryReadersKeepTheirs)
{
    Register(MxfTest::DictionaryFolder());
    ASSERT_TRUE(P2In::StartMxfKit());
    OpenFile before = Open(DvFixture());
    ASSERT_TRUE(before.ok);
    auto first = P2In::AcquireMxfDictionary();
    ASSERT_TRUE(P2In::StartMxfKit());
    EXPECT_FALSE(P2In::AcquireMxfDictionary() == first);
    first.reset();
    P2In::StopMxfKit();
    EXPECT_FALSE(P2In::AcquireMxfDictionary());
    // The reader's dictionary and the metadata built before still work.
    ASSERT_TRUE(before.reader->dictionary());
    EXPECT_FALSE(before.reader->dictionary()->empty());
    EXPECT_TRUE(P2In::FindCdciDescriptor(before.metadata));
    auto again = MxfTest::ReadMetadata(before.reader, before.reader->dictionary());
    EXPECT_TRUE(findPreface(again));
}

// A builder made before the shut-down still writes a file ffprobe reads.
TEST_F(MxfKitStartUp, BuilderOutlivesTheShutDown)
{
    Register(MxfTest::DictionaryFolder());
    ASSERT_TRUE(P2In::StartMxfKit());
    std::string out = MxfTest::ScratchFolder() + "after_stop.mxf";
    AtomRequest request;
    request.input = DvFixture();
    request.output = out;
    request.afterBuilder = [] { P2In::StopMxfKit(); };
    WriteAtom(request);
    EXPECT_FALSE(P2In::AcquireMxfDictionary());
    EXPECT_EQ(MxfTest::Probe(out, "codec_name"), "dvvideo");
    EXPECT_EQ(MxfTest::Probe(out, "duration_ts"), "3");
}
