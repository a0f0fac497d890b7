// BarsToneIn through IngestHost's module and guarded entry: the records it
// answers, the bars in both pixel formats, the tone and peaks, its
// resources as the plug-in loader reads them, and a synthetic source opened
// through the host that delivers a frame (selector 5) and the tone (25).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "BarsBitmap.h"
#include "BarsTable.h"
#include "FrameKit/Vovi.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterFactory.h"
#include "QDR/ClassFactory.h"
#include "QDR/Module.h"
#include "plugloader/PiPL.h"
#include "sdk/PiPL.h"

namespace {

using namespace importertest;

// Drives the built plug-in the way the host does and compares what comes back with the bar table
// and with hand-worked numbers. This object sits at namespace scope so that the temporary folders
// are in the environment before a fixture starts the host. Most tests call the entry directly
// through the fixture's module, passing private data from Describe to Tone and then to the dispose
// selector. One test reads the resources from the plug-in file, and the last lets the host load
// the importer and create the source itself.
const Environment sEnvironment;

class BarsToneInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host must be up before the module loads. A failed load is a fatal failure in SetUp,
        // so the test body does not run with a null module.
        IngestHost::Initialize();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(BARSTONEIN_PLUGIN), mModule), QDR::kSuccess);
    }
    void TearDown() override
    {
        // Releases the module while the host is still running; the reverse order would leave it
        // alive past Shutdown.
        mModule.reset();
        IngestHost::Shutdown();
    }
    int32_t Call(int32_t selector, void* p1, void* p2) { return mModule->CallEntry(selector, p1, p2); }
    // Selector 37 at a rate; the private data stays with the test.
    int32_t Describe(float rate, ImportFileInfoRecord& info)
    {
        // Clears the record so that fields the plug-in does not write read as zero, and so that no
        // old private data is reused. The caller has to dispose the pointer it gets back.
        info = ImportFileInfoRecord{};
        info.audioSampleRate = rate;
        ImportFileAccessRecord access{};
        return Call(kImportSelGetFileInfo, &access, &info);
    }
    std::vector<std::vector<float>> Tone(void* priv, int64_t position, uint32_t count, int32_t* result = nullptr)
    {
        // The 9.0 fill lies outside the tone's range of +-0.25, so a sample that was not written
        // shows up in a comparison.
        std::vector<std::vector<float>> out(2, std::vector<float>(count, 9.0f));
        float* bufs[2] = {out[0].data(), out[1].data()};
        ImportAudioRequest req{};
        req.position = position;
        req.frameCount = count;
        req.buffers = bufs;
        req.privateData = priv;
        const int32_t r = Call(kImportSelReadAudio, nullptr, &req);
        if (result)
            *result = r;
        return out;
    }
    Ingest::ImporterModule::Ptr mModule;
};

uint32_t WordAt(VOviHandle h, int32_t x, int32_t yFromTop)
{
    FK_Rect b;
    voviGetBounds(h, &b);
    const int32_t height = b.bottom - b.top;
    const auto* row =
        static_cast<const uint8_t*>(voviGetPixels(h)) + ptrdiff_t(height - 1 - yFromTop) * voviGetRowbytes(h);
    uint32_t w;
    std::memcpy(&w, row + x * 4, 4);
    return w;
}

