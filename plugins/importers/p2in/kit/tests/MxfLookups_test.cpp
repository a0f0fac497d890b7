// The header-metadata lookups over hand-built metadata and altered files.
#include "KitTestSupport.h"

using namespace KitTest;
using namespace MXF::SDK::Metadata::Structural;
using Metadata::InterchangeObject;

namespace {

// No lookup kind knows this label, so a track bearing it can count as sound only through its edit
// rate.
const Types::UniversalLabel kUnknownDefinition("06.0e.2b.34.04.01.01.01.0e.0f.0e.0f.0e.0f.00.00");

// Metadata made set by set with the process-wide dictionary.
struct Hand {
    P2In::MetadataRef m;
    SharedPtr<InterchangeObject> preface, storage;

    // Needs a started kit, because the metadata is built on the dictionary acquired here; the
    // fixture's SetUp runs before a test body makes a Hand.
    Hand()
    {
        m = P2In::MetadataRef(new Metadata::PartitionMetadata(
            SharedPtr<Metadata::PartitionDictionary>(new Metadata::PartitionDictionary(P2In::AcquireMxfDictionary()))));
        preface = m->create("Preface");
        storage = m->create("ContentStorage");
        // Sets refer to one another by instance UID, not by pointer. Without this link the storage
        // would exist but could not be reached from the preface.
        preface->writeUUID("Preface.ContentStorage", storage->instanceUID());
    }
    // Reads the whole list, adds the child at the end and writes it back, so the order of calls
    // becomes the order in the list. On a new set the first call counts on an absent property
    // reading as an empty list. A child appended twice is listed twice.
    static void Append(InterchangeObject& set, const std::string& name, const SharedPtr<InterchangeObject>& child)
    {
        auto list = set.readUUIDs(name);
        list.push_back(child->instanceUID());
        set.writeUUIDs(name, list);
    }
    // A timeline track whose sequence holds one component of `component` kind.
    SharedPtr<InterchangeObject> Track(uint32_t id, const Types::UniversalLabel& definition, Types::Rational rate,
                                       const std::string& component = "SourceClip")
    {
        // Built from the inside out, since a parent stores its child's instance UID and so needs
        // the child first. Component and sequence get the same definition. The finished track
        // belongs to no package until Package() lists it.
        auto c = m->create(component);
        c->writeLabel("StructuralComponent.DataDefinition", definition);
        auto s = m->create("Sequence");
        s->writeLabel("StructuralComponent.DataDefinition", definition);
        s->writeUUIDs("Sequence.StructuralComponents", {c->instanceUID()});
        auto t = m->create("TimelineTrack");
        // The last argument is the width in bytes of the stored integer: 4 here, and 8 and 2 for
        // the timecode fields written further down.
        t->writeUInt("GenericTrack.TrackID", id, 4);
        t->writeRational("TimelineTrack.EditRate", rate);
        t->writeUUID("GenericTrack.Sequence", s->instanceUID());
        return t;
    }
    // The given order of tracks is kept, and the package joins the storage behind those made
    // earlier; tests of "first" depend on both. The plain set is returned so that a test can go on
    // writing properties to it.
    SharedPtr<InterchangeObject> Package(const std::string& kind,
                                         const std::vector<SharedPtr<InterchangeObject>>& tracks)
    {
        auto p = m->create(kind);
        // Each package gets a UMID at once, because container data finds its package by this value
        // and DescriptorKinds reads it back without a check.
        p->writeUMID("GenericPackage.PackageUID", Types::Factories::UID::generateBasicUMID(13, 16, 2, 1, 0));
        for (const auto& t : tracks)
            Append(*p, "GenericPackage.Tracks", t);
        Append(*storage, "ContentStorage.Packages", p);
        return p;
    }
    P2In::PackageRef AsPackage(const SharedPtr<InterchangeObject>& p)
    {
        return Templates::dynamicCast<GenericPackage>(p);
    }
};

// kNtsc is 30000/1001, about 29.97, and differs from k25, so a rate taken from the wrong track
// shows up in a comparison.
const Types::Rational k25(25, 1), k48k(48000, 1), kNtsc(30000, 1001);

class MxfLookups : public ::testing::Test {
protected:
    void SetUp() override { StartKit(); }
};

} // namespace

// The primary package when it is a material package, else the content
// storage's first material package.
TEST_F(MxfLookups, MaterialPackageFallsBackToTheContentStorage)
{
    Hand h;
    auto source = h.Package("SourcePackage", {});
    auto first = h.Package("MaterialPackage", {});
    h.Package("MaterialPackage", {});
    // The primary package is set, but it is a source package, so the lookup must pass it over and
    // take the first material package in the storage.
    h.preface->writeUUID("Preface.PrimaryPackage", source->instanceUID());
    EXPECT_TRUE(P2In::FindMaterialPackage(h.m) == first);
    auto second = h.m->setsOf<MaterialPackage>()[1];
    // Now the primary package is a material package and must win, although another one stands
    // before it in the storage.
    h.preface->writeUUID("Preface.PrimaryPackage", second->instanceUID());
    EXPECT_TRUE(P2In::FindMaterialPackage(h.m) == second);
}

