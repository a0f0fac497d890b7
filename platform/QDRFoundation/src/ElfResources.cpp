// Reads the resource section of an ELF file as data, every offset and size
// checked against the file before use.
#include <elf.h>

#include <cstddef>
#include <cstring>

#include "QDR/Module.h"
#include "QDR/ModuleResources.h"
#include "ElfFile.h"
#include "qelcore/FileSupport.h"

namespace QDR {

namespace fs = zereviz::filesupport;
using zereviz::UTF16String;

namespace {

// Bounds the section index and count, which keeps their product with the header size far from
// overflowing 64 bits.
constexpr uint64_t kMaxSections = 1u << 16;
// A resource section beyond this is damage, not data.
constexpr uint64_t kMaxResourceBytes = 64ull << 20;

// Reads from a file with bounds checks against the length taken once at construction. Both
// functions that look at ELF files go through it.
class Reader {
public:
    explicit Reader(const fs::File& file) : mStream(file, 0), mLength(mStream.Length()) {}
    uint64_t Length() const { return mLength; }
    // Reads exactly count bytes at offset; false when they are not all in the file.
    bool ReadAt(uint64_t offset, void* out, uint64_t count)
    {
        // Written as a subtraction because offset + count could wrap around. With a length of 100,
        // offset 90 and count 20, the 20 exceeds the remaining 10 and the read is refused.
        if (offset > mLength || count > mLength - offset)
            return false;
        mStream.SetPosition(offset);
        // A read that comes up short also fails, so the caller's struct is either filled whole or
        // not to be used.
        return mStream.ReadBlock(out, size_t(count)) == count;
    }

private:
    fs::IPlatformByteStream mStream;
    uint64_t mLength;
};

// Stores the reason if one is wanted and answers kResultModuleBadFormat, so a check can fail in a
// single return.
Result Fail(std::string* reason, const std::string& why)
{
    if (reason)
        *reason = why;
    return kResultModuleBadFormat;
}

// Splits the section into records, each a head followed by its data and padding up to a multiple
// of four. Records are appended to out as they are read, so on failure the earlier ones are still
// there; ReadFromFile clears them.
Result ParseRecords(const std::vector<uint8_t>& bytes, std::vector<ResourceCollection::Resource>& out,
                    std::string* reason)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        // The linker may pad between records with zero bytes.
        if (bytes.size() - pos >= 4 && std::memcmp(&bytes[pos], "\0\0\0\0", 4) == 0) {
            pos += 4;
            continue;
        }
        if (bytes.size() - pos < sizeof(QDRResourceHead))
            return Fail(reason, "a resource record is cut off at offset " + std::to_string(pos));
        QDRResourceHead head;
        // Copied out because the record may lie at an address not aligned for the struct.
        std::memcpy(&head, &bytes[pos], sizeof head);
        if (std::memcmp(head.magic, QDR_RESOURCE_MAGIC, 4) != 0)
            return Fail(reason, "no resource record at offset " + std::to_string(pos));
        pos += sizeof head;
        // pos is at most the section size here, so the subtraction cannot wrap, and a size field
        // larger than what is left is caught before any copying.
        if (head.size > bytes.size() - pos)
            return Fail(reason, "resource data of " + std::to_string(head.size) + " bytes runs past the section");
        ResourceCollection::Resource r;
        // The type is a fixed-length field that need not end in a zero, so the loop stops at the
        // first zero or at the field's end.
        for (char c : head.type) {
            if (c == '\0')
                break;
            // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
            // becomes 0x00E9, not 0xFFE9.
            r.type += char16_t(static_cast<unsigned char>(c));
        }
        r.id = head.id;
        r.bytes.assign(bytes.begin() + std::ptrdiff_t(pos), bytes.begin() + std::ptrdiff_t(pos + head.size));
        out.push_back(std::move(r));
        // Rounds the data size up to a multiple of four: 5 becomes 8, and 8 stays 8. The last
        // record may lack its padding; pos then passes the end and the loop stops.
        pos += (size_t(head.size) + 3) & ~size_t(3);
    }
    return kSuccess;
}

} // namespace