// Start-up fields, the one format record and the two pixel formats.
TEST_F(BarsToneInTest, RecordsOfStartupFormatsAndPixelFormats)
{
    ImportInitRecord init{};
    // A fill of 7 differs from both values the plug-in stores, so written zeros can be told from
    // untouched elements.
    for (int32_t& c : init.capability)
        c = 7;
    EXPECT_EQ(Call(kImportSelStartup, &init, nullptr), kImportResultStartup);
    EXPECT_EQ(init.capability[6], 1);  // +28
    EXPECT_EQ(init.capability[7], 1);  // +32
    EXPECT_EQ(init.capability[8], 0);  // +36
    EXPECT_EQ(init.capability[10], 0); // +44
    EXPECT_EQ(init.capability[9], 7);  // +40 untouched
    EXPECT_EQ(init.importerType, 0u);

    ImportFormatRecord rec;
    // The pattern shows which fields are written: the flags must still hold it afterwards, while
    // the names and extensions must be cleared.
    std::memset(&rec, 0x5A, sizeof rec);
    ASSERT_EQ(Call(kImportSelGetFormat, nullptr, &rec), 0);
    EXPECT_EQ(rec.fileType, IMPORT_FOURCC('B', 'A', 'R', 'S'));
    EXPECT_EQ(rec.flags, 0x5A5A5A5Au);
    EXPECT_EQ(rec.name[0], 0);
    EXPECT_EQ(rec.shortName[0], 0);
    for (char c : rec.extensions)
        ASSERT_EQ(c, 0);
    ImportFormatRecord untouched;
    std::memset(&untouched, 0x33, sizeof untouched);
    // The whole record is compared with its copy, so a refused index must not have changed a
    // single byte.
    const ImportFormatRecord copy = untouched;
    EXPECT_EQ(Call(kImportSelGetFormat, reinterpret_cast<void*>(intptr_t(1)), &untouched), kImportResultBadIndex);
    EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);

    const uint32_t wanted[] = {kImportPixelFormat_VUYA, kImportPixelFormat_BGRA};
    for (intptr_t i = 0; i < 2; ++i) {
        ImportPixelFormatBuffer b{};
        ASSERT_EQ(Call(kImportSelGetPixelFormat, reinterpret_cast<void*>(i), &b), 0);
        EXPECT_EQ(b.at4.pixelFormat, wanted[i]) << i;
        // The code has to land in the at4 view; a write through at0 would show up here.
        EXPECT_EQ(b.at0.pixelFormat, 0u);
    }
    ImportPixelFormatBuffer b{};
    EXPECT_EQ(Call(kImportSelGetPixelFormat, reinterpret_cast<void*>(intptr_t(2)), &b), kImportResultBadIndex);
    // These selectors have no case in the entry and reach its default, which looks at neither
    // parameter, so nulls can be passed.
    for (int32_t s : {1, 2, 6, 8, 39, 47, 56})
        EXPECT_EQ(Call(s, nullptr, nullptr), kImportResultUnsupported) << s;
    EXPECT_EQ(Call(kImportSelConstant28, nullptr, nullptr), kImportResultConstant28);
}

// The file information keeps the host's rate and leaves the frame size and
// video timing to it.
TEST_F(BarsToneInTest, FileInformationAtTheHostsRate)
{
    ImportFileInfoRecord info;
    ASSERT_EQ(Describe(44100.0f, info), 0);
    // The unary plus makes a temporary copy of the member, so the macro binds its reference to
    // that copy and not to the record's own field.
    ASSERT_NE(+info.privateData, nullptr);
    EXPECT_EQ(+info.hasVideo, 1);
    EXPECT_EQ(+info.hasAudio, 1);
    EXPECT_EQ(+info.width, 0);
    EXPECT_EQ(+info.height, 0);
    EXPECT_EQ(+info.depth, 24);
    EXPECT_EQ(+info.alphaType, 5);
    EXPECT_EQ(+info.isStill, 1);
    EXPECT_EQ(+info.stillKind, 2);
    EXPECT_EQ(+info.audioChannels, 2);
    EXPECT_EQ(+info.audioSampleRate, 44100.0f);
    EXPECT_EQ(+info.audioSampleType, kImportSample_Float);
    // Five seconds at the given rate: 44100 x 5.
    EXPECT_EQ(+info.audioDuration, 220500);
    EXPECT_EQ(+info.videoScale, 0u);
    EXPECT_EQ(Call(kImportSelDispose, nullptr, +info.privateData), 0);
    // Disposing null must succeed too.
    EXPECT_EQ(Call(kImportSelDispose, nullptr, nullptr), 0);
}

