// The importer records at their byte offsets, read and written as raw
// bytes so a wrong layout in the SDK header cannot hide behind itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "IngestHost/ImporterModule.h"
#include "QDR/Module.h"
#include "TestSupport.h"

namespace ingesttest {
namespace {

template <class T>
T At(const uint8_t* bytes, size_t offset)
{
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

template <class T>
void Put(uint8_t* bytes, size_t offset, T v)
{
    std::memcpy(bytes + offset, &v, sizeof v);
}

class RecordsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(QVT_TESTIMPORTER_PATH), mModule), QDR::kSuccess);
    }
    void* Index(intptr_t i) { return reinterpret_cast<void*>(i); }
    // The importer reloaded with its selector log on, `body` run, the
    // importers unloaded; the selectors the importer saw, in order.
    template <class F>
    std::string SelectorsSeenDuring(F body)
    {
        mModule.reset();
        IngestHost::UnloadImporters();
        const std::string log = mDir.File("selectors.log");
        std::remove(log.c_str());
        ::setenv("TESTIMPORTER_LOG", log.c_str(), 1);
        EXPECT_EQ(IngestHost::LoadImporter(U16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
        body();
        IngestHost::UnloadImporters();
        ::unsetenv("TESTIMPORTER_LOG");
        std::ifstream in(log);
        std::stringstream seen;
        for (std::string line; std::getline(in, line);)
            seen << line << ' ';
        return seen.str();
    }
    Ingest::ImporterModule::Ptr mModule;
};

// The resources describe the importer without its code running.
TEST_F(RecordsTest, ResourcesAreReadFromTheFile)
{
    std::vector<QDR::ResourceCollection::Resource> res;
    ASSERT_EQ(QDR::ResourceCollection::ReadFromFile(U16(QVT_TESTIMPORTER_PATH), res), QDR::kSuccess);
    std::map<std::u16string, std::vector<uint8_t>> byType;
    for (const auto& r : res)
        byType[r.type] = r.bytes;
    EXPECT_EQ(byType[u"IMPT"], (std::vector<uint8_t>{0, 0, 'I', 'T', 'S', 'T'}));
    EXPECT_EQ(byType[u"TYPE"], (std::vector<uint8_t>{0, 0, 'T', 'P', 'M', 'I'}));
    EXPECT_EQ(mModule->GetImporterCode(), testclip::kImporterCode);
    ASSERT_EQ(mModule->GetFormats().size(), 1u);
    EXPECT_EQ(mModule->GetFormats()[0].extensions, (std::vector<std::u16string>{u"tstclip", u"tclip"}));
    EXPECT_TRUE(mModule->HandlesExtension(u"TSTCLIP"));
}

// A file whose "TYPE" names another kind is refused before it is loaded:
// this one aborts the process in its load-time constructor.
TEST_F(RecordsTest, NonImporterIsRefusedWithoutLoading)
{
    std::string path = QVT_TESTIMPORTER_PATH;
    path.replace(path.rfind("testimporter"), std::string("testimporter").size(), "testimporter_notimporter");
    Ingest::ImporterModule::Ptr m;
    std::string reason;
    EXPECT_EQ(Ingest::ImporterModule::Load(U16(path), m, &reason), IngestHost::kResultNotAnImporter);
    EXPECT_FALSE(m);
    EXPECT_NE(reason.find("TYPE"), std::string::npos) << reason;
}

// Selector 14 fills the format record at +0, +4, +12, +268 and +300; index 1
// answers 301 and leaves the record alone.
TEST_F(RecordsTest, FormatRecordOffsets)
{
    uint8_t rec[564] = {};
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, Index(0), rec), 0);
    EXPECT_EQ(At<uint32_t>(rec, 0), testclip::kImporterCode);
    EXPECT_NE(At<uint32_t>(rec, 4) & kImportFormatFlag_Movie, 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 12), "Test Clip");
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 268), "TestClip");
    EXPECT_EQ(std::memcmp(rec + 300, "tstclip\0tclip\0\0", 15), 0);

    uint8_t untouched[564] = {};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, Index(1), untouched), kImportResultBadIndex);
    EXPECT_EQ(std::count(untouched, untouched + sizeof untouched, 0), long(sizeof untouched));
}

