// The kit layer's tests: start-up over the build's dictionary and the
// reading of a file through the kit as the importer does it.
#pragma once

#include <gtest/gtest.h>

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
    QDR::DirectoryRegistry::RegisterDirectory(u"dictionaries", zereviz::utility::UTF8to16(MxfTest::DictionaryFolder()));
    ASSERT_TRUE(P2In::StartMxfKit());
}

struct OpenFile {
    SharedPtr<DataIO::DataSource> source;
    SharedPtr<MXFIO::Reader> reader;
    P2In::MetadataRef metadata;
    bool ok = false;
};

inline OpenFile Open(const std::string& path)
{
    OpenFile f;
    f.source = SharedPtr<DataIO::DataSource>(new DataIO::File::FileDataSource(zereviz::utility::UTF8to16(path), -1, true));
    f.reader = SharedPtr<MXFIO::Reader>(new MXFIO::Reader2(f.source, P2In::AcquireMxfDictionary(), 65536));
    f.ok = P2In::ReadHeaderMetadata(f.reader, f.metadata);
    return f;
}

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
    if (editUnitBytes)
        *editUnitBytes = er->editUnitByteCount();
    KLV::Packet packet;
    if (!er->nextElement(packet, 0) || !KLV::isEssence(packet.key()))
        return {};
    std::vector<uint8_t> bytes(size_t(packet.value().size()));
    packet.value().seek(0);
    bytes.resize(size_t(packet.value().read(bytes.data(), bytes.size())));
    return bytes;
}

} // namespace KitTest
