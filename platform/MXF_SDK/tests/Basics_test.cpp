// The kit's value types, packets and dictionary.
#include <gtest/gtest.h>

#include <thread>

#include "MxfTestSupport.h"
#include "MXF_SDK/MXF_SDK.h"

using namespace MXF::SDK;
using Templates::SharedPtr;

namespace {
// Counts its live objects, so a leak leaves the count above zero and a double deletion takes it
// below. The virtual destructor lets a Derived be deleted through a Counted pointer and makes the
// type polymorphic, which a dynamic cast needs. The counter is atomic because the last release may
// happen on any thread.
struct Counted {
    static inline std::atomic<int> alive{0};
    Counted() { ++alive; }
    virtual ~Counted() { --alive; }
};
struct Derived : Counted {};
} // namespace

// The last of many references released on other threads deletes the object once.
TEST(MxfTemplates, SharedPtrCountsAcrossThreadsAndCasts)
{
    {
        SharedPtr<Counted> p(new Derived);
        std::vector<std::thread> threads;
        threads.reserve(4);
        // Each lambda captures p by value, so every thread holds a reference of its own while it
        // makes and drops 10000 more copies and casts.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([p] {
                for (int i = 0; i < 10000; ++i) {
                    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copies are tested.
                    SharedPtr<Counted> copy = p;
                    auto cast = Templates::dynamicCast<Derived>(copy);
                    // A failed ASSERT_TRUE returns from the lambda only; the other threads and the
                    // test body carry on.
                    ASSERT_TRUE(cast);
                }
            });
        for (auto& t : threads)
            t.join();
        // Read after the joins, when the threads' captured copies are gone and p is the one owner
        // left. An update lost in a race would show here as another number.
        EXPECT_EQ(p.useCount(), 1);
        // Casting an empty pointer gives an empty pointer, even when the target type is unrelated.
        EXPECT_FALSE(Templates::dynamicCast<std::runtime_error>(SharedPtr<Counted>()));
        SharedPtr<Counted> plain(new Counted);
        EXPECT_FALSE(Templates::dynamicCast<Derived>(plain)); // the wrong kind gives none
    }
    // Checked outside the inner block, because p and plain have to be destroyed before the count
    // can return to 0.
    EXPECT_EQ(Counted::alive.load(), 0);
}

// Labels and UUIDs from the dotted text, and back; bad texts throw.
TEST(MxfTypes, DottedTextsRoundTripAndBadTextsThrow)
{
    Types::UUID product("10.ab.07.a9.e8.9e.75.10.a9.23.ea.92.20.52.41.53");
    EXPECT_EQ(product[0], 0x10);
    EXPECT_EQ(product[15], 0x53);
    EXPECT_EQ(product.toString(), "10.ab.07.a9.e8.9e.75.10.a9.23.ea.92.20.52.41.53");
    // A good text has 16 * 3 - 1 = 47 characters. The empty text, the two-byte one and the 17-byte
    // one fail on length; the one ending in 5g and the one with colons have the right length and
    // fail on a digit and on a separator.
    for (const char* bad :
         {"", "10.ab", "10.ab.07.a9.e8.9e.75.10.a9.23.ea.92.20.52.41.5g",
          "10:ab:07:a9:e8:9e:75:10:a9:23:ea:92:20:52:41:53", "10.ab.07.a9.e8.9e.75.10.a9.23.ea.92.20.52.41.53.00"})
        EXPECT_THROW(Types::UniversalLabel{std::string(bad)}, Exceptions::BaseException) << bad;
    Types::UniversalLabel a("06.0e.2b.34.04.01.01.01.04.01.02.02.02.01.02.00");
    Types::UniversalLabel b("06.0e.2b.34.04.01.01.05.04.01.02.02.02.01.02.00");
    EXPECT_TRUE(a.matches(b)); // only the version byte differs
    // Equality, unlike matches(), does compare the version byte.
    EXPECT_FALSE(a == b);
}

// Covers a fraction already in lowest terms, common factors, signs that cancel, a sign that moves
// to the numerator, and zero. 0/5 becomes 0/1 because gcd(0, 5) is 5, while 0/0 is returned
// unchanged.
TEST(MxfTypes, RationalNormalisation)
{
    struct Case {
        int n, d, en, ed;
    } cases[] = {
        {30000, 1001, 30000, 1001},
        {50, 2, 25, 1},
        {48000, 1, 48000, 1},
        {-4, -6, 2, 3},
        {6, -4, -3, 2},
        {0, 5, 0, 1},
        {0, 0, 0, 0},
    };
    for (auto c : cases) {
        Types::Rational r(c.n, c.d);
        r.normalise();
        EXPECT_EQ(r, Types::Rational(c.en, c.ed)) << c.n << "/" << c.d;
    }
}