// Open, file information and close through raw records: the path at +12,
// the slot at +20, the private data at +36, the key at +52; the file
// information's fields at the offsets importers write them.
TEST_F(RecordsTest, AccessAndFileInfoOffsets)
{
    const std::string path = WriteClip(mDir, "a.tstclip",
                                       "width=40\nheight=30\nrate=30000/1001\nframes=9\n"
                                       "audiorate=48000\nchannels=2\n");
    const std::u16string wide = U16(path);
    uint8_t access[56] = {};
    Put<const char16_t*>(access, 12, wide.c_str());
    Put<int32_t>(access, 52, 77);
    ASSERT_EQ(mModule->CallEntry(kImportSelOpenFile, access + 20, access), 0);
    EXPECT_EQ(At<int64_t>(access, 20), 1);
    void* priv = At<void*>(access, 36);
    ASSERT_NE(priv, nullptr);

    uint8_t info[740] = {};
    Put<void*>(info, 198, priv);
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFileInfo, access, info), 0);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[1], 1);
    EXPECT_EQ(At<int32_t>(info, 2), 40);
    EXPECT_EQ(At<int32_t>(info, 6), 30);
    EXPECT_EQ(At<int16_t>(info, 12), 32);
    EXPECT_EQ(At<uint32_t>(info, 162), 30000u);
    EXPECT_EQ(At<uint32_t>(info, 166), 1001u);
    EXPECT_EQ(At<uint32_t>(info, 170), 9u * 1001u);
    EXPECT_EQ(At<int32_t>(info, 174), 2);
    EXPECT_EQ(At<float>(info, 178), 48000.0f);
    EXPECT_EQ(At<int32_t>(info, 182), int32_t(kImportSample_Float));
    EXPECT_EQ(At<int64_t>(info, 186), int64_t(9) * 1001 * 48000 / 30000);
    EXPECT_EQ(At<void*>(info, 198), priv);

    // Audio request: position +0, count +8, buffers +12, private data +20.
    float left[4] = {}, right[4] = {};
    float* bufs[2] = {left, right};
    uint8_t audio[28] = {};
    Put<int64_t>(audio, 0, 100);
    Put<uint32_t>(audio, 8, 4);
    Put<float**>(audio, 12, bufs);
    Put<void*>(audio, 20, priv);
    ASSERT_EQ(mModule->CallEntry(kImportSelReadAudio, access + 20, audio), 0);
    EXPECT_FLOAT_EQ(right[2], testclip::ToneSample(102, 1, 1000.0, 48000.0));

    ASSERT_EQ(mModule->CallEntry(kImportSelCloseFile, access + 20, priv), 0);
    EXPECT_EQ(At<int64_t>(access, 20), kImportClosedFileRef);
    EXPECT_EQ(mModule->CallEntry(kImportSelDispose, access + 20, priv), 0);
}

// Constant and unknown selectors.
TEST_F(RecordsTest, ConstantAndUnknownSelectors)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {kImportSelConstant28, 100}, {kImportSelConstant36, 101}, {2, 3}, {6, 3}, {56, 3}, {-4, 3}};
    for (const auto& [selector, expected] : cases)
        EXPECT_EQ(mModule->CallEntry(selector, nullptr, nullptr), expected) << "selector " << selector;
}

// The host drives a file through start-up, formats, open, information,
// reads, close, dispose and, at unload, shut-down, in that order.
TEST_F(RecordsTest, SelectorOrder)
{
    const std::string seen = SelectorsSeenDuring([&] {
        BE::Deprecated::IMediaInfoRef info;
        ASSERT_EQ(Open(WriteClip(mDir, "o.tstclip", ""), info), 0);
        BE::IImporterInstanceRef inst = info->GetImporterInstance();
        BE::VideoFrameRef frame;
        ASSERT_EQ(inst->GetVideoFrame(0, qelmediatypes::kTime_Zero, frame), 0);
        float buf[8];
        float* chans[1] = {buf};
        ASSERT_EQ(inst->GetAudioSamples(1, qelmediatypes::kTime_Zero, 8, chans), 0);
    });
    // 27 after the information: the native format decides whether an
    // asynchronous importer is asked for (this one's is not rendered).
    EXPECT_EQ(seen, "0 14 14 39 37 27 47 25 8 9 1 ");
}

// Only the importer frees its private data: an open that fails after
// storing it is followed by dispose and nothing else; one that fails
// before storing anything gets no further call.
TEST_F(RecordsTest, FailedOpenDisposesStoredPrivateData)
{
    const std::pair<std::string, std::string> cases[] = {
        {"fail=openlate\n", "0 14 14 39 9 1 "},
        {"fail=open\n", "0 14 14 39 1 "},
    };
    for (const auto& [settings, expected] : cases) {
        const std::string path = WriteClip(mDir, "f.tstclip", settings);
        const std::string seen = SelectorsSeenDuring([&] {
            BE::Deprecated::IMediaInfoRef info;
            EXPECT_EQ(Open(path, info), IngestHost::kResultFileOpenFailed);
            EXPECT_FALSE(info);
        });
        EXPECT_EQ(seen, expected) << settings;
    }
}

// Selector 27: each layout of the pixel-format record has its own field;
// the test importer answers as the still-image importers do, at +0, and
// touches nothing else of the buffer.
TEST_F(RecordsTest, PixelFormatRecordLayouts)
{
    ImportPixelFormatBuffer buf;
    std::memset(&buf, 0, sizeof buf);
    ASSERT_EQ(mModule->CallEntry(kImportSelGetPixelFormat, Index(0), &buf), 0);
    EXPECT_EQ(At<uint32_t>(buf.bytes, 0), kImportPixelFormat_BGRA);
    EXPECT_EQ(std::count(buf.bytes + 4, buf.bytes + 16, 0), 12);
    EXPECT_EQ(std::memcmp(buf.bytes, "bgra", 4), 0);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetPixelFormat, Index(1), &buf), kImportResultBadIndex);

    // The other two layouts, as the host reads them from the same buffer.
    Put<uint32_t>(buf.bytes, 4, kImportPixelFormat_VUYA);
    Put<uint32_t>(buf.bytes, 8, 0x356E7664);
    EXPECT_EQ(buf.at4.pixelFormat, kImportPixelFormat_VUYA);
    EXPECT_EQ(buf.withPrivateData.pixelFormat, 0x356E7664u);
}

} // namespace
} // namespace ingesttest
