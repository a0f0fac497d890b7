#include <vector>

#include "qelcore/FileSupport.h"
#include "tunedeck/metadata/MetadataSupport.h"

namespace QVTUI {

TemplateDataPtr ReadTemplateFile(const zereviz::UTF16String& path, PathSet& included)
{
    if (path.empty())
        return ParseTemplatePacket({}, included);
    const zereviz::filesupport::File file(path);
    if (!file.Exists())
        throw FileNotFoundException();
    zereviz::filesupport::IPlatformByteStream stream(file);
    const uint64_t length = stream.Length();
    // The block read takes a 32-bit count.
    if (length > 0xFFFFFFFFu)
        throw std::length_error("template file too large");
    if (length == 0)
        throw std::exception();
    std::vector<char> bytes(size_t(length) + 1, 0);
    const size_t read = stream.ReadBlock(bytes.data(), size_t(length));
    bytes[read] = 0;
    const std::string packet(bytes.data()); // up to the first zero byte
    return ParseTemplatePacket(packet, included);
}

} // namespace QVTUI