// Every rectangle of both tables holds its colour word, the tall bars at
// the top; another pixel format leaves the frame alone.
TEST_F(BarsToneInTest, BarsInBothPixelFormats)
{
    const CwlVOviCreator2Suite3* creator = IngestHost::GetVOviCreatorSuite();
    for (uint32_t format : {kImportPixelFormat_BGRA, kImportPixelFormat_VUYA}) {
        CwlVOviHandle frame = nullptr;
        ASSERT_EQ(creator->CreatePictureFrame(&frame, 2, format, 720, 486, 0, 0, 1, 1), 0);
        auto h = static_cast<VOviHandle>(frame);
        ImportFrameRequest req{};
        req.width = 720;
        req.height = 486;
        req.pixelFormat = format;
        req.frame = frame;
        ASSERT_EQ(Call(kImportSelFillFrame, nullptr, &req), 0);
        // The expected rectangles come from the same table and the same rounding as the plug-in's,
        // so this loop checks the filling and the colour word, not the table itself.
        for (const barstone::BarRect& bar : barstone::kBars) {
            const barstone::PixelRect r = barstone::ToPixels(bar, 720, 486);
            const uint32_t word = format == kImportPixelFormat_BGRA ? bar.bgra : bar.vuya;
            // Limits the report to three pixels per bar, as a wrong colour would otherwise log
            // thousands of failures.
            size_t bad = 0;
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    if (WordAt(h, x, y) != word && bad++ < 3)
                        ADD_FAILURE() << std::hex << format << " at " << std::dec << x << "," << y << ": " << std::hex
                                      << WordAt(h, x, y) << " vs " << word;
        }
        // Checks with literal numbers, which do not depend on the table or on ToPixels: 0.1428 x
        // 720 truncates to 102 and 0.66 x 486 to 320.
        if (format == kImportPixelFormat_BGRA) {
            // The first bar: x 0 to 102, y 0 to 320 from the top line, that
            // is memory rows 166 to 485, in 0xBF grey.
            const auto* px = static_cast<const uint8_t*>(voviGetPixels(h));
            const int32_t rb = voviGetRowbytes(h);
            for (int32_t row : {166, 300, 485})
                for (int32_t x : {0, 101})
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(px[ptrdiff_t(row) * rb + x * 4 + c], 0xBF) << row << "," << x;
            EXPECT_NE(px[ptrdiff_t(165) * rb], 0xBF);
            // Pixel 102 is the first of the second bar. Its word is 0x0000BFBF, so byte 2 is 0.
            EXPECT_NE(px[ptrdiff_t(485) * rb + 102 * 4 + 2], 0xBF); // the second bar has no red
        }
        IngestHost::GetVOviSuite()->DisposeFrame(frame);
    }

    VOviHandle h = voviNew(64, 48);
    const FK_Rect all{0, 0, 64, 48};
    // A known word in every pixel makes any write by a refused request visible in the loop below.
    voviFillRect(h, &all, 0x12345678);
    for (uint32_t other : {IMPORT_FOURCC('2', 'v', 'u', 'y'), IMPORT_FOURCC('y', 'u', 'v', '2'), 0u}) {
        ImportFrameRequest req{};
        req.width = 64;
        req.height = 48;
        req.pixelFormat = other;
        req.frame = h;
        EXPECT_EQ(Call(kImportSelFillFrame, nullptr, &req), kImportResultUnsupported);
    }
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(WordAt(h, x, y), 0x12345678u);
    voviDispose(h);
}

