// The writer's parts on their own: the DV analyzer's reading of DIF headers,
// the wave analyzer, and the creator's refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "MxfTestSupport.h"
#include "MXF_SDK/MXF_SDK.h"

using namespace MXF::SDK;
using Templates::SharedPtr;

namespace {

// Serves a byte vector as a forward-only source. mPos never passes the end of mBytes, so the
// subtractions in read() and skip() cannot wrap around.
class BytesSource : public DataIO::SliceSource {
public:
    explicit BytesSource(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
    DataIO::Slice read(uint64_t count) override
    {
        // A request beyond the end is shortened to what is left; at the end it yields a slice of
        // length 0 instead of throwing.
        size_t n = size_t(std::min<uint64_t>(count, mBytes.size() - mPos));
        auto block = DataIO::Memory::MemoryBlockFactory::instance().create(n);
        std::memcpy(block->data(), mBytes.data() + mPos, n);
        mPos += n;
        return DataIO::Slice(block, 0, n);
    }
    uint64_t absoluteOffset() override { return mPos; }
    bool endOfStream() override { return mPos >= mBytes.size(); }
    uint64_t skip(uint64_t count) override
    {
        // Returns the number of bytes really passed over, which is less than count near the end.
        uint64_t n = std::min<uint64_t>(count, mBytes.size() - mPos);
        mPos += n;
        return n;
    }

private:
    std::vector<uint8_t> mBytes;
    size_t mPos = 0;
};

// The first DIF sequence of a frame: header block with the system and APT,
// and a video source pack with STYPE in VAUX block 0 (or none).
std::vector<uint8_t> DifHeaders(bool is625, uint8_t apt, int stype, size_t total)
{
    // total must be at least 474, because the last filler pack written below starts at byte 473.
    // Whatever is not set stays zero.
    std::vector<uint8_t> f(total, 0);
    f[0] = 0x1f; // header section
    f[3] = is625 ? 0x80 : 0x00;
    f[4] = apt;
    // The three 80-byte blocks from byte 240 on each have a 3-byte ID and then 15 packs of 5
    // bytes. Marking the first byte of every pack 0xff keeps the zeros from being read as pack
    // type 0.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 15; ++j)
            f[240 + k * 80 + 3 + j * 5] = 0xff; // no-info packs
    if (stype >= 0) {
        // Byte 240 + 80 + 3 + 20 = 343, the start of a pack that the loop has just marked as
        // empty. With a negative stype it stays empty.
        uint8_t* pack = &f[240 + 80 + 3 + 4 * 5];
        pack[0] = 0x60;
        // Bit 0x20 carries the system and the bits below it the type, so stype has to stay under
        // 0x20: 0x14 with 625 lines gives 0x34.
        pack[3] = uint8_t((is625 ? 0x20 : 0) | stype);
    }
    return f;
}

} // namespace

TEST(MxfDVAnalyzer, SystemSizeCodingAndRateFromTheDifHeaders)
{
    // A DIF sequence is 150 blocks of 80 bytes, or 12000 bytes. The smallest frames are therefore
    // 10 sequences (120000) for 525 lines and 12 (144000) for 625, and the larger ones are two or
    // four times that. Type 0x18 has the frame size of type 0x04 at twice the rate.
    struct Case {
        bool is625;
        uint8_t apt;
        int stype;
        const char* coding;
        uint32_t bytes;
        Types::Rational rate;
        uint8_t container;
    } cases[] = {
        {false, 0, 0x00, "01.01.00", 120000, {30000, 1001}, 0x01}, {true, 0, 0x00, "01.02.00", 144000, {25, 1}, 0x02},
        {false, 1, 0x00, "02.01.00", 120000, {30000, 1001}, 0x40}, {true, 1, 0x00, "02.02.00", 144000, {25, 1}, 0x41},
        {false, 1, 0x04, "02.03.00", 240000, {30000, 1001}, 0x50}, {true, 1, 0x04, "02.04.00", 288000, {25, 1}, 0x51},
        {false, 1, 0x14, "02.05.00", 480000, {30000, 1001}, 0x60}, {true, 1, 0x14, "02.06.00", 576000, {25, 1}, 0x61},
        {false, 1, 0x18, "02.07.00", 240000, {60000, 1001}, 0x62}, {true, 1, 0x18, "02.08.00", 288000, {50, 1}, 0x63},
        {true, 1, -1, "02.02.00", 144000, {1, 1}, 0x41}, // no source pack: no rate
    };
    for (const auto& c : cases) {
        // The source holds exactly one frame, so there is nothing after it from which lost bytes
        // could be made up.
        SharedPtr<DataIO::SliceSource> source(new BytesSource(DifHeaders(c.is625, c.apt, c.stype, c.bytes)));
        GenericContainer::DV::DVEssenceAnalyzer dv(source);
        // Both settings are made before preload(), which reads the headers that the checks below
        // rely on.
        dv.wrappingScheme(2);
        dv.ignoreAudio(true);
        dv.preload();
        EXPECT_EQ(dv.pictureCoding().toString(), std::string("06.0e.2b.34.04.01.01.01.04.01.02.02.02.") + c.coding);
        EXPECT_EQ(dv.frameBytes(), c.bytes) << c.coding;
        EXPECT_EQ(dv.editRate(), c.rate) << c.coding;
        EXPECT_EQ(dv.label()[14], c.container) << c.coding;
        // The last byte of the label follows the wrapping scheme of 2 set above.
        EXPECT_EQ(dv.label()[15], 0x02) << "clip-wrapped";
        EXPECT_EQ(GenericContainer::RP224UniversalLabels::essenceContainerInfo(dv.label()).status, 1);
        // The preloaded bytes are still delivered.
        GenericContainer::EssenceSource essence(
            SharedPtr<GenericContainer::EssenceAnalyzer>(new GenericContainer::DV::DVEssenceAnalyzer(dv)), dv.label(),
            dv.editRate());
        // The essence source works on a copy of the analyzer taken after preload(). If the bytes
        // read ahead did not reach it, this unit would come out short, as the source has no second
        // frame.
        EXPECT_EQ(essence.nextUnit().size(), c.bytes);
        EXPECT_TRUE(essence.atEnd());
        // The length counts edit units, here the single frame, and not bytes.
        EXPECT_EQ(essence.length(), 1);
    }
}

TEST(MxfDVAnalyzer, RefusesWhatIsNotDvAndFrameWrapping)
{
    // 100 bytes end before the packs at byte 240 are reached, so this is reported as missing data
    // and not as a wrong format.
    SharedPtr<DataIO::SliceSource> shortSource(new BytesSource(std::vector<uint8_t>(100, 0)));
    GenericContainer::DV::DVEssenceAnalyzer cut(shortSource);
    EXPECT_THROW(cut.preload(), Exceptions::NotEnoughData);
    auto bytes = DifHeaders(true, 1, 0, 144000);
    // The top three bits give the section type: 0x1f has 000 there and 0x5f has 010. The rest of
    // the frame stays valid, so this byte alone causes the refusal.
    bytes[0] = 0x5f; // not a header block
    GenericContainer::DV::DVEssenceAnalyzer notDv(SharedPtr<DataIO::SliceSource>(new BytesSource(bytes)));
    EXPECT_THROW(notDv.preload(), Exceptions::BaseException);
    // The headers are well formed, but 0x07 is none of the types in the table of the test above.
    GenericContainer::DV::DVEssenceAnalyzer odd(
        SharedPtr<DataIO::SliceSource>(new BytesSource(DifHeaders(true, 1, 0x07, 144000))));
    EXPECT_THROW(odd.preload(), Exceptions::BaseException);
    // Scheme 1 is frame wrapping; the setter itself refuses it, without waiting for preload().
    EXPECT_THROW(odd.wrappingScheme(1), Exceptions::BaseException);
}

// Samples come out in groups of whole edit units; the tail that is not a whole sample frame is dropped.
TEST(MxfWaveAnalyzer, GroupsWholeSampleFrames)
{
    // 1000 sample frames of 3 bytes, and 2 bytes that do not make up another one.
    std::vector<uint8_t> pcm(3 * 1000 + 2);
    // Multiplying by 7 repeats only after 256 bytes, so a slice taken from a slightly wrong
    // position would not compare equal.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = uint8_t(i * 7);
    // The numbers have to fit together: one channel of 24 bits makes 3 bytes per sample frame, and
    // 48000 of those make 144000 bytes per second.
    Essence::Converters::WaveFormat format{1, 1, 48000, 144000, 3, 24, 0};
    SharedPtr<DataIO::SliceSource> converter(
        new Essence::Converters::PCMToWave(SharedPtr<DataIO::SliceSource>(new BytesSource(pcm)), format));
    SharedPtr<GenericContainer::Wave::WaveEssenceAnalyzer> wave(
        new GenericContainer::Wave::WaveEssenceAnalyzer(converter));
    wave->wrapInAES3(true);
    // An edit unit is one sample frame here, so 400 of them make 1200 bytes. The 1000 frames come
    // out as 400, 400 and 200.
    wave->groupEditUnits(400);
    wave->preload();
    EXPECT_EQ(wave->editRate(), Types::Rational(48000, 1));
    EXPECT_EQ(wave->label().toString(), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.04.00");
    GenericContainer::EssenceSource essence(wave, wave->label(), wave->editRate());
    EXPECT_EQ(essence.nextUnit().size(), 1200u);
    EXPECT_EQ(essence.nextUnit().size(), 1200u);
    auto last = essence.nextUnit();
    EXPECT_EQ(last.size(), 600u);
    // The last group is bytes 2400 to 2999 of the input, which leaves out the 2 odd bytes at the
    // end.
    EXPECT_TRUE(std::equal(last.begin(), last.end(), pcm.begin() + 2400));
    EXPECT_EQ(essence.length(), 1000);
    // Only the format tag is changed, so the exception can be put down to it.
    Essence::Converters::WaveFormat adpcm = format;
    adpcm.formatTag = 2;
    EXPECT_THROW(Essence::Converters::PCMToWave(converter, adpcm), Exceptions::BaseException);
}

// The creator writes only what it knows how to: other numbers are refused up front.
TEST(MxfCreator, RefusesWhatItDoesNotWrite)
{
    auto dictionary = MxfTest::LoadDictionary();
    OPBuilders::OPAtomBuilder builder(dictionary, u"c", u"p", u"1", Types::UUID::random(), Types::ProductVersion(),
                                      Types::Factories::TimeStamp::getCurrentDate());
    SharedPtr<GenericContainer::EssenceAnalyzer> dv(new GenericContainer::DV::DVEssenceAnalyzer(
        SharedPtr<DataIO::SliceSource>(new BytesSource(DifHeaders(true, 1, 0, 144000)))));
    // preload() comes first because the wrapper is given the label and edit rate found by the
    // analyzer.
    dv->preload();
    GenericContainer::ClipWrapper::Wrapper wrapper(builder.metadata(), dv->label(), dv->editRate(), {}, 0);
    wrapper.addAnalyzer(dv);
    auto essence = wrapper.commit();
    std::string path = MxfTest::ScratchFolder() + "refused.mxf";
    SharedPtr<DataIO::File::FileDataSink> sink(new DataIO::File::FileDataSink(zereviz::utility::UTF8to16(path)));
    MXFIO::Creator creator(builder.metadata(), sink, 32256, 32256);
    // This call and the next each change one argument of the call that is accepted further down,
    // (1, 1, false, 5).
    EXPECT_THROW(creator.addEssenceContainer(essence, 0, 1, false, 5), Exceptions::BaseException);
    EXPECT_THROW(creator.addEssenceContainer(essence, 1, 1, false, 4), Exceptions::BaseException);
    EXPECT_THROW(creator.headerPartitionHasEssence(true), Exceptions::BaseException);
    EXPECT_THROW(creator.footerHasMetadata(true), Exceptions::BaseException);
    // Also shows that the two refused calls above did not leave a container behind.
    EXPECT_THROW(creator.writeUnit(false), Exceptions::BaseException) << "no essence container";
    creator.addEssenceContainer(essence, 1, 1, false, 5);
    // No unit has been written with writeUnit(true) yet, so the file cannot be finished even
    // though a container is now present.
    EXPECT_THROW(creator.finishWork(sink), Exceptions::BaseException) << "before the final unit";
    EXPECT_THROW(OPBuilders::OPAtomBuilder(SharedPtr<MetaMetadata::Dictionary>(new MetaMetadata::Dictionary), u"", u"",
                                           u"", Types::UUID(), Types::ProductVersion(), Types::TimeStamp()),
                 Exceptions::BaseException)
        << "an empty dictionary";
}

// Header metadata that outgrows the reserved room is refused, not written over the essence.
TEST(MxfCreator, HeaderMetadataMustFitItsReserve)
{
    auto dictionary = MxfTest::LoadDictionary();
    OPBuilders::OPAtomBuilder builder(dictionary, u"c", u"p", u"1", Types::UUID::random(), Types::ProductVersion(),
                                      Types::Factories::TimeStamp::getCurrentDate());
    SharedPtr<GenericContainer::EssenceAnalyzer> dv(new GenericContainer::DV::DVEssenceAnalyzer(
        SharedPtr<DataIO::SliceSource>(new BytesSource(DifHeaders(true, 1, 0, 144000)))));
    dv->preload();
    GenericContainer::ClipWrapper::Wrapper wrapper(builder.metadata(), dv->label(), dv->editRate(), {}, 0);
    wrapper.addAnalyzer(dv);
    auto essence = wrapper.commit();
    // The package refers to the whole essence, from 0 to its length, so the header metadata is
    // complete before the creator writes it.
    auto package = builder.createMaterialPackage(Utils::TimeCode(25, 0, false), Types::Rational(25, 1));
    package->addEssenceSource(essence, 0, essence->length());
    std::string path = MxfTest::ScratchFolder() + "reserve.mxf";
    SharedPtr<DataIO::File::FileDataSink> sink(new DataIO::File::FileDataSink(zereviz::utility::UTF8to16(path)));
    MXFIO::Creator creator(builder.metadata(), sink, 0, 32256); // no room beyond the first metadata
    creator.addEssenceContainer(essence, 1, 1, false, 5);
    creator.headerPartitionHasEssence(false);
    creator.footerHasMetadata(false);
    // Writes the only unit as the final one. The header written with it fixes the room that a
    // later update has to fit into.
    creator.writeUnit(true);
    // A longer company name than the first header had.
    auto identification = Metadata::Structural::findPreface(builder.metadata())->identifications().front();
    // 200 characters take 400 bytes in UTF-16, and no reserve was asked for that could take up the
    // growth.
    identification->writeText("Identification.CompanyName", std::u16string(200, u'x'));
    EXPECT_THROW(creator.updatePartition(0, true), Exceptions::BaseException);
    EXPECT_THROW(creator.updatePartition(512, true), Exceptions::BaseException);
}
