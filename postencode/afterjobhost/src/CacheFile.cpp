#include "afterjobhost/Services.h"

#include <qelcore/FileSupport.h>
#include <qelcore/SafeSave.h>

#include <cstring>
#include <string>

namespace Pelorin {

namespace fs = zereviz::filesupport;

namespace {

constexpr VUInt32 kRecordSize = 16;
constexpr VUInt32 kHeadSize = 12;

VUInt32 Padded(VUInt32 size)
{
    return static_cast<VUInt32>((static_cast<std::uint64_t>(size) + 3) & ~std::uint64_t{3});
}

void PutLE(std::string& out, VUInt32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void SetLE(std::string& out, std::size_t at, VUInt32 value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

void CCacheFile::Clear() { mEntries.clear(); }

VResult CCacheFile::GetBlock(VUInt32 key, void* buffer, VUInt32* size) const
{
    auto it = mEntries.find(key);
    if (it == mEntries.end())
        return 0;
    if (size != nullptr)
        *size = it->second.size;
    if (buffer != nullptr && it->second.data && it->second.size > 0)
        std::memcpy(buffer, it->second.data.get(), it->second.size);
    return 0;
}

VResult CCacheFile::PutBlock(VUInt32 key, const void* data, VUInt32 size)
{
    Entry entry;
    entry.key = key;
    entry.size = size;
    if (data != nullptr && size > 0) {
        entry.data = std::make_unique<unsigned char[]>(size);
        std::memcpy(entry.data.get(), data, size);
    }
    mEntries[key] = std::move(entry);
    return 0;
}

// The file is outside input: every directory and block is checked against
// the file's size before anything is allocated for it.
VResult CCacheFile::Load(const VUnicode* path)
{
    if (path == nullptr)
        return 0;
    Clear();
    CFilePort port;
    if (VResult r = port.Open(path, CFilePort::kAccessRead))
        return r;
    std::uint64_t fileSize = 0;
    if (VResult r = port.GetSize(&fileSize))
        return r;
    CReadStream in(&port, 1, 4096, 0, 0);
    std::int32_t magic = 0, ignored = 0, count = 0;
    if (VResult r = in.ReadInt(&magic))
        return r;
    if (static_cast<VUInt32>(magic) != kMagic)
        return AfterJobHost::kProfileInvalid;
    if (VResult r = in.ReadInt(&ignored))
        return r;
    if (VResult r = in.ReadInt(&count))
        return r;
    const std::uint64_t n = static_cast<VUInt32>(count);
    if (kHeadSize + n * kRecordSize > fileSize)
        return AfterJobHost::kFileIOReadError;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::int32_t fields[4] = {};
        for (std::int32_t& field : fields)
            if (VResult r = in.ReadInt(&field))
                return r;
        Entry entry;
        entry.key = static_cast<VUInt32>(fields[0]);
        entry.offset = static_cast<VUInt32>(fields[1]);
        entry.size = static_cast<VUInt32>(fields[2]);
        entry.reserved = static_cast<VUInt32>(fields[3]);
        // A block saved without data keeps its size and has no bytes to read.
        if (entry.size > 0 && entry.offset != kNoOffset) {
            if (static_cast<std::uint64_t>(entry.offset) + entry.size > fileSize)
                return AfterJobHost::kFileIOReadError;
            const std::uint64_t back = in.GetPosition();
            if (VResult r = in.Seek(entry.offset))
                return r;
            entry.data = std::make_unique<unsigned char[]>(entry.size);
            if (VResult r = in.ReadBytes(entry.data.get(), entry.size))
                return r;
            if (VResult r = in.Seek(back))
                return r;
        }
        mEntries.try_emplace(entry.key, std::move(entry));
    }
    return 0;
}

VResult CCacheFile::Save(const VUnicode* path)
{
    if (path == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    const auto n = static_cast<VUInt32>(mEntries.size());
    std::string bytes;
    PutLE(bytes, kMagic);
    PutLE(bytes, 0);
    PutLE(bytes, n);
    bytes.append(static_cast<std::size_t>(n) * kRecordSize, '\0');
    for (auto& [key, entry] : mEntries) {
        if (!entry.data || entry.size == 0)
            continue;
        entry.offset = static_cast<VUInt32>(bytes.size());
        bytes.append(reinterpret_cast<const char*>(entry.data.get()), entry.size);
        bytes.append(Padded(entry.size) - entry.size, '\0');
    }
    std::size_t at = kHeadSize;
    for (const auto& [key, entry] : mEntries) {
        SetLE(bytes, at, entry.key);
        SetLE(bytes, at + 4, entry.offset);
        SetLE(bytes, at + 8, entry.size);
        SetLE(bytes, at + 12, entry.reserved);
        at += kRecordSize;
    }
    try {
        fs::SafeSaveBytes(std::u16string(path), bytes);
    } catch (const fs::file_exception&) {
        return AfterJobHost::kFileIOWriteError;
    }
    return 0;
}

std::u16string GetPrefsFilePath() { return fs::File(fs::Dir::PrefDir(), u"PostEncodeCmds.pref").FullPath(); }

namespace {

VResult SaveByKey(VUInt32 key, const void* data, VUInt32 size)
{
    try {
        const std::u16string path = GetPrefsFilePath();
        CCacheFile store;
        const VResult loaded = store.Load(path.c_str());
        // A missing file is an empty store; any other failure would lose
        // the blocks that were not read, so the file is left as it is.
        if (loaded != 0 && loaded != kVErrFilePathNotFound)
            return loaded;
        store.PutBlock(key, data, size);
        fs::Dir::PrefDir().Create();
        return store.Save(path.c_str());
    } catch (...) {
        return AfterJobHost::kFileIOWriteError;
    }
}

VResult LoadByKey(VUInt32 key, void* buffer, VUInt32* size)
{
    try {
        const std::u16string path = GetPrefsFilePath();
        CCacheFile store;
        if (VResult r = store.Load(path.c_str()))
            return r;
        return store.GetBlock(key, buffer, size);
    } catch (...) {
        return AfterJobHost::kFileIOReadError;
    }
}

} // namespace

VResult SavePrefsBlock(const void* data, VUInt32 size) { return SaveByKey(CCacheFile::kDefaultKey, data, size); }
VResult LoadPrefsBlock(void* buffer, VUInt32* size) { return LoadByKey(CCacheFile::kDefaultKey, buffer, size); }
VResult SavePrefsBlockByKey(VUInt32 key, const void* data, VUInt32 size) { return SaveByKey(key, data, size); }
VResult LoadPrefsBlockByKey(VUInt32 key, void* buffer, VUInt32* size) { return LoadByKey(key, buffer, size); }

} // namespace Pelorin