// A 1 kHz sine at a quarter of full scale whose phase follows the absolute
// position; both channels equal; peaks of +-0.25.
TEST_F(BarsToneInTest, ToneAndPeaks)
{
    ImportFileInfoRecord info;
    ASSERT_EQ(Describe(48000.0f, info), 0);
    void* priv = info.privateData;
    const auto a = Tone(priv, 0, 200);
    // At 48000 Hz one cycle of 1 kHz takes 48 samples, so sample 48 repeats sample 0, the crest is
    // at 12 and the trough at 36.
    EXPECT_NEAR(a[0][48], a[0][0], 1e-6);
    EXPECT_NEAR(a[0][12], 0.25f, 1e-6);
    EXPECT_NEAR(a[0][36], -0.25f, 1e-6);
    EXPECT_EQ(a[0], a[1]);
    const auto b = Tone(priv, 0, 200);
    // Exact equality is right here: the same position runs through the same arithmetic, with no
    // state kept between reads.
    EXPECT_EQ(a, b);
    // A large position that is not a whole number of cycles: 1000003 leaves 19 over when divided
    // by 48, so the read starts inside a cycle.
    const auto later = Tone(priv, 1000003, 64);
    const auto again = Tone(priv, 1000003, 64);
    EXPECT_EQ(later, again);
    EXPECT_EQ(later[0], later[1]);
    // A read that starts inside another gives the same samples.
    const auto inside = Tone(priv, 50, 100);
    // A tolerance is needed because the two reads reach a sample differently: one computes its
    // starting phase from position 50, the other has added the step fifty times. The rounding
    // differs slightly.
    for (size_t i = 0; i < 100; ++i)
        EXPECT_NEAR(inside[0][i], a[0][50 + i], 1e-5) << i;
    int32_t r = -1;
    // Without private data there is no rate to work from, so the read must be refused.
    Tone(nullptr, 0, 4, &r);
    EXPECT_EQ(r, kImportResultGeneric);

    // Five slots for a count of four: the fifth must stay 0, which catches a write past the end.
    std::vector<float> hi0(5, 0), hi1(5, 0), lo0(5, 0), lo1(5, 0);
    float* maxima[2] = {hi0.data(), hi1.data()};
    float* minima[2] = {lo0.data(), lo1.data()};
    ImportPeakRequest peaks{};
    peaks.peakCount = 4;
    peaks.maxima = maxima;
    peaks.minima = minima;
    ASSERT_EQ(Call(kImportSelGetPeaks, nullptr, &peaks), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(hi0[i], 0.25f);
        EXPECT_EQ(hi1[i], 0.25f);
        EXPECT_EQ(lo0[i], -0.25f);
        EXPECT_EQ(lo1[i], -0.25f);
    }
    EXPECT_EQ(hi0[4], 0.0f);
    EXPECT_EQ(lo1[4], 0.0f);
    Call(kImportSelDispose, nullptr, priv);
}