// A basic UMID: the label, the type bytes, length 0x13, instance 0, a new material number each time.
TEST(MxfTypes, BasicUMIDHasItsFixedPartAndARandomMaterialNumber)
{
    auto a = Types::Factories::UID::generateBasicUMID(13, 16, 2, 1, 0);
    auto b = Types::Factories::UID::generateBasicUMID(13, 16, 2, 1, 0);
    // 38 characters are the first 13 bytes: 13 * 3 - 1. The arguments show up as 0d for 13, and as
    // 12 for 16 and 2 packed into one byte.
    EXPECT_EQ(a.toString().substr(0, 38), "06.0a.2b.34.01.01.01.05.01.01.0d.12.13");
    // The OR is zero only if all three instance bytes are zero.
    EXPECT_EQ(a[13] | a[14] | a[15], 0);
    // Both calls had the same arguments, so the random material number is what tells the two
    // apart.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString().size(), 32u * 3 - 1);
}

TEST(MxfUtils, TimeCodeTexts)
{
    // The rows sit on both sides of the places where numbers are skipped. For 107890 there are 5
    // whole tens of minutes and 17980 frames over, which adds 5 * 18 + 9 * 2 = 108 numbers; 107998
    // is then second 3599, frame 28. The row without the mark keeps the same digits and changes
    // just the last separator, while the row without drop leaves 1800 as exactly one minute.
    struct Case {
        uint16_t base;
        int64_t start;
        bool drop;
        bool mark;
        const char* text;
    } cases[] = {
        {25, 90000, false, true, "01:00:00:00"},
        {25, 90000 + 24, false, true, "01:00:00:24"},
        {30, 107892, true, true, "01:00:00;00"}, // drop frame: an hour is 107892 frames
        {30, 107892 - 2, true, true, "00:59:59;28"},
        {30, 1800, true, true, "00:01:00;02"},  // the first numbers of a minute are skipped
        {30, 17982, true, true, "00:10:00;00"}, // but not every tenth minute
        {30, 1800, true, false, "00:01:00:02"},
        {30, 1800, false, true, "00:01:00:00"},
        {60, 3600, true, true, "00:01:00;04"},
    };
    for (auto c : cases)
        EXPECT_EQ(Utils::TimeCode(c.base, c.start, c.drop).toString(false, c.mark), c.text) << c.start;
    EXPECT_EQ(Utils::TimeCode(25, 0, false).toString(true, true), "00:00:00:00@25");
}

