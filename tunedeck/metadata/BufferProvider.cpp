#include "tunedeck/metadata/MetadataSupport.h"

namespace QVTUI {

MetadataBufferProvider::MetadataBufferProvider(const std::string& packet)
    : qelmetadata::BufferProviderImpl(packet.data(), packet.size())
{
}

MetadataBufferProvider::~MetadataBufferProvider() = default;

// The view's edits stay in the object: nothing to prepare or to pass on.
void MetadataBufferProvider::PrepareChanges(const std::vector<qelmetadata::Path>&) {}
void MetadataBufferProvider::ChangesWritten() {}

std::string SerializePacket(const XMPObject& object)
{
    std::string out;
    object.SerializeToBuffer(&out, 0, 0, "", "", 0);
    return out;
}

const std::string& MetadataBufferProvider::GetBuffer()
{
    XMPMetaRef raw = MetaDataAccess();
    if (!raw) {
        mPacket.clear();
        return mPacket;
    }
    // A counted reference for the time of the serialisation.
    XMPObject object(raw);
    std::string text = SerializePacket(object);
    mPacket.assign(text.data(), text.size());
    return mPacket;
}

std::string& CreateEmptyXMPPacket(std::string& packet)
{
    XMPObject empty;
    const std::string text = SerializePacket(empty);
    packet.assign(text.data(), text.size());
    return packet;
}

} // namespace QVTUI

namespace QVTUI {
MetadataBufferProvider::MetadataBufferProvider(const char* bytes, std::size_t length)
    : qelmetadata::BufferProviderImpl(bytes, length)
{
}
} // namespace QVTUI