// The resources as the host and the plug-in loader read them from the file.
TEST_F(BarsToneInTest, ResourcesReadFromTheFile)
{
    std::vector<QDR::ResourceCollection::Resource> res;
    ASSERT_EQ(QDR::ResourceCollection::ReadFromFile(U16(BARSTONEIN_PLUGIN), res), QDR::kSuccess);
    // The result points into res, so it stays valid only while that vector is unchanged.
    auto find = [&](const std::u16string& type, uint16_t id) -> const std::vector<uint8_t>* {
        for (const auto& r : res)
            if (r.type == type && r.id == id)
                return &r.bytes;
        return nullptr;
    };
    const auto* impt = find(u"IMPT", 1000);
    ASSERT_TRUE(impt);
    // The importer's code BARS, last letter first, after two zero bytes.
    EXPECT_EQ(*impt, (std::vector<uint8_t>{0, 0, 'S', 'R', 'A', 'B'}));
    const auto* type = find(u"TYPE", 1000);
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, (std::vector<uint8_t>{0, 0, 'T', 'P', 'M', 'I'}));
    EXPECT_FALSE(find(u"TEXT", 10000));

    const auto* piplBytes = find(u"PiPL", 16000);
    ASSERT_TRUE(piplBytes);
    // Must hold before the subtraction below, as an unsigned size smaller than the prefix would
    // wrap to a huge length.
    ASSERT_GT(piplBytes->size(), kPiPLResourcePrefixSize);
    auto pipl = QDR::MakeObject<Zq::PiPL>();
    pipl->SetBytes(reinterpret_cast<const char*>(piplBytes->data()) + kPiPLResourcePrefixSize,
                   piplBytes->size() - kPiPLResourcePrefixSize);
    EXPECT_EQ(pipl->GetKind(), int32_t(PIPL_FOURCC('I', 'M', 'P', 'T')));
    // The name is a localisation key; the reader gives its text.
    EXPECT_EQ(pipl->GetName(), u"Bars and Tone");
    const auto rawName = pipl->FindProperty(PiPLKey::kName, 0);
    ASSERT_TRUE(rawName);
    // The raw value is a Pascal string: the first byte is the length and the text follows it. The
    // cast keeps a length above 127 from turning negative.
    EXPECT_EQ(std::string(rawName->data() + 1, uint8_t((*rawName)[0])),
              "$$$/Framewell/Importers/BarsToneIn/Name=Bars and Tone");
    EXPECT_EQ(pipl->GetMatchName().ToUTF16String(), u"KSTV Bars and Tone");
    EXPECT_EQ(pipl->GetCategory(), u"Importer");
    EXPECT_EQ(pipl->GetEntryPointName(), u"xFilter");
    const uint32_t keys[] = {PiPLKey::kKind,     PiPLKey::kName,          PiPLKey::kMatchName,
                             PiPLKey::kCategory, PiPLKey::kEntryPoint32,  PiPLKey::kEntryPoint64,
                             PiPLKey::kVersion,  PiPLKey::kPluginVersion, PiPLKey::kSpecVersion};
    for (uint32_t k : keys)
        EXPECT_TRUE(pipl->FindProperty(k, 0)) << std::hex << k;
    // Gives 0 for a property that is missing or not four bytes long. The values expected below are
    // not 0, so such a property fails its check without a null being read.
    auto word = [&](uint32_t key) {
        const auto v = pipl->FindProperty(key, 0);
        uint32_t w = 0;
        if (v && v->size() == 4)
            std::memcpy(&w, v->data(), 4);
        return w;
    };
    EXPECT_EQ(word(PiPLKey::kVersion), 0x00010002u);
    EXPECT_EQ(word(PiPLKey::kPluginVersion), 3u);
    EXPECT_EQ(word(PiPLKey::kSpecVersion), 0x00300000u);
    EXPECT_EQ(std::string(pipl->FindProperty(PiPLKey::kEntryPoint32, 0)->data()), "xFilter");
    // Nine properties and nothing after them.
    int32_t count = 0;
    // The property count is the second four-byte word after the resource prefix.
    std::memcpy(&count, piplBytes->data() + kPiPLResourcePrefixSize + 4, 4);
    EXPECT_EQ(count, 9);

    const auto* bmp = find(u"BMP", 2000);
    ASSERT_TRUE(bmp);
    // 40 header bytes, 14 palette entries of 4 and 480 rows of 320 make 153696. The exact size
    // also keeps the fixed offsets below within the data.
    ASSERT_EQ(bmp->size(), barstone::kBitmapBytes);
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bmp->data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 640u);
    EXPECT_EQ(u32(8), 480u);
    // Byte 14 holds the bits per pixel, and the word at 32 the number of palette colours.
    EXPECT_EQ(bmp->at(14), 4);
    EXPECT_EQ(u32(32), 14u);
    // The top line's first pixel is the grey bar; the bottom line's first
    // the dark blue of the last row.
    auto colourAt = [&](int32_t x, int32_t yFromTop) {
        // Follows one pixel back to its colour: the line is flipped because rows run bottom-up, an
        // even x takes the high half of its byte and an odd x the low half, and the index selects
        // a palette entry after the 40-byte header.
        const uint8_t* row = bmp->data() + barstone::kBitmapHeaderBytes + size_t(479 - yFromTop) * 320;
        const uint8_t index = (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
        const uint8_t* q = bmp->data() + 40 + index * 4;
        // The palette stores blue, green, red; red is moved to the low byte to match the table's
        // 'bgra' words.
        return uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16;
    };
    // Two opposite corners per bar catch a shifted edge or swapped halves of a byte. The first bar
    // ends at pixel 91, so its last column tested is 90.
    for (const barstone::BarRect& bar : barstone::kBars) {
        const barstone::PixelRect r = barstone::ToPixels(bar, 640, 480);
        EXPECT_EQ(colourAt(r.left, r.top), bar.bgra);
        EXPECT_EQ(colourAt(r.right - 1, r.bottom - 1), bar.bgra);
    }
}

