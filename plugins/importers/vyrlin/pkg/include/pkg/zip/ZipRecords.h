// The zip container as the package library reads and writes it: the end
// records (with Zip64), central and local headers, data descriptors, and
// the extra blocks the library understands (Zip64 sizes, Mac type and
// creator). Everything is little-endian. Counts, lengths and offsets read
// from the archive are checked against the file before anything is
// allocated for them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pkg/PackageException.h"
#include "pkg/PkgFileSystem.h"
#include "pkg/PkgHexStrings.h"

namespace pkg {
// Parses and builds zip records in fixed byte arrays, with 64-bit sizes and offsets kept beside
// them. For reading, ZpCentralDir goes through ReadEnd, ReadZip64End and ReadEntries in that
// order, since each uses values the previous one set; a central entry then leads to its local
// header and the start of its data. For writing, a local header is built from the central entry,
// written before the data and afterwards corrected through ApplySizes with Rewrite or
// WriteDescriptor. WriteEntries comes before WriteEnd, which needs the directory's place and size.
// Dates, times, Mac data and the archive comment pass through the package's properties, which
// override the header bytes on writing.
template <class C>
class BasePackage;
}

namespace pkg::zip {

inline constexpr uint32_t kLocalSignature = 0x04034b50;
inline constexpr uint32_t kCentralSignature = 0x02014b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr uint32_t kDescriptorSignature = 0x08074b50;
inline constexpr uint16_t kZip64BlockId = 0x0001;
inline constexpr uint16_t kMacBlockId = 0x2705;
// In a 32-bit size or offset field this value means that the real one is in the Zip64 block.
inline constexpr uint32_t kMax32 = 0xFFFFFFFFu;

// Entry property keys the container exchanges with the property manager.
enum : int32_t { kPropDate = 0, kPropTime = 1, kPropMacType = 2, kPropComment = 1000 };

// Values are put together byte by byte, so the pointer needs no alignment and the host's byte
// order doesn't matter.
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) { return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16); }
inline uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }
inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, uint16_t(v));
    Put16(p + 2, uint16_t(v >> 16));
}
inline void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}
inline void Append16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void Append64(std::vector<uint8_t>& v, uint64_t x)
{
    for (int i = 0; i < 8; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
// 0xFFFFFFFF itself counts as too big, because readers take it as the Zip64 marker: 0xFFFFFFFE is
// stored directly, 0xFFFFFFFF needs the 64-bit field.
inline uint32_t Clamp32(uint64_t v) { return v >= kMax32 ? kMax32 : uint32_t(v); }

// The local time of a moment (seconds since 1970) as an MS-DOS word: the
// time in the low half, the date in the high half; rounded up to an even
// second; a local year before 1980 gives 0x00150000.
uint32_t DosNow(int64_t secondsSince1970);
uint32_t DosNow();

// One extra-field block as found in a header.
struct ExtraBlock {
    uint16_t id;
    std::vector<uint8_t> data;
};
std::vector<ExtraBlock> SplitExtra(const std::vector<uint8_t>& extra);

template <class C>
class ZpLocalFileEntry;

// One central-directory header; the 64-bit sizes and offset are the truth
// and the 32-bit fields follow from them when written.
template <class C>
class ZpCentralDirEntry {
public:
    using File = IPkgFSFile<C>;

    ZpCentralDirEntry() { Put32(header, kCentralSignature); }
    ZpCentralDirEntry(const ZpCentralDirEntry&) = default;
    virtual ~ZpCentralDirEntry() = default;

    uint8_t header[46] = {};
    std::string name;
    std::vector<uint8_t> extra;
    std::string comment;
    uint64_t uncompressedSize = 0, compressedSize = 0, localHeaderOffset = 0;

    bool HasName() const { return !name.empty(); }
    uint16_t Method() const { return Get16(header + 10); }
    void SetMethod(uint16_t m) { Put16(header + 10, m); }
    uint16_t Flags() const { return Get16(header + 8); }
    void SetFlags(uint16_t f) { Put16(header + 8, f); }
    uint32_t Crc() const { return Get32(header + 16); }
    void SetCrc(uint32_t crc) { Put32(header + 16, crc); }
    uint16_t Time() const { return Get16(header + 12); }
    uint16_t Date() const { return Get16(header + 14); }

    void SetName(const std::string& text)
    {
        // The header stores the name's length in 16 bits.
        if (text.size() > 0xFFFF)
            throw PackageException(kPkgErrBadArgument);
        name = text;
        Put16(header + 28, uint16_t(text.size()));
    }

    // Reads one header at the file's position; `fileLeft` is what the file
    // holds from there on.
    void ReadHeader(File& file, BasePackage<C>& package, uint64_t fileLeft)
    {
        // Checks and reads the fixed 46 bytes first, since the three variable lengths come from
        // them. fileLeft shrinks with each part, so each length is compared with what really
        // remains.
        if (fileLeft < 46 || file.Read(header, 46) != 46)
            throw PackageIOException(kPkgErrCDHRead);
        fileLeft -= 46;
        if (Get32(header) != kCentralSignature)
            throw PackageIOException(kPkgErrCDHSignature);
        const uint16_t n = Get16(header + 28), e = Get16(header + 30), c = Get16(header + 32);
        if (n > 0) {
            if (n > fileLeft)
                throw PackageIOException(kPkgErrNameRead);
            name.resize(n);
            if (file.Read(name.data(), n) != n)
                throw PackageIOException(kPkgErrNameRead);
            fileLeft -= n;
        }
        if (e > 0) {
            if (e > fileLeft)
                throw PackageIOException(kPkgErrExtraRead);
            extra.resize(e);
            if (file.Read(extra.data(), e) != e)
                throw PackageIOException(kPkgErrExtraRead);
            fileLeft -= e;
        }
        if (c > 0) {
            if (c > fileLeft)
                throw PackageIOException(kPkgErrCommentRead);
            comment.resize(c);
            if (file.Read(comment.data(), c) != c)
                throw PackageIOException(kPkgErrCommentRead);
        }
        // The 32-bit values are the starting point; a Zip64 block below replaces those that hold
        // the marker.
        uncompressedSize = Get32(header + 24);
        compressedSize = Get32(header + 20);
        localHeaderOffset = Get32(header + 42);
        size_t pos = 0;
        // A block needs 4 bytes for id and length, so a shorter tail is ignored.
        while (pos + 4 <= extra.size()) {
            const uint16_t id = Get16(&extra[pos]);
            const size_t size = Get16(&extra[pos + 2]);
            const size_t dataAt = pos + 4;
            // A block may claim more than the extra field holds. With 20 bytes of extra and a
            // first block claiming 40, avail is 16, and the step to 44 then ends the loop.
            const size_t avail = std::min(size, extra.size() - dataAt);
            if (id == kZip64BlockId) {
                // The block holds values only for fields that carry the marker, in this fixed
                // order. If only the offset field does, the first 8 bytes are the offset. A value
                // that is cut short leaves the 32-bit one in place.
                size_t at = 0;
                if (Get32(header + 24) == kMax32 && avail - at >= 8)
                    uncompressedSize = Get64(&extra[dataAt + at]), at += 8;
                if (Get32(header + 20) == kMax32 && avail - at >= 8)
                    compressedSize = Get64(&extra[dataAt + at]), at += 8;
                if (Get32(header + 42) == kMax32 && avail - at >= 8)
                    localHeaderOffset = Get64(&extra[dataAt + at]), at += 8;
            } else if (id == kMacBlockId && size >= 12 && avail >= 12 && std::memcmp(&extra[dataAt], "ZPIT", 4) == 0) {
                package.Properties().SetEntryProperty(name, kPropMacType,
                                                      GetHexStrings()->BytesToHex(&extra[dataAt + 4], 8), true);
            }
            pos = dataAt + size;
        }
    }

    // Writes the header with the date and time of properties 0 and 1, the
    // Mac block of property 2 and a Zip64 block for the fields that need it.
    void WriteHeader(File& file, BasePackage<C>& package)
    {
        // The properties have the last word on date, time and Mac data, so a change made there
        // reaches the archive without touching the header first.
        auto& props = package.Properties();
        std::string mac;
        // The name "/" is the key for the archive's own properties, such as its comment, so it
        // isn't looked up as an entry.
        if (!name.empty() && name != "/") {
            const std::string date = props.GetEntryProperty(name, kPropDate);
            const std::string time = props.GetEntryProperty(name, kPropTime);
            uint16_t v = 0;
            if (!date.empty())
                GetHexStrings()->FromHex(date.c_str(), v), Put16(header + 14, v);
            if (!time.empty())
                GetHexStrings()->FromHex(time.c_str(), v), Put16(header + 12, v);
            mac = props.GetEntryProperty(name, kPropMacType);
        }
        std::vector<uint8_t> out;
        std::vector<uint8_t> z64;
        // The same threshold and order as in ReadHeader: a size of 5 GB with a small offset gives
        // a block without the offset.
        if (uncompressedSize >= kMax32)
            Append64(z64, uncompressedSize);
        if (compressedSize >= kMax32)
            Append64(z64, compressedSize);
        if (localHeaderOffset >= kMax32)
            Append64(z64, localHeaderOffset);
        if (!z64.empty()) {
            Append16(out, kZip64BlockId);
            Append16(out, uint16_t(z64.size()));
            out.insert(out.end(), z64.begin(), z64.end());
        }
        bool macWritten = false;
        for (const ExtraBlock& b : SplitExtra(extra)) {
            // The old Zip64 block is dropped because a fresh one, if needed, is already at the
            // front of out.
            if (b.id == kZip64BlockId)
                continue;
            // The first Mac block is replaced by the property's value and further ones are left
            // out; an empty property removes them all.
            if (b.id == kMacBlockId && b.data.size() >= 12 && std::memcmp(b.data.data(), "ZPIT", 4) == 0) {
                if (!mac.empty() && !macWritten)
                    AppendMacBlock(out, mac), macWritten = true;
                continue;
            }
            Append16(out, b.id);
            Append16(out, uint16_t(b.data.size()));
            out.insert(out.end(), b.data.begin(), b.data.end());
        }
        // The extra field had no Mac block to replace, so the property's value is added at the
        // end.
        if (!mac.empty() && !macWritten)
            AppendMacBlock(out, mac);
        // The header stores the extra field's length in 16 bits.
        if (out.size() > 0xFFFF)
            throw PackageException(kPkgErrBadArgument);
        // The rebuilt field is kept, so the length put into the header below matches the bytes
        // written, and writing again starts from the same blocks.
        extra = out;
        Put32(header + 20, Clamp32(compressedSize));
        Put32(header + 24, Clamp32(uncompressedSize));
        Put32(header + 42, Clamp32(localHeaderOffset));
        Put16(header + 28, uint16_t(name.size()));
        Put16(header + 30, uint16_t(extra.size()));
        Put16(header + 32, uint16_t(comment.size()));
        file.Write(header, 46);
        if (!name.empty())
            file.Write(name.data(), name.size());
        if (!extra.empty())
            file.Write(extra.data(), extra.size());
        if (!comment.empty())
            file.Write(comment.data(), comment.size());
    }

    // Final sizes, as recorded when the entry's write stream closes.
    void RecordSizes(uint64_t uncompressed, uint64_t compressed)
    {
        uncompressedSize = uncompressed;
        compressedSize = compressed;
        // The offset counts too: a small entry that starts beyond 4 GB still needs the Zip64
        // block.
        const bool z64 = uncompressed >= kMax32 || compressed >= kMax32 || localHeaderOffset >= kMax32;
        if (z64) {
            std::vector<uint8_t> block;
            if (uncompressed >= kMax32)
                Append64(block, uncompressed);
            if (compressed >= kMax32)
                Append64(block, compressed);
            if (localHeaderOffset >= kMax32)
                Append64(block, localHeaderOffset);
            // The extra field is replaced, not extended. A Mac block lost here comes back in
            // WriteHeader from the property.
            extra.clear();
            Append16(extra, kZip64BlockId);
            Append16(extra, uint16_t(block.size()));
            extra.insert(extra.end(), block.begin(), block.end());
            // 45 stands for version 4.5 of the zip format, the first with Zip64; 20 below stands
            // for 2.0, enough for deflate. FromCentral copies the second field into the local
            // header.
            Put16(header + 4, 45);
            Put16(header + 6, 45);
        } else {
            Put16(header + 4, 20);
            Put16(header + 6, 20);
        }
        Put32(header + 20, Clamp32(compressed));
        Put32(header + 24, Clamp32(uncompressed));
        Put32(header + 42, Clamp32(localHeaderOffset));
    }

    std::unique_ptr<ZpLocalFileEntry<C>> ReadLocalHeader(File& file, uint64_t fileSize) const;

    // The block takes 16 bytes: 2 for the id, 2 for the length of 12, the 4-byte tag and 8 bytes
    // decoded from the hex text.
    static void AppendMacBlock(std::vector<uint8_t>& out, const std::string& hex)
    {
        uint8_t bytes[8] = {};
        size_t count = 8;
        GetHexStrings()->HexToBytes(hex.c_str(), bytes, count);
        Append16(out, kMacBlockId);
        Append16(out, 12);
        out.insert(out.end(), {'Z', 'P', 'I', 'T'});
        out.insert(out.end(), bytes, bytes + 8);
    }
};

// One local header, read to find where an entry's data starts, or built
// for writing an entry into an update target.
template <class C>
class ZpLocalFileEntry {
public:
    using File = IPkgFSFile<C>;
    using Central = ZpCentralDirEntry<C>;

    ZpLocalFileEntry() { Put32(header, kLocalSignature); }
    ZpLocalFileEntry(const ZpLocalFileEntry&) = default;

    uint8_t header[30] = {};
    std::string name;
    std::vector<uint8_t> extra;
    struct Descriptor {
        uint32_t signature = kDescriptorSignature;
        uint32_t crc = 0;
        uint64_t compressedSize = 0, uncompressedSize = 0;
    };
    // Filled by ApplySizes when the flags ask for a descriptor; without it WriteDescriptor does
    // nothing.
    std::optional<Descriptor> descriptor;
    // Decided in FromCentral, before the data is written. It fixes the layout of the size fields
    // and the descriptor, so it can't change once the header is out.
    bool isZip64 = false;
    // Distance from the start of the extra field to the Zip64 block's id; Rewrite uses it to find
    // the sizes in the file.
    size_t zip64Offset = 0;
    // The sizes the header states (their 32-bit fields follow from them).
    uint64_t uncompressedSize = 0, compressedSize = 0;
    uint64_t offset = 0; // where the header starts in its file

    uint16_t Method() const { return Get16(header + 8); }
    uint16_t Flags() const { return Get16(header + 6); }
    uint16_t NameLength() const { return Get16(header + 26); }
    uint16_t ExtraLength() const { return Get16(header + 28); }
    // Uses the local header's own lengths, as its extra field may differ from the central one.
    // With offset 1000, an 8-byte name and 20 bytes of extra, the data starts at 1058.
    uint64_t DataStart() const { return offset + 30 + NameLength() + ExtraLength(); }

    void ReadHeader(File& file, uint64_t at, uint64_t fileSize)
    {
        offset = at;
        // The first test keeps the subtraction from wrapping when the offset lies beyond the end
        // of the file.
        if (at > fileSize || fileSize - at < 30)
            throw PackageIOException(kPkgErrCDHRead);
        if (file.IsSeekable())
            file.Seek(int64_t(at), 0);
        if (file.Read(header, 30) != 30)
            throw PackageIOException(kPkgErrCDHRead);
        if (Get32(header) != kLocalSignature)
            throw PackageIOException(kPkgErrLFHSignature);
        const uint16_t n = NameLength();
        if (n > fileSize - at - 30)
            throw PackageIOException(kPkgErrNameRead);
        // The extra field itself isn't read here; DataStart needs only its length from the header.
        name.resize(n);
        if (n && file.Read(name.data(), n) != n)
            throw PackageIOException(kPkgErrNameRead);
        uncompressedSize = Get32(header + 22);
        compressedSize = Get32(header + 18);
    }

    // Builds the header for writing from the central entry (one step of
    // writing an entry into an update target).
    void FromCentral(Central& central, BasePackage<C>& package, bool seekable, uint32_t knownCrc, uint32_t dosNow,
                     bool newCentral)
    {
        // The central entry must already hold the offset at which this header will be written,
        // because Rewrite later seeks from it.
        offset = central.localHeaderOffset;
        Put16(header + 4, Get16(central.header + 6));
        // Flag 0x0800 marks the name as UTF-8.
        uint16_t flags = uint16_t(central.Flags() | 0x0800);
        const int32_t descriptorPolicy = package.GetOption(0);
        // Option 0 set to 2 forces a descriptor and 3 forbids it. Other values use one only if the
        // target can't seek, where the header can't be corrected after the data.
        const bool useDescriptor = descriptorPolicy == 2 || (descriptorPolicy != 3 && !seekable);
        if (useDescriptor)
            flags |= 0x0008;
        else
            flags &= uint16_t(~0x0008);
        // The flags go back into the central entry too, so both headers agree on the descriptor.
        central.SetFlags(flags);
        Put16(header + 6, flags);
        Put16(header + 8, central.Method());
        Put16(header + 10, central.Time());
        Put16(header + 12, central.Date());
        Put32(header + 14, central.Crc());
        uncompressedSize = central.uncompressedSize;
        compressedSize = central.compressedSize;
        name = central.name;
        Put16(header + 26, uint16_t(name.size()));
        extra.clear();
        isZip64 = uncompressedSize >= kMax32 || compressedSize >= kMax32;
        if (isZip64) {
            Append16(extra, kZip64BlockId);
            // Unlike the central block, the local one holds both sizes even if only one of them is
            // big, hence the fixed length of 16.
            Append16(extra, 16);
            Append64(extra, uncompressedSize);
            Append64(extra, compressedSize);
            zip64Offset = 0;
        }
        auto& props = package.Properties();
        const bool named = !name.empty() && name != "/";
        if (named) {
            const std::string mac = props.GetEntryProperty(name, kPropMacType);
            if (!mac.empty())
                Central::AppendMacBlock(extra, mac);
        }
        Put16(header + 28, uint16_t(extra.size()));
        const int32_t crcPolicy = package.GetOption(1);
        // With a target that can't seek, a CRC known beforehand has to go in now, as this field
        // can't be patched later.
        if (!seekable && (crcPolicy == 0 || crcPolicy == 4))
            Put32(header + 14, knownCrc);
        if (newCentral && named) {
            // dosNow has the date in its high half and the time in its low half: 0x5A216000 gives
            // date 0x5A21 and time 0x6000.
            uint16_t date = uint16_t(dosNow >> 16), time = uint16_t(dosNow);
            const std::string d = props.GetEntryProperty(name, kPropDate);
            if (!d.empty())
                GetHexStrings()->FromHex(d.c_str(), date);
            else
                props.SetEntryProperty(name, kPropDate, GetHexStrings()->ToHex(date), true);
            const std::string t = props.GetEntryProperty(name, kPropTime);
            if (!t.empty())
                GetHexStrings()->FromHex(t.c_str(), time);
            else
                props.SetEntryProperty(name, kPropTime, GetHexStrings()->ToHex(time), true);
            Put16(header + 10, time);
            Put16(header + 12, date);
            // In the central header time and date sit 2 bytes further on than in the local one.
            Put16(central.header + 12, time);
            Put16(central.header + 14, date);
        }
        // A trailing slash marks a directory; 0x10 is the MS-DOS directory attribute in the
        // external attributes.
        if (!name.empty() && name.back() == '/')
            Put32(central.header + 38, 0x10);
    }

    // Writes the header at the file's position.
    void WriteHeader(File& file, BasePackage<C>& package)
    {
        // As in the central header, non-empty date and time properties replace the header's
        // values.
        std::string mac;
        if (!name.empty() && name != "/") {
            auto& props = package.Properties();
            const std::string date = props.GetEntryProperty(name, kPropDate);
            const std::string time = props.GetEntryProperty(name, kPropTime);
            uint16_t v = 0;
            if (!date.empty())
                GetHexStrings()->FromHex(date.c_str(), v), Put16(header + 12, v);
            if (!time.empty())
                GetHexStrings()->FromHex(time.c_str(), v), Put16(header + 10, v);
            mac = props.GetEntryProperty(name, kPropMacType);
        }
        std::vector<uint8_t> out;
        // Rebuilds the extra field block by block in its existing order.
        for (const ExtraBlock& b : SplitExtra(extra)) {
            if (b.id == kZip64BlockId) {
                // Recorded anew, as the blocks before it may have changed in size. With one
                // 16-byte Mac block in front, the offset is 16.
                zip64Offset = out.size();
                Append16(out, kZip64BlockId);
                Append16(out, 16);
                Append64(out, uncompressedSize);
                Append64(out, compressedSize);
            } else if (b.id == kMacBlockId && b.data.size() >= 12 && std::memcmp(b.data.data(), "ZPIT", 4) == 0) {
                // An empty property drops the block. A property without a block in the extra field
                // adds nothing, unlike in the central header.
                if (!mac.empty())
                    Central::AppendMacBlock(out, mac);
            } else {
                Append16(out, b.id);
                Append16(out, uint16_t(b.data.size()));
                out.insert(out.end(), b.data.begin(), b.data.end());
            }
        }
        extra = out;
        Put16(header + 28, uint16_t(extra.size()));
        // Comes before the header bytes are written, so they carry the current sizes or the Zip64
        // markers.
        PutSizeFields();
        file.Write(header, 30);
        if (!name.empty())
            file.Write(name.data(), name.size());
        if (!extra.empty())
            file.Write(extra.data(), extra.size());
    }

    // Copies CRC and sizes from the central entry after the data; true when
    // the header must be patched (always with a descriptor).
    bool ApplySizes(const Central& central, bool strict)
    {
        // The header is already written without room for 64-bit sizes, so data that grew past the
        // limit can't be described any more.
        if (!isZip64 && (central.uncompressedSize >= kMax32 || central.compressedSize >= kMax32))
            throw PackageException(kPkgErrSizeTooBig);
        // The final values go into the descriptor behind the data, and the header's own fields
        // stay as they are.
        if (Flags() & 0x0008) {
            if (!descriptor)
                descriptor.emplace();
            descriptor->crc = central.Crc();
            descriptor->compressedSize = central.compressedSize;
            descriptor->uncompressedSize = central.uncompressedSize;
            return true;
        }
        // If the header already states the final values, the caller is spared a seek back.
        if (Get32(header + 14) == central.Crc() && uncompressedSize == central.uncompressedSize &&
            compressedSize == central.compressedSize)
            return false;
        Put32(header + 14, central.Crc());
        // In strict mode a different CRC may still be patched, but sizes that differ from those
        // announced are an error.
        if (strict && (uncompressedSize != central.uncompressedSize || compressedSize != central.compressedSize))
            throw PackageException(kPkgErrLFHSize);
        uncompressedSize = central.uncompressedSize;
        compressedSize = central.compressedSize;
        PutSizeFields();
        return true;
    }

    // Patches CRC and sizes of the header in place.
    void Rewrite(File& file)
    {
        // Needs a seekable file and the name length and zip64Offset of the header as written,
        // since both positions are computed from them. The file is left positioned inside the
        // header, so further writing needs its own seek.
        PutSizeFields();
        file.Seek(int64_t(offset + 14), 0);
        // The 12 bytes are CRC, compressed size and uncompressed size, which lie side by side from
        // offset 14.
        file.Write(header + 14, 12);
        if (isZip64) {
            uint8_t sizes[16];
            Put64(sizes, uncompressedSize);
            Put64(sizes + 8, compressedSize);
            // The extra 4 skips the block's id and length. A header at 1000 with an 8-byte name
            // and the block first gives 1000 + 30 + 8 + 0 + 4 = 1042.
            file.Seek(int64_t(offset + 30 + NameLength() + zip64Offset + 4), 0);
            file.Write(sizes, 16);
        }
    }

    void WriteDescriptor(File& file)
    {
        if (!descriptor)
            return;
        // Room for the longer form: 4 + 4 + 8 + 8 bytes. The plain form takes 16.
        uint8_t bytes[24];
        Put32(bytes, descriptor->signature);
        Put32(bytes + 4, descriptor->crc);
        if (isZip64) {
            // The compressed size comes first here, the reverse of the order in the Zip64 block.
            // The width follows isZip64, so it matches what the header announced.
            Put64(bytes + 8, descriptor->compressedSize);
            Put64(bytes + 16, descriptor->uncompressedSize);
            file.Write(bytes, 24);
        } else {
            Put32(bytes + 8, uint32_t(descriptor->compressedSize));
            Put32(bytes + 12, uint32_t(descriptor->uncompressedSize));
            file.Write(bytes, 16);
        }
    }

private:
    // With Zip64 both fields get the marker, even if one size would fit, because the local block
    // always holds the two together.
    void PutSizeFields()
    {
        Put32(header + 18, isZip64 ? kMax32 : uint32_t(compressedSize));
        Put32(header + 22, isZip64 ? kMax32 : uint32_t(uncompressedSize));
    }
};

// Defined down here because it needs the complete ZpLocalFileEntry, which in turn uses the central
// entry.
template <class C>
std::unique_ptr<ZpLocalFileEntry<C>> ZpCentralDirEntry<C>::ReadLocalHeader(File& file, uint64_t fileSize) const
{
    auto local = std::make_unique<ZpLocalFileEntry<C>>();
    local->ReadHeader(file, localHeaderOffset, fileSize);
    return local;
}

// The end records and the list of central headers of one archive.
template <class C>
class ZpCentralDir {
public:
    using File = IPkgFSFile<C>;
    using Entry = std::shared_ptr<ZpCentralDirEntry<C>>;

    ZpCentralDir()
    {
        Put32(endRecord, kEndSignature);
        Put32(zip64EndRecord, kZip64EndSignature);
        Put32(zip64Locator, kZip64LocatorSignature);
        entries.reserve(10);
    }

    uint8_t endRecord[22] = {};
    uint8_t zip64EndRecord[56] = {};
    uint8_t zip64Locator[20] = {};
    std::string comment;
    uint64_t entryCount = 0, directorySize = 0, directoryOffset = 0;
    // Set by ReadEnd; ReadZip64End and ReadEntries check positions and counts against it.
    uint64_t fileSize = 0;
    std::vector<Entry> entries;

    void ReadEnd(File& file, BasePackage<C>& package)
    {
        if (!file.IsSeekable())
            throw PackageIOException(kPkgErrECDRead);
        // Without an archive comment the end record is exactly the last 22 bytes, so that place is
        // tried before any search.
        file.Seek(-22, 2);
        int64_t p = file.Tell();
        fileSize = uint64_t(p) + 22;
        if (file.Read(endRecord, 22) != 22)
            throw PackageIOException(kPkgErrECDRead);
        int64_t recordAt = p;
        if (Get32(endRecord) != kEndSignature) {
            std::vector<uint8_t> window;
            bool found = false;
            while (!found) {
                if (p < 4)
                    throw PackageException(kPkgErrECDNotFound);
                // Windows overlap by 3 bytes so a signature cut by an edge is
                // still seen; the first window reaches back to the start.
                const int64_t length = p < 4096 ? p + 3 : 4096;
                // For a 10000-byte file p is 9978 and the first window covers 5885 to 9980. The
                // next starts at 1792 and reaches 5887, sharing 3 bytes with the first.
                const int64_t start = p < 4096 ? 0 : p - (length - 3);
                window.resize(size_t(length));
                file.Seek(start, 0);
                if (file.Read(window.data(), window.size()) != window.size())
                    throw PackageIOException(kPkgErrECDRead);
                // Searching backwards takes the signature nearest the end of the file.
                for (int64_t off = length - 4; off >= 0; --off) {
                    if (Get32(&window[size_t(off)]) == kEndSignature) {
                        // The record can run past the window. A signature in its last 4 bytes
                        // gives have = 4, and the other 18 are read from the file.
                        const size_t have = std::min<size_t>(22, size_t(length - off));
                        std::memcpy(endRecord, &window[size_t(off)], have);
                        if (have < 22) {
                            file.Seek(start + off + int64_t(have), 0);
                            if (file.Read(endRecord + have, 22 - have) != 22 - have)
                                throw PackageIOException(kPkgErrECDRead);
                        }
                        recordAt = start + off;
                        found = true;
                        break;
                    }
                }
                p = start;
            }
        }
        const uint16_t n = Get16(endRecord + 20);
        if (n > 0) {
            // The comment must lie wholly within the file, counted from where the record was
            // found.
            if (uint64_t(recordAt) + 22 + n > fileSize)
                throw PackageIOException(kPkgErrCommentRead);
            file.Seek(recordAt + 22, 0);
            comment.assign(n, '\0');
            if (file.Read(comment.data(), n) != n)
                throw PackageIOException(kPkgErrCommentRead);
            package.Properties().SetEntryProperty("/", kPropComment, comment, true);
        }
        entryCount = Get16(endRecord + 10);
        directorySize = Get32(endRecord + 12);
        directoryOffset = Get32(endRecord + 16);
    }

    void ReadZip64End(File& file)
    {
        // Zip64 records are looked up if at least one of the three fields holds its marker.
        if (Get16(endRecord + 10) != 0xFFFF && Get32(endRecord + 12) != kMax32 && Get32(endRecord + 16) != kMax32)
            return;
        if (!file.IsSeekable())
            throw PackageIOException(kPkgErrZip64LocatorRead);
        // The 20-byte locator stands directly before the end record, so the distance from the
        // file's end is 20 + 22 plus the comment's length. This needs endRecord filled by ReadEnd.
        file.Seek(-(20 + 22 + int64_t(Get16(endRecord + 20))), 2);
        if (file.Read(zip64Locator, 20) != 20)
            throw PackageIOException(kPkgErrZip64LocatorRead);
        if (Get32(zip64Locator) != kZip64LocatorSignature)
            throw PackageIOException(kPkgErrZip64LocatorSignature);
        const uint64_t at = Get64(zip64Locator + 8);
        // The offset comes from the archive, so it is compared with fileSize before it is used;
        // this order also keeps the subtraction from wrapping.
        if (at > fileSize || fileSize - at < 56)
            throw PackageIOException(kPkgErrZip64EndRead);
        file.Seek(int64_t(at), 0);
        if (file.Read(zip64EndRecord, 56) != 56)
            throw PackageIOException(kPkgErrZip64EndRead);
        if (Get32(zip64EndRecord) != kZip64EndSignature)
            throw PackageIOException(kPkgErrZip64EndSignature);
        // These replace all three values from the end record, including those that didn't hold a
        // marker.
        entryCount = Get64(zip64EndRecord + 32);
        directorySize = Get64(zip64EndRecord + 40);
        directoryOffset = Get64(zip64EndRecord + 48);
    }

    void ReadEntries(File& file, BasePackage<C>& package)
    {
        if (entryCount > 0x1FFFFFFF)
            throw PackageIOException(kPkgErrTooManyEntries);
        // Every header takes at least 46 bytes of the directory and of the file.
        const uint64_t fileLeft = directoryOffset <= fileSize ? fileSize - directoryOffset : 0;
        // A directory of 460 bytes can hold at most 10 headers, so a count of 11 is refused before
        // memory is reserved for it.
        if (directoryOffset > fileSize || entryCount > directorySize / 46 || entryCount > fileLeft / 46)
            throw PackageIOException(kPkgErrTooManyEntries);
        entries.reserve(size_t(std::min<uint64_t>(entryCount + 10, directorySize / 46 + 10)));
        if (file.IsSeekable())
            file.Seek(int64_t(directoryOffset), 0);
        uint64_t left = fileLeft;
        for (uint64_t i = 0; i < entryCount; ++i) {
            auto e = std::make_shared<ZpCentralDirEntry<C>>();
            e->ReadHeader(file, package, left);
            // The next header may use only what this one left: a 46-byte header with a 10-byte
            // name and nothing else takes 56 bytes off.
            const uint64_t used = 46 + e->name.size() + e->extra.size() + e->comment.size();
            left = left >= used ? left - used : 0;
            AddIndexed(e);
            package.Properties().SetEntryProperty(e->name, kPropDate, GetHexStrings()->ToHex(e->Date()), true);
            package.Properties().SetEntryProperty(e->name, kPropTime, GetHexStrings()->ToHex(e->Time()), true);
        }
    }

    // Gives null for an unknown name, and for a repeated name the entry that comes first in the
    // list.
    Entry FindEntry(const std::string& name) const
    {
        auto it = mIndex.find(name);
        return it == mIndex.end() ? nullptr : it->second;
    }
    // Removes the first entry of that name; an unknown name changes nothing.
    void RemoveEntry(const std::string& name)
    {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e->name == name; });
        if (it == entries.end())
            return;
        entries.erase(it);
        mIndex.erase(name);
        // If the name occurs again, the next entry in the list takes its place in the index, so
        // FindEntry still gives the first one left.
        for (const Entry& e : entries)
            if (e->name == name) {
                mIndex[name] = e;
                break;
            }
        if (entryCount)
            --entryCount;
    }
    // Unlike AddIndexed, this raises entryCount; ReadEntries uses AddIndexed because its count is
    // already known from the end record.
    void AddEntry(const Entry& e)
    {
        AddIndexed(e);
        ++entryCount;
    }

    void WriteEntries(File& file, BasePackage<C>& package)
    {
        // The directory is appended behind whatever the file holds, so entry data has to be
        // complete by now.
        if (file.IsSeekable())
            file.Seek(0, 2);
        directoryOffset = uint64_t(file.Tell());
        for (const Entry& e : entries)
            e->WriteHeader(file, package);
        // Measured after writing because WriteHeader may change the length of the extra fields.
        directorySize = uint64_t(file.Tell()) - directoryOffset;
    }

    void WriteEnd(File& file, BasePackage<C>& package)
    {
        // 0xFFFF in the 16-bit count is the Zip64 marker, so 65534 entries still fit the plain
        // record and 65535 don't.
        if (entryCount > 0xFFFE || directorySize >= kMax32 || directoryOffset >= kMax32) {
            const uint64_t at = uint64_t(file.Tell());
            std::memset(zip64EndRecord + 4, 0, 52);
            // The record's size field leaves out the signature and the field itself: 56 - 12 = 44.
            Put64(zip64EndRecord + 4, 44);
            Put16(zip64EndRecord + 12, 45);
            Put64(zip64EndRecord + 24, entryCount);
            Put64(zip64EndRecord + 32, entryCount);
            Put64(zip64EndRecord + 40, directorySize);
            Put64(zip64EndRecord + 48, directoryOffset);
            file.Write(zip64EndRecord, 56);
            std::memset(zip64Locator + 4, 0, 16);
            // The locator points to where the Zip64 end record was just written, which is why the
            // position is taken before that write.
            Put64(zip64Locator + 8, at);
            Put32(zip64Locator + 16, 1);
            file.Write(zip64Locator, 20);
        }
        const std::string text = package.Properties().GetEntryProperty("/", kPropComment);
        // Clears all but the signature, so values from an archive read earlier don't remain in the
        // disk fields.
        std::memset(endRecord + 4, 0, 18);
        const uint16_t count = entryCount > 0xFFFE ? 0xFFFF : uint16_t(entryCount);
        Put16(endRecord + 8, count);
        Put16(endRecord + 10, count);
        Put32(endRecord + 12, Clamp32(directorySize));
        Put32(endRecord + 16, Clamp32(directoryOffset));
        // The length field has 16 bits; a longer comment is cut to 65535 bytes, and the write
        // below uses the same bound.
        Put16(endRecord + 20, uint16_t(std::min<size_t>(text.size(), 0xFFFF)));
        file.Write(endRecord, 22);
        if (!text.empty())
            file.Write(text.data(), std::min<size_t>(text.size(), 0xFFFF));
    }

private:
    void AddIndexed(const Entry& e)
    {
        entries.push_back(e);
        // emplace leaves an existing key alone, so the first of several equal names stays the one
        // found.
        mIndex.emplace(e->name, e);
    }
    // Keyed by the name at the time of adding; renaming an entry afterwards doesn't move it here.
    std::unordered_map<std::string, Entry> mIndex;
};

} // namespace pkg::zip
