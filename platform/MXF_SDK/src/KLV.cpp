#include "MXF_SDK/KLV.h"

#include <algorithm>
#include <cstring>

#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/Exceptions.h"

namespace MXF::SDK::KLV {

using Exceptions::NotEnoughData;

size_t encodeBER(uint64_t length, uint8_t* out, size_t minimumBytes)
{
    if (length < 0x80 && minimumBytes <= 1) {
        out[0] = uint8_t(length);
        return 1;
    }
    size_t n = 1;
    while (n < 8 && (length >> (8 * n)) != 0)
        ++n;
    if (minimumBytes > 1)
        n = std::max(n, std::min<size_t>(minimumBytes - 1, 8));
    out[0] = uint8_t(0x80 | n);
    for (size_t i = 0; i < n; ++i)
        out[1 + i] = uint8_t(length >> (8 * (n - 1 - i)));
    return n + 1;
}

size_t decodeBER(const uint8_t* bytes, size_t available, uint64_t& length)
{
    if (available == 0)
        return 0;
    if (bytes[0] < 0x80) {
        length = bytes[0];
        return 1;
    }
    size_t n = bytes[0] & 0x7f;
    if (n == 0 || n > 8 || available < n + 1)
        return 0;
    length = 0;
    for (size_t i = 0; i < n; ++i)
        length = (length << 8) | bytes[1 + i];
    return n + 1;
}

uint64_t Value::read(void* buffer, uint64_t count)
{
    uint64_t n = std::min(count, mSize - mPos);
    if (n == 0)
        return 0;
    if (mLoaded) {
        std::memcpy(buffer, mBytes.data() + mPos, n);
        mPos += n;
        return n;
    }
    if (!mSource)
        return 0;
    mSource->seek(mStart + mPos);
    uint64_t got = mSource->read(buffer, n);
    mPos += got;
    return got;
}

uint64_t Value::skip(uint64_t count)
{
    uint64_t n = std::min(count, mSize - mPos);
    mPos += n;
    return n;
}

bool Reader::nextKLV(Packet& out, uint64_t&, uint64_t limit)
{
    DataIO::DataSource& src = *mSource;
    if (src.endOfStream())
        return false;
    uint64_t start = src.absoluteOffset();
    uint8_t head[25];
    uint64_t got = src.read(head, 17);
    if (got < 17) {
        src.seek(src.size());
        throw NotEnoughData("a KLV key and length are cut short");
    }
    uint64_t length = 0;
    size_t lengthSize = 1;
    if (head[16] >= 0x80) {
        size_t more = head[16] & 0x7f;
        if (more == 0 || more > 8) {
            src.seek(src.size());
            throw NotEnoughData("a KLV length is not a BER length");
        }
        if (src.read(head + 17, more) < more) {
            src.seek(src.size());
            throw NotEnoughData("a KLV length is cut short");
        }
    }
    lengthSize = decodeBER(head + 16, 9, length);
    if (lengthSize == 0) {
        src.seek(src.size());
        throw NotEnoughData("a KLV length is not a BER length");
    }
    out.mKey = Key(head);
    out.mLengthSize = lengthSize;
    out.mOffset = start;
    Value& v = out.mValue;
    v = Value();
    v.mStart = start + 16 + lengthSize;
    v.mSize = length;
    uint64_t available = src.remaining();
    if (length <= limit) {
        if (length > available) {
            src.seek(src.size());
            throw NotEnoughData("a KLV value is cut short");
        }
        v.mBytes.resize(size_t(length));
        if (length && src.read(v.mBytes.data(), length) < length) {
            src.seek(src.size());
            throw NotEnoughData("a KLV value is cut short");
        }
        v.mLoaded = true;
    } else {
        // Read later by position; a value running past the end reads short.
        v.mSource = mSource;
        src.seek(length > available ? src.size() : v.mStart + length);
    }
    return true;
}

namespace {
bool prefix(const Key& key, const Catalogue::Bytes16& ref, size_t count, bool skipVersion = true)
{
    for (size_t i = 0; i < count; ++i)
        if (!(skipVersion && i == 7) && key[i] != ref[i])
            return false;
    return true;
}
} // namespace

bool isFill(const Key& key) { return prefix(key, Catalogue::kFill, 16); }

bool isMetadataSet(const Key& key)
{
    if (prefix(key, Catalogue::kPrimerPack, 16))
        return true;
    // Local sets with two-byte tags and lengths, structural (0d.01.01.01) or
    // descriptive (0d.01.04.01).
    static constexpr uint8_t head[] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01};
    if (std::memcmp(key.data(), head, sizeof head) != 0)
        return false;
    return key[8] == 0x0d && key[9] == 0x01 && (key[10] == 0x01 || key[10] == 0x04) && key[11] == 0x01;
}

bool isEssence(const Key& key) { return prefix(key, Catalogue::kEssenceElementPrefix, 12); }

bool isPartitionPack(const Key& key)
{
    return prefix(key, Catalogue::kPrimerPack, 13) && key[13] >= 0x02 && key[13] <= 0x04 && key[14] >= 0x01 &&
           key[14] <= 0x04;
}

bool isIndexTableSegment(const Key& key) { return prefix(key, Catalogue::kIndexTableSegment, 16); }

} // namespace MXF::SDK::KLV
