// One input is one file: its partitions, header metadata and first essence
// element are read through the kit. Only the kit's exceptions may leave a
// read; anything else (a crash, a read outside a buffer) is a finding.
#include <cstdint>
#include <vector>

#include "MxfTestSupport.h"

using namespace MXF::SDK;
using Templates::SharedPtr;
using namespace Metadata::Structural;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and shared by the later ones, so each run pays only for its own
    // parsing. It stands outside the try, so an exception from loading is not swallowed.
    static SharedPtr<MetaMetadata::Dictionary> dictionary = MxfTest::LoadDictionary();
    // The source copies the bytes, so nothing read later points into the fuzzer's buffer.
    SharedPtr<DataIO::DataSource> source(new DataIO::Memory::MemoryDataSource(data, size));
    try {
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(source, dictionary, 65536));
        reader->loadRIP();
        auto metadata = MxfTest::ReadMetadata(reader, dictionary);
        auto preface = findPreface(metadata);
        if (!preface)
            return 0;
        // The results are dropped on purpose: calling the accessors is what exercises the reading
        // of each property.
        preface->primaryPackage();
        preface->operationalPattern();
        preface->essenceContainers();
        for (const auto& id : preface->identifications())
            id->companyName();
        auto storage = preface->contentStorage();
        if (!storage)
            return 0;
        for (const auto& package : storage->packages())
            for (const auto& track : package->tracks())
                if (auto sequence = track->sequence())
                    for (const auto& component : sequence->components())
                        component->duration();
        auto containers = storage->essenceContainerData();
        // Must come before the front() calls below, which are undefined on an empty list.
        if (containers.empty())
            return 0;
        auto package = Templates::dynamicCast<SourcePackage>(containers.front()->linkedPackage());
        if (package)
            if (auto descriptor = Templates::dynamicCast<GenericPictureEssenceDescriptor>(package->descriptor()))
                descriptor->pictureEssenceCoding();
        MXFIO::ContentStorageReader csr(reader, containers.front(), true, true, {});
        auto element = csr.elementReader(1, 0, 1, Types::Rational(25, 1));
        KLV::Packet packet;
        for (int i = 0; i < 4 && element->nextElement(packet, 0); ++i) {
            std::vector<uint8_t> bytes(4096);
            // Each pass starts one edit unit further into its own element. The seek clamps to the
            // value's size: with 1000-byte units and a 1500-byte value, i = 2 asks for 2000, lands
            // on 1500, and the read gets 0 bytes.
            packet.value().seek(uint64_t(i) * element->editUnitByteCount());
            packet.value().read(bytes.data(), bytes.size());
        }
    } catch (const Exceptions::BaseException&) {
    }
    return 0;
}
