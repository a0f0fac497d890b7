// The kit layer's tests: start-up over the build's dictionary and the
// reading of a file through the kit as the importer does it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "MxfTestSupport.h"
#include "P2In/MxfKit.h"
#include "P2In/MxfLookups.h"
#include "QDR/Directory.h"

namespace KitTest {

using namespace MXF::SDK;
using Templates::SharedPtr;

// Registers the build's "dictionaries" folder and starts the kit.
inline void StartKit()
{
    // StartMxfKit looks the folder up by this name, so the registration has to come first.
    QDR::DirectoryRegistry::RegisterDirectory(u"dictionaries", zereviz::utility::UTF8to16(MxfTest::DictionaryFolder()));
    // A failed assertion returns from StartKit only; the calling function carries on with its next
    // statement.
    ASSERT_TRUE(P2In::StartMxfKit());
}

// Keeps source, reader and metadata of one file together. The metadata is meant to be used only
// when ok is true.
struct OpenFile {
    SharedPtr<DataIO::DataSource> source;
    SharedPtr<MXFIO::Reader> reader;
    P2In::MetadataRef metadata;
    bool ok = false;
};

// Needs a started kit, because the reader is given the process dictionary. Only SDK errors inside
// ReadHeaderMetadata turn into ok = false; anything the source or reader constructor throws
// reaches the caller.
inline OpenFile Open(const std::string& path)
{
    OpenFile f;
    f.source =
        SharedPtr<DataIO::DataSource>(new DataIO::File::FileDataSource(zereviz::utility::UTF8to16(path), -1, true));
    f.reader = SharedPtr<MXFIO::Reader>(new MXFIO::Reader2(f.source, P2In::AcquireMxfDictionary(), 65536));
    f.ok = P2In::ReadHeaderMetadata(f.reader, f.metadata);
    return f;
}

// Empty when the file has no preface, no storage or no container data. ReadEssence uses the result
// unchecked, so it needs a file that opened with ok set and has essence.
inline SharedPtr<Metadata::Structural::EssenceContainerData> FirstContainerData(const P2In::MetadataRef& m)
{
    auto preface = Metadata::Structural::findPreface(m);
    auto storage = preface ? preface->contentStorage() : SharedPtr<Metadata::Structural::ContentStorage>();
    if (!storage || storage->essenceContainerData().empty())
        return {};
    return storage->essenceContainerData().front();
}

// The whole value of the track's first essence element.
inline std::vector<uint8_t> ReadEssence(OpenFile& f, uint32_t* editUnitBytes = nullptr)
{
    auto data = FirstContainerData(f.metadata);
    MXFIO::ContentStorageReader csr(f.reader, data, true, true, {});
    auto package = data->linkedPackage();
    auto track = P2In::FindEssenceTrack(package);
    auto er = csr.elementReader(track->trackID(), 0, track->sequence()->duration().value_or(0), track->editRate());
    // Filled before the element is read, so the caller gets the size even when the returned vector
    // is empty.
    if (editUnitBytes)
        *editUnitBytes = er->editUnitByteCount();
    KLV::Packet packet;
    if (!er->nextElement(packet, 0) || !KLV::isEssence(packet.key()))
        return {};
    std::vector<uint8_t> bytes(size_t(packet.value().size()));
    // The value is rewound so that the read covers it from its first byte; the resize then cuts
    // the vector to what was really read.
    packet.value().seek(0);
    bytes.resize(size_t(packet.value().read(bytes.data(), bytes.size())));
    return bytes;
}

} // namespace KitTest