// Which track each kind accepts, as a table over one package.
TEST_F(MxfLookups, TrackKinds)
{
    Hand h;
    auto timecode = h.Track(1, DataDefinitionULs::timecode12M, k25, "TimecodeComponent");
    auto altPicture = h.Track(2, P2In::AlternativePictureDefinition(), k25);
    auto picture = h.Track(3, DataDefinitionULs::picture, k25);
    auto unknown48k = h.Track(4, kUnknownDefinition, k48k);
    auto altSound = h.Track(5, P2In::AlternativeSoundDefinition(), k25);
    auto sound = h.Track(6, DataDefinitionULs::audio, k48k);
    auto package =
        h.AsPackage(h.Package("SourcePackage", {timecode, altPicture, picture, unknown48k, altSound, sound}));
    // Turns "no track" into 0. That is unambiguous because the track IDs in this test start at 1.
    auto id = [](const P2In::TrackRef& t) { return t ? int(t->trackID()) : 0; };
    // The second argument selects which definitions count. Track 2 stands before track 3, so kind
    // 0 stops at the alternative picture, while kind 3 goes on to the standard picture definition.
    // Kind 2 finds nothing among these six tracks.
    EXPECT_EQ(id(P2In::FindFirstTrack(package, 0)), 2);
    EXPECT_EQ(id(P2In::FindFirstTrack(package, 1)), 2) << "the timecode track is passed over";
    EXPECT_EQ(id(P2In::FindFirstTrack(package, 3)), 3);
    EXPECT_EQ(id(P2In::FindFirstTrack(package, 2)), 0);
    EXPECT_EQ(id(P2In::FindFirstSoundTrack(package, 0)), 4) << "an edit rate of 48000/1";
    EXPECT_EQ(id(P2In::FindFirstSoundTrack(package, 2)), 2);
    EXPECT_EQ(id(P2In::FindFirstSoundTrack(package, 3)), 6);
    // The index counts from 0 over the accepted tracks only: for kind 0 these are 4, 5 and 6, so
    // index 3 runs past the end and gives none.
    EXPECT_EQ(id(P2In::FindNthSoundTrack(package, 0, 0)), 4);
    EXPECT_EQ(id(P2In::FindNthSoundTrack(package, 1, 0)), 5);
    EXPECT_EQ(id(P2In::FindNthSoundTrack(package, 2, 0)), 6);
    EXPECT_EQ(id(P2In::FindNthSoundTrack(package, 3, 0)), 0);
    // Kind 2 accepts one track here, the alternative picture track 2, so index 1 already gives
    // none.
    EXPECT_EQ(id(P2In::FindNthSoundTrack(package, 0, 2)), 2);
    EXPECT_EQ(id(P2In::FindNthSoundTrack(package, 1, 2)), 0);
    // For kind 3 the index does not count: index 5 still gives track 6, the sole track with the
    // standard sound definition.
    EXPECT_EQ(id(P2In::FindNthSoundTrack(package, 5, 3)), 6);
    EXPECT_EQ(id(P2In::FindEssenceTrack(package)), 3);
    EXPECT_TRUE(P2In::HasPictureTrack(package, 3));
    EXPECT_TRUE(P2In::HasSoundTrack(package, 3));

    // Only the alternative sound definition and a 48 kHz track of no known kind.
    auto other = h.AsPackage(h.Package("SourcePackage", {h.Track(1, kUnknownDefinition, k48k)}));
    EXPECT_TRUE(P2In::HasSoundTrack(other, 0));
    EXPECT_FALSE(P2In::HasSoundTrack(other, 3));
    EXPECT_FALSE(P2In::HasPictureTrack(other, 3));
    // Same unknown definition, lower rate: 48000/1 passed as sound for kind 0, 11999/1 must not.
    auto slow = h.AsPackage(h.Package("SourcePackage", {h.Track(1, kUnknownDefinition, Types::Rational(11999, 1))}));
    EXPECT_FALSE(P2In::HasSoundTrack(slow, 0));
}