// BER lengths: the short form, long forms up to 8 bytes, and what does not decode.
TEST(MxfKLV, BerLengths)
{
    // The values lie at the edges of the encoding: 127 is the last that fits the one-byte short
    // form, 128 the first that needs a long form, and ~0 takes all eight length bytes.
    for (uint64_t length : {0ull, 127ull, 128ull, 255ull, 65536ull, 1ull << 40, ~0ull}) {
        // The longest encoding is one count byte and eight length bytes.
        uint8_t buffer[9];
        size_t n = KLV::encodeBER(length, buffer);
        uint64_t back = 0;
        EXPECT_EQ(KLV::decodeBER(buffer, n, back), n);
        EXPECT_EQ(back, length);
        // With its last byte missing, a length decodes to a size of 0, which stands for failure.
        // For the short form this means decoding no bytes at all.
        EXPECT_EQ(KLV::decodeBER(buffer, n - 1, back), 0u) << "cut short";
    }
    // 0x89 announces nine length bytes, more than a uint64_t can hold. All nine are present, so
    // the refusal is not due to short input.
    uint8_t nine[] = {0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint64_t v = 0;
    EXPECT_EQ(KLV::decodeBER(nine, sizeof nine, v), 0u);
    uint8_t fixed[9];
    EXPECT_EQ(KLV::encodeBER(5, fixed, 9), 9u); // a fixed-size field that is patched later
    // 0x88 announces eight length bytes, so the field keeps its size of 9 whatever value is
    // written into it later.
    EXPECT_EQ(fixed[0], 0x88);
}

// A value within the limit is loaded; a longer one reads by position; a cut packet throws NotEnoughData.
TEST(MxfKLV, ReaderLoadsSmallValuesAndReadsLargeOnesByPosition)
{
    // Builds two packets by hand: a fill packet with a 3-byte value, then an essence packet with a
    // 256-byte value. With a limit of 16, the first is loaded and the second is not.
    std::vector<uint8_t> bytes(Catalogue::kFill.begin(), Catalogue::kFill.end());
    bytes.push_back(3);
    bytes.insert(bytes.end(), {1, 2, 3});
    bytes.insert(bytes.end(), Catalogue::kEssenceElementPrefix.begin(), Catalogue::kEssenceElementPrefix.end());
    // 0x82 says that two length bytes follow, and 0x0100 is 256. These three bytes are the length
    // field size checked further down.
    bytes.insert(bytes.end(), {0x82, 0x01, 0x00});
    for (int i = 0; i < 256; ++i)
        bytes.push_back(uint8_t(i));
    SharedPtr<DataIO::DataSource> src(new DataIO::Memory::MemoryDataSource(bytes.data(), bytes.size()));
    KLV::Reader reader(src);
    KLV::Packet p;
    uint64_t reserved = 0;
    ASSERT_TRUE(reader.nextKLV(p, reserved, 16));
    EXPECT_TRUE(KLV::isFill(p.key()));
    EXPECT_TRUE(p.value().loaded());
    ASSERT_TRUE(reader.nextKLV(p, reserved, 16));
    EXPECT_TRUE(KLV::isEssence(p.key()));
    EXPECT_FALSE(p.value().loaded());
    EXPECT_EQ(p.lengthFieldSize(), 3u);
    EXPECT_EQ(src->absoluteOffset(), bytes.size()); // the source is after the value
    // From position 200, 56 of the 256 bytes are left, so a read of 100 is cut to 56. Byte i of
    // the value holds i, which makes the first byte read 200.
    p.value().seek(200);
    uint8_t out[100];
    EXPECT_EQ(p.value().read(out, sizeof out), 56u);
    EXPECT_EQ(out[0], 200);
    EXPECT_TRUE(p.value().atEnd());
    // A source that ends exactly between packets gives false, not an exception.
    EXPECT_FALSE(reader.nextKLV(p, reserved, 16));

    bytes.resize(bytes.size() - 10); // the loaded value is now cut short
    SharedPtr<DataIO::DataSource> cut(new DataIO::Memory::MemoryDataSource(bytes.data(), bytes.size()));
    KLV::Reader cutReader(cut);
    // The limit of 1 << 20 is above 256, so the second value has to be loaded and its 10 missing
    // bytes are noticed at once. The fill packet before it is still whole.
    ASSERT_TRUE(cutReader.nextKLV(p, reserved, 1 << 20));
    EXPECT_THROW(cutReader.nextKLV(p, reserved, 1 << 20), Exceptions::NotEnoughData);
    EXPECT_TRUE(cut->endOfStream());
}

// The dictionary file: what the build made loads; missing, short and damaged files throw and leave it empty.
TEST(MxfDictionary, LoadsTheBuildsFileAndRefusesBadOnes)
{
    // The assertions on pointers below are ASSERT_TRUE because the next line dereferences them;
    // the others can fail without stopping the test.
    auto d = MxfTest::LoadDictionary();
    ASSERT_FALSE(d->empty());
    const auto* cdci = d->findSet(Types::UniversalLabel(Catalogue::kCDCIEssenceDescriptor.data()));
    ASSERT_TRUE(cdci);
    EXPECT_EQ(cdci->name, "CDCIEssenceDescriptor");
    EXPECT_TRUE(d->derivesFrom("AES3AudioDescriptor", "WaveAudioDescriptor"));
    const auto* rate = d->findStaticTag("CDCIEssenceDescriptor", 0x3001); // inherited from FileDescriptor
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->name, "FileDescriptor.SampleRate");

    auto good = MxfTest::ReadFile(MxfTest::DictionaryFolder() + "mxf_file.bin");
    std::string folder = MxfTest::ScratchFolder();
    // Three damaged files: one cut in half, one of full length with a single bit flipped in the
    // middle, and one with no bytes.
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)));
    bad.push_back(good);
    bad.back()[good.size() / 2] ^= 0x40;
    bad.push_back({});
    for (size_t i = 0; i < bad.size(); ++i) {
        std::string path = folder + "bad" + std::to_string(i) + ".bin";
        MxfTest::WriteFile(path, bad[i]);
        // The target starts as a copy of the full dictionary, so finding it empty afterwards shows
        // that the failed load cleared it.
        MetaMetadata::Dictionary target = *d;
        EXPECT_THROW(MetaMetadata::Loading::BinaryLoader::load(zereviz::utility::UTF8to16(path), target),
                     Exceptions::BaseException);
        EXPECT_TRUE(target.empty());
    }
    MetaMetadata::Dictionary target;
    EXPECT_THROW(MetaMetadata::Loading::BinaryLoader::load(zereviz::utility::UTF8to16(folder + "missing.bin"), target),
                 Exceptions::BaseException);
}

