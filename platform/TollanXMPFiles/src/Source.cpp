/*
 * Bounds-checked reading over a byte source: Read and ReadString compare the requested range with
 * Size() first, then fetch through the virtual ReadSome, and turn any shortfall into a
 * kXMPErr_BadFileFormat error.
 */
#include "Source.h"

#include <cstring>

#include "TollanXMP/XMPCore.h"
#include "TollanXMPFiles/Catalogue.h"

namespace TollanXMPFiles::detail {

void Damaged(const std::string& message) { throw XMP_Error(kXMPErr_BadFileFormat, message); }

void Source::Read(uint64_t offset, void* buffer, size_t count, const char* what)
{
    // Written as a subtraction because offset + count could wrap past 64 bits; Size() - offset is
    // evaluated only once offset is known not to exceed Size().
    if (offset > Size() || count > Size() - offset)
        Damaged(std::string(what) + " passes the end of the file");
    if (count && ReadSome(offset, buffer, count) != count)
        Damaged(std::string(what) + " could not be read whole");
}

std::string Source::ReadString(uint64_t offset, uint64_t count, const char* what)
{
    // The bound comes first: a declared size is never allocated before it is
    // known to lie inside the file.
    if (offset > Size() || count > Size() - offset)
        Damaged(std::string(what) + " passes the end of the file");
    std::string out(size_t(count), '\0');
    Read(offset, out.data(), out.size(), what);
    return out;
}

size_t MemorySource::ReadSome(uint64_t offset, void* buffer, size_t count)
{
    if (offset >= mBytes.size())
        return 0;
    const size_t n = std::min<uint64_t>(count, mBytes.size() - offset);
    std::memcpy(buffer, mBytes.data() + offset, n);
    return n;
}

} // namespace TollanXMPFiles::detail