// The first timecode component of the material package, with its track's rate.
TEST_F(MxfLookups, TimecodeBeforeThePictureTrack)
{
    Hand h;
    auto tc = h.Track(1, DataDefinitionULs::timecode12M, kNtsc, "TimecodeComponent");
    // Track() hands back only the track, so the component is fetched by its type. It must be the
    // only one in the metadata for front() to be the right one.
    auto component = h.m->setsOf<TimecodeComponent>().front();
    component->writeUInt("TimecodeComponent.StartTimecode", 1234, 8);
    component->writeUInt("TimecodeComponent.RoundedTimecodeBase", 30, 2);
    // The picture track is listed first and has another rate, so a lookup that took the first
    // track's rate would report 25/1 instead of 30000/1001.
    h.Package("MaterialPackage", {h.Track(2, DataDefinitionULs::picture, k25), tc});
    Types::Rational rate(1, 1);
    auto found = P2In::FindTimecodeComponent(h.m, rate);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->startTimecode(), 1234);
    EXPECT_EQ(rate, kNtsc);

    Hand none;
    none.Package("MaterialPackage", {none.Track(1, DataDefinitionULs::picture, k25)});
    // An odd start value shows that the rate is left alone when no timecode component is found.
    Types::Rational untouched(7, 1);
    EXPECT_FALSE(P2In::FindTimecodeComponent(none.m, untouched));
    EXPECT_EQ(untouched, Types::Rational(7, 1));
}

// Descriptors by kind: a wave descriptor is neither CDCI nor AES3; an AES3 one is found only with a sound track.
TEST_F(MxfLookups, DescriptorKinds)
{
    // `sound` chooses the definition of the package's track; `cdci` and `aes3` say whether the
    // matching lookup must find the descriptor. The MPEG-2 row expects true for CDCI because that
    // descriptor kind derives from it.
    struct Case {
        const char* kind;
        bool sound;
        bool cdci;
        bool aes3;
    } cases[] = {
        {"WaveAudioDescriptor", true, false, false},  {"AES3AudioDescriptor", true, false, true},
        {"AES3AudioDescriptor", false, false, false}, {"CDCIEssenceDescriptor", false, true, false},
        {"MPEG2VideoDescriptor", false, true, false}, {"RGBAEssenceDescriptor", false, false, false},
    };
    for (const auto& c : cases) {
        // Fresh metadata for each row, so a descriptor from an earlier row cannot be found by
        // mistake.
        Hand h;
        auto descriptor = h.m->create(c.kind);
        auto track = h.Track(1, c.sound ? DataDefinitionULs::audio : DataDefinitionULs::picture, k48k);
        auto package = h.Package("SourcePackage", {track});
        package->writeUUID("SourcePackage.Descriptor", descriptor->instanceUID());
        auto data = h.m->create("EssenceContainerData");
        // The descriptor is reached from the container data through the package with this UMID, so
        // both sides must hold the same value.
        data->writeUMID("EssenceContainerData.LinkedPackageUID", *h.AsPackage(package)->packageUID());
        Hand::Append(*h.storage, "ContentStorage.EssenceContainerData", data);
        EXPECT_EQ(bool(P2In::FindCdciDescriptor(h.m)), c.cdci) << c.kind;
        EXPECT_EQ(bool(P2In::FindAes3Descriptor(h.m)), c.aes3) << c.kind << " sound " << c.sound;
    }
}

// A reference to a missing set, to a set of the wrong kind, or one that closes a cycle resolves to none.
TEST_F(MxfLookups, BadReferencesResolveToNone)
{
    Hand h;
    auto track = h.Track(1, DataDefinitionULs::timecode12M, k25, "TimecodeComponent");
    h.Package("MaterialPackage", {track});
    auto sequence = h.m->setsOf<Sequence>().front();
    // The sequence lists itself and then its component: the cycle is not followed.
    auto components = sequence->readUUIDs("Sequence.StructuralComponents");
    // The sequence puts itself before its real component, so a walk that followed the reference
    // would meet the cycle first. One component is expected: the timecode component, with the
    // self-reference dropped.
    components.insert(components.begin(), sequence->instanceUID());
    sequence->writeUUIDs("Sequence.StructuralComponents", components);
    Types::Rational rate;
    EXPECT_TRUE(P2In::FindTimecodeComponent(h.m, rate));
    EXPECT_EQ(sequence->components().size(), 1u);

    track->writeUUID("GenericTrack.Sequence", Types::UUID::random()); // a missing set
    EXPECT_FALSE(Templates::dynamicCast<GenericTrack>(track)->sequence());
    // The storage does exist, so the reference resolves to a set, but that set is no sequence and
    // the typed accessor must still give none.
    track->writeUUID("GenericTrack.Sequence", h.storage->instanceUID()); // another kind
    EXPECT_FALSE(Templates::dynamicCast<GenericTrack>(track)->sequence());
    EXPECT_FALSE(P2In::FindTimecodeComponent(h.m, rate));

    // Two sets that own each other: neither reaches the other as its child twice.
    Hand c;
    auto a = c.m->create("Sequence");
    auto b = c.m->create("Sequence");
    a->writeUUIDs("Sequence.StructuralComponents", {b->instanceUID()});
    b->writeUUIDs("Sequence.StructuralComponents", {a->instanceUID()});
    // Only the sum is checked, since C++ leaves open which operand is evaluated first. One
    // direction may resolve and the other must not, giving 1 + 0 or 0 + 1.
    size_t reached = Templates::dynamicCast<Sequence>(a)->components().size() +
                     Templates::dynamicCast<Sequence>(b)->components().size();
    EXPECT_EQ(reached, 1u);
}