// The catalogue's set keys and the dictionary's table name the same keys.
TEST(MxfDictionary, CatalogueAndTableAgree)
{
    auto d = MxfTest::LoadDictionary();
    using K = Metadata::Structural::StructuralMetadataKeys;
    // Each key is held by reference to the catalogue's own constant, and the name is what the
    // loaded dictionary must give for it.
    struct Case {
        const Types::UniversalLabel& key;
        const char* name;
    } cases[] = {
        {K::preface, "Preface"},
        {K::identification, "Identification"},
        {K::contentStorage, "ContentStorage"},
        {K::essenceContainerData, "EssenceContainerData"},
        {K::materialPackage, "MaterialPackage"},
        {K::sourcePackage, "SourcePackage"},
        {K::timelineTrack, "TimelineTrack"},
        {K::eventTrack, "EventTrack"},
        {K::staticTrack, "StaticTrack"},
        {K::sequence, "Sequence"},
        {K::sourceClip, "SourceClip"},
        {K::timecodeComponent, "TimecodeComponent"},
        {K::dmSegment, "DMSegment"},
        {K::dmSourceClip, "DMSourceClip"},
        {K::fileDescriptor, "FileDescriptor"},
        {K::genericPictureEssenceDescriptor, "GenericPictureEssenceDescriptor"},
        {K::cdciEssenceDescriptor, "CDCIEssenceDescriptor"},
        {K::rgbaEssenceDescriptor, "RGBAEssenceDescriptor"},
        {K::genericSoundEssenceDescriptor, "GenericSoundEssenceDescriptor"},
        {K::genericDataEssenceDescriptor, "GenericDataEssenceDescriptor"},
        {K::multipleDescriptor, "MultipleDescriptor"},
        {K::networkLocator, "NetworkLocator"},
        {K::textLocator, "TextLocator"},
        {K::mpeg2VideoDescriptor, "MPEG2VideoDescriptor"},
        {K::waveAudioDescriptor, "WaveAudioDescriptor"},
        {K::aes3AudioDescriptor, "AES3AudioDescriptor"},
        {K::waveAudioPhysicalDescriptor, "WaveAudioPhysicalDescriptor"},
        {K::unknownChunk, "UnknownChunk"},
        {K::timeDateItemDescriptor, "TimeDateItemDescriptor"},
        {K::jpeg2000PictureSubDescriptor, "JPEG2000PictureSubDescriptor"},
        {K::ancPacketsDescriptor, "ANCPacketsDescriptor"},
        {K::vbiDataDescriptor, "VBIDataDescriptor"},
    };
    // Three things have to agree for each key: the dictionary finds a set, the set has the
    // expected name, and the KLV layer classes the key as a metadata set.
    for (const auto& c : cases) {
        const auto* set = d->findSet(c.key);
        ASSERT_TRUE(set) << c.name;
        EXPECT_EQ(set->name, c.name);
        EXPECT_TRUE(KLV::isMetadataSet(c.key)) << c.name;
    }
}

// Essence container labels: the generic-container labels the kit knows answer 1.
TEST(MxfGenericContainer, EssenceContainerStatus)
{
    // The rows with 0 leave the known labels at different bytes: 0x44 is wrong in byte 14 alone,
    // 0x7f stands in byte 13, and the operational pattern already differs at byte 10.
    struct Case {
        const char* label;
        int status;
    } cases[] = {
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.02.01", 1}, // IEC DV 625, frame
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.41.02", 1}, // DV-based 25 625, clip
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.50.01", 1},
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.63.02", 1},
        {"06.0e.2b.34.04.01.01.0a.0d.01.03.01.02.10.60.01", 1}, // AVC byte stream
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.01.00", 1}, // BWF frame
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.04.00", 1}, // AES3 clip
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.44.02", 0}, // no such DV kind
        {"06.0e.2b.34.04.01.01.02.0d.01.03.01.02.04.60.01", 0}, // MPEG-2 long GOP
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.7f.01.00", 0},
        {"06.0e.2b.34.04.01.01.01.0d.01.02.01.10.02.00.00", 0}, // an operational pattern
    };
    for (auto c : cases)
        EXPECT_EQ(GenericContainer::RP224UniversalLabels::essenceContainerInfo(Types::UniversalLabel(c.label)).status,
                  c.status)
            << c.label;
}