namespace KitTest {

// The essence of a file's first element as a slice source that, like the
// importer's, may hand out more than asked (at least 64 KiB while that
// much remains).
class ValueSliceSource : public DataIO::SliceSource {
public:
    // The whole element is read into memory at construction, so later reads do not touch the file.
    explicit ValueSliceSource(const std::string& path) : mFile(Open(path)) { mBytes = ReadEssence(mFile); }
    DataIO::Slice read(uint64_t count) override
    {
        uint64_t remaining = mBytes.size() - mPos;
        // With 288000 bytes, a request for 100 gives 65536. At position 262144 only 25856 remain,
        // and the same request gives all of them, where PartialP2SliceSource would give 100 for so
        // short a rest.
        uint64_t n = std::min<uint64_t>(std::max<uint64_t>(count, 65536), remaining);
        auto block = DataIO::Memory::MemoryBlockFactory::instance().create(size_t(n));
        std::memcpy(block->data(), mBytes.data() + mPos, size_t(n));
        mPos += n;
        return DataIO::Slice(block, 0, size_t(n));
    }
    uint64_t absoluteOffset() override { return mPos; }
    bool endOfStream() override { return mPos >= mBytes.size(); }
    uint64_t skip(uint64_t count) override
    {
        uint64_t n = std::min<uint64_t>(count, mBytes.size() - mPos);
        mPos += n;
        return n;
    }
    const std::vector<uint8_t>& bytes() const { return mBytes; }
    OpenFile& file() { return mFile; }

private:
    OpenFile mFile;
    std::vector<uint8_t> mBytes;
    // Never passes mBytes.size(), because read and skip both clamp their step; the unsigned
    // subtractions above depend on that.
    uint64_t mPos = 0;
};

// The constructor lets callers write a short braced list and leave the rest at its defaults.
// afterBuilder is not among its parameters and has to be assigned afterwards.
struct AtomRequest {
    AtomRequest(std::string in = {}, std::string out = {}, bool isAudio = false, bool multi = false,
                bool isWide = false, int64_t in0 = 0)
        : input(std::move(in)), output(std::move(out)), audio(isAudio), multiFile(multi), wide(isWide), inPoint(in0)
    {
    }
    std::string input; // an OP-Atom file whose essence is copied
    std::string output;
    bool audio = false;
    bool multiFile = false;
    bool wide = false;
    int64_t inPoint = 0;                // added to the start timecode
    std::function<void()> afterBuilder; // run once the builder is set up, before writing
};

// Writes one OP-Atom file as the trim does: analyzer, wrapper, builder with
// the material package at the input's timecode, creator, write loop and
// the finishing steps.
inline void WriteAtom(const AtomRequest& request)
{
    auto dictionary = P2In::AcquireMxfDictionary();
    auto builder = P2In::CreateOpAtomBuilder(dictionary);
    dictionary.reset();
    SharedPtr<ValueSliceSource> source(new ValueSliceSource(request.input));
    SharedPtr<GenericContainer::EssenceAnalyzer> analyzer;
    if (!request.audio) {
        SharedPtr<GenericContainer::DV::DVEssenceAnalyzer> dv(
            new GenericContainer::DV::DVEssenceAnalyzer(source, nullptr));
        dv->wrappingScheme(2);
        dv->ignoreAudio(true);
        dv->preload();
        // The rate is looked at after preload. One that reduces to 1/1 is replaced by 30000/1001,
        // while a rate such as 25/1 stays as it is.
        if (dv->editRate().normalised() == Types::Rational(1, 1))
            dv->editRate(Types::Rational(30000, 1001));
        analyzer = dv;
    } else {
        auto sound = P2In::FindCdciDescriptor(source->file().metadata); // none: it is sound
        (void)sound;
        auto d = Templates::dynamicCast<Metadata::Structural::GenericSoundEssenceDescriptor>(
            Templates::dynamicCast<Metadata::Structural::SourcePackage>(
                FirstContainerData(source->file().metadata)->linkedPackage())
                ->descriptor());
        // These fields are optional in the descriptor and are dereferenced unchecked, so a sound
        // input has to carry all three.
        uint32_t rate = uint32_t(d->audioSamplingRate()->numerator), channels = *d->channelCount(),
                 bits = *d->quantizationBits();
        Essence::Converters::WaveFormat format;
        format.formatTag = 1;
        format.channels = uint16_t(channels);
        format.samplesPerSecond = rate;
        // Two channels of 24 bits give 2 * 3 = 6 bytes per sample frame, and at 48000 samples per
        // second 288000 bytes per second.
        format.blockAlign = uint16_t(channels * (bits / 8));
        format.bytesPerSecond = rate * format.blockAlign;
        format.bitsPerSample = uint16_t(bits);
        SharedPtr<DataIO::SliceSource> converter(new Essence::Converters::PCMToWave(source, format));
        SharedPtr<GenericContainer::Wave::WaveEssenceAnalyzer> wave(
            new GenericContainer::Wave::WaveEssenceAnalyzer(converter));
        wave->wrappingScheme(2);
        wave->wrapInAES3(true);
        // One edit unit is one sample frame, so a group of rate units covers one second.
        wave->editRate(Types::Rational(int32_t(rate), 1).normalised());
        wave->groupEditUnits(rate);
        wave->preload();
        analyzer = wave;
    }
    // The label and edit rate are taken from the analyzer here, so it has to be preloaded and
    // adjusted before this point.
    GenericContainer::ClipWrapper::Wrapper wrapper(builder->metadata(), analyzer->label(), analyzer->editRate(),
                                                   SharedPtr<DataIO::SliceSource>(new DataIO::EmptySliceSource), 0);
    wrapper.addAnalyzer(analyzer);
    auto essence = wrapper.commit();

    // This default stays in force if the input has no timecode component, and then goes with the
    // 30 fps, non-drop start at 0 below.
    Types::Rational packageRate(30000, 1001);
    auto component = P2In::FindTimecodeComponent(source->file().metadata, packageRate);
    // The in point is added in frames: a start of 01:00:00:00 at base 25 is frame 90000, and an in
    // point of 10 makes it 90010, or 01:00:00:10.
    Utils::TimeCode start = component
                                ? Utils::TimeCode(component->roundedTimecodeBase(),
                                                  component->startTimecode() + request.inPoint, component->dropFrame())
                                : Utils::TimeCode(30, 0, false);
    auto package = builder->createMaterialPackage(start, packageRate.normalised());
    package->addEssenceSource(essence, 0, essence->length());
    // Sound files have no CDCI descriptor, so the aspect ratio is set for picture only.
    if (auto cdci = P2In::FindCdciDescriptor(builder->metadata()))
        cdci->aspectRatio(request.wide ? Types::Rational(16, 9) : Types::Rational(4, 3));
    builder->update();
    if (request.afterBuilder)
        request.afterBuilder();

    // Called after each builder update and before the writing that follows it, so that the
    // requested label is the one in the metadata when the creator writes.
    auto setPattern = [&] {
        Metadata::Structural::findPreface(builder->metadata())
            ->operationalPattern(P2In::OpAtomLabel(request.multiFile));
    };
    SharedPtr<DataIO::File::FileDataSink> sink(
        new DataIO::File::FileDataSink(zereviz::utility::UTF8to16(request.output), false, -1));
    MXFIO::Creator creator(builder->metadata(), sink, 32256, 32256);
    creator.addEssenceContainer(essence, 1, 1, false, 5);
    creator.headerPartitionHasEssence(false);
    creator.footerHasMetadata(false);
    creator.writeRIP(false);
    setPattern();
    while (creator.status() != 3)
        creator.writeUnit(false);
    // The order of the finishing steps matters: the metadata is updated and labelled again before
    // the last unit is written, then the sink goes back to the start so that the first partition
    // can be updated in place, and finishWork comes last.
    builder->update();
    setPattern();
    creator.writeUnit(true);
    sink->seek(0);
    creator.updatePartition(0, true);
    creator.finishWork(sink);
}

} // namespace KitTest