// Finds the resource section by name through the section table and parses it. A well-formed file
// without such a section succeeds with an empty list; out is also empty after a failure.
Result ResourceCollection::ReadFromFile(const UTF16String& path, std::vector<Resource>& out, std::string* reason)
{
    out.clear();
    fs::File file(path);
    if (!file.Exists()) {
        if (reason)
            *reason = "no such file";
        return kResultModuleNotFound;
    }
    try {
        Reader reader(file);
        Elf64_Ehdr eh;
        if (!reader.ReadAt(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
            return Fail(reason, "not an ELF file");
        // The headers are copied straight into the 64-bit structs with no byte swapping, so no
        // other layout is taken.
        if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
            return Fail(reason, "not a 64-bit little-endian ELF file");
        if (eh.e_shoff == 0)
            return kSuccess; // no section table: no resources
        if (eh.e_shentsize != sizeof(Elf64_Shdr))
            return Fail(reason, "unexpected section header size");

        auto readSection = [&](uint64_t index, Elf64_Shdr& sh) {
            return index < kMaxSections && reader.ReadAt(eh.e_shoff + index * sizeof(Elf64_Shdr), &sh, sizeof sh);
        };
        Elf64_Shdr first;
        // The first header is read before the count is known, because the count and the name table
        // index may both be stored in it.
        if (!readSection(0, first))
            return Fail(reason, "the section table lies outside the file");
        // Large counts live in the first section header.
        uint64_t count = eh.e_shnum ? eh.e_shnum : first.sh_size;
        // SHN_XINDEX says that the index did not fit its 16-bit field and is in sh_link of the
        // first header.
        uint64_t namesIndex = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
        // The index test also refuses a count of 0, since no index is below it.
        if (count > kMaxSections || namesIndex >= count)
            return Fail(reason, "bad section count or name table index");
        if (eh.e_shoff > reader.Length() || count * sizeof(Elf64_Shdr) > reader.Length() - eh.e_shoff)
            return Fail(reason, "the section table lies outside the file");

        Elf64_Shdr namesHeader;
        // A section of type SHT_NOBITS takes no bytes in the file, so its offset and size cannot
        // be used to read names.
        if (!readSection(namesIndex, namesHeader) || namesHeader.sh_type == SHT_NOBITS)
            return Fail(reason, "bad section name table");
        // Checked before the string is allocated, so a damaged size cannot ask for a huge amount
        // of memory.
        if (namesHeader.sh_size > kMaxResourceBytes)
            return Fail(reason, "section name table too large");
        std::string names(size_t(namesHeader.sh_size), '\0');
        if (!reader.ReadAt(namesHeader.sh_offset, names.data(), names.size()))
            return Fail(reason, "the section name table lies outside the file");

        const std::string wanted = QDR_RESOURCE_SECTION;
        for (uint64_t i = 0; i < count; ++i) {
            Elf64_Shdr sh;
            if (!readSection(i, sh))
                return Fail(reason, "the section table lies outside the file");
            if (sh.sh_name >= names.size())
                continue;
            // The name has to end inside the table, and the whole of it must equal the wanted one,
            // not just its start.
            size_t end = names.find('\0', sh.sh_name);
            if (end == std::string::npos || names.compare(sh.sh_name, end - sh.sh_name, wanted) != 0)
                continue;
            if (sh.sh_type == SHT_NOBITS)
                return Fail(reason, "the resource section holds no file data");
            if (sh.sh_size > kMaxResourceBytes)
                return Fail(reason, "the resource section is too large");
            std::vector<uint8_t> bytes(size_t(sh.sh_size));
            if (!reader.ReadAt(sh.sh_offset, bytes.data(), bytes.size()))
                return Fail(reason, "the resource section lies outside the file");
            // The first section with the wanted name decides the result; later ones are not looked
            // at.
            Result r = ParseRecords(bytes, out, reason);
            if (r != kSuccess)
                out.clear();
            return r;
        }
        return kSuccess; // a library without resources
    } catch (const fs::file_exception& e) {
        return Fail(reason, e.what());
    }
}

bool ElfSegmentsLieInFile(const UTF16String& path, std::string* reason)
{
    try {
        fs::File file(path);
        Reader reader(file);
        Elf64_Ehdr eh;
        if (!reader.ReadAt(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
            return true; // not ELF: the loader refuses it cleanly
        if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_phentsize != sizeof(Elf64_Phdr))
            return true;
        // Only PT_LOAD segments are tested, and by p_filesz, since memory beyond that is not
        // backed by the file. A segment at offset 4096 with 8192 file bytes fails in a file of
        // 10000 bytes, where just 5904 follow the offset.
        for (uint64_t i = 0; i < eh.e_phnum; ++i) {
            Elf64_Phdr ph;
            if (!reader.ReadAt(eh.e_phoff + i * sizeof ph, &ph, sizeof ph)) {
                if (reason)
                    *reason = "the program headers lie outside the file";
                return false;
            }
            // The loader maps these bytes from the file; past its end they
            // fault on first touch instead of failing the load.
            if (ph.p_type == PT_LOAD &&
                (ph.p_offset > reader.Length() || ph.p_filesz > reader.Length() - ph.p_offset)) {
                if (reason)
                    *reason = "a loadable segment runs past the end of the file";
                return false;
            }
        }
        return true;
    } catch (const fs::file_exception& e) {
        // A file that cannot be read answers false as well, with the read error as the reason.
        if (reason)
            *reason = e.what();
        return false;
    }
}

} // namespace QDR