namespace {
std::string PcmFixture()
{
    return MxfTest::Fixture("lookups_pcm16.mxf", "-f lavfi -i sine=sample_rate=48000 -t 0.2 -c:a pcm_s16le -ac 1 "
                                                 "-mxf_audio_edit_rate 25 -f mxf_opatom");
}
std::string DvFixture()
{
    return MxfTest::Fixture("lookups_dv25.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -frames:v 3 -c:v dvvideo "
                                                "-pix_fmt yuv420p -f mxf_opatom");
}
// Overwrites one byte, `at` places after the start of each match, and returns the number of
// matches. `at` must be smaller than the pattern's length, which keeps the write inside the
// buffer. The size does not change, so lengths and offsets stored in the file stay valid.
size_t Replace(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& what, size_t at, uint8_t value)
{
    size_t count = 0;
    for (size_t i = 0; i + what.size() <= bytes.size(); ++i)
        if (std::equal(what.begin(), what.end(), bytes.begin() + long(i))) {
            bytes[i + at] = value;
            ++count;
        }
    return count;
}
} // namespace

// ffmpeg's wave descriptor turned into an AES3 one reads as AES3; the wave one does not.
TEST_F(MxfLookups, Aes3FixtureFromFfmpegsWaveFile)
{
    std::string wave = PcmFixture();
    ASSERT_FALSE(wave.empty());
    auto bytes = MxfTest::ReadFile(wave);
    std::vector<uint8_t> key(Catalogue::kWaveAudioDescriptor.begin(), Catalogue::kWaveAudioDescriptor.end());
    // Changes only byte 14 of the set's key; the properties stay as ffmpeg wrote them. Requiring
    // at least one match stops the test from going on with an unaltered file.
    ASSERT_GE(Replace(bytes, key, 14, 0x47), 1u);
    std::string aes3 = MxfTest::ScratchFolder() + "aes3_from_wave.mxf";
    MxfTest::WriteFile(aes3, bytes);
    EXPECT_EQ(MxfTest::Probe(aes3, "codec_name"), "pcm_s16le");

    OpenFile w = Open(wave), a = Open(aes3);
    ASSERT_TRUE(w.ok && a.ok);
    EXPECT_FALSE(P2In::FindAes3Descriptor(w.metadata));
    auto descriptor = P2In::FindAes3Descriptor(a.metadata);
    ASSERT_TRUE(descriptor);
    // The 16 bits come from the wave descriptor's own properties. The fallback 0 turns a missing
    // value into a failed comparison.
    EXPECT_EQ(descriptor->quantizationBits().value_or(0), 16u);
    EXPECT_EQ(descriptor->audioSamplingRate().value_or(Types::Rational()), Types::Rational(48000, 1));
}

// Files without closed header metadata, or cut short, give false.
TEST_F(MxfLookups, ReadHeaderMetadataRefusesOpenAndTruncatedFiles)
{
    auto bytes = MxfTest::ReadFile(DvFixture());
    ASSERT_FALSE(bytes.empty());
    // A copy is altered, because the cut cases below are taken from the closed original.
    auto open = bytes;
    std::vector<uint8_t> pack(Catalogue::kPrimerPack.begin(), Catalogue::kPrimerPack.begin() + 13);
    // Partition pack keys share their first 13 bytes with the primer pack's key; byte 13 then
    // tells the kind and byte 14 the status. The closed statuses 0x02 and 0x04 become the open
    // 0x01 for all three kinds, so no closed partition is left to read from.
    for (uint8_t kind : {0x02, 0x03, 0x04}) {
        auto k = pack;
        k.push_back(kind);
        for (uint8_t status : {0x02, 0x04})
            for (size_t i = 0; i + 15 <= open.size(); ++i)
                if (std::equal(k.begin(), k.end(), open.begin() + long(i)) && open[i + 14] == status)
                    open[i + 14] = 0x01;
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"open.mxf", open},
        {"cut100.mxf", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)},
        {"cut600.mxf", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 600)},
        {"empty.mxf", {}},
    };
    for (const auto& c : cases) {
        std::string path = MxfTest::ScratchFolder() + c.name;
        MxfTest::WriteFile(path, c.bytes);
        OpenFile f = Open(path);
        EXPECT_FALSE(f.ok) << c.name;
    }
    // The untouched fixture must open, which shows that the refusals above come from the
    // alterations.
    EXPECT_TRUE(Open(DvFixture()).ok);
}