// A synthetic bars source through the host: the frame of the asked size
// comes by selector 5, the tone by selector 25, at the asked rate.
TEST_F(BarsToneInTest, SyntheticSourceThroughTheHost)
{
    // Drops the fixture's own module first, so that the importer used from here on is the one the
    // host loads.
    mModule.reset();
    ASSERT_EQ(IngestHost::LoadImporter(U16(BARSTONEIN_PLUGIN)), QDR::kSuccess);
    auto synth = QDR::CreateClassInstanceRef<Zq::ISyntheticImporter>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(synth);
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    BE::Deprecated::IMediaInfoRef info;
    // BARS is the file type the plug-in reports in its format record. Size and rates are given
    // here because the generator has none of its own.
    ASSERT_EQ(synth->CreateSyntheticMediaInfo(u"BARS", u"", qelmediatypes::kFrameRate_VideoNTSC,
                                              qelmediatypes::kFrameRate_Audio48000, BE::FrameRect(0, 0, 720, 486),
                                              qelmediatypes::kPixelAspectRatio_Square, xmp, props, info, u"Bars"),
              0);
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    // Stream 0 is the video and stream 1 the audio, as the calls below rely on.
    ASSERT_EQ(inst->GetStreamCount(), 2u);
    BE::VideoStreamInfo v;
    ASSERT_EQ(inst->GetVideoInfo(0, v), 0);
    EXPECT_EQ(v.bounds, BE::FrameRect(0, 0, 720, 486));
    EXPECT_TRUE(v.isStill);
    BE::AudioStreamInfo a;
    ASSERT_EQ(inst->GetAudioInfo(1, a), 0);
    EXPECT_EQ(a.sampleRate, qelmediatypes::kFrameRate_Audio48000);

    BE::VideoFrameRef f;
    ASSERT_EQ(inst->GetVideoFrame(0, qelmediatypes::TickTime(1.0), f), 0);
    ASSERT_EQ(f->GetBounds().Width(), 720);
    ASSERT_EQ(f->GetBounds().Height(), 486);
    const auto* px = static_cast<const uint8_t*>(f->GetPixels());
    const int32_t rb = f->GetRowBytes();
    for (const barstone::BarRect& bar : barstone::kBars) {
        const barstone::PixelRect r = barstone::ToPixels(bar, 720, 486);
        uint32_t w;
        std::memcpy(&w, px + ptrdiff_t(485 - r.top) * rb + r.left * 4, 4);
        EXPECT_EQ(w, bar.bgra) << r.left << "," << r.top;
    }

    std::vector<float> left(96), right(96);
    float* chans[2] = {left.data(), right.data()};
    ASSERT_EQ(inst->GetAudioSamples(1, qelmediatypes::kTime_Zero, 96, chans), 0);
    EXPECT_NEAR(left[12], 0.25f, 1e-6);
    // Sample 60 is the crest one full cycle after sample 12, so the tone also holds its pitch at
    // the asked rate.
    EXPECT_NEAR(left[60], 0.25f, 1e-6);
    EXPECT_EQ(left, right);
}

} // namespace
